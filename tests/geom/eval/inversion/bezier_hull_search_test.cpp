// The global search of distance minima on B-spline curves and surfaces: the pieces it keeps
// must include the one holding the nearest foot that OpenCASCADE's projector finds on the
// same geometry (a stationary point of the distance, which no dropped piece holds), for curves and surfaces of several knot spans and of one span (whose
// B-spline poles are its Bezier poles).
#include "geom/eval/base/psurface_sample_cache.h"
#include "geom/eval/inversion/bezier_hull_search.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/occt_test_arrays.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const int MAX_STARTS = 64;
// Their nearest distance plus this is the search's limit: the piece of their foot is kept.
const double LIMIT_ALLOWANCE = 1e-6;
// Only their feet that are stationary points of the distance are compared (the projector may
// report a point it did not settle): at most this along each derivative, and not within
// END_MARGIN (in parameter) of an end of the range, where the nearest point need not be one.
const double STATIONARY = 1e-6;
const double END_MARGIN = 1e-3;

// Clamped knots of n poles and degree p on the spans 0, 1, ..., n - p: the distinct values and
// their multiplicities (OpenCASCADE's form), and our stored vector.
void clamped_knots(int n, int p, std::vector<double>* distinct, std::vector<int>* mults, std::vector<double>* stored)
{
    for (int i = 0; i <= n - p; i++) {
        distinct->push_back(i);
        mults->push_back(i == 0 || i == n - p ? p + 1 : 1);
    }
    *stored = occt_stored_knots(*distinct, *mults);
}

struct hull_case {
    const char* name;
    int degree, n;   // poles per direction
};

const hull_case CASES[] = {
    {"cubic, several spans", 3, 9},
    {"degree 12, one span", 12, 13},
    {"degree 5, one span", 5, 6},
};

} // namespace

TEST(BezierHullSearch, CurvePiecesHoldTheNearestFoot)
{
    for (const hull_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<double> distinct, stored, poles4;
        std::vector<int> mults;
        clamped_knots(c.n, c.degree, &distinct, &mults, &stored);
        TColgp_Array1OfPnt poles(1, c.n);
        TColStd_Array1OfReal weights(1, c.n);
        for (int i = 0; i < c.n; i++) {
            const double w = 1.0 + 0.4 * (i % 3);
            poles4.insert(poles4.end(), {i * 0.7, 1.5 * std::sin(1.3 * i), 0.4 * std::cos(0.9 * i), w});
            poles(i + 1) = gp_Pnt(poles4[4 * i], poles4[4 * i + 1], poles4[4 * i + 2]);
            weights(i + 1) = w;
        }
        pcurve* ours = make_nurbs(c.degree, poles4, stored, 1);
        ASSERT_NE(ours, nullptr);
        Handle(Geom_BSplineCurve) theirs =
            new Geom_BSplineCurve(poles, weights, occt_real_array(distinct), occt_int_array(mults), c.degree);
        const double t0 = distinct.front(), t1 = distinct.back();
        GeomAPI_ProjectPointOnCurve projector;
        projector.Init(theirs, t0, t1);
        int compared = 0;
        for (int i = 0; i < 60; i++) {
            const double t = -0.5 + (c.n * 0.7 + 1.0) * i / 59.0;
            const double p[3] = {t, 2.0 * std::cos(2.1 * t), 0.7 * std::sin(1.1 * t)};
            projector.Perform(gp_Pnt(p[0], p[1], p[2]));
            if (projector.NbPoints() == 0)
                continue;
            const double foot = projector.LowerDistanceParameter();
            if (foot < t0 + END_MARGIN || foot > t1 - END_MARGIN)
                continue;
            gp_Pnt at;
            gp_Vec tangent;
            theirs->D1(foot, at, tangent);
            if (std::fabs(gp_Vec(gp_Pnt(p[0], p[1], p[2]), at).Dot(tangent)) > STATIONARY * tangent.Magnitude())
                continue;
            double starts[2 * MAX_STARTS];
            const int count = find_pcurve_hull_starts(ours, p, t0, t1, projector.LowerDistance() + LIMIT_ALLOWANCE,
                                                      t0 - 100.0, 0, MAX_STARTS, starts);
            ASSERT_GE(count, 0);
            bool held = false;
            for (int k = 0; k < count && !held; k++)
                held = starts[2 * k] <= foot && foot <= starts[2 * k + 1];
            EXPECT_TRUE(held) << "point " << i << ": their foot at " << foot << " in none of " << count << " pieces";
            compared++;
        }
        EXPECT_GT(compared, 30);
        free_pcurve(&ours);
    }
}

TEST(BezierHullSearch, SurfacePiecesHoldTheNearestFoot)
{
    for (const hull_case& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<double> distinct, stored, poles4;
        std::vector<int> mults;
        clamped_knots(c.n, c.degree, &distinct, &mults, &stored);
        TColgp_Array2OfPnt poles(1, c.n, 1, c.n);
        TColStd_Array2OfReal weights(1, c.n, 1, c.n);
        for (int r = 0; r < c.n; r++)
            for (int col = 0; col < c.n; col++) {
                const double z = 1.5 * std::sin(1.1 * col) * std::cos(0.8 * r);
                const double w = 1.0 + 0.3 * ((r + col) % 3);
                poles4.insert(poles4.end(), {col * 0.7, r * 0.9, z, w});
                poles(col + 1, r + 1) = gp_Pnt(col * 0.7, r * 0.9, z);
                weights(col + 1, r + 1) = w;
            }
        const double origin[3] = {0, 0, 0};
        psurface* ours = create_psurface(PSURFACE_NURBS, c.degree, c.degree, c.n, c.n, poles4.data(), 0.0,
                                         stored.data(), stored.data(), origin, 0, 0, 1, 0, 0, 0, 0);
        ASSERT_NE(ours, nullptr);
        TestBlock block;   // frees the record
        block.add(GCO_PSURFACE, ours);
        ASSERT_EQ(build_psurface_sample_cache(ours), 0);
        Handle(Geom_BSplineSurface) theirs = new Geom_BSplineSurface(
            poles, weights, occt_real_array(distinct), occt_real_array(distinct), occt_int_array(mults), occt_int_array(mults), c.degree,
            c.degree);
        const double lo = distinct.front(), hi = distinct.back();
        GeomAPI_ProjectPointOnSurf projector;
        projector.Init(theirs, lo, hi, lo, hi);
        const double skip[2] = {lo - 100.0, lo - 100.0};
        int compared = 0;
        for (int j = 0; j < 6; j++)
            for (int i = 0; i < 6; i++) {
                const double p[3] = {(c.n - 1) * 0.7 * (0.1 + 0.16 * i), (c.n - 1) * 0.9 * (0.1 + 0.16 * j),
                                     1.2 * std::sin(1.7 * i + 2.3 * j)};
                projector.Perform(gp_Pnt(p[0], p[1], p[2]));
                if (projector.NbPoints() == 0)
                    continue;
                double fu = 0.0, fv = 0.0;
                projector.LowerDistanceParameters(fu, fv);
                if (std::fmin(fu - lo, hi - fu) < END_MARGIN || std::fmin(fv - lo, hi - fv) < END_MARGIN)
                    continue;
                gp_Pnt at;
                gp_Vec su, sv;
                theirs->D1(fu, fv, at, su, sv);
                const gp_Vec r(gp_Pnt(p[0], p[1], p[2]), at);
                if (std::fabs(r.Dot(su)) > STATIONARY * su.Magnitude() || std::fabs(r.Dot(sv)) > STATIONARY * sv.Magnitude())
                    continue;
                double starts[4 * MAX_STARTS];
                const int count = find_psurface_hull_starts(ours, p, projector.LowerDistance() + LIMIT_ALLOWANCE,
                                                            skip, 0, MAX_STARTS, starts);
                ASSERT_GE(count, 0);
                bool held = false;
                for (int k = 0; k < count && !held; k++) {
                    const double* b = starts + 4 * k;
                    held = b[0] <= fu && fu <= b[1] && b[2] <= fv && fv <= b[3];
                }
                EXPECT_TRUE(held) << "point " << i << " " << j << ": their foot at " << fu << " " << fv
                                  << " in none of " << count << " pieces";
                compared++;
            }
        EXPECT_GT(compared, 20);
    }
}
