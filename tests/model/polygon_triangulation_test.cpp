// Triangulation of planar facets: quadrilateral splits, concave loops, holes, clean-up of
// near-coincident points and failures, checked by area and orientation of the triangles.
#include "model/polygon_triangulation.h"

#include "model/message_printers.h"
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double UP[3] = {0, 0, 1};

struct polygon {
    std::vector<double> verts;   // x, y, z per vertex (z = 0)
    std::vector<int> loops;      // count, indices per loop
    int nloops = 0;

    void add_loop(const std::vector<std::pair<double, double>>& pts)
    {
        loops.push_back(static_cast<int>(pts.size()));
        for (const auto& p : pts) {
            loops.push_back(static_cast<int>(verts.size() / 3));
            verts.push_back(p.first);
            verts.push_back(p.second);
            verts.push_back(0);
        }
        ++nloops;
    }
    int nverts() const { return static_cast<int>(verts.size() / 3); }
};

double signed_area(const polygon& p, const triangle_indices& t)
{
    const double* a = &p.verts[3 * t[0]];
    const double* b = &p.verts[3 * t[1]];
    const double* c = &p.verts[3 * t[2]];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

double loop_area(const std::vector<std::pair<double, double>>& pts)
{
    double area = 0;
    for (size_t k = 0; k < pts.size(); ++k) {
        const auto& a = pts[k];
        const auto& b = pts[(k + 1) % pts.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return 0.5 * area;
}

// Every triangle keeps the loop's (anticlockwise) orientation and together they cover the area.
void expect_covers(const polygon& p, const std::vector<triangle_indices>& tris, double area, size_t count)
{
    ASSERT_EQ(count, tris.size());
    double sum = 0;
    for (const auto& t : tris) {
        double a = signed_area(p, t);
        EXPECT_GT(a, 0) << t[0] << " " << t[1] << " " << t[2];
        sum += a;
    }
    EXPECT_NEAR(area, sum, 1e-9);
}

TEST(PolygonTriangulation, SquareSplitsThroughItsThirdPoint)
{
    polygon p;
    p.add_loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    std::vector<triangle_indices> tris;
    ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
    ASSERT_EQ(2u, tris.size());
    EXPECT_EQ((triangle_indices{0, 1, 2}), tris[0]);
    EXPECT_EQ((triangle_indices{2, 3, 0}), tris[1]);
}

TEST(PolygonTriangulation, QuadrilateralSplitsThroughItsSmallestTurn)
{
    // A kite whose sharpest corner is P0: the smallest turn is at P2 (opposite, obtuse ... )
    // P1 is a reflex-free flat-ish corner: the diagonal runs through P1 and P3.
    polygon p;
    p.add_loop({{0, 0}, {2, 0.1}, {4, 0}, {2, 3}});
    std::vector<triangle_indices> tris;
    ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
    ASSERT_EQ(2u, tris.size());
    EXPECT_EQ((triangle_indices{3, 0, 1}), tris[0]);
    EXPECT_EQ((triangle_indices{1, 2, 3}), tris[1]);
}

TEST(PolygonTriangulation, ConcaveLoopsAreCutInside)
{
    const std::vector<std::vector<std::pair<double, double>>> loops = {
        {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}},                     // L shape
        {{0, 0}, {5, 0}, {5, 5}, {4, 5}, {4, 1}, {1, 1}, {1, 5}, {0, 5}},     // U shape
        {{0, 0}, {2, 1}, {4, 0}, {3, 2}, {4, 4}, {2, 3}, {0, 4}, {1, 2}},     // star
        {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},     // comb tooth
    };
    for (const auto& loop : loops) {
        polygon p;
        p.add_loop(loop);
        std::vector<triangle_indices> tris;
        ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
        expect_covers(p, tris, loop_area(loop), loop.size() - 2);
    }
}

TEST(PolygonTriangulation, HolesAreKeptOut)
{
    // An outer square of m = 4 points with holes of h points gives m + sum(h) triangles.
    struct hole_case {
        std::vector<std::vector<std::pair<double, double>>> holes;
    };
    const hole_case cases[] = {
        {{{{1, 1}, {1, 2}, {2, 2}, {2, 1}}}},                                   // square hole (clockwise)
        {{{{4, 4}, {5, 6}, {6, 4}}}},                                           // triangle hole
        {{{{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{6, 6}, {6, 8}, {8, 8}, {8, 6}}}}, // two holes
        {{{{1, 4}, {2, 5}, {3, 4}}, {{5, 4}, {6, 5}, {7, 4}}, {{3, 7}, {4, 8}, {5, 7}}}},
    };
    const std::vector<std::pair<double, double>> outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const hole_case& c : cases) {
        polygon p;
        p.add_loop(outer);
        double area = loop_area(outer);
        size_t points = outer.size();
        for (const auto& h : c.holes) {
            p.add_loop(h);
            area += loop_area(h);   // holes run clockwise: negative area
            points += h.size();
        }
        std::vector<triangle_indices> tris;
        ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
        expect_covers(p, tris, area, points + 2 * c.holes.size() - 2);
    }
}

TEST(PolygonTriangulation, RepeatedAndNearCoincidentPointsAreMerged)
{
    // The first index repeated at the end, and a point 1e-9 from its neighbour.
    polygon p;
    p.add_loop({{0, 0}, {2, 0}, {2, 1e-9}, {2, 2}, {0, 2}});
    p.loops.push_back(0);
    p.loops[0] = 6;
    std::vector<triangle_indices> tris;
    ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
    expect_covers(p, tris, 4.0, 2);
}

TEST(PolygonTriangulation, FacetsThatCannotBeFramedAreRefused)
{
    polygon two;
    two.add_loop({{0, 0}, {1, 0}});
    std::vector<triangle_indices> tris;
    EXPECT_EQ(1, triangulate_facet(two.verts.data(), two.nverts(), UP, two.nloops, two.loops.data(), tris));
    polygon bad_index;
    bad_index.add_loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    bad_index.loops[3] = 99;
    EXPECT_EQ(1, triangulate_facet(bad_index.verts.data(), bad_index.nverts(), UP, 1, bad_index.loops.data(), tris));
    polygon all_same;
    all_same.add_loop({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}});
    EXPECT_EQ(1, triangulate_facet(all_same.verts.data(), all_same.nverts(), UP, 1, all_same.loops.data(), tris));
    EXPECT_TRUE(tris.empty());
}

TEST(PolygonTriangulation, ZeroWidthSliverGivesNoTriangles)
{
    facet_tol = 0.01;
    std::vector<double> pts = {0, 0, 1, 0, 2, 0, 3, 0, 2, 0.00001, 1, 0.00001};
    std::vector<int> idx = {0, 1, 2, 3, 4, 5};
    std::vector<triangle_indices> tris;
    EXPECT_EQ(0, triangulate_loop(6, pts, idx, tris));
    facet_tol = 0;
}

TEST(PolygonTriangulation, ClockwiseLoopHasNoValidCut)
{
    FILE* capture = std::tmpfile();
    FILE* saved = progress_stream;
    progress_stream = capture;
    std::vector<double> pts = {0, 0, 0, 1, 1, 2, 2, 1, 2, 0};   // clockwise pentagon
    std::vector<int> idx = {0, 1, 2, 3, 4};
    std::vector<triangle_indices> tris;
    EXPECT_EQ(-1, triangulate_loop(5, pts, idx, tris));
    std::fflush(capture);
    std::rewind(capture);
    char line[200] = {};
    ASSERT_NE(nullptr, std::fgets(line, sizeof line, capture));
    EXPECT_STREQ("Error in triangulation - cannot find valid cut\n", line);
    progress_stream = saved;
    std::fclose(capture);
}

TEST(PolygonTriangulation, RegularPolygonsOfManySides)
{
    for (int n : {5, 6, 7, 12, 50, 200}) {
        std::vector<std::pair<double, double>> loop;
        for (int k = 0; k < n; ++k) {
            double a = 2 * M_PI * k / n;
            loop.push_back({std::cos(a), std::sin(a)});
        }
        polygon p;
        p.add_loop(loop);
        std::vector<triangle_indices> tris;
        ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris));
        // The area of a regular n-gon inscribed in the unit circle.
        expect_covers(p, tris, 0.5 * n * std::sin(2 * M_PI / n), static_cast<size_t>(n - 2));
    }
}

TEST(PolygonTriangulation, RandomStarShapedLoopsWithAHole)
{
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65536.0;
    };
    for (int trial = 0; trial < 300; ++trial) {
        int n = 5 + trial % 40;
        std::vector<std::pair<double, double>> loop;
        for (int k = 0; k < n; ++k) {
            double a = 2 * M_PI * (k + 0.4 * next()) / n;
            double r = 2 + 3 * next();   // at least 2: the hole of radius 1 stays inside
            loop.push_back({r * std::cos(a), r * std::sin(a)});
        }
        polygon p;
        p.add_loop(loop);
        double area = loop_area(loop);
        size_t expected = loop.size() - 2;
        if (trial % 2) {
            std::vector<std::pair<double, double>> hole;
            for (int k = 0; k < 6; ++k) {
                double a = -2 * M_PI * k / 6;
                hole.push_back({std::cos(a), std::sin(a)});
            }
            p.add_loop(hole);
            area += loop_area(hole);
            expected += hole.size() + 2;
        }
        std::vector<triangle_indices> tris;
        ASSERT_EQ(0, triangulate_facet(p.verts.data(), p.nverts(), UP, p.nloops, p.loops.data(), tris)) << trial;
        expect_covers(p, tris, area, expected);
    }
}

// A round hole of n points (clockwise) whose leftmost point is exactly (u, v).
std::vector<std::pair<double, double>> round_hole(double u, double v, double radius, int n = 46)
{
    std::vector<std::pair<double, double>> hole = {{u, v}};
    for (int k = 1; k < n; ++k) {
        const double a = M_PI - 2 * M_PI * k / n;
        hole.push_back({u + radius + radius * std::cos(a), v + radius * std::sin(a)});
    }
    return hole;
}

// A slot (clockwise hexagon) of the given length and height whose leftmost point is (u, v).
std::vector<std::pair<double, double>> slot_hole(double u, double v, double length, double height)
{
    const double h = height / 2;
    return {{u, v}, {u + h, v + h}, {u + length - h, v + h}, {u + length, v}, {u + length - h, v - h}, {u + h, v - h}};
}

TEST(PolygonTriangulation, HoleBridgesSharingAPointOrAColumnNeverCross)
{
    // Holes joined in (u, v) as the facetter joins them, with and without its level-edge
    // rules: every merged loop must be cut whole, its triangles covering the outer loop
    // less the holes.
    struct bridge_case {
        const char* name;
        std::vector<std::pair<double, double>> outer;
        std::vector<std::vector<std::pair<double, double>>> holes;
    };
    const std::vector<std::pair<double, double>> plate = {{0, 1.5}, {75, 1.5}, {75, 26}, {0, 26}};
    // Leftmost u of holes in one column, apart by rounding only (1e-16 steps).
    auto column = [](double v, int steps) { return round_hole(0.8814606876975 + steps * 1e-16, v, 0.42); };
    const bridge_case cases[] = {
        // The second hole's ray meets the first one's bridge to the plate's corner: its own
        // bridge must leave that corner before the first one.
        {"second_bridge_above_the_first", plate, {slot_hole(5.5, 13, 12, 4), round_hole(22.75, 17.5, 1.25)}},
        {"second_bridge_below_the_first", plate, {slot_hole(5.5, 20, 12, 4), round_hole(22.75, 10, 1.25)}},
        {"three_bridges_to_one_corner", plate,
         {slot_hole(5.5, 13, 12, 4), round_hole(22.75, 17.5, 1.25), round_hole(40, 21, 1)}},
        {"column_of_holes_level_in_u", {{0, 4}, {27, 4}, {27, 35}, {0, 35}},
         {column(33.7, 11), column(28.9, -7), column(24.1, 6), column(19.3, 103), column(14.5, 57), column(10.3, 42)}},
        // The second hole's ray touches the first one's top corner from below, the corner's
        // arriving edge met first: the bridge must end at the corner, not at the point below
        // it, whose bridge would cross the corner's leaving edge.
        {"ray_touching_a_corner_from_below", {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{{3, 6}, {4, 5}, {3, 4}, {2, 5}}, {{5, 6}, {5, 8}, {7, 8}, {7, 6}}}},
    };
    for (const bridge_case& c : cases) {
        for (bool level_edge_rule : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (level_edge_rule ? " with level-edge rules" : ""));
            polygon p;
            p.add_loop(c.outer);
            double area = loop_area(c.outer);
            polygon_loops loops;
            auto add = [&](const std::vector<std::pair<double, double>>& l) {
                loops.loop_start.push_back(static_cast<int>(loops.indices.size()));
                loops.loop_count.push_back(static_cast<int>(l.size()));
                for (const auto& q : l) {
                    loops.indices.push_back(static_cast<int>(loops.indices.size()));
                    loops.points.push_back(q.first);
                    loops.points.push_back(q.second);
                }
            };
            add(c.outer);
            size_t points = c.outer.size();
            for (const auto& h : c.holes) {
                p.add_loop(h);
                add(h);
                area += loop_area(h);
                points += h.size();
            }
            join_polygon_holes(loops, level_edge_rule);
            ASSERT_EQ(loops.loop_count.size(), 1u);
            std::vector<triangle_indices> tris;
            const int n = loops.loop_count[0];
            ASSERT_EQ(triangulate_loop(n, loops.points, loops.indices, tris), 0);
            expect_covers(p, tris, area, points + 2 * c.holes.size() - 2);
        }
    }
}

TEST(PolygonTriangulation, TiltedFacetUsesItsOwnPlane)
{
    // A square with a square hole in the plane x + z = 0, normal (1, 0, 1).
    std::vector<double> verts;
    std::vector<int> loops = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
    const double outer[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const double hole[4][2] = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
    for (const auto& q : outer) verts.insert(verts.end(), {q[0], q[1], -q[0]});
    for (const auto& q : hole) verts.insert(verts.end(), {q[0], q[1], -q[0]});
    const double normal[3] = {1, 0, 1};
    std::vector<triangle_indices> tris;
    ASSERT_EQ(0, triangulate_facet(verts.data(), 8, normal, 2, loops.data(), tris));
    ASSERT_EQ(8u, tris.size());
    // The plane is tilted by 45 degrees: its area is sqrt(2) times the area seen from above,
    // and every triangle's normal points along the facet normal.
    double area = 0;
    for (const auto& t : tris) {
        const double* a = &verts[3 * t[0]];
        const double* b = &verts[3 * t[1]];
        const double* c = &verts[3 * t[2]];
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0);
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    EXPECT_NEAR(12 * std::sqrt(2.0), area, 1e-9);
}

}  // namespace
