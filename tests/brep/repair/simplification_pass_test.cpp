// The simplification pass on solids whose geometry was made by the exact NURBS conversions:
// a cylinder written as a psurface, the same cylinder as a surface of revolution, flat
// bilinear patches and straight pcurve edges come back as the simpler exact types, in place,
// with the pass's report text.
#include "brep/repair/simplification_pass.h"

#include "brep/fitting/surface_fixtures.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "model/curve_records.h"
#include "model/progress_fixture.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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

// The psurface of the exact NURBS conversion of the surface of revolution (freed).
psurface* psurface_of(srevolution* srev)
{
    psurface* ps = nullptr;
    EXPECT_EQ(convert_srev_to_psurface(srev, &ps), 0);
    free_srevolution(&srev);
    return ps;
}

// A solid of one face without loops on the surface (taken over).
int one_face_solid(RepairModel& m, int type, void* surface, int* surface_id)
{
    *surface_id = m.add(type, surface);
    const int f = m.add_face(*surface_id, {});
    m.add_solid({f});
    return f;
}

// Puts the pcurve into the curve entry in place of its record.
void put_pcurve(RepairModel& m, int curve, pcurve* pc)
{
    free_entity_data(m.entries(), curve);
    m.block.items[curve].data = pc;
    m.block.items[curve].header->type = GCO_PCURVE;
}

// The edge's conic curve written as the exact rational pcurve of the NURBS conversion.
void conic_edge_to_pcurve(RepairModel& m, int edge_id)
{
    const int curve = m.edge_of(edge_id)->curvid;
    pcurve* pc = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(m.record<conic>(curve), &pc), 0);
    put_pcurve(m, curve, pc);
}

// The centre of an arc in model space: its local centre turned by its frame.
void arc_centre(const conic* c, double* centre)
{
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    for (int i = 0; i < 3; i++) centre[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
}

struct half_disc_ids {
    int solid = -1, face = -1, arc = -1, line = -1;
};

// The half disc on the plane z = 0 of radius r about (1, -1, 0), on the side y > -1 of its
// diameter, as a one-face solid: the arc from (1 + r, -1, 0) anticlockwise to (1 - r, -1, 0)
// and the diameter back.
half_disc_ids build_half_disc(RepairModel& m, double r)
{
    half_disc_ids ids;
    const double c[3] = {1, -1, 0};
    const int a = m.add_vertex(1 + r, -1, 0), b = m.add_vertex(1 - r, -1, 0);
    ids.arc = m.add_edge(GCO_CONIC, make_arc(c, r, 0, M_PI), a, b);
    ids.line = m.add_line_edge(b, a);
    const int plane_id = m.add(GCO_PLANE, create_plane(-1));
    ids.face = m.add_face(plane_id, {{{ids.arc, 1}, {ids.line, 1}}});
    ids.solid = m.add_solid({ids.face});
    return ids;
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
        psurface* ps = psurface_of(cylinder_srev());
        ASSERT_NE(ps, nullptr);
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
        put_pcurve(m, curve, pc);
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

// Circles and circular arcs written as rational pcurves come back as exact arcs: the centre,
// radius and sweep of the closed form, running between the edge's own vertices, with the
// report's lines for each.
TEST_F(Simplification, CircularPcurveEdgesBecomeExactArcs)
{
    struct expected_arc {
        int edge;
        double centre[3];
        double radius, sweep;
    };
    struct Case {
        const char* name;
        std::function<std::vector<expected_arc>(RepairModel&)> make;
    };
    const Case cases[] = {
        {"capped cylinder circles",
         [](RepairModel& m) {
             const capped_cylinder_ids ids = build_capped_revolved_cylinder(m, 2.0, 3.0);
             return std::vector<expected_arc>{{ids.bottom_circle, {0, 0, 0}, 2.0, 2 * M_PI},
                                              {ids.top_circle, {0, 0, 3}, 2.0, 2 * M_PI}};
         }},
        {"half disc arc",
         [](RepairModel& m) {
             const half_disc_ids ids = build_half_disc(m, 2.5);
             return std::vector<expected_arc>{{ids.arc, {1, -1, 0}, 2.5, M_PI}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const std::vector<expected_arc> arcs = c.make(m);
        std::string lines;
        for (const expected_arc& a : arcs) {
            conic_edge_to_pcurve(m, a.edge);
            char line[80];
            std::snprintf(line, sizeof line, "SIMP : Pcurve entity %d changed to arc\n", m.edge_of(a.edge)->curvid);
            lines += line;
        }
        const int n = static_cast<int>(arcs.size());
        lines += "SIMP : Summary :-\n";
        lines += "SIMP : " + std::to_string(n) + " Pcurves out of " + std::to_string(n) + " simplified ....\n";
        lines += "SIMP : .... to 0 Lines and " + std::to_string(n) + " Arcs\n";
        lines += "SIMP : " + std::to_string(n) + " Entities successfully simplified \n";
        simplify_edges = 1;
        const std::string before = written();
        EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), n);
        EXPECT_EQ(written().substr(before.size()), lines);
        for (const expected_arc& a : arcs) {
            const edge* e = m.edge_of(a.edge);
            ASSERT_EQ(m.type_of(e->curvid), GCO_CONIC);
            const conic* arc = m.record<conic>(e->curvid);
            EXPECT_EQ(arc->form, 'a');
            EXPECT_NEAR(arc->hmajor, a.radius, 1e-9);
            double centre[3];
            arc_centre(arc, centre);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(centre[k], a.centre[k], 1e-9) << k;
            EXPECT_NEAR(std::fabs(arc->end_angle - arc->start_angle), a.sweep, 1e-9);
            // The arc runs from the edge's first vertex to its second.
            const double ends[2] = {arc->start_angle, arc->end_angle};
            double at[6];
            ASSERT_EQ(eval_conic_points(arc, 2, ends, 0, at), 0);
            for (int end = 0; end < 2; end++)
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(at[3 * end + k], m.vertex_of(e->vertid[end])->org[k], 1e-9) << end << " " << k;
        }
    }
}

// The control points of a psurface (with weights) or of a pcurve entry.
std::vector<double> poles_of(RepairModel& m, int id)
{
    if (m.type_of(id) == GCO_PSURFACE) {
        const psurface* ps = m.record<psurface>(id);
        return std::vector<double>(ps->rows[0][0], ps->rows[0][0] + 4 * ps->ncols * ps->nrows);
    }
    const pcurve* pc = m.record<pcurve>(id);
    return std::vector<double>(pc->points[0], pc->points[0] + 4 * pc->npoints);
}

// Geometry just outside the tolerance stays as it is (nothing replaced, the records and the
// solid untouched, only the summary head reported); the same change well inside the
// tolerance is replaced. Offsets are in units of the tolerance that decides.
TEST_F(Simplification, NearMissesJustOutsideTheToleranceAreKept)
{
    const double face_tol = 1e-4, edge_tol = 1e-5;
    struct Case {
        const char* name;
        int mode, edges;
        double inside, outside;       // offsets, in tolerances
        int replaced_type;             // the type the watched entity takes when inside
        // Builds the solid with the offset (model units) and gives the watched entity.
        std::function<int(RepairModel&, double)> make;
    };
    const Case cases[] = {
        // The corner pole of the rational cylinder moved out radially: the corner of the
        // surface moves with it.
        {"cylinder psurface", 1, 0, 0.3, 3, GCO_CYLINDER,
         [](RepairModel& m, double d) {
             psurface* ps = psurface_of(cylinder_srev());
             double* p = ps->rows[0][0];
             const double r = std::hypot(p[0] / p[3], p[1] / p[3]);
             p[0] *= (r + d) / r;
             p[1] *= (r + d) / r;
             int surface = -1;
             one_face_solid(m, GCO_PSURFACE, ps, &surface);
             return surface;
         }},
        // A flat bilinear patch with one corner lifted off the plane of the other three.
        {"bilinear patch", 2, 0, 0.3, 3, GCO_PLANE,
         [](RepairModel& m, double d) {
             int surface = -1;
             one_face_solid(m, GCO_PSURFACE,
                            make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 2, 0, 0, 1, 0, 3, 0, 1, 2, 3, d, 1}, {0, 1}, {0, 1}, 0),
                            &surface);
             return surface;
         }},
        // The diameter of the half disc as a quadratic pcurve whose middle pole lies off the
        // chord, in the face's plane.
        {"line pcurve", 0, 1, 0.3, 3, GCO_STRING,
         [](RepairModel& m, double d) {
             const half_disc_ids ids = build_half_disc(m, 2.5);
             const int curve = m.edge_of(ids.line)->curvid;
             put_pcurve(m, curve, make_nurbs(2, {-1.5, -1, 0, 1, 1, -1 + d, 0, 1, 3.5, -1, 0, 1}, {0, 0, 1, 1}, 0));
             return curve;
         }},
        // The arc of the half disc as its rational pcurve stretched across the diameter into an
        // elliptic arc of semi-axes r and r + 4 d: the circle through its ends and its top
        // has radius r to first order, and the arc strays from it by at most d (at the
        // points where sin = 1/2).
        {"arc pcurve", 0, 1, 0.3, 3, GCO_CONIC,
         [](RepairModel& m, double d) {
             const half_disc_ids ids = build_half_disc(m, 2.5);
             conic_edge_to_pcurve(m, ids.arc);
             const int curve = m.edge_of(ids.arc)->curvid;
             pcurve* pc = m.record<pcurve>(curve);
             for (int k = 0; k < pc->npoints; k++) {
                 const double y = pc->points[k][1] + pc->origin[1];
                 pc->points[k][1] = -1 + (y + 1) * (2.5 + 4 * d) / 2.5 - pc->origin[1];
             }
             return curve;
         }},
    };
    for (const Case& c : cases) {
        for (bool inside : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (inside ? " inside" : " outside"));
            const double tol = c.edges ? edge_tol : face_tol;
            RepairModel m;
            const int watched = c.make(m, (inside ? c.inside : c.outside) * tol);
            simplify_faces = c.mode;
            simplify_edges = c.edges;
            const std::string state = block_state(m);
            const int type = m.type_of(watched);
            const std::vector<double> poles = poles_of(m, watched);
            const std::string before = written();
            const int replaced = simplify_gco_solids(m.entries(), m.block.count, face_tol, edge_tol);
            if (inside) {
                EXPECT_EQ(replaced, 1);
                EXPECT_EQ(m.type_of(watched), c.replaced_type);
                continue;
            }
            EXPECT_EQ(replaced, 0);
            EXPECT_EQ(written().substr(before.size()), "SIMP : Summary :-\n");
            ASSERT_EQ(m.type_of(watched), type);
            EXPECT_EQ(block_state(m), state);
            EXPECT_EQ(poles_of(m, watched), poles);
        }
    }
}

// Surface point and the face's outward normal (Su x Sv times the face's sense) where the
// surface has the parameters uv, or (when uv is null) at the surface point nearest p.
void face_side_at(RepairModel& m, int face_id, const double* uv, const double* p, double* point, double* normal)
{
    const int surface = m.face_of(face_id)->surfid;
    double sd[9];
    if (uv) {
        ASSERT_EQ(eval_surface_point_derivs(m.entries(), surface, 1, uv, sd), 0);
    } else {
        double guess[2] = {0, 0};
        ASSERT_EQ(invert_point_on_gco_surface(p, m.entries(), surface, 1e-10, 0, 1, sd, guess), 0);
    }
    const double* a = sd + 3;
    const double* b = sd + 6;
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++) {
        point[k] = sd[k];
        normal[k] = n[k] / len * m.face_of(face_id)->dirn;
    }
}

// Psurfaces written by the exact NURBS conversion from surfaces of revolution come back in
// mode 1 as the analytic surface of the closed form (its size and place checked), the face
// turned where the new surface's normal runs the other way, so that a point of the old
// surface lies on the new one with the same outward side.
TEST_F(Simplification, RevolvedPsurfacesBecomeTheirAnalyticSurfacesOnTheSameSide)
{
    const double top[3] = {0, 0, 10};
    struct Case {
        const char* name;
        std::function<srevolution*()> make;
        int type;
        int dirn;   // the face's sense afterwards (it starts at 1)
        std::function<void(const void*)> check;
    };
    auto on_z_axis = [](const double* point, const double* axis) {
        EXPECT_NEAR(point[0], 0, 1e-9);
        EXPECT_NEAR(point[1], 0, 1e-9);
        EXPECT_NEAR(std::fabs(axis[2]), 1, 1e-9);
    };
    auto radius_two_cylinder = [&](const void* r) {
        const cylinder* c = static_cast<const cylinder*>(r);
        EXPECT_NEAR(c->radius, 2, 1e-9);
        on_z_axis(c->point, c->axis);
    };
    // About z, the generator from (x0, 0, z0) to (x1, 0, z1).
    auto line_srev = [&](double x0, double z0, double x1, double z1) {
        const double g0[3] = {x0, 0, z0}, g1[3] = {x1, 0, z1};
        return fixture_srev(O, top, GCO_STRING, fixture_line(g0, g1));
    };
    const double xz_normal[3] = {0, -1, 0};
    const Case cases[] = {
        {"cylinder, generator upwards", [&] { return cylinder_srev(); }, GCO_CYLINDER, 1,
         radius_two_cylinder},
        {"cylinder, generator downwards", [&] { return line_srev(2, 10, 2, 0); }, GCO_CYLINDER, -1, radius_two_cylinder},
        // Radius 1 at z = 0 growing by 1/2 per unit of height.
        {"cone", [&] { return line_srev(1, 0, 3, 4); }, GCO_CONE, 1,
         [&](const void* r) {
             const cone* c = static_cast<const cone*>(r);
             EXPECT_NEAR(std::fabs(c->cone_angle), std::atan(0.5), 1e-9);
             on_z_axis(c->point, c->axis);
             EXPECT_NEAR(c->radius, 1 + 0.5 * c->point[2], 1e-9);
         }},
        {"sphere",
         [&] {
             const double centre[3] = {0, 0, 2};
             return fixture_srev(O, top, GCO_CONIC, make_arc(centre, 1.5, -M_PI / 2, M_PI / 2, nullptr, xz_normal));
         },
         GCO_SPHERE,
         1,
         [&](const void* r) {
             const sphere* c = static_cast<const sphere*>(r);
             EXPECT_NEAR(c->radius, 1.5, 1e-9);
             for (int k = 0; k < 3; k++) EXPECT_NEAR(c->point[k], k == 2 ? 2 : 0, 1e-9);
         }},
        {"torus",
         [&] {
             const double centre[3] = {3, 0, 0};
             return fixture_srev(O, top, GCO_CONIC, make_arc(centre, 1, 0, 2 * M_PI, nullptr, xz_normal));
         },
         GCO_TORUS,
         1,
         [&](const void* r) {
             const torus* c = static_cast<const torus*>(r);
             EXPECT_NEAR(c->major_radius, 3, 1e-9);
             EXPECT_NEAR(c->minor_radius, 1, 1e-9);
             for (int k = 0; k < 3; k++) EXPECT_NEAR(c->point[k], 0, 1e-9);
             EXPECT_NEAR(std::fabs(c->axis[2]), 1, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        psurface* ps = psurface_of(c.make());
        ASSERT_NE(ps, nullptr);
        int surface = -1;
        const int f = one_face_solid(m, GCO_PSURFACE, ps, &surface);
        double box[4];
        get_surface_param_range(m.entries(), surface, box);
        const double uv[2] = {box[0] + 0.3 * (box[2] - box[0]), box[1] + 0.6 * (box[3] - box[1])};
        double p[3], outward[3];
        face_side_at(m, f, uv, nullptr, p, outward);
        simplify_faces = 1;
        ASSERT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 1);
        ASSERT_EQ(m.type_of(surface), c.type);
        c.check(m.block.items[surface].data);
        double q[3], after[3];
        face_side_at(m, f, nullptr, p, q, after);
        EXPECT_EQ(m.face_of(f)->dirn, c.dirn);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(q[k], p[k], 1e-9) << k;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(after[k], outward[k], 1e-9) << k;
    }
}

// A parabolic sheet swept straight along z is a tabulated cylinder: mode 2 makes it one (not a
// plane: its profile is curved) and every point of the old surface lies on the new one;
// mode 3 has no tabulated-cylinder test and leaves it alone.
TEST_F(Simplification, SweptParabolaBecomesATabulatedCylinderInModeTwoOnly)
{
    for (int mode : {3, 2}) {
        SCOPED_TRACE(mode);
        RepairModel m;
        int surface = -1;
        one_face_solid(m, GCO_PSURFACE,
                       make_psurface('n', 2, 1, 3, 2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 0, 0, 3, 1, 1, 1, 3, 1, 2, 0, 3, 1},
                                     {0, 0, 1, 1}, {0, 1}, 0),
                       &surface);
        std::vector<double> points;
        for (double u : {0.0, 0.25, 0.5, 0.9})
            for (double v : {0.0, 0.4, 1.0}) {
                const double uv[2] = {u, v};
                double p[3];
                ASSERT_EQ(eval_gco_surface_points(m.entries(), surface, 1, uv, p), 0);
                points.insert(points.end(), p, p + 3);
            }
        simplify_faces = mode;
        const std::string before = written();
        const int replaced = simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5);
        if (mode == 3) {
            EXPECT_EQ(replaced, 0);
            EXPECT_EQ(m.type_of(surface), GCO_PSURFACE);
            continue;
        }
        EXPECT_EQ(replaced, 1);
        ASSERT_EQ(m.type_of(surface), GCO_TCYLINDER);
        EXPECT_EQ(written().substr(before.size()), "SIMP : Psurf entity " + std::to_string(surface) +
                                                       " changed to surface type Tcyl\n"
                                                       "SIMP : Summary :-\n"
                                                       "SIMP : 1 Psurfs out of 1 simplified ....\n"
                                                       "SIMP : .... to 0 Srevs, 1 Tcyls and 0 Planes\n"
                                                       "SIMP : 1 Entities successfully simplified \n");
        for (size_t k = 0; k < points.size(); k += 3) {
            double sd[9], uv[2] = {0, 0};
            ASSERT_EQ(invert_point_on_gco_surface(&points[k], m.entries(), surface, 1e-10, 0, 1, sd, uv), 0);
            for (int x = 0; x < 3; x++) EXPECT_NEAR(sd[x], points[k + x], 1e-8) << k / 3;
        }
    }
}

// Arcs of radius 1e5 mm or more stay pcurves; a smaller one of the same kind becomes an arc.
TEST_F(Simplification, ArcsFromTheLargestRadiusOnStayPcurves)
{
    UnitsScope mm(1.0);
    for (double r : {5e4, 1e5, 2e5}) {
        SCOPED_TRACE(r);
        RepairModel m;
        const half_disc_ids ids = build_half_disc(m, r);
        conic_edge_to_pcurve(m, ids.arc);
        simplify_edges = 1;
        const int curve = m.edge_of(ids.arc)->curvid;
        EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), r < 1e5 ? 1 : 0);
        EXPECT_EQ(m.type_of(curve), r < 1e5 ? GCO_CONIC : GCO_PCURVE);
    }
}

// A dead solid (negative id) is skipped: its surfaces are neither examined nor replaced.
TEST_F(Simplification, DeadSolidsAreSkipped)
{
    RepairModel m;
    psurface* ps = psurface_of(cylinder_srev());
    ASSERT_NE(ps, nullptr);
    int surface = -1;
    const int f = one_face_solid(m, GCO_PSURFACE, ps, &surface);
    m.block.items[m.face_of(f)->solid].he_id = -1;
    simplify_faces = 1;
    const std::string before = written();
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 0);
    EXPECT_EQ(m.type_of(surface), GCO_PSURFACE);
    EXPECT_EQ(written().substr(before.size()), "SIMP : Summary :-\n");
}

// A capped cylinder whose side lies on the psurface of its surface of revolution: in mode 1
// the side's surface becomes the cylinder in its own entry, and the side's uv curves are
// built again on it, each lying on its edge and the loop closed.
TEST_F(Simplification, ReplacedSurfaceGetsItsFaceCurvelistRebuilt)
{
    RepairModel m;
    const capped_cylinder_ids ids = build_capped_revolved_cylinder(m, 2.0, 3.0);
    srevolution* side = m.record<srevolution>(ids.side_surface);
    psurface* ps = psurface_of(copy_srevolution(&side));
    ASSERT_NE(ps, nullptr);
    free_entity_data(m.entries(), ids.side_surface);
    m.block.items[ids.side_surface].data = ps;
    m.block.items[ids.side_surface].header->type = GCO_PSURFACE;
    ASSERT_EQ(make_face_curvelist(m.entries(), ids.side), 0);
    ASSERT_TRUE(curvelist_is_valid(m.entries(), ids.side, 1e-6));
    simplify_faces = 1;
    EXPECT_EQ(simplify_gco_solids(m.entries(), m.block.count, 1e-4, 1e-5), 1);
    ASSERT_EQ(m.type_of(ids.side_surface), GCO_CYLINDER);
    EXPECT_EQ(m.face_of(ids.side)->surfid, ids.side_surface);
    EXPECT_TRUE(curvelist_is_valid(m.entries(), ids.side, 1e-6));
    EXPECT_EQ(written().find("ERROR"), std::string::npos) << written();
}

}  // namespace
