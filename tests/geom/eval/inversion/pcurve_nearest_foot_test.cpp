// Point projection onto pcurves where the point sees more than one foot of the perpendicular:
// the result must be the nearest one, through every curve inversion entry point. References
// are closed forms (a parabola's feet from their cubic equation, circles) or a dense search on
// the exact curve refined by golden sections.
#include "geom/eval/inversion/pcurve_projection.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_sample_cache.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/pcurve_fixtures.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/gco_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

const double TOL = 1e-6;

// Planar curve through poles (a, b) in the xy plane.
std::vector<double> planar_poles(const std::vector<double>& ab)
{
    std::vector<double> poles;
    for (size_t i = 0; i + 1 < ab.size(); i += 2)
        poles.insert(poles.end(), {ab[i], ab[i + 1], 0, 1});
    return poles;
}

// Cubics of six poles with a double inner knot (C1 at 1) over 0 .. 2.5, whose knot-only
// sample caches once misled the projection: the profile swept and the one turned in the
// surface inversion benchmark.
pcurve* swept_profile()
{
    return make_nurbs(3, planar_poles({0, 0, 1, 1.5, 2, -0.5, 3, 1, 4, 0, 5, 1}),
                      {0, 0, 0, 1, 1, 2.5, 2.5, 2.5}, 0);
}

pcurve* turned_profile()
{
    return make_nurbs(3, planar_poles({1, 0, 2, 0.5, 1.5, 1.5, 2.5, 2, 2, 3, 3, 3.5}),
                      {0, 0, 0, 1, 1, 2.5, 2.5, 2.5}, 0);
}

// The graph of y = x^2 + c3 x^3 over [-2, 2] as a cubic B-spline exactly (poles from the
// blossoms of x, x^2 and x^3) with the given inner knots.
pcurve* cubic_graph(double c3, const std::vector<double>& inner)
{
    std::vector<double> full = {-2, -2, -2, -2};
    full.insert(full.end(), inner.begin(), inner.end());
    full.insert(full.end(), {2, 2, 2, 2});
    std::vector<double> poles;
    for (size_t i = 0; i + 4 < full.size(); i++) {
        const double a = full[i + 1], b = full[i + 2], c = full[i + 3];
        poles.insert(poles.end(), {(a + b + c) / 3, (a * b + b * c + a * c) / 3 + c3 * a * b * c, 0, 1});
    }
    return make_nurbs(3, poles, std::vector<double>(full.begin() + 1, full.end() - 1), 0);
}

// Nearest distance from (px, py) to y = x^2 on [-2, 2]: the feet solve
// 2 x^3 + (1 - 2 py) x - px = 0, the ends are candidates too.
double parabola_nearest(const double* p)
{
    const double px = p[0], py = p[1];
    const double a = (1 - 2 * py) / 2, b = -px / 2;   // x^3 + a x + b = 0
    std::vector<double> xs = {-2, 2};
    const double disc = b * b / 4 + a * a * a / 27;
    if (disc < 0) {
        const double r = 2 * std::sqrt(-a / 3);
        const double phi = std::acos(3 * b / (2 * a) * std::sqrt(-3 / a)) / 3;
        for (int k = 0; k < 3; k++)
            xs.push_back(r * std::cos(phi - 2 * PI * k / 3));
    } else {
        xs.push_back(std::cbrt(-b / 2 + std::sqrt(disc)) + std::cbrt(-b / 2 - std::sqrt(disc)));
    }
    double best = 1e30;
    for (double x : xs)
        if (x >= -2 && x <= 2)
            best = std::fmin(best, std::hypot(x - px, x * x - py));
    return best;
}

struct NearestCase {
    std::string name;
    std::function<pcurve*()> make;
    double p[3];
    std::function<double(pcurve*, const double*)> nearest;
};

std::vector<NearestCase> nearest_cases()
{
    const auto dense = [](pcurve* c, const double* p) { return dense_nearest_distance(c, p); };
    const auto parabola = [](pcurve*, const double* p) { return parabola_nearest(p); };
    const double q[2] = {std::hypot(1.763454, 1.028004), 1.440081};
    return {
        // Minima on both sides of the C1 knot of the benchmark profiles.
        {"swept profile, nearer foot before the knot", swept_profile, {2.199563, 0.223939, 0}, dense},
        {"swept profile, point above the knot", swept_profile, {2.205183, 0.528163, 0}, dense},
        {"swept profile, point below the right bowl", swept_profile, {3.356722, -0.926916, 0}, dense},
        {"turned profile, point in the generator's plane", turned_profile, {q[0], q[1], 0}, dense},
        {"turned profile, point right of the knot", turned_profile, {2.880539, -0.201625, 0}, dense},
        {"turned profile, point above the upper branch", turned_profile, {0.975615, 3.012808, 0}, dense},
        // A parabola with one inner knot: from points near its axis the nearer foot lies on
        // the branch across the axis.
        {"parabola, nearer foot across the axis", [] { return cubic_graph(0, {0.3}); },
         {-0.076257, 2.804109, 0}, parabola},
        {"parabola, point just off the axis", [] { return cubic_graph(0, {0.3}); },
         {-0.005145, 2.919109, 0}, parabola},
        {"parabola, point beyond the vertex's centre of curvature", [] { return cubic_graph(0, {0.3}); },
         {-0.054916, 1.294039, 0}, parabola},
        // y = x^2 + x^3: across a double knot, and two minima within one knot span.
        {"cubic graph, nearer foot across the double knot", [] { return cubic_graph(1, {0, 0}); },
         {-0.143348, 2.851343, 0}, dense},
        {"cubic graph, two minima in one span", [] { return cubic_graph(1, {0.5}); },
         {-0.454045, -0.932290, 0}, dense},
        // Rational circles, the point near the centre (the distance nears the radius).
        {"half circle near its centre", [] { return half_circle_nurbs().release(); }, {0.01, 0.02, 0},
         [](pcurve*, const double* p) { return 1 - std::hypot(p[0], p[1]); }},
        {"full circle near its centre", [] { return full_circle_nurbs().release(); }, {-0.03, 0.01, 0},
         [](pcurve*, const double* p) { return 1 - std::hypot(p[0], p[1]); }},
    };
}

// The foot is the curve point at the parameter and p lies on its normal there.
void expect_perpendicular_foot(pcurve* c, const double* p, const double* foot, double param)
{
    double at[6];
    ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c, 1, &param, 0, at), 0);
    EXPECT_LT(dist3(at, foot), 1e-9);
    const double r[3] = {p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]};
    const double* d = at + 3;
    EXPECT_LT(std::fabs(r[0] * d[0] + r[1] * d[1] + r[2] * d[2]) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]),
              1e-7);
}

TEST(ProjectPointToPcurve, CompetingFeetGiveTheNearest)
{
    for (const NearestCase& nc : nearest_cases()) {
        SCOPED_TRACE(nc.name);
        PcurvePtr c(nc.make());
        ASSERT_TRUE(c);
        const double expected = nc.nearest(c.get(), nc.p);
        // A new curve, then the same curve once its dense samples are kept: both roads of
        // the nearest-foot check give the nearest foot.
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass == 0 ? "new curve" : "dense samples kept");
            if (pass == 1) {
                ASSERT_EQ(build_pcurve_dense_samples(c.get()), 0);
            }
            double foot[3], param = 0, dist = 0;
            ASSERT_EQ(project_point_to_pcurve(c.get(), nc.p, TOL, foot, &param, &dist), 0);
            EXPECT_NEAR(dist, expected, 1e-8);
            EXPECT_NEAR(dist3(foot, nc.p), dist, 1e-12);
            expect_perpendicular_foot(c.get(), nc.p, foot, param);
        }
    }
}

// Every entry point that inverts on a pcurve (by record, by generator, by gco entry) sees
// the nearest foot.
TEST(InvertPointOnCurves, PcurveDispatchGivesTheNearestFoot)
{
    for (const NearestCase& nc : nearest_cases()) {
        SCOPED_TRACE(nc.name);
        PcurvePtr ref(nc.make());
        const double expected = nc.nearest(ref.get(), nc.p);
        double foot[3], param = 0, dist = -1;

        PcurvePtr a(nc.make());
        ASSERT_EQ(invert_point_on_pcurve(a.get(), nc.p, foot, &param, &dist), 0);
        EXPECT_NEAR(dist, expected, 1e-8);

        PcurvePtr b(nc.make());
        ASSERT_EQ(invert_point_on_curve_tol(b.get(), GCO_PCURVE, nc.p, TOL, foot, &param, &dist), 0);
        EXPECT_NEAR(dist, expected, 1e-8);

        generator* g = make_generator(GCO_PCURVE, ref.get());
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(invert_point_on_generator_curve(g, nc.p, foot, &param, &dist), 0);
        EXPECT_NEAR(dist, expected, 1e-8);
        free_generator(&g);

        TestBlock block;
        const int id = block.add(GCO_PCURVE, nc.make());
        ASSERT_EQ(invert_point_on_gco_curve(block.entries(), id, nc.p, foot, &param, &dist), 0);
        EXPECT_NEAR(dist, expected, 1e-8);
        expect_perpendicular_foot((pcurve*)block.entries()[id].data, nc.p, foot, param);
    }
}

// The dense samples lie on the curve, split every knot span evenly, and are dropped when the
// curve's parameter is reversed in place (the projection on the reversed curve still finds
// the nearest foot, at the mirrored parameter).
TEST(PcurveDenseSamples, CoverTheKnotSpansAndFollowReversal)
{
    PcurvePtr c(swept_profile());
    ASSERT_EQ(build_pcurve_dense_samples(c.get()), 0);
    const pcurve_aux* aux = c->aux;
    ASSERT_EQ(aux->ndense, 2 * 16 + 1);
    EXPECT_DOUBLE_EQ(aux->dense_params[0], 0.0);
    EXPECT_DOUBLE_EQ(aux->dense_params[16], 1.0);
    EXPECT_DOUBLE_EQ(aux->dense_params[32], 2.5);
    EXPECT_NEAR(aux->dense_params[8], 0.5, 1e-15);
    EXPECT_NEAR(aux->dense_params[24], 1.75, 1e-15);
    for (int i = 0; i < aux->ndense; i++) {
        double at[6];
        ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c.get(), 1, &aux->dense_params[i], 0, at), 0);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(aux->dense_samples[6 * i + k], at[k], 1e-12);
    }

    const double p[3] = {2.199563, 0.223939, 0};
    double foot[3], param = 0, dist = 0;
    ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, foot, &param, &dist), 0);
    pcurve* r = c.release();
    reverse_pcurve(&r);
    c.reset(r);
    ASSERT_NE(c->aux, nullptr);
    EXPECT_EQ(c->aux->ndense, 0);
    EXPECT_EQ(c->aux->dense_params, nullptr);
    double rfoot[3], rparam = 0, rdist = 0;
    ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, rfoot, &rparam, &rdist), 0);
    EXPECT_NEAR(rdist, dist, 1e-9);
    EXPECT_NEAR(rparam, 2.5 - param, 1e-6);
    EXPECT_NEAR(rdist, dense_nearest_distance(c.get(), p), 1e-8);
}

} // namespace

// Random B-spline curves, polynomial and rational, seen from points at any distance (up to
// a hundred times the curve's size): the projection gives the nearest point of the curve
// within its range, an end where that is nearest, as a dense search does.
TEST(InvertPointOnPcurve, PointsAtAnyDistanceGetTheNearestPointOfTheRange)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), weight(0.4, 2.5);
    for (int curve = 0; curve < 24; curve++) {
        const int degree = 2 + curve % 3;
        const int npoints = degree + 2 + curve % 4;
        const int rational = curve % 2;
        std::vector<double> poles;
        for (int i = 0; i < npoints; i++)
            poles.insert(poles.end(), {10 * unit(rng), 10 * unit(rng), 3 * unit(rng), rational ? weight(rng) : 1.0});
        std::vector<double> knots((size_t)degree, 0.0);
        for (int i = 1; i < npoints - degree; i++)
            knots.push_back((double)i);
        knots.insert(knots.end(), (size_t)degree, (double)(npoints - degree));
        for (int k = 0; k < 8; k++) {
            const double reach = std::pow(10.0, 0.25 * k);   // 1 .. about 56 times the pole box
            const double p[3] = {10 * reach * unit(rng), 10 * reach * unit(rng), 10 * reach * unit(rng)};
            SCOPED_TRACE(testing::Message() << "curve " << curve << " point " << p[0] << " " << p[1] << " " << p[2]);
            PcurvePtr c(make_nurbs(degree, poles, knots, rational));
            ASSERT_TRUE(c);
            const double expected = dense_nearest_distance(c.get(), p);
            double foot[3], param = 0, dist = 0;
            ASSERT_EQ(invert_point_on_pcurve(c.get(), p, foot, &param, &dist), 0);
            EXPECT_NEAR(dist, expected, 1e-6 * (1 + expected)) << "param " << param << " of " << knots.front() << " .. " << knots.back();
            EXPECT_NEAR(dist3(foot, p), dist, 1e-9 * (1 + dist));
            EXPECT_GE(param, knots.front());
            EXPECT_LE(param, knots.back());
        }
    }
}
