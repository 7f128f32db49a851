// Cutting back the uv curves of a face's loop where one runs on past the corner it shares with
// its neighbour: edges whose 3-D curves overshoot each other at a vertex give uv curves that
// double back on themselves at the corner, which no trimmed face can be built from.
#pragma once

struct face;

// At each corner of each loop where the end of one use's uv curve lies on the next curve short
// of its start (or the next start lies on the curve before it, short of its end), the curve that
// runs on is cut there, so that the two meet. Only overshoots shorter than a tenth of the cut
// curve's chord are cut. The number of curves cut (0 or more).
int cut_uv_overshoots_at_corners(face* f);
