/*
 * Checks cutting a line, a polyline, a pcurve and a conic arc in two. The tests put a record into
 * an EntryBlock, reserve an empty spare entry and call a split function. When it succeeds, the
 * source entry holds the part before the cut and the spare entry the part after it. The parts are
 * compared with known points or with an uncut copy of the curve. A return of 0 means that the cut
 * was made, -1 that it was refused.
 */
#include "geom/nurbs/entities/curve_splitting.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/entry_block.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace curve_fixtures;

namespace {

string* segment(const double* a, const double* b)
{
    return create_string(STRING_OP_POINTS, 2, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END);
}

TEST(SplitLineAtFraction, BothPartsMeetAtThePoint)
{
    const double p0[3] = {1, 2, 3}, p1[3] = {5, -2, 7};
    for (double t : {0.25, 0.5, 0.9}) {
        EntryBlock block;
        const int id = block.add(GCO_STRING, segment(p0, p1));
        const int spare = block.spare();
        ASSERT_EQ(split_line_at_fraction(block.entries(), id, spare, t), 0);
        // The step from p0 to p1 is (4, -4, 4), so the fraction .25 gives the meeting point (2, 1,
        // 4). Both parts must carry it, one as its end and the other as its start.
        const double q[3] = {p0[0] + t * 4, p0[1] - t * 4, p0[2] + t * 4};
        const string* first = (const string*)block[id].data;
        const string* second = (const string*)block[spare].data;
        EXPECT_TRUE(near_point(first->sections[0].points[0], p0, 10));
        EXPECT_TRUE(near_point(first->sections[0].points[1], q, 10));
        EXPECT_TRUE(near_point(second->sections[0].points[0], q, 10));
        EXPECT_TRUE(near_point(second->sections[0].points[1], p1, 10));
        EXPECT_EQ(block[spare].he_id, block[id].he_id);
        // The spare entry had no header before, so the split must create one along with the data.
        // The ASSERT keeps the next line from reading through a null pointer.
        ASSERT_NE(block[spare].header, nullptr);
        EXPECT_EQ(block[spare].header->type, GCO_STRING);
    }
}

TEST(SplitLineAtFraction, PolylineSplitsAtItsParameterAndBusyEntriesAreRefused)
{
    EntryBlock block;
    // Two segments of equal length: the fraction .5 falls on the middle point.
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const int poly = block.add(GCO_STRING, create_string(STRING_OP_POINTS, 3, pts[0], pts[1], pts[2], pts[3],
                                                         pts[4], pts[5], pts[6], pts[7], pts[8], STRING_OP_END));
    const int spare = block.spare();
    ASSERT_EQ(split_line_at_fraction(block.entries(), poly, spare, 0.5), 0);
    const string_section& first = ((const string*)block[poly].data)->sections[0];
    const string_section& second = ((const string*)block[spare].data)->sections[0];
    // Three points cut at the middle one give two parts of two points each, with the middle point
    // stored in both. The ASSERTs guard the reads below.
    ASSERT_EQ(first.npoints, 2);
    ASSERT_EQ(second.npoints, 2);
    EXPECT_TRUE(near_point(first.points[0], pts, 10));
    EXPECT_TRUE(near_point(first.points[1], pts + 3, 10));
    EXPECT_TRUE(near_point(second.points[0], pts + 3, 10));
    EXPECT_TRUE(near_point(second.points[1], pts + 6, 10));
    EXPECT_EQ(block[spare].he_id, block[poly].he_id);
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    const int line = block.add(GCO_STRING, segment(a, b));
    const int busy = block.add(GCO_STRING, segment(a, b));
    // The target entry must be empty: one that already holds a line is refused, and so is the
    // source as its own target.
    EXPECT_EQ(split_line_at_fraction(block.entries(), line, busy, 0.5), -1);
    EXPECT_EQ(split_line_at_fraction(block.entries(), line, line, 0.5), -1);
    EXPECT_EQ(split_pcurve_at_param(block.entries(), line, block.spare(), 0.5), -1);   // not a pcurve
}

pcurve* sample_cubic_on(double k0, double k1)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 0.5, 3, 3, 0, 1, 4, 0, 2, 1, 5, 1, 0, 1};
    const double m = 0.5 * (k0 + k1);
    // Six poles of degree 3 take 6 + 3 - 1 = 8 stored knots. For 1 .. 4 the middle m is 2.5 and
    // the knots are 1 1 1 1.75 2.5 4 4 4, so the spans differ in length.
    return make_pcurve(3, poles, {k0, k0, k0, 0.5 * (k0 + m), m, k1, k1, k1}, true);
}

TEST(SplitPcurveAtParam, TwoUntrimmedCurvesStartingAtZero)
{
    EntryBlock block;
    // A second, equal curve outside the block, since the split changes the one in the entry. The
    // block does not release it, so it is freed at the end.
    pcurve* whole = sample_cubic_on(1.0, 4.0);
    const int id = block.add(GCO_PCURVE, sample_cubic_on(1.0, 4.0));
    const int spare = block.spare();
    const double u = 2.2;
    ASSERT_EQ(split_pcurve_at_param(block.entries(), id, spare, u), 0);
    pcurve* first = (pcurve*)block[id].data;
    pcurve* second = (pcurve*)block[spare].data;
    EXPECT_EQ(block[spare].he_id, block[id].he_id);
    for (pcurve* c : {first, second}) {
        EXPECT_EQ(c->trim, 0);
        EXPECT_EQ(c->knots[0], 0.0);
    }
    // Each part has its range moved to start at 0: with the cut at 2.2 the ranges are 0 .. 1.2 and
    // 0 .. 1.8.
    EXPECT_NEAR(first->extents[1], u - 1.0, 1e-12);
    EXPECT_NEAR(second->extents[1], 4.0 - u, 1e-12);
    for (int i = 0; i <= 10; i++) {
        // A point at t1 on the first part lies at 1 + t1 on the whole curve, and one at t2 on the
        // second part at 2.2 + t2. Only this shift may differ, so the test also catches a part
        // that has the right shape but other parameters.
        double t1 = (u - 1.0) * i / 10, s1 = 1.0 + t1, t2 = (4.0 - u) * i / 10, s2 = u + t2;
        double a[3], b[3];
        eval_pcurve(first, 1, &t1, 0, a);
        eval_pcurve(whole, 1, &s1, 0, b);
        EXPECT_TRUE(near_point(a, b, 5.0));
        eval_pcurve(second, 1, &t2, 0, a);
        eval_pcurve(whole, 1, &s2, 0, b);
        EXPECT_TRUE(near_point(a, b, 5.0));
    }
    free_pcurve(&whole);
}

TEST(SplitPcurveAtParam, FailedCutChangesNothing)
{
    EntryBlock block;
    const int id = block.add(GCO_PCURVE, sample_cubic_on(0.0, 3.0));
    const int spare = block.spare();
    pcurve* c = (pcurve*)block[id].data;
    // Copies of the 6 poles of 4 doubles and of the 8 knots, taken before the call so that a
    // change made in place shows up.
    const std::vector<double> points(&c->points[0][0], &c->points[0][0] + 24);
    const std::vector<double> knots(c->knots, c->knots + 8);
    EXPECT_EQ(split_pcurve_at_param(block.entries(), id, spare, 3.0), -1);   // at the end: nothing after
    EXPECT_EQ(block[id].data, c);
    EXPECT_EQ(c->trim, 0);
    EXPECT_EQ(std::vector<double>(&c->points[0][0], &c->points[0][0] + 24), points);
    EXPECT_EQ(std::vector<double>(c->knots, c->knots + 8), knots);
    EXPECT_EQ(block[spare].data, nullptr);
    EXPECT_EQ(block[spare].header, nullptr);
}

TEST(SplitConicAtAngle, SourceEndsWhereTheCopyStarts)
{
    EntryBlock block;
    const double centre[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int id = block.add(GCO_CONIC, create_conic(CONIC_ARC, centre, 2.0, 0.5, 2.5, frame));
    const int spare = block.spare();
    ASSERT_EQ(split_conic_at_angle(block.entries(), id, spare, 1.25), 0);
    const conic* a = (const conic*)block[id].data;
    const conic* b = (const conic*)block[spare].data;
    // The cut angle is handed on unchanged to both parts, so the angles are compared without a
    // tolerance.
    EXPECT_EQ(a->start_angle, 0.5);
    EXPECT_EQ(a->end_angle, 1.25);
    EXPECT_EQ(b->start_angle, 1.25);
    EXPECT_EQ(b->end_angle, 2.5);
    EXPECT_EQ(b->hmajor, 2.0);
}

} // namespace
