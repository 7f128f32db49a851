// The simplification pass on solids whose geometry was made by the exact NURBS conversions:
// a cylinder written as a psurface, the same cylinder as a surface of revolution, flat
// bilinear patches and straight pcurve edges come back as the simpler exact types, in place,
// with the pass's report text.
#include "brep/repair/simplification_pass.h"

#include "brep/fitting/surface_fixtures.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Simplification : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        simplify_diags = 1;
    }
    void TearDown() override
    {
        simplify_faces = 0;
        simplify_edges = 0;
        simplify_diags = 0;
        ProgressFixture::TearDown();
    }
};

// The cylinder of radius 2 about z, 10 high, as a surface of revolution with a line generator.
srevolution* cylinder_srev()
{
    const double top[3] = {0, 0, 10}, g0[3] = {2, 0, 0}, g1[3] = {2, 0, 10};
    return fixture_srev(O, top, GCO_STRING, fixture_line(g0, g1));
}

// A solid of one face without loops on the surface (taken over).
int one_face_solid(RepairModel& m, int type, void* surface, int* surface_id)
{
    *surface_id = m.add(type, surface);
    const int f = m.add_face(*surface_id, {});
    m.add_solid({f});
    return f;
}

TEST_F(Simplification, ABlockWithoutSolidsOnlyPrintsTheSummaryHead)
{
    RepairModel m;
    m.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 0.0, 0.0));
    simplify_faces = 1;
    simplify_edges = 1;
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 0);
    EXPECT_EQ(written(), "SIMP : Summary :-\n");
}

TEST_F(Simplification, CylinderPsurfacesBecomeWhatTheFaceModeAsks)
{
    struct Case { int mode; int edges; int type; const char* text; };
    const Case cases[] = {
        {1, 0, GCO_CYLINDER,
         "SIMP : Psurf entity 1 changed to surface type Cylinder\n"
         "SIMP : Summary :-\n"
         "SIMP : 1 Psurfs out of 1 simplified ....\n"
         "SIMP : .... to 0 Srevs, 1 Cylinders, 0 Cones, 0 Spheres and 0 Tori\n"
         "SIMP : 1 Entities successfully simplified \n"},
        {3, 0, GCO_SREVOLUTION,
         "SIMP : Psurf entity 1 changed to srev\n"
         "SIMP : Summary :-\n"
         "SIMP : 1 Psurfs out of 1 simplified ....\n"
         "SIMP : .... to 1 Srevs, 0 Tcyls and 0 Planes\n"
         "SIMP : 1 Entities successfully simplified \n"},
        {0, 1, GCO_SREVOLUTION, nullptr},   // only the edge pass asked for: faces as in mode 3
    };
    for (const Case& c : cases) {
        RepairModel m;
        srevolution* srev = cylinder_srev();
        psurface* ps = nullptr;
        ASSERT_EQ(convert_srev_to_psurface(srev, &ps), 0);
        free_srevolution(&srev);
        int surface = -1;
        one_face_solid(m, GCO_PSURFACE, ps, &surface);
        simplify_faces = c.mode;
        simplify_edges = c.edges;
        const std::string before = written();
        EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 1) << c.mode;
        EXPECT_EQ(m.type_of(surface), c.type) << c.mode;
        if (c.text) {
            EXPECT_EQ(written().substr(before.size()), c.text) << c.mode;
        }
        if (c.type == GCO_CYLINDER) {
            EXPECT_NEAR(static_cast<const cylinder*>(m.block.items[surface].data)->radius, 2.0, 1e-9);
        }
    }
}

TEST_F(Simplification, SurfacesOfRevolutionBecomeAnalyticInModeOneOnly)
{
    for (int mode : {1, 3}) {
        RepairModel m;
        int surface = -1;
        one_face_solid(m, GCO_SREVOLUTION, cylinder_srev(), &surface);
        simplify_faces = mode;
        const int replaced = simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5);
        EXPECT_EQ(replaced, mode == 1 ? 1 : 0);
        EXPECT_EQ(m.type_of(surface), mode == 1 ? GCO_CYLINDER : GCO_SREVOLUTION);
    }
    EXPECT_NE(written().find("SIMP : Srev entity 1 changed to surface type Cylinder\n"
                             "SIMP : Summary :-\n"
                             "SIMP : 1 Srevs out of 1 simplified to ....\n"
                             "SIMP : .... to 1 Cylinders, 0 Cones, 0 Spheres and 0 Tori\n"
                             "SIMP : 1 Entities successfully simplified \n"),
              std::string::npos)
        << written();
}

TEST_F(Simplification, FlatPatchesBecomePlanesInModeTwoAndKeepTheirCurvelists)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
    for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
    // Mode 3 has no tabulated-cylinder test: nothing changes.
    simplify_faces = 3;
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 0);
    for (int s : ids.surfaces) EXPECT_EQ(m.type_of(s), GCO_PSURFACE);
    simplify_faces = 2;
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 6);
    for (int s : ids.surfaces) EXPECT_EQ(m.type_of(s), GCO_PLANE);
    for (int f : ids.faces) EXPECT_NE(m.face_of(f)->curvelist[0], nullptr);
    EXPECT_NE(written().find("SIMP : .... to 0 Srevs, 0 Tcyls and 6 Planes\n"), std::string::npos) << written();
    EXPECT_EQ(written().find("ERROR"), std::string::npos);
}

TEST_F(Simplification, StraightPcurveEdgesBecomeLinesOnceEach)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    for (int e : ids.edges) {
        const int curve = m.edge_of(e)->curvid;
        pcurve* pc = nullptr;
        ASSERT_EQ(convert_string_to_pcurve(static_cast<const string*>(m.block.items[curve].data), &pc), 0);
        free_entity_data(m.entries(), curve);
        m.block.items[curve].data = pc;
        m.block.items[curve].header->type = GCO_PCURVE;
    }
    simplify_edges = 1;
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 12);
    for (int e : ids.edges) EXPECT_EQ(m.type_of(m.edge_of(e)->curvid), GCO_STRING);
    EXPECT_NE(written().find("SIMP : 12 Pcurves out of 12 simplified ....\n"
                             "SIMP : .... to 12 Lines and 0 Arcs\n"
                             "SIMP : 12 Entities successfully simplified \n"),
              std::string::npos)
        << written();
}

}  // namespace
