// Allocation failures, through the test hook, in the edge collapse, the vertex merge, the
// retrims of edge curves, the sampled curvelist fallback, the pcurve join and the psurface trim:
// each failure gives the routine's failure and leaves the block (or record) as it was, and the
// same call without failures succeeds. Leaks show under LeakSanitizer.
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/edge_curve_trim.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_curvelist_simple.h"
#include "brep/validate/pcurve_join.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct RafPcurveDeleter {
    void operator()(pcurve* c) const { free_pcurve(&c); }
};
using RafPcurvePtr = std::unique_ptr<pcurve, RafPcurveDeleter>;

struct raf_case {
    const char* name;
    // Runs the routine on a fresh cube: its result.
    std::function<int(RepairModel&, const cube_ids&)> call;
    // The face whose entry a failure marks (CURVELIST_FAILED), or -1 (cube face index).
    int marked_face = -1;
};

} // namespace

TEST(RepairAllocationFailures, EachFailureLeavesTheBlockAsItWasAndTheCallThenSucceeds)
{
    const raf_case cases[] = {
        {"delete_short_edge",
         [](RepairModel& m, const cube_ids& c) { return delete_short_edge(&m.block, c.edges[0], c.vertices[1]); }},
        {"merge_coincident_vertices",
         [](RepairModel& m, const cube_ids& c) {
             return merge_coincident_vertices(m.entries(), c.vertices[0], c.vertices[1], 100.0);
         }},
        {"retrim_edge_curve_to_vertices",
         [](RepairModel& m, const cube_ids& c) { return retrim_edge_curve_to_vertices(&m.block, c.edges[3]); }},
        {"trim_edge_curve_to_vertices",
         [](RepairModel& m, const cube_ids& c) { return trim_edge_curve_to_vertices(&m.block, c.edges[5]); }},
        {"fill_face_curvelist_simple",
         [](RepairModel& m, const cube_ids& c) { return fill_face_curvelist_simple(&m.block, c.faces[2]); }, 2},
    };
    for (const raf_case& c : cases) {
        SCOPED_TRACE(c.name);
        bool succeeded = false;
        int failures = 0;
        for (long k = 0; k < 1000 && !succeeded; ++k) {
            RepairModel m;
            const cube_ids cube = build_cube(m, 10.0, CUBE_BILINEAR);
            const std::string before = block_state(m);
            gco_fail_alloc_after(k);
            const int r = c.call(m, cube);
            const bool hit = !gco_alloc_failure_pending();
            gco_fail_alloc_after(-1);
            if (!hit) {
                EXPECT_EQ(r, 0) << k;
                succeeded = true;
                break;
            }
            ++failures;
            EXPECT_EQ(r, -1) << k;
            if (c.marked_face >= 0) {
                // The failure is marked on the face's entry; its uv curves are all there or none.
                const int id = cube.faces[c.marked_face];
                EXPECT_EQ(m.block.items[id].he_id, CURVELIST_FAILED) << k;
                m.block.items[id].he_id = id;
            }
            EXPECT_EQ(block_state(m), before) << k;
            EXPECT_EQ(check_brep_topology(m.entries(), cube.solid), 0) << k;
        }
        EXPECT_TRUE(succeeded);
    }
}

TEST(RepairAllocationFailures, PcurveJoinAndPsurfaceTrimFailWithoutChangingTheirInputs)
{
    RafPcurvePtr a(make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0));
    RafPcurvePtr b(make_nurbs(2, {2, 0, 0, 1, 3, -2, 0, 1, 4, 0, 0, 1}, {0, 0, 1, 1}, 0));
    bool joined_once = false;
    for (long k = 0; k < 1000 && !joined_once; ++k) {
        pcurve* joined = nullptr;
        gco_fail_alloc_after(k);
        const int r = join_pcurves(a.get(), b.get(), &joined);
        const bool hit = !gco_alloc_failure_pending();
        gco_fail_alloc_after(-1);
        if (!hit) {
            ASSERT_EQ(r, 0);
            ASSERT_NE(joined, nullptr);
            joined_once = true;
        } else {
            EXPECT_EQ(r, -1) << k;
            EXPECT_EQ(joined, nullptr) << k;
        }
        free_pcurve(&joined);
    }
    EXPECT_TRUE(joined_once);

    const std::vector<double> poles = {0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 0, 1, 3, 0, 1, 1,
                                       0, 1, 0, 1, 1, 1, 1, 1, 2, 1, 0, 1, 3, 1, 1, 1};
    bool trimmed_once = false;
    for (long k = 0; k < 1000 && !trimmed_once; ++k) {
        PsurfacePtr s(make_psurface('n', 2, 1, 4, 2, poles, {0, 0, 1, 2, 2}, {0, 1}, 0));
        const double uv[4] = {0.5, 0.5, 1.5, 0.25};
        double p_before[6], p_after[6];
        ASSERT_EQ(eval_psurface_points(s.get(), 2, uv, p_before), 0);
        gco_fail_alloc_after(k);
        const int r = trim_psurface_u(s.get(), 0.25, 1.75);
        const bool hit = !gco_alloc_failure_pending();
        gco_fail_alloc_after(-1);
        ASSERT_EQ(eval_psurface_points(s.get(), 2, uv, p_after), 0);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(p_after[i], p_before[i], 1e-12) << k;
        if (!hit) {
            EXPECT_EQ(r, 0);
            trimmed_once = true;
        } else {
            EXPECT_EQ(r, -1) << k;
            EXPECT_EQ(s->ncols, 4) << k;
        }
    }
    EXPECT_TRUE(trimmed_once);
}

// The short edge below the apex of the psurface cone, collapsed onto the apex by the
// degenerate-vertex fix (degenerate uses with new straight uv curves): whichever allocation
// fails, the solid stays a closed shell whose faces' uv curves are all there and valid within
// the fix's tolerance (a refused collapse leaves the vertex moved onto the apex, .01 from the
// ends of the uv curves of the edge that stays).
TEST(RepairAllocationFailures, ApexCollapseKeepsAClosedShellWithEveryUvCurve)
{
    bool done = false;
    for (long k = 0; k < 2000 && !done; ++k) {
        RepairModel m;
        const psurface_cone_ids c = build_psurface_cone(m, 10.0, 20.0, CONE_APEX_SHORT_EDGE, .01);
        gco_fail_alloc_after(k);
        const int r = fix_degenerate_surface_vertices(&m.block, c.solid, .05);
        const bool hit = !gco_alloc_failure_pending();
        gco_fail_alloc_after(-1);
        SCOPED_TRACE(k);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
        for (int f : {c.half[0], c.half[1], c.base}) EXPECT_TRUE(curvelist_is_valid(m.entries(), f, .05));
        if (!hit) {
            EXPECT_EQ(r, 0);
            EXPECT_FALSE(m.live(c.apex_edge));
            done = true;
        }
    }
    EXPECT_TRUE(done);
}
