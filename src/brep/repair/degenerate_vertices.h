// Vertices of a solid put exactly onto the degenerate points of their faces' surfaces (the apex
// of a cone-like psurface, a pole), the edges ending there retrimmed to end at them, the
// psurfaces collapsed onto them, and the edges left shorter than the tolerance removed.
#pragma once

struct gco_block;
struct gco_data;
struct conic;
struct string;

// One pass over the solid (repeated while short edges are deleted). 0, or a negative sum of
// the failures; -1 at once after a vertex topology error (written into the progress file). A
// vertex that cannot be moved leaves it and its surfaces as they were and raises the run's error
// count. -1 for an id that is not a solid of the block.
int fix_degenerate_surface_vertices(gco_block* block, int solid_id, double tol);

// marks[0 .. n-1] = -10, then -1 for every edge and -2 for every vertex used by the faces
// (gco_ids in faces[0 .. nfaces-1]); ids outside 0 .. n-1 are passed over. The counts of edges
// and vertices marked. 0.
int mark_face_list_vertices(gco_data* entries, int n, const int* faces, int nfaces, int* marks, int* nedges,
                            int* nvertices);

// Moves the vertex onto the matched degenerate points (count matches: face positions into
// faceid, point index 0 or 1 into the points of that face, points 6 doubles per face position,
// codes du * 4 + dv per face position); several matches set the psurfaces' degenerate
// columns or rows to the mean. 0, or -1 for a single match at the second point of a face with
// only one degenerate side (nothing changed).
int move_vertex_to_degenerate_points(gco_data* entries, int vertex_id, int count, const int* face_pos,
                                     const int* point_index, const double* points, const int* codes,
                                     const int* faceid);

// Moves the start (end 0) or end (end 1) of curve entity curve_id onto the point. 0 or -1.
int set_gco_curve_end_point(gco_data* entries, int curve_id, const double* point, int end);
int set_conic_end_point(conic* c, const double* point, int end);
int set_string_end_point(string* s, const double* point, int end);
