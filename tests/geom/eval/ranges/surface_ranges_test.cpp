/*
 * Checks the parameter ranges of surfaces, whether they close or collapse to a point at a side,
 * where their knots break smoothness, and how a surface is widened to cover a face. A range is
 * four numbers in the order u start, v start, u end, v end; directions without a natural limit are
 * reported as -10000 to 10000 by the closure calls. Calls that take an id look the record up in a
 * TestBlock, while calls for one surface type take the record itself, which the test then frees.
 */
#include "geom/eval/ranges/surface_ranges.h"

#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_trim.h"
#include "model/model_test_support.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace {
// The frame shared by the tests: origin, z axis and x axis. The cylinder, sphere, cone and torus
// constructors take them in the order C0, XA, ZA, not as declared here.
const double C0[3] = {0, 0, 0}, ZA[3] = {0, 0, 1}, XA[3] = {1, 0, 0};

void expect_box(const double* box, double u0, double v0, double u1, double v1)
{
    EXPECT_NEAR(box[0], u0, 1e-12);
    EXPECT_NEAR(box[1], v0, 1e-12);
    EXPECT_NEAR(box[2], u1, 1e-12);
    EXPECT_NEAR(box[3], v1, 1e-12);
}

// A 4 x 4 cubic Bezier net whose first and last columns coincide (a closed tube in u) unless
// collapse is set, which gathers every row into a point.
psurface* tube(bool collapse)
{
    std::vector<double> net;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // The poles stand at 0, 2 and 4 radians, and the last column returns to exactly 0, so
            // that it equals column 0 and the net closes in u.
            double a = (c == 3) ? 0.0 : c * 2.0;
            // A zero radius puts all four poles of a row at (0, 0, r): the first and last columns
            // still coincide, but the surface has no width.
            double rad = collapse ? 0.0 : 1.0;
            net.insert(net.end(), {rad * std::cos(a), rad * std::sin(a), (double)r, 1});
        }
    return make_psurface('z', 3, 3, 4, 4, net, {}, {}, 0);
}
}

TEST(SurfaceRanges, BoxesAndClosureByType)
{
    TestBlock block;
    const double u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    int pl = block.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, C0, u, v));
    int cy = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 1.0, C0, XA, ZA));
    int sp = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 1.0, C0, XA, ZA));
    double box[4];
    int uc, vc;
    // The two calls differ on a plane: this one gives the unit square, the closure call the limits
    // of plus and minus 10000.
    get_surface_param_range(block.entries(), pl, box);
    expect_box(box, 0, 0, 1, 1);
    ASSERT_EQ(get_surface_closed_condition(block.entries(), pl, &uc, &vc, box), 0);
    expect_box(box, -10000, -10000, 10000, 10000);
    EXPECT_EQ(uc + vc, 0);
    ASSERT_EQ(get_surface_closed_condition(block.entries(), cy, &uc, &vc, box), 0);
    EXPECT_EQ(uc, 0);
    // u runs along the axis and v around it, so only v closes.
    EXPECT_EQ(vc, 1);
    expect_box(box, -10000, 0, 10000, 2 * PI);
    ASSERT_EQ(get_surface_closed_condition(block.entries(), sp, &uc, &vc, box), 0);
    expect_box(box, -PI / 2, 0, PI / 2, 2 * PI);

    // u is measured along the slope, so the apex lies radius / sin(angle) away: 10 / sin(PI / 6) =
    // 20, below u = 0 for a positive angle and above it for a negative one. At 1e-8 the apex would
    // be 1e9 away, and the range keeps both limits of 10000.
    struct ConeCase { double angle, u0, u1; };
    for (const ConeCase& k : {ConeCase{PI / 6, -20, 10000}, ConeCase{-PI / 6, -10000, 20}, ConeCase{1e-8, -10000, 10000}}) {
        cone* c = create_cone(CONE_FULL, 10.0, k.angle, C0, XA, ZA);
        get_cone_param_range(c, box);
        expect_box(box, k.u0, 0, k.u1, 2 * PI);
        free_cone(&c);
    }
    // A tube wider than its ring meets the axis where big + small * cos(u) = 0. For 3 and 5 that
    // is cos(u) = -0.6, so u stops at PI - acos(0.6), about 2.214, and is not closed; with big at
    // 0 it stops at PI / 2, as on a sphere. At 5 and 5 the surface just touches the axis at PI and
    // still closes. A half of -1 marks the plain ring, whose range is 0 to 2 * PI.
    struct TorusCase { double big, small; int uclosed; double half; };
    const TorusCase tori[] = {{10, 2, 1, -1}, {5, 5, 1, PI}, {3, 5, 0, PI - std::acos(0.6)}, {0, 5, 0, PI / 2}};
    for (const TorusCase& k : tori) {
        torus* t = create_torus(TORUS_FULL, k.big, k.small, C0, XA, ZA);
        get_torus_closed_condition(t, &uc, &vc, box);
        EXPECT_EQ(uc, k.uclosed);
        EXPECT_EQ(vc, 1);
        if (k.half < 0)
            expect_box(box, 0, 0, 2 * PI, 2 * PI);
        else
            expect_box(box, -k.half, 0, k.half, 2 * PI);
        free_torus(&t);
    }
    // An id whose type is not a surface: the call has to fail with -1 and print exactly the text
    // below.
    int face = block.add(GCO_FACE, nullptr);
    ProgressCapture capture;
    EXPECT_EQ(get_surface_closed_condition(block.entries(), face, &uc, &vc, box), -1);
    EXPECT_EQ(capture.text(), "Error in checking of surface for closed condition\n");
}

TEST(SurfaceRanges, SweptSurfaceClosure)
{
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    conic* circle = make_conic('a', C0, 0, 1, 0, 0, 2 * PI);
    conic* hyper = make_conic('h', C0, 0, 1, 1, -1, 1);
    generator* g = make_generator(GCO_CONIC, circle);
    struct Case { double end; int vclosed; };
    // 6.28318 falls about 5.3e-6 short of a full turn and counts as closed; 6.28 falls about
    // 3.2e-3 short and does not. u closes both times because the generator is a full circle.
    for (const Case& k : {Case{6.28318, 1}, Case{6.28, 0}}) {
        srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, k.end, &axis, &g);
        int uc, vc;
        double box[4];
        get_srevolution_closed_condition(s, &uc, &vc, box);
        EXPECT_EQ(vc, k.vclosed);
        EXPECT_EQ(uc, 1);
        // Only the surface is freed here: the axis and the generator are used again in the next
        // round and released at the end of the test.
        free_srevolution(&s);
    }
    string* dir = make_string({0, 0, 0, 0, 0, 1});
    // u closes when the swept curve does: the full circle does, while the open conic and the
    // straight line do not.
    tcylinder* t1 = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &circle);
    tcylinder* t2 = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &hyper);
    tcylinder* t3 = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_STRING, &axis);
    int uc;
    double box[4];
    get_tcylinder_closed_condition(t1, &uc, box);
    EXPECT_EQ(uc, 1);
    get_tcylinder_closed_condition(t2, &uc, box);
    EXPECT_EQ(uc, 0);
    get_tcylinder_closed_condition(t3, &uc, box);
    EXPECT_EQ(uc, 0);
    free_tcylinder(&t1);
    free_tcylinder(&t2);
    free_tcylinder(&t3);
    free_generator(&g);
    free_conic(&circle);
    free_conic(&hyper);
    free_string(&axis);
    free_string(&dir);
}

TEST(SurfaceRanges, BsplineClosureAndKnotBreaks)
{
    psurface* open = make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1}, {0, 1}, 0);
    psurface* closed = tube(false);
    psurface* collapsed = tube(true);
    int uc, vc;
    double box[4];
    get_psurface_closed_condition(open, &uc, &vc, box);
    EXPECT_EQ(uc + vc, 0);
    get_psurface_closed_condition(closed, &uc, &vc, box);
    EXPECT_EQ(uc, 1);
    // The first and last rows lie at z = 0 and z = 3, so v stays open.
    EXPECT_EQ(vc, 0);
    expect_box(box, 0, 0, 1, 1);
    // The first and last columns coincide here too, but each row is a single point, which does not
    // count as closure.
    get_psurface_closed_condition(collapsed, &uc, &vc, box);
    EXPECT_EQ(uc, 0);
    // A stored flag is returned without looking at the poles.
    open->uclosed = 1;
    get_psurface_closed_condition(open, &uc, &vc, box);
    EXPECT_EQ(uc, 1);
    free_psurface(&open);
    free_psurface(&closed);
    free_psurface(&collapsed);

    // Bicubic with an interior u knot of multiplicity 3 (a break) and one of multiplicity 2.
    std::vector<double> net;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 9; c++)
            net.insert(net.end(), {(double)c, (double)r, 0.0, 1.0});
    TestBlock block;
    int id = block.add(GCO_PSURFACE, make_psurface('n', 3, 3, 9, 4, net, {0, 0, 0, 1, 1, 1, 2, 3, 3, 4, 4, 4},
                                                    {0, 0, 0, 1, 1, 1}, 0));
    surface_knot_breaks br;
    ASSERT_EQ(get_surface_c0_knots(block.entries(), id, &br), 0);
    // nu counts the pieces between breaks, so there is one value more than nu: 0, 1 and 4. Only a
    // knot repeated as often as the degree, 3, is a break; the double knot at 3 and the single one
    // at 2 are not.
    ASSERT_EQ(br.nu, 2);
    EXPECT_EQ(br.ubreaks[0], 0);
    EXPECT_EQ(br.ubreaks[1], 1);
    EXPECT_EQ(br.ubreaks[2], 4);
    // The tolerance scales with the knots, which run from 0 to 4: 2e-7 * 4 = 8e-7.
    EXPECT_NEAR(br.utol, 2e-7 * 4, 1e-20);
    // Without an interior break in v there is no array at all, not even one with the two ends.
    EXPECT_EQ(br.nv, 0);
    EXPECT_EQ(br.vbreaks, nullptr);
    // The caller owns the array of breaks and releases it with free.
    free(br.ubreaks);
}

// A flag is 0 when no side collapses, 1 for the start of the direction, 2 for its end and 3 for
// both, so a sphere with its two poles has 3 in u.
TEST(SurfaceDegeneracy, FlagsByType)
{
    TestBlock block;
    int sp = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 1.0, C0, XA, ZA));
    int cy = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 1.0, C0, XA, ZA));
    // With radius 0 the apex is at u = 0, and the sign of the angle decides whether the range
    // starts or ends there: flag 1 for this cone, 2 for the next.
    int apex_up = block.add(GCO_CONE, create_cone(CONE_FULL, 0.0, 0.5, C0, XA, ZA));
    int apex_down = block.add(GCO_CONE, create_cone(CONE_FULL, 0.0, -0.5, C0, XA, ZA));
    // Equal radii bring the tube to the axis at u = -PI and u = PI, so both ends of u collapse.
    int horn = block.add(GCO_TORUS, create_torus(TORUS_FULL, 5.0, 5.0, C0, XA, ZA));
    int ring = block.add(GCO_TORUS, create_torus(TORUS_FULL, 10.0, 2.0, C0, XA, ZA));
    struct Case { int id, u, v; double u0, u1; };
    const Case cases[] = {{sp, 3, 0, -PI / 2, PI / 2}, {cy, 0, 0, -10000, 10000}, {apex_up, 1, 0, 0, 10000},
                          {apex_down, 2, 0, -10000, 0}, {horn, 3, 0, -PI, PI}, {ring, 0, 0, 0, 2 * PI}};
    for (const Case& k : cases) {
        int uf, vf;
        double box[4];
        get_gco_surface_degeneracy(block.entries(), k.id, &uf, &vf, box);
        EXPECT_EQ(uf, k.u) << k.id;
        EXPECT_EQ(vf, k.v) << k.id;
        EXPECT_NEAR(box[0], k.u0, 1e-12);
        EXPECT_NEAR(box[2], k.u1, 1e-12);
    }
}

TEST(SurfaceDegeneracy, BsplineSidesAndCache)
{
    // Column 0 collapsed to a point: u start degenerate; cached whatever the later tolerance.
    std::vector<double> net;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            net.insert(net.end(), {(double)c, c == 0 ? 0.0 : (double)r, 0.0, 1.0});
    psurface* s = make_psurface('z', 2, 2, 3, 3, net, {}, {}, 0);
    int uf, vf;
    double box[4];
    get_psurface_degeneracy(s, &uf, &vf, box);
    EXPECT_EQ(uf, 1);
    EXPECT_EQ(vf, 0);
    // The net is only 2 wide, so a fresh check at tolerance 10 would find the other u side
    // collapsed as well. The flag of the first call comes back instead, which is why the call with
    // the default tolerance has to run first.
    get_psurface_degeneracy_tol(s, 10.0, &uf, &vf, box);
    EXPECT_EQ(uf, 1);
    free_psurface(&s);
    // Every column collapsed (no variation along v): not degenerate.
    std::vector<double> flat;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            flat.insert(flat.end(), {(double)c, 0.0, 0.0, 1.0});
    psurface* f = make_psurface('z', 2, 2, 3, 3, flat, {}, {}, 0);
    // Both u sides are points here as well, but so is every line along v: the surface is only a
    // segment of the x axis, and no side of u stands out.
    get_psurface_degeneracy(f, &uf, &vf, box);
    EXPECT_EQ(uf, 0);
    free_psurface(&f);
}

TEST(SurfaceDegeneracy, RevolutionAndRuledSurfaces)
{
    // A generator starting 5e-6 off the axis is degenerate by default (1e-5), not at 1e-6.
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    string* line = make_string({5e-6, 0, 0, 1, 0, 1});
    generator* g = make_generator(GCO_STRING, line);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g);
    int uf, vf;
    double box[4];
    get_srevolution_degeneracy(s, &uf, &vf, box);
    EXPECT_EQ(uf, 1);
    // This type gives a new answer for a new tolerance, unlike the cached psurface flag: 5e-6 lies
    // above 1e-6.
    get_srevolution_degeneracy_tol(s, 1e-6, &uf, &vf, box);
    EXPECT_EQ(uf, 0);
    free_srevolution(&s);
    // A ruled surface between a circle and a point-like curve 2 collapses at v = 1.
    conic* circle = make_conic('a', C0, 0, 1, 0, 0, 2 * PI);
    // The segment is only 1e-5 long and sits at z = 1.
    string* dot = make_string({0, 0, 1, 0, 0, 1 + 1e-5});
    generator* g1 = make_generator(GCO_CONIC, circle);
    generator* g2 = make_generator(GCO_STRING, dot);
    rsurface* r = create_rsurface(RSURFACE_CURVES, 0, 0, 0.0, 0.0, &axis, &g1, &g2);
    get_rsurface_degeneracy(r, &uf, &vf, box);
    // 2 marks the end of v, where the short segment lies; the circle at the start keeps its full
    // size.
    EXPECT_EQ(vf, 2);
    EXPECT_EQ(uf, 0);
    get_rsurface_degeneracy_tol(r, 1e-3, &uf, &vf, box);
    EXPECT_EQ(vf, 2);
    free_rsurface(&r);
    free_generator(&g);
    free_generator(&g1);
    free_generator(&g2);
    free_conic(&circle);
    free_string(&dot);
    free_string(&line);
    free_string(&axis);
}

namespace {

// A face on surface surfid with one loop of straight uv curves around the box
// [u0, u1] x [v0, v1] (a second domain holds an empty slot).
face* make_uv_face(int surfid, double u0, double v0, double u1, double v1)
{
    // Two loops share five curve slots: the first loop takes slots 0 to 3 and the second has slot
    // 4, which stays empty.
    face* f = create_face(FACE_ARRAYS, -1, surfid, 2, 5, 1);
    f->nedges[0] = 4;
    f->nedges[1] = 1;
    // The fifth corner repeats the first, so that curve i can run from corner i to corner i + 1
    // and the loop closes.
    const double corners[5][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}};
    for (int i = 0; i < 4; i++)
        f->curvelist[i] = make_nurbs(1, {corners[i][0], corners[i][1], 0, 1, corners[i + 1][0], corners[i + 1][1], 0, 1},
                                     {0, 1}, 0);
    return f;
}

// Gives a surface of radius 1 whose u is the arc angle, 0 to sweep, and whose v runs from 0 to 2,
// the limits passed to the constructor. The caller owns the result.
tcylinder* make_arc_tcylinder(double sweep)
{
    conic* arc = make_arc(C0, 1.0, 0.0, sweep);
    string* dir = make_string({0, 0, 0, 0, 0, 4});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 2.0, GCO_STRING, &dir, GCO_CONIC, &arc);
    free_conic(&arc);
    free_string(&dir);
    return t;
}

} // namespace

TEST(SurfaceRanges, FaceUvBoxFromControlPoints)
{
    face* f = make_uv_face(0, -0.5, 0.25, 2.0, 3.0);
    // A curve with an origin: its poles count with it.
    const double origin[3] = {10, 20, 0};
    free_pcurve(&f->curvelist[4]);
    // With the origin the poles are (10, 20) and (11, 21), which sets the upper corner. Without it
    // they would be (0, 0) and (1, 1): the v start would drop from 0.25 to 0 and the upper corner
    // would stay at (2, 3).
    f->curvelist[4] = make_nurbs(1, {0, 0, 0, 1, 1, 1, 0, 1}, {0, 1}, 0, origin);
    double box[4];
    ASSERT_EQ(get_face_uv_extents(f, box), 0);
    expect_box(box, -0.5, 0.25, 11, 21);
    face* empty = create_face(FACE_ARRAYS, -1, 0, 1, 2, 1);
    // Two edge uses but no uv curve: the call fails and leaves the caller's box as it was.
    empty->nedges[0] = 2;
    double untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(get_face_uv_extents(empty, untouched), -1);
    expect_box(untouched, 7, 7, 7, 7);
    free_face(&f);
    free_face(&empty);
}

TEST(SurfaceRanges, SurfaceWidenedToItsFace)
{
    // An open quarter-arc tabulated cylinder (u 0..pi/2, v 0..2) under faces that pass its
    // sides: each open side moves to 5e-5 of the face's extent beyond the face.
    struct Case {
        const char* name;
        double sweep;
        double face[4];
        double expected[4];
    };
    const double q = PI / 2;
    // Each margin is 5e-5 times the face's length in that direction: 2 gives 1e-4, 2.5 gives
    // 1.25e-4 and 4 gives 2e-4. A side that the face only reaches, such as v = 2 in the second
    // case, does not move.
    const Case cases[] = {
        {"fits", q, {0.1, 0.5, 1.0, 1.5}, {0, 0, q, 2}},
        {"u end", q, {0.0, 0.0, 2.0, 2.0}, {0, 0, 2.0 + 1e-4, 2}},
        {"both u sides", q, {-0.5, 0.0, 2.0, 2.0}, {-0.5 - 1.25e-4, 0, 2.0 + 1.25e-4, 2}},
        {"v both sides", q, {0.2, -1.0, 1.0, 3.0}, {0, -1.0 - 2e-4, q, 3.0 + 2e-4}},
        // A full circle is closed in u: only v is widened.
        {"closed u", 2 * PI, {-1.0, 0.0, 8.0, 2.5}, {0, 0, 2 * PI, 2.5 + 1.25e-4}},
    };
    for (const Case& c : cases) {
        // Widening changes the stored surface, so each case starts from a fresh block. The surface
        // goes in first because the face needs its id.
        TestBlock block;
        int s = block.add(GCO_TCYLINDER, make_arc_tcylinder(c.sweep));
        int f = block.add(GCO_FACE, make_uv_face(s, c.face[0], c.face[1], c.face[2], c.face[3]));
        ASSERT_EQ(extend_surface_to_face_uv_range(block.entries(), f), 0) << c.name;
        double box[4];
        // The range is read back from the surface's own record, where the widening has to show.
        get_surface_param_range(block.entries(), s, box);
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(box[k], c.expected[k], 1e-12) << k;
    }
}

TEST(SurfaceRanges, SurfaceWideningFailures)
{
    TestBlock block;
    int s = block.add(GCO_TCYLINDER, make_arc_tcylinder(PI / 2));
    face* bare = create_face(FACE_ARRAYS, -1, s, 1, 1, 1);
    // One edge is counted but its curve slot is empty, so there is no uv box to widen to.
    bare->nedges[0] = 1;
    int no_curves = block.add(GCO_FACE, bare);
    EXPECT_EQ(extend_surface_to_face_uv_range(block.entries(), no_curves), -1);
    int p = block.add(GCO_POINT, create_point(0));
    // This face has usable uv curves, but its surface id names a point, which has no parameter
    // range to widen.
    int on_point = block.add(GCO_FACE, make_uv_face(p, 0, 0, 1, 1));
    ProgressCapture capture;
    EXPECT_EQ(extend_surface_to_face_uv_range(block.entries(), on_point), -1);
    EXPECT_EQ(extend_surface_to_face_uv_range(block.entries(), s), -1);   // not a face
}
