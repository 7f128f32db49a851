// Operations on the uv curves of a face's loops (the face's curvelist): aligning the curves
// of a loop on a closed surface into one chain across the seams, the signed area integral
// of a loop, and closing the small gaps between consecutive curves of every loop.
// A uv curve's point i lies at (origin.x + x_i, origin.y + y_i) = (u, v); its start is its
// first pole and its end its last pole. A uv_box is umin, vmin, umax, vmax.
#pragma once

struct gco_data;
struct face;

// Moves the curves of loop `loop` by whole periods (through their origins only) so that each
// starts where the one before it ends; the first curve is the reference and never moves.
// u_code and v_code are the surface's degenerate-side codes (0 none, 1 start, 2 end, 3 both);
// along a collapsed side the loop is made to run +u at vmin, -u at vmax, -v at umin and +v at
// umax. Returns 0 when the loop closes in the parameter plane (or the surface is closed in
// neither direction), 1 when it spans one whole u period, 2 when it spans one whole v period,
// -1 when the loop index is out of range or the loop's first curve is missing. A vertex loop
// gives 2 when u is degenerate, else 1 when v is, else 0.
int align_face_loop_uv_curves(face* f, int loop, int closed_u, int closed_v, int u_code,
                              int v_code, const double* box);

// The loop's signed area integral in *area: the sum of integrate_pcurve_area over its curves
// (mode 1 or 2, as there) plus the chord terms between consecutive curves, and with close 1
// the chord from the last end back to the first start. For a closed counter-clockwise loop
// mode 2 gives twice the enclosed area. 0, or -1 for a loop index out of range.
int integrate_face_loop_uv_area(const face* f, int loop, int close, int mode, double* area);

// Closes in place the gaps between consecutive uv curves of every loop of face gco_id: ends
// are snapped together, straight ends meeting at a corner are moved to it (or the curves cut
// at their crossing), and a gap of one v period on a surface closed in v is closed across the
// seam. Vertex loops are left alone; a u gap of a whole period is left as it is. Returns 0.
int close_face_loop_uv_gaps(gco_data* entries, int face_id);
