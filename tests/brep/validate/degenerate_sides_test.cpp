// Faces on a sphere (poles at both u sides, closed in v) bounded by loops that run once round
// v: a zone between two such loops needs no vertex loop, however its loops start; a cap
// bounded by one loop gets a vertex loop at the pole it holds; loops that do not run round
// give vertex loops only when they leave the poles inside the face.
#include "brep/validate/degenerate_sides.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const double pi = 3.14159265358979323846;

// A degree-1 uv curve through the (u, v) points.
pcurve* uv_polyline(const std::vector<double>& uv)
{
    std::vector<double> poles, knots;
    for (size_t i = 0; i < uv.size(); i += 2) {
        poles.insert(poles.end(), {uv[i], uv[i + 1], 0, 1});
        knots.push_back((double)knots.size());
    }
    return make_nurbs(1, poles, knots, 0);
}

// A face on the unit sphere with one loop per uv curve (each loop one use of a placeholder
// edge).
struct SphereFace {
    SolidBlock m;
    int face_id = 0;
    explicit SphereFace(const std::vector<pcurve*>& loops)
    {
        m.add(GCO_POINT, nullptr);
        const double o[3] = {0, 0, 0};
        const int surface = m.add(GCO_SPHERE, create_sphere(3202, 1.0, o));
        std::vector<std::vector<loop_use>> uses;
        for (size_t l = 0; l < loops.size(); l++)
            uses.push_back({{m.add_edge(GCO_STRING, make_string({0, 0, 0, 1, 0, 0})), 1}});
        face_id = m.add_face(surface, uses);
        for (size_t l = 0; l < loops.size(); l++) m.face_of(face_id)->curvelist[l] = loops[l];
        int du = 0, dv = 0;
        double box[4];
        get_gco_surface_degeneracy(m.entries(), surface, &du, &dv, box);
        EXPECT_EQ(du, 3);
        increase_gco_block_size(&m.block, 4);
    }
};

}  // namespace

TEST(DegenerateSides, ZoneBetweenTwoWrapLoopsNeedsNoVertexLoop)
{
    // The upper loop runs toward higher v, the lower one toward lower v. In the first case the
    // lower loop starts at latitude .6 at another v than the upper one (.5) and dips to .1: by
    // their starts it would be the upper one, by their mean latitude it is the lower.
    const struct {
        const char* name;
        std::vector<double> upper, lower;
    } cases[] = {
        {"wavy lower loop starting at another v", {.5, 1, .5, 1 + pi, .5, 1 + 2 * pi},
         {.6, 2 * pi, .1, 3, .1, 1, .6, 0}},
        {"two parallels starting at the same v", {.5, 0, .5, pi, .5, 2 * pi}, {.2, 0, .2, -pi, .2, -2 * pi}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SphereFace s({uv_polyline(c.upper), uv_polyline(c.lower)});
        int count = s.m.block.count;
        const int before = count;
        ASSERT_EQ(process_degenerate_edges_v(3, s.m.face_of(s.face_id), s.m.entries(), &count), 0);
        s.m.block.count = count;
        EXPECT_EQ(count, before);
        EXPECT_EQ(s.m.face_of(s.face_id)->ndom, 2);
    }
}

TEST(DegenerateSides, CapBoundedByOneWrapLoopGetsAVertexLoopAtItsPole)
{
    // A loop at latitude .3 running toward higher v leaves the face on its side of higher
    // latitude: the vertex loop goes to the pole at the max side (u = pi / 2), and the other way
    // round to the min side.
    const struct {
        const char* name;
        std::vector<double> loop;
        double pole_z;
    } cases[] = {{"toward lower v: the max pole", {.3, 2 * pi, .3, pi, .3, 0}, 1.0},
                 {"toward higher v: the min pole", {.3, 0, .3, pi, .3, 2 * pi}, -1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SphereFace s({uv_polyline(c.loop)});
        int count = s.m.block.count;
        const int before = count;
        ASSERT_EQ(process_degenerate_edges_v(3, s.m.face_of(s.face_id), s.m.entries(), &count), 0);
        s.m.block.count = count;
        ASSERT_EQ(count, before + 1);
        const face* f = s.m.face_of(s.face_id);
        ASSERT_EQ(f->ndom, 2);
        EXPECT_EQ(f->edgeptr[0], -before);
        EXPECT_NEAR(s.m.vertex_of(before)->org[2], c.pole_z, 1e-9);
    }
}

TEST(DegenerateSides, LoopsThatDoNotRunRoundGetVertexLoopsOnlyWhenTheFaceHoldsThePoles)
{
    // A ring of latitude between .2 and .8 over a quarter of v, with a hole in it, is bounded by
    // its outer loop whichever loop comes first (STEP may list the hole first); a face given
    // only by two holes is the rest of the sphere and holds both poles.
    auto outer = [] { return uv_polyline({.2, .5, .8, .5, .8, 2, .2, 2, .2, .5}); };
    auto hole = [](double v0) { return uv_polyline({.4, v0, .4, v0 + .3, .6, v0 + .3, .6, v0, .4, v0}); };
    const struct {
        const char* name;
        std::vector<pcurve*> loops;
        int vertex_loops;
    } cases[] = {
        {"outer loop first", {outer(), hole(1)}, 0},
        {"hole first", {hole(1), outer()}, 0},
        {"two holes", {hole(1), hole(4)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SphereFace s(c.loops);
        int count = s.m.block.count;
        const int before = count;
        ASSERT_EQ(process_degenerate_edges_v(3, s.m.face_of(s.face_id), s.m.entries(), &count), 0);
        s.m.block.count = count;
        EXPECT_EQ(count, before + c.vertex_loops);
        EXPECT_EQ(s.m.face_of(s.face_id)->ndom, (int)c.loops.size() + c.vertex_loops);
    }
}
