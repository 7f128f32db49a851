/*
 * Checks how curves are cut into chords, how the closest point on an arc is found, and the small
 * vector helpers. A count function chooses the number of segments from a chord tolerance, and its
 * partner fills n + 1 points and parameters for a given n. The pcurve tests pass a tolerance of 0
 * and set the global facet_tol instead, restoring it at the end.
 */
#include "geom/nurbs/base/curve_measures.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/base/curve_segments.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double ORIGIN[3] = {0, 0, 0};

// An arc about the origin in the plane z = 0, so its point at angle a is (r cos a, r sin a, 0).
// The caller releases it with free_conic.
conic* arc(double r, double a0, double a1)
{
    return create_conic(CONIC_ARC, ORIGIN, r, a0, a1, IDENTITY);
}

// One conic and its expected count. For an arc hmajor holds the radius and hminor is unused; start
// and end are the range in the conic's own parameter.
struct count_case {
    const char* name;
    char form;
    double hmajor, hminor, start, end, tol;
    int expected;
};

TEST(CurveSegments, ConicCountsFollowTheChordRules)
{
    // A chord that strays from a circle of radius r by at most tol spans 2 acos(1 - tol / r). For
    // r = 10 and tol = .01 that is about .08945 radians, so the half turn takes 35.12 steps,
    // rounded up to 36.
    const double step10 = 2.0 * std::acos(1.0 - 0.01 / 10.0);
    // Distance from the centre to the ellipse's point at .2, about 9.81. Between .2 and 1 this is
    // the end nearest the major axis, so it sets the step for that case.
    const double r_end = std::hypot(10.0 * std::cos(0.2), 2.0 * std::sin(0.2));
    // A tolerance of 5 on radius 1 is too coarse for the acos rule, and the step is held at
    // 6.28318 / 12, about .5236. A true full circle is slightly longer than 12 such steps and gets
    // 13. Short sweeps have a minimum: .3 would need one step but gets 3, and .2 gets 2, as does
    // the nearly flat parabola.
    const count_case cases[] = {
        {"half turn of radius 10", 'a', 10, 0, 0, 3.14159, 0.01, (int)std::ceil(3.14159 / step10)},
        {"full circle, coarse: 12.00001 steps", 'a', 1, 0, 0, 6.283185307179586, 5.0, 13},
        {"sweep 6.28318, coarse: exactly 12", 'a', 1, 0, 0, 6.28318, 5.0, 12},
        {"sweep .3 above the short sweep", 'a', 1, 0, 1.0, 1.3, 5.0, 3},
        {"sweep .2", 'a', 1, 0, 1.0, 1.2, 5.0, 2},
        {"ellipse across angle 0 uses hmajor", 'e', 10, 2, -0.5, 0.5, 0.01, (int)std::ceil(1.0 / step10)},
        {"ellipse across the half turn uses hmajor", 'e', 10, 2, 3.0, 3.5, 0.01, (int)std::ceil(0.5 / step10)},
        {"ellipse nearer the major axis at .2", 'e', 10, 2, 0.2, 1.0, 0.01,
         (int)std::ceil(0.8 / (2.0 * std::acos(1.0 - 0.01 / r_end)))},
        {"parabola", 'p', 4, 0, -3, 3, 0.5, 3},
        {"flat parabola", 'p', 1e6, 0, -3, 3, 0.5, 2},
        // A count beyond any conic's need saturates (1 << 17) instead of overflowing; a chord
        // tolerance that is not positive takes the largest step.
        {"sweep of 1e13 radians", 'a', 10, 0, 0, 1e13, 0.01, 1 << 17},
        {"sweep that is not a number", 'a', 10, 0, 0, std::nan(""), 0.01, 1 << 17},
        {"zero tolerance", 'a', 10, 0, 0, 3.0, 0.0, 6},
        {"negative tolerance", 'a', 10, 0, 0, 3.0, -1.0, 6},
    };
    for (const count_case& cc : cases) {
        // Built on the stack with zeroed fields, so only what the count reads has to be filled in
        // and nothing needs freeing.
        conic c{};
        c.type = GCO_CONIC;
        c.form = cc.form;
        c.hmajor = cc.hmajor;
        c.hminor = cc.hminor;
        c.start_angle = cc.start;
        c.end_angle = cc.end;
        EXPECT_EQ(calc_curve_nsegs(&c, GCO_CONIC, cc.tol), cc.expected) << cc.name;
    }
    // The type field stays 0 here: the second argument of the call says what the record is, and
    // form selects the rule.
    conic h{};
    h.form = 'h';
    h.hmajor = 2;
    h.hminor = 1;
    h.start_angle = -0.5;
    h.end_angle = 0.7;
    // At t = 0 the second derivative is (0, -hmajor): step sqrt(8 tol / 2).
    EXPECT_EQ(calc_curve_nsegs(&h, GCO_CONIC, 0.01), (int)std::ceil(1.2 / std::sqrt(0.08 / 2)));
    // A form without a rule yields a count of 0.
    conic other{};
    other.form = 'x';
    EXPECT_EQ(calc_curve_nsegs(&other, GCO_CONIC, 0.01), 0);
}

TEST(CurveSegments, PointsOfArcsAndStrings)
{
    // Points are spaced evenly in angle, 1.5 / 4 = .375 apart, but the parameters returned are
    // fractions of the sweep, 0, .25, .5, .75 and 1, not angles.
    conic* c = arc(2.0, 0.5, 2.0);
    double pts[5 * 3], params[5];
    ASSERT_EQ(eval_curve_nseg_points(c, GCO_CONIC, 4, pts, params), 0);
    for (int i = 0; i <= 4; i++) {
        const double a = 0.5 + 1.5 * i / 4;
        const double expect[3] = {2 * std::cos(a), 2 * std::sin(a), 0};
        EXPECT_TRUE(near_point(pts + 3 * i, expect, 2.0)) << i;
        EXPECT_DOUBLE_EQ(params[i], i * 0.25);
    }
    free_conic(&c);

    // A straight string from (1, 1, 1) to (3, 5, 1) needs a single segment. Asking for two puts
    // the middle point at (2, 3, 1).
    string* s = create_string(STRING_OP_POINTS, 2, 1.0, 1.0, 1.0, 3.0, 5.0, 1.0, STRING_OP_END);
    EXPECT_EQ(calc_curve_nsegs(s, GCO_STRING, 0.01), 1);
    ASSERT_EQ(eval_curve_nseg_points(s, GCO_STRING, 2, pts, params), 0);
    const double mid[3] = {2, 3, 1};
    EXPECT_TRUE(near_point(pts + 3, mid, 5.0));
    free_string(&s);

    // A point is not a curve, and the three functions say so differently: a count of 0, a return
    // of 1, and a return of -1.
    point p{1, 0, 0, 0};
    EXPECT_EQ(calc_curve_nsegs(&p, 1, 0.01), 0);
    EXPECT_EQ(eval_curve_nseg_points(&p, 1, 2, pts, params), 1);
    EXPECT_EQ(invert_point_on_curve_by_type(&p, 1, ORIGIN, pts, params, params + 1), -1);
}

TEST(CurveSegments, PcurvePointsLieOnTheCurveFromEndToEnd)
{
    const double saved = facet_tol;
    facet_tol = 0.01;
    std::vector<double> poles, stored;
    curve_fixtures::circle(5.0, poles, stored);
    pcurve* c = curve_fixtures::make_pcurve(2, poles, stored, true);
    // With facet_tol at .01 the estimate is 6.2832 / .1265 = 49.66 chords; rounding down and
    // allowing two fewer makes 47 the least accepted.
    const int n = calc_pcurve_nsegs(c, 0.0);
    // A circle of radius 5 at chord tolerance .01 needs about 2 pi / (2 acos(1 - .002)) chords.
    EXPECT_GE(n, (int)std::floor(6.283185307179586 / (2.0 * std::acos(1.0 - 0.002))) - 2);
    std::vector<double> pts((size_t)3 * (n + 1)), params((size_t)n + 1);
    ASSERT_EQ(eval_pcurve_nseg_points(c, n, pts.data(), params.data()), 0);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[n], 1.0);
    for (int i = 0; i <= n; i++) {
        // A rational quadratic represents a circle exactly, so the points must sit on radius 5 up
        // to rounding, however coarse the chords are.
        EXPECT_NEAR(std::hypot(pts[3 * i], pts[3 * i + 1]), 5.0, 1e-12);
        if (i > 0) {
            // Strictly increasing parameters rule out repeated points and chords of no length.
            EXPECT_GT(params[i], params[i - 1]);
        }
    }
    free_pcurve(&c);
    facet_tol = saved;
}

// A chord tolerance far below the curve's size asks for more chords than an int holds: the
// count saturates instead of overflowing.
TEST(CurveSegments, PcurveCountSaturatesForAVanishingTolerance)
{
    const double saved = facet_tol;
    std::vector<double> poles, stored;
    curve_fixtures::circle(5.0, poles, stored);
    pcurve* c = curve_fixtures::make_pcurve(2, poles, stored, true);
    // Tolerances this small against radius 5 would ask for far more chords than the limit, 1 << 17
    // = 131072. The count must still be positive, since an overflow could turn it negative.
    for (double tol : {1e-300, 1e-120}) {
        SCOPED_TRACE(tol);
        facet_tol = tol;
        const int n = calc_pcurve_nsegs(c, 0.0);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 1 << 17);
    }
    free_pcurve(&c);
    facet_tol = saved;
}

TEST(CurveMeasures, ClosestPointOnAnArc)
{
    conic* c = arc(3.0, 0.0, 2.0);
    // The point lies at angle 1.2, one unit outside the circle and .5 above its plane. The foot is
    // therefore at the same angle, and the distance is hypot(1, .5), about 1.118. The parameter
    // returned here is the angle itself, not a fraction of the sweep.
    const double p[3] = {4.0 * std::cos(1.2), 4.0 * std::sin(1.2), 0.5};
    double foot[3], param = 0, dist = 0;
    ASSERT_EQ(invert_point_on_curve_by_type(c, GCO_CONIC, p, foot, &param, &dist), 0);
    const double expect[3] = {3.0 * std::cos(1.2), 3.0 * std::sin(1.2), 0};
    EXPECT_TRUE(near_point(foot, expect, 3.0, 1e-9));
    EXPECT_NEAR(param, 1.2, 1e-9);
    EXPECT_NEAR(dist, std::hypot(1.0, 0.5), 1e-9);
    free_conic(&c);
}

TEST(VectorOperations, ClosedForms)
{
    // A vector as short as 1e-6 is set to zero rather than scaled to unit length, so callers must
    // be ready for a zero result.
    double v[3] = {1e-6, 0, 0};
    normalise_vector_len(v);
    EXPECT_EQ(v[0], 0.0);
    double w[3] = {3, 4, 0};
    normalise_vector_len(w);
    EXPECT_DOUBLE_EQ(w[0], 0.6);
    EXPECT_DOUBLE_EQ(w[1], 0.8);
    EXPECT_EQ(w[2], 0.0);
    const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
    double c[3], d[3];
    vector_cross_product(a, b, c);
    calc_cross_product(a, b, d);
    // Both cross product functions must agree on a x b = (6.5, -10, 4.5).
    const double expect[3] = {2 * 4 - 3 * 0.5, 3 * -2 - 1 * 4, 1 * 0.5 - 2 * -2};
    EXPECT_TRUE(near_point(c, expect, 1.0));
    EXPECT_TRUE(near_point(d, expect, 1.0));
    EXPECT_DOUBLE_EQ(vector_dot_product(a, b), -2 + 1 + 12);
    EXPECT_DOUBLE_EQ(vector_length(a), std::sqrt(14.0));
    // Expanding along the first row gives 2 * 12 + 1 * 1 = 25.
    const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    double det = 0;
    calc_matrix3_determinant(m, &det);
    EXPECT_DOUBLE_EQ(det, 2 * (12 - 0) - 0 + 1 * (1 - 0));
    // A quarter turn about z as rows: (x, y, z) m = (-y, x, z).
    const double quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // The first field is the record's type and the rest its position (2, 5, 7), which is turned in
    // place to (-5, 2, 7).
    point p{1, 2, 5, 7};
    ASSERT_EQ(rotate_point_entity(quarter, &p), 0);
    EXPECT_EQ(p.x, -5.0);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(p.z, 7.0);
    EXPECT_EQ(rotate_point_entity(quarter, nullptr), -1);
}

} // namespace
