// Validation of one face of a B-rep solid: orientation, outer loop first, vertex loops on
// degenerate sides, one-edge loops, and the loop measures in parameter space that decide
// whether a face on a closed surface crosses a period line.
#pragma once

#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cstdint>
#include <vector>

// Checks and repairs face face_id; count is the running entity count (new entities are
// written at it; a face split refuses with -1 rather than write at or beyond limit, the
// number of entries the block holds), n_new and new_ids receive the faces created. 0 or a
// failure code.
int validate_solid_face(gco_data* entries, int face_id, int* lowest_id, int* count, int limit, int* n_new,
                        std::vector<int32_t>* new_ids);

// Moves the outer domain of a face with two or more domains to the front. 0.
int order_face_loops_outer_first(face* f, int closed_u, int closed_v, const double* box);

// Chooses the face's outer domain from its uv loops (moving it to the front, inserting an
// empty first domain on a surface closed both ways when none is found) and tells whether the
// face must be split at the period lines. 0, or -1 when the domain counts cannot grow.
int measure_face_loops_uv(face* f, int closed_u, int closed_v, int du, int dv, const double* box,
                          int* needs_seam_split);

// Degenerate sides of the face's surface: when every use has a uv curve, the sum of the results
// of process_degenerate_edges_v (du set) and process_degenerate_edges_u (dv set), else 0.
int process_face_degenerate_edges(face* f, int du, int dv, gco_data* entries, int* count);

// Removes vertex loops lying on a degenerate side that a real edge of another loop reaches. 0.
int process_face_vertex_loops(face* f, const double* box, int du, int dv);

// Moves curves of a loop that lie one period from their predecessor back onto it, and shifted
// loops back into the box. 0, or -1 after "Error - disconnected face edges\n" when a loop
// ends one period from its start.
int check_face_uv_loop_connectivity(face* f, int closed_u, int closed_v, const double* box);

// The uv curve's own term of the loop measure: the trapezoid sum of (u_i - u_i-1)(v_i-1 + v_i)
// over 5 curve points for a trimmed or rational curve, else over the control polygon. 0, or -1.
int compute_pcurve_chord_area(const pcurve* c, double* area);
// The other form: the trapezoid sum of (v_i - v_i-1)(u_i-1 + u_i), over the same points. 0,
// or -1.
int compute_pcurve_uv_area(const pcurve* c, double* area);
