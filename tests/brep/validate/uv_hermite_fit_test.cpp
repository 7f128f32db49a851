// Hermite fits of uv samples, straight lines, the Bezier evaluator, polyline B-spline fits,
// collinearity and the pole test of failed spans.

#include "brep/validate/uv_hermite_fit.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/collinear_points.h"
#include "brep/validate/curvelist_force.h"
#include "brep/validate/string_edge_uv.h"
#include "brep/validate/uv_sample_refine.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/settings.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Samples of a uv curve c(t) on the plane z = 0 (surface derivatives the unit axes), with the
// curve data equal to the surface data: the 3-D error of a uv error is the uv error itself.
struct samples {
    // Per sample: two values in uv and in tangents, nine in sdata (point, u derivative, v
    // derivative), six in cdata (point, derivative) and one in t.
    std::vector<double> uv, tangents, sdata, cdata, t;
    int n = 0;
};

// Both functors are called as f(t, k), with k = 0 for u and k = 1 for v. The parameters are evenly
// spaced with both ends included, so n must be at least 2: the step divides by n - 1.
template <class F, class D>
samples sample_curve(F point, D deriv, double t0, double t1, int n)
{
    samples s;
    s.n = n;
    for (int i = 0; i < n; i++) {
        const double t = t0 + (t1 - t0) * i / (n - 1);
        const double u = point(t, 0), v = point(t, 1);
        s.t.push_back(t);
        s.uv.insert(s.uv.end(), {u, v});
        s.tangents.insert(s.tangents.end(), {deriv(t, 0), deriv(t, 1)});
        s.sdata.insert(s.sdata.end(), {u, v, 0, 1, 0, 0, 0, 1, 0});
        // The plane maps (u, v) to (u, v, 0), so the curve's 3-D derivative is the uv tangent with
        // a zero added.
        s.cdata.insert(s.cdata.end(), {u, v, 0, deriv(t, 0), deriv(t, 1), 0});
    }
    return s;
}

TEST(UvHermiteFitTest, CollinearSamplesGiveOneLine)
{
    // The samples lie on v = 2u. The line keeps just the two ends, hence points[1][0] is 3, the
    // last sample's u.
    std::vector<double> uv = {0, 0, 1, 2, 2, 4, 3, 6};
    pcurve* line = nullptr;
    ASSERT_EQ(fit_uv_straight_line(uv.data(), 4, &line), 0);
    EXPECT_EQ(line->degree, 1);
    EXPECT_EQ(line->npoints, 2);
    // A curve carries npoints + degree - 1 knots, so this line has 2 + 1 - 1 = 2 of them, with no
    // repeated end knots.
    EXPECT_EQ(line->knots[0], 0);
    EXPECT_EQ(line->knots[1], 1);
    EXPECT_EQ(line->points[1][0], 3);
    free_pcurve(&line);
    // A closed run whose ends meet but whose other samples differ is no line.
    std::vector<double> closed = {0, 0, 1, 0, 1, 1, 0, 0};
    // First and last sample are both (0, 0), so the chord between them gives no direction to
    // measure the others against. The failed call leaves no curve, and nothing has to be freed.
    EXPECT_EQ(fit_uv_straight_line(closed.data(), 4, &line), -1);
    EXPECT_EQ(line, nullptr);
}

TEST(UvHermiteFitTest, CollinearityCountsADistanceOfExactlyTheTolerance)
{
    // The middle point stands 0.5 off the line through the other two: a tolerance of 0.5 still
    // accepts it, 0.49 does not. It is also the farthest point, so far becomes its index, 1.
    const double pts[9] = {0, 0, 0, 1, 0.5, 0, 2, 0, 0};
    double o[3], d[3], t[3];
    int far = -1;
    EXPECT_EQ(check_points_collinear(pts, 3, 0.5, o, d, t, &far), 1);
    EXPECT_EQ(far, 1);
    EXPECT_DOUBLE_EQ(t[2], 2);
    EXPECT_EQ(check_points_collinear(pts, 3, 0.49, o, d, t, &far), 0);
    const double close[6] = {0, 0, 0, 1e-4, 0, 0};
    // Points 1e-4 apart under a tolerance of 1e-3 are too close to define a line. That is reported
    // as -1, apart from the 0 for points that are not collinear.
    EXPECT_EQ(check_points_collinear(close, 2, 1e-3, o, d, t, &far), -1);
}


TEST(UvHermiteFitTest, BezierEvaluationMatchesTheCubic)
{
    // (u, v) = (s, s^3): poles (0,0) (1/3,0) (2/3,0) (1,1).
    const double poles[12] = {0, 0, 1, 1.0 / 3, 0, 1, 2.0 / 3, 0, 1, 1, 1, 1};
    // The result holds u, v and then their derivatives: s = 0.5 gives 0.5, 0.125, 1 and 0.75. The
    // value just below 1 tests the neighbourhood of the end as well as the end itself.
    for (double s : {0.0, 0.25, 0.5, 0.999999, 1.0}) {
        double out[4];
        ASSERT_EQ(eval_2d_bezier(poles, 3, s, out), 0);
        EXPECT_NEAR(out[0], s, 1e-12);
        EXPECT_NEAR(out[1], s * s * s, 1e-12);
        EXPECT_NEAR(out[2], 1, 1e-9);
        EXPECT_NEAR(out[3], 3 * s * s, 1e-4);
    }
}

TEST(UvHermiteFitTest, BezierAboveDegreeTwentyIsRefused)
{
    // Degree 21 needs 22 poles of three values each, so the array is full size and the degree
    // alone is the reason for the refusal.
    std::vector<double> poles(3 * 22, 1.0);
    double out[4];
    // The setting is global, so its old value is put back for the tests that follow.
    const int saved = screenprint_on;
    screenprint_on = 0;
    EXPECT_EQ(eval_2d_bezier(poles.data(), 21, 0.5, out), 1);
    screenprint_on = saved;
}

TEST(UvHermiteFitTest, ExactCubicFitsInOneSpan)
{
    // u = t, v = t^3 on t in 0..1: one Hermite span reproduces it.
    samples s = sample_curve([](double t, int k) { return k == 0 ? t : t * t * t; },
                             [](double t, int k) { return k == 0 ? 1.0 : 3 * t * t; }, 0, 1, 5);
    pcurve* c = nullptr;
    // Starts at a value the fit does not report, so the 0 checked below must have been written by
    // the call.
    int flags[1] = {7};
    // Five samples at four intervals per span make exactly one span.
    ASSERT_EQ(fit_uv_hermite_segments(s.uv.data(), s.tangents.data(), s.sdata.data(), s.cdata.data(), s.t.data(), 5, 4,
                                      1e-9, 0, 0, &c, flags),
              0);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(c->degree, 3);
    EXPECT_EQ(c->npoints, 4);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(c->knots[i], knots[i]);
    free_pcurve(&c);
}

TEST(UvHermiteFitTest, TwoSmoothSpansShareTheirJoint)
{
    // Nine samples are eight intervals, or two spans of four, and the joint falls on the fifth
    // sample at t = 1.
    samples s = sample_curve([](double t, int k) { return k == 0 ? t : t * t * t; },
                             [](double t, int k) { return k == 0 ? 1.0 : 3 * t * t; }, 0, 2, 9);
    pcurve* c = nullptr;
    int flags[2];
    ASSERT_EQ(fit_uv_hermite_segments(s.uv.data(), s.tangents.data(), s.sdata.data(), s.cdata.data(), s.t.data(), 9, 4,
                                      1e-9, 0, 0, &c, flags),
              0);
    // Two separate cubics have 4 + 4 poles. The tangent runs on smoothly through the joint, so
    // neither copy of the joint pole is needed and six remain, with the knot 1 appearing twice
    // instead of three times.
    EXPECT_EQ(c->npoints, 6);
    const double knots[8] = {0, 0, 0, 1, 1, 2, 2, 2};
    for (int i = 0; i < 8; i++) EXPECT_EQ(c->knots[i], knots[i]);
    // The curve reproduces the cubic between the samples as well.
    for (double t : {0.3, 1.1, 1.7}) {
        double p[3];
        // The knots are the samples' own t values, so the curve can be evaluated at t and compared
        // with the cubic at the same t.
        eval_pcurve(c, 1, &t, 0, p);
        EXPECT_NEAR(p[0], t, 1e-9);
        EXPECT_NEAR(p[1], t * t * t, 1e-9);
    }
    free_pcurve(&c);
}

TEST(UvHermiteFitTest, SpanThatMissesIsFlaggedAndForceStateAcceptsIt)
{
    // A quarter circle of radius 1 sampled with the tangents of a straight chord: the span's
    // middle samples lie far off the Hermite segment.
    samples s = sample_curve([](double t, int k) { return k == 0 ? std::cos(t) : std::sin(t); },
                             [](double t, int k) { return k == 0 ? -std::sin(t) : std::cos(t); }, 0, PI / 2, 5);
    // (-1, 1) is the direction of the chord from (1, 0) to (0, 1). With equal tangents at both
    // ends the segment's middle is (0.5, 0.5), while the middle sample is (0.707, 0.707): a miss
    // of about 0.29 against a tolerance of 1e-6.
    for (int i = 0; i < 5; i++) {
        s.tangents[2 * i] = -1;
        s.tangents[2 * i + 1] = 1;
    }
    pcurve* c = nullptr;
    int flags[1] = {0};
    EXPECT_EQ(fit_uv_hermite_segments(s.uv.data(), s.tangents.data(), s.sdata.data(), s.cdata.data(), s.t.data(), 5, 4, 1e-6,
                                      0, 0, &c, flags),
              -1);
    EXPECT_EQ(c, nullptr);
    // The -1 marks the failed span, the same mark that refine_uv_samples is given for a span to
    // subdivide.
    EXPECT_EQ(flags[0], -1);
    // The same samples are accepted while the force state is on. The state is global, so it must
    // be restored before another fit is judged by its tolerance.
    const curvelist_force_saved saved = enter_curvelist_force_state();
    EXPECT_EQ(fit_uv_hermite_segments(s.uv.data(), s.tangents.data(), s.sdata.data(), s.cdata.data(), s.t.data(), 5, 4, 1e-6,
                                      0, 0, &c, flags),
              0);
    restore_curvelist_force_state(saved);
    EXPECT_EQ(curvelist_force_flag, 0);
    free_pcurve(&c);
}

TEST(UvHermiteFitTest, PolylineOnALineGivesALine)
{
    std::vector<double> uv;
    // The points run from (0, 1) to (2, 0) on v = 1 - u / 2, so a line of degree 1 is enough.
    for (int i = 0; i < 21; i++) uv.insert(uv.end(), {0.1 * i, 1 - 0.05 * i});
    pcurve* c = nullptr;
    ASSERT_EQ(fit_uv_polyline_bspline(uv.data(), 21, 20, &c), 0);
    EXPECT_EQ(c->degree, 1);
    free_pcurve(&c);
}

TEST(UvHermiteFitTest, PolylineOfAnArcGivesACompactCubic)
{
    std::vector<double> uv;
    const int n = 41;
    for (int i = 0; i < n; i++) {
        const double a = PI / 2 * i / (n - 1);
        uv.insert(uv.end(), {std::cos(a), std::sin(a)});
    }
    pcurve* c = nullptr;
    ASSERT_EQ(fit_uv_polyline_bspline(uv.data(), n, 20, &c), 0);
    EXPECT_EQ(c->degree, 3);
    EXPECT_LT(c->npoints, n / 2);
    EXPECT_NEAR(c->points[0][0], 1, 1e-12);
    EXPECT_NEAR(c->points[c->npoints - 1][1], 1, 1e-12);
    for (int k = 0; k <= 20; k++) {
        // For degree 3 the last knot has index npoints + 1, so k runs over the whole parameter
        // range with both ends.
        const double t = c->knots[0] + (c->knots[c->npoints + 1] - c->knots[0]) * k / 20;
        double p[3];
        eval_pcurve(c, 1, &t, 0, p);
        // Checks the distance from the origin instead of a particular point, because the fit may
        // choose its own parameters along the arc.
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 2e-4);
    }
    free_pcurve(&c);
}

TEST(UvHermiteFitTest, FailedSpansAtPoles)
{
    const double box[4] = {0, 0, 1, 1};
    std::vector<double> uv = {0, 0.5, 0.1, 0.5, 0.2, 0.5, 0.3, 0.5, 0.4, 0.5};
    const int first_failed[1] = {-1};
    // The run starts on the side u = 0. The failed span is excused when the first pole argument
    // marks that side and counts as a failure when it is 0.
    EXPECT_EQ(failed_spans_at_poles(uv.data(), 5, 1, first_failed, 2, 0.001, 1, 0, box), 0);
    EXPECT_EQ(failed_spans_at_poles(uv.data(), 5, 1, first_failed, 2, 0.001, 0, 0, box), -1);
    const int three[3] = {-1, -1, -1};
    // With three spans flagged the answer is -1, even though both pole arguments are set.
    EXPECT_EQ(failed_spans_at_poles(uv.data(), 5, 3, three, 4, 0.001, 3, 3, box), -1);
}

}   // namespace

namespace {

class FitDumpTest : public ProgressFixture {};

// The diagnostic dump of a failed projection, switched by DEBUG_FIX_SOLID ("OFF" is off);
// points are written relative to the psurface's origin.
TEST_F(FitDumpTest, DumpOnlyWhenSwitchedOn)
{
    FaceModel m;
    psurface* s = make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}, {0, 1}, {0, 1}, 0);
    // The curve's points (1, 0, 0) and (2, 1, 0) must therefore be printed as (0, 0, 0) and (1, 1,
    // 0).
    s->origin[0] = 1;
    m.add_surface(GCO_PSURFACE, s);
    const int curve = m.block.add(GCO_STRING, make_string({1, 0, 0, 2, 1, 0}));
    const double cp[6] = {1, 0, 0, 2, 1, 0}, sp[6] = {1, 0, 0, 2, 1, 0}, uv[4] = {0, 0, 1, 1};
    const char* saved = std::getenv("DEBUG_FIX_SOLID");
    // A copy is needed because setenv may invalidate the string that getenv returned. Afterwards
    // saved serves just to tell whether the variable was set.
    const std::string keep = saved ? saved : "";
    setenv("DEBUG_FIX_SOLID", "OFF", 1);
    dump_uv_fit_samples(m.entries(), m.surface, curve, cp, sp, uv, 2);
    EXPECT_EQ(written(), "");
    setenv("DEBUG_FIX_SOLID", "1", 1);
    dump_uv_fit_samples(m.entries(), m.surface, curve, cp, sp, uv, 2);
    const std::string text = written();
    // rfind with position 0 matches at the start of the text alone, so the dump must begin with
    // these lines, while more may follow.
    EXPECT_EQ(text.rfind("UV\nX 0.000000 Y 0.000000,\nX 1.000000 Y 1.000000,\n"
                         "Curve and surface normal points relative to surface origin\n"
                         "X 0.000000 Y 0.000000 Z 0.000000,   X 0.000000 Y 0.000000 Z 0.000000,\n"
                         "X 1.000000 Y 1.000000 Z 0.000000,   X 1.000000 Y 1.000000 Z 0.000000,\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Surface " + std::to_string(m.surface) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Curve " + std::to_string(curve) + "\n"), std::string::npos);
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (saved) setenv("DEBUG_FIX_SOLID", keep.c_str(), 1);
    else unsetenv("DEBUG_FIX_SOLID");
}

}   // namespace
