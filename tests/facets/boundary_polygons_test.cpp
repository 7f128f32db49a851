/*
 * Checks that the boundary polygons made for facetting do not cross themselves or each other. One
 * test calls the loop search and the segment predicate on small hand-made input. The other builds
 * a face, sets up its grid at a chosen tolerance, reads the blocks and edge records back from the
 * model and compares segment pairs by orientation signs, independently of that predicate. Several
 * of its cases put edges closer together than the tolerance, or use arcs so coarse that a chord
 * can pass on the wrong side of a nearby corner.
 */
#include "facets/boundary_polygons.h"
#include "facets/face_grid_setup.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/setup_attributes.h"
#include "facets/work_solid_fixture.h"

#include "brep/validate/face_curvelist.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Proper crossing of segments p0-p1 and q0-q1: each segment's ends strictly on both sides of
// the other's line, or an end of one strictly inside the other.
bool brute_cross(const double* p0, const double* p1, const double* q0, const double* q1)
{
    // Twice the signed area of triangle abc: positive when c lies to the left of the line from a
    // to b, zero when it lies on that line.
    auto orient = [](const double* a, const double* b, const double* c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    double d1 = orient(p0, p1, q0), d2 = orient(p0, p1, q1), d3 = orient(q0, q1, p0), d4 = orient(q0, q1, p1);
    // A zero orientation does not count, so segments that only touch or overlap along one line
    // give false. For (0, 0)-(2, 0) and (1, 0)-(0, 1), d1 is 0 and the result is false.
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Every pair of boundary segments of every block read back from the set-up attributes,
// segments with a common point left out.
int boundary_crossings(gco_data* entries, int solid)
{
    ogl_surface_block* blocks = nullptr;
    ogl_edge_record* edges = nullptr;
    int nb = 0, ne = 0;
    // A failed read gives -1, which the caller's comparison with 0 rejects as well.
    if (reinit_ogl_surface_blocks(entries, solid, &blocks, &edges, &nb, &ne) != 0) return -1;
    // Facetting records hold entity ids in `vertex` and the side blocks as written.
    int count = 0;
    for (int bi = 0; bi < nb; ++bi) {
        const ogl_surface_block& b = blocks[bi];
        int nuses = 0;
        for (int l = 0; l < b.nbounds; ++l) nuses += b.nedges[l];
        std::vector<int> recs(nuses), offs(nuses), steps(nuses), firsts(nuses);
        // Gives for each use its record, the offset of the uv values to read, the step and the
        // first point. EXPECT is used because the fatal ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(orient_ogl_block_edges(&b, bi, nuses, edges, recs.data(), offs.data(), steps.data(), firsts.data()), 0);
        struct seg { double a[2], b[2]; int ia, ib; };
        std::vector<seg> segs;
        for (int u = 0; u < nuses; ++u) {
            const ogl_edge_record& r = edges[recs[u]];
            // A record of npoints points gives npoints - 1 segments, walked in the direction of
            // the use. The offset applies to uv only; the point ids have no separate values per
            // side.
            for (int q = 0, p = firsts[u]; q < r.npoints - 1; ++q, p += steps[u]) {
                int p1 = p + steps[u];
                segs.push_back({{r.uv[offs[u] + 2 * p], r.uv[offs[u] + 2 * p + 1]},
                                {r.uv[offs[u] + 2 * p1], r.uv[offs[u] + 2 * p1 + 1]},
                                r.point_ids[p], r.point_ids[p1]});
            }
        }
        // The list holds the segments of all loops of the block, so a hole that crosses the outer
        // loop is found as well as a loop that crosses itself.
        for (size_t i = 0; i < segs.size(); ++i)
            for (size_t j = i + 1; j < segs.size(); ++j) {
                const seg& s = segs[i];
                const seg& t = segs[j];
                // Comparing ids rather than coordinates drops neighbours along a loop, whose
                // common corner would otherwise depend on rounding.
                if (s.ia == t.ia || s.ia == t.ib || s.ib == t.ia || s.ib == t.ib) continue;
                if (brute_cross(s.a, s.b, t.a, t.b)) ++count;
            }
    }
    free_ogl_surface_blocks(blocks, edges, nb, ne);
    return count;
}

// Loops are given without repeating the first point; the index modulo the loop size joins the last
// point to it. The vertices of a loop are made before its edges so that neighbouring edges share
// one vertex. In the cases below the outer loop comes first and runs counterclockwise, and holes
// run clockwise.
int plane_polyline_face(FaceModel& m, const std::vector<std::vector<std::vector<double>>>& loops)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    std::vector<std::vector<edge_use>> uses;
    for (const auto& loop : loops) {
        std::vector<int> v;
        for (const auto& p : loop) v.push_back(m.add_vertex(p[0], p[1], 0));
        std::vector<edge_use> l;
        for (size_t k = 0; k < loop.size(); ++k) {
            const auto& a = loop[k];
            const auto& b = loop[(k + 1) % loop.size()];
            l.push_back({add_shared_edge(m, GCO_STRING, make_string({a[0], a[1], 0, b[0], b[1], 0}), v[k],
                                         v[(k + 1) % loop.size()]), 1});
        }
        uses.push_back(l);
    }
    return m.add_face(uses);
}

struct boundary_case {
    std::string name;
    std::function<int(FaceModel&)> make;
    double tol;
};

}  // namespace

TEST(BoundaryPolygons, LoopCrossingsOfSegmentsThatShareNoPoint)
{
    struct row {
        std::string name;
        std::vector<double> pts;
        int result, first, second;
    };
    // Segment i starts at point i, and the last segment closes the loop. In the fourth row segment
    // 4 goes from (1, 2) back to (0, 0) and meets segment 2 at (0.8, 1.6), so the pair is 2 and 4.
    const std::vector<row> rows = {
        {"triangle", {0, 0, 1, 0, 0, 1}, 0, 0, 0},
        {"square", {0, 0, 1, 0, 1, 1, 0, 1}, 0, 0, 0},
        {"bow tie", {0, 0, 1, 1, 1, 0, 0, 1}, -1, 0, 2},
        {"closing segment crosses", {0, 0, 2, 0, 2, 2, -1, 1, 1, 2}, -1, 2, 4},
        {"point on another segment", {0, 0, 2, 0, 2, 1, 1, 0, 0, 1}, -1, 0, 2},
    };
    for (const row& r : rows) {
        // -5 is no segment index, so an index left unwritten shows up when a crossing is reported.
        int a = -5, b = -5;
        EXPECT_EQ(find_loop_crossing(r.pts.data(), int(r.pts.size() / 2), &a, &b), r.result) << r.name;
        if (r.result != 0) {
            EXPECT_EQ(a, r.first) << r.name;
            EXPECT_EQ(b, r.second) << r.name;
        }
    }
    // The first segment runs from (0, 0) to (2, 0) in the three calls. The second starts at its
    // far end, then at its middle, then at its middle again but along the same line.
    const double o[2] = {0, 0}, d[2] = {2, 0}, q[2] = {2, 0}, e[2] = {1, 1}, q2[2] = {1, 0}, e2[2] = {0, 1};
    EXPECT_FALSE(segments_cross(o, d, q, e));    // meeting end to end
    EXPECT_TRUE(segments_cross(o, d, q2, e2));   // an end inside the other
    const double q3[2] = {1, 0}, e3[2] = {3, 0};
    EXPECT_FALSE(segments_cross(o, d, q3, e3));  // parallel overlap
}

TEST(BoundaryPolygons, SetUpBoundariesDoNotCross)
{
    using namespace psurface_fixtures;
    const std::vector<boundary_case> cases = {
        {"concave loop", [](FaceModel& m) {
             return plane_polyline_face(m, {{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}}}); }, 0.01},
        {"hole near the outer loop", [](FaceModel& m) {
             // The hole is 0.001 away from two sides of the outer loop, a tenth of the tolerance.
             return plane_polyline_face(m, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
                                            {{0.001, 0.001}, {0.001, 1}, {1, 1}, {1, 0.001}}}); }, 0.01},
        {"holes apart and two holes near each other", [](FaceModel& m) {
             return plane_polyline_face(m, {{{0, 0}, {10, 0}, {10, 4}, {0, 4}},
                                            {{1, 1}, {1, 2}, {2, 2}, {2, 1}},
                                            {{4, 1}, {4, 2}, {5, 2}, {5, 1}},
                                            {{5.001, 1}, {5.001, 2}, {6, 2}, {6, 1}},
                                            {{8, 1}, {8, 2}, {9, 2}, {9, 1}}}); }, 0.01},
        {"coarse arc over the corner of a hole", [](FaceModel& m) {
             // The outer loop's arc is sampled in three chords of 20 degrees; the hole's
             // corner H lies 0.07 under the arc but 0.09 above its first chord.
             m.add_surface(GCO_PLANE, create_plane(-1));
             const double o[3] = {0, 0, 0};
             const double ax = 10 * std::cos(PI / 3), ay = 10 * std::sin(PI / 3);
             const int a = m.add_vertex(ax, ay, 0), b = m.add_vertex(-ax, ay, 0), c = m.add_vertex(-ax, 0, 0),
                       d = m.add_vertex(ax, 0, 0);
             const int arc = add_shared_edge(m, GCO_CONIC, make_arc(o, 10, PI / 3, 2 * PI / 3), a, b);
             const int bc = add_shared_edge(m, GCO_STRING, make_string({-ax, ay, 0, -ax, 0, 0}), b, c);
             const int cd = add_shared_edge(m, GCO_STRING, make_string({-ax, 0, 0, ax, 0, 0}), c, d);
             const int da = add_shared_edge(m, GCO_STRING, make_string({ax, 0, 0, ax, ay, 0}), d, a);
             const int h = m.add_vertex(3.5, 9.3, 0), k = m.add_vertex(4.2, 8.5, 0), l = m.add_vertex(2.8, 8.5, 0);
             const int hk = add_shared_edge(m, GCO_STRING, make_string({3.5, 9.3, 0, 4.2, 8.5, 0}), h, k);
             const int kl = add_shared_edge(m, GCO_STRING, make_string({4.2, 8.5, 0, 2.8, 8.5, 0}), k, l);
             const int lh = add_shared_edge(m, GCO_STRING, make_string({2.8, 8.5, 0, 3.5, 9.3, 0}), l, h);
             return m.add_face({{{arc, 1}, {bc, 1}, {cd, 1}, {da, 1}}, {{hk, 1}, {kl, 1}, {lh, 1}}}); }, 20.0},
        {"edges close together", [](FaceModel& m) {
             // The face is at most 0.0005 high, a twentieth of the tolerance, and its upper side
             // dips to 0.0002 in the middle.
             return plane_polyline_face(m, {{{0, 0}, {4, 0}, {4, 0.0005}, {2, 0.0002}, {0, 0.0005}}}); }, 0.01},
        {"coarse arc over a point just below it", [](FaceModel& m) {
             // The arc's chords pass below the corner C, which lies 0.1 under the arc.
             m.add_surface(GCO_PLANE, create_plane(-1));
             const double o[3] = {0, 0, 0};
             // With chords of 20 degrees the middle one lies at y = 10 * cos(10 degrees) = 9.848
             // while C is at 9.9, so without refinement it would cut both straight edges near C.
             const double ax = 10 * std::cos(PI / 3), ay = 10 * std::sin(PI / 3);
             const int a = m.add_vertex(ax, ay, 0), b = m.add_vertex(-ax, ay, 0), c = m.add_vertex(0, 9.9, 0);
             const int arc = add_shared_edge(m, GCO_CONIC, make_arc(o, 10, PI / 3, 2 * PI / 3), a, b);
             const int bc = add_shared_edge(m, GCO_STRING, make_string({-ax, ay, 0, 0, 9.9, 0}), b, c);
             const int ca = add_shared_edge(m, GCO_STRING, make_string({0, 9.9, 0, ax, ay, 0}), c, a);
             return m.add_face({{{arc, 1}, {bc, 1}, {ca, 1}}}); }, 20.0},
        {"coarse curved edges on a cylinder", [](FaceModel& m) {
             m.add_surface(GCO_PSURFACE, make_cylinder_patch(1, 2.0, 3.0));
             const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
             const int a = m.add_vertex(2, 0, 0), b = m.add_vertex(0, 2, 0), c = m.add_vertex(2, 0, 3),
                       d = m.add_vertex(0, 2, 3);
             const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(o, 2, 0, PI / 2), a, b);
             const int right = add_shared_edge(m, GCO_STRING, make_string({0, 2, 0, 0, 2, 3}), b, d);
             const int top = add_shared_edge(m, GCO_CONIC, make_arc(c3, 2, 0, PI / 2), c, d);
             const int left = add_shared_edge(m, GCO_STRING, make_string({2, 0, 3, 2, 0, 0}), c, a);
             // The top arc is made from c to d but the loop passes it from d to c, hence the
             // direction -1; the corners follow in the order a, b, d, c.
             return m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}}); }, 0.2},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceModel m;
        int f = c.make(m);
        int s = make_solid(m, f);
        ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        facet_tol_restore keep;
        // The tolerance reaches the grid build through the global facet_tol and not as an
        // argument, so it must be set before that call.
        facet_tol = c.tol;
        ASSERT_EQ(build_ogl_face_grid(m.entries(), s), 0);
        EXPECT_EQ(boundary_crossings(m.entries(), s), 0);
        facet_tol = c.tol;
    }
}
