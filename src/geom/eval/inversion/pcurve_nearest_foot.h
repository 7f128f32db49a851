// The nearest-foot check of the point projection onto a pcurve: a foot found by the
// projection is checked for a nearer foot in another basin of the distance, which replaces
// it: by the hull search of the curve's Bezier pieces (bezier_hull_search.h), or in the
// samples of the cache (pcurve_sample_cache.h) for a curve without it.
#pragma once

#include "geom/eval/base/vector_ops.h"

#include <functional>
#include <vector>

struct pcurve;

// Curve samples seen from a point: n parameters t, the point and tangent of each sample
// (6 doubles in data) and, after project(p), the tangent projections d[i] = (P - S[i]) . T[i].
struct pcurve_sample_view {
    int n = 0;
    const double* t = nullptr;     // parameters
    const double* data = nullptr;  // point and tangent, 6 doubles each
    std::vector<double> d;         // (P - S[i]) . T[i]
    const double* S(int i) const { return data + 6 * i; }
    const double* T(int i) const { return data + 6 * i + 3; }
    double g(int i) const { return dot3(T(i), T(i)); }
    void project(const double* p)
    {
        d.resize(n);
        for (int i = 0; i < n; i++)
            d[i] = diff_dot3(p, S(i), T(i));
    }
};

// The projection run on sample interval s (1 .. v.n - 1) of the samples v (projections set)
// from the estimate u: 0 with foot, parameter and distance, or -1.
using pcurve_span_projection = std::function<int(const pcurve_sample_view& v, int s, double u,
                                                 double* foot, double* param, double* dist)>;

// The nearest-foot check after a converged projection. The cache's samples may hold two
// distance minima in one sample interval or mislead the chord comparison of the estimate,
// so the projection can settle on a farther local foot. A B-spline curve (form 'n') runs a
// projection from each of its Bezier pieces within the range that may hold a nearer distance
// minimum (the hull search); the other forms are searched in the cache samples (rational) or
// the curve's dense samples, built once: a sample or interpolated minimum nearer than the foot
// by more than tol gets a projection run of its own. A foot nearer by more than tol replaces
// the result.
// project_in_span is the projection that found the foot (foot, param, dist: in and out).
// Nothing changes when no nearer foot is found or an evaluation fails.
void keep_nearest_pcurve_foot(pcurve* c, const double* p, double tol,
                              const pcurve_span_projection& project_in_span, double* foot,
                              double* param, double* dist);

// The nearest foot of the hull search alone (bezier_hull_search.h) over the curve's range,
// for a point the projection found no foot for: 0 with the nearest foot nearer than limit,
// or -1 when there is none or the curve has no hull search.
int find_nearest_pcurve_hull_foot(pcurve* c, const double* p, double tol, double limit,
                                  const pcurve_span_projection& project_in_span, double* foot,
                                  double* param, double* dist);
