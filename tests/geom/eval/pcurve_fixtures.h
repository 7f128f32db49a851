// Pcurve fixtures with known geometry for the projection, inversion and intersection tests:
// exact rational circles, straight and curved polynomial curves in the three forms.
#pragma once

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <cmath>
#include <memory>
#include <vector>

struct PcurveDeleter {
    void operator()(pcurve* c) const { free_pcurve(&c); }
};
using PcurvePtr = std::unique_ptr<pcurve, PcurveDeleter>;

// Weight of the middle pole of a rational quadratic quarter circle.
const double W45 = 0.7071067811865476;

// Unit quarter circle about the origin in the xy plane, from (1, 0) to (0, 1), knots 0..1.
inline PcurvePtr quarter_circle_nurbs()
{
    return PcurvePtr(make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, W45, 0, 1, 0, 1}, {0, 0, 1, 1}, 1));
}

// Unit half circle from (1, 0) over (0, 1) to (-1, 0), two rational quadratic pieces
// meeting at the double knot 0.5.
inline PcurvePtr half_circle_nurbs()
{
    return PcurvePtr(make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, W45, 0, 1, 0, 1, -1, 1, 0, W45, -1, 0, 0, 1},
                                {0, 0, .5, .5, 1, 1}, 1));
}

// Closed unit circle of four rational quadratic pieces, starting and ending at (1, 0).
inline PcurvePtr full_circle_nurbs()
{
    return PcurvePtr(make_nurbs(2,
                                {1, 0, 0, 1, 1, 1, 0, W45, 0, 1, 0, 1, -1, 1, 0, W45, -1, 0, 0, 1,
                                 -1, -1, 0, W45, 0, -1, 0, 1, 1, -1, 0, W45, 1, 0, 0, 1},
                                {0, 0, .25, .25, .5, .5, .75, .75, 1, 1}, 1));
}

// Quarter circle as a rational Bezier (form 'z').
inline PcurvePtr quarter_circle_bezier()
{
    const double poles[] = {1, 0, 0, 1, 1, 1, 0, W45, 0, 1, 0, 1};
    pcurve* c = create_pcurve(PCURVE_BEZIER, 2, 3, poles);
    if (c)
        c->rational = 1;
    return PcurvePtr(c);
}

// Polynomial curves of the uniform (form 's') and Bezier (form 'z') kinds.
inline PcurvePtr polynomial_pcurve(int mode, int degree, const std::vector<double>& poles4)
{
    return PcurvePtr(create_pcurve(mode, degree, (int)(poles4.size() / 4), poles4.data()));
}

// Straight cubic Bezier from (0, 0, 0) to (3, 0, 0): the point at t is (3 t, 0, 0).
inline PcurvePtr straight_cubic()
{
    return polynomial_pcurve(PCURVE_BEZIER, 3, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1});
}

// Nearest distance from p to the curve by a dense scan of the exact curve, refined by golden
// sections around the best sample.
inline double dense_nearest_distance(const pcurve* c, const double* p)
{
    const int n = 20000;
    double lo = 0, hi = 0;
    get_pcurve_extents(c, &lo, &hi);
    auto dist_at = [&](double t) {
        double x[3];
        eval_pcurve(c, 1, &t, 0, x);
        return dist3(x, p);
    };
    double best = 1e30, tb = lo;
    for (int i = 0; i <= n; i++) {
        const double t = lo + (hi - lo) * i / n, d = dist_at(t);
        if (d < best) {
            best = d;
            tb = t;
        }
    }
    double l = std::fmax(lo, tb - (hi - lo) / n), r = std::fmin(hi, tb + (hi - lo) / n);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 100; k++) {
        const double m1 = r - g * (r - l), m2 = l + g * (r - l);
        if (dist_at(m1) < dist_at(m2))
            r = m2;
        else
            l = m1;
    }
    return std::fmin(best, dist_at((l + r) / 2));
}
