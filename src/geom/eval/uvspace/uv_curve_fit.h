// 3-D curves traced by uv curves on surfaces: the exact iso curve of a B-spline surface when
// the uv curve is an iso line, and otherwise a cubic B-spline fitted within a tolerance to the
// surface points of the uv curve's samples, knot span by knot span. A uv curve is a pcurve
// with u in x and v in y (plus its origin). Curves made here belong to the caller.
#pragma once

struct gco_data;
struct pcurve;
struct psurface;

// Whether an iso line at `value` lies on a collapsed side of a surface whose parameter range
// in that direction is low .. high: within 1e-4 of low with `code` 1 or 3 (collapsed at the
// start), or within 1e-4 of high with code 2 or 3.
bool iso_line_on_collapsed_side(double value, double low, double high, int code);

// When the uv curve is an iso line of the psurface (constant u, or constant v), the surface's
// own iso curve over the uv curve's run (same degree and knots as the surface in the running
// direction), reversed when the run goes backwards: 0 with the new pcurve in *out. 1 when the
// line lies on a collapsed side (nothing made); -1 when it is no iso line, or the surface
// cannot be copied, cut or its iso curve extracted. The psurface itself is not changed.
int iso_uv_pcurve_to_3d(const pcurve* uv_curve, const psurface* surface, pcurve** out);

// The breakpoints at which the uv curve is fitted span by span: its distinct knots, each
// span halved when the curve's degree is above 4 and it has fewer than half as many distinct
// knots as stored ones (a curve of few, long high-degree spans). *breaks is allocated with
// gco_malloc (released by the caller with free). 0, or -1 (nothing returned) when the curve
// has no knot span or an allocation fails.
int get_uv_fit_breaks(const pcurve* uv_curve, int* count, double** breaks);

// Samples per knot span of the fit: 2 degree + 15 on a surface that is no psurface; on a
// psurface 2 (degree + degree_u + degree_v) + 2, and for a two-pole straight uv line at
// least twice the larger of the surface's pole counts.
int uv_fit_samples_per_span(const pcurve* uv_curve, const gco_data* surface);

// The 3-D curve of the uv curve on the surface (entry 0 of the one-entry block `surface`,
// any surface type) as a cubic form 'n' pcurve: per span of get_uv_fit_breaks the samples'
// surface points are fitted by a Bezier segment of degree 4 to 10, split into cubic pieces
// within tol (model units) and refitted as a cubic B-spline with fixed end points; the spans
// are joined end to end, tangent-continuously where their end legs line up within tol. The
// curve's origin is the image of the uv curve's start, its parameter the chord length along
// the image. 0 with the curve in *out; 1 when every sample's image lies within tol of the
// first in each coordinate (nothing made); -1 on failure (an ERROR line for a failed uv or
// surface evaluation or a failed Bezier fit; *out not written).
int fit_3d_curve_from_uv_pcurve(const pcurve* uv_curve, gco_data* surface, double tol,
                                pcurve** out);
