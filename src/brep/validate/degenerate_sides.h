// Faces on surfaces with a degenerate side (a pole): a loop that runs once round the closed
// direction bounds the face on one side only, and the pole side gets a vertex loop so that
// the face's uv domain closes; vertex loops get their uv lines along the pole side.
#pragma once

#include "model/gco_block.h"
#include "model/topology_records.h"

// u sides degenerate (flag a: 1 min, 2 max, 3 both). New vertices are written at count. 0, or
// -1 after a message.
int process_degenerate_edges_v(int a, face* f, gco_data* entries, int* count);
// The twin for degenerate v sides (flag b).
int process_degenerate_edges_u(int b, face* f, gco_data* entries, int* count);
// The uv lines of the face's vertex loops along the nearer pole side (direction 1 u sides,
// 2 v sides). 0, or -1 after a message.
int rebuild_vertex_loop_uv_curves(gco_data* entries, face* f, const double* box, int direction);
// Sum of the (u_i - u_i-1)(v_i-1 + v_i) terms of the loop's uv curves. 0, or -1 for a loop
// beyond the count.
int face_loop_area_dx(const face* f, int loop, double* area);
// Sum of the (v_i - v_i-1)(u_i-1 + u_i) terms of the loop's uv curves. 0, or -1 for a loop
// beyond the count.
int face_loop_uv_area(const face* f, int loop, double* area);

// Inserts degenerate entries (edge id 0, sense 1) into the face's use arrays: the first at
// first_position (later entries shift up, its loop gains it), then the second at
// second_position (moved up by one when it lies after the first); each gets the uv line of
// its four values (u0, v0, u1, v1). 0, or -1 with the face unchanged when a line or the arrays
// cannot be had.
int insert_face_curvelist_entries(face* f, int insert_first, int insert_second, int first_position,
                                  int second_position, const double* first_line, const double* second_line);
