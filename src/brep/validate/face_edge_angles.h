// Angles between consecutive edges of a face's loops, measured at their common vertex from
// the tangents of the edge curves in the direction of each use.
#pragma once

struct gco_data;

// The angle in radians (0 to pi) at the start vertex of edge use `position` of the face,
// between the use and the previous edge of its loop: 0 for edges that double back, pi for
// edges that continue straight on. `tol` is kept for the callers' signature of the measure.
// 0, or -1 when the use or its predecessor holds no edge or a tangent cannot be had.
int compute_face_edge_angle(gco_data* items, int face_id, int position, double tol, double* angle);

// One angle per edge use of the face in `angles`; 2 pi (6.283185307179586) for a use without
// an edge or whose angle cannot be measured. Returns 0.
int get_face_edge_angles(gco_data* items, int face_id, double tol, double* angles);
