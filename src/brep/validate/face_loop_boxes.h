// Face curvelist services for other subsystems: the uv box of one loop of a face, and the
// alignment of loops that run once around a closed direction (bands around a cylinder or a
// torus) so that they bound one connected region of the parameter plane.
#pragma once

struct gco_data;
struct face;

// The uv box (umin, vmin, umax, vmax) of the domain's uv curves: control points plus origin,
// rational curves by 11 points. 0; -1 when the domain index is out of range, the face has no
// curvelist or no use of the domain has a uv curve.
int get_face_loop_uv_box(const face* f, int domain, double* box);

// Moves whole loops by whole periods so that two loops running around one closed direction in
// opposite senses bound one band, other loops brought between them. 0, or -1 when the closure
// cannot be had, loops run around both directions, or two loops run the same way.
int align_face_loops_by_period(gco_data* entries, int face_id);
