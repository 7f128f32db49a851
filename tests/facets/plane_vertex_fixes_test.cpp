/*
 * Exercises the routines that pull vertices and edge points onto the planes of their faces, from
 * the bottom up: a linear solver, the projection of one vertex onto one to three planes, and two
 * passes over work records that move a point only when it lies far enough off. Each test runs a
 * table of rows through one routine. Two of them set the global units_factor and put the old value
 * back.
 */
#include "facets/facet_work_records.h"
#include "facets/plane_vertex_fixes.h"

#include "model/brep_fixture.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Solve3x3, EliminationWithPivotsAndSingularSystems)
{
    struct row {
        double a[3], b[3], c[3], r[3];
        int result;
        double x[3];
    };
    // The arrays a, b and c are the matrix rows, r the right-hand sides: the second system reads y
    // = 5, 2z = 6, 4x = 8, so x = (2, 5, 3). The fourth has consistent right-hand sides and still
    // counts as singular; its x is a filler that is not compared.
    const row rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, 0, {1, 2, 3}},
        {{0, 1, 0}, {0, 0, 2}, {4, 0, 0}, {5, 6, 8}, 0, {2, 5, 3}},         // first pivot from row 3
        {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {2, 3, 2}, 0, {1, 1, 1}},         // second step swaps in row 3
        {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}, {1, 2, 3}, -1, {0, 0, 0}},        // two rows alike
        {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}, {1, 0, 1}, 0, {1, 1, 1}},
    };
    for (const row& r : rows) {
        double x[3] = {0, 0, 0};
        ASSERT_EQ(solve_3x3_system(r.a, r.b, r.c, r.r, x), r.result);
        if (r.result == 0) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], r.x[k], 1e-12);
        }
    }
}

TEST(FixVertexOnPlanes, OneTwoThreeAndParallelPlanes)
{
    double saved = units_factor;
    units_factor = 1.0;
    const double s = std::sqrt(0.5);
    struct row {
        const char* name;
        int count;
        double n[9];
        double plane_offsets[3];   // plane k: n_k . x = offset_k
        double v[3];
        double expected[3];
    };
    // In the third row the slanted plane reads y + z = 3, which with z = 2 gives y = 1. The last
    // row is the fourth with its second plane, z = 0.001, written with the normal reversed, so
    // both must give 0.0005.
    const row rows[] = {
        {"one plane", 1, {0, 0, 1}, {0.5}, {1, 2, 3}, {1, 2, 0.5}},
        {"two planes keep the along-line position", 2, {1, 0, 0, 0, 1, 0}, {1, 2}, {0.5, 0.5, 7}, {1, 2, 7}},
        {"three planes", 3, {1, 0, 0, 0, s, s, 0, 0, 1}, {1, s * 3, 2}, {0, 0, 0}, {1, 1, 2}},
        {"parallel planes merge at the mean", 2, {0, 0, 1, 0, 0, 1}, {0.0, 0.001}, {4, 5, 1}, {4, 5, 0.0005}},
        {"opposed normals merge too", 2, {0, 0, 1, 0, 0, -1}, {0.0, -0.001}, {4, 5, 1}, {4, 5, 0.0005}},
    };
    for (const row& r : rows) {
        double n[9], d[3], v[3] = {r.v[0], r.v[1], r.v[2]};
        for (int k = 0; k < 9; ++k) n[k] = r.n[k];
        // Signed distance of the unmoved vertex from plane k, taken before the call changes v in
        // place. In the first row it is 3 - 0.5 = 2.5.
        for (int k = 0; k < r.count; ++k)
            d[k] = v[0] * n[3 * k] + v[1] * n[3 * k + 1] + v[2] * n[3 * k + 2] - r.plane_offsets[k];
        fix_vertex_on_planes(v, r.count, n, d);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], r.expected[k], 1e-12) << r.name;
    }
    units_factor = saved;
}

namespace {

// The triangular sheet of the B-rep fixture (plane z = 0) with one edge record per edge and
// a vertex record for its first vertex.
struct plane_face {
    gco_block block{nullptr, 0, 0, 119};
    brep_fixture_ids id{};
    ogl_edge_record edges[3]{};
    // Only the first two entries count, as nedges is 2: end 0 of record 0 and end 1 of record 2.
    int edge_recs[3] = {0, 2, 0};
    int edge_ends[3] = {0, 1, 0};
    ogl_vertex_record vertex{};

    plane_face()
    {
        id = build_brep_fixture(&block, 0);
        for (auto& e : edges) {
            e.face_id[0] = id.face;
            e.face_id[1] = -1;
        }
        // The record points into this object's own arrays, so a copied plane_face would still
        // refer to the original's.
        vertex.nedges = 2;
        vertex.edge_recs = edge_recs;
        vertex.edge_ends = edge_ends;
    }
    ~plane_face() { free_gco_block(&block); }
};

}  // namespace

TEST(FixPlaneVertices, MovesOnlyBeyondTheThreshold)
{
    double saved = units_factor;
    struct row {
        double units, z, expected_z;
    };
    // The threshold applies after scaling by units_factor and lies between 0.0001 and 0.00013 mm.
    // The last z is only about 7.9e-6 model units, yet it is moved because it stands for 0.0002
    // mm.
    const row rows[] = {
        {1.0, 0.0001, 0.0001},      // 0.0001 mm off: left
        {1.0, 0.0002, 0.0},         // 0.0002 mm off: onto the plane
        {1.0, -0.00013, 0.0},
        {25.4, 0.0001 / 25.4, 0.0001 / 25.4},
        {25.4, 0.0002 / 25.4, 0.0},
    };
    for (const row& r : rows) {
        units_factor = r.units;
        plane_face f;
        f.vertex.position[0] = 0.25;
        f.vertex.position[1] = 0.5;
        f.vertex.position[2] = r.z;
        ASSERT_EQ(fix_plane_vertices(f.block.items, 1, &f.vertex, f.edges), 0);
        EXPECT_NEAR(f.vertex.position[2], r.expected_z, 1e-15) << r.units << " " << r.z;
        EXPECT_EQ(f.vertex.position[0], 0.25);
        EXPECT_EQ(f.vertex.position[1], 0.5);
    }
    units_factor = saved;
    plane_face f;
    // One edge record index of -1 in the vertex's list makes the call fail.
    f.edge_recs[1] = -1;
    EXPECT_EQ(fix_plane_vertices(f.block.items, 1, &f.vertex, f.edges), -1);
}

TEST(FixEdgePointsToPlane, InteriorPointsBeyondTheThreshold)
{
    plane_face f;
    const plane* p = static_cast<const plane*>(f.block.items[f.id.plane].data);
    struct row {
        int npoints;
        double z, expected;
    };
    // The threshold lies between 4e-6 and 5e-6 on either side of the plane. A two-point edge has
    // no interior point, so nothing moves.
    const row rows[] = {{3, 5e-6, 0.0}, {3, 4e-6, 4e-6}, {3, -5e-6, 0.0}, {2, 5e-6, 5e-6}, {4, 1.0, 0.0}};
    for (const row& r : rows) {
        ogl_point_store store{};
        ASSERT_EQ(alloc_ogl_point_store(&store, 8, 1, 4), 0);
        int ids[4];
        for (int k = 0; k < r.npoints; ++k) {
            const double q[3] = {0.1 * k, 0.2, r.z};
            // In a fresh store the indices run from 0, so point k starts at points[3 * k].
            ids[k] = append_store_point(&store, q);
        }
        ogl_edge_record e{};
        e.npoints = r.npoints;
        e.point_ids = ids;
        ASSERT_EQ(fix_edge_points_to_plane(p, 1, &e, &store), 0);
        EXPECT_EQ(store.points[2], r.z);                              // the end points stay
        EXPECT_EQ(store.points[3 * (r.npoints - 1) + 2], r.z);
        for (int k = 1; k < r.npoints - 1; ++k) {
            EXPECT_NEAR(store.points[3 * k + 2], r.expected, 1e-18) << r.npoints << " " << r.z;
            EXPECT_NEAR(store.points[3 * k], 0.1 * k, 1e-15);
        }
        free_ogl_point_store(&store);
    }
}
