#include "geom/nurbs/base/pole_repairs.h"

#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double TOL = 0.001;

TEST(FixDegenPcurve, CrowdedStartLosesItsSecondPointAndKnot)
{
    // Rational cubic with P0 == P1 (weights 1, 2, 3, 4, 5).
    const std::vector<double> poles = {0, 0, 0, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 0, 0, 4, 3, 1, 0, 5};
    pcurve* c = curve_fixtures::make_pcurve(3, poles, {0, 0, 0, 1, 2, 2, 2}, true);
    ASSERT_EQ(fix_degen_pcurve(c, TOL), 1);
    EXPECT_EQ(c->npoints, 4);
    EXPECT_EQ(std::vector<double>(c->knots, c->knots + 6), (std::vector<double>{0, 0, 0, 2, 2, 2}));
    const double kept[4][4] = {{0, 0, 0, 1}, {1, 1, 0, 3}, {2, 0, 0, 4}, {3, 1, 0, 5}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(c->points[i][k], kept[i][k]) << i << " " << k;
    free_pcurve(&c);
}

TEST(FixDegenPcurve, CrowdedEndAndUntouchedCases)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1, 3, 1, 0.0005, 1};
    pcurve* c = curve_fixtures::make_pcurve(3, poles, {0, 0, 0, 1, 2, 2, 2}, false);
    ASSERT_EQ(fix_degen_pcurve(c, TOL), 1);
    EXPECT_EQ(c->npoints, 4);
    EXPECT_EQ(std::vector<double>(c->knots, c->knots + 6), (std::vector<double>{0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(c->points[3][2], 0.0005);   // the end point stays
    EXPECT_EQ(c->points[2][0], 2.0);
    // One Bezier span: nothing to remove although the first leg is empty.
    ASSERT_EQ(fix_degen_pcurve(c, 10.0), 0);
    free_pcurve(&c);
    pcurve* z = create_pcurve(PCURVE_BEZIER, 3, 5, poles.data());
    EXPECT_EQ(fix_degen_pcurve(z, TOL), 0);
    EXPECT_EQ(z->npoints, 5);
    free_pcurve(&z);
    EXPECT_EQ(fix_degen_pcurve(nullptr, TOL), -1);
}

using surface_fixtures::net;

// A cubic-by-linear net with u knots 0 0 0 1 1 1 2 2 2 3 3 3 (10 columns): row 0 runs along x
// with the Bezier segment over [1, 2] (columns 3 .. 6) collapsed to the point (3, 0, 0).
net collapsed_row()
{
    net n;
    n.du = 3;
    n.dv = 1;
    n.ncols = 10;
    n.nrows = 2;
    n.uknots = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    n.vknots = {0, 1};
    const double x0[10] = {0, 1, 2, 3, 3, 3, 3, 4, 5, 6};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 10; c++)
            n.poles.insert(n.poles.end(), {r == 0 ? x0[c] : double(c), 5.0 * r, 0.0, 1.0});
    return n;
}

TEST(FixDegeneratePsurfaceSegments, CollapsedSegmentSpreadAlongTheOutgoingLeg)
{
    psurface* s = surface_fixtures::make_psurface(collapsed_row());
    ASSERT_EQ(fix_degenerate_psurface_segments(s, TOL), 1);
    // Degree 3: the middle is the joint (column 3), nothing moves back; columns 4, 5, 6 move
    // forward by s, 2 s, 3 s along +x with s = 2 tol (the leg to column 7 is long enough).
    const double expect[10] = {0, 1, 2, 3, 3.002, 3.004, 3.006, 4, 5, 6};
    for (int c = 0; c < 10; c++) {
        EXPECT_NEAR(s->rows[0][c][0], expect[c], 1e-15) << c;
        EXPECT_EQ(s->rows[0][c][1], 0.0);
        EXPECT_EQ(s->rows[1][c][0], double(c));   // the other row is not touched
    }
    EXPECT_EQ(fix_degenerate_psurface_segments(s, TOL), 0);   // nothing left to repair
    free_psurface(&s);
}

TEST(SpreadCollapsedPoles, DegreeFourMovesTheJointBack)
{
    net n;
    n.du = 4;
    n.dv = 1;
    n.ncols = 13;
    n.nrows = 2;
    n.uknots = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    n.vknots = {0, 1};
    const double x0[13] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 5, 6, 7, 8};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 13; c++)
            n.poles.insert(n.poles.end(), {r == 0 ? x0[c] : double(c), 5.0 * r, 0.0, 1.0});
    psurface* s = surface_fixtures::make_psurface(n);
    ASSERT_EQ(spread_collapsed_poles(s, TOL, 1, 0, 4), 0);
    // m = 5: the joint (4) moves back by s; 6 and 7 move forward by s and 2 s; then the
    // outgoing search passes the collapsed 8 and moves it by 3 s.
    EXPECT_NEAR(s->rows[0][4][0], 4 - 0.002, 1e-15);
    EXPECT_NEAR(s->rows[0][5][0], 4.0, 1e-15);
    EXPECT_NEAR(s->rows[0][6][0], 4.002, 1e-15);
    EXPECT_NEAR(s->rows[0][7][0], 4.004, 1e-15);
    EXPECT_NEAR(s->rows[0][8][0], 4.006, 1e-15);
    free_psurface(&s);
}

TEST(FixDegeneratePsurfaceSegments, RunAtTheStartCannotSpread)
{
    net n;
    n.du = 2;
    n.dv = 1;
    n.ncols = 5;
    n.nrows = 2;
    n.uknots = {0, 0, 1, 1, 2, 2};
    n.vknots = {0, 1};
    const double x0[5] = {0, 1, 2, 2, 2};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 5; c++)
            n.poles.insert(n.poles.end(), {r == 0 ? x0[c] : double(c), 5.0 * r, 0.0, 1.0});
    psurface* s = surface_fixtures::make_psurface(n);
    EXPECT_EQ(fix_degenerate_psurface_segments(s, TOL), -1);
    free_psurface(&s);
    EXPECT_EQ(spread_collapsed_poles(nullptr, TOL, 1, 0, 2), -1);
}

} // namespace
