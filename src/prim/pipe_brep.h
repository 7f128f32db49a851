// The pipe primitive (kind 7): a tube of one or two circular walls along a chain of
// centre-line curves. A single two-point string or a chain of circular arcs takes the
// toroidal road (exact half cylinders and half tori); every other centre line is cut into
// Bezier segments along which rational half-tube psurfaces are interpolated through
// circular cross-sections. Both roads give the same slots (n segments, W walls):
//   0 solid; 1, 2 start cap plane and face; 3 + 4(w n + s) + 2h and the next slot the
//   surface and face of half tube h (0 A, 1 B) of segment s in wall w; 4nW + 3, 4nW + 4 end
//   cap plane and face; from E0 = 4nW + 5 the (4n + 2) W edges (per wall: start arcs A and
//   B, then per segment seam A, seam B, end arc A, end arc B), then their curves, then the
//   (2n + 2) W vertices (per wall and cross-section the angle-0 and the angle-pi point).
#pragma once

#include "model/gco_block.h"

#include <functional>
#include <vector>

struct pcurve;
struct plane;
struct ppipe;

// Builds the array from a copy of the psol entry and the caller's block (holding the centre
// line). Strings of a centre line of several curves, and a single string of more than two
// points, become pcurves in the caller's block; flagged centre-line pcurves are trimmed in
// place. 0 with the array and count; -1 with a message and no array.
int create_ppipe_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);

// 1 when the centre line takes the toroidal road (one two-point string, or conics only),
// else 0; converts the strings as create_ppipe_brep says.
int classify_pipe_centre_line(int count, const int32_t* ids, gco_data* entries);

// The centre-line pcurves cut into Bezier segments (new pcurves of knots 0 .. 1, owned by the
// caller). 0, or -1 with a message for another curve type or a failed trim.
int split_pipe_centre_line(int count, const int32_t* ids, gco_data* entries, int* nseg, pcurve*** segments);

// What one wall hands to the topology: 2n surfaces (per segment A then B), 4n + 2 edge
// curves (start arcs A and B, then per segment seam A, seam B, end arc A, end arc B), the
// points of its 2n + 2 vertices and the start and end planes. Records are owned until moved
// into the array.
struct pipe_wall {
    std::vector<void*> surfaces;
    std::vector<int> surface_types;
    std::vector<void*> curves;
    std::vector<int> curve_types;
    std::vector<double> points;
    plane* planes[2] = {nullptr, nullptr};
};
void release_pipe_wall(pipe_wall* w);

// Sizes a wall's outputs for n segments (null records of the given types).
void init_pipe_wall(pipe_wall* w, int n, int surface_type, int curve_type);

// W (2 when 0 < inner radius < outer radius, else 1) and, when radii is not null, the radii,
// outer first.
int pipe_wall_count(const ppipe* rec, double* radii);

// The array of a pipe (W (14n + 6) + 5 slots, slot 0 the solid of one shell): every wall
// made by make_wall (radius, out wall; 0, or -1 reported), outer first, then
// make_pipe_topology; the walls' records are released whatever happens. 0 or -1.
int assemble_pipe_array(const gco_data* psol_entry, int n, const std::function<int(double, pipe_wall*)>& make_wall,
                        gco_data** items, int* count);

// Segment road: the surfaces, curves, planes and vertex points of a wall of radius r along
// the n segments. 0 or -1 with a message.
int make_pipe_wall_surfaces(const ppipe* rec, double radius, int n, pcurve** segments, pipe_wall* out);

// Calculation positions of a segment: where the chord of the centre line keeps within the
// tolerance, every knot break included; at least 4. 0 or -1.
int get_pipe_calculation_positions(pcurve* segment, double tolerance, std::vector<double>* positions);

// Cumulative step counts c at parameters p with break flags; *last the last index. 0 or -1.
int get_pipe_step_counts(pcurve* segment, double tolerance, std::vector<double>* counts, std::vector<double>* params,
                         std::vector<int>* flags, int* last);

// b + 1 positions at the whole step counts 0 .. b.
void place_pipe_positions(int last, const double* counts, const double* params, int b, double* positions);

// A half circle (or any sweep from a to b) of radius r about c in the plane of the unit
// vectors u and v: rational quadratic pieces of at most pi / 3, knots from 0.
pcurve* make_pipe_section_arc(double a, double b, double r, const double* c, const double* u, const double* v);

// Frame and section at the first position; U and V written. 0 or -1.
int make_pipe_start_section(const double* point_tangent, double r, double* u, double* v, plane** out_plane,
                            pcurve** arcs);

// Frame carried to the next position without twist; U and V updated. 0 or -1.
int make_pipe_next_section(const double* point_tangent, double r, double* u, double* v, plane** out_plane,
                           pcurve** arcs);

// The inverse of the cubic collocation matrix at the m parameters. 0 or -1 (reported).
int make_pipe_interpolation_matrix(int m, const double* params, int degree, const double* knots, double* inverse);

// Topology common to both roads: caps, half-tube faces, edges and vertices of the walls
// moved into the array (n segments, W walls). 0 or -1 (a failed create).
int make_pipe_topology(gco_data* items, int n, int walls, const double* radii, std::vector<pipe_wall>& w);

// Toroidal road. 0 or -1 with a message.
int create_toroidal_pipe_brep(gco_data psol_entry, gco_data* entries, gco_data** out_items, int* out_count);
