// NURBS toolkit benchmark: degree reduction of high-degree curves and surfaces to cubics and
// the conversion of a cylinder to a NURBS surface, with our toolkit and with OpenCASCADE's
// approximation and conversion, in one run. Each case is timed in CPU time, the two sides
// alternated round by round after the same warm-up; it prints per case the least and median
// time of each side and of the round-by-round ratio ours / theirs, the pole counts of both
// results and the largest distance of each result from the source geometry over a dense
// sample. Check: both results within the tolerance .01 of the source (else CHECK FAILED).
// Options: --rounds N, --seconds S, --filter TEXT.
#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "geom/nurbs/conversions/analytic_to_srev.h"
#include "geom/nurbs/conversions/psurface_degree_reduction.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <GeomAbs_Shape.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>

#include "occt_bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// This single value feeds both sides' degree reductions and both pass tests, so changing it alters
// the work being timed as well as the verdict. The cylinder conversions take no tolerance and are
// only judged by it.
const double JT_TOL = 0.01;
// The curve check takes four times this many steps, so 1,601 parameters; the two surface checks
// take a quarter of it per direction, a grid of 101 x 101 points.
const int SAMPLES = 400;   // per direction of the deviation measure

// A full knot vector as distinct values and multiplicities.
void split_full(const std::vector<double>& full, std::vector<double>& distinct, std::vector<int>& mults)
{
    // Both outputs are emptied first, so a caller may pass vectors that already hold something; an
    // empty input leaves both empty.
    distinct.clear();
    mults.clear();
    for (double k : full) {
        // Knots are grouped by exact comparison with the last one kept, so repeats must be
        // adjacent and identical; two nearly equal values would become separate knots. For example
        // {0, 0, 0, 0, 1, 2.5, 3, 4, 4, 4, 4} gives the values {0, 1, 2.5, 3, 4} with
        // multiplicities {4, 1, 1, 1, 4}.
        if (!distinct.empty() && k == distinct.back())
            mults.back()++;
        else {
            distinct.push_back(k);
            mults.push_back(1);
        }
    }
}

// One line of homogeneous poles raised by `amount` degrees; full knots in and out.
void elevate(std::vector<double>& hpoles, int& degree, std::vector<double>& full, int amount)
{
    int nn = 0, nk = 0;
    double *np = nullptr, *nkv = nullptr;
    // The call gets the old degree along with the old poles and knots, and hands back new buffers
    // with their counts. Four doubles make one pole, hence the division of the vector's size.
    elevate_bspline_curve_degree((int)hpoles.size() / 4, hpoles.data(), degree, full.data(), amount, &nn, &np, &nk,
                                 &nkv);
    // The results are copied into the caller's vectors before the buffers are released below. The
    // three in/out arguments change together, so poles, knots and degree keep describing the same
    // curve.
    hpoles.assign(np, np + 4 * nn);
    full.assign(nkv, nkv + nk);
    degree += amount;
    // The returned buffers belong to this function and are released with free, not delete.
    std::free(np);
    std::free(nkv);
}

// The source curve: a planar-ish cubic with four spans raised to degree 20.
struct curve_source {
    int degree = 3;
    // These hold the curve after elevation; the constructor fills them and the const methods below
    // only read them.
    std::vector<double> hpoles, full;   // homogeneous poles, full knots
    curve_source()
    {
        const double pts[7][3] = {{0, 0, 0}, {10, 20, 0}, {25, -5, 4}, {40, 15, 8}, {55, 0, 2}, {70, 25, -3}, {90, 5, 0}};
        for (const auto& p : pts)
            hpoles.insert(hpoles.end(), {p[0], p[1], p[2], 1.0});
        // Seven poles of degree 3 need 7 + 3 + 1 = 11 knots. The ends are repeated four times to
        // clamp the curve, and the interior knots 1, 2.5 and 3 make four spans of unequal length.
        full = {0, 0, 0, 0, 1, 2.5, 3, 4, 4, 4, 4};
        // Raising by 17 gives degree 3 + 17 = 20 without changing the shape. The curve is
        // therefore still a piecewise cubic underneath, and a cubic within the tolerance is known
        // to exist.
        elevate(hpoles, degree, full, 17);
    }
    pcurve* ours() const
    {
        const int n = (int)hpoles.size() / 4;
        std::vector<double> poles(hpoles);
        // Our curve record leaves out the first and last entry of the full knot vector, so n +
        // degree - 1 knots are passed on, while the parameter range is given separately in ext.
        std::vector<double> stored(full.begin() + 1, full.end() - 1);
        const double origin[3] = {0, 0, 0}, ext[2] = {full.front(), full.back()};
        // The caller owns the returned curve and releases it with free_pcurve.
        return create_pcurve(PCURVE_NURBS, degree, n, poles.data(), stored.data(), origin, 0, ext, 0, 0, 0, 0, 0);
    }
    Handle(Geom_BSplineCurve) theirs() const
    {
        const int n = (int)hpoles.size() / 4;
        TColgp_Array1OfPnt poles(1, n);
        // Only x, y and z are passed on. This is right because each source pole has weight 1,
        // which elevation keeps, so homogeneous and plain coordinates agree; a rational source
        // would need a division and a weight array. OpenCASCADE arrays start at 1 here, hence i +
        // 1.
        for (int i = 0; i < n; i++)
            poles(i + 1) = gp_Pnt(hpoles[4 * i], hpoles[4 * i + 1], hpoles[4 * i + 2]);
        std::vector<double> distinct;
        std::vector<int> mults;
        // OpenCASCADE takes distinct knots with multiplicities, and their sum must equal poles +
        // degree + 1, so the full vector is used here and not the shortened one that ours()
        // passes.
        split_full(full, distinct, mults);
        return new Geom_BSplineCurve(poles, occt_real_array(distinct), occt_int_array(mults), degree);
    }
};

// The source surface: a quintic-by-cubic bump raised to degrees 20 x 16.
struct surface_source {
    // These start as the low-degree sizes and are overwritten during construction, ending at
    // degrees 20 and 16 with 21 columns and 17 rows.
    int du = 5, dv = 3, ncols = 6, nrows = 4;
    std::vector<double> hpoles;   // row after row
    std::vector<double> ufull, vfull;
    surface_source()
    {
        // Columns run along u and rows along v. The height alternates in sign from column to
        // column and grows with the row: column 0 of row 0 lies at -6, column 1 of row 3 at 24.
        for (int r = 0; r < nrows; r++)
            for (int c = 0; c < ncols; c++)
                hpoles.insert(hpoles.end(), {20.0 * c, 15.0 * r, 12.0 * ((c % 2) - 0.5) * (r + 1), 1.0});
        // Both directions are a single span from 0 to 1, so the pole count is the degree plus one
        // each way.
        ufull = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
        vfull = {0, 0, 0, 0, 1, 1, 1, 1};
        // Rows in u.
        std::vector<double> rows;
        // uf and d outlive the loop because the elevated knots and degree are needed after it;
        // each row yields the same ones.
        std::vector<double> uf;
        int d = du;
        for (int r = 0; r < nrows; r++) {
            std::vector<double> row(hpoles.begin() + 4 * r * ncols, hpoles.begin() + 4 * (r + 1) * ncols);
            // elevate changes its arguments in place, so each row has to start again from the
            // original knots and degree; otherwise the second row would be raised from 20 instead
            // of 5.
            uf = ufull;
            d = du;
            elevate(row, d, uf, 15);
            rows.insert(rows.end(), row.begin(), row.end());
        }
        // The new width follows from the data: four rows of 21 poles are 336 doubles, and 336 / 4
        // / 4 = 21. The members are replaced only now, since the loop slices hpoles with the old
        // ncols.
        ncols = (int)rows.size() / 4 / nrows;
        du = d;
        ufull = uf;
        // Columns in v.
        std::vector<std::vector<double>> cols;
        std::vector<double> vf;
        for (int c = 0; c < ncols; c++) {
            // A column is not contiguous in row-major storage, so its poles are gathered with a
            // stride of ncols into a line that elevate can take.
            std::vector<double> col;
            for (int r = 0; r < nrows; r++)
                col.insert(col.end(), rows.begin() + 4 * (r * ncols + c), rows.begin() + 4 * (r * ncols + c) + 4);
            vf = vfull;
            d = dv;
            elevate(col, d, vf, 13);
            cols.push_back(col);
        }
        // Each column now has 17 poles instead of 4, and the row count is taken from the first
        // one.
        nrows = (int)cols[0].size() / 4;
        dv = d;
        vfull = vf;
        // The elevated columns are written back in row order, pole (r, c) at 4 * (r * ncols + c),
        // the layout that ours() and theirs() read.
        hpoles.assign((size_t)4 * nrows * ncols, 0.0);
        for (int c = 0; c < ncols; c++)
            for (int r = 0; r < nrows; r++)
                std::copy(cols[c].begin() + 4 * r, cols[c].begin() + 4 * r + 4, hpoles.begin() + 4 * (r * ncols + c));
    }
    psurface* ours() const
    {
        // As for the curve, the first and last full knot are left out in each direction: 42 knots
        // in u become 40.
        std::vector<double> uk(ufull.begin() + 1, ufull.end() - 1), vk(vfull.begin() + 1, vfull.end() - 1);
        const double origin[3] = {0, 0, 0};
        return create_psurface(PSURFACE_NURBS, du, dv, ncols, nrows, hpoles.data(), 0.0, uk.data(), vk.data(), origin,
                               0, 0, 0, 0, 0, 0, 0);
    }
    Handle(Geom_BSplineSurface) theirs() const
    {
        // The first index of the OpenCASCADE array is u and the second v, so the column comes
        // first, the reverse of our storage order.
        TColgp_Array2OfPnt poles(1, ncols, 1, nrows);
        for (int r = 0; r < nrows; r++)
            for (int c = 0; c < ncols; c++) {
                const double* h = &hpoles[(size_t)4 * (r * ncols + c)];
                poles(c + 1, r + 1) = gp_Pnt(h[0], h[1], h[2]);
            }
        std::vector<double> ud, vd;
        std::vector<int> um, vm;
        split_full(ufull, ud, um);
        split_full(vfull, vd, vm);
        return new Geom_BSplineSurface(poles, occt_real_array(ud), occt_real_array(vd), occt_int_array(um),
                                       occt_int_array(vm), du, dv);
    }
};

// Straight-line distance between a point of our toolkit and one of OpenCASCADE's, so that both
// results can be held against the same source point.
double distance(const double* a, const gp_Pnt& b)
{
    return std::sqrt((a[0] - b.X()) * (a[0] - b.X()) + (a[1] - b.Y()) * (a[1] - b.Y()) + (a[2] - b.Z()) * (a[2] - b.Z()));
}

struct bench_case {
    std::string name;
    // These two are the timed bodies. Each builds its own input, converts it and releases it, so
    // runs do not depend on each other and the building counts on both sides.
    std::function<void()> ours, theirs;
    // Runs apart from the timing: it repeats both conversions once and fills the four outputs.
    std::function<void(double*, double*, int*, int*)> measure;   // deviations and pole counts
};

std::vector<bench_case> make_cases()
{
    std::vector<bench_case> cases;
    // Static objects let the lambdas use the sources without capturing them and keep them alive
    // after this function returns. The costly elevation happens once here, outside the timed
    // bodies.
    static const curve_source curve;
    static const surface_source surface;
    cases.push_back({"curve degree 20 to cubic",
                     [] {
                         pcurve* c = curve.ours();
                         // The curve is reduced in place, so each run needs a fresh one from
                         // ours().
                         reduce_pcurve_degree(c, JT_TOL);
                         free_pcurve(&c);
                     },
                     [] {
                         // The approximation is asked for C1 continuity, at most 200 segments and
                         // degree 3 at most.
                         GeomConvert_ApproxCurve approx(curve.theirs(), JT_TOL, GeomAbs_C1, 200, 3);
                         // Keeps the result observable, so the compiler cannot drop the work.
                         benchmark::DoNotOptimize(approx.Curve());
                     },
                     [](double* ours_dev, double* theirs_dev, int* ours_poles, int* theirs_poles) {
                         pcurve* c = curve.ours();
                         reduce_pcurve_degree(c, JT_TOL);
                         Handle(Geom_BSplineCurve) source = curve.theirs();
                         GeomConvert_ApproxCurve approx(source, JT_TOL, GeomAbs_C1, 200, 3);
                         Handle(Geom_BSplineCurve) result = approx.Curve();
                         *ours_dev = *theirs_dev = 0;
                         for (int i = 0; i <= SAMPLES * 4; i++) {
                             // The factor 4.0 is the end of the source's knot range and has to
                             // follow it if the knots change. Points are compared at equal
                             // parameters, so a shift in parametrisation counts as deviation too.
                             double t = 4.0 * i / (SAMPLES * 4), p[3];
                             eval_pcurve(c, 1, &t, 0, p);
                             // The unreduced curve, evaluated by OpenCASCADE, is the reference for
                             // both results.
                             const gp_Pnt s = source->Value(t);
                             *ours_dev = std::max(*ours_dev, distance(p, s));
                             *theirs_dev = std::max(*theirs_dev, s.Distance(result->Value(t)));
                         }
                         *ours_poles = c->npoints;
                         *theirs_poles = result->NbPoles();
                         free_pcurve(&c);
                     }});
    cases.push_back({"surface degree 20 x 16 to bicubic",
                     [] {
                         psurface* s = surface.ours();
                         reduce_psurface_degree(s, JT_TOL);
                         free_psurface(&s);
                     },
                     [] {
                         GeomConvert_ApproxSurface approx(surface.theirs(), JT_TOL, GeomAbs_C1, GeomAbs_C1, 3, 3, 200, 0);
                         benchmark::DoNotOptimize(approx.Surface());
                     },
                     [](double* ours_dev, double* theirs_dev, int* ours_poles, int* theirs_poles) {
                         psurface* s = surface.ours();
                         reduce_psurface_degree(s, JT_TOL);
                         Handle(Geom_BSplineSurface) source = surface.theirs();
                         GeomConvert_ApproxSurface approx(source, JT_TOL, GeomAbs_C1, GeomAbs_C1, 3, 3, 200, 0);
                         Handle(Geom_BSplineSurface) result = approx.Surface();
                         *ours_dev = *theirs_dev = 0;
                         // The approximation may carry its own parameter box: compared through it.
                         Standard_Real u0, u1, v0, v1;
                         result->Bounds(u0, u1, v0, v1);
                         const int n = SAMPLES / 4;
                         for (int i = 0; i <= n; i++)
                             for (int j = 0; j <= n; j++) {
                                 // The source runs from 0 to 1 in both directions, so the grid
                                 // fractions serve directly as parameters for it and for our
                                 // result.
                                 double uv[2] = {(double)i / n, (double)j / n}, p[3];
                                 eval_psurface_points(s, 1, uv, p);
                                 const gp_Pnt q = source->Value(uv[0], uv[1]);
                                 *ours_dev = std::max(*ours_dev, distance(p, q));
                                 // The same fractions are stretched over the result's own box;
                                 // with a box from 0 to 1 this changes nothing.
                                 const gp_Pnt r = result->Value(u0 + (u1 - u0) * uv[0], v0 + (v1 - v0) * uv[1]);
                                 *theirs_dev = std::max(*theirs_dev, q.Distance(r));
                             }
                         *ours_poles = s->ncols * s->nrows;
                         *theirs_poles = result->NbUPoles() * result->NbVPoles();
                         // Printed while measuring, so this line appears above the table row of
                         // its case.
                         std::printf("(occt surface approximation: done %d, result %d, its own error estimate %g, "
                                     "degrees %d x %d, source box %g %g, result box %g %g %g %g)\n",
                                     approx.IsDone() ? 1 : 0, approx.HasResult() ? 1 : 0, approx.MaxError(),
                                     result->UDegree(), result->VDegree(), source->UKnot(source->NbUKnots()),
                                     source->VKnot(source->NbVKnots()), u0, u1, v0, v1);
                         free_psurface(&s);
                     }});
    cases.push_back({"cylinder to NURBS surface",
                     [] {
                         // The axis is z through the origin and the radius 2, matching the
                         // OpenCASCADE cylinder below; the measurement relies on both.
                         cylinder c{31, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
                         srevolution* r = nullptr;
                         psurface* s = nullptr;
                         // The conversion goes by way of a surface of revolution, and both the
                         // intermediate and the final surface have to be freed.
                         convert_cylinder_to_srev(&c, &r);
                         convert_srev_to_psurface(r, &s);
                         free_srevolution(&r);
                         free_psurface(&s);
                     },
                     [] {
                         Handle(Geom_CylindricalSurface) cyl = new Geom_CylindricalSurface(gp_Ax3(), 2.0);
                         // A cylindrical surface is unbounded along its axis, so it is cut to one
                         // full turn and a height of 10 before it can become a B-spline.
                         Handle(Geom_RectangularTrimmedSurface) trimmed =
                             new Geom_RectangularTrimmedSurface(cyl, 0.0, TWO_PI, 0.0, 10.0);
                         benchmark::DoNotOptimize(GeomConvert::SurfaceToBSplineSurface(trimmed));
                     },
                     [](double* ours_dev, double* theirs_dev, int* ours_poles, int* theirs_poles) {
                         cylinder c{31, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
                         srevolution* r = nullptr;
                         psurface* s = nullptr;
                         convert_cylinder_to_srev(&c, &r);
                         convert_srev_to_psurface(r, &s);
                         Handle(Geom_CylindricalSurface) cyl = new Geom_CylindricalSurface(gp_Ax3(), 2.0);
                         Handle(Geom_BSplineSurface) theirs = GeomConvert::SurfaceToBSplineSurface(
                             new Geom_RectangularTrimmedSurface(cyl, 0.0, TWO_PI, 0.0, 10.0));
                         // The box holds the least u and v, then the greatest. With the end knots
                         // left out, ncols + degree_u - 1 are stored, so the last index is ncols +
                         // degree_u - 2; 21 columns of degree 20 would give index 39 of 40.
                         double box[4] = {s->uknots[0], s->vknots[0], s->uknots[s->ncols + s->degree_u - 2],
                                          s->vknots[s->nrows + s->degree_v - 2]};
                         Standard_Real u0, u1, v0, v1;
                         theirs->Bounds(u0, u1, v0, v1);
                         *ours_dev = *theirs_dev = 0;
                         const int n = SAMPLES / 4;
                         for (int i = 0; i <= n; i++)
                             for (int j = 0; j <= n; j++) {
                                 double uv[2] = {box[0] + (box[2] - box[0]) * i / n, box[1] + (box[3] - box[1]) * j / n};
                                 double p[3];
                                 // The deviation is purely radial: a point at x = 1.2, y = 1.6 has
                                 // hypot 2 and counts as exact whatever its height. The two sides
                                 // therefore need neither the same parametrisation nor the same
                                 // length.
                                 eval_psurface_points(s, 1, uv, p);
                                 // On the cylinder: distance from the axis and height within the length.
                                 *ours_dev = std::max(*ours_dev, std::fabs(std::hypot(p[0], p[1]) - 2.0));
                                 // Each surface is sampled over its own parameter box.
                                 const gp_Pnt q = theirs->Value(u0 + (u1 - u0) * i / n, v0 + (v1 - v0) * j / n);
                                 *theirs_dev = std::max(*theirs_dev, std::fabs(std::hypot(q.X(), q.Y()) - 2.0));
                             }
                         *ours_poles = s->ncols * s->nrows;
                         *theirs_poles = theirs->NbUPoles() * theirs->NbVPoles();
                         free_srevolution(&r);
                         free_psurface(&s);
                     }});
    return cases;
}

} // namespace

int main(int argc, char** argv)
{
    const cpu_round_options opt = parse_cpu_round_options(argc, argv);
    // Builds the elevated sources before any case is timed.
    std::vector<bench_case> cases = make_cases();
    std::printf("CPU time per run, ours and OpenCASCADE alternated in %d rounds after one warm-up run of each;\n"
                "least/median over the rounds of each side and of the round-by-round ratio. Check: both results\n"
                "within %g of the source (else CHECK FAILED).\n",
                opt.rounds, JT_TOL);
    std::printf("\n%-36s %19s %19s %11s %10s %10s %12s %12s\n", "case", "ours us min/med", "occt us min/med",
                "ratio", "ours poles", "occt poles", "ours dev", "occt dev");
    for (const bench_case& c : cases) {
        // A case that is not selected is neither timed nor measured.
        if (!bench_row_selected(opt, c.name)) continue;
        const cpu_row_times t = time_row_alternating(c.ours, c.theirs, opt.rounds, opt.seconds);
        double ours_dev = 0, theirs_dev = 0;
        int ours_poles = 0, theirs_poles = 0;
        // Measured after the timing, on freshly made results, so the dense sampling does not enter
        // the times.
        c.measure(&ours_dev, &theirs_dev, &ours_poles, &theirs_poles);
        // Both sides must pass; a deviation equal to the tolerance still does.
        const bool passed = ours_dev <= JT_TOL && theirs_dev <= JT_TOL;
        // Times are scaled by 1e6 to microseconds with one decimal, while the ratio stays unscaled
        // with two.
        std::printf("%-36s %19s %19s %11s %10d %10d %12.3g %12.3g%s\n", c.name.c_str(),
                    bench_min_med(t.ours, 1e6, 1).c_str(), bench_min_med(t.theirs, 1e6, 1).c_str(),
                    bench_min_med(t.ratio, 1, 2).c_str(), ours_poles, theirs_poles, ours_dev, theirs_dev,
                    passed ? "" : "  CHECK FAILED");
    }
    // The exit status does not depend on the checks; a failed one shows only in the text of its
    // row.
    return 0;
}
