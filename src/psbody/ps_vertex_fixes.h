// Vertex and short-edge fixes of a gco solid before it reaches the kernel (in the work block).
#pragma once

#include "model/gco_block.h"

struct face;

// The record of a live entry of the type (he_id not negative), or null.
template <class T> T* ps_live_record(gco_data* items, int id, int type)
{
    if (id < 0) return nullptr;
    gco_data& e = items[id];
    if (!e.header || e.header->type != type || !e.data || e.he_id < 0) return nullptr;
    return static_cast<T*>(e.data);
}

// Mends degenerate pcurves of the solid's edges (with `fix_degen`) and recomputes each vertex
// from its edge curves. 0.
int fix_vertices_from_edges_ps(gco_block* block, int solid_id);
// Removes straight edges shorter than the tolerances of their vertices (VERTEX_TOL times the
// factor), and edges whose ends are one vertex (also by an earlier removal) when their curve is
// shorter than those tolerances; 0, or -1 when the removals deleted the solid itself.
int remove_short_edges_ps(gco_block* block, int solid_id, int pstolmodel_value);
// Merges the vertices of the solid's edges that coincide within 1e-5 mm (a reader that gives
// every edge its own end vertices); the kernel's one-call topology needs each corner once. The
// number of vertices merged away.
int merge_coincident_solid_vertices_ps(gco_data* entries, int solid_id);

// Where two edge uses at a vertex of two edges run back along each other, the vertex moves to
// where they part and both curves are cut there. The sum of the two cuts' results (0 when it
// mended the vertex), 0 with nothing to do, -1 when the vertex or its use cannot be found or an
// evaluation fails. The tolerance is not used.
int fix_vertex_fold_back_ps(gco_data* entries, int face_id, int vertex_id, double tolerance);
// The gap between the vertex where use `use` of the face ends and the corner its curve makes
// with the curve of the next use `next_use`: a gap between 1e-6 and .1 mm that the vertex's
// tolerance (VERTEX_TOL, times VERTEX_TOL_MULT) does not cover gets VERTEX_TOL or the multiplier
// raised to cover 1.01 times it. 0, or -1 when the vertex is no vertex or an evaluation fails.
int check_vertex_corner_gap_ps(gco_data* entries, int face_id, int use, int next_use);
// The corner gaps of every loop corner of the solid, then each vertex's VERTEX_TOL multiplied by
// its VERTEX_TOL_MULT. 0, or -1 when any check failed.
int check_vertex_edge_curve_tols_ps(gco_data* entries, int solid_id);
// 1 when the short use `use` (position `position` in domain `domain`) at vertex `vertex_id` is a
// spur: its neighbour at the vertex is at least 20 chords long and passes within chord / 100 of
// the short edge's far vertex; 0 otherwise, -1 when the vertex is not an end of the use.
int is_spur_along_neighbour_ps(gco_data* entries, const face* f, int domain, int position, int use, int vertex_id,
                               double chord);
// A face whose one loop is two edges A, B that lie along each other within their tolerances:
// A's other face takes B in A's place, B's tolerance is measured again, and the face leaves the
// solid. Nothing changes when it cannot.
void collapse_two_edge_face_ps(gco_block* block, int solid_id, int face_id, int pstolmodel_value);

// The position of the entity's double attribute with the key (and the name, when given): the
// first or the last; -1 without one. *value gets its first value.
int find_double_attribute_ps(gco_data* entries, int gco_id, int key, const char* name, bool last, double* value);
// The largest distance from the vertex to the curves of its edges.
double vertex_curve_distance_max_ps(gco_data* entries, int vertex_id);
