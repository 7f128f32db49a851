// Two measures over a face's curvelist: the signed uv area that decides the face's orientation
// (negative for a correctly oriented face), and the alignment of inner loops into the period
// window of the outer loop on a closed surface.
#pragma once

struct gco_data;

// Twice the enclosed uv area, negative when the loops run the right way, into *area. Curves
// built for the measure are freed afterwards and moved curves get their origins back. 0, or
// -1 when the surface's closure cannot be had, a face without edges lies on a surface that is
// not fully closed (area 0), or a curvelist cannot be built.
int calc_face_uv_area(gco_data* entries, int face_id, double* area);

// Moves the uv curves of the inner loops by whole periods into the u and v window of the outer
// loop. 0, -1, or the result of align_face_loops_by_period when a loop spans a period.
int order_face_domains(gco_data* entries, int face_id);

struct face;
// Puts first the loop of the face that crosses the seam of its closed surface (two consecutive
// uv curve ends more than a tenth of the closed range apart), or else the loop with the most
// negative uv area; the loops' uses, senses and uv curves move together. `uclosed`, `vclosed`
// and `box` (umin, vmin, umax, vmax) are the surface's closure and range. 0, or -1 for a face
// without uv curves.
int compute_face_loop_uv_area(face* f, int uclosed, int vclosed, const double* box);
