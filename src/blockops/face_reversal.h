// Reversal of a face's side: its normal sense, the direction of every edge use, the
// parameter direction of its uv curves and the order of the uses in every loop.
#pragma once

struct face;

// Negates dirn and every edge-use direction, reverses every uv curve in place and the order
// of the uses (ids, directions and uv curves together) inside every domain. A null face is
// left alone.
void reverse_gco_face(face** address);
