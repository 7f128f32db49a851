/*
 * Checks that extend_pcurve_to_point lengthens a pcurve in a block entry until it holds the foot
 * of a point beyond either end, and leaves it as it was on -1. Each case gets a fresh block,
 * because a successful call changes the entry. A second test passes an entity of another type.
 */
#include "geom/eval/inversion/pcurve_extension.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/pcurve_fixtures.h"

#include <gtest/gtest.h>

namespace {

// Straight cubic x = 3 t over one knot span of width 1: a point k spans beyond the end lies
// at x = 3 (1 + k).
TEST(ExtendPcurveToPoint, ExtendsAlongTheEndTangentInGrowingSteps)
{
    struct Case {
        const char* name;
        double x, y;
        int result;
        double param;      // foot parameter on the extended curve
        double new_start;  // extents of the extended curve
        double new_end;
    };
    // Each step adds half the current range: the end goes 1, 1.5, 2.25, 3.375. A foot at 3.0 needs
    // the third step; one at 3.9 lies past it and fails.
    const Case cases[] = {
        {"0.4 spans beyond the end: first step", 4.2, 0.5, 0, 1.4, 0.0, 1.5},
        {"0.8 spans beyond the end: second step", 5.4, -0.2, 0, 1.8, 0.0, 2.25},
        {"2 spans beyond the end: third step", 9.0, 0.0, 0, 3.0, 0.0, 3.375},
        {"0.3 spans before the start", -0.9, 0.1, 0, -0.3, -0.5, 1.0},
        {"2.9 spans beyond the end: beyond the third step", 11.7, 0.0, -1, 0, 0, 0},
        {"5 spans beyond the end", 18.0, 0.0, -1, 0, 0, 0},
        {"beside the middle", 1.5, 1.0, -1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestBlock block;
        const int id = block.add(GCO_PCURVE, straight_cubic().release());
        pcurve* before = (pcurve*)block.entries()[id].data;
        const double p[3] = {k.x, k.y, 0};
        double t = -99, dist = -1;
        ASSERT_EQ(extend_pcurve_to_point(block.entries(), id, p, &t, &dist), k.result);
        // Read the entry again, as the call may have put another record there.
        pcurve* after = (pcurve*)block.entries()[id].data;
        if (k.result != 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(after->knots[0], 0.0);
            // End knots are stored degree times, so 4 cubic poles have 6 knots, the last at index
            // 5.
            EXPECT_EQ(after->knots[after->npoints + after->degree - 2], 1.0);
            continue;
        }
        EXPECT_NEAR(t, k.param, 1e-7);
        EXPECT_NEAR(dist, std::fabs(k.y), 1e-7);
        double s, e;
        get_pcurve_extents(after, &s, &e);
        EXPECT_NEAR(s, k.new_start, 1e-9);
        EXPECT_NEAR(e, k.new_end, 1e-9);
        // The extension continues the line at the same speed.
        double q[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(after, 1, &e, 0, q), 0);
        EXPECT_NEAR(q[0], 3 * e, 1e-9);
        EXPECT_NEAR(q[1], 0.0, 1e-9);
    }
}

TEST(ExtendPcurveToPoint, OnlyPcurveEntities)
{
    TestBlock block;
    const int id = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    // On the string's own line beyond its end, so only the entity type can cause the refusal.
    const double p[3] = {2, 0, 0};
    double t, dist;
    EXPECT_EQ(extend_pcurve_to_point(block.entries(), id, p, &t, &dist), -1);
}

} // namespace
