// Surface normals that stay defined on a degenerate side, where Su x Sv vanishes: the facet
// grids and the edge measures of solid repair both need a normal at every sample.
#pragma once

struct gco_data;

// Unit normal of the surface at uv (Su x Sv), or at a degenerate side from the derivatives
// along the collapsed side at two nearby points. 0, or non-zero when none can be found.
int eval_surface_normal_degen(gco_data* entries, int surface_id, const double* uv, double* normal);
