// Whole-period alignment of uv curves across the seams of closed surfaces.

#include "brep/validate/seam_alignment.h"

#include "brep/validate/brep_face_fixture.h"
#include "geom/eval/face_fixtures.h"

namespace {

int cylinder(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    return m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
}

struct gap_case {
    const char* name;
    double gap_periods;    // how far below the first curve's end the second curve starts
    double expected_shift; // of the second curve, in periods
};

// Cylinder: v is the closed direction (period 2 pi). The loop is a rectangle whose second
// curve starts a given number of periods below the end of the first.
TEST(SeamAlignmentTest, CurvesMoveByWholePeriodsToMeet)
{
    const gap_case cases[] = {
        {"one_period", 1.0, 1.0},
        {"point_95_counts_as_one", 0.95, 0.95},
        {"point_85_is_left_alone", 0.85, 0.0},
        {"two_point_05_periods", 2.05, 2.05},
    };
    for (const gap_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        cylinder(m);
        const double g = c.gap_periods * TWO_PI;
        face* f = make_uv_face(m.surface, {{{uv_line(0, 1, 0, 2), 1, 1},
                                            {uv_line(0, 2 - g, 1, 2 - g), 2, 1},
                                            {uv_line(1, 2, 1, 1), 3, 1},
                                            {uv_line(1, 1, 0, 1), 4, 1}}});
        m.block.add(GCO_FACE, f);
        EXPECT_EQ(align_face_pcurves_across_seam(f, m.entries()), 0);
        EXPECT_NEAR(uv_start(f->curvelist[1], 1), 2 - g + c.expected_shift * TWO_PI, 1e-9);
        EXPECT_NEAR(uv_start(f->curvelist[0], 1), 1, 1e-12);
    }
}

TEST(SeamAlignmentTest, OpenSurfaceIsLeftAlone)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    face* f = make_uv_face(m.surface, {{{uv_line(0, 0, 1, 0), 1, 1}, {uv_line(1, 7, 0, 7), 2, 1}}});
    m.block.add(GCO_FACE, f);
    align_face_pcurves_across_seam(f, m.entries());
    EXPECT_EQ(uv_start(f->curvelist[1], 1), 7);
}

// Torus R 3 r 1: closed in u and v, box 0..2 pi both ways. A loop lying wholly in
// [umin - pu, umin) comes back by one period, also when a loop before it lies inside (a hole
// listed before its outer bound); a loop inside stays.
TEST(SeamAlignmentTest, LoopOutsideTheRangeMovesBackIntoIt)
{
    const double o[3] = {0, 0, 0};
    {
        FaceModel m;
        m.add_surface(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
        face* f = make_uv_face(m.surface, {uv_polygon({-2, 1, -1, 1, -1, 2, -2, 2}, 1)});
        m.block.add(GCO_FACE, f);
        align_face_pcurves_across_seam(f, m.entries());
        for (int i = 0; i < 4; i++) EXPECT_GT(uv_start(f->curvelist[i], 0), 0);
        EXPECT_NEAR(uv_start(f->curvelist[0], 0), -2 + TWO_PI, 1e-12);
    }
    {
        FaceModel m;
        m.add_surface(GCO_TORUS, create_torus(3302, 3.0, 1.0, o));
        face* f = make_uv_face(m.surface, {uv_polygon({1, 1, 2, 1, 2, 2, 1, 2}, 1), uv_polygon({-2, 1, -1, 1, -1, 2, -2, 2}, 1)});
        m.block.add(GCO_FACE, f);
        align_face_pcurves_across_seam(f, m.entries());
        EXPECT_NEAR(uv_start(f->curvelist[0], 0), 1, 1e-12);
        EXPECT_NEAR(uv_start(f->curvelist[4], 0), -2 + TWO_PI, 1e-12);
    }
}

// Unit sphere: u latitude collapsed at both ends, v closed. The northern hemisphere cut open
// along the meridian at v = 0.2: up the meridian (1), down it again one period lower (2) and
// once around the equator (3). Closing the joint at the pole would turn the loop back on
// itself, so it stays open; being the loop's only pole joint, the loop is rotated to start
// after it.
TEST(SeamAlignmentTest, LoopWithOnePoleJointStartsAfterIt)
{
    FaceModel m;
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
    const double h = PI / 2, v = 0.2;
    // The first curve leans (it leaves the equator at v + 0.1), so that the second curve,
    // moved up to meet it, would turn back at the pole.
    face* f = make_uv_face(m.surface, {{{uv_line(0, v + 0.1, h, v), 1, 1},
                                        {uv_line(h, v - TWO_PI, 0, v - TWO_PI), 2, 1},
                                        {uv_line(0, v, 0, v + 0.1 - TWO_PI), 3, 1}}});
    m.block.add(GCO_FACE, f);
    align_face_pcurves_across_seam(f, m.entries());
    EXPECT_EQ(f->edgeptr[0], 2);
    EXPECT_EQ(f->edgeptr[1], 3);
    EXPECT_EQ(f->edgeptr[2], 1);
    EXPECT_NEAR(uv_start(f->curvelist[0], 1), v - TWO_PI, 1e-12);
    EXPECT_NEAR(uv_start(f->curvelist[1], 1), v - TWO_PI, 1e-9);
    EXPECT_NEAR(uv_end(f->curvelist[1], 1), v + 0.1 - 2 * TWO_PI, 1e-9);
    EXPECT_NEAR(uv_start(f->curvelist[2], 1), v + 0.1, 1e-12);
}

}   // namespace
