// Surface-check points (FACET_POINT attributes) kept on their faces, the point-in-loop test,
// the area term of a uv curve and the loop operations of the face validation in uv.
#include "brep/validate/face_validation.h"
#include "brep/validate/solid_block_fixture.h"
#include "brep/validate/surface_check_points.h"
#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// check_point_count searches for attributes with this key, and the cylinder test below expects
// add_facet_point_attribute to store it, so the number must stay equal to the one the library
// writes.
const int key = 241103;

// A straight uv curve from (u0, v0) to (u1, v1).
pcurve* uv_line(double u0, double v0, double u1, double v1)
{
    // Each control point is four numbers: u, v, 0 and a weight of 1. A degree 1 curve takes one
    // knot per point here, so the parameter runs from 0 to 1 and its middle is the middle of the
    // line.
    return make_nurbs(1, {u0, v0, 0, 1, u1, v1, 0, 1}, {0, 1}, 0);
}

// A face record whose domains are closed polygons of straight uv curves (no entries needed).
face* polygon_face(const std::vector<std::vector<std::pair<double, double>>>& loops, int vertex_loop = 0)
{
    // The edge arrays of a face are flat over all loops, so the edges are summed before the face
    // is created; k then runs on from loop to loop while nedges[d] tells where each loop ends.
    int total = 0;
    for (const auto& l : loops) total += (int)l.size();
    face* f = create_face(FACE_ARRAYS, -1, 1, (int)loops.size(), total, 1);
    int k = 0;
    for (size_t d = 0; d < loops.size(); d++) {
        const auto& l = loops[d];
        f->nedges[d] = (int)l.size();
        for (size_t i = 0; i < l.size(); i++, k++) {
            const auto& a = l[i];
            // The index wraps, so the last point is joined to the first. A loop of one point thus
            // becomes a single curve of length zero, and a loop of two points becomes a curve out
            // and a curve back.
            const auto& b = l[(i + 1) % l.size()];
            // vertex_loop counts from 1, so the default 0 marks no loop. A marked loop gets the
            // negative id -7; other edges get 100 + k, which lets a test tell where an edge stood
            // before a reordering.
            f->edgeptr[k] = (int)d == vertex_loop - 1 ? -7 : 100 + k;
            f->curvelist[k] = uv_line(a.first, a.second, b.first, b.second);
        }
    }
    return f;
}

// Turns the global switch on for one test. The destructor also runs when an ASSERT leaves the test
// early, so later tests start with the switch off; it sets 0, not the previous value.
struct SurfCheckOn {
    SurfCheckOn() { surf_check = 1; }
    ~SurfCheckOn() { surf_check = 0; }
};

int check_point_count(gco_data* entries, int id)
{
    // pos carries the search position from one call to the next and starts before the first
    // attribute; a nonzero return ends the count.
    int pos = -1, n = 0;
    while (find_next_attribute(entries, id, key, &pos) == 0) n++;
    return n;
}

}  // namespace

TEST(PointInUvLoop, InsideBoundaryOutside)
{
    // The unit square, closed by repeating its first point.
    const double square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    struct Case {
        double u, v;
        int expected;
    };
    // The result is 0 inside, 1 on the boundary and -1 outside. The last point lies .001 from two
    // sides and still has to count as inside, which bounds how wide the boundary band may be.
    const Case cases[] = {{.5, .5, 0}, {.5, 0, 1}, {1, .3, 1}, {0, .7, 1}, {1.5, .5, -1}, {.5, -.1, -1}, {.999, .999, 0}};
    for (const Case& c : cases) {
        const double p[2] = {c.u, c.v};
        EXPECT_EQ(point_in_uv_loop(5, square, p), c.expected) << c.u << " " << c.v;
    }
}

TEST(ChordArea, ControlPolygonTermsAndRationalSamples)
{
    // The expected values fit a sum of (u1 - u0) * (v0 + v1) over the chords: here 1 * (0 + 0) + 0
    // * (0 + 1) = 0, and for the line b below -1 * (1 + 1) = -2. With this sign a
    // counter-clockwise loop sums to a negative value.
    pcurve* a = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1}, {0, .5, 1}, 0);
    // Starts at a value other than the expected 0, so the check shows that the call wrote its
    // result.
    double area = 1;
    ASSERT_EQ(compute_pcurve_chord_area(a, &area), 0);
    EXPECT_DOUBLE_EQ(area, 0.0);
    pcurve* b = uv_line(1, 1, 0, 1);
    ASSERT_EQ(compute_pcurve_chord_area(b, &area), 0);
    EXPECT_DOUBLE_EQ(area, -2.0);
    // The same line trimmed to its first half: five points from (1, 1) to (.5, 1).
    b->trim = 1;
    b->extents[0] = 0;
    b->extents[1] = .5;
    ASSERT_EQ(compute_pcurve_chord_area(b, &area), 0);
    // Half the line gives -.5 * (1 + 1) = -1. The value is summed over sampled points, hence a
    // tolerance instead of an exact comparison.
    EXPECT_NEAR(area, -1.0, 1e-12);
    free_pcurve(&a);
    free_pcurve(&b);
}

TEST(LoopOrder, OuterLoopOrVertexLoopComesFirst)
{
    const double box[4] = {-100, -100, 100, 100};
    // Inner loop (clockwise) listed before the outer one (counter-clockwise).
    face* f = polygon_face({{{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}});
    // The second loop must move to the front as a whole: its corner (0, 0) comes first, the next
    // curve still starts at u = 3, and id 104 (100 + the 4 edges before it) shows that edgeptr
    // moves together with curvelist.
    ASSERT_EQ(order_face_loops_outer_first(f, 0, 0, box), 0);
    EXPECT_EQ(f->nedges[0], 4);
    EXPECT_DOUBLE_EQ(f->curvelist[0]->points[0][0], 0.0);
    EXPECT_DOUBLE_EQ(f->curvelist[1]->points[0][0], 3.0);
    EXPECT_EQ(f->edgeptr[0], 104);
    free_face(&f);
    // A vertex loop in second place is chosen at once.
    f = polygon_face({{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}}}, 2);
    // The outer loop already stands first here, yet the vertex loop with its single edge -7 has to
    // go ahead of it.
    ASSERT_EQ(order_face_loops_outer_first(f, 0, 0, box), 0);
    EXPECT_EQ(f->nedges[0], 1);
    EXPECT_EQ(f->edgeptr[0], -7);
    free_face(&f);
}

TEST(LoopMeasure, SeamSplitDecisionOnACylinderBox)
{
    const double two_pi = 2 * 3.14159265358979323846;
    const double box[4] = {-10, 0, 10, two_pi};   // closed in v
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<double, double>>> loops;
        int needs;
    };
    // The bounds in v are 0 and about 6.283. A patch from v = 6 to 7 passes the upper one and a
    // patch from -.5 to .5 the lower one, so both need the split, while v = 1 to 2 crosses
    // neither.
    const Case cases[] = {
        {"patch inside one period", {{{0, 1}, {1, 1}, {1, 2}, {0, 2}}}, 0},
        {"patch across the upper bound", {{{0, 6}, {1, 6}, {1, 7}, {0, 7}}}, 1},
        {"patch across the lower bound", {{{0, -.5}, {1, -.5}, {1, .5}, {0, .5}}}, 1},
        {"band of two full circles", {{{0, 0}, {0, two_pi}}, {{1, two_pi}, {1, 0}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face* f = polygon_face(c.loops);
        int needs = -1;
        ASSERT_EQ(measure_face_loops_uv(f, 0, 1, 0, 0, box, &needs), 0);
        EXPECT_EQ(needs, c.needs);
        free_face(&f);
    }
}

TEST(VertexLoops, ApexLoopStaysUnlessAnEdgeReachesIt)
{
    const double box[4] = {0, 0, 1, 6};
    // du = 1: the side u = 0 is a pole. Outer loop reaches u = .0005 or stays at u >= .5.
    struct Case {
        double reach;
        int ndom;
    };
    // The second loop is a vertex loop at (0, 3), on the pole side. An outer loop that comes
    // within .0005 of that side makes it superfluous and leaves one domain; at a distance of .5
    // both stay.
    const Case cases[] = {{.5, 2}, {.0005, 1}};
    for (const Case& c : cases) {
        face* f = polygon_face({{{c.reach, 1}, {1, 1}, {1, 2}, {c.reach, 2}}, {{0, 3}}}, 2);
        ASSERT_EQ(process_face_vertex_loops(f, box, 1, 0), 0);
        EXPECT_EQ(f->ndom, c.ndom) << c.reach;
        free_face(&f);
    }
}

TEST(LoopConnectivity, CurveOnePeriodAwayIsMovedBackAndAnOpenLoopFails)
{
    const double box[4] = {0, 0, 10, 1};   // closed in u, period 10
    face* f = polygon_face({{{1, 0}, {2, 0}, {2, .5}, {1, .5}}});
    // Move the second curve one period up: its start lies one period from the first's end.
    for (int i = 0; i < 2; i++) f->curvelist[1]->points[i][0] += 10;
    // The moved curve starts at u = 12 while the first ends at u = 2. The gap equals the period
    // 10, so the check shifts the curve back in place and returns 0.
    ASSERT_EQ(check_face_uv_loop_connectivity(f, 1, 0, box), 0);
    EXPECT_DOUBLE_EQ(f->curvelist[1]->points[0][0], 2.0);
    free_face(&f);
    // A loop whose end stays one period from its start.
    f = polygon_face({{{1, 0}, {11, 0}}});
    // The second curve ran from (11, 0) back to (1, 0). Collapsed onto (11, 0) it still meets the
    // first curve, but the loop now ends at u = 11 and starts at u = 1, and a gap of a full period
    // at the closure is an error.
    f->curvelist[1]->points[0][0] = 11;
    f->curvelist[1]->points[1][0] = 11;
    f->curvelist[1]->points[1][1] = 0;
    EXPECT_EQ(check_face_uv_loop_connectivity(f, 1, 0, box), -1);
    free_face(&f);
}

TEST(SurfaceCheckPoints, SwitchedOffNothingHappens)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int f = m.add_face(surface, {{}});
    const double p[3] = {0, -1, .5}, uv[2] = {9, 9};
    add_facet_point_attribute(m.entries(), f, p, uv);
    surf_check = 0;
    EXPECT_EQ(update_surface_check_uv(m.entries(), f), 0);
    const int32_t ids[1] = {f};
    EXPECT_EQ(apportion_surface_check_data(m.entries(), ids, 1, m.entries(), surface), 0);
    // values[0] to values[2] hold the point and values[3] and values[4] its uv. The planted 9 is
    // far from the true height .5, so any recomputation would show.
    EXPECT_DOUBLE_EQ(m.entries()[f].attributes->items[0].values[3].d, 9.0);
}

TEST(SurfaceCheckPoints, CylinderAngleBelowZeroIsStoredInTheUpperRange)
{
    SurfCheckOn on;
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int f = m.add_face(surface, {{}});
    EXPECT_EQ(update_surface_check_uv(m.entries(), f), -1);   // no check point yet
    const double p[3] = {0, -1, .5}, uv[2] = {0, 0};            // angle -pi/2, height .5
    add_facet_point_attribute(m.entries(), f, p, uv);
    ASSERT_EQ(update_surface_check_uv(m.entries(), f), 0);
    const attribute& a = m.entries()[f].attributes->items[0];
    EXPECT_EQ(a.key, key);
    EXPECT_STREQ(a.name, "FACET_POINT");
    EXPECT_NEAR(a.values[3].d, .5, 1e-6);
    // The point (0, -1) has the angle -pi/2; one turn is added to bring it into the range 0 to 2
    // pi, which gives 1.5 pi.
    EXPECT_NEAR(a.values[4].d, 1.5 * 3.14159265358979323846, 1e-6);
}

TEST(SurfaceCheckPoints, CopyRefusesFacesAndKeepsSurfaces)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double o[3] = {0, 0, 0};
    const int surface = m.add(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
    const int f = m.add_face(surface, {{}});
    gco_block side{nullptr, 0, 0, 32};
    const int32_t ids[2] = {f, surface};
    // A face in the list is passed over without an error: the call returns 0 and the block stays
    // empty. The second call starts at ids + 1 and so sees only the surface.
    EXPECT_EQ(copy_entity_list_to_block(m.entries(), ids, 1, &side), 0);
    EXPECT_EQ(side.count, 0);
    EXPECT_EQ(copy_entity_list_to_block(m.entries(), ids + 1, 1, &side), 0);
    ASSERT_EQ(side.count, 1);
    EXPECT_EQ(side.items[0].header->type, GCO_CYLINDER);
    EXPECT_DOUBLE_EQ(((cylinder*)side.items[0].data)->radius, 1.0);
    free_gco_block(&side);
}

TEST(SurfaceCheckPoints, SplitFaceSharesItsPointsByLoop)
{
    SurfCheckOn on;
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const int surface = m.add(GCO_PLANE, create_plane(-1));
    // The face [0, 2] x [0, 1] split into [0, 1] x [0, 1] (kept) and [1, 2] x [0, 1] (new).
    auto square_face = [&](double u0, double u1) {
        const int id = m.add_face(surface, {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}});
        face* f = m.face_of(id);
        const double c[5][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}, {u0, 0}};
        // The corner list repeats its first point, so c[k + 1] needs no wrap. The curves are set
        // by hand because the points are shared out by the uv loops of the faces.
        for (int k = 0; k < 4; k++) f->curvelist[k] = uv_line(c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]);
        return id;
    };
    const int a = square_face(0, 1), b = square_face(1, 2);
    const double points[3][2] = {{.5, .5}, {1.5, .5}, {1, .25}};   // in a, in b, on the common side
    for (const auto& q : points) {
        const double p[3] = {q[0], q[1], 0};
        add_facet_point_attribute(m.entries(), a, p, q);
    }
    const int32_t faces[2] = {a, b};
    ASSERT_EQ(apportion_surface_check_data(m.entries(), faces, 2, m.entries(), surface), 0);
    // All three points start on face a. It keeps (.5, .5), b receives (1.5, .5), and (1, .25) on
    // the common side goes to both, so three points end as four attributes.
    EXPECT_EQ(check_point_count(m.entries(), a), 2);
    EXPECT_EQ(check_point_count(m.entries(), b), 2);
    EXPECT_DOUBLE_EQ(m.entries()[b].attributes->items[0].values[0].d, 1.5);
}
