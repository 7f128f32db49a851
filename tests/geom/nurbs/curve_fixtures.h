// Pcurve fixtures of the NURBS toolkit tests: curves of known shape (cubic and quintic
// polynomials, a rational circle) raised to high degree by exact degree elevation, so that
// the reduced curve can be compared with the closed form.
#pragma once

#include "geom/eval/base/bezier_tools.h"
#include "model/curve_records.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace curve_fixtures {

// A form 'n' pcurve from poles (x, y, z, w per pole) and stored knots.
inline pcurve* make_pcurve(int degree, const std::vector<double>& poles,
                           const std::vector<double>& stored, bool rational,
                           const double* origin = nullptr)
{
    const double zero[3] = {0, 0, 0};
    const double ext[2] = {stored.front(), stored.back()};
    const int n = (int)poles.size() / 4;
    return create_pcurve(PCURVE_NURBS, degree, n, poles.data(), stored.data(),
                         origin ? origin : zero, 0, ext, 0, rational ? 1 : 0, 0, 0, 0);
}

// The curve raised by `amount` degrees, shape kept (homogeneous elevation).
inline pcurve* elevated(int degree, const std::vector<double>& poles,
                        const std::vector<double>& stored, bool rational, int amount,
                        const double* origin = nullptr)
{
    const int n = (int)poles.size() / 4;
    std::vector<double> h(poles), full;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            h[4 * i + k] *= h[4 * i + 3];
    full.push_back(stored.front());
    full.insert(full.end(), stored.begin(), stored.end());
    full.push_back(stored.back());
    int nn = 0, nk = 0;
    double *np = nullptr, *nkv = nullptr;
    if (elevate_bspline_curve_degree(n, h.data(), degree, full.data(), amount, &nn, &np, &nk, &nkv) != 0)
        return nullptr;
    std::vector<double> out((size_t)4 * nn), knots(nkv + 1, nkv + nk - 1);
    for (int i = 0; i < nn; i++) {
        for (int k = 0; k < 3; k++)
            out[4 * i + k] = np[4 * i + k] / np[4 * i + 3];
        out[4 * i + 3] = np[4 * i + 3];
    }
    std::free(np);
    std::free(nkv);
    return make_pcurve(degree + amount, out, knots, rational, origin);
}

// Bezier poles (weights 1) of a polynomial given by power coefficients a_0 .. a_p (triples).
inline std::vector<double> power_to_bezier(const std::vector<std::array<double, 3>>& a)
{
    const int p = (int)a.size() - 1;
    std::vector<double> poles;
    for (int i = 0; i <= p; i++) {
        double v[3] = {0, 0, 0};
        // b_i = sum_{j <= i} C(i, j) / C(p, j) a_j
        for (int j = 0; j <= i; j++) {
            double cij = 1, cpj = 1;
            for (int r = 0; r < j; r++) {
                cij = cij * (i - r) / (r + 1);
                cpj = cpj * (p - r) / (r + 1);
            }
            for (int k = 0; k < 3; k++)
                v[k] += cij / cpj * a[j][k];
        }
        poles.insert(poles.end(), {v[0], v[1], v[2], 1.0});
    }
    return poles;
}

inline std::vector<double> clamped_bezier_knots(int p)
{
    std::vector<double> k((size_t)p, 0.0);
    k.insert(k.end(), (size_t)p, 1.0);
    return k;
}

// Poles of a full circle of radius r about the origin in the xy plane: four rational
// quadratic quarters, stored knots 0 0 1 1 2 2 3 3 4 4.
inline void circle(double r, std::vector<double>& poles, std::vector<double>& stored)
{
    const double w = std::sqrt(0.5);
    const double pts[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    poles.clear();
    for (int i = 0; i < 9; i++)
        poles.insert(poles.end(), {r * pts[i][0], r * pts[i][1], 0.0, i % 2 ? w : 1.0});
    stored = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
}

} // namespace curve_fixtures
