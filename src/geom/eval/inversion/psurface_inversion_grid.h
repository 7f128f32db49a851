// Start of point inversion on B-spline surfaces from a grid of surface points kept with the
// surface's sample cache: the grid node nearest to the point, found by blocks of nodes whose
// bounding boxes are visited nearest first, and the nodes and cells in other basins that may
// lead to a nearer foot than the one found. The grid is built once per surface (on first
// use) and dropped with the cache whenever the surface changes.
#pragma once

struct psurface;

// Builds the start grid of s when it has none (building the sample cache first when s has
// none): per direction the distinct knots and degree + 1 samples within each knot span, at
// most 48 samples in all, the box of the poles acting on each knot span and the span's
// sampled curvature. 0, or -1 when the cache, the memory or an evaluation fails.
int build_psurface_inversion_grid(psurface* s);

// 1 when the grid of s samples its knot spans more thinly than degree + 1 nodes a span in a
// direction (a surface of more knot spans than the grid holds, say one winding many times):
// a span's turn then lies between its nodes, so the nearest node may lie in another basin
// than the nearest foot. 0 otherwise, -1 when the grid cannot be built.
int psurface_grid_samples_thinly(psurface* s);

// Blocks of nodes a start grid has at most.
const int PSURFACE_GRID_MAX_BLOCKS = 144;

// Squared distances from point to the bounding boxes of the grid's blocks of nodes, into
// bounds (room for PSURFACE_GRID_MAX_BLOCKS): lower bounds of the blocks' node distances,
// which the nearest-node and rival searches of one point share. Returns the number of
// blocks, or -1 when the grid cannot be built.
int measure_psurface_grid_block_bounds(const double* point, psurface* s, double* bounds);

// The grid node nearest to point: its parameters (u, v) and distance. block_bounds holds the
// point's block bounds (see measure_psurface_grid_block_bounds), or is null to have them
// measured here. 0, or -1 when the grid cannot be built.
int guess_psurface_params_from_grid(const double* point, psurface* s, double* u, double* v,
                                    double* dist, const double* block_bounds = nullptr);

// Grid nodes from which a pass may reach a foot nearer to point than dist: nodes nearer to it
// than their four neighbours along the grid lines and than dist plus a quarter of the grid's
// reach, other than the corners of the cell holding (u, v). At most max_starts of them, nearest first, as (u, v) pairs into starts.
// block_bounds as for guess_psurface_params_from_grid. Returns their count, or -1 when the
// grid cannot be built.
int find_psurface_grid_rival_starts(const double* point, psurface* s, double u, double v,
                                    double dist, int max_starts, double* starts,
                                    const double* block_bounds = nullptr);

// Surface points nearer to point than dist inside the grid cells that may hold them: a cell
// is sampled inside when the pole hull box of a knot span it covers lies nearer than dist (a
// span of positive weights lies in the convex hull of its poles) and
// the box of its corner nodes, widened by a quarter of its diagonal, does too. The cell
// holding (u, v) is left out, and unless near_foot is set so are the spans sharing poles with
// the span holding (u, v). Each sampled cell's nearest sample is kept when it lies within half
// a sample spacing of dist. At most max_starts of them, nearest first, as (u, v) pairs into
// starts. Returns their count, or -1 when the grid cannot be built or evaluated.
int find_psurface_grid_cell_starts(const double* point, psurface* s, double u, double v, double dist,
                                   int near_foot, int max_starts, double* starts);

// The largest curvature of the grid's node rows (along u, v and the diagonals, by circles
// through three neighbouring nodes) in the knot span holding (u, v) and the spans around it
// (a second foot may lie across a bend in the next span): an estimate of the largest normal
// curvature there (a row bends with the parameterisation too, even on a plane; a sharp bend
// between nodes is underrated). HUGE_VAL when the grid cannot be built.
double find_psurface_grid_span_curvature(psurface* s, double u, double v);
