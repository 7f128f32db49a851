#include "geom/eval/inversion/srevolution_snap.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/pcurve_fixtures.h"
#include "geom/eval/ranges/surface_ranges.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The z axis.
double axis_distance(const double* p)
{
    return std::hypot(p[0], p[1]);
}

// A surface of revolution about the z axis over a full turn, holding a copy of the generator
// curve (which the caller keeps and frees).
srevolution* revolve(int type, void* curve)
{
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    generator* g = make_generator(type, curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

void free_curve(int type, void* curve)
{
    free_record(type, curve);
}

// Generators whose ends lie just off the z axis: a line from (0.001, 0, 0) up to (1, 0, 1)
// as a string and as a pcurve, and a meridian half circle of radius 1 about the origin whose
// two ends stop 0.001 radians short of the poles.
struct Case {
    std::string name;
    int type;
    std::function<void*()> make;
    double tolerance;
    int result;
    int uflags;
    bool start_moves, end_moves;
};

void* line_string() { return make_string({0.001, 0, 0, 1, 0, 1}); }
void* line_pcurve() { return make_nurbs(1, {0.001, 0, 0, 1, 1, 0, 1, 1}, {0, 1}, 0); }
void* steep_string() { return make_string({0.001, 0, 0, 0.005, 0, 0.02}); }
void* on_axis_string() { return make_string({1e-9, 0, 0, 1, 0, 1}); }
void* meridian()
{
    const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, normal[3] = {0, -1, 0};
    return make_arc(centre, 1.0, -PI / 2 + 0.001, PI / 2 - 0.001, x, normal);
}

TEST(SnapSrevolutionGeneratorToAxis, MovesEndsJustOffTheAxisOntoIt)
{
    const Case cases[] = {
        {"string line, tolerance 0.01", GCO_STRING, line_string, 0.01, 0, 1, true, false},
        {"string line, tolerance 1e-4: off the axis", GCO_STRING, line_string, 1e-4, 0, 0, false, false},
        {"pcurve line", GCO_PCURVE, line_pcurve, 0.01, 0, 1, true, false},
        {"meridian arc, both ends", GCO_CONIC, meridian, 0.01, 0, 3, true, true},
        {"already on the axis within 1e-4 of the tolerance", GCO_STRING, on_axis_string, 0.01, 0, 1, false, false},
        // The crossing lies a quarter of the segment below the start: farther than 10 % of the
        // range; the end (also near the axis) is then not looked at.
        {"steep line: crossing too far", GCO_STRING, steep_string, 0.01, -1, 1, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        void* curve = k.make();
        srevolution* s = revolve(k.type, curve);
        free_curve(k.type, curve);
        ASSERT_TRUE(s);
        double before[6], box[4];
        double range0[4];
        get_srevolution_param_range(s, range0);
        const double ends0[2] = {range0[0], range0[2]};
        ASSERT_EQ(eval_generator_curve(s->generator, 2, ends0, 0, before), 0);
        int uflags = -1, vflags = -1;
        EXPECT_EQ(snap_srevolution_generator_to_axis(s, k.tolerance, &uflags, &vflags, box), k.result);
        EXPECT_EQ(uflags, k.uflags);
        EXPECT_EQ(vflags, 0);
        double after[6];
        const double ends[2] = {box[0], box[2]};
        ASSERT_EQ(eval_generator_curve(s->generator, 2, ends, 0, after), 0);
        const double min_move = 1e-4 * k.tolerance;
        for (int e = 0; e < 2; e++) {
            const bool moves = e == 0 ? k.start_moves : k.end_moves;
            if (moves) {
                EXPECT_LT(axis_distance(after + 3 * e), min_move) << e;
            } else {
                EXPECT_NEAR(after[3 * e], before[3 * e], 1e-15) << e;
                EXPECT_NEAR(after[3 * e + 2], before[3 * e + 2], 1e-15) << e;
            }
        }
        free_srevolution(&s);
    }
}

// The closed forms of the moved ends: the line's crossing with the axis lies 0.001 / 0.999
// below the origin; the meridian's ends reach the poles at -pi/2 and pi/2.
TEST(SnapSrevolutionGeneratorToAxis, MovedEndsAreTheCrossingsWithTheAxis)
{
    void* line = line_string();
    srevolution* s = revolve(GCO_STRING, line);
    free_curve(GCO_STRING, line);
    int uflags, vflags;
    double box[4];
    ASSERT_EQ(snap_srevolution_generator_to_axis(s, 0.01, &uflags, &vflags, box), 0);
    const double* first = ((string*)s->generator->curve)->sections[0].points[0];
    EXPECT_NEAR(first[0], 0.0, 1e-6);
    EXPECT_NEAR(first[2], -0.001 / 0.999, 1e-6);
    free_srevolution(&s);

    void* arc = meridian();
    s = revolve(GCO_CONIC, arc);
    free_curve(GCO_CONIC, arc);
    ASSERT_EQ(snap_srevolution_generator_to_axis(s, 0.01, &uflags, &vflags, box), 0);
    EXPECT_NEAR(box[0], -PI / 2, 1e-6);
    EXPECT_NEAR(box[2], PI / 2, 1e-6);
    EXPECT_EQ(box[1], 0.0);
    EXPECT_NEAR(box[3], 2 * PI, 1e-15);
    free_srevolution(&s);
}

} // namespace
