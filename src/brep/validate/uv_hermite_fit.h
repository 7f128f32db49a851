// Fitting of uv curves through sampled edge points: the uv tangents of the samples, the
// straight-line test, a small Bezier evaluator and the span-by-span cubic Hermite fit (with a
// variant that measures doubtful samples again in 3-D), the forced fit with its deviation
// report and the diagnostic dump of a failed projection.
// Sample arrays, n samples: curve data 6 doubles (point, derivative by the native parameter),
// surface data 9 doubles (point, d/du, d/dv), uv 2 doubles, t the curve parameters; m sample
// intervals per span, so n = m x spans + 1. Span flags: one int per span, -1 failed.
#pragma once

struct gco_data;
struct pcurve;

// (du/dt, dv/dt) of every sample into tangents (2 per sample), with the rules for samples where
// a surface derivative vanishes or the derivatives are parallel. 0, or -1 when a tangent
// cannot be formed.
int compute_uv_tangents(const double* cdata, const double* sdata, const double* uv,
                        const double* t, int n, int uflag, int vflag, const double* box,
                        double* tangents);

// 0 with a new degree-1 uv line (knots 0 and 1) from the first to the last sample when the
// samples are collinear within 1e-5 (two samples, or all on one point, count); -1 otherwise.
int fit_uv_straight_line(const double* uv, int n, pcurve** out);

// Point and derivative (u, v, du/ds, dv/ds) of a Bezier of the degree (poles u, v, w) at s in
// 0..1. 0; 1 with a screen line when the degree is above 20.
int eval_2d_bezier(const double* poles, int degree, double s, double* out);

// The cubic uv curve through the samples, one Hermite segment per span from the sample
// tangents. 0 with the new curve in *out; -1 with the failed spans flagged in flags.
// tol: 3-D tolerance; widen: accept a tenth of the sample's own surface-to-curve gap; pass:
// the refinement pass (some rules apply only in early or late passes).
int fit_uv_hermite_segments(const double* uv, const double* tangents, const double* sdata,
                            const double* cdata, const double* t, int n, int m, double tol,
                            int widen, int pass, pcurve** out, int* flags);

// As fit_uv_hermite_segments, a sample that misses the estimate being measured once more on
// the surface (surface_id) against the edge curve (curve_id).
int fit_uv_hermite_segments_3d(gco_data* entries, int surface_id, int curve_id, const double* uv,
                               const double* tangents, const double* sdata, const double* cdata,
                               const double* t, int n, int m, double tol, int widen, int pass,
                               pcurve** out, int* flags);

// The fit under the force state (every sample accepted), then for the spans that flags marks
// failed the distance of the new curve's surface points from the edge curve as INFO lines.
// 0 with the curve, -1 when the fit or an evaluation fails.
int forced_uv_fit_with_report(gco_data* entries, int surface_id, int curve_id, const double* uv,
                              const double* tangents, const double* sdata, const double* cdata,
                              const double* t, int n, int m, double tol, int widen, int pass,
                              pcurve** out, const int* flags);

// The structure dump of an edge curve by its type (conic, string, pcurve; nothing for
// others), then the progress stream is flushed.
void print_edge_curve_debug(gco_data* entries, int curve_id);

// With DEBUG_FIX_SOLID set and not "OFF": the uv samples, the curve and surface points
// relative to the surface origin, and dumps of the surface and the curve (INFO printer).
void dump_uv_fit_samples(gco_data* entries, int surface_id, int curve_id, const double* cpoints,
                         const double* spoints, const double* uv, int n);
