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

TEST(RedefineSolidSurfaces, AnalyticSurfacesBecomeSurfacesOfRevolutionThroughTheSamePoints)
{
    // Each primitive about the axis (1, 1, 1) / sqrt 3 through (1, 2, 3), sampled over a box of
    // its own parameters before the conversion: every sample lies on the surface of revolution
    // it becomes (1e-12 relative to the box's size).
    const double point[3] = {1, 2, 3}, s3 = 1 / std::sqrt(3.0), s2 = 1 / std::sqrt(2.0);
    const double axis[3] = {s3, s3, s3}, ref[3] = {s2, -s2, 0};
    struct Case {
        const char* name;
        int type;
        double box[4];
    };
    const Case cases[] = {{"cylinder", GCO_CYLINDER, {0, 0, 6.0, 4.0}},
                          {"cone", GCO_CONE, {0, 0, 6.0, 2.0}},
                          {"sphere", GCO_SPHERE, {0, -1.2, 6.0, 1.2}},
                          {"torus", GCO_TORUS, {0, 0, 6.0, 6.0}}};
    for (const Case& c : cases) {
        RepairModel m;
        void* record = nullptr;
        if (c.type == GCO_CYLINDER) record = create_cylinder(3000, 1.5, &point, &ref, &axis);
        else if (c.type == GCO_CONE) record = create_cone(3100, 1.5, 0.3, &point, &ref, &axis);
        else if (c.type == GCO_SPHERE) record = create_sphere(3200, 1.5, &point, &ref, &axis);
        else record = create_torus(3300, 2.5, 0.75, &point, &ref, &axis);
        ASSERT_NE(record, nullptr) << c.name;
        const int s = m.add(c.type, record);
        const std::vector<double> before = surface_samples(m, s, c.box);
        const int f = m.add_face(s, {});
        const int solid = m.add_solid({f});
        redefine_solid_surfaces(&m.block, solid, 1e-3);
        EXPECT_EQ(m.type_of(s), GCO_SREVOLUTION) << c.name;
        EXPECT_LT(largest_distance(m, s, before), 1e-12 * 6) << c.name;
    }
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

// The rsurface between two generators (each curve taken over: a string or conic record).
rsurface* ruled_between(int jdir, int type1, void* curve1, int type2, void* curve2)
{
    rsurface* r = create_rsurface(-1);
    if (!r) return nullptr;
    const int types[2] = {type1, type2};
    void* curves[2] = {curve1, curve2};
    for (int k = 0; k < 2; k++) {
        free_generator(&r->curves[k]);
        r->curves[k] = make_generator(types[k], curves[k]);
        free_record(types[k] == 2 ? GCO_CONIC : GCO_STRING, curves[k]);
    }
    r->jdir = jdir;
    return r;
}

// Points of the psurface at a grid of (u, v) over 0..1.
std::vector<double> psurface_grid(RepairModel& m, psurface* ps, int n)
{
    const int s = m.add(GCO_PSURFACE, ps);
    const double box[4] = {0, 0, 1, 1};
    std::vector<double> uv, xyz;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            uv.push_back(box[0] + (box[2] - box[0]) * i / n);
            uv.push_back(box[1] + (box[3] - box[1]) * j / n);
        }
    xyz.resize(uv.size() / 2 * 3);
    EXPECT_EQ(eval_gco_surface_points(m.entries(), s, (int)uv.size() / 2, uv.data(), xyz.data()), 0);
    return xyz;
}

TEST(ConvertRsurfaceToPsurfaceTol, TheRuledSurfaceOfItsGeneratorsWhateverTheirKindAndJoin)
{
    // Segments (0,0,0)-(1,0,0) and (0,1,0)-(1,1,1): the ruled surface z = x y; with jdir 1 the
    // second segment runs the other way and its end is joined to the first's start, the same
    // surface. Arcs of radius 1 at z = 0 and 2 at z = 1 over a quarter turn: the cone
    // x^2 + y^2 = (1 + z)^2. A segment (1,0,1)-(0,1,1) over a unit quarter arc at z = 0 (the
    // segment raised to the arc's degree): v = 0 on the segment, v = 1 on the arc, rulings
    // straight. Strings become pcurves exactly, conics within the tolerance given.
    const double o[3] = {0, 0, 0}, lifted[3] = {0, 0, 1};
    const double fit = 1e-8;
    struct Case {
        const char* name;
        int jdir;
        int kind;   // 0 saddle, 1 cone, 2 segment over arc
    };
    const Case cases[] = {{"saddle", 0, 0}, {"saddle jdir 1", 1, 0}, {"cone", 0, 1}, {"segment over arc", 0, 2}};
    for (const Case& c : cases) {
        rsurface* r = nullptr;
        if (c.kind == 0)
            r = ruled_between(c.jdir, 3, make_string({0, 0, 0, 1, 0, 0}), 3,
                              c.jdir ? make_string({1, 1, 1, 0, 1, 0}) : make_string({0, 1, 0, 1, 1, 1}));
        else if (c.kind == 1)
            r = ruled_between(0, 2, make_arc(o, 1.0, 0, M_PI / 2), 2, make_arc(lifted, 2.0, 0, M_PI / 2));
        else
            r = ruled_between(0, 3, make_string({1, 0, 1, 0, 1, 1}), 2, make_arc(o, 1.0, 0, M_PI / 2));
        ASSERT_NE(r, nullptr) << c.name;
        psurface* ps = nullptr;
        ProgressCapture capture;
        EXPECT_EQ(convert_rsurface_to_psurface_tol(r, fit, &ps), 0) << c.name;
        free_rsurface(&r);
        ASSERT_NE(ps, nullptr) << c.name;
        EXPECT_EQ(capture.text(), "") << c.name;
        RepairModel m;
        const int n = 8;
        const std::vector<double> xyz = psurface_grid(m, ps, n);
        for (int i = 0; i <= n; i++)
            for (int j = 0; j <= n; j++) {
                const double* p = &xyz[3 * (i * (n + 1) + j)];
                if (c.kind == 0) {
                    EXPECT_NEAR(p[2], p[0] * p[1], 1e-12) << c.name;
                } else if (c.kind == 1) {
                    EXPECT_NEAR(std::hypot(p[0], p[1]), 1 + p[2], fit) << c.name;
                } else {
                    // The v rows: the segment at v = 0, the arc at v = 1; every ruling straight.
                    const double* a = &xyz[3 * (i * (n + 1))];
                    const double* b = &xyz[3 * (i * (n + 1) + n)];
                    EXPECT_NEAR(a[2], 1, 1e-12);
                    EXPECT_NEAR(a[0] + a[1], 1, 1e-12);
                    EXPECT_NEAR(b[2], 0, 1e-12);
                    EXPECT_NEAR(std::hypot(b[0], b[1]), 1, fit);
                    double ab[3], ap[3], cross[3];
                    for (int k = 0; k < 3; k++) {
                        ab[k] = b[k] - a[k];
                        ap[k] = p[k] - a[k];
                    }
                    cross[0] = ab[1] * ap[2] - ab[2] * ap[1];
                    cross[1] = ab[2] * ap[0] - ab[0] * ap[2];
                    cross[2] = ab[0] * ap[1] - ab[1] * ap[0];
                    EXPECT_NEAR(std::hypot(cross[0], std::hypot(cross[1], cross[2])), 0, 1e-12) << c.name;
                }
            }
        // Both ends of the ruled range are the generators' ends (u 0 and 1 at v 0: the first
        // generator's start and end, reversed with jdir 1).
        const double* start = &xyz[0];
        const double* end = &xyz[3 * (n * (n + 1))];
        if (c.kind == 0) {
            const double first[3] = {c.jdir ? 1.0 : 0.0, 0, 0}, last[3] = {c.jdir ? 0.0 : 1.0, 0, 0};
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(start[k], first[k], 1e-12) << c.name;
                EXPECT_NEAR(end[k], last[k], 1e-12) << c.name;
            }
        }
    }
}

TEST(ConvertRsurfaceToPsurfaceTol, AGeneratorThatIsNoCurveGivesMinusOneAndNoSurface)
{
    rsurface* r = create_rsurface(-1);
    ASSERT_NE(r, nullptr);
    generator* g = r->curves[1];
    void* saved = g->curve;
    const int saved_type = g->curve_type;
    g->curve = nullptr;
    g->curve_type = 0;
    psurface* ps = reinterpret_cast<psurface*>(&r);   // must be cleared
    EXPECT_EQ(convert_rsurface_to_psurface_tol(r, 1e-6, &ps), -1);
    EXPECT_EQ(ps, nullptr);
    g->curve = saved;
    g->curve_type = saved_type;
    free_rsurface(&r);
}

}  // namespace
