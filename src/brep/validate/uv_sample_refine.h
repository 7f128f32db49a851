// Refinement of the edge samples of a uv fit: failed spans are quartered or halved with new
// samples evaluated on the edge curve and inverted onto the surface (a new sample is put onto
// a surface break line, a knot of full multiplicity, when its interval crosses one), and the
// test whether the remaining failures are end spans at the poles of the surface.
// Sample arrays as in uv_hermite_fit.h; breaks: nb span ends; flags: one per span, -1 failed.
#pragma once

#include "geom/eval/ranges/surface_ranges.h"

struct gco_data;

// 0 when the failed spans (at most two) are the end spans whose end samples lie within tol of
// a collapsed side, -1 otherwise.
int failed_spans_at_poles(const double* uv, int n, int nfailed, const int* flags, int nbreaks,
                          double tol, int uflag, int vflag, const double* box);

// Subdivides every flagged span, into four spans in passes 0 to 2 with split_mode 4, else into
// two; the refined set is built in the work arrays (large enough for it) and copied back with
// the new *nbreaks. 0, or -1 (caller's arrays unchanged) when an evaluation or inversion fails.
// inversions_left, when not null, is the number of point inversions the refinement may still
// make (new samples and break-line search steps); each one made counts it down, and the
// refinement gives -1 once it would go below zero (*inversions_left is then 0). A damaged
// surface, on which inversions are slow and fits never succeed, so cannot keep the
// projection of one edge busy for long.
int refine_uv_samples(gco_data* entries, int surface_id, int curve_id, int pass, int split_mode,
                      int* nbreaks, int m, const int* flags, double* breaks, double* t,
                      double* cdata, double* sdata, double* uv, const surface_knot_breaks* info,
                      double* wbreaks, double* wt, double* wcdata, double* wsdata, double* wuv,
                      int* inversions_left = nullptr);

// The point of the sample interval (uv_a, t_a) .. (uv_b, t_b) where the edge crosses an
// interior break line of the surface: 1 with *t_out and uv_out, 0 when there is none or the
// search does not converge in 10 steps, -1 when an evaluation or inversion fails or the
// inversions of inversions_left (as above) run out.
int find_surface_break_crossing(gco_data* entries, int surface_id, int curve_id, const double* uv_a,
                                const double* uv_b, double t_a, double t_b,
                                const surface_knot_breaks* info, double* t_out, double* uv_out,
                                int* inversions_left = nullptr);

// Frees the break arrays of the record (and clears them).
void free_surface_break_info(surface_knot_breaks* info);
