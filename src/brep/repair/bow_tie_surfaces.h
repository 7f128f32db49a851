// Psurfaces that pinch to a point at an interior knot (bow ties): the pinch found from the
// control net, and the faces lying wholly on one side of it given a surface cut at the pinch.
#pragma once

struct gco_block;
struct psurface;

// At most one flag set: bow_tie_u when an interior u column collapses (its points all match
// row 0's within tol per coordinate) and some later interior column does not; bow_tie_v when an
// interior row collapses and every later interior row does too. *param the pinch's knot value.
void find_psurface_bow_tie(psurface* s, double tol, int* bow_tie_u, int* bow_tie_v, double* param);

// For every face of the solid on a bow-tie psurface whose uv box lies on one side of the pinch,
// cuts the surface at the pinch (failures written into the progress file). Always 0.
int trim_bow_tie_degenerate_surfaces(gco_block* block, int solid_id);
