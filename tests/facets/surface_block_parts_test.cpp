// The steps of facetting a surface block, each on small hand-made inputs with known answers.
#include "facets/block_boundary.h"
#include "facets/block_triangulation.h"
#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "facets/facet_face_fixture.h"
#include "facets/facet_points.h"
#include "facets/facet_tracing.h"
#include "facets/facet_work_records.h"
#include "facets/grid_crossings.h"
#include "facets/surface_block_facets.h"

#include "brep/validate/face_curvelist.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"
#include "model/ogl_fsurf.h"
#include "model/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A surface block with a grid of the given values (no loops).
struct grid_block {
    std::vector<double> u, v;
    ogl_surface_block b{};
    grid_block(std::vector<double> us, std::vector<double> vs) : u(std::move(us)), v(std::move(vs))
    {
        b.nuvals = static_cast<int>(u.size());
        b.nvvals = static_cast<int>(v.size());
        b.uvals = u.data();
        b.vvals = v.data();
        b.dirn = 1;
    }
};

// A boundary of one or more loops of (u, v) points, each with one edge use per point.
struct hand_boundary {
    ogl_boundary b;
    std::vector<int32_t> edge_list;
    explicit hand_boundary(const std::vector<std::vector<std::pair<double, double>>>& loops)
    {
        init_ogl_boundary(&b);
        int n = 0;
        for (const auto& l : loops) n += static_cast<int>(l.size());
        b.capacity = n + 20;
        b.points = static_cast<double*>(std::malloc(sizeof(double) * 2 * b.capacity));
        b.marks = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (b.capacity + 1)));
        b.ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (b.capacity + 1)));
        b.starts = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
        int k = 0;
        for (const auto& l : loops)
            for (size_t i = 0; i < l.size(); ++i, ++k) {
                b.points[2 * k] = l[i].first;
                b.points[2 * k + 1] = l[i].second;
                b.marks[k] = i == 0 ? -1 : 1;
                b.ids[k] = k;
                b.starts[k] = i == 0 ? -k : k;
            }
        b.npoints = b.nuses = n;
        for (int j = 0; j < n; ++j) edge_list.push_back(100 + j);
        for (int j = 0; j < n; ++j) edge_list.push_back(j);
        double area = 0;
        for (const auto& l : loops)
            for (size_t i = 0; i < l.size(); ++i) {
                const auto& p = l[i == 0 ? l.size() - 1 : i - 1];
                area += (l[i].first - p.first) * (l[i].second + p.second);
            }
        b.area = area;
    }
    ~hand_boundary() { free_ogl_boundary(&b); }
    std::pair<double, double> point(int k) const { return {b.points[2 * k], b.points[2 * k + 1]}; }
};

}  // namespace

TEST(BlockBoundary, GridRangeBracketsTheSegment)
{
    grid_block g({0, 1, 2, 3, 4}, {0, 1, 2});
    int iu0, iu1, jv0, jv1;
    const double seg[4] = {1.5, 0.5, 2.5, 1.5};
    find_ogl_grid_range(&g.b, seg, &iu0, &iu1, &jv0, &jv1);
    EXPECT_EQ(iu0, 1);
    EXPECT_EQ(iu1, 3);
    EXPECT_EQ(jv0, 0);
    EXPECT_EQ(jv1, 2);
}

TEST(BlockBoundary, ClockwiseLoopIsTurnedKeepingItsFirstPoint)
{
    hand_boundary h({{{0, 0}, {0, 1}, {1, 1}, {1, 0}}});
    EXPECT_GT(h.b.area, 0);
    EXPECT_EQ(orient_ogl_boundary(&h.b, h.edge_list.data()), -1);
    const std::vector<std::pair<double, double>> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(h.point(k), expected[k]);
    // Edge uses in reverse order: use j now covers the former use 3 - j.
    EXPECT_EQ(h.edge_list[0], 103);
    EXPECT_EQ(h.edge_list[3], 100);
    EXPECT_EQ(std::abs(h.b.starts[1]), 1);

    hand_boundary ok({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0.5, 0.5}, {0.5, 1}, {1, 1}, {1, 0.5}}});
    EXPECT_EQ(orient_ogl_boundary(&ok.b, ok.edge_list.data()), 1);
    EXPECT_EQ(ok.point(1), std::make_pair(2.0, 0.0));
}

TEST(BlockBoundary, FigureOfEightLosesItsLobe)
{
    // Segments 0-1 and 3-4 cross at (1, 1); the lobe 2, 3 between them goes.
    hand_boundary h({{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {-1, 1}}});
    cut_ogl_boundary_loops(&h.b, 1, h.edge_list.data());
    ASSERT_EQ(h.b.npoints, 4);
    EXPECT_NEAR(h.point(1).first, 1, 1e-12);
    EXPECT_NEAR(h.point(1).second, 1, 1e-12);
    EXPECT_EQ(h.point(2), std::make_pair(0.0, 2.0));
}

TEST(GridCrossings, NearlyParallelSegmentsGiveNoParameters)
{
    const double P0[2] = {0, 0}, P1[2] = {1, 0}, Q0[2] = {0, 1}, Q1[2] = {1, 1.0000001};
    double s, t, X;
    intersect_ogl_uv_segments(P0, P1, Q0, Q1, &s, &t, &X);
    EXPECT_EQ(s, -10);
    EXPECT_EQ(t, -10);
    EXPECT_EQ(X, 0);
    const double A0[2] = {0, 0}, A1[2] = {2, 2}, B0[2] = {0, 2}, B1[2] = {2, 0};
    intersect_ogl_uv_segments(A0, A1, B0, B1, &s, &t, &X);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.5);
}

TEST(GridCrossings, SnapWindowShrinksBetweenClosePoints)
{
    // Two points of equal v 0.004 apart in u: the u window 0.01 becomes 0.0036.
    const double points[6] = {0.5, 0.5, 0.504, 0.5, 0.9, 0.1};
    const int32_t marks[4] = {-1, 1, 1, -1};
    double tu = 0.005, tv = 0.005;
    fit_ogl_snap_tolerances(points, 3, marks, &tu, &tv);
    EXPECT_NEAR(tu, 0.0018, 1e-12);
    EXPECT_NEAR(tv, 0.005, 1e-12);
}

TEST(GridCrossings, CrossingsCarrySenseAndChainAlongTheBoundary)
{
    grid_block g({0, 1, 2, 3}, {0, 1, 2, 3});
    // An anticlockwise square that crosses the inner grid lines.
    std::vector<double> pts = {0.5, 0.3, 2.5, 0.3, 2.5, 2.6, 0.5, 2.6};
    const int32_t marks[5] = {-1, 1, 1, 1, -1};
    ogl_crossing_list list;
    init_ogl_crossing_list(&list, nullptr, 0);
    ASSERT_EQ(intersect_ogl_boundary_grid(&g.b, pts.data(), 4, marks, 0.02, 0.02, &list), 0);
    EXPECT_EQ(list.nsnapped, 0);
    int u_lines = 0, v_lines = 0;
    for (int r = 0; r < list.count; ++r) {
        const ogl_crossing& c = list.items[r];
        int i, j, type;
        decode_ogl_line_number(c.num, g.b.nvvals, &i, &j, &type);
        if (c.seg == 0 && type == 0) {
            EXPECT_EQ(c.crossing_sense, 1);   // +u across a constant-u line
            ++u_lines;
        }
        if (c.seg == 1 && type == 1) {
            EXPECT_EQ(c.crossing_sense, -1);  // +v across a constant-v line
            ++v_lines;
        }
        if (r > 0 && list.items[r - 1].seg == c.seg) {
            EXPECT_LT(list.items[r - 1].seg_param, c.seg_param);
            EXPECT_NEAR(c.prev_du, c.u - list.items[r - 1].u, 1e-12);
            EXPECT_NEAR(c.prev_dv, c.v - list.items[r - 1].v, 1e-12);
        }
    }
    EXPECT_EQ(u_lines, 2);
    EXPECT_EQ(v_lines, 2);
    free_ogl_crossing_list(&list);
}

TEST(GridCrossings, RecordArrayGrowsPastItsEstimate)
{
    grid_block g({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // A zig-zag across many lines, far more crossings than the two records given.
    std::vector<double> pts;
    for (int k = 0; k < 10; ++k) {
        pts.push_back(0.5 + k);
        pts.push_back(k % 2 ? 9.5 : 0.5);
    }
    std::vector<int32_t> marks(11, 1);
    marks[0] = -1;
    marks[10] = -1;
    ogl_crossing* two = static_cast<ogl_crossing*>(std::malloc(2 * sizeof(ogl_crossing)));
    ogl_crossing_list list;
    init_ogl_crossing_list(&list, two, 2);
    ASSERT_EQ(intersect_ogl_boundary_grid(&g.b, pts.data(), 10, marks.data(), 0.02, 0.02, &list), 0);
    EXPECT_GT(list.count, 2);
    EXPECT_LE(list.count, list.capacity);
    free_ogl_crossing_list(&list);
}

TEST(FacetPoints, CrossingSidesFollowTheBoundaryDirection)
{
    // Square anticlockwise; a crossing inside the bottom segment (moving +u).
    const double pts[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    const int32_t marks[5] = {-1, 1, 1, 1, -1};
    int below = 0, above = 0;
    ogl_crossing_side(pts, marks, 4, 0, 0.5, &below, &above);
    EXPECT_EQ(below, -1);
    EXPECT_EQ(above, 1);
    ogl_crossing_side(pts, marks, 4, 2, 0.5, &below, &above);   // the top, moving -u
    EXPECT_EQ(below, 1);
    EXPECT_EQ(above, -1);
    // At the vertex (2, 0): arriving +u, leaving +v (du' > 0, du = 0, dv > 0).
    ogl_crossing_side(pts, marks, 4, 1, 0, &below, &above);
    EXPECT_EQ(below, -1);
    EXPECT_EQ(above, 0);
}

TEST(FacetPoints, PointStoreAndRecordGrowTogether)
{
    ogl_point_store store;
    ASSERT_EQ(alloc_ogl_point_store(&store, 4, 2, 10), 0);
    ogl_fsurf fs;
    init_ogl_fsurf(&fs);
    ASSERT_EQ(init_ogl_fsurf_points(&fs, 4), 0);
    store.npoints = fs.npoints = 3;
    ASSERT_EQ(reserve_ogl_points(&store, &fs, 5), 0);
    EXPECT_EQ(store.max_points, 4 + 10);      // below the step: grows by the step
    EXPECT_EQ(fs.max_points, store.max_points);
    ASSERT_EQ(reserve_ogl_points(&store, &fs, 30), 0);
    EXPECT_EQ(store.max_points, 14 + 10 + 30);
    free_ogl_point_store(&store);
    free_ogl_fsurf(&fs);
}

TEST(FacetPoints, SmallTriangleInsideOneCellIsOneFacet)
{
    // Boundary points with cell codes of the lower triangle of cell (0, 0) of a 2 x 2 grid.
    const int n = 3;
    std::vector<int32_t> catids = {4, 5, 6, 0, 0, 0, -1};
    const int32_t marks[4] = {-1, 1, 1, -1};
    find_single_triangle_boundary(catids.data(), marks, n, 2);
    EXPECT_EQ(catids[2 * n], 1);
    // A hole in one triangle behind a loop that crosses lines gives flag 2.
    std::vector<int32_t> two = {0, 1, 2, 3, 4, 5, -2, -5, 0, 0, 0, 0, -1};
    const int32_t marks2[7] = {-1, 1, 1, -1, 1, 1, -1};
    find_single_triangle_boundary(two.data(), marks2, 6, 3);
    EXPECT_EQ(two[12], 2);
}

TEST(CoincidentCrossings, PairOnAConstantVPieceIsOrdered)
{
    std::vector<double> cells(25 * 4, 1.0);
    ogl_crossing x[2] = {};
    for (ogl_crossing& c : x) {
        c.num = 3 * 1 + 1;
        c.line_param = 0.5;
    }
    x[0].catid = 10;
    x[1].catid = 11;
    x[0].next_du = 1;
    x[0].next_dv = 1;
    x[0].prev_du = 1;
    x[0].prev_dv = 1;
    x[1].next_du = 1;
    x[1].next_dv = -1;
    x[1].prev_du = -1;
    x[1].prev_dv = 1;
    int nsnapped = 2, count = 2;
    order_coincident_crossings(x, &nsnapped, &count, cells.data(), 3);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(x[0].line_param, 0.5 - 1.5e-6, 1e-12);
    EXPECT_EQ(x[0].catid, 11);
    EXPECT_EQ(x[1].line_param, 0.5);
}

TEST(FacetTracing, InOutAtACrossing)
{
    const double along_u[2] = {1, 0};
    // Boundary going up (+v) across the walk along +u: the face lies to the left (-u).
    const double up[2] = {0, 1};
    EXPECT_EQ(line_inout(along_u, up, up), -1);
    const double down[2] = {0, -1};
    EXPECT_EQ(line_inout(along_u, down, down), 1);
    // Walking along the boundary's own direction counts as entering.
    EXPECT_EQ(line_inout(along_u, along_u, along_u), 1);
}

TEST(FacetTracing, PointInsideAProjectedOutline)
{
    ogl_point_store store;
    ASSERT_EQ(alloc_ogl_point_store(&store, 8, 1, 4), 0);
    const double p[5][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}};
    std::memcpy(store.points, p, sizeof p);
    store.npoints = 5;
    const double C[3] = {0, 0, 0}, E1[3] = {1, 0, 0}, E2[3] = {0, 1, 0};
    const double poly[10] = {0, 0, 4, 0, 4, 4, 0, 4, 0, 0};
    EXPECT_EQ(point_in_facet_polygon(poly, 4, &store, C, E1, E2, 4), 1);
    store.points[12] = 5;   // point 4 moved to (5, 1)
    EXPECT_EQ(point_in_facet_polygon(poly, 4, &store, C, E1, E2, 4), 0);
    free_ogl_point_store(&store);
}

TEST(BlockTriangulation, HolesAreBridgedWithTheLevelEdgeRule)
{
    // Outer square and a square hole; the hole's leftmost points level with a square corner.
    polygon_loops loops;
    const double outer[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    const double hole[8] = {1, 1, 1, 2, 2, 2, 2, 1};
    for (int k = 0; k < 4; ++k) {
        loops.points.push_back(outer[2 * k]);
        loops.points.push_back(outer[2 * k + 1]);
        loops.indices.push_back(k);
    }
    for (int k = 0; k < 4; ++k) {
        loops.points.push_back(hole[2 * k]);
        loops.points.push_back(hole[2 * k + 1]);
        loops.indices.push_back(4 + k);
    }
    loops.loop_start = {0, 4};
    loops.loop_count = {4, 4};
    join_polygon_holes(loops, true);
    ASSERT_EQ(loops.loop_count.size(), 1u);
    EXPECT_EQ(loops.loop_count[0], 10);   // 4 + 4 + the two bridge ends
    std::vector<triangle_indices> triangles;
    int n = loops.loop_count[0];
    ASSERT_EQ(triangulate_loop(n, loops.points, loops.indices, triangles), 0);
    EXPECT_EQ(triangles.size(), 8u);   // m + h triangles
}

TEST(BlockTriangulation, FailingFacetsCostErrorPoints)
{
    // Facets whose loops cannot be cut (clockwise convex loops): one makes the triangulation
    // partial (1), ten cost the 50 error points that stop it (-1).
    for (const auto& [failing, expected] : {std::pair<int, int>{1, 1}, {10, -1}}) {
        SCOPED_TRACE(failing);
        ogl_fsurf fs;
        init_ogl_fsurf(&fs);
        ASSERT_EQ(init_ogl_fsurf_points(&fs, 5), 0);
        const double uv[10] = {0, 0, 0, 1, 1, 1, 1, 0, 0.5, -0.2};
        std::memcpy(fs.uv, uv, sizeof uv);
        std::memset(fs.points, 0, sizeof(double) * 15);
        fs.npoints = 5;
        fs.facets = static_cast<ogl_facet*>(std::calloc(failing, sizeof(ogl_facet)));
        fs.max_facets = failing;
        for (int f = 0; f < failing; ++f) {
            fs.facets[f].nloops = 1;
            fs.facets[f].loops = static_cast<int32_t*>(std::malloc(6 * sizeof(int32_t)));
            const int32_t loop[6] = {5, 0, 1, 2, 3, 4};
            std::memcpy(fs.facets[f].loops, loop, sizeof loop);
        }
        fs.nfacets = failing;
        Facet_Tol_Scope scope(1e-3);
        EXPECT_EQ(triangulate_ogl_fsurf_facets(&fs), expected);
        for (int f = 0; f < fs.nfacets; ++f) EXPECT_EQ(fs.facets[f].loops[0], 3);
        free_ogl_fsurf(&fs);
    }
}

TEST(SurfaceBlock, PlaneGridIsTheWidenedFaceBox)
{
    FaceModel m;
    const int f = polygon_face(m, {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}});
    make_solid(m, f);
    make_face_curvelist(m.entries(), f);
    const face* fc = m.face_record(f);
    int32_t nedges[1] = {4};
    std::vector<int32_t> edge_list(8, 0);
    for (int k = 0; k < 4; ++k) edge_list[k] = fc->edgeptr[k];
    ogl_surface_block b{};
    b.surface_id = fc->surfid;
    b.surface_type = GCO_PLANE;
    b.nbounds = 1;
    b.nedges = nedges;
    b.edge_list = edge_list.data();
    ASSERT_EQ(create_ogl_block_grid(m.entries(), 0, &b, 0.01), 0);
    ASSERT_EQ(b.nuvals, 2);
    ASSERT_EQ(b.nvvals, 2);
    EXPECT_NEAR(b.uvals[0], -0.04, 1e-9);
    EXPECT_NEAR(b.uvals[1], 4.04, 1e-9);
    EXPECT_NEAR(b.vvals[0], -0.02, 1e-9);
    EXPECT_NEAR(b.vvals[1], 2.02, 1e-9);
    std::free(b.uvals);
    std::free(b.vvals);
}

TEST(SurfaceBlock, BoundaryIsClampedToPoles)
{
    const double box[4] = {0, 0, 1, 2};
    double pts[6] = {-0.1, -0.1, 1.2, 2.5, 0.5, 1};
    clamp_ogl_boundary_to_poles(1, 2, box, pts, 3);
    EXPECT_EQ(pts[0], 0);      // u below the degenerate start
    EXPECT_EQ(pts[1], -0.1);   // v start not degenerate
    EXPECT_EQ(pts[2], 1.2);    // u end not degenerate
    EXPECT_EQ(pts[3], 2);      // v above the degenerate end
}

TEST(FacetBlock, AppendShiftsIndicesAndSkipsEmptyBlocks)
{
    ogl_fsurf target, block;
    init_ogl_fsurf(&target);
    init_ogl_fsurf(&block);
    ASSERT_EQ(init_ogl_fsurf_points(&block, 3), 0);
    block.npoints = 3;
    EXPECT_EQ(append_ogl_fsurf(&block, &target), 0);
    EXPECT_EQ(target.npoints, 0);   // points without facets are not appended
    block.facets = static_cast<ogl_facet*>(std::calloc(1, sizeof(ogl_facet)));
    block.max_facets = block.nfacets = 1;
    block.facets[0].nloops = 1;
    block.facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    const int32_t loop[4] = {3, 0, 1, 2};
    std::memcpy(block.facets[0].loops, loop, sizeof loop);
    std::memset(block.points, 0, 9 * sizeof(double));
    std::memset(block.uv, 0, 6 * sizeof(double));
    ASSERT_EQ(append_ogl_fsurf(&block, &target), 0);
    EXPECT_EQ(target.max_points, 3);
    EXPECT_EQ(target.max_facets, 1);
    block.facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    std::memcpy(block.facets[0].loops, loop, sizeof loop);
    ASSERT_EQ(append_ogl_fsurf(&block, &target), 0);
    EXPECT_EQ(target.npoints, 6);
    EXPECT_EQ(target.facets[1].loops[1], 3);
    EXPECT_EQ(target.facets[1].loops[3], 5);
    free_ogl_fsurf(&block);
    free_ogl_fsurf(&target);
}

TEST(StandaloneSurfaces, GridBudgetThinsBothDirections)
{
    std::vector<double> u(201), v(101);
    for (int k = 0; k < 201; ++k) u[k] = k;
    for (int k = 0; k < 101; ++k) v[k] = k;
    int nu = 201, nv = 101;
    thin_ogl_surface_grid(u.data(), &nu, v.data(), &nv);
    EXPECT_EQ(nu, 101);
    EXPECT_EQ(nv, 51);
    EXPECT_EQ(u[1], 2);
    EXPECT_EQ(u[100], 200);
    EXPECT_EQ(v[50], 100);
    EXPECT_EQ((2 * nu - 2) * (nv - 1), 10000);
    int small_u = 2, small_v = 2;
    double su[2] = {0, 1}, sv[2] = {0, 1};
    thin_ogl_surface_grid(su, &small_u, sv, &small_v);
    EXPECT_EQ(small_u, 2);
}

TEST(StandaloneSurfaces, WholeRangeOnTheSurface)
{
    FaceModel m;
    const int s = m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(2, 2.0, 3.0));
    for (double tol : {0.05, 0.01}) {
        Facet_Tol_Scope scope(tol);
        ogl_fsurf r;
        init_ogl_fsurf(&r);
        ASSERT_EQ(create_surface_ogl_fsurf(m.entries(), s, &r), 0);
        facet_measure mm = measure_facets(m.entries(), s, r, 1);
        EXPECT_EQ(mm.problem, "");
        EXPECT_LT(mm.max_point_offset, 1e-9);
        EXPECT_NEAR(mm.area, 2 * M_PI * 3, 0.02 * 2 * M_PI * 3);
        EXPECT_GT(mm.min_normal_dot, 0.999);
        free_ogl_fsurf(&r);
    }
}

TEST(StandaloneSurfaces, FacetNormalStaysUpForBadIndices)
{
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    ASSERT_EQ(init_ogl_fsurf_points(&r, 3), 0);
    r.npoints = 3;
    r.facets = static_cast<ogl_facet*>(std::calloc(1, sizeof(ogl_facet)));
    r.nfacets = r.max_facets = 1;
    r.facets[0].loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    const int32_t loop[4] = {3, 0, 1, 7};
    std::memcpy(r.facets[0].loops, loop, sizeof loop);
    r.facets[0].normal[0] = 5;
    set_ogl_facet_normal(&r, 0);
    EXPECT_EQ(r.facets[0].normal[0], 0);
    EXPECT_EQ(r.facets[0].normal[2], 1);
    free_ogl_fsurf(&r);
}

TEST(FacetTracing, FailedTrianglesLeaveTheOthersTraced)
{
    // A 3 x 2 grid wholly inside the face; node (2, 1) carries no catid, so the two
    // triangles of the second cell fail with their message while the first cell's stay.
    grid_block g({0, 1, 2}, {0, 1});
    std::vector<double> cells(2 * OGL_CELL_DOUBLES, 0.0);
    for (int c = 0; c < 2; ++c) {
        double* cell = &cells[c * OGL_CELL_DOUBLES];
        cell[0] = c;
        cell[1] = 1;
        cell[3] = 1;
        cell[15] = cell[24] = 1;
    }
    std::vector<int32_t> corners = {-1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, -1};
    ogl_point_store store;
    ASSERT_EQ(alloc_ogl_point_store(&store, 8, 1, 4), 0);
    ogl_crossing_list list;
    init_ogl_crossing_list(&list, nullptr, 0);
    const int32_t catids[1] = {0};
    const int32_t marks[1] = {-1};
    EXPECT_EQ(trace_grid_facets(&g.b, 0, marks, catids, &list, corners.data(), cells.data(), &store), -1);
    ASSERT_EQ(store.nfacets, 2);
    // Lower triangle (0,0) (1,0) (1,1), then upper (0,0) (1,1) (0,1), in walk order.
    const std::vector<int32_t> lower = {3, 0, 2, 3}, upper = {3, 0, 3, 1};
    EXPECT_EQ(std::vector<int32_t>(store.facets[0].loops, store.facets[0].loops + 4), lower);
    EXPECT_EQ(std::vector<int32_t>(store.facets[1].loops, store.facets[1].loops + 4), upper);
    free_ogl_point_store(&store);
}

// The outline buffer of a walk holds every crossing and boundary point once (plus the
// corners). Damaged crossing records can make an outline longer than that: a single snapped
// record on the first side of the lower triangle that leaves the face both ways, on a loop
// of three boundary points, yet lies inside a boundary segment (a snapped record lies at a
// boundary point) puts its point into the outline twice. The walk goes round the loop once,
// back to its exit, and stops when its outline reaches the end of the buffer (nothing is
// written past it), with its message; the lower triangle gets no facet, the upper one
// stays, and the block is reported as partial.
TEST(FacetTracing, OutlineLongerThanItsBufferStopsTheWalk)
{
    grid_block g({0, 1}, {0, 1});
    std::vector<double> cells(OGL_CELL_DOUBLES, 0.0);
    cells[1] = 1;   // du
    cells[3] = 1;   // dv
    cells[15] = cells[24] = 1;
    std::vector<int32_t> corners = {-1, 0, -1, 1, -1, 2, -1, 3};
    ogl_point_store store;
    ASSERT_EQ(alloc_ogl_point_store(&store, 32, 1, 4), 0);
    ogl_crossing leaving{};
    leaving.num = 1;   // the piece of the first side of the lower triangle
    leaving.seg = 0;
    leaving.catid = 20;
    leaving.seg_param = 0.5;
    leaving.line_param = 0.5;
    leaving.prev_dv = leaving.next_dv = 1;   // both ways across the side: it leaves
    ogl_crossing_list list;
    init_ogl_crossing_list(&list, nullptr, 0);
    ASSERT_EQ(push_ogl_crossing(&list, leaving), 0);
    list.nsnapped = 1;
    const int32_t marks[3] = {-1, 0, 0};
    const int32_t catids[7] = {10, 11, 12, 0, 0, 0, 0};
    ProgressCapture capture;
    EXPECT_EQ(trace_grid_facets(&g.b, 3, marks, catids, &list, corners.data(), cells.data(), &store), -1);
    EXPECT_NE(capture.text().find("Tracing error 206"), std::string::npos) << capture.text();
    ASSERT_EQ(store.nfacets, 1);
    const std::vector<int32_t> upper = {3, 0, 3, 1};
    EXPECT_EQ(std::vector<int32_t>(store.facets[0].loops, store.facets[0].loops + 4), upper);
    free_ogl_crossing_list(&list);
    free_ogl_point_store(&store);
}

TEST(BlockTriangulation, SmoothnessFollowsFullInteriorKnots)
{
    FaceModel m;
    const int c0 = m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(2, 2.0, 3.0));
    const int smooth_patch = m.add_surface(GCO_PSURFACE, psurface_fixtures::make_cylinder_patch(1, 2.0, 3.0));
    const int plane_id = m.add_surface(GCO_PLANE, create_plane(-1));
    int flag = -1;
    ASSERT_EQ(is_surface_smooth(m.entries(), c0, &flag), 0);
    EXPECT_EQ(flag, 0);   // the quarter-circle knot has the full multiplicity 2
    ASSERT_EQ(is_surface_smooth(m.entries(), smooth_patch, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(is_surface_smooth(m.entries(), plane_id, &flag), 0);
    EXPECT_EQ(flag, 1);
}

// A sphere's grid lines at the chord's step keep the chord along each direction, but its
// cells, split along their diagonals, stand about twice the chord off the sphere. The grid
// refinement brings every triangle within the chord (by the closed form: its centroid and
// its sides' midpoints fall short of the radius by at most the chord), also for a grid that
// comes with more nodes than the refinement's node limit.
TEST(SurfaceBlock, RefinedSphereGridKeepsTheChordAcrossItsCells)
{
    const double radius = 3, tol = 0.01, step = std::sqrt(8 * tol / radius);
    FaceModel m;
    const double origin[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, radius, origin));
    // u the latitude, v the longitude.
    std::vector<double> uvals, vvals;
    for (double u = -1.2; u <= 1.2 + 1e-9; u += step) uvals.push_back(u);
    for (double v = 0; v <= 5 + 1e-9; v += step) vvals.push_back(v);
    ogl_surface_block b{};
    b.surface_id = m.surface;
    b.surface_type = GCO_SPHERE;
    b.nuvals = static_cast<int>(uvals.size());
    b.nvvals = static_cast<int>(vvals.size());
    b.uvals = uvals.data();
    b.vvals = vvals.data();
    // Largest distance by which a triangle of the grid's cells stands inside the sphere.
    auto grid_chord = [&](const std::vector<double>& us, const std::vector<double>& vs) {
        auto at = [&](double u, double v, double* p) {
            p[0] = radius * std::cos(u) * std::cos(v);
            p[1] = radius * std::cos(u) * std::sin(v);
            p[2] = radius * std::sin(u);
        };
        auto shortfall = [&](const double* a, const double* b, const double* c) {
            double worst = 0;
            const double* corners[3] = {a, b, c};
            double centroid[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const double* p = corners[k];
                const double* q = corners[(k + 1) % 3];
                const double mid[3] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
                worst = std::fmax(worst, radius - std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]));
                for (int c3 = 0; c3 < 3; ++c3) centroid[c3] += p[c3] / 3;
            }
            const double d = std::sqrt(centroid[0] * centroid[0] + centroid[1] * centroid[1] + centroid[2] * centroid[2]);
            return std::fmax(worst, radius - d);
        };
        double worst = 0;
        for (size_t i = 0; i + 1 < us.size(); ++i)
            for (size_t j = 0; j + 1 < vs.size(); ++j) {
                double p00[3], p10[3], p11[3], p01[3];
                at(us[i], vs[j], p00);
                at(us[i + 1], vs[j], p10);
                at(us[i + 1], vs[j + 1], p11);
                at(us[i], vs[j + 1], p01);
                worst = std::fmax(worst, std::fmax(shortfall(p00, p10, p11), shortfall(p00, p11, p01)));
            }
        return worst;
    };
    ASSERT_GT(grid_chord(uvals, vvals), 1.5 * tol);
    const size_t grid_nodes = uvals.size() * vvals.size();
    for (size_t max_nodes : {OGL_REFINED_GRID_NODES, grid_nodes / 2}) {
        SCOPED_TRACE("node limit " + std::to_string(max_nodes));
        std::vector<double> us, vs;
        ASSERT_EQ(refine_ogl_block_grid(m.entries(), b, tol, max_nodes, us, vs), 0);
        EXPECT_EQ(us.front(), uvals.front());
        EXPECT_EQ(us.back(), uvals.back());
        EXPECT_EQ(vs.front(), vvals.front());
        EXPECT_EQ(vs.back(), vvals.back());
        EXPECT_LT(grid_chord(us, vs), tol);
        EXPECT_LE(us.size() * vs.size(), std::max(max_nodes, 4 * grid_nodes));
    }
}
