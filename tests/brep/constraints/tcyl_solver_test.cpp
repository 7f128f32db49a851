// The tabulated-cylinder solver: direction and generator records, an arc cylinder made equal to
// its neighbour or laid parallel onto it keeping its sense, the refusals before any change, the
// point fix, and edges brought onto the moved surface or a ruling line.
#include "brep/constraints/tcyl_solver.h"

#include "brep/constraints/solver_records.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "arc_checks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double kTcylPi = 3.14159265358979323846;

// Gives only the centre and normal of the frame that conic_model_frame computes. The in-plane axes
// are needed for the call but dropped, since the tests compare where an arc sits and which way it
// faces.
void tcyl_conic_centre(const conic* c, double* centre, double* n)
{
    double x[3], y[3];
    conic_model_frame(c, centre, x, y, n);
}

// N: the unit arc about the z axis swept along z over 0 .. 2 (set 1). T (set 0): an arc of
// radius 1 + off about (off, 0, 0) swept along a direction tilted by off, over 0 .. 2. Their
// edge: a straight ruling of T near x = 1, y = 0.
struct TwoTcyl {
    // The block owns the ids and the plain arrays below refer to them. The sets and faces hold
    // pointers into this same object, so a fixture is built in place and used there; a copy would
    // still point at the first one's arrays.
    TestBlock b;
    int t_id = 0, n_id = 0, curve = 0, edge_id = 0, v0 = 0, v1 = 0;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    int32_t edge_index[1] = {0};
    int32_t before[2] = {1, 2};
    face_data faces[2] = {};
    face_constraint_set sets[2] = {};

    // With off = 0.003 T starts with centre x 0.003, radius 1.003 and a slightly leaning
    // direction. With off = 0 both cylinders coincide, and the test brings in its own difference.
    // A tdir_sign of -1 turns T's sweep downwards while N's stays upwards.
    TwoTcyl(double off, int type, double tdir_sign = 1)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        const double c0[3] = {0, 0, 0}, up2[3] = {0, 0, 2};
        n_id = b.add(8, fixture_tcyl(2, make_arc(c0, 1.0, -1, 1), up2));
        const double ct[3] = {off, 0, 0}, tilt[3] = {off, 0, 2 * tdir_sign};
        t_id = b.add(8, fixture_tcyl(2, make_arc(ct, 1.0 + off, -1, 1), tilt));
        // These points follow T's ruling at angle 0: x = off + (1 + off) = 1 + 2 off at the
        // bottom, and one more off at z = 2 from the lean. For 0.003 that is 1.006 and 1.009.
        const double p0[3] = {1 + 2 * off, 0, 0}, p1[3] = {1 + 3 * off, 0, 2};
        curve = b.add(3, make_string({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}));
        const int32_t none[1] = {0};
        v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
        const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
        edge_id = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
        // The edge names its vertices by position in the vertices vector (0 and 1), but its
        // surfaces by block id. T comes first, the neighbour second.
        edges.push_back(edge_data{edge_id, {0, 1}, {t_id, n_id}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
        vertex_data d0{}, d1{};
        d0.vertex_id = v0;
        d1.vertex_id = v1;
        vertices = {d0, d1};
        surface_constraint c{};
        c.type = (uint32_t)type;
        c.surf_gco_id = n_id;
        // Numbers the neighbour's set, here set 1, the same number that stands first in the before
        // list.
        c.face_id = 1;
        constraints.push_back(c);
        faces[0].nedges = 1;
        faces[0].edge_index = edge_index;
        sets[0].surf_gco_id = t_id;
        sets[0].nconstraint = 1;
        // The pointer is taken only after the push_back, because growing the vector would move its
        // storage. Tests may edit the constraint in place afterwards but must not add another
        // without setting this again.
        sets[0].constraints = constraints.data();
        // Only the first entry of the before list counts, so N's set is the one neighbour taken as
        // already settled.
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
    }
    tcylinder* t() { return (tcylinder*)b.entries()[t_id].data; }
    // Looks the vertex up by block id on every call, so the position read is the one after the
    // solve.
    const double* pos(int id) { return ((vertex*)b.entries()[id].data)->org; }
    // Solves set 0, which is T. The same two tolerances serve every test of this fixture.
    int solve() { return solve_tcyl_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3); }
};

TEST(TcylSolver, SameSurfaceTakesDirectionAndGeneratorKeepingExtent)
{
    TwoTcyl f(0.003, CONSTRAINT_SAME_SURFACE);
    double d0[3], s0 = 0, s1 = 0;
    // T's range along its leaning direction is read before the solve, because the solver
    // overwrites the record and the test needs the old range for comparison.
    ASSERT_EQ(get_tcylinder_direction(f.t(), d0, &s0, &s1), 0);
    ASSERT_EQ(f.solve(), 0);
    double d[3], t0 = 0, t1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.t(), d, &t0, &t1), 0);
    EXPECT_NEAR(d[0], 0, 1e-15);
    EXPECT_NEAR(d[2], 1, 1e-15);
    EXPECT_NEAR(t0, s0, 1e-12);   // its own positions along the direction
    EXPECT_NEAR(t1, s1, 1e-12);
    // The generator is fetched again after the solve instead of being kept from before, so the
    // checks don't depend on whether the solver edits the curve or puts in a new one.
    const conic* g = (const conic*)f.t()->generator->curve;
    double c[3], n[3];
    tcyl_conic_centre(g, c, n);
    // The centre goes from x = 0.003 to the origin and the radius from 1.003 to 1, so T has taken
    // N's generator as well as its direction.
    EXPECT_NEAR(dist3(c, O), 0, 1e-12);
    EXPECT_NEAR(g->hmajor, 1, 1e-15);
    // The ruling edge now lies on the unit cylinder about z.
    for (int id : {f.v0, f.v1}) EXPECT_NEAR(std::hypot(f.pos(id)[0], f.pos(id)[1]), 1, 1e-9);
    const string* s = (const string*)f.b.entries()[f.curve].data;
    // The edge's string must end exactly where its second vertex now is; moving the vertices alone
    // would leave the curve behind at x = 1.009.
    EXPECT_NEAR(dist3(s->sections[0].points[1], f.pos(f.v1)), 0, 1e-15);
}

TEST(TcylSolver, ParallelKeepsOwnSenseAndNormal)
{
    // The -1 makes T run against N, so copying N's direction unchanged would give d[2] = 1 and
    // fail the check below.
    TwoTcyl f(0.003, CONSTRAINT_COMMON_AXIS, -1);
    double n0[3], c0[3];
    tcyl_conic_centre((const conic*)f.t()->generator->curve, c0, n0);
    ASSERT_EQ(f.solve(), 0);
    double d[3], s0 = 0, s1 = 0;
    ASSERT_EQ(get_tcylinder_direction(f.t(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[2], -1, 1e-15);   // N's direction, in T's own sense
    const conic* g = (const conic*)f.t()->generator->curve;
    double c[3], n[3];
    tcyl_conic_centre(g, c, n);
    EXPECT_NEAR(dist3(c, O), 0, 1e-12);
    // The sign is compared with the normal T had before the solve, because a generator taken over
    // from N could come with its normal turned round and so flip the surface's sides.
    EXPECT_GT(dot3(n, n0), 0);
    EXPECT_NEAR(g->hmajor, 1, 1e-15);
}

TEST(TcylSolver, RefusesBeforeAnyChange)
{
    {   // generator strings of different point counts
        TwoTcyl f(0.003, CONSTRAINT_SAME_SURFACE);
        tcylinder* n = (tcylinder*)f.b.entries()[f.n_id].data;
        tcylinder* t = f.t();
        // N gets three points and T two, so there is no point-by-point match between the
        // generators.
        string* a = make_string({0, 0, 0, 1, 0, 0, 2, 1, 0});
        string* b = make_string({0, 0, 0, 2, 1, 0});
        // The conic generators from the constructor are released before the pointers are
        // overwritten, or they would leak.
        free_generator(&n->generator);
        free_generator(&t->generator);
        n->generator = make_generator(3, a);
        t->generator = make_generator(3, b);
        // The local strings are released here, yet T's generator is still read at the end of the
        // block, so it must not share their storage.
        free_string(&a);
        free_string(&b);
        const double before = ((string*)f.t()->directrix->curve)->sections[0].points[1][0];
        EXPECT_EQ(f.solve(), -1);
        // The direction is the first thing a careless order of steps would change, so the
        // directrix end is compared exactly: a refusal over the generators must come before the
        // direction is written.
        EXPECT_EQ(((string*)f.t()->directrix->curve)->sections[0].points[1][0], before);
        EXPECT_EQ(((string*)t->generator->curve)->sections[0].points[1][0], 2);
    }
    {   // a directrix that is no line
        TwoTcyl f(0.003, CONSTRAINT_SAME_AXIS);
        string* dir = (string*)f.t()->directrix->curve;
        // Copying the first point onto the second gives a directrix of zero length, from which no
        // direction can be taken.
        dir->sections[0].points[1][0] = dir->sections[0].points[0][0];
        dir->sections[0].points[1][1] = dir->sections[0].points[0][1];
        dir->sections[0].points[1][2] = dir->sections[0].points[0][2];
        const double r = ((const conic*)f.t()->generator->curve)->hmajor;
        EXPECT_EQ(f.solve(), -1);
        // The radius stays at exactly 1.003; a solver that replaced the generator before looking
        // at the directrix would leave 1 here.
        EXPECT_EQ(((const conic*)f.t()->generator->curve)->hmajor, r);
    }
}

TEST(TcylSolver, DirectionRecordAndGeneratorShift)
{
    TwoTcyl f(0.0, CONSTRAINT_SAME_SURFACE);
    // The vector has length 5, so the results below also show that it is normalised: its unit form
    // is (0, 0.6, 0.8).
    const double d[3] = {0, 3, 4};
    EXPECT_EQ(set_tcylinder_direction(f.t(), d, 1, 1.000001), -1);   // range too short
    // A zero vector has no direction, so it is refused even though the range 0 to 1 is long
    // enough.
    EXPECT_EQ(set_tcylinder_direction(f.t(), O, 0, 1), -1);
    ASSERT_EQ(set_tcylinder_direction(f.t(), d, -1, 2), 0);
    const string* s = (const string*)f.t()->directrix->curve;
    // The directrix ends are the unit direction times the range ends: -1 gives (0, -0.6, -0.8) and
    // 2 gives (0, 1.2, 1.6). One coordinate of each end is checked.
    EXPECT_NEAR(s->sections[0].points[0][1], -0.6, 1e-15);
    EXPECT_NEAR(s->sections[0].points[1][2], 1.6, 1e-15);
    const double by[3] = {0.5, -1, 2};
    ASSERT_EQ(translate_tcylinder_generator(by, f.t()), 0);
    double c[3], n[3];
    tcyl_conic_centre((const conic*)f.t()->generator->curve, c, n);
    // The arc was centred on the origin, so after the shift its centre equals the shift itself,
    // including the part along the sweep.
    EXPECT_NEAR(dist3(c, by), 0, 1e-12);
}

TEST(TcylSolver, PointFixMovesGeneratorByOffset)
{
    // T is the unit arc cylinder about z; a vertex at radius 1.004 on the x axis moves the
    // generator by (0.004, 0, 0); one at radius 1.02 is refused.
    for (double r : {1.004, 1.02}) {
        TwoTcyl f(0.0, CONSTRAINT_POINT);
        const double p[3] = {r, 0, 0.5};
        const int32_t none[1] = {0};
        const int v = f.b.add(23, create_vertex(VERTEX_EDGES, p, 0, 0, none));
        // For a point constraint this field carries a vertex id instead of a surface id. The set
        // already points at this record, so editing it in place is enough.
        f.constraints[0].surf_gco_id = v;
        f.constraints[0].face_id = 0;
        f.vertices[0].ctype = 3;
        f.sets[0].nbefore = 2;
        const int result = f.solve();
        double c[3], n[3];
        tcyl_conic_centre((const conic*)f.t()->generator->curve, c, n);
        if (r < 1.01) {
            EXPECT_EQ(result, 0);
            // The nearest generator point to (1.004, 0) is (1, 0), so the whole gap of 0.004
            // becomes the move of the centre, with nothing sideways.
            EXPECT_NEAR(c[0], r - 1, 1e-9);
            EXPECT_NEAR(c[1], 0, 1e-12);
        } else {
            EXPECT_EQ(result, -1);
            // Compared exactly, since a refused fix must leave the centre untouched and not merely
            // close.
            EXPECT_EQ(c[0], 0);
        }
    }
}

TEST(TcylSolver, RulingRefixStraightensPcurve)
{
    TwoTcyl f(0.0, CONSTRAINT_SAME_SURFACE);
    // Three control points of degree 2, each off the line x = 1, y = 0 in x or y, so the curve has
    // to be straightened and not just shifted.
    pcurve* bent = make_nurbs(2, {1, 0.1, 0, 1, 1.2, -0.1, 1, 1, 0.9, 0.2, 2, 1}, {0, 0, 1, 1}, 0);
    string* s = (string*)f.b.entries()[f.curve].data;
    free_string(&s);
    f.b.entries()[f.curve].data = bent;
    // The type must change together with the data, because readers choose the cast from it; a
    // pcurve left under the string type would be read with the wrong layout.
    f.b.entries()[f.curve].header->type = 6;
    const double p[3] = {1, 0, 0};
    ASSERT_EQ(fix_tcyl_type4_curve(f.b.entries(), 0, p, Z, f.edges.data(), f.vertices.data()), 0);
    const pcurve* c = (const pcurve*)f.b.entries()[f.curve].data;
    for (int i = 0; i < c->npoints; i++) {
        // Control points are stored relative to the curve's origin, so it is added back. With each
        // of them on the line, the whole curve is on it.
        EXPECT_NEAR(c->points[i][0] + c->origin[0], 1, 1e-15);
        EXPECT_NEAR(c->points[i][1] + c->origin[1], 0, 1e-15);
    }
    EXPECT_EQ(f.vertices[1].ctype, 1);
    // The vertex now records that it is bound to this curve, by the curve's block id and not by
    // the edge's.
    EXPECT_EQ(f.vertices[1].fix_ref1, f.curve);
    EXPECT_NEAR(f.pos(f.v1)[1], 0, 1e-15);
}

TEST(TcylSolver, DispatchWithoutFixer)
{
    TwoTcyl f(0.003, CONSTRAINT_CYLINDER_PAIR);
    const double r = ((const conic*)f.t()->generator->curve)->hmajor;
    // With nothing in the before list the solve has no neighbour to meet and returns 0, even for a
    // constraint type it can't fix. Once one is listed, the same constraint makes it fail.
    f.sets[0].nbefore = 0;
    EXPECT_EQ(f.solve(), 0);
    f.sets[0].nbefore = 1;
    EXPECT_EQ(f.solve(), -1);
    // Checked after both calls, so neither the idle success nor the failure may have touched the
    // radius of 1.003.
    EXPECT_EQ(((const conic*)f.t()->generator->curve)->hmajor, r);
}

} // namespace

namespace {

// An arc cylinder T (set 0) along z between two planes (sets 1 and 2), one straight edge
// towards each plane.
struct Fillet {
    TestBlock b;
    int t_id = 0, q[2] = {0, 0}, curve[2] = {0, 0}, v[4] = {0, 0, 0, 0};
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<surface_constraint> constraints;
    int32_t edge_index[2] = {0, 1};
    int32_t before[2] = {1, 2};
    face_data faces[3] = {};
    face_constraint_set sets[3] = {};
    // The planes are passed ready made, and e1 and e2 are the feet of the two edges at z = 0; each
    // edge runs straight up from there to z = 1.
    Fillet(const double* centre, double r, plane* p1, plane* p2, const double* e1, const double* e2)
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
        t_id = b.add(8, fixture_tcyl(2, make_arc(centre, r, 0, 3), Z));
        q[0] = b.add(22, p1);
        q[1] = b.add(22, p2);
        const int32_t none[1] = {0};
        for (int k = 0; k < 2; k++) {
            const double* e = k == 0 ? e1 : e2;
            const double top[3] = {e[0], e[1], 1};
            curve[k] = b.add(3, make_string({e[0], e[1], 0, e[0], e[1], 1}));
            v[2 * k] = b.add(23, create_vertex(VERTEX_EDGES, e, 0, 0, none));
            v[2 * k + 1] = b.add(23, create_vertex(VERTEX_EDGES, top, 0, 0, none));
            const int32_t fids[2] = {-1, -1}, vids[2] = {v[2 * k], v[2 * k + 1]};
            const int eid = b.add(24, create_edge(EDGE_IDS, curve[k], 0, fids, vids));
            // Edge k uses vertices 2k (bottom) and 2k + 1 (top), so v[0] and v[1] belong to the
            // first plane and v[2] and v[3] to the second.
            edges.push_back(edge_data{eid, {2 * k, 2 * k + 1}, {t_id, q[k]}, 0, {0, 0}, {0, 0}, {0, 0}, 0});
            for (int j = 0; j < 2; j++) {
                vertices.push_back(vertex_data{});
                vertices.back().vertex_id = v[2 * k + j];
            }
            surface_constraint c{};
            c.type = CONSTRAINT_U_ISO;
            c.surf_gco_id = q[k];
            // Plane k is held by set k + 1, since set 0 is T; the constraint, the set and the
            // before list have to agree on this number.
            c.face_id = k + 1;
            constraints.push_back(c);
            sets[k + 1].surf_gco_id = q[k];
        }
        faces[0].nedges = 2;
        faces[0].edge_index = edge_index;
        sets[0].surf_gco_id = t_id;
        sets[0].nconstraint = 2;
        // Taken after the loop, once both constraints are in, because the second push_back may
        // move the vector's storage.
        sets[0].constraints = constraints.data();
        sets[0].nbefore = 2;
        sets[0].beforelist = before;
    }
    const conic* arc() { return (const conic*)((tcylinder*)b.entries()[t_id].data)->generator->curve; }
    // Here k is a position in v, not a block id as in TwoTcyl.
    const double* pos(int k) { return ((vertex*)b.entries()[v[k]].data)->org; }
    int solve() { return solve_tcyl_constraints(b.entries(), 0, sets, faces, edges.data(), vertices.data(), 1e-10, 1e-3); }
};

TEST(TcylFillet, TangentToTwoPerpendicularPlanes)
{
    // Planes x = 0 and y = 0; the arc of radius 0.5 off centre at (0.51, 0.49): its centre goes
    // to (0.5, 0.5), the edges onto the contact lines x = 0, y = 0.5 and x = 0.5, y = 0.
    const double c0[3] = {0.51, 0.49, 0}, e1[3] = {0.002, 0.49, 0}, e2[3] = {0.51, -0.003, 0};
    // The u and v directions are ordered so that the normals are +x and +y, both pointing towards
    // the arc's centre.
    Fillet f(c0, 0.5, fixture_plane(O, Y, Z), fixture_plane(O, Z, X), e1, e2);
    ASSERT_EQ(f.solve(), 0);
    expect_right_angle_fillet(f);
}

TEST(TcylFillet, BetweenFacingParallelPlanesTakesHalfTheirDistance)
{
    // Planes y = 0 and y = 1: the arc (radius 0.45, centre y 0.52) gets radius 0.5 at y 0.5.
    const double c0[3] = {0.3, 0.52, 0}, e1[3] = {0.3, 0.07, 0}, e2[3] = {0.3, 0.97, 0}, o1[3] = {0, 1, 0};
    // X and Z are swapped for the second plane, so its normal is -y and the planes face each other
    // across the gap.
    Fillet f(c0, 0.45, fixture_plane(O, Z, X), fixture_plane(o1, X, Z), e1, e2);
    ASSERT_EQ(f.solve(), 0);
    // The gap of 1 fixes both the radius, 1 / 2, and the centre's y, but says nothing about x,
    // which therefore stays at 0.3.
    expect_arc_at(f.arc(), 0.3, 0.5, 0.5, 1e-12);
    EXPECT_NEAR(f.pos(0)[1], 0, 1e-12);
    EXPECT_NEAR(f.pos(3)[1], 1, 1e-12);
}

TEST(TcylFillet, RefusesPlanesOnOneSideAndSkewDirection)
{
    {   // y = 0 and y = 0.2, both below the centre at y 0.5: -1, nothing changes
        const double c0[3] = {0, 0.5, 0}, e1[3] = {0, 0, 0}, e2[3] = {0, 0.2, 0}, o1[3] = {0, 0.2, 0};
        Fillet f(c0, 0.4, fixture_plane(O, Z, X), fixture_plane(o1, Z, X), e1, e2);
        EXPECT_EQ(f.solve(), -1);
        EXPECT_EQ(f.arc()->hmajor, 0.4);
    }
    {   // planes whose common line is x, not T's direction z
        const double c0[3] = {0, 0.5, 0.5}, e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
        // These are the planes y = 0 and z = 0. A cylinder touching both has to run along x, which
        // a sweep along z can't do.
        Fillet f(c0, 0.5, fixture_plane(O, Z, X), fixture_plane(O, X, Y), e1, e2);
        EXPECT_EQ(f.solve(), -1);
        double c[3], n[3];
        tcyl_conic_centre(f.arc(), c, n);
        EXPECT_EQ(c[1], 0.5);
    }
}

} // namespace

namespace {

TEST(TcylSolver, RulingLaidIntoNeighbourPlane)
{
    // T: the unit arc about the origin swept along (0.001, 0, 1); its ruling at angle 0 must lie
    // in the plane x = 1.002. T's direction turns to z, the generator moves by (0.002, 0, 0),
    // and the edge lies on the line x = 1.002, y = 0.
    TwoTcyl f(0.0, CONSTRAINT_U_ISO);
    const double tilt[3] = {0.001, 0, 1};
    double dt[3], s0 = 0, s1 = 0;
    // The range is read first and handed back with the tilted direction, so only the direction
    // changes and not the extent.
    get_tcylinder_direction(f.t(), dt, &s0, &s1);
    set_tcylinder_direction(f.t(), tilt, s0, s1);
    const double po[3] = {1.002, 5, 5};
    const int pl = f.b.add(22, fixture_plane(po, Y, Z));
    f.constraints[0].surf_gco_id = pl;
    // Picks the ruling by its angle on the generator: angle 0 is the point (1, 0, 0), 0.002 short
    // of the plane, which is the shift expected below.
    f.constraints[0].value1 = 0;
    // The edge must name the plane as its second surface too, or it would still join T to N.
    f.edges[0].surf_id[1] = pl;
    ASSERT_EQ(f.solve(), 0);
    double d[3];
    ASSERT_EQ(get_tcylinder_direction(f.t(), d, &s0, &s1), 0);
    EXPECT_NEAR(d[0], 0, 1e-15);
    EXPECT_NEAR(d[2], 1, 1e-15);
    double c[3], n[3];
    tcyl_conic_centre((const conic*)f.t()->generator->curve, c, n);
    EXPECT_NEAR(c[0], 0.002, 1e-12);
    for (int id : {f.v0, f.v1}) {
        EXPECT_NEAR(f.pos(id)[0], 1.002, 1e-12);
        EXPECT_NEAR(f.pos(id)[1], 0, 1e-12);
    }
}

TEST(TcylSolver, RulingOnTabulatedCylinderOfOtherGeneratorRefused)
{
    TwoTcyl f(0.003, CONSTRAINT_U_ISO);
    tcylinder* n = (tcylinder*)f.b.entries()[f.n_id].data;
    // A degree 1 pcurve from (1, 0, 0) to (0, 1, 0), so N's generator is of another curve type
    // than T's arc.
    pcurve* p = make_nurbs(1, {1, 0, 0, 1, 0, 1, 0, 1}, {0, 1}, 0);
    free_generator(&n->generator);
    n->generator = make_generator(6, p);
    free_pcurve(&p);
    double before[3], s0 = 0, s1 = 0;
    get_tcylinder_direction(f.t(), before, &s0, &s1);
    EXPECT_EQ(f.solve(), -1);
    double after[3];
    get_tcylinder_direction(f.t(), after, &s0, &s1);
    EXPECT_EQ(after[0], before[0]);
    // Written with the same expression as in the fixture, so an unmoved vertex compares equal
    // without a tolerance.
    EXPECT_EQ(f.pos(f.v0)[0], 1 + 2 * 0.003);
}

} // namespace
