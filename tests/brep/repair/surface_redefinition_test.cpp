// Surface redefinition for the solid fix: conversions keep every point of the surface, plane
// origins move into their faces with the faces unchanged, and the trace follows the flag.
#include "brep/repair/surface_redefinition.h"

#include "brep/fitting/repair_trace.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {


// Points of surface s at a grid of (u, v) in its box.
std::vector<double> surface_samples(RepairModel& m, int s, const double* box)
{
    std::vector<double> uv, xyz;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++) {
            uv.push_back(box[0] + (box[2] - box[0]) * i / 4.0);
            uv.push_back(box[1] + (box[3] - box[1]) * j / 4.0);
        }
    xyz.resize(uv.size() / 2 * 3);
    EXPECT_EQ(eval_gco_surface_points(m.entries(), s, (int)uv.size() / 2, uv.data(), xyz.data()), 0);
    return xyz;
}

// Largest distance of the points from surface s.
double largest_distance(RepairModel& m, int s, const std::vector<double>& xyz)
{
    return largest_surface_distance(m.entries(), s, xyz, 1e-13);
}

TEST(RedefineSolidSurfaces, BilinearPsurfacesBecomeTabulatedCylindersWithTheirPointsKept)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
    const double box[4] = {0, 0, 1, 1};
    std::vector<std::vector<double>> before;
    for (int f = 0; f < 6; f++) before.push_back(surface_samples(m, ids.surfaces[f], box));
    ProgressCapture capture;
    FixTraceScope trace(1);
    EXPECT_EQ(redefine_solid_surfaces(&m.block, ids.solid, 1e-3), 0);
    const std::string text = capture.text();
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(m.type_of(ids.surfaces[f]), GCO_TCYLINDER);
        EXPECT_LT(largest_distance(m, ids.surfaces[f], before[f]), 1e-12 * 2.0);
        EXPECT_NE(text.find("Psurface " + std::to_string(ids.surfaces[f]) + " defined as tcyl\n"), std::string::npos);
    }
}

TEST(RedefineSolidSurfaces, TracesOnlyUnderTheFlag)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
    ProgressCapture capture;
    FixTraceScope trace(0);
    EXPECT_EQ(redefine_solid_surfaces(&m.block, ids.solid, 1e-3), 0);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(m.type_of(ids.surfaces[0]), GCO_TCYLINDER);
}

TEST(RedefineSolidSurfaces, AnalyticCylinderBecomesASurfaceOfRevolutionThroughTheSamePoints)
{
    RepairModel m;
    const double point[3] = {1, 2, 3}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    const int s = m.add(GCO_CYLINDER, create_cylinder(3000, 1.5, &point, &ref, &axis));
    ASSERT_GT(s, 0);
    const double box[4] = {0, 0, 6.0, 4.0};   // angle, height
    const std::vector<double> before = surface_samples(m, s, box);
    const int f = m.add_face(s, {});
    const int solid = m.add_solid({f});
    redefine_solid_surfaces(&m.block, solid, 1e-3);
    EXPECT_EQ(m.type_of(s), GCO_SREVOLUTION);
    EXPECT_LT(largest_distance(m, s, before), 1e-12 * 4);
}

TEST(RedefineSolidSurfaces, NothingToDoGivesZero)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    const std::string state = block_state(m);
    // A solid of planes through the origin of their faces: nothing moves.
    EXPECT_EQ(redefine_solid_surfaces(&m.block, ids.solid, 1e-3), 0);
    EXPECT_EQ(block_state(m), state);
    // Not a solid.
    EXPECT_EQ(redefine_solid_surfaces(&m.block, ids.faces[0], 1e-3), 0);
    EXPECT_EQ(redefine_solid_surfaces(&m.block, 9999, 1e-3), 0);
}

TEST(ShiftPlaneOriginToFace, OriginMovesToTheBoxCentreAndTheFaceStaysWhereItIs)
{
    struct Case {
        double du, dv;     // the plane origin moved by -(du uvec + dv vvec) before the curvelist
        bool moves;
    };
    const Case cases[] = {{10, 10, true}, {10, 0, true}, {0.5, 0.25, false}, {0, 0, false}};
    for (const Case& c : cases) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
        const int fid = ids.faces[1];
        plane* p = m.record<plane>(ids.surfaces[1]);
        for (int k = 0; k < 3; k++) p->org[k] -= c.du * p->uvec[k] + c.dv * p->vvec[k];
        ASSERT_EQ(make_face_curvelist(m.entries(), fid), 0);
        face* f = m.face_of(fid);
        const int n = face_use_count(f);
        // Each uv curve's start on the plane before the shift.
        auto starts = [&]() {
            std::vector<double> out;
            for (int i = 0; i < n; i++) {
                double uv[3], xyz[3];
                pcurve* pc = f->curvelist[i];
                const double zero = 0;
                EXPECT_EQ(eval_pcurve(pc, 1, &zero, 1, uv), 0);
                EXPECT_EQ(eval_plane_points(p, 1, uv, xyz), 0);
                out.insert(out.end(), xyz, xyz + 3);
            }
            return out;
        };
        const std::vector<double> before = starts();
        double org[3] = {p->org[0], p->org[1], p->org[2]};
        const double d = p->d;
        EXPECT_EQ(shift_plane_origin_to_face(&m.block, fid), 0);
        const double uc = c.moves ? c.du + 0.5 : 0, vc = c.moves ? c.dv + 0.5 : 0;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(p->org[k], org[k] + uc * p->uvec[k] + vc * p->vvec[k], 1e-12);
        EXPECT_EQ(p->d, d);
        const std::vector<double> after = starts();
        for (size_t k = 0; k < before.size(); k++) EXPECT_NEAR(after[k], before[k], 1e-12) << c.du;
    }
}

}  // namespace
