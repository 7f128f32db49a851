// An edge curve cut in two at a parameter by its type's splitter: an arc at an angle, a line
// or polyline at a fraction, a rational pcurve at a knot-range parameter; a free entry that is
// in use is refused and keeps its record.
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

// The curve entity's point at the start (end 0) or the end (end 1) of its extents (a string's
// run from 0 to 1 over its whole length).
void curve_end(gco_data* entries, int id, int end, double* p)
{
    double t0 = 0, t1 = 0;
    ASSERT_EQ(get_gco_curve_extents(entries, id, &t0, &t1), 0);
    const double t = end ? t1 : t0;
    const int normalised = entries[id].header->type == GCO_STRING ? 1 : 0;
    ASSERT_EQ(eval_gco_curve(entries, id, 1, &t, normalised, p), 0);
}

void expect_point(const double* p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-9);
    EXPECT_NEAR(p[1], y, 1e-9);
    EXPECT_NEAR(p[2], z, 1e-9);
}

}  // namespace

TEST(EdgeCurveSplit, EachCurveTypeIsCutAtItsParameter)
{
    const double o[3] = {0, 0, 0};
    const double h = std::sqrt(.5);
    const struct {
        const char* name;
        int type;
        std::function<void*()> make;
        double t;
        double start[3], cut[3], end[3];
    } cases[] = {
        {"arc of radius 2 at a third of pi", GCO_CONIC, [&] { return (void*)make_arc(o, 2.0, 0.0, pi); }, pi / 3,
         {2, 0, 0}, {1, std::sqrt(3.0), 0}, {-2, 0, 0}},
        {"two-point line at a quarter", GCO_STRING, [] { return (void*)make_string({0, 0, 0, 4, 0, 0}); }, .25,
         {0, 0, 0}, {1, 0, 0}, {4, 0, 0}},
        // The parameter runs evenly over the two segments: .75 is the middle of the second.
        {"polyline of two segments at three quarters", GCO_STRING,
         [] { return (void*)make_string({0, 0, 0, 1, 0, 0, 1, 1, 0}); }, .75, {0, 0, 0}, {1, .5, 0}, {1, 1, 0}},
        // The rational quarter circle reaches (cos 45, sin 45) at the middle of its knot range.
        {"rational quarter circle at its middle", GCO_PCURVE,
         [&] { return (void*)make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, h, 0, 1, 0, 1}, {0, 0, 1, 1}, 1); }, .5,
         {1, 0, 0}, {h, h, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolidBlock m;
        m.add(GCO_POINT, nullptr);
        const int curve = m.add(c.type, c.make());
        m.entries()[curve].he_id = 77;
        const int free_slot = m.reserve();
        ASSERT_EQ(split_edge_curve_at_param(m.entries(), curve, free_slot, c.t), 0);
        ASSERT_EQ(m.type_of(free_slot), c.type);
        EXPECT_EQ(m.entries()[free_slot].he_id, 77);
        double p[3];
        curve_end(m.entries(), curve, 0, p);
        expect_point(p, c.start[0], c.start[1], c.start[2]);
        curve_end(m.entries(), curve, 1, p);
        expect_point(p, c.cut[0], c.cut[1], c.cut[2]);
        curve_end(m.entries(), free_slot, 0, p);
        expect_point(p, c.cut[0], c.cut[1], c.cut[2]);
        curve_end(m.entries(), free_slot, 1, p);
        expect_point(p, c.end[0], c.end[1], c.end[2]);
        if (c.type != GCO_PCURVE) continue;
        // Both halves stay on the unit circle, and each runs over its own knot range from 0.
        for (int id : {curve, free_slot}) {
            const pcurve* half = (const pcurve*)m.entries()[id].data;
            EXPECT_EQ(half->trim, 0);
            EXPECT_NEAR(half->knots[0], 0.0, 1e-12);
            EXPECT_NEAR(half->knots[half->npoints + half->degree - 2], .5, 1e-12);
            for (double t : {.1, .25, .4}) {
                ASSERT_EQ(eval_gco_curve(m.entries(), id, 1, &t, 0, p), 0);
                EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-9);
            }
        }
    }
}

TEST(EdgeCurveSplit, FreeEntryInUseIsRefused)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int curve = m.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    const int taken = m.add(GCO_STRING, make_string({5, 0, 0, 6, 0, 0}));
    EXPECT_EQ(split_edge_curve_at_param(m.entries(), curve, taken, .5), -1);
    const string* kept = (const string*)m.entries()[taken].data;
    EXPECT_EQ(kept->sections[0].points[0][0], 5.0);
    EXPECT_EQ(((const string*)m.entries()[curve].data)->sections[0].points[1][0], 1.0);
}
