// The rational-surface derivative recurrence against a closed form: S = A / w with
// S(u, v) = (u^2, u v, v) and w(u, v) = 1 + u + 2 v, at (u, v) = (.5, .25).
#include "geom/eval/base/bspline_basis.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using vec = std::array<double, 3>;

vec add(vec a, vec b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

vec scale(double f, vec a)
{
    return {f * a[0], f * a[1], f * a[2]};
}

TEST(RationalSurfaceDerivatives, ClosedFormUpToSecondOrder)
{
    const double u = 0.5, v = 0.25;
    const double w = 1 + u + 2 * v, wu = 1, wv = 2;
    const vec S = {u * u, u * v, v}, Su = {2 * u, v, 0}, Sv = {0, u, 1}, Suu = {2, 0, 0}, Suv = {0, 1, 0},
              Svv = {0, 0, 0};
    // Homogeneous derivatives of A = w S (w is linear: its second derivatives vanish).
    const vec A = scale(w, S);
    const vec Au = add(scale(wu, S), scale(w, Su));
    const vec Av = add(scale(wv, S), scale(w, Sv));
    const vec Auu = add(scale(2 * wu, Su), scale(w, Suu));
    const vec Auv = add(add(scale(wu, Sv), scale(wv, Su)), scale(w, Suv));
    const vec Avv = add(scale(2 * wv, Sv), scale(w, Svv));
    const int d = 2;
    double hom[(d + 1) * (d + 1) * 4] = {0};
    auto put = [&](int k, int l, vec a, double weight) {
        double* h = &hom[(k * (d + 1) + l) * 4];
        h[0] = a[0], h[1] = a[1], h[2] = a[2], h[3] = weight;
    };
    put(0, 0, A, w);
    put(1, 0, Au, wu);
    put(0, 1, Av, wv);
    put(2, 0, Auu, 0);
    put(1, 1, Auv, 0);
    put(0, 2, Avv, 0);
    double out[(d + 1) * (d + 1) * 3] = {0};
    EXPECT_EQ(rational_surface_derivatives(hom, d, out), 0);
    const struct {
        int k, l;
        vec expect;
    } cases[] = {{0, 0, S}, {1, 0, Su}, {0, 1, Sv}, {2, 0, Suu}, {1, 1, Suv}, {0, 2, Svv}};
    for (const auto& c : cases)
        for (int x = 0; x < 3; x++)
            EXPECT_NEAR(out[(c.k * (d + 1) + c.l) * 3 + x], c.expect[x], 1e-14) << c.k << c.l << " " << x;
}

} // namespace
