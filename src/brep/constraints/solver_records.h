// Record helpers shared by the surface solvers: a conic's model frame read and rebuilt, an
// edge-curve entity given a new record of any curve type, and the edges a face shares with a
// neighbour surface.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

#include <utility>
#include <vector>

struct gco_data;
struct conic;
struct srevolution;

// The conic's model centre and its x axis, y axis and normal (the orientation's columns).
void conic_model_frame(const conic* c, double* centre, double* x, double* y, double* n);
// Rebuilds the conic's frame with x along xaxis and y on the side of yside, its model centre at
// centre (radii and angles kept). 0, or -1 (conic unchanged) for a degenerate frame.
int place_conic_frame(conic* c, const double* centre, const double* xaxis, const double* yside);
// The surface of revolution at id when it has a two-point axis string and a generator curve,
// else null.
srevolution* srev_with_axis(gco_data* gco, int id);
// Records that the edge curve holds vertex vd at its end (0 start, 1 end): a free vertex
// (ctype 0) becomes ctype 1 on it, a vertex already on one curve ctype 3 at their crossing.
void hold_vertex_on_curve(vertex_data& vd, int curve, int end);
// Reverses *c (reverse_conic) when its plane normal points against ref's.
void align_conic_sense(conic** c, const conic* ref);
// Reverses *c when it runs against the edge curve `curve`: a conic edge by the planes'
// normals, another curve by the tangents at their points nearest p. 0, or -1 when a search or
// evaluation fails (*c unchanged).
int orient_circle_like_edge(gco_data* gco, conic** c, int curve, const double* p);
// The last step of a circle re-fix: c takes the angles a0 .. a1 of the edge's two vertices (a
// full turn from a0 for a closed edge, else 2 pi added to a1 when it lies below a0); with the
// trace on, "<label> original edge" and "<label> modded edge" with both curves unless the old
// curve is the same conic; the curve entity then holds c.
void finish_circle_refix(gco_data* gco, int curve, conic* c, double a0, double a1, bool closed, const char* label);
// Frees a conic, string or pcurve record by its type code (other codes: nothing).
void free_curve_record_of_type(void* rec, int type);
// The curve entity's old record is freed and rec (of type) takes its place.
void replace_curve_entity_record(gco_data* gco, int curve, void* rec, int type);
// Edge-table indices of the face's edges, in face-table order, whose other surface than surf
// is neighbour.
std::vector<int> shared_constraint_edges(const face_data& f, const edge_data* edges, int surf, int neighbour);

// Re-fixes with fix (called with the edge's table index) every edge of face f that surf shares
// with neighbour, in face order. A failed re-fix prints refix_format with the edge's gco_id
// (through refix_printer, none when null) and, when strict, makes the result -1; without such
// an edge location_text is printed (through location_printer) and the result is -1.
template <typename F>
int refix_shared_constraint_edges(const face_data& f, edge_data* edges, int surf, int neighbour, F fix,
                                  int (*refix_printer)(const char*, ...), const char* refix_format,
                                  int (*location_printer)(const char*, ...), const char* location_text,
                                  bool strict = true)
{
    const std::vector<int> list = shared_constraint_edges(f, edges, surf, neighbour);
    int result = 0;
    for (int ei : list)
        if (fix(ei) != 0) {
            if (refix_printer) refix_printer(refix_format, edges[ei].edge_id);
            if (strict) result = -1;
        }
    if (list.empty()) {
        if (location_printer) location_printer("%s", location_text);
        return -1;
    }
    return result;
}

// Indices of the set's constraints towards its before-faces, point constraints left out, in
// before-list order; a constraint for which leads(its type, the first listed's type) holds is
// swapped to the front when it is listed.
template <typename P> std::vector<int> before_face_constraints(const face_constraint_set& set, P leads)
{
    std::vector<int> list;
    list.reserve(set.nconstraint > 0 ? set.nconstraint : 1);
    for (int b = 0; b < set.nbefore; b++)
        for (int i = 0; i < set.nconstraint; i++) {
            const surface_constraint& c = set.constraints[i];
            if (c.face_id != set.beforelist[b] || c.type == CONSTRAINT_POINT) continue;
            list.push_back(i);
            if (leads(c.type, set.constraints[list[0]].type)) std::swap(list[0], list.back());
        }
    return list;
}

// Index of the constraint of set whose face is the set's first before-face, or -1 (no before
// list, or no such constraint).
int single_before_constraint(const face_constraint_set& set);

// Turns the pcurve of curve entity `curve` into an arc in place when it is one (within .001).
// True when the entity now holds a conic.
bool edge_curve_to_conic(gco_data* gco, int curve);
