// Cutting trimmed pcurves to their extents (trim_pcurve_to_range): the cases the NURBS toolkit
// relies on, and records left exactly as they were whenever a side fails.
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/nurbs/curve_fixtures.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace curve_fixtures;

namespace {

// A rational clamped cubic over 0 .. 3 (knots 0 0 0 1 2 3 3 3).
pcurve* sample_cubic()
{
    // Weights 2 and 0.5 on the second and third poles make the curve truly rational, so a cut that
    // ignored the weights would miss the comparison points.
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 0.5, 3, 3, 0, 1, 4, 0, 2, 1, 5, 1, 0, 1};
    return make_pcurve(3, poles, {0, 0, 0, 1, 2, 3, 3, 3}, true);
}

std::vector<double> knots_of(const pcurve* c)
{
    // The length comes from the record's own counts, so they must be valid when this is called;
    // the sample cubic gives 6 + 3 - 1 = 8.
    return std::vector<double>(c->knots, c->knots + c->npoints + c->degree - 1);
}

std::vector<double> points_of(const pcurve* c)
{
    return std::vector<double>(&c->points[0][0], &c->points[0][0] + 4 * c->npoints);
}

TEST(TrimPcurveToRange, CutsAndRebasesTheCurve)
{
    pcurve* whole = sample_cubic();
    // The ranges cover cuts inside a span at both sides, a cut at the end only, a start exactly on
    // the knot 1, and a range lying within a single span.
    struct trim_case {
        double start, end;
    } cases[] = {{0.4, 2.3}, {0.0, 1.5}, {1.0, 3.0}, {0.5, 0.75}};
    for (const trim_case& tc : cases) {
        pcurve* c = sample_cubic();
        c->trim = 1;
        c->extents[0] = tc.start;
        c->extents[1] = tc.end;
        ASSERT_EQ(trim_pcurve_to_range(&c), 0);
        EXPECT_EQ(c->trim, 0);
        EXPECT_EQ(c->knots[0], 0.0);
        EXPECT_EQ(c->extents[0], 0.0);
        // At a clamped end of degree p the last p stored knots are equal, and npoints - 1 is the
        // index of the first of them. In the uncut cubic that is index 5, value 3.
        EXPECT_EQ(c->extents[1], c->knots[c->npoints - 1]);
        EXPECT_NEAR(c->extents[1], tc.end - tc.start, 1e-12);
        for (int i = 0; i <= 10; i++) {
            // Here t runs on the cut curve, which starts at 0, and s on the whole one. For the
            // range 0.4 to 2.3, t = 1.9 must meet s = 2.3.
            double t = (tc.end - tc.start) * i / 10, s = tc.start + t, a[3], b[3];
            eval_pcurve(c, 1, &t, 0, a);
            eval_pcurve(whole, 1, &s, 0, b);
            EXPECT_TRUE(near_point(a, b, 5.0)) << tc.start << " " << tc.end << " at " << t;
        }
        EXPECT_EQ(trim_pcurve_to_range(&c), 0);   // a second call changes nothing
        free_pcurve(&c);
    }
    free_pcurve(&whole);
}

TEST(TrimPcurveToRange, NothingToCutOnlyClearsTheFlag)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1};
    pcurve* c = make_pcurve(2, poles, {2, 2, 4, 5, 5}, false);
    c->trim = 1;
    // The start lies 3e-11 past the first knot, 1e-11 of the span of 3, which is close enough to
    // count as no cut.
    c->extents[0] = 2.0 + 1e-11 * 3;
    c->extents[1] = 5.0;
    ASSERT_EQ(trim_pcurve_to_range(&c), 0);
    EXPECT_EQ(c->trim, 0);
    EXPECT_EQ(knots_of(c), (std::vector<double>{2, 2, 4, 5, 5}));   // not re-based
    c->trim = 0;
    c->extents[0] = 3.0;   // flag 0: the extents are not looked at
    ASSERT_EQ(trim_pcurve_to_range(&c), 0);
    EXPECT_EQ(knots_of(c), (std::vector<double>{2, 2, 4, 5, 5}));
    free_pcurve(&c);
}

TEST(TrimPcurveToRange, TinyStartOffsetShiftsTheFirstPole)
{
    // Span 3, offset 1e-8 x 3: the first pole slides along the first leg by
    // 3 x offset / (k[3] - k0) of it; the curve then starts at 0.
    pcurve* c = sample_cubic();
    const double offset = 3e-8;
    // Copied before the call because the shift overwrites the first pole.
    const double p0[3] = {c->points[0][0], c->points[0][1], c->points[0][2]};
    const double p1[3] = {c->points[1][0], c->points[1][1], c->points[1][2]};
    c->trim = 1;
    c->extents[0] = offset;
    c->extents[1] = 3.0;
    ASSERT_EQ(trim_pcurve_to_range(&c), 0);
    EXPECT_EQ(c->npoints, 6);
    // The divisor is k[3] - k0 = 1, giving f = 9e-8. The first pole moves from (0, 0, 0) towards
    // (1, 2, 0) and lands at (9e-8, 1.8e-7, 0).
    const double f = 3 * offset / 1.0;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(c->points[0][k], p0[k] + f * (p1[k] - p0[k]), 1e-15);
    const std::vector<double> knots = knots_of(c);
    // The clamped start becomes exactly 0, while the next knot moves down by the offset, from 1 to
    // 1 - 3e-8.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(knots[k], 0.0);
    EXPECT_NEAR(knots[3], 1.0 - offset, 1e-15);
    free_pcurve(&c);
}

TEST(TrimPcurveToRange, TooSmallRemainderNearTheEndIsRefused)
{
    // Knots 0 .. 1, last span .5, last control leg 1 mm: 5e-7 before the end leaves an
    // estimated 1e-6 mm, below .001 mm.
    const double saved_units = units_factor;
    units_factor = 1.0;
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    pcurve* c = make_pcurve(2, poles, {0, 0, 0.5, 1, 1}, false);
    c->trim = 1;
    c->extents[0] = 1.0 - 5e-7;
    c->extents[1] = 1.0;
    const std::vector<double> knots = knots_of(c), points = points_of(c);
    ProgressCapture capture;
    EXPECT_EQ(trim_pcurve_to_range(&c), -1);
    // Six decimals round the start 0.9999995 up, so both ends print as 1.000000.
    EXPECT_EQ(capture.text(), "Error in trim - parametric extent too small\nExtent from 1.000000 to 1.000000\n");
    EXPECT_EQ(knots_of(c), knots);
    EXPECT_EQ(points_of(c), points);
    // A refused trim keeps its flag, so the record still says that its extents are to be applied.
    EXPECT_EQ(c->trim, 1);
    free_pcurve(&c);
    units_factor = saved_units;
}

TEST(TrimPcurveToRange, FailingEndSideAfterAStartCutLeavesTheRecord)
{
    // The start is cut at .3; the end (.2) then lies before the new first knot. The record's
    // knots, poles and count stay exactly as they were.
    pcurve* c = sample_cubic();
    c->trim = 1;
    c->extents[0] = 0.3;
    c->extents[1] = 0.2;
    const std::vector<double> knots = knots_of(c), points = points_of(c);
    ProgressCapture capture;
    EXPECT_EQ(trim_pcurve_to_range(&c), -1);
    // The message shows the extents as they were given, not moved by the start cut.
    EXPECT_EQ(capture.text(), "Error in trim - parametric extent too small\nExtent from 0.300000 to 0.200000\n");
    EXPECT_EQ(c->npoints, 6);
    EXPECT_EQ(knots_of(c), knots);
    EXPECT_EQ(points_of(c), points);
    free_pcurve(&c);

    // The same after a start shift.
    c = sample_cubic();
    c->trim = 1;
    // An offset of 3e-8 takes the pole-shifting path of the tiny-offset test instead of a full
    // cut, so an unchanged record is checked there too. The end at -1 lies before the curve and
    // makes the second side fail.
    c->extents[0] = 3e-8;
    c->extents[1] = -1.0;
    const std::vector<double> knots2 = knots_of(c), points2 = points_of(c);
    EXPECT_EQ(trim_pcurve_to_range(&c), -1);
    EXPECT_EQ(knots_of(c), knots2);
    EXPECT_EQ(points_of(c), points2);
    free_pcurve(&c);
}

TEST(TrimPcurveToRange, BezierWithoutKnotsIsCutAsNurbs)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 1, 3, 2, 0, 1, 4, 0, 0, 1};
    pcurve* whole = create_pcurve(PCURVE_BEZIER, 3, 4, poles.data());
    pcurve* c = create_pcurve(PCURVE_BEZIER, 3, 4, poles.data());
    // The knots are dropped so that the trim has to supply them itself. A Bezier runs over 0 to 1,
    // so the range 0.25 to 0.75 keeps the middle half.
    std::free(c->knots);
    c->knots = nullptr;
    c->trim = 1;
    c->extents[0] = 0.25;
    c->extents[1] = 0.75;
    ASSERT_EQ(trim_pcurve_to_range(&c), 0);
    EXPECT_EQ(c->form, 'n');
    EXPECT_NEAR(c->extents[1], 0.5, 1e-15);
    for (int i = 0; i <= 8; i++) {
        double t = 0.5 * i / 8, s = 0.25 + t, a[3], b[3];
        eval_pcurve(c, 1, &t, 0, a);
        eval_pcurve(whole, 1, &s, 0, b);
        EXPECT_TRUE(near_point(a, b, 5.0));
    }
    free_pcurve(&c);
    free_pcurve(&whole);
}

} // namespace

namespace {

TEST(TrimPcurveToRange, BadRecordsRefusedUntouched)
{
    const double nan = std::nan("");
    // Degree 6 equals the pole count, the first value that is too high. Degree 40 would imply 6 +
    // 40 - 1 = 45 knots where the array has 8, so the degree has to be checked before any knots
    // are read by count.
    struct bad_case {
        const char* name;
        std::function<void(pcurve*)> spoil;
    } cases[] = {
        {"decreasing knots", [](pcurve* c) { c->knots[3] = 2.5, c->knots[4] = 1.5; }},
        {"degree not below the pole count", [](pcurve* c) { c->degree = 6; }},
        {"degree far above the pole count", [](pcurve* c) { c->degree = 40; }},
        {"zero weight", [](pcurve* c) { c->points[2][3] = 0.0; }},
        {"negative weight", [](pcurve* c) { c->points[2][3] = -1.0; }},
        {"non-finite coordinate", [nan](pcurve* c) { c->points[4][0] = nan; }},
        {"non-finite extent", [nan](pcurve* c) { c->extents[1] = nan; }},
        {"one pole", [](pcurve* c) { c->npoints = 1; }},
    };
    for (const bad_case& bc : cases) {
        pcurve* c = sample_cubic();
        c->trim = 1;
        c->extents[0] = 0.4;
        c->extents[1] = 2.3;
        // Used below for their sizes. They must be taken before spoiling, since both helpers rely
        // on counts that some rows overwrite.
        const std::vector<double> knots = knots_of(c), points = points_of(c);
        const int16_t n = c->npoints, p = c->degree;
        bc.spoil(c);
        // The reference is the record as spoiled, read with the true sizes, because a refused call
        // must hand back just what it was given.
        const std::vector<double> spoiled_knots(c->knots, c->knots + knots.size());
        const std::vector<double> spoiled_points(&c->points[0][0], &c->points[0][0] + points.size());
        EXPECT_EQ(trim_pcurve_to_range(&c), -1) << bc.name;
        // Compared as bytes because one row plants a NaN among the poles, and a NaN is not equal
        // to itself as a double.
        EXPECT_EQ(std::memcmp(c->knots, spoiled_knots.data(), sizeof(double) * knots.size()), 0) << bc.name;
        EXPECT_EQ(std::memcmp(&c->points[0][0], spoiled_points.data(), sizeof(double) * points.size()), 0)
            << bc.name;
        // The counts are put back before the release, so the record is freed with the sizes it was
        // built with.
        c->npoints = n;
        c->degree = p;
        free_pcurve(&c);
    }
}

} // namespace
