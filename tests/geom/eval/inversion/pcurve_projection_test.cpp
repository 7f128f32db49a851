#include "geom/eval/inversion/pcurve_projection.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/pcurve_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Length tolerance of the projection in these tests and the accuracy asked of its results.
const double TOL = 1e-6;
const double ACCURACY = 1e-6;

struct RoundTripCase {
    std::string name;
    std::function<PcurvePtr()> make;
    std::vector<double> params;
};

std::vector<RoundTripCase> round_trip_cases()
{
    return {
        {"rational quarter circle (NURBS)", quarter_circle_nurbs, {0.0, 0.1, 0.37, 0.5, 0.8, 1.0}},
        {"rational half circle across its double knot", half_circle_nurbs,
         {0.05, 0.3, 0.4999, 0.5, 0.5001, 0.62, 0.95}},
        {"rational quarter circle (Bezier)", quarter_circle_bezier, {0.2, 0.5, 0.9}},
        {"cubic Bezier in space",
         [] { return polynomial_pcurve(PCURVE_BEZIER, 3, {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 1, 1, 3, 0, 0, 1}); },
         {0.0, 0.15, 0.5, 0.77, 1.0}},
        {"uniform cubic B-spline",
         [] {
             return polynomial_pcurve(PCURVE_UNIFORM, 3, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 1, 1,
                                                          4, 0, 1, 1, 5, 1, 0, 1});
         },
         {0.2, 1.0, 1.5, 2.7, 3.0}},
        {"non-uniform cubic NURBS",
         [] {
             return PcurvePtr(make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 1, 2, 2, 1, 1, 3, 0, 1, 1, 4, 1, 0, 1, 5, 0, 0, 1},
                                         {0, 0, 0, 0.3, 0.45, 1, 1, 1}, 0));
         },
         {0.01, 0.2, 0.3, 0.41, 0.7, 0.99}},
        {"rational cubic NURBS with an offset origin",
         [] {
             const double origin[3] = {10, -5, 2};
             return PcurvePtr(make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 2, 2, 2, 1, 0.5, 3, 0, 1, 1, 4, 1, 0, 3, 5, 0, 0, 1},
                                         {0, 0, 0, 1, 2, 3, 3, 3}, 1, origin));
         },
         {0.1, 0.9, 1.5, 2.2, 2.95}},
    };
}

TEST(ProjectPointToPcurve, CurvePointsInvertToTheirOwnParameter)
{
    for (const RoundTripCase& rc : round_trip_cases()) {
        SCOPED_TRACE(rc.name);
        PcurvePtr c = rc.make();
        ASSERT_TRUE(c);
        for (double t : rc.params) {
            SCOPED_TRACE(t);
            double point[3];
            ASSERT_EQ(eval_pcurve_nurbs_points(c.get(), 1, &t, 0, point), 0);
            double foot[3], param = -99, dist = -1;
            ASSERT_EQ(project_point_to_pcurve(c.get(), point, TOL, foot, &param, &dist), 0);
            EXPECT_NEAR(param, t, 1e-5);
            EXPECT_LT(dist3(foot, point), ACCURACY);
            EXPECT_LT(dist, ACCURACY);
            // The fixed-tolerance entry point gives the same answer.
            double foot2[3], param2, dist2;
            ASSERT_EQ(invert_point_on_pcurve(c.get(), point, foot2, &param2, &dist2), 0);
            EXPECT_NEAR(param2, param, 1e-9);
        }
    }
}

// Points off a circle project radially: the foot is the point's direction on the circle.
TEST(ProjectPointToPcurve, PointsOffACircleGoToTheRadialFoot)
{
    struct Case {
        const char* curve;
        double radius, angle, height;
    };
    const Case cases[] = {
        {"quarter", 0.5, 0.3, 0.0},   {"quarter", 1.5, 0.3, 0.0},  {"quarter", 3.0, 1.2, 0.0},
        {"quarter", 1.2, 0.785, 0.7}, {"quarter", 0.01, 1.0, 0.0}, {"half", 2.0, 1.5707963267948966, 0.0},
        {"half", 0.4, 2.9, -1.0},     {"half", 1.7, 0.2, 0.0},     {"full", 1.3, 4.0, 0.0},
        {"full", 0.6, 5.9, 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.curve) + " r=" + std::to_string(k.radius) + " a=" + std::to_string(k.angle));
        PcurvePtr c = std::string(k.curve) == "quarter" ? quarter_circle_nurbs()
                      : std::string(k.curve) == "half"  ? half_circle_nurbs()
                                                        : full_circle_nurbs();
        const double p[3] = {k.radius * std::cos(k.angle), k.radius * std::sin(k.angle), k.height};
        double foot[3], param, dist;
        ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, foot, &param, &dist), 0);
        EXPECT_NEAR(foot[0], std::cos(k.angle), ACCURACY);
        EXPECT_NEAR(foot[1], std::sin(k.angle), ACCURACY);
        EXPECT_NEAR(foot[2], 0.0, ACCURACY);
        EXPECT_NEAR(dist, std::hypot(k.radius - 1.0, k.height), ACCURACY);
        // The parameter names the foot.
        double at[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(c.get(), 1, &param, 0, at), 0);
        EXPECT_LT(dist3(at, foot), ACCURACY);
    }
}

// A straight cubic x = 3 t: feet beyond its ends lie on the extension, with parameters
// outside 0..1; far before the start no bracket is found.
TEST(ProjectPointToPcurve, PointsBeyondTheEndsOfAnOpenCurve)
{
    struct Case {
        double x, y;
        int result;
        double param, dist;
    };
    const Case cases[] = {
        {-0.0005, 0.0, 0, -0.0005 / 3, 0.0},   // on the start tangent, just before the start
        {3.0005, 0.0, 0, 1 + 0.0005 / 3, 0.0}, // on the end tangent, just after the end
        {5.0, 1.0, 0, 5.0 / 3, 1.0},           // far beyond the end: the bracket grows
        {-4.0, 2.0, 0, -4.0 / 3, 2.0},         // far before the start, within reach
        {1.5, -2.0, 0, 0.5, 2.0},              // abeam of the middle
        {-10.0, 1.0, -1, 0.0, 0.0},            // too far before the start
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        PcurvePtr c = straight_cubic();
        const double p[3] = {k.x, k.y, 0.0};
        double foot[3], param, dist;
        ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, foot, &param, &dist), k.result);
        if (k.result != 0)
            continue;
        EXPECT_NEAR(param, k.param, 1e-7);
        EXPECT_NEAR(dist, k.dist, ACCURACY);
        EXPECT_NEAR(foot[0], 3 * k.param, ACCURACY);
        EXPECT_NEAR(foot[1], 0.0, ACCURACY);
    }
}

// A closed circle trimmed across its seam (extents 0.5 .. 1.5 on knots 0 .. 1): a foot found
// at a knot parameter below the trimmed start is moved up by one period.
TEST(ProjectPointToPcurve, ClosedCurveParametersWrapIntoTheTrimmedRange)
{
    struct Case {
        double t;      // native parameter of the point on the untrimmed circle
        double expect; // parameter reported with the trim
    };
    const Case cases[] = {{0.1, 1.1}, {0.45, 1.45}, {0.7, 0.7}, {0.5, 0.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        PcurvePtr c = full_circle_nurbs();
        double p[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(c.get(), 1, &k.t, 0, p), 0);
        p[0] *= 1.2;   // off the circle, radially
        p[1] *= 1.2;
        c->trim = 1;
        c->extents[0] = 0.5;
        c->extents[1] = 1.5;
        double foot[3], param, dist;
        ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, foot, &param, &dist), 0);
        EXPECT_NEAR(param, k.expect, 1e-6);
        EXPECT_NEAR(dist, 0.2, ACCURACY);
    }
}

TEST(WrapPcurveParameter, OnlyClosedTrimmedCurvesBelowTheirStartMove)
{
    struct Case {
        const char* name;
        bool closed, trimmed;
        double in, out;
    };
    const Case cases[] = {
        {"closed, below the trimmed start", true, true, 0.2, 1.2},
        {"closed, inside", true, true, 0.9, 0.9},
        {"closed, a period up is still outside", true, true, -0.7, -0.7},
        {"closed, untrimmed", true, false, -0.1, -0.1},
        {"open, trimmed", false, true, 0.2, 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PcurvePtr c = k.closed ? full_circle_nurbs() : half_circle_nurbs();
        if (k.trimmed) {
            c->trim = 1;
            c->extents[0] = 0.5;
            c->extents[1] = 1.5;
        }
        double u = k.in;
        wrap_pcurve_parameter(c.get(), &u);
        EXPECT_DOUBLE_EQ(u, k.out);
        EXPECT_EQ(c->trim, k.trimmed ? 1 : 0);
        if (k.trimmed) {
            EXPECT_EQ(c->extents[0], 0.5);
            EXPECT_EQ(c->extents[1], 1.5);
        }
    }
}

// Just before the start of a closed curve (within .001 of both ends) the end's tangent
// gives a parameter just below the end of the knot range.
TEST(GuessPcurveParameterOfPoint, JustBeforeTheStartOfAClosedCurveTakesTheEnd)
{
    PcurvePtr c = full_circle_nurbs();
    const double p[3] = {1.0, -0.0005, 0.0};
    double foot[3], param, dist;
    int span = -1;
    ASSERT_EQ(guess_pcurve_parameter_of_point(c.get(), p, TOL, foot, &param, &dist, &span), 0);
    EXPECT_EQ(span, c->aux->nsamples);
    EXPECT_LT(param, 1.0);
    EXPECT_GT(param, 0.999);
    EXPECT_NEAR(foot[1], -0.0005, 1e-9);
    EXPECT_LT(dist, 1e-9);

    // The same point on the open half circle extrapolates the start.
    PcurvePtr h = half_circle_nurbs();
    ASSERT_EQ(guess_pcurve_parameter_of_point(h.get(), p, TOL, foot, &param, &dist, &span), 0);
    EXPECT_EQ(span, 0);
    EXPECT_LT(param, 0.0);
    EXPECT_GT(param, -0.001);
}

TEST(GuessPcurveParameterOfPoint, NamesTheBracketingIntervalOrAnswersAtASample)
{
    PcurvePtr c = straight_cubic();
    const double near_sample[3] = {1.5, 1e-7, 0.0};   // abeam of the sample at t = 0.5
    double foot[3], param, dist;
    int span = -1;
    ASSERT_EQ(guess_pcurve_parameter_of_point(c.get(), near_sample, TOL, foot, &param, &dist, &span), 0);
    const int n = c->aux->nsamples;
    EXPECT_EQ(span, n);
    EXPECT_NEAR(param, 0.5, 1e-12);

    const double between[3] = {1.1, 0.5, 0.0};
    ASSERT_EQ(guess_pcurve_parameter_of_point(c.get(), between, TOL, foot, &param, &dist, &span), 0);
    ASSERT_GE(span, 1);
    ASSERT_LT(span, n);
    EXPECT_LE(c->aux->params[span - 1], 1.1 / 3);
    EXPECT_GE(c->aux->params[span], 1.1 / 3);
}

// Curves where a point has several local feet: a planar hairpin (the curve runs out along x
// and comes back just above itself, so the end tangents of its single span are opposed) and a
// wave with two valleys (points above its middle hump have a local foot in each valley). The
// foot returned is a local foot and the nearest of a dense set of curve points; points below
// the hump see its top as a distance maximum, which must not be returned.
TEST(ProjectPointToPcurve, SeveralLocalFeetGiveTheNearest)
{
    struct Case {
        std::string name;
        std::function<PcurvePtr()> make;
        std::vector<std::pair<double, double>> points;
    };
    const Case cases[] = {
        {"hairpin",
         [] { return polynomial_pcurve(PCURVE_BEZIER, 3, {0, 0, 0, 1, 4, 0, 0, 1, 4, 0.5, 0, 1, 0, 0.5, 0, 1}); },
         {{1.0, -0.2}, {1.0, 0.7}, {2.0, 0.1}, {2.0, 0.4}, {3.5, 0.25}}},
        {"wave with two valleys",
         [] {
             return polynomial_pcurve(PCURVE_BEZIER, 4, {0, 2, 0, 1, 1, -3, 0, 1, 2, 4, 0, 1, 3, -3, 0, 1, 4, 2, 0, 1});
         },
         {{2.0, 3.0}, {1.9, 2.5}, {2.3, 2.8}, {1.0, 2.0}, {3.2, 1.5}, {2.0, -2.0}, {2.1, -1.0}}},
    };
    const int dense = 20000;
    for (const Case& k : cases) {
        PcurvePtr c = k.make();
        for (const auto& xy : k.points) {
            SCOPED_TRACE(k.name + " " + std::to_string(xy.first) + "," + std::to_string(xy.second));
            const double p[3] = {xy.first, xy.second, 0.0};
            double foot[3], param, dist;
            ASSERT_EQ(project_point_to_pcurve(c.get(), p, TOL, foot, &param, &dist), 0);
            double best = 1e30;
            for (int i = 0; i <= dense; i++) {
                double t = (double)i / dense, q[3];
                eval_pcurve(c.get(), 1, &t, 0, q);
                best = std::fmin(best, dist3(q, p));
            }
            EXPECT_LE(dist, best + ACCURACY);
            double cd[6];
            ASSERT_EQ(eval_pcurve_nurbs_points_derivs(c.get(), 1, &param, 0, cd), 0);
            const double v[3] = {p[0] - cd[0], p[1] - cd[1], p[2] - cd[2]};
            EXPECT_NEAR((v[0] * cd[3] + v[1] * cd[4]) / std::hypot(cd[3], cd[4]), 0.0, 1e-6);
        }
    }
}

TEST(InvertPointOnGcoCurve, PcurveEntriesAndCurveRecordsOfEveryType)
{
    TestBlock block;
    const int id = block.add(GCO_PCURVE, quarter_circle_nurbs().release());
    const double p[3] = {2 * std::cos(0.4), 2 * std::sin(0.4), 0};
    double foot[3], param, dist;
    ASSERT_EQ(invert_point_on_gco_curve(block.entries(), id, p, foot, &param, &dist), 0);
    EXPECT_NEAR(dist, 1.0, ACCURACY);
    EXPECT_NEAR(foot[0], std::cos(0.4), ACCURACY);

    PcurvePtr c = quarter_circle_nurbs();
    ASSERT_EQ(invert_point_on_curve_tol(c.get(), GCO_PCURVE, p, 1e-8, foot, &param, &dist), 0);
    EXPECT_NEAR(foot[1], std::sin(0.4), 1e-8);
}

TEST(InvertPointOnGeneratorCurve, DispatchesByCurveType)
{
    const double centre[3] = {0, 0, 0};
    conic* arc = make_arc(centre, 1.0, 0.0, PI / 2);
    string* line = make_string({0, 0, 0, 4, 0, 0});
    PcurvePtr pc = quarter_circle_nurbs();
    point* pt = create_point(POINT_XYZ, 1.0, 2.0, 3.0);
    struct Case {
        const char* name;
        int type;
        void* curve;
        const double p[3];
        int result;
        double dist;
    };
    const Case cases[] = {
        {"arc", GCO_CONIC, arc, {0, 3, 0}, 0, 2.0},
        {"string", GCO_STRING, line, {1, 2, 0}, 0, 2.0},
        {"pcurve", GCO_PCURVE, pc.get(), {0.5 * std::cos(1.0), 0.5 * std::sin(1.0), 0}, 0, 0.5},
        {"point", GCO_POINT, pt, {0, 0, 0}, -1, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        generator* g = make_generator(k.type, k.curve);
        ASSERT_TRUE(g);
        double foot[3], param, dist;
        EXPECT_EQ(invert_point_on_generator_curve(g, k.p, foot, &param, &dist), k.result);
        if (k.result == 0) {
            EXPECT_NEAR(dist, k.dist, ACCURACY);
        }
        free_generator(&g);
    }
    free_conic(&arc);
    free_string(&line);
    free_point(&pt);
}

} // namespace
