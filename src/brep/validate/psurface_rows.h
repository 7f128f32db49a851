// Degenerate boundary lines of a psurface made to collapse exactly, for the builders that
// offset or close surfaces and for solid repair.
#pragma once

struct psurface;

// Sets the control points of the degenerate columns (du: 1 first, 2 last, 3 both) or rows (dv)
// of the psurface to their mean; a corner where a column and a row collapse together gets the
// mean of both. A bilinear direction flagged at both ends, or both directions flagged with one
// of them at both ends, is left alone.
void collapse_psurface_degenerate_rows(psurface* s, int du, int dv);
