// Cleaning of uv sample runs before a uv curve is fitted through them: parameter lists clipped
// to a range, runs made continuous across the seam of a closed surface, end samples at the
// poles of collapsed sides given a sensible free coordinate, and samples that run along a side
// of the parameter box snapped onto it. A run is n (u, v) pairs in curve-parameter order; a
// uv_box is umin, vmin, umax, vmax. Degeneracy flags: 0 none, 1 start side, 2 end side, 3 both.
#pragma once

// Clips the sorted list vals (*count values) to range[0] .. range[1] with the tolerance 1e-7 of
// the list's span: values outside are removed and the first and last kept values become the
// range ends.
void trim_param_list_to_range(const double* range, int* count, double* vals);

// In each closed direction (flag 1), removes jumps of more than half a period between
// consecutive samples by moving the run from the jump on by whole periods (until the next
// sample lies within .4 period again); when a jump was found and the run's mean then lies
// outside the range, the whole run moves by one period. Returns 0.
int unwrap_closed_surface_uv_points(double* uv, int n, int closed_u, int closed_v,
                                    const double* box);

// First and last sample lying on a collapsed side: their free coordinate is taken from the
// neighbour (unless the neighbour runs along the same pole). Returns 0.
int snap_uv_points_to_boundary(double* uv, int n, int uflag, int vflag, const double* box);

// Samples that run along a side of the box are snapped onto it; the parameter tolerance of a
// sample is the 3-D tolerance x divided by the length of the surface derivative (sev: nine
// doubles per sample, point, d/du, d/dv). Runs of fewer than 3 samples are left alone.
// Returns 0.
int snap_uv_run_to_box(double* uv, const double* sev, int n, double x, const double* box);

// A run of at least 10 samples that leaves (or reaches) a pole: the free coordinate of its four
// end samples becomes the mean of the next three when they agree within .001, and the
// matching tangent component (two doubles per sample in tangents) becomes 0. Returns 0.
int average_uv_run_ends_at_poles(double* uv, double* tangents, int n, double x, int uflag,
                                 int vflag, const double* box);

// End samples within x of a collapsed side get their free coordinate extrapolated linearly
// from their two neighbours (or copied from the nearest when that cannot be done). Returns 0.
int extrapolate_uv_run_ends_at_poles(int n, double x, double* uv, int uflag, int vflag,
                                     const double* box);

// Whether the start side (flag 1 or 3) or the end side (flag 2 or 3) of a direction collapses.
inline bool start_side_collapsed(int flag) { return flag == 1 || flag == 3; }
inline bool end_side_collapsed(int flag) { return flag == 2 || flag == 3; }
