// Repair of pinched faces: where two edges of a face cross ("FACE_SELF_INTERSECT") or come
// closer than the tolerance ("FACE_MIN_WIDTH"), a vertex is made on both edges at the pinch
// point and the loop is rebuilt around it; the face is measured again after each repair.
#pragma once

struct gco_block;
struct gco_data;

// 0 once the face was processed; -1 when it is not in its solid or its simple curvelist
// cannot be made.
int fix_pinched_face(gco_block* block, int face_id, double tol);

// Replaces the face's crossing and minimum-width attributes by a new measurement. 0, or -1
// when a segment box list cannot be built.
int reanalyse_face_self_intersections(gco_block* block, int face_id, double tol);

// Moves point onto the intersection of the two curves near it when that lies inside both
// curves' extents. 0.
int refine_pinch_point(gco_block* block, int curve1, int curve2, double* point);

// Repairs one pinch between the entries of ids 1 and 2 (curve or edge gco_ids) at point. 0, -1,
// or the result of the operation it hands over to.
int repair_face_pinch(gco_block* block, int face_id, int id1, int id2, const double* point, double tol);

// 1 when the use at running position r runs along the next edge of its loop, 0 when not, -1 on
// failure.
int edge_runs_along_next_edge(gco_block* block, int face_id, int r, double tol);
