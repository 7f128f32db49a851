// The cone of two rational psurface halves whose apex rows collapse to one point, and the open
// variants of the fixtures (a cube without its top, a capped cylinder without its top cap, the cone
// without its base), each in millimetre, inch and metre models of the same size in millimetres:
// areas and volumes against the closed forms, the topology checks, the edge measures, the
// degenerate-vertex fix and the collapse of short and zero-length edges at the apex; and the
// vertex refit at a sphere's pole, which has one edge curve.
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/repair/degenerate_vertices.h"
#include "brep/repair/edge_measures_fixture.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/short_edge_removal.h"
#include "brep/repair/solid_gaps.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/edge_interval.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace {

const double COF_PI = 3.14159265358979323846;
// The cone in millimetres: base radius 20, height 30; its slant length.
const double CONE_R = 20, CONE_H = 30;
const double CONE_SLANT = std::sqrt(CONE_R * CONE_R + CONE_H * CONE_H);
const double COF_UNITS[3] = {1.0, 25.4, 1000.0};

double cof_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Every loop of the faces closes in (u, v): each uv curve starts where the one before it ends.
testing::AssertionResult loops_close_in_uv(RepairModel& m, const std::vector<int>& faces, double tol)
{
    for (int f : faces) {
        const face* fr = m.face_of(f);
        int first = 0;
        for (int d = 0; d < fr->ndom; first += fr->nedges[d], d++)
            for (int k = 0; k < fr->nedges[d]; k++) {
                const pcurve* a = fr->curvelist[first + k];
                const pcurve* b = fr->curvelist[first + (k + 1) % fr->nedges[d]];
                if (!a || !b) return testing::AssertionFailure() << "face " << f << " use " << k << " has no uv curve";
                const double* end = a->points[a->npoints - 1];
                const double* start = b->points[0];
                const double du = end[0] + a->origin[0] - start[0] - b->origin[0];
                const double dv = end[1] + a->origin[1] - start[1] - b->origin[1];
                if (std::sqrt(du * du + dv * dv) > tol)
                    return testing::AssertionFailure() << "face " << f << " loop " << d << " opens after use " << k;
            }
    }
    return testing::AssertionSuccess();
}

// The position of the degenerate use (the apex side) in a half's loop; -1 when there is none.
int apex_use(const face* f)
{
    for (int k = 0; k < f->nedges[0]; k++)
        if (f->edgeptr[k] == 0) return k;
    return -1;
}

// The point of the surface at (u, v).
void surface_point(RepairModel& m, int surface, double u, double v, double* p)
{
    const double uv[2] = {u, v};
    ASSERT_EQ(eval_gco_surface_points(m.entries(), surface, 1, uv, p), 0);
}

// The cone of base radius r and height h is whole: V - E + F = 2, a closed shell whose loops close
// in (u, v) (to uv_tol), the topology check passes and the volume is the closed form. The measured
// area into *area when given.
void expect_whole_cone(RepairModel& m, const psurface_cone_ids& c, double r, double h, double uv_tol,
                       double* area = nullptr)
{
    const std::vector<int> faces = body_faces(m, c.solid);
    EXPECT_EQ(faces_euler_characteristic(m, faces), 2);
    EXPECT_TRUE(faces_form_closed_shell(m, faces, 1e-9 * r, true));
    EXPECT_TRUE(loops_close_in_uv(m, faces, uv_tol));
    EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
    double measured = 0, volume = 0;
    ASSERT_EQ(measure_solid_area_volume(m.entries(), c.solid, &measured, &volume), 0);
    EXPECT_NEAR(volume, COF_PI * r * r * h / 3, 1e-7 * volume);
    if (area) *area = measured;
}

TEST(PsurfaceCone, AreasVolumeAndEulerCharacteristicMatchTheClosedForms)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        const double r = CONE_R / units, h = CONE_H / units, s = CONE_SLANT / units;
        const psurface_cone_ids c = build_psurface_cone(m, r, h);
        double area = 0, volume = 0;
        expect_whole_cone(m, c, r, h, 1e-12, &area);
        EXPECT_NEAR(area, COF_PI * r * (r + s), 1e-7 * area);
        for (int k = 0; k < 2; k++) {
            ASSERT_EQ(measure_face_area_volume(m.entries(), c.half[k], &area, &volume), 0);
            EXPECT_NEAR(area, COF_PI * r * s / 2, 1e-7 * area);
        }
        ASSERT_EQ(measure_face_area_volume(m.entries(), c.base, &area, &volume), 0);
        EXPECT_NEAR(area, COF_PI * r * r, 1e-7 * area);
    }
}

// Each edge's interval, length, angle class and forms: the slant lines are the halves' u sides
// (u = 0 on the half that they start, u = 2 on the other), where the halves meet tangentially;
// the base arcs are the halves' v = 0 sides, where the cone crosses the base plane.
TEST(PsurfaceCone, EdgeIntervalsLengthsClassesFormsAndGaps)
{
    for (double units : COF_UNITS) {
        UnitsScope scope(units);
        RepairModel m;
        const double r = CONE_R / units, h = CONE_H / units, s = CONE_SLANT / units;
        const psurface_cone_ids c = build_psurface_cone(m, r, h);
        struct edge_case {
            const char* name;
            int id;
            double t0, t1, length;
            int edge_class;
            std::map<int, std::pair<int, double>> forms;   // surface -> (form, iso value)
        };
        const int h0 = c.half_surface[0], h1 = c.half_surface[1];
        const std::vector<edge_case> cases = {
            {"arc 0", c.arc[0], 0, COF_PI, COF_PI * r, EDGE_CLASS_CROSSING, {{h0, {EDGE_FORM_VMIN, 0}}, {c.base_plane, {EDGE_FORM_NONE, 0}}}},
            {"arc 1", c.arc[1], COF_PI, 2 * COF_PI, COF_PI * r, EDGE_CLASS_CROSSING, {{h1, {EDGE_FORM_VMIN, 0}}, {c.base_plane, {EDGE_FORM_NONE, 0}}}},
            {"line 0", c.line[0], 0, 1, s, EDGE_CLASS_TANGENT, {{h0, {EDGE_FORM_UMIN, 0}}, {h1, {EDGE_FORM_UMAX, 2}}}},
            {"line 1", c.line[1], 0, 1, s, EDGE_CLASS_TANGENT, {{h0, {EDGE_FORM_UMAX, 2}}, {h1, {EDGE_FORM_UMIN, 0}}}},
        };
        for (const edge_case& e : cases) {
            SCOPED_TRACE(testing::Message() << e.name << " units " << units);
            edge_measures g;
            ASSERT_EQ(measure_edge_on_its_faces(m, e.id, &g), 0);
            EXPECT_TRUE(edge_interval_length_class(g, e.t0, e.t1, e.length, e.edge_class));
            EXPECT_EQ(g.form1, e.forms.at(g.surf1).first);
            EXPECT_EQ(g.form2, e.forms.at(g.surf2).first);
            if (g.form1 != EDGE_FORM_NONE) {
                EXPECT_NEAR(g.iso1, e.forms.at(g.surf1).second, 1e-9);
            }
            if (g.form2 != EDGE_FORM_NONE) {
                EXPECT_NEAR(g.iso2, e.forms.at(g.surf2).second, 1e-9);
            }
            // The samples are projected onto the surfaces to 1e-8 model units.
            EXPECT_NEAR(g.surf_gap, 0, 1e-8);
            EXPECT_NEAR(g.gap1, 0, 1e-8);
            EXPECT_NEAR(g.gap2, 0, 1e-8);
        }
    }
}

// Edge curves moved off the cone by a known distance: slant line 0 along the cone's outward
// normal (d from both halves, which meet along it), base arc 0 lifted by d (d from the base
// plane, d r / slant from the cone); their tolerance attributes follow.
TEST(PsurfaceCone, GapsOfCurvesOffsetByAKnownDistance)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        const double r = CONE_R / units, h = CONE_H / units, s = CONE_SLANT / units, d = .01 / units;
        RepairModel m;
        const psurface_cone_ids c = build_psurface_cone(m, r, h);
        string* line = m.record<string>(m.record<edge>(c.line[0])->curvid);
        const double normal[3] = {h / s, 0, r / s};
        for (int j = 0; j < line->sections[0].npoints; j++)
            for (int k = 0; k < 3; k++) line->sections[0].points[j][k] += d * normal[k];
        conic* arc = m.record<conic>(m.record<edge>(c.arc[0])->curvid);
        const double lifted[3] = {0, 0, d};
        conic* moved = make_arc(lifted, r, 0, COF_PI);
        *arc = *moved;
        free_conic(&moved);
        struct gap_case {
            int edge_id;
            std::map<int, double> gaps;   // surface -> gap
        };
        const std::vector<gap_case> cases = {
            {c.line[0], {{c.half_surface[0], d}, {c.half_surface[1], d}}},
            {c.arc[0], {{c.half_surface[0], d * r / s}, {c.base_plane, d}}},
        };
        for (const gap_case& g : cases) {
            edge_measures e;
            ASSERT_EQ(measure_edge_on_its_faces(m, g.edge_id, &e), 0);
            EXPECT_NEAR(e.gap1, g.gaps.at(e.surf1), 1e-6 * d) << g.edge_id;
            EXPECT_NEAR(e.gap2, g.gaps.at(e.surf2), 1e-6 * d) << g.edge_id;
        }
        // The tolerance attributes: 1.1 times the largest gap of each edge (d for both moved
        // edges, none for the others); the largest tolerance is d.
        double largest = -1;
        ASSERT_EQ(check_vertex_edge_extents(&m.block, c.solid, &largest), 0);
        EXPECT_NEAR(largest, d, 1e-6 * d);
        EXPECT_NEAR(first_double_attribute(m, c.line[0], 5001), 1.1 * d, 1e-6 * d);
        EXPECT_NEAR(first_double_attribute(m, c.arc[0], 5001), 1.1 * d, 1e-6 * d);
        EXPECT_NEAR(first_double_attribute(m, c.line[1], 5001), 0, 1.1e-8);
        EXPECT_NEAR(first_double_attribute(m, c.arc[1], 5001), 0, 1.1e-8);
    }
}

// The rows of both halves at the apex made slightly uneven (their apex corners d to either
// side of the apex) and the apex vertex moved off by 1e-4 mm, its slant lines ending at it: the
// vertex goes to the mean of the two apex corners, the apex itself; both rows become that one
// point; the slant lines end exactly there.
TEST(PsurfaceCone, DegenerateVertexFixPutsTheApexVertexAndRowsOnOnePoint)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        const double r = CONE_R / units, h = CONE_H / units, d = 1e-5 / units, off = 1e-4 / units;
        RepairModel m;
        const psurface_cone_ids c = build_psurface_cone(m, r, h);
        for (int k = 0; k < 2; k++) {
            psurface* p = m.record<psurface>(c.half_surface[k]);
            for (int i = 0; i < p->ncols; i++) {
                p->rows[1][i][0] += (k ? -d : d);
                p->rows[1][i][1] += (i % 2) * d;
            }
        }
        vertex* apex = m.record<vertex>(c.apex);
        apex->org[2] += off;
        for (int k = 0; k < 2; k++) {
            string* line = m.record<string>(m.record<edge>(c.line[k])->curvid);
            line->sections[0].points[1][2] += off;
        }
        ASSERT_EQ(fix_degenerate_surface_vertices(&m.block, c.solid, .05 / units), 0);
        apex = m.record<vertex>(c.apex);
        EXPECT_EQ(apex->org[0], 0);
        EXPECT_EQ(apex->org[1], 0);
        EXPECT_EQ(apex->org[2], h);
        for (int k = 0; k < 2; k++) {
            const psurface* p = m.record<psurface>(c.half_surface[k]);
            for (int i = 0; i < p->ncols; i++)
                for (int j = 0; j < 3; j++) EXPECT_EQ(p->rows[1][i][j] + p->origin[j], apex->org[j]) << k << " " << i;
            for (double u : {0.0, .3, 1.0, 1.7, 2.0}) {
                double q[3];
                surface_point(m, c.half_surface[k], u, 1, q);
                EXPECT_LE(cof_distance(q, apex->org), 1e-12 * h);
            }
            double ends[6];
            ASSERT_EQ(get_gco_curve_end_points(m.entries(), m.record<edge>(c.line[k])->curvid, ends), 0);
            EXPECT_EQ(ends[3], 0);
            EXPECT_EQ(ends[4], 0);
            EXPECT_EQ(ends[5], h);
            EXPECT_VEC3_NEAR(ends, k ? -r : r, 0, 0);
        }
        EXPECT_TRUE(faces_form_closed_shell(m, body_faces(m, c.solid), 1e-12 * h, true));
        expect_whole_cone(m, c, r, h, 1e-12);
    }
}

// The slant line at angle pi stops .01 mm short of the apex, and a straight edge of that length
// climbs to it: the degenerate-vertex fix (at .05 mm) moves the cut vertex onto the apex and
// collapses the short edge; the cone's topology comes back (four uses per half, a degenerate use
// at the apex, V - E + F = 2), the slant line ends at the apex, the uv loops close.
TEST(PsurfaceCone, ShortEdgeAtTheApexIsCollapsedByTheDegenerateVertexFix)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        const double r = CONE_R / units, h = CONE_H / units, length = .01 / units;
        RepairModel m;
        const psurface_cone_ids c = build_psurface_cone(m, r, h, CONE_APEX_SHORT_EDGE, length);
        const std::vector<int> faces = body_faces(m, c.solid);
        ASSERT_EQ(faces_euler_characteristic(m, faces), 2);
        ASSERT_TRUE(faces_form_closed_shell(m, faces, 1e-9 * r, true));
        ASSERT_TRUE(loops_close_in_uv(m, faces, 1e-12));
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
        EXPECT_EQ(is_short_edge(m.entries(), c.apex_edge, 2.5 * .05 / units), 1);

        ASSERT_EQ(fix_degenerate_surface_vertices(&m.block, c.solid, .05 / units), 0);
        EXPECT_FALSE(m.live(c.apex_edge));
        EXPECT_NE(m.live(c.apex), m.live(c.cut_vertex));
        const int kept = m.live(c.apex) ? c.apex : c.cut_vertex;
        EXPECT_VEC3_NEAR(m.record<vertex>(kept)->org, 0, 0, h);
        EXPECT_EQ(m.record<vertex>(kept)->ncurves, 2);
        for (int k = 0; k < 2; k++) {
            const edge* e = m.record<edge>(c.line[k]);
            EXPECT_EQ(e->vertid[1], kept);
            double ends[6];
            ASSERT_EQ(get_gco_curve_end_points(m.entries(), e->curvid, ends), 0);
            EXPECT_VEC3_NEAR(ends + 3, 0, 0, h);
            const face* f = m.record<face>(c.half[k]);
            ASSERT_EQ(f->ndom, 1);
            EXPECT_EQ(f->nedges[0], 4);
            EXPECT_GE(apex_use(f), 0);
        }
        expect_whole_cone(m, c, r, h, 1e-9);
    }
}

// The apex sides bounded by one closed edge of length 0 shared by both halves (V - E + F = 1):
// its collapse leaves on each half a degenerate use whose uv curve is the straight apex side
// from (2, 1) to (0, 1); the cone is whole again.
TEST(PsurfaceCone, ZeroLengthApexEdgeCollapsesToDegenerateUsesWithStraightUvCurves)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        const double r = CONE_R / units, h = CONE_H / units;
        RepairModel m;
        const psurface_cone_ids c = build_psurface_cone(m, r, h, CONE_APEX_ZERO_EDGE);
        const std::vector<int> faces = body_faces(m, c.solid);
        ASSERT_EQ(faces_euler_characteristic(m, faces), 1);
        ASSERT_TRUE(faces_form_closed_shell(m, faces, 1e-9 * r, true));
        EXPECT_EQ(is_short_edge(m.entries(), c.apex_edge, 1e-6 / units), 1);

        ASSERT_EQ(delete_short_edge_checked(&m.block, c.apex_edge, .05 / units), 0);
        EXPECT_FALSE(m.live(c.apex_edge));
        EXPECT_TRUE(m.live(c.apex));
        EXPECT_VEC3_NEAR(m.record<vertex>(c.apex)->org, 0, 0, h);
        EXPECT_EQ(m.record<vertex>(c.apex)->ncurves, 2);
        for (int k = 0; k < 2; k++) {
            const face* f = m.record<face>(c.half[k]);
            ASSERT_EQ(f->nedges[0], 4);
            const int at = apex_use(f);
            ASSERT_EQ(at, 2);
            const pcurve* uv = f->curvelist[at];
            ASSERT_NE(uv, nullptr);
            ASSERT_EQ(uv->npoints, 2);
            EXPECT_NEAR(uv->points[0][0] + uv->origin[0], 2, 1e-12);
            EXPECT_NEAR(uv->points[0][1] + uv->origin[1], 1, 1e-12);
            EXPECT_NEAR(uv->points[1][0] + uv->origin[0], 0, 1e-12);
            EXPECT_NEAR(uv->points[1][1] + uv->origin[1], 1, 1e-12);
        }
        double area = 0;
        expect_whole_cone(m, c, r, h, 1e-12, &area);
        EXPECT_NEAR(area, COF_PI * r * (r + CONE_SLANT / units), 1e-7 * area);
    }
}

// The collapse through the repair work tables (delete_zero_length_edges at a fit tolerance whose
// hundredfold, .02 mm, exceeds the edge): the short edge below the apex leaves the tables and the
// block; each half keeps three real uses and its degenerate apex use; the loops close in (u, v)
// and the shell is closed. The zero-length apex edge, which starts and ends at the apex, is not
// this routine's: the tables and the block stay as they were.
TEST(PsurfaceCone, ShortApexEdgeLeavesTheRepairTables)
{
    for (double units : COF_UNITS)
        for (cone_apex_kind kind : {CONE_APEX_SHORT_EDGE, CONE_APEX_ZERO_EDGE}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " units " << units);
            UnitsScope scope(units);
            const double r = CONE_R / units, h = CONE_H / units, fit_tol = 2e-4 / units;
            RepairModel m;
            const psurface_cone_ids c = build_psurface_cone(m, r, h, kind, .01 / units);
            FixTables t(m, c.solid);
            ASSERT_EQ(t.build, 0);
            ASSERT_EQ(t.nedges, 5);
            const int nverts = t.nverts;
            const std::string before = block_state(m);
            ASSERT_EQ(delete_zero_length_edges(&m.block, fit_tol, &t.nedges, &t.nverts, t.nfaces, t.vertices.data(),
                                               t.edges.data(), t.faces, t.edge_list, t.vertex_list),
                      0);
            if (kind == CONE_APEX_ZERO_EDGE) {
                EXPECT_EQ(t.nedges, 5);
                EXPECT_EQ(t.nverts, nverts);
                EXPECT_EQ(block_state(m), before);
                continue;
            }
            EXPECT_EQ(t.nedges, 4);
            EXPECT_EQ(t.nverts, 3);
            EXPECT_EQ(t.edge_index(c.apex_edge), -1);
            EXPECT_FALSE(m.live(c.apex_edge));
            for (int k = 0; k < 2; k++) {
                const face* f = m.record<face>(c.half[k]);
                EXPECT_EQ(f->nedges[0], 4);
                EXPECT_GE(apex_use(f), 0);
            }
            for (int i = 0; i < t.nfaces; i++) EXPECT_EQ(t.faces[i].nedges, t.faces[i].face_id == c.base ? 2 : 3);
            const std::vector<int> faces = body_faces(m, c.solid);
            EXPECT_EQ(faces_euler_characteristic(m, faces), 2);
            EXPECT_TRUE(faces_form_closed_shell(m, faces, 100 * fit_tol, true));
            EXPECT_TRUE(loops_close_in_uv(m, faces, 1e-9));
            EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
        }
}

// The open variants: the cube of planes without its top, the capped cylinder without its top cap,
// the cone without its base. The shell's area is the closed form, its boundary edges are those
// the removed face used, each used once and naming the one face left, V - E + F = 1, and every
// measure in millimetres is the same whatever the model unit.
TEST(OpenFixtures, AreasBoundariesAndMeasuresScaleWithTheUnit)
{
    enum { OPEN_CUBE, OPEN_CYLINDER, OPEN_CONE };
    const double a = 10, cr = 20, ch = 50;
    for (int kind : {OPEN_CUBE, OPEN_CYLINDER, OPEN_CONE}) {
        std::vector<double> area_mm, boundary_mm;
        for (double units : COF_UNITS) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " units " << units);
            UnitsScope scope(units);
            RepairModel m;
            int solid = -1;
            std::set<int> boundary;
            double area_form = 0, boundary_form = 0;
            if (kind == OPEN_CUBE) {
                const cube_ids c = build_cube(m, a / units, CUBE_PLANES, true);
                solid = c.solid;
                for (int k = 0; k < 12; k++) {
                    int p, q;
                    cube_edge_pair(k, &p, &q);
                    if ((p & 4) && (q & 4)) boundary.insert(c.edges[k]);
                }
                area_form = 5 * a * a;
                boundary_form = 4 * a;
            } else if (kind == OPEN_CYLINDER) {
                const capped_cylinder_ids c = build_capped_revolved_cylinder(m, cr / units, ch / units);
                reverse_face_loop(m, c.side);
                ASSERT_EQ(delete_solid_face(m.entries(), c.top), 0);
                solid = c.solid;
                boundary = {c.top_circle};
                area_form = 2 * COF_PI * cr * ch + COF_PI * cr * cr;
                boundary_form = 2 * COF_PI * cr;
            } else {
                const psurface_cone_ids c = build_psurface_cone(m, CONE_R / units, CONE_H / units);
                ASSERT_EQ(delete_solid_face(m.entries(), c.base), 0);
                solid = c.solid;
                boundary = {c.arc[0], c.arc[1]};
                area_form = COF_PI * CONE_R * CONE_SLANT;
                boundary_form = 2 * COF_PI * CONE_R;
            }
            EXPECT_EQ(m.type_of(solid), GCO_BREP_OPEN);
            EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
            const std::vector<int> faces = body_faces(m, solid);
            std::vector<int> found;
            EXPECT_TRUE(faces_form_open_shell(m, faces, 1e-9 / units, true, &found));
            EXPECT_EQ(std::set<int>(found.begin(), found.end()), boundary);
            EXPECT_EQ(faces_euler_characteristic(m, faces), 1);
            double area = 0, volume = 0;
            ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area, &volume), 0);
            EXPECT_NEAR(area * units * units, area_form, 1e-7 * area_form);
            area_mm.push_back(area * units * units);
            double total = 0;
            for (int e : boundary) {
                double length = 0;
                ASSERT_EQ(measure_edge_curve_length(&m.block, e, &length), 0);
                total += length;
                ASSERT_EQ(m.record<edge>(e)->nface, 1);
                edge_measures g;
                ASSERT_EQ(measure_edge_on_its_faces(m, e, &g), 0);
                EXPECT_EQ(g.surf2, -1);
                EXPECT_EQ(g.edge_class, EDGE_CLASS_SINGLE_FACE);
                // Within the 1e-8 model units of the samples' projection.
                EXPECT_NEAR(g.surf_gap, 0, 1e-8);
                EXPECT_NEAR(g.gap1, 0, 1e-8);
            }
            EXPECT_NEAR(total * units, boundary_form, 1e-6 * boundary_form);
            boundary_mm.push_back(total * units);
        }
        for (size_t k = 1; k < area_mm.size(); k++) {
            EXPECT_NEAR(area_mm[k], area_mm[0], 1e-9 * area_mm[0]);
            EXPECT_NEAR(boundary_mm[k], boundary_mm[0], 1e-9 * boundary_mm[0]);
        }
    }
}

// A vertex refit needs two edge curves of a common face to find where they meet: the sphere's
// pole has only its meridian, so a pole moved off along the axis finds no better point and
// nothing changes (result 0), whether it lies within 0.9 of the tolerance of the meridian or far
// from it. The cone's apex, where two slant lines meet, is moved back onto them.
TEST(SpherePole, VertexRefitLeavesAPoleOfOneEdgeCurveButMovesTheConeApexBack)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        const double r = 20 / units, tol = 1e-3 / units;
        for (double off : {.5 * tol, 10 * tol}) {
            RepairModel m;
            const revolved_sphere_ids p = build_revolved_sphere(m, r);
            m.record<vertex>(p.north)->org[2] += off;
            const conic before = *m.record<conic>(m.record<edge>(p.meridian)->curvid);
            const std::string state = block_state(m);
            EXPECT_EQ(fix_vertex_position_from_edges(m.entries(), p.north, tol), 0);
            EXPECT_EQ(block_state(m), state);
            EXPECT_VEC3_NEAR(m.record<vertex>(p.north)->org, 0, 0, r + off);
            const conic* after = m.record<conic>(m.record<edge>(p.meridian)->curvid);
            EXPECT_NEAR(after->start_angle, before.start_angle, 1e-12);
            EXPECT_NEAR(after->end_angle, before.end_angle, 1e-12);
        }
        RepairModel m;
        const double h = CONE_H / units;
        const psurface_cone_ids c = build_psurface_cone(m, CONE_R / units, h);
        m.record<vertex>(c.apex)->org[2] += 10 * tol;
        EXPECT_EQ(fix_vertex_position_from_edges(m.entries(), c.apex, tol), 0);
        EXPECT_LE(std::fabs(m.record<vertex>(c.apex)->org[2] - h), 1e-9 * h);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
    }
}

// The pole of the sphere fixture is both an end of the meridian and a vertex loop of the same
// loop; the degenerate-vertex fix takes a vertex loop whose vertex already starts an edge use as
// a topology error: it refuses, says so in the progress file and leaves the block as it was.
TEST(SpherePole, DegenerateVertexFixRefusesItsVertexLoopsUnchanged)
{
    for (double units : COF_UNITS) {
        SCOPED_TRACE(units);
        UnitsScope scope(units);
        RepairModel m;
        const revolved_sphere_ids p = build_revolved_sphere(m, 20 / units);
        m.record<vertex>(p.north)->org[2] += .001 / units;
        const std::string state = block_state(m);
        int result = 0;
        const std::string lines =
            capture_progress_lines([&] { result = fix_degenerate_surface_vertices(&m.block, p.solid, .05 / units); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(lines, "Error in vertex topology check for degenerate surface\n");
        EXPECT_EQ(block_state(m), state);
    }
}

} // namespace
