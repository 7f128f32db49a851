// The edge-splitting kit that splitters of face edges share: a 3-D point's parameter on a
// face's uv curve, the face across an edge, a new use in a face loop (with or without the
// split of its uv curve), the second edge and new vertex of a split, and the cut of a closed
// edge curve at its middle.
#pragma once

#include "model/gco_block.h"
#include "model/topology_records.h"

// s: the parameter of the uv curve whose surface point (on surface_id) is nearest x. 0, or -1
// after its message.
int sample_face_edge_curve_points(gco_data* entries, int surface_id, pcurve* uv, const double* x, double* s);

// The face on the other side of the edge at global position `position` of face_id, and the
// first position there holding the edge (-1 when none; for a seam edge the other position in
// the same face). 0, or -1 when the use is not an edge with two faces.
int find_face_across_edge(gco_data* entries, int face_id, int position, int* other_position, int* other_face,
                          int* other_domain);

// Inserts a use after global position `position` of `domain` with the same sense and no uv
// curve: a forward use is followed by the new edge, a reversed one by the old edge while the
// position takes the new one. 0, or -1 when the arrays cannot grow.
int insert_face_edge_slot(face* f, int domain, int position, int new_edge);

// As insert_face_edge_slot, with the uv curve at the position cut at parameter s: the first
// piece stays, the second goes to the new use. 0, or -1 after "Error in evaluation of face edge
// split curve\n" when a trim fails (the face unchanged).
int split_face_edge_pcurve(gco_data* entries, int face_id, int domain, int position, double s, int new_edge);

// Makes entry new_edge an edge on new_curve from the new vertex new_vertex (at point) to edge
// edge_id's end vertex, which new_vertex replaces as edge_id's end. 0, or -1 when a record
// cannot be made.
int create_split_edge_and_vertex(gco_data* entries, int edge_id, int new_curve, const double* point, int new_edge,
                                 int new_vertex);

// Cuts a conic, string or NURBS pcurve entity at its middle: the first half stays in curve_id,
// the second goes to new_id with a copy of the entry. 0, or -1 for another type.
int split_closed_curve_at_middle(gco_data* entries, int curve_id, int new_id);

// Releases whatever the three entries first .. first + 2 hold and leaves them empty.
void free_split_work_slots(gco_data* entries, int first);

// Cuts a conic (at an angle), a two-point line string (at a fraction) or a pcurve entity at
// its parameter t: the part up to t stays in curve_id, the part from t goes to the empty entry
// new_id with a copy of the entry's header, relations, attributes and he_id. 0, or -1 for
// another type or curve (such as a string of more points) or a failed cut.
int split_edge_curve_at_param(gco_data* entries, int curve_id, int new_id, double t);

// True when the entry is a string curve.
bool curve_is_string(gco_data* entries, int curve_id);
// A curve inversion's parameter in the terms of the curve's extents: a string's inversion
// answers segment index plus fraction while its extents run 0 .. 1 with equal parameter
// length per segment. Other curves are unchanged.
double extents_parameter(gco_data* entries, int curve_id, double t);
