// Angles between consecutive edges of a face's loops, measured at their common vertex from
// the tangents of the edge curves in the direction of each use, and whether a sharp corner
// opens within a few tolerances of its vertex.
#pragma once

struct gco_data;

// The angle in radians (0 to pi) at the start vertex of edge use `position` of the face,
// between the use and the previous edge of its loop: 0 for edges that double back, pi for
// edges that continue straight on. With tol > 0 and a corner between 1e-5 and pi / 2, *opens
// (when not null) becomes 1 when 1.5 tol / sin(angle) along one edge the other lies more than
// tol away within its own interval: the corner is sharp but the face is not narrow there.
// 0, or -1 when the use or its predecessor holds no edge or a tangent cannot be had (*opens is
// then left as it was).
int compute_face_edge_angle(gco_data* items, int face_id, int position, double tol, double* angle, int* opens);

// One angle per edge use of the face in `angles`; 2 pi (6.283185307179586) for a use without
// an edge or whose angle cannot be measured. Returns 0.
int get_face_edge_angles(gco_data* items, int face_id, double tol, double* angles);

// Projection of a point onto a curve entity; on an arc whose foot parameter falls outside
// [start_angle, end_angle] the opposite parameter (t + pi below the start, t - pi above the
// end) is taken when it lies inside the arc, with its point and distance. 0 or -1.
int invert_point_on_curve_in_arc(gco_data* items, int curve_id, const double* p, double* foot, double* param,
                                 double* dist);
