/*
 * Checks the operations that add points to an edge already sampled, on an arc whose exact shape is
 * known. The edge tests build a fresh arc_edge, note the state they want to compare, call one
 * resampling function, check the new point count against a formula and leave the geometry to
 * expect_sound. The fixture's constructor sets the global facet_tol, which both the sampling and
 * some of the later bounds read. The last test needs no edge and refines the value arrays of a
 * lone surface block.
 */
#include "facets/edge_points.h"
#include "facets/edge_resampling.h"
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"

#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/base/curve_measures.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Both lie between -pi and pi, so atan2 in expect_sound gives the angle itself with no turn to
// add.
const double V0 = 0.3, V1 = 2.0;   // the arc's angles

// The bottom arc of a cylinder patch of radius 2 sampled as the set-up does, in records
// whose arrays are the set-up's own (malloc'd, so that they can grow).
struct arc_edge {
    FaceModel m;
    int face_id = -1;
    ogl_edge_record* edges = nullptr;
    ogl_vertex_record vertices[2]{};
    // Each vertex meets one edge end: both entries of recs name edge record 0, and ends tells its
    // start (0) from its finish (1).
    int recs[2] = {0, 0}, ends[2] = {0, 1};
    ogl_surface_block* blocks = nullptr;
    ogl_point_store store{};
    facet_tol_restore keep;

    arc_edge()
    {
        facet_tol = 0.01;
        const double o[3] = {0, 0, 0}, c3[3] = {0, 0, 3};
        m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
        const int bottom = m.add_edge(GCO_CONIC, make_arc(o, 2, V0, V1));
        const int right = m.add_edge(GCO_STRING, make_string({2 * std::cos(V1), 2 * std::sin(V1), 0,
                                                              2 * std::cos(V1), 2 * std::sin(V1), 3}));
        const int top = m.add_edge(GCO_CONIC, make_arc(c3, 2, V0, V1));
        const int left = m.add_edge(GCO_STRING, make_string({2 * std::cos(V0), 2 * std::sin(V0), 3,
                                                             2 * std::cos(V0), 2 * std::sin(V0), 0}));
        // The top arc is built from V0 to V1 like the bottom one, so it needs sense -1 to lead
        // from the right side back to the left and close the loop.
        face_id = m.add_face({{{bottom, 1}, {right, 1}, {top, -1}, {left, 1}}});
        // EXPECT, because a fatal assertion returns a value from its function, which a constructor
        // cannot do; after a failure here the set-up runs on.
        EXPECT_EQ(make_face_curvelist(m.entries(), face_id), 0);
        edges = static_cast<ogl_edge_record*>(std::calloc(1, sizeof(ogl_edge_record)));
        blocks = static_cast<ogl_surface_block*>(std::calloc(1, sizeof(ogl_surface_block)));
        blocks[0].surface_id = m.surface;
        blocks[0].surface_type = GCO_CYLINDER;
        ogl_edge_record& r = edges[0];
        const edge* ed = static_cast<const edge*>(m.entries()[bottom].data);
        r.curve_id = ed->curvid;
        r.face_id[0] = face_id;
        // -1 marks the missing second face; 0 would name a real block.
        r.face_id[1] = -1;
        r.block[0] = 0;
        r.block[1] = -1;
        r.vertex[0] = 0;
        r.vertex[1] = 1;
        // n counts segments, so the arrays hold n + 1 points, both ends included.
        int n = calc_curve_nsegs(m.entries()[r.curve_id].data, GCO_CONIC, facet_tol);
        r.npoints = r.target_npoints = n + 1;
        r.params = static_cast<double*>(std::malloc(sizeof(double) * (n + 1)));
        r.point_ids = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n + 1)));
        // Four values a point: u and v for each of two sides. The tests read the first 2 * npoints
        // values, those of side 0.
        r.uv = static_cast<double*>(std::calloc(4 * (n + 1), sizeof(double)));
        for (int k = 0; k < 2; ++k) {
            const vertex* v = static_cast<const vertex*>(m.entries()[ed->vertid[k]].data);
            for (int j = 0; j < 3; ++j) vertices[k].position[j] = v->org[j];
            vertices[k].nedges = 1;
            // These pointers lead into the fixture itself, so an arc_edge must not be copied or
            // moved.
            vertices[k].edge_recs = &recs[k];
            vertices[k].edge_ends = &ends[k];
        }
        EXPECT_EQ(alloc_ogl_point_store(&store, 2 * n, 1, 4), 0);
        EXPECT_EQ(make_ogl_edge_points(m.entries(), n, 1, edges, 2, vertices, &store), 0);
    }
    ~arc_edge()
    {
        free_ogl_point_store(&store);
        free_ogl_surface_blocks(blocks, edges, 1, 1);
    }

    // Every point on the arc, its uv mapping back onto it; the ends keep the vertex points.
    void expect_sound(double uv_gap)
    {
        const ogl_edge_record& r = edges[0];
        EXPECT_EQ(r.point_ids[0], 0);
        EXPECT_EQ(r.point_ids[r.npoints - 1], 1);
        std::vector<double> s(3 * r.npoints);
        // On failure this leaves expect_sound only; the calling test goes on.
        ASSERT_EQ(eval_gco_surface_points(m.entries(), m.surface, r.npoints, r.uv, s.data()), 0);
        for (int j = 0; j < r.npoints; ++j) {
            const double* p = store.points + 3 * r.point_ids[j];
            EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-12) << j;
            EXPECT_NEAR(p[2], 0.0, 1e-12) << j;
            double a = std::atan2(p[1], p[0]);
            // Parameters run from 0 to 1 along the arc: 0.5 must lie at 0.3 + 0.5 * 1.7 = 1.15
            // radians.
            EXPECT_NEAR(a, V0 + r.params[j] * (V1 - V0), 1e-9) << j;   // parameters follow the arc
            if (j > 0) {
                EXPECT_GT(r.params[j], r.params[j - 1]);
            }
            // Distance between the stored point and the surface point at its uv, which shows
            // whether the two descriptions of the point still agree.
            double gap = std::sqrt((p[0] - s[3 * j]) * (p[0] - s[3 * j]) + (p[1] - s[3 * j + 1]) * (p[1] - s[3 * j + 1]) +
                                   (p[2] - s[3 * j + 2]) * (p[2] - s[3 * j + 2]));
            EXPECT_LT(gap, uv_gap) << j;
        }
    }
};

}  // namespace

TEST(EdgeResampling, IncreaseDefinitionAddsEvenPoints)
{
    for (int m : {1, 2, 5}) {
        arc_edge a;
        int n = a.edges[0].npoints;
        // Copied, because the call grows the record's arrays and the old values are needed
        // afterwards.
        std::vector<double> before(a.edges[0].params, a.edges[0].params + n);
        ASSERT_EQ(increase_edge_definition(a.m.entries(), m, a.edges, 0, &a.store), 0);
        // Each of the n - 1 intervals gains m points: with n = 5 and m = 2 that makes 3 * 4 + 1 =
        // 13, and old point k moves to index 3k.
        ASSERT_EQ(a.edges[0].npoints, (m + 1) * (n - 1) + 1);
        EXPECT_EQ(a.edges[0].target_npoints, a.edges[0].npoints);
        // Compared exactly: the old parameters have to be carried over, not computed again.
        for (int k = 0; k < n; ++k) EXPECT_EQ(a.edges[0].params[k * (m + 1)], before[k]);
        a.expect_sound(2 * facet_tol);
    }
}

TEST(EdgeResampling, InsertedPointsKeepTheirNeighboursApart)
{
    arc_edge a;
    int n = a.edges[0].npoints;
    const double* p = a.edges[0].params;
    // Candidates are given as angles on the arc, not as parameters from 0 to 1, hence the mapping
    // through V0 and V1. p is read only before the insertion, which may move the array.
    double mid = V0 + 0.5 * (p[1] + p[2]) * (V1 - V0);
    double crowded = V0 + (p[1] + 5e-5) * (V1 - V0);     // within 1e-4 of a point: dropped
    double at_end = V1;                                   // at the last point: never inserted
    std::vector<double> candidates{crowded, mid, at_end};
    double end_uv[4];
    std::copy(a.edges[0].uv, a.edges[0].uv + 2, end_uv);
    std::copy(a.edges[0].uv + 2 * n - 2, a.edges[0].uv + 2 * n, end_uv + 2);
    ASSERT_EQ(insert_edge_points(a.m.entries(), a.blocks, 0, a.edges, 0, 3, candidates.data(), &a.store), 0);
    // Of the three candidates only mid survives.
    ASSERT_EQ(a.edges[0].npoints, n + 1);
    int m = a.edges[0].npoints;
    EXPECT_EQ(a.edges[0].uv[0], end_uv[0]);
    EXPECT_EQ(a.edges[0].uv[1], end_uv[1]);
    // The last point's uv has moved up by one pair, from 2n - 2 to 2m - 2 = 2n, and must be
    // unchanged to the last bit.
    EXPECT_EQ(a.edges[0].uv[2 * m - 2], end_uv[2]);
    EXPECT_EQ(a.edges[0].uv[2 * m - 1], end_uv[3]);
    a.expect_sound(1e-5);   // inverted onto the surface
}

TEST(EdgeResampling, OverlapCorrectionQuartersEveryInterval)
{
    arc_edge a;
    int n = a.edges[0].npoints;
    ASSERT_EQ(correct_overlapping_edge(a.m.entries(), a.blocks, 0, a.edges, 0, &a.store), 0);
    // Three new points go into each interval: 9 points would become 4 * 8 + 1 = 33.
    EXPECT_EQ(a.edges[0].npoints, 4 * (n - 1) + 1);
    a.expect_sound(2 * facet_tol);
}

TEST(EdgeResampling, GridRefinementSplitsIntervalsInFour)
{
    ogl_surface_block* b = static_cast<ogl_surface_block*>(std::calloc(1, sizeof(ogl_surface_block)));
    b->nuvals = 3;
    // On the heap, since refinement enlarges the array and free_ogl_surface_blocks releases it at
    // the end.
    b->uvals = static_cast<double*>(std::malloc(3 * sizeof(double)));
    b->uvals[0] = 0;
    b->uvals[1] = 1;
    b->uvals[2] = 3;
    b->nvvals = 2;
    b->vvals = static_cast<double*>(std::malloc(2 * sizeof(double)));
    b->vvals[0] = -1;
    b->vvals[1] = 1;
    // Direction 0 refines u alone; the v values are checked below to be untouched.
    refine_surface_block_grid(b, 0);
    ASSERT_EQ(b->nuvals, 9);
    // The intervals have lengths 1 and 2, so their steps are 0.25 and 0.5. Dividing the whole
    // range evenly would give 0.375 and lose the old value 1.
    const double u[9] = {0, 0.25, 0.5, 0.75, 1, 1.5, 2, 2.5, 3};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(b->uvals[i], u[i]);
    ASSERT_EQ(b->nvvals, 2);
    EXPECT_EQ(b->vvals[0], -1.0);
    EXPECT_EQ(b->vvals[1], 1.0);
    free_ogl_surface_blocks(b, nullptr, 1, 0);
}
