// Vertex loops, degenerate edges at poles and the loop-direction question.

#include "brep/validate/degenerate_uv_curves.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/face_fixtures.h"
#include "model/progress_fixture.h"

#include <cmath>

namespace {

class DegenerateUvTest : public ProgressFixture {};

int unit_sphere(FaceModel& m)
{
    const double o[3] = {0, 0, 0};
    return m.add_surface(GCO_SPHERE, create_sphere(3202, 1.0, o));
}

struct vertex_loop_case {
    const char* name;
    int surface;          // 0 sphere, 1 cone (apex below), 2 cylinder
    double vertex[3];
    double line[4];       // expected uv line, or unused when message is set
    const char* message;  // expected ERROR text, null on success
};

TEST_F(DegenerateUvTest, VertexLoopLinesRunAlongTheCollapsedSide)
{
    const double h = PI / 2;
    const double apex_z = -2 * std::cos(PI / 6);
    const vertex_loop_case cases[] = {
        {"sphere_north_pole", 0, {0, 0, 1}, {h, 0, h, TWO_PI}, nullptr},
        {"sphere_south_pole", 0, {0, 0, -1}, {-h, TWO_PI, -h, 0}, nullptr},
        {"cone_apex", 1, {0, 0, apex_z}, {-2, TWO_PI, -2, 0}, nullptr},
        {"off_the_pole", 0, {0.002, 0, 1}, {0, 0, 0, 0}, "Error in position of vertex on degenerate surface\n"},
        {"no_pole", 2, {0, 0, 0}, {0, 0, 0, 0}, "Error in definition of vertex loop for non-degenerate surface\n"},
    };
    for (const vertex_loop_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        const double o[3] = {0, 0, 0};
        if (c.surface == 0) unit_sphere(m);
        else if (c.surface == 1) m.add_surface(GCO_CONE, create_cone(3102, 1.0, PI / 6, o));
        else m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
        const int v = m.add_vertex(c.vertex[0], c.vertex[1], c.vertex[2]);
        const std::string before = written();
        pcurve* line = nullptr;
        const int rc = make_vertex_loop_uv_curve(m.entries(), m.surface, v, &line);
        if (c.message) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(line, nullptr);
            EXPECT_NE(written().find(c.message), std::string::npos) << written();
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_NEAR(uv_start(line, 0), c.line[0], 1e-12);
        EXPECT_NEAR(uv_start(line, 1), c.line[1], 1e-12);
        EXPECT_NEAR(uv_end(line, 0), c.line[2], 1e-12);
        EXPECT_NEAR(uv_end(line, 1), c.line[3], 1e-12);
        free_pcurve(&line);
    }
}

// A face on the unit sphere (u latitude collapsed at both ends, v closed with period 2 pi)
// whose uv curves are given; the degenerate use sits between them.
int face_from_uv(FaceModel& m, std::vector<std::vector<uv_use>> loops)
{
    face* f = make_uv_face(m.surface, loops);
    return m.block.add(GCO_FACE, f);
}

TEST_F(DegenerateUvTest, DegenerateEdgeShiftsItsStartByWholePeriods)
{
    FaceModel m;
    unit_sphere(m);
    const double lo = -PI / 2;
    // Neighbours end at (umin, 0.2) and start at (umin, 0.9): t = -0.7 / 2 pi, k = -1, so the
    // line runs from (umin, 0.2 + 2 pi) down to (umin, 0.9).
    const int face_id = face_from_uv(m, {{{uv_line(0, 0.9, lo, 0.2), 7, 1}, {nullptr, 0, 1}, {uv_line(lo, 0.9, 0, 0.9), 8, 1}}});
    ASSERT_EQ(make_degenerate_edge_uv_curve(m.entries(), face_id, 0, 1, 1), 0);
    const pcurve* line = m.face_record(face_id)->curvelist[1];
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(uv_start(line, 0), lo, 1e-12);
    EXPECT_NEAR(uv_start(line, 1), 0.2 + TWO_PI, 1e-12);
    EXPECT_NEAR(uv_end(line, 0), lo, 1e-12);
    EXPECT_NEAR(uv_end(line, 1), 0.9, 1e-12);
}

// A flat triangle as a bilinear B-spline sheet whose side v = 0 collapses to the origin:
// u = 0 runs up the y axis, u = 1 along the diagonal to (1, 1), v = 1 along y = 1. Open in
// both directions, so degenerate lines join their neighbours' ends as they are.
int flat_triangle(FaceModel& m)
{
    return m.add_surface(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                                     {0, 1}, {0, 1}, 0));
}

TEST_F(DegenerateUvTest, ZeroLengthDegenerateEdgeIsRemoved)
{
    FaceModel m;
    flat_triangle(m);
    const int face_id = face_from_uv(m, {{{uv_line(0, 1, 0.5, 0), 7, 1}, {nullptr, 0, 1}, {uv_line(0.5, 0, 1, 1), 8, 1}}});
    ASSERT_EQ(make_degenerate_edge_uv_curve(m.entries(), face_id, 0, 1, 1), 0);
    const face* f = m.face_record(face_id);
    EXPECT_EQ(f->nedges[0], 2);
    EXPECT_EQ(f->edgeptr[0], 7);
    EXPECT_EQ(f->edgeptr[1], 8);
    EXPECT_EQ(f->curvelist[2], nullptr);
}

TEST_F(DegenerateUvTest, SurfaceOpenAcrossTheCollapsedDirectionJoinsTheEndsAsTheyAre)
{
    FaceModel m;
    flat_triangle(m);
    const int face_id = face_from_uv(m, {{{uv_line(0, 1, 0.2, 0), 7, 1}, {nullptr, 0, 1}, {uv_line(0.7, 0, 1, 1), 8, 1}}});
    ASSERT_EQ(make_degenerate_edge_uv_curve(m.entries(), face_id, 0, 1, 1), 0);
    const pcurve* line = m.face_record(face_id)->curvelist[1];
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(uv_start(line, 0), 0.2, 1e-12);
    EXPECT_NEAR(uv_end(line, 0), 0.7, 1e-12);
}

// The flat triangle bounded by its diagonal, its top and its left side, closed at the
// collapsed side by two degenerate uses, the second of which holds a stale curve from an
// earlier build that starts at the pole: the first then has no length and is removed, and the
// use that moves into its place must be rebuilt, not skipped.
TEST_F(DegenerateUvTest, TwoDegenerateEdgesInARowBothGetVisited)
{
    FaceModel m;
    flat_triangle(m);
    const int diagonal = m.add_edge(GCO_STRING, make_string({0, 0, 0, 1, 1, 0}));
    const int top = m.add_edge(GCO_STRING, make_string({1, 1, 0, 0, 1, 0}));
    const int left = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 0, 0}));
    const int face_id = m.add_face({{{0, 1}, {0, 1}, {diagonal, 1}, {top, 1}, {left, 1}}});
    face* f = m.face_record(face_id);
    f->curvelist[1] = uv_line(0, 0, 0.5, 0);   // stale: stops half way along the side
    ASSERT_EQ(make_face_curvelist(m.entries(), face_id), 0);
    f = m.face_record(face_id);
    EXPECT_EQ(f->nedges[0], 4);
    EXPECT_EQ(f->edgeptr[0], 0);
    const pcurve* side = f->curvelist[0];
    ASSERT_NE(side, nullptr);
    EXPECT_NEAR(uv_start(side, 0), 0, 1e-9);
    EXPECT_NEAR(uv_start(side, 1), 0, 1e-9);
    EXPECT_NEAR(uv_end(side, 0), 1, 1e-9);
    EXPECT_NEAR(uv_end(side, 1), 0, 1e-9);
    EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 1e-4));
}

// A face whose first use is a lone degenerate edge of the first loop, on a sphere collapsed at
// both ends: the builder asks for the other loop's direction; that question must neither
// recurse without end nor replace or free the curves the face already has.
TEST_F(DegenerateUvTest, LoopDirectionQuestionLeavesTheFaceAlone)
{
    FaceModel m;
    unit_sphere(m);
    const int circle = m.add_edge(GCO_CONIC, sphere_parallel(1, 0.5, 0, TWO_PI));
    const int face_id = m.add_face({{{0, 1}}, {{circle, 1}}});
    face* f = m.face_record(face_id);
    pcurve* kept = uv_line(0.5, 0, 0.5, TWO_PI);
    f->curvelist[1] = kept;
    EXPECT_EQ(get_face_loop_direction(m.entries(), face_id, 1), 2);
    f = m.face_record(face_id);
    EXPECT_EQ(f->curvelist[1], kept);
    EXPECT_NEAR(uv_start(kept, 1), 0, 1e-12);
    EXPECT_EQ(f->curvelist[0], nullptr);
    EXPECT_EQ(m.entries()[face_id].he_id, face_id + 1);
    // The whole face: the lone degenerate use becomes the pole side that closes the cap.
    ASSERT_EQ(make_face_curvelist(m.entries(), face_id), 0);
    f = m.face_record(face_id);
    ASSERT_NE(f->curvelist[0], nullptr);
    EXPECT_TRUE(curvelist_is_valid(m.entries(), face_id, 1e-4));
}

TEST_F(DegenerateUvTest, LoopDirectionIsZeroOnAnOpenSurface)
{
    FaceModel m;
    m.add_surface(GCO_PLANE, create_plane(-1));
    const double c[3] = {0, 0, 0};
    const int e = m.add_edge(GCO_CONIC, make_arc(c, 1, 0, TWO_PI));
    const int face_id = m.add_face({{{e, 1}}});
    EXPECT_EQ(get_face_loop_direction(m.entries(), face_id, 0), 0);
}

}   // namespace
