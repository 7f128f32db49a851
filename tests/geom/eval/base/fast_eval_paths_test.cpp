// The fast evaluation paths against closed forms and against the plain paths: sine and cosine
// together, NURBS curve lists through the span cache against single points (span boundaries,
// rational weights, the seam of a closed circle, a corner at a knot, extrapolation) and, for
// degree 7 on multiple knots, against OpenCASCADE's curve, and the analytic surfaces called
// per point and per list (poles, seams, a frame of non-unit axes).
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/sin_cos.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"

#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(EvalSinCos, MatchesTheLibraryWithinRounding)
{
    const double angles[] = {0.0, -0.0, 1e-300, 0.3, PI / 4, PI / 4 + 1e-15, -PI / 4, PI / 2, PI, 1.5 * PI,
                             2 * PI, -2 * PI, 7 * PI / 4, 100.0, -12345.678, 99999.99, 1e-8};
    for (double a : angles) {
        double s, c;
        eval_sin_cos(a, &s, &c);
        EXPECT_NEAR(s, std::sin(a), 4e-16) << a;
        EXPECT_NEAR(c, std::cos(a), 4e-16) << a;
        EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << a;
    }
    // Beyond the reduction's range and not finite: the library's own values.
    for (double a : {1e6, -3e7, 1e300, std::numeric_limits<double>::infinity()}) {
        double s, c;
        eval_sin_cos(a, &s, &c);
        if (std::isfinite(a)) {
            EXPECT_EQ(s, std::sin(a)) << a;
            EXPECT_EQ(c, std::cos(a)) << a;
        } else {
            EXPECT_TRUE(std::isnan(s) && std::isnan(c));
        }
    }
    double s, c;
    eval_sin_cos(std::numeric_limits<double>::quiet_NaN(), &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

// Rational quadratic circle of radius r about (cx, cy) in four quarters, parameter 0 .. 4
// (stored knots 0 0 1 1 2 2 3 3 4 4), weights 1 and sqrt(1/2).
pcurve* rational_circle(double r, double cx, double cy)
{
    const double w = std::sqrt(0.5);
    const double ring[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<double> poles;
    for (int i = 0; i < 9; i++)
        poles.insert(poles.end(), {cx + r * ring[i][0], cy + r * ring[i][1], 0.0, i % 2 ? w : 1.0});
    return make_nurbs(2, poles, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, 1);
}

// The list evaluator (span cache for long lists) and single calls agree within 1e-12 of the
// coordinates, point and derivative.
void expect_list_equals_single(pcurve* c, const std::vector<double>& t, int derivs)
{
    const int w = derivs ? 6 : 3;
    std::vector<double> list(w * t.size()), one(w);
    ASSERT_EQ(derivs ? eval_pcurve_points_derivs(c, (int)t.size(), t.data(), 0, list.data())
                     : eval_pcurve(c, (int)t.size(), t.data(), 0, list.data()), 0);
    for (size_t i = 0; i < t.size(); i++) {
        ASSERT_EQ(derivs ? eval_pcurve_points_derivs(c, 1, &t[i], 0, one.data())
                         : eval_pcurve(c, 1, &t[i], 0, one.data()), 0);
        for (int k = 0; k < w; k++)
            EXPECT_TRUE(near_rel(list[w * i + k], one[k])) << "t " << t[i] << " component " << k << ": "
                                                            << list[w * i + k] << " vs " << one[k];
    }
}

TEST(PcurveSpanCache, RationalCircleListMatchesClosedFormAndSinglePoints)
{
    const double r = 3.5, cx = 1.0, cy = -2.0;
    pcurve* c = rational_circle(r, cx, cy);
    std::vector<double> t;
    for (int i = 0; i <= 400; i++)
        t.push_back(4.0 * i / 400);   // every knot (span boundaries), both ends of the seam
    t.insert(t.end(), {1e-13, 4 - 1e-13, 2 - 1e-12, 2 + 1e-12});
    std::vector<double> out(6 * t.size());
    ASSERT_EQ(eval_pcurve_points_derivs(c, (int)t.size(), t.data(), 0, out.data()), 0);
    for (size_t i = 0; i < t.size(); i++) {
        const double* o = &out[6 * i];
        const double dx = o[0] - cx, dy = o[1] - cy;
        EXPECT_TRUE(near_rel(std::sqrt(dx * dx + dy * dy), r)) << t[i];
        EXPECT_NEAR(o[2], 0.0, 1e-15);
        // The tangent is perpendicular to the radius.
        const double speed = std::sqrt(o[3] * o[3] + o[4] * o[4]);
        EXPECT_NEAR((dx * o[3] + dy * o[4]) / (r * speed), 0.0, 1e-12) << t[i];
    }
    // At the knots: the quarter points, with the tangent of the span on the left (the first
    // span at 0): 2 sqrt(1/2) r along the quarter's end direction.
    const double end_speed = 2 * std::sqrt(0.5) * r;
    const double at_knot[5][4] = {{cx + r, cy, 0, end_speed},
                                  {cx, cy + r, -end_speed, 0},
                                  {cx - r, cy, 0, -end_speed},
                                  {cx, cy - r, end_speed, 0},
                                  {cx + r, cy, 0, end_speed}};
    for (int q = 0; q <= 4; q++) {
        const double* o = &out[6 * (100 * q)];
        EXPECT_VEC3_NEAR(o, at_knot[q][0], at_knot[q][1], 0.0);
        EXPECT_VEC3_NEAR(o + 3, at_knot[q][2], at_knot[q][3], 0.0);
    }
    expect_list_equals_single(c, t, 1);
    expect_list_equals_single(c, t, 0);
    free_pcurve(&c);
}

TEST(PcurveSpanCache, CornerAtAKnotTakesTheLeftSpanAndExtrapolationMatches)
{
    // Two straight cubic pieces meeting at a knot of multiplicity 3: C(t) = (3 t, 0) on
    // [0, 1] and (3, 3 (t - 1)) on [1, 2].
    const std::vector<double> poles = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1,
                                       3, 1, 0, 1, 3, 2, 0, 1, 3, 3, 0, 1};
    pcurve* c = make_nurbs(3, poles, {0, 0, 0, 1, 1, 1, 2, 2, 2}, 0);
    std::vector<double> t;
    for (int i = 0; i <= 40; i++)
        t.push_back(2.0 * i / 40);
    std::vector<double> out(6 * t.size());
    ASSERT_EQ(eval_pcurve_points_derivs(c, (int)t.size(), t.data(), 0, out.data()), 0);
    for (size_t i = 0; i < t.size(); i++) {
        const double* o = &out[6 * i];
        if (t[i] <= 1.0) {
            EXPECT_VEC3_NEAR(o, 3 * t[i], 0.0, 0.0);
            EXPECT_VEC3_NEAR(o + 3, 3.0, 0.0, 0.0);
        } else {
            EXPECT_VEC3_NEAR(o, 3.0, 3 * (t[i] - 1), 0.0);
            EXPECT_VEC3_NEAR(o + 3, 0.0, 3.0, 0.0);
        }
    }
    // Parameters beyond the ends continue the end pieces, in lists as in single calls.
    std::vector<double> outside = {-0.5, -0.1, 2.2, 3.0, 0.5, 1.5, 0.25, 1.75};
    expect_list_equals_single(c, outside, 1);
    std::vector<double> o2(6 * outside.size());
    ASSERT_EQ(eval_pcurve_points_derivs(c, (int)outside.size(), outside.data(), 0, o2.data()), 0);
    EXPECT_VEC3_NEAR(&o2[0], -1.5, 0.0, 0.0);
    EXPECT_VEC3_NEAR(&o2[18], 3.0, 6.0, 0.0);
    // Farther out than twice the knot range: the list fails as the single call does.
    std::vector<double> far = {0.5, 1.0, 9.0, 1.5};
    EXPECT_EQ(eval_pcurve_points_derivs(c, (int)far.size(), far.data(), 0, o2.data()), -1);
    free_pcurve(&c);
}

TEST(PcurveSpanCache, DegenerateAndUniformCurves)
{
    // All poles at one place: the point, no derivative.
    pcurve* dot = make_nurbs(3, {2, 5, -1, 1, 2, 5, -1, 2, 2, 5, -1, 1, 2, 5, -1, 3, 2, 5, -1, 1},
                             {0, 0, 0, 0.5, 1, 1, 1}, 1);
    std::vector<double> t;
    for (int i = 0; i <= 20; i++)
        t.push_back(i / 20.0);
    std::vector<double> out(6 * t.size());
    ASSERT_EQ(eval_pcurve_points_derivs(dot, (int)t.size(), t.data(), 0, out.data()), 0);
    for (size_t i = 0; i < t.size(); i++) {
        EXPECT_VEC3_NEAR(&out[6 * i], 2.0, 5.0, -1.0);
        EXPECT_VEC3_NEAR(&out[6 * i + 3], 0.0, 0.0, 0.0);
    }
    free_pcurve(&dot);
    // A rational curve whose weights are all equal is polynomial: a clamped cubic with its
    // poles on the x axis at the knots' Greville abscissae is the line x = t (linear precision).
    const double greville[7] = {0, 1.0 / 3, 1, 2, 3, 11.0 / 3, 4};
    std::vector<double> line;
    for (double g : greville)
        line.insert(line.end(), {g, 0.0, 0.0, 2.0});
    pcurve* c = make_nurbs(3, line, {0, 0, 0, 1, 2, 3, 4, 4, 4}, 1);
    std::vector<double> u;
    for (int i = 0; i <= 64; i++)
        u.push_back(4.0 * i / 64);
    std::vector<double> o(6 * u.size());
    ASSERT_EQ(eval_pcurve_points_derivs(c, (int)u.size(), u.data(), 0, o.data()), 0);
    for (size_t i = 0; i < u.size(); i++) {
        EXPECT_VEC3_NEAR(&o[6 * i], u[i], 0.0, 0.0);
        EXPECT_VEC3_NEAR(&o[6 * i + 3], 1.0, 0.0, 0.0);
    }
    expect_list_equals_single(c, u, 1);
    free_pcurve(&c);
    // Knots out of order (a damaged record): the list gives what single points give.
    pcurve* unsorted = make_nurbs(3, line, {0, 0, 0, 2, 1, 3, 4, 4, 4}, 0);
    expect_list_equals_single(unsorted, u, 1);
    expect_list_equals_single(unsorted, u, 0);
    free_pcurve(&unsorted);
}

TEST(PcurveSpanCache, DegreeSevenOnMultipleKnotsMatchesOpenCascadeInAnyOrder)
{
    // Degree 7 on non-uniform knots with a double and a triple interior knot, 17 poles;
    // rational and polynomial. The list (span cache) is checked
    // against OpenCASCADE's curve of the same poles, weights and knots, in increasing order,
    // decreasing order and a scattered order (the remembered span is then mostly wrong).
    const int p = 7;
    const std::vector<double> distinct = {0, 0.4, 1.0, 1.7, 2.1, 3.0, 3.2, 4.5};
    const std::vector<int> mults = {8, 1, 2, 1, 3, 1, 1, 8};
    std::vector<double> full;
    for (size_t i = 0; i < distinct.size(); i++)
        full.insert(full.end(), (size_t)mults[i], distinct[i]);
    const int n = (int)full.size() - p - 1;
    const std::vector<double> stored(full.begin() + 1, full.end() - 1);
    for (int rational = 0; rational <= 1; rational++) {
        std::vector<double> poles;
        TColgp_Array1OfPnt occ_poles(1, n);
        TColStd_Array1OfReal occ_weights(1, n);
        for (int i = 0; i < n; i++) {
            const double x = 10 * std::cos(0.7 * i) + i, y = 10 * std::sin(0.7 * i), z = 0.2 * i * i,
                         w = rational ? 0.5 + 0.75 * (i % 3) : 1.0;
            poles.insert(poles.end(), {x, y, z, w});
            occ_poles(i + 1) = gp_Pnt(x, y, z);
            occ_weights(i + 1) = w;
        }
        TColStd_Array1OfReal occ_knots(1, (int)distinct.size());
        TColStd_Array1OfInteger occ_mults(1, (int)distinct.size());
        for (size_t i = 0; i < distinct.size(); i++) {
            occ_knots((int)i + 1) = distinct[i];
            occ_mults((int)i + 1) = mults[i];
        }
        Handle(Geom_BSplineCurve) theirs = new Geom_BSplineCurve(occ_poles, occ_weights, occ_knots, occ_mults, p);
        pcurve* c = make_nurbs(p, poles, stored, rational);
        std::vector<double> rising;
        for (int i = 0; i <= 450; i++)
            rising.push_back(4.5 * i / 450);   // every distinct knot among them
        std::vector<double> falling(rising.rbegin(), rising.rend()), scattered;
        for (int i = 0; i <= 450; i++)
            scattered.push_back(rising[(size_t)(i * 197) % rising.size()]);
        for (const std::vector<double>* t : {&rising, &falling, &scattered}) {
            std::vector<double> out(6 * t->size()), points(3 * t->size());
            ASSERT_EQ(eval_pcurve_points_derivs(c, (int)t->size(), t->data(), 0, out.data()), 0);
            ASSERT_EQ(eval_pcurve(c, (int)t->size(), t->data(), 0, points.data()), 0);
            for (size_t i = 0; i < t->size(); i++) {
                gp_Pnt pt;
                gp_Vec d1;
                theirs->D1((*t)[i], pt, d1);
                const double* o = &out[6 * i];
                EXPECT_VEC3_NEAR(o, pt.X(), pt.Y(), pt.Z());
                EXPECT_VEC3_NEAR(&points[3 * i], pt.X(), pt.Y(), pt.Z());
                EXPECT_VEC3_NEAR(o + 3, d1.X(), d1.Y(), d1.Z());
            }
            expect_list_equals_single(c, *t, 1);
        }
        free_pcurve(&c);
    }
}

// A NURBS curve of degree p on the distinct knots with their multiplicities (the ends p + 1),
// as our record and as OpenCASCADE's curve of the same poles: pole i at (scale cos(a i),
// scale sin(b i), c scale i), weighted 0.75 + 0.25 (i % 3) when rational, else 1.
struct twin_curve {
    pcurve* ours;
    Handle(Geom_BSplineCurve) theirs;
};

twin_curve make_twin_curve(int p, const std::vector<double>& distinct, const std::vector<int>& mults, int rational,
                           double scale, double a, double b, double c)
{
    std::vector<double> stored;
    TColStd_Array1OfReal occ_knots(1, (int)distinct.size());
    TColStd_Array1OfInteger occ_mults(1, (int)distinct.size());
    int n = -p - 1;
    for (size_t k = 0; k < distinct.size(); k++) {
        const bool end = k == 0 || k + 1 == distinct.size();
        stored.insert(stored.end(), (size_t)(end ? mults[k] - 1 : mults[k]), distinct[k]);
        occ_knots((int)k + 1) = distinct[k];
        occ_mults((int)k + 1) = mults[k];
        n += mults[k];
    }
    std::vector<double> poles;
    TColgp_Array1OfPnt occ_poles(1, n);
    TColStd_Array1OfReal occ_weights(1, n);
    for (int i = 0; i < n; i++) {
        const double x = scale * std::cos(a * i), y = scale * std::sin(b * i), z = c * scale * i,
                     w = rational ? 0.75 + 0.25 * (i % 3) : 1.0;
        poles.insert(poles.end(), {x, y, z, w});
        occ_poles(i + 1) = gp_Pnt(x, y, z);
        occ_weights(i + 1) = w;
    }
    return {make_nurbs(p, poles, stored, rational), new Geom_BSplineCurve(occ_poles, occ_weights, occ_knots, occ_mults, p)};
}

// The list of points and derivatives of t against OpenCASCADE's curve, within the bound of
// the Taylor form of degree p (see below) on a curve of the given scale; derivatives only
// where `derivs_at` allows (a one-sided derivative at a corner is either side's).
template <typename Pred>
void expect_list_matches_opencascade(const twin_curve& curve, int p, double scale, const std::vector<double>& t,
                                     Pred derivs_at)
{
    std::vector<double> out(6 * t.size());
    ASSERT_EQ(eval_pcurve_points_derivs(curve.ours, (int)t.size(), t.data(), 0, out.data()), 0);
    for (size_t i = 0; i < t.size(); i++) {
        gp_Pnt pt;
        gp_Vec d1;
        curve.theirs->D1(t[i], pt, d1);
        const double expected[6] = {pt.X(), pt.Y(), pt.Z(), d1.X(), d1.Y(), d1.Z()};
        const int last = derivs_at(t[i]) ? 6 : 3;
        for (int k = 0; k < last; k++)
            EXPECT_NEAR(out[6 * i + k], expected[k], std::ldexp(1e-13, p) * scale * (k < 3 ? 1 : p))
                << "degree " << p << " rational " << curve.ours->rational << " t " << t[i] << " component " << k;
    }
}

TEST(PcurveSpanCache, BezierListsOfMixedDegreesMatchOpenCascade)
{
    // One Bezier segment of each degree, polynomial and rational, in an order that returns to
    // a degree met before: every list (long enough for the span cache) takes the Taylor matrix
    // of its own degree, whichever degrees came first. A matrix of the wrong degree or a wrong
    // entry moves points by the size of the curve. The Taylor form of a piece loses accuracy
    // with the degree (its coefficients run to the binomials of the degree): the bound doubles
    // with each degree, from 1e-13 of the curve's size.
    const double scale = 10.0;
    for (int p : {3, 12, 1, 7, 15, 3, 12}) {
        for (int rational = 0; rational <= 1; rational++) {
            twin_curve curve = make_twin_curve(p, {0.0, 1.0}, {p + 1, p + 1}, rational, scale, 0.4, 0.4, 0.1);
            std::vector<double> t;
            for (int i = 0; i <= 40; i++)
                t.push_back(i / 40.0);
            expect_list_matches_opencascade(curve, p, scale, t, [](double) { return true; });
            free_pcurve(&curve.ours);
        }
    }
}

TEST(PcurveSpanCache, ChainsOfBezierSegmentsMatchOpenCascade)
{
    // Curves made of Bezier segments (every interior knot of multiplicity `degree`, the
    // curve only continuous there) have `degree` - 1 empty spans to each one of positive
    // length. A list of 2.5 parameters per segment takes the span cache, whose pieces must
    // then be those of the segments between the empty spans, segment ends (on a knot of
    // full multiplicity) included; a piece taken from the neighbouring segment moves the
    // points by the size of the curve.
    const double scale = 10.0;
    struct chain_case {
        int degree, segments;
    };
    for (const chain_case& cc : {chain_case{12, 4}, chain_case{3, 5}, chain_case{7, 3}}) {
        const int p = cc.degree;
        std::vector<double> distinct;
        std::vector<int> mults;
        for (int k = 0; k <= cc.segments; k++) {
            distinct.push_back(k);
            mults.push_back(k == 0 || k == cc.segments ? p + 1 : p);
        }
        for (int rational = 0; rational <= 1; rational++) {
            twin_curve curve = make_twin_curve(p, distinct, mults, rational, scale, 0.3, 0.5, 0.05);
            std::vector<double> t;
            for (int i = 0; i <= 5 * cc.segments / 2; i++)
                t.push_back(i / 2.5);
            t.push_back(cc.segments);
            expect_list_matches_opencascade(curve, p, scale, t, [](double x) { return x != std::floor(x); });
            expect_list_equals_single(curve.ours, t, 1);
            free_pcurve(&curve.ours);
        }
    }
}

// Closed form of the sphere evaluator: centre c, radius r, axis a, reference x, y = a x x.
void sphere_closed_form(const double* c, double r, const double* a, const double* x, double u, double v,
                        double* o)
{
    const double y[3] = {a[1] * x[2] - a[2] * x[1], a[2] * x[0] - a[0] * x[2], a[0] * x[1] - a[1] * x[0]};
    for (int k = 0; k < 3; k++) {
        const double radial = std::cos(v) * x[k] + std::sin(v) * y[k];
        o[k] = c[k] + r * std::cos(u) * radial + r * std::sin(u) * a[k];
        o[3 + k] = -r * std::sin(u) * radial + r * std::cos(u) * a[k];
        o[6 + k] = r * std::cos(u) * (std::cos(v) * y[k] - std::sin(v) * x[k]);
    }
}

TEST(AnalyticEvalPaths, SpherePolesAndSeamPerPointAndListMatchTheClosedForm)
{
    const double centre[3] = {1, -2, 3}, axis[3] = {0.0, 0.6, 0.8}, ref[3] = {1, 0, 0};
    sphere* sp = create_sphere(SPHERE_FULL, 3.0, centre, ref, axis);
    std::vector<double> uv;
    for (double u : {-PI / 2, -1.2, 0.0, 0.7, PI / 2})
        for (double v : {0.0, 1e-14, PI / 2, PI, 2 * PI - 1e-14, 2 * PI, -PI, 9 * PI})
            uv.insert(uv.end(), {u, v});
    const int n = (int)uv.size() / 2;
    std::vector<double> list(9 * n), one(9), expect(9);
    ASSERT_EQ(eval_sphere_point_derivs(sp, n, uv.data(), list.data()), 0);
    for (int i = 0; i < n; i++) {
        sphere_closed_form(centre, 3.0, axis, ref, uv[2 * i], uv[2 * i + 1], expect.data());
        ASSERT_EQ(eval_sphere_point_derivs(sp, 1, &uv[2 * i], one.data()), 0);
        for (int k = 0; k < 9; k++) {
            EXPECT_TRUE(near_rel(list[9 * i + k], expect[k])) << i << " " << k;
            EXPECT_EQ(list[9 * i + k], one[k]) << i << " " << k;
        }
    }
    free_sphere(&sp);
}

TEST(AnalyticEvalPaths, FrameOfNonUnitAxesIsNormalised)
{
    // Axis (0, 0, 2) and reference (3, 0, 0) as stored: the frame's second direction is the
    // unit y axis, the stored axes are used as they are.
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 2}, ref[3] = {3, 0, 0};
    cylinder* cy = create_cylinder(CYLINDER_FULL, 2.0, centre, ref, axis);
    const double* x = cy->ref_axis;
    const double* a = cy->axis;
    for (double v : {0.0, PI / 3, PI / 2, 2 * PI}) {
        const double uv[2] = {0.5, v};
        double o[9];
        ASSERT_EQ(eval_cylinder_point_derivs(cy, 1, uv, o), 0);
        EXPECT_VEC3_NEAR(o, 2.0 * std::cos(v) * x[0] + 0.5 * a[0], 2.0 * std::sin(v) + 0.5 * a[1],
                         2.0 * std::cos(v) * x[2] + 0.5 * a[2]);
        EXPECT_VEC3_NEAR(o + 6, -2.0 * std::sin(v) * x[0], 2.0 * std::cos(v), -2.0 * std::sin(v) * x[2]);
    }
    free_cylinder(&cy);
    // Parallel axes make no frame (a record built by hand: the creator refuses them).
    const cylinder bad = {31, 2.0, {0, 0, 0}, {0, 0, 5}, {0, 0, 2}};
    const double uv[2] = {0.5, 1.0};
    double o[9];
    EXPECT_EQ(eval_cylinder_point_derivs(&bad, 1, uv, o), -1);
}

}   // namespace
