// Alignment of a face's uv curves across the seams of a closed surface: each curve of a loop
// is moved by whole periods to start where the previous one ends, joints at a collapsed side
// (a pole) follow their own rules, a loop with one pole joint is rotated to start after it, and
// every loop lying wholly outside the parameter range is moved back into it.
#pragma once

struct gco_data;
struct face;

// Moves the face's uv curves in place (through their origins) and may rotate a loop's uses.
// Always 0.
int align_face_pcurves_across_seam(face* f, gco_data* entries);
