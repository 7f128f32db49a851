/*
 * Checks how a circular arc is approximated by a polynomial pcurve. select_arc_approx_order turns
 * radius, sweep and tolerance into a degree and a segment count, and approx_arc_by_pcurve takes
 * both together with the conic. The first two tests set the global units_factor, on which the
 * choice depends, and put the old value back at the end.
 */
#include "geom/nurbs/base/arc_approximation.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct order_case {
    const char* name;
    double radius, sweep, tol;
    int degree, nseg;
};

TEST(SelectArcApproxOrder, TableLookups)
{
    const double saved = units_factor;
    units_factor = 1.0;
    // At one tolerance the need grows with radius and sweep: a quarter turn takes degree 5 at
    // radius .001, degree 7 at 10, and two segments of degree 10 at 2e7. The full turn is split
    // into two halves, so it gets the same degree 9 as the half turn.
    const order_case cases[] = {
        {"radius 10 quarter: band 8, bin 5", 10.0, PI / 2, 1e-6, 7, 1},
        {"half turn: one segment, bin 11", 10.0, PI, 1e-6, 9, 1},
        {"full turn: two segments of pi", 10.0, TWO_PI, 1e-6, 9, 2},
        {"key below .01: band 0", 0.001, PI / 2, 1e-6, 5, 1},
        {"band 24 quarter: more segments", 2e7, PI / 2, 1e-6, 10, 2},
        {"band 24 small sweep", 2e7, 0.2, 1e-6, 7, 1},
    };
    for (const order_case& oc : cases) {
        int d = 0, n = 0;
        EXPECT_EQ(select_arc_approx_order(oc.radius, oc.sweep, oc.tol, &d, &n), 0);
        EXPECT_EQ(d, oc.degree) << oc.name;
        EXPECT_EQ(n, oc.nseg) << oc.name;
    }
    // Radii are taken in millimetres.
    units_factor = 25.4;
    // 10 / 25.4 units times 25.4 is 10 mm, so the degree must equal that of the first case in the
    // table.
    int d = 0, n = 0;
    select_arc_approx_order(10.0 / 25.4, PI / 2, 1e-6, &d, &n);
    EXPECT_EQ(d, 7);
    units_factor = saved;
}

TEST(ApproxArcByPcurve, PolynomialWithinTheTolerance)
{
    const double saved = units_factor;
    units_factor = 1.0;
    // With the unit frame at the origin the arc lies in the plane z = 0, which lets the error be
    // measured from hypot(x, y) and z alone.
    const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, centre[3] = {0, 0, 0};
    struct arc_case {
        double radius, start, end;
    } cases[] = {{10.0, 0.3, 0.3 + PI / 2}, {50.0, 0.0, TWO_PI}, {5.0, -1.0, 2.0}};
    for (const arc_case& ac : cases) {
        conic* arc = create_conic(CONIC_ARC, centre, ac.radius, ac.start, ac.end, frame);
        int d = 0, n = 0;
        select_arc_approx_order(ac.radius, ac.end - ac.start, 1e-6, &d, &n);
        pcurve* c = nullptr;
        ASSERT_EQ(approx_arc_by_pcurve(arc, d, n, &c), 0);
        EXPECT_EQ(c->degree, d);
        // Pieces that merely touch would need n * d + 1 poles; each of the n - 1 joints saves one,
        // leaving n * (d - 1) + 2. For d = 9 and n = 2 that is 18.
        EXPECT_EQ(c->npoints, n * (d - 1) + 2);
        EXPECT_EQ(c->rational, 0);
        EXPECT_EQ(c->knots[0], ac.start);
        // A curve stores npoints + d - 1 knots, so this is the last one. The parameter range is
        // the arc's own range of angles, not 0 to 1.
        EXPECT_EQ(c->knots[c->npoints + d - 2], ac.end);
        double worst = 0;
        for (int i = 0; i <= 2000; i++) {
            double t = ac.start + (ac.end - ac.start) * i / 2000, p[3];
            ASSERT_EQ(eval_pcurve(c, 1, &t, 0, p), 0);
            // Adds the radial error to the height off the plane, which is never less than the true
            // distance from the circle.
            worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - ac.radius) + std::fabs(p[2]));
            if (i == 0 || i == 2000) {
                const double e[3] = {ac.radius * std::cos(t), ac.radius * std::sin(t), 0};
                EXPECT_TRUE(near_point(p, e, ac.radius));
            }
        }
        EXPECT_LE(worst, 1e-6) << ac.radius;
        free_pcurve(&c);
        free_conic(&arc);
    }
    units_factor = saved;
}

TEST(ApproxArcByPcurve, CountsAndRefusals)
{
    const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, centre[3] = {0, 0, 0};
    conic* arc = create_conic(CONIC_ARC, centre, 3.0, 0.0, 2.0, frame);
    pcurve* c = nullptr;
    // 3 * (5 - 1) + 2 = 14 poles, and 14 + 5 - 1 = 18 stored knots.
    ASSERT_EQ(approx_arc_by_pcurve(arc, 5, 3, &c), 0);
    EXPECT_EQ(c->npoints, 14);
    EXPECT_EQ(c->npoints + c->degree - 1, 18);
    free_pcurve(&c);
    free_conic(&arc);
    conic* ellipse = create_conic(CONIC_ELLIPSE, centre, 0.0, 3.0, 2.0, 0.0, 1.0, frame);
    EXPECT_EQ(approx_arc_by_pcurve(ellipse, 5, 1, &c), -1);
    EXPECT_EQ(c, nullptr);
    free_conic(&ellipse);
}

} // namespace
