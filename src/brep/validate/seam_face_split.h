// A face on a closed surface whose edges have been cut at the period lines is split into one
// face per region of its parameter box: curves sorted into halves, curve ends placed on the
// split lines, loops chained per piece with boundary edges laid along the split lines and
// shared by the faces on both sides, each piece on its own trimmed copy of the surface, and
// inner loops given to the piece face that surrounds them.
#pragma once

#include "model/gco_block.h"

#include <cstdint>
#include <vector>

struct pcurve;

// Side of a curve in a closed direction (1 lower half, 2 upper half); a curve running along
// the lower or upper bound may be moved by one period onto the line of its side.
int classify_curve_seam_side(pcurve* c, const double* lines, int dir);

// Whether a uv point lies on a split line: *u_line 0, 2, 4 (min, mid, max of u, searched when
// closed in u), *v_line 1, 3, 5 likewise, -1 for none.
bool find_point_seam_lines(const double* lines, int closed_u, int closed_v, const double* uv, int* u_line, int* v_line);

// Line code (1..6) and position along it of a curve end (end 1 start, 2 end) lying on a split
// line, with the corner rules where two lines meet. 0, or -1 when on no line or at a corner
// without a rule.
int seam_point_line_code(const double* lines, int closed_u, int closed_v, const double* uv, int piece, int end,
                         int* code, double* position);
int seam_corner_line_code(const double* lines, int u_line, int v_line, int piece, int end, int* code,
                          double* position);

// 1 when the turn from A's end into B's start is clockwise, else 0.
int seam_curves_turn_right(const pcurve* a, const pcurve* b);

// Splits the face into the regions of its parameter box; new entities are written at count,
// never at or beyond limit (the split is refused with -1 before that). The first new face
// keeps the face's entry; the ids of the others go to new_ids. 0 or -1.
int split_seam_faces(gco_data* entries, int face_id, int* lowest_id, int* count, int limit, int closed_u, int closed_v,
                     const double* box, int* n_new, std::vector<int32_t>* new_ids);

// Of the edges given (the boundary edges of a split that only one new face uses), each that
// starts and ends at one vertex and whose curve is shorter than tol is deleted as a short edge
// (delete_short_edge_checked at tol). Entries below count are read, none appended. The number
// of edges deleted.
int remove_single_use_closed_edges(gco_data* entries, int count, int limit, const int32_t* edge_ids, int n,
                                   double tol);

// A new vertex of the solid on the surface at the uv curve's first point, written at *count
// (which grows by one) unless that reaches limit: header of type 23 on the surface's layer, the
// surface's he_id, no edges. 0, or -1 without a message when the curve is missing, the surface
// cannot be evaluated or there is no room.
int create_vertex_at_surface_uv(gco_data* entries, int* count, int limit, int surface_id, int solid, const pcurve* uv,
                                int* vertex_id);
