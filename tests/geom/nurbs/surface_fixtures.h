// Psurface fixtures of the NURBS toolkit tests: nets given pole by pole, raised to high degree
// by exact degree elevation of every row and column, so that reductions and conversions can
// be compared with the surface they came from.
#pragma once

#include "geom/eval/base/bezier_tools.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace surface_fixtures {

// A net: nrows rows of ncols poles (x, y, z, w), degrees and stored knots.
struct net {
    int du = 0, dv = 0, ncols = 0, nrows = 0;
    bool rational = false;
    std::vector<double> poles;   // row after row
    std::vector<double> uknots, vknots;
    double origin[3] = {0, 0, 0};
};

inline psurface* make_psurface(const net& n)
{
    return create_psurface(PSURFACE_NURBS, n.du, n.dv, n.ncols, n.nrows, n.poles.data(), 0.0,
                           n.uknots.data(), n.vknots.data(), n.origin, 0, 0, n.rational ? 1 : 0, 0, 0,
                           0, 0);
}

// Elevates each line (stride apart, count poles of four doubles) of the net in one direction.
inline bool elevate_lines(const std::vector<double>& poles, int nlines, int count, bool along_u,
                          int ncols, int degree, const std::vector<double>& stored, int amount,
                          std::vector<double>& out, int& new_count, std::vector<double>& new_stored)
{
    std::vector<double> h;
    for (int l = 0; l < nlines; l++)
        for (int i = 0; i < count; i++) {
            const double* p = &poles[(size_t)4 * (along_u ? l * ncols + i : i * ncols + l)];
            h.insert(h.end(), {p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]});
        }
    std::vector<double> full;
    full.push_back(stored.front());
    full.insert(full.end(), stored.begin(), stored.end());
    full.push_back(stored.back());
    int nk = 0;
    double *np = nullptr, *nkv = nullptr;
    if (elevate_bspline_lines_degree(nlines, count, h.data(), degree, full.data(), amount, &new_count, &np, &nk,
                                     &nkv) != 0)
        return false;
    std::vector<std::vector<double>> lines;
    for (int l = 0; l < nlines; l++)
        lines.emplace_back(np + (size_t)4 * new_count * l, np + (size_t)4 * new_count * (l + 1));
    new_stored.assign(nkv + 1, nkv + nk - 1);
    std::free(np);
    std::free(nkv);
    const int new_ncols = along_u ? new_count : ncols;
    out.assign((size_t)4 * nlines * new_count, 0.0);
    for (int l = 0; l < nlines; l++)
        for (int i = 0; i < new_count; i++) {
            const double* h = &lines[l][(size_t)4 * i];
            double* p = &out[(size_t)4 * (along_u ? l * new_ncols + i : i * new_ncols + l)];
            for (int k = 0; k < 3; k++)
                p[k] = h[k] / h[3];
            p[3] = h[3];
        }
    return true;
}

// The net raised by au degrees in u and av in v, shape kept.
inline net elevated(const net& in, int au, int av)
{
    net out = in;
    if (au > 0) {
        int n = 0;
        elevate_lines(in.poles, in.nrows, in.ncols, true, in.ncols, in.du, in.uknots, au, out.poles, n, out.uknots);
        out.ncols = n;
        out.du = in.du + au;
    }
    if (av > 0) {
        net mid = out;
        int n = 0;
        elevate_lines(mid.poles, mid.ncols, mid.nrows, false, mid.ncols, mid.dv, mid.vknots, av, out.poles, n,
                      out.vknots);
        out.nrows = n;
        out.dv = in.dv + av;
    }
    return out;
}

inline std::vector<double> clamped(int p, const std::vector<double>& interior, double a = 0, double b = 1)
{
    std::vector<double> k((size_t)p, a);
    k.insert(k.end(), interior.begin(), interior.end());
    k.insert(k.end(), (size_t)p, b);
    return k;
}

// A bicubic free-form net of 5 x 4 poles (u knots 0 0 0 .4 1 1 1, v 0 0 0 1 1 1), a smooth
// bump over the plane.
inline net bicubic_bump()
{
    net n;
    n.du = n.dv = 3;
    n.ncols = 5;
    n.nrows = 4;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++)
            n.poles.insert(n.poles.end(), {10.0 * c, 8.0 * r, 3.0 * std::sin(c + 0.7 * r) + 0.5 * c * r, 1.0});
    n.uknots = clamped(3, {0.4});
    n.vknots = clamped(3, {});
    return n;
}

// A quarter cylinder of radius r along z (rational quadratic in u, linear in v from 0 to h),
// poles as (x, y, z, w).
inline net quarter_cylinder(double r, double h)
{
    net n;
    n.du = 2;
    n.dv = 1;
    n.ncols = 3;
    n.nrows = 2;
    n.rational = true;
    const double w = std::sqrt(0.5);
    for (int row = 0; row < 2; row++) {
        const double z = row * h;
        n.poles.insert(n.poles.end(), {r, 0, z, 1, r, r, z, w, 0, r, z, 1});
    }
    n.uknots = clamped(2, {});
    n.vknots = clamped(1, {});
    return n;
}

} // namespace surface_fixtures
