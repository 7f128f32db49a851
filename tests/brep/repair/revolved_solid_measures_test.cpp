// The edge measures and fixes of solid repair on the revolved fixtures (a capped cylinder, a
// full torus and a sphere with vertex loops at its poles), each built in millimetre, inch and
// metre models with the same size in millimetres: the solids' areas and volumes, the edges'
// intervals, lengths and gaps, the tolerance attributes with and without a vertex moved off its
// surface by a known distance, the vertex refit and the edge curve retrim, all against closed
// forms scaled by the model unit.
#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/repair/edge_curve_trim.h"
#include "brep/repair/edge_measures_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_exploded_fixture.h"
#include "brep/repair/solid_gaps.h"
#include "brep/repair/solid_measure.h"
#include "brep/validate/edge_interval.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/vertex_position_fix.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double RSM_PI = 3.14159265358979323846;

enum { RSM_CYLINDER, RSM_TORUS, RSM_SPHERE };

// Sizes in millimetres: cylinder radius 20 and height 50; torus radii 60 and 15; sphere
// radius 20.
const double CYL_R = 20, CYL_H = 50, TOR_R = 60, TOR_r = 15, SPH_R = 20;

struct revolved_solid {
    int solid = -1;
    std::vector<int> faces;
    // Each edge with its closed-form interval (native parameters) and length, in model units.
    struct edge_form {
        const char* name;
        int id;
        double t0, t1, length;
        int edge_class, form1, form2;   // angle class, form on the first and second face's surface
        double iso1;                    // iso value on the first face's surface
    };
    std::vector<edge_form> edges;
    int vertex = -1;          // the vertex moved off in the gap and refit cases
    double moved_dir[3];      // the outward direction it moves in
    double area = 0, volume = 0, euler = 0;
};

// The fixture of the kind in the current model unit (sizes in millimetres / units_factor).
revolved_solid build_revolved(RepairModel& m, int kind, double units)
{
    revolved_solid s;
    const double two_pi = 2 * RSM_PI;
    if (kind == RSM_CYLINDER) {
        const double r = CYL_R / units, h = CYL_H / units;
        const capped_cylinder_ids c = build_capped_revolved_cylinder(m, r, h);
        // The fixture's side loop follows the 3-D senses of its edges; the checker, like the
        // sewing, reads a loop in the sense of its surface's parameters with dirn turning the
        // face, so the side (dirn -1) gets its loop reversed: counter-clockwise in (u, v).
        reverse_face_loop(m, c.side);
        s.solid = c.solid;
        // The circles cross the caps at right angles on the side's u sides (u runs 0..1 up
        // the generator); the seam lies on the side's v = 0 side on both of its uses.
        s.edges = {{"bottom circle", c.bottom_circle, 0, two_pi, two_pi * r, EDGE_CLASS_CROSSING, EDGE_FORM_UMIN, EDGE_FORM_NONE, 0},
                   {"top circle", c.top_circle, 0, two_pi, two_pi * r, EDGE_CLASS_CROSSING, EDGE_FORM_UMAX, EDGE_FORM_NONE, 1},
                   {"seam", c.seam, 0, 1, h, EDGE_CLASS_TANGENT, EDGE_FORM_VMIN, EDGE_FORM_VMIN, 0}};
        s.vertex = c.top_vertex;
        s.moved_dir[0] = 1, s.moved_dir[1] = 0, s.moved_dir[2] = 0;
        s.area = two_pi * r * (r + h);
        s.volume = RSM_PI * r * r * h;
        s.euler = 2;
    } else if (kind == RSM_TORUS) {
        const double R = TOR_R / units, r = TOR_r / units;
        const revolved_torus_ids t = build_revolved_torus(m, R, r);
        s.solid = t.solid;
        // Both seams join the face to itself: the meridian on v = 0, the parallel on u = 0.
        s.edges = {{"meridian", t.meridian, 0, two_pi, two_pi * r, EDGE_CLASS_TANGENT, EDGE_FORM_VMIN, EDGE_FORM_VMIN, 0},
                   {"parallel", t.parallel, 0, two_pi, two_pi * (R + r), EDGE_CLASS_TANGENT, EDGE_FORM_UMIN, EDGE_FORM_UMIN, 0}};
        s.vertex = t.vertex;
        s.moved_dir[0] = 1, s.moved_dir[1] = 0, s.moved_dir[2] = 0;
        s.area = 4 * RSM_PI * RSM_PI * R * r;
        s.volume = 2 * RSM_PI * RSM_PI * R * r * r;
        s.euler = 0;
    } else {
        const double r = SPH_R / units;
        const revolved_sphere_ids p = build_revolved_sphere(m, r);
        s.solid = p.solid;
        s.edges = {{"meridian", p.meridian, -RSM_PI / 2, RSM_PI / 2, RSM_PI * r, EDGE_CLASS_TANGENT, EDGE_FORM_VMIN, EDGE_FORM_VMIN, 0}};
        s.vertex = p.north;
        s.moved_dir[0] = 0, s.moved_dir[1] = 0, s.moved_dir[2] = 1;
        s.area = 4 * RSM_PI * r * r;
        s.volume = 4.0 / 3 * RSM_PI * r * r * r;
        s.euler = 2;
    }
    s.faces = body_faces(m, s.solid);
    return s;
}

const char* rsm_name(int kind) { return kind == RSM_CYLINDER ? "cylinder" : kind == RSM_TORUS ? "torus" : "sphere"; }

TEST(RevolvedSolidMeasures, AreasVolumesIntervalsLengthsAndGapsScaleWithTheUnit)
{
    for (double units : {1.0, 25.4, 1000.0})
        for (int kind : {RSM_CYLINDER, RSM_TORUS, RSM_SPHERE}) {
            SCOPED_TRACE(testing::Message() << rsm_name(kind) << " units " << units);
            UnitsScope scope(units);
            RepairModel m;
            const revolved_solid s = build_revolved(m, kind, units);
            const double size = 20 / units;
            double area = 0, volume = 0;
            ASSERT_EQ(measure_solid_area_volume(m.entries(), s.solid, &area, &volume), 0);
            EXPECT_NEAR(area, s.area, 1e-7 * s.area);
            EXPECT_NEAR(volume, s.volume, 1e-7 * s.volume);
            EXPECT_TRUE(faces_form_closed_shell(m, s.faces, 1e-9 * size, true));
            EXPECT_EQ(check_brep_topology(m.entries(), s.solid), 0);
            for (const revolved_solid::edge_form& e : s.edges) {
                SCOPED_TRACE(e.name);
                edge_measures g;
                ASSERT_EQ(measure_edge_on_its_faces(m, e.id, &g), 0);
                EXPECT_TRUE(edge_interval_length_class(g, e.t0, e.t1, e.length, e.edge_class));
                EXPECT_EQ(g.form1, e.form1);
                EXPECT_EQ(g.form2, e.form2);
                if (e.form1 != EDGE_FORM_NONE) {
                    EXPECT_NEAR(g.iso1, e.iso1, 1e-9);
                }
                EXPECT_NEAR(g.surf_gap, 0, 1e-9 * size);
                EXPECT_NEAR(g.gap1, 0, 1e-9 * size);
                EXPECT_NEAR(g.gap2, 0, 1e-9 * size);
            }
        }
}

TEST(RevolvedSolidMeasures, VertexMovedOffByAKnownDistanceIsMeasuredAndRefit)
{
    for (double units : {1.0, 25.4, 1000.0})
        for (int kind : {RSM_CYLINDER, RSM_TORUS, RSM_SPHERE}) {
            SCOPED_TRACE(testing::Message() << rsm_name(kind) << " units " << units);
            UnitsScope scope(units);
            const double off = .01 / units, size = 20 / units;
            {
                RepairModel m;
                const revolved_solid s = build_revolved(m, kind, units);
                double largest = -1;
                ASSERT_EQ(check_vertex_edge_extents(&m.block, s.solid, &largest), 0);
                EXPECT_NEAR(largest, 0, 1e-9 * size);
                for (const revolved_solid::edge_form& e : s.edges) EXPECT_NEAR(first_double_attribute(m, e.id, 5001), 0, 1e-9 * size);
                EXPECT_NEAR(first_double_attribute(m, s.vertex, 5002), 0, 1e-9 * size);
            }
            RepairModel m;
            const revolved_solid s = build_revolved(m, kind, units);
            double* p = m.record<vertex>(s.vertex)->org;
            const double home[3] = {p[0], p[1], p[2]};
            for (int k = 0; k < 3; k++) p[k] += off * s.moved_dir[k];
            double largest = -1;
            ASSERT_EQ(check_vertex_edge_extents(&m.block, s.solid, &largest), 0);
            EXPECT_NEAR(largest, off, 1e-6 * off);
            EXPECT_NEAR(first_double_attribute(m, s.vertex, 5002), 1.1 * off, 1e-6 * off);
            for (const revolved_solid::edge_form& e : s.edges) EXPECT_NEAR(first_double_attribute(m, e.id, 5001), 0, 1e-9 * size);
            // The refit puts the vertex back where its edge curves meet; the sphere's pole has one
            // edge curve, which meets no other: the vertex stays and the meridian keeps ending
            // at the pole, its projection.
            EXPECT_EQ(fix_vertex_position_from_edges(m.entries(), s.vertex, 1e-4 / units), 0);
            p = m.record<vertex>(s.vertex)->org;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[k], kind == RSM_SPHERE ? home[k] + off * s.moved_dir[k] : home[k], 1e-9 * size);
            for (const revolved_solid::edge_form& e : s.edges) {
                double interval[2] = {0, -1};
                ASSERT_EQ(get_edge_curve_interval(&m.block, e.id, interval), 0);
                EXPECT_NEAR(interval[0], e.t0, 1e-9) << e.name;
                EXPECT_NEAR(interval[1], e.t1, 1e-9) << e.name;
            }
        }
}

} // namespace

namespace {

// Edge curves whose ends were turned away from their vertices are trimmed back: the closed
// circles to a full period from the vertex's angle, the sphere's half-circle meridian to
// -pi/2 .. pi/2, in every unit; the lengths are the closed forms again.
TEST(RevolvedSolidMeasures, EdgeCurvesAreRetrimmedToTheirVertices)
{
    for (double units : {1.0, 25.4, 1000.0})
        for (int kind : {RSM_CYLINDER, RSM_TORUS, RSM_SPHERE}) {
            UnitsScope scope(units);
            RepairModel m;
            const revolved_solid s = build_revolved(m, kind, units);
            for (const revolved_solid::edge_form& e : s.edges) {
                SCOPED_TRACE(testing::Message() << rsm_name(kind) << " units " << units << " " << e.name);
                const edge* ed = m.record<edge>(e.id);
                if (m.type_of(ed->curvid) != GCO_CONIC) continue;
                conic* c = m.record<conic>(ed->curvid);
                c->start_angle += .3;
                c->end_angle = kind == RSM_SPHERE ? c->end_angle - .2 : c->end_angle + .3;
                ASSERT_EQ(trim_edge_curve_to_vertices(&m.block, e.id), 0);
                c = m.record<conic>(ed->curvid);
                // The start is the vertex's angle, taken in the turn the inversion answers.
                EXPECT_NEAR(std::remainder(c->start_angle - e.t0, 2 * RSM_PI), 0, 1e-9);
                EXPECT_NEAR(c->end_angle - c->start_angle, e.t1 - e.t0, 1e-9);
                double length = 0;
                ASSERT_EQ(measure_edge_curve_length(&m.block, e.id, &length), 0);
                EXPECT_NEAR(length, e.length, 1e-6 * e.length);
            }
        }
}

} // namespace
