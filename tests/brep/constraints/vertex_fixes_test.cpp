// Vertex fixes against closed forms: the common point of three planes and of a plane, a
// cylinder and a sphere; tangent surfaces; a psurface rotated through vertices keeping its
// shape; the corner drag of small and large nets; a string edge refitted onto a plane; the
// curve-surface crossing without a smooth edge.
#include "brep/constraints/vertex_fixes.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/psurface_inversion.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

double vft_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(ThreeSurfacePoint, MeetsAtTheClosedFormPoint)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
    // Three tilted planes through (1, 2, 3).
    const double q[3] = {1, 2, 3};
    // The normals are (1, -1, 1), (-1, -1, 0) and (0, 0.3, 1). Their determinant is -2.3, not
    // zero, so the planes share q and no other point.
    const double a1[3] = {1, 1, 0}, b1[3] = {0, 1, 1}, a2[3] = {1, -1, 0.5}, b2[3] = {0, 0, 1}, a3[3] = {1, 0, 0},
                 b3[3] = {0, 1, -0.3};
    const int p1 = b.add(22, fixture_plane(q, a1, b1)), p2 = b.add(22, fixture_plane(q, a2, b2)),
              p3 = b.add(22, fixture_plane(q, a3, b3));
    // Plane x = 0.5, cylinder of radius 1 about z, sphere of radius 2 about the origin.
    const double px[3] = {0.5, 0, 0};
    // On x = 0.5 the cylinder leaves y² = 1 - 0.25 = 0.75, and the sphere then leaves z² = 4 - 1 =
    // 3. The four sign choices are four common points.
    const int plane_x = b.add(22, fixture_plane(px, Y, Z));
    const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, Z, 1.0));
    const int sph = b.add(GCO_SPHERE, fixture_sphere(O, 2.0));
    struct Case {
        int s1, s2, s3;
        // The start decides which common point is found: positive y and z lead to the positive
        // roots, the last case to the negative ones. That case also changes the order of the
        // surfaces.
        double start[3], expect[3], within;
    } cases[] = {
        {p1, p2, p3, {1.3, 1.5, 3.4}, {1, 2, 3}, 1e-12},
        {plane_x, cyl, sph, {0.6, 0.8, 1.6}, {0.5, std::sqrt(0.75), std::sqrt(3.0)}, 1e-9},
        {sph, plane_x, cyl, {0.4, -0.9, -1.8}, {0.5, -std::sqrt(0.75), -std::sqrt(3.0)}, 1e-9},
    };
    for (const Case& c : cases) {
        // p goes in as the start and comes out as the solution, so the second function below gets
        // a fresh copy of the start.
        double p[3] = {c.start[0], c.start[1], c.start[2]}, dist[3] = {-1, -1, -1};
        ASSERT_EQ(intersect_three_surfaces_near_point(b.entries(), c.s1, c.s2, c.s3, p, dist, 1e-9), 0);
        EXPECT_LT(vft_dist(p, c.expect), c.within);
        for (double d : dist) EXPECT_LT(d, 1e-9);
        double p2[3] = {c.start[0], c.start[1], c.start[2]};
        ASSERT_EQ(fix_vertex_to_three_surfaces(b.entries(), c.s1, c.s2, c.s3, p2), 0);
        EXPECT_LT(vft_dist(p2, c.expect), c.within);
    }
}

TEST(ThreeSurfacePoint, TangentSurfacesKeepAPointOnAllThreeAndRefuseOthers)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double top[3] = {0, 0, 1};
    const int plane_z = b.add(22, fixture_plane(top, X, Y));
    const int cyl = b.add(GCO_CYLINDER, fixture_cylinder(O, X, 1.0));   // touches z = 1 along y = 0
    const int plane_x = b.add(22, fixture_plane(O, Y, Z));
    // Where the plane and the cylinder touch, their normals are parallel, so the three normals
    // don't fix a step. A point that already lies on all three surfaces needs none and is
    // accepted.
    double on[3] = {0, 0, 1};
    EXPECT_EQ(intersect_three_surfaces_near_point(b.entries(), plane_z, cyl, plane_x, on, nullptr, 1e-9), 0);
    EXPECT_VEC3_NEAR(on, 0, 0, 1);
    double off[3] = {0, 0.5, 1.3};
    EXPECT_EQ(intersect_three_surfaces_near_point(b.entries(), plane_z, cyl, plane_x, off, nullptr, 1e-9), -1);
    // The refused point has to come back as it went in, not at some half-finished step.
    EXPECT_VEC3_NEAR(off, 0, 0.5, 1.3);
}

// A biquadratic patch over [0, 2] x [0, 2] with a raised middle, held by a face without uv
// curves (so that its corners are the corner control points).
struct Patch {
    TestBlock b;
    int surf, face_id;
    std::vector<face_data> faces;
    std::vector<vertex_data> vertices;
    std::vector<int> vertex_ids;
    Patch()
    {
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        std::vector<double> poles;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                // The heights are 0 at the corners, 0.2 at the middle of each side and 0.6 in the
                // centre. The curvature makes a surface that was bent to reach a vertex, instead
                // of turned, show up in the distances.
                const double z = (r == 1 && c == 1) ? 0.6 : (r == 1 || c == 1 ? 0.2 : 0.0);
                poles.insert(poles.end(), {1.0 * c, 1.0 * r, z, 1.0});
            }
        surf = b.add(7, make_psurface('n', 2, 2, 3, 3, poles, {0, 0, 1, 1}, {0, 0, 1, 1}, 0));
        face_id = b.add(25, create_face(FACE_ARRAYS, -1, surf, 0, 0, 1));
        // The face lists no edges, and its position in this vector, 0, is what the rotation tests
        // pass.
        faces.push_back(face_data{face_id, 0, nullptr});
    }
    psurface* ps() { return (psurface*)b.entries()[surf].data; }
    // Returns the position in vertices and not the block id; the vertex lists given to the
    // rotation hold these positions.
    int add_vertex(const double* p)
    {
        const int32_t none[1] = {0};
        const int id = b.add(23, create_vertex(VERTEX_EDGES, p, 0, 0, none));
        vertex_data d{};
        d.vertex_id = id;
        vertices.push_back(d);
        return (int)vertices.size() - 1;
    }
    // Flattens the net row by row with the origin added, so point (r, c) starts at 3 * (r * ncols
    // + c). Adding the origin lets nets be compared even if a move is stored there.
    std::vector<double> net()
    {
        std::vector<double> out;
        psurface* s = ps();
        for (int r = 0; r < s->nrows; r++)
            for (int c = 0; c < s->ncols; c++)
                for (int k = 0; k < 3; k++) out.push_back(s->rows[r][c][k] + s->origin[k]);
        return out;
    }
    // Distance from p to the point found by inverting it on the patch. A failed inversion gives
    // 1e9, so that a check for a small gap fails instead of passing on unset values.
    double gap(const double* p)
    {
        double r[9], uv[2] = {0, 0};
        if (invert_point_on_psurface(p, ps(), 1e-12, 0, 0, r, uv) != 0) return 1e9;
        return vft_dist(p, r);
    }
    // The lift is along z and not along the normal, so on a sloping part of the patch the true
    // distance is a little less than dz.
    void surface_point(double u, double v, double dz, double* p)
    {
        const double uv[2] = {u, v};
        eval_psurface_points(ps(), 1, uv, p);
        p[2] += dz;
    }
};

// Compares the distances between all pairs of control points, 36 for a net of nine. Equal
// distances mean that the net was only moved as a whole, while any stretch or bend changes at
// least one.
void expect_same_shape(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = a.size() / 3;
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
            EXPECT_NEAR(vft_dist(&a[3 * i], &a[3 * j]), vft_dist(&b[3 * i], &b[3 * j]), 1e-12);
}

TEST(RotatePsurface, PassesThroughOneOrTwoVerticesKeepingItsShape)
{
    for (int count = 1; count <= 2; count++) {
        Patch m;
        double p0[3], p1[3];
        // Both points are taken from the surface before it turns, one 0.02 above it and one 0.03
        // below, so a single shift can't bring it to both.
        m.surface_point(0.3, 0.4, 0.02, p0);
        m.surface_point(0.8, 0.7, -0.03, p1);
        std::vector<int> list = {m.add_vertex(p0)};
        if (count == 2) list.push_back(m.add_vertex(p1));
        // The net is copied by value here, because the rotation changes the psurface in place.
        const std::vector<double> before = m.net();
        rotate_psurface_through_vertices(m.b.entries(), m.faces.data(), 0, count, 0, list.data(), m.vertices.data());
        EXPECT_LT(m.gap(p0), 1e-8) << count;
        if (count == 2) {
            EXPECT_LT(m.gap(p1), 1e-8);
        }
        expect_same_shape(before, m.net());
        // Index 26 is the z of point 8, the last corner, and index 5 the z of point 1. An unmoved
        // net would pass the shape check, so this shows that there was a real movement.
        EXPECT_GT(std::fabs(m.net()[2 * 3 * 4 + 2] - before[2 * 3 * 4 + 2]) + std::fabs(m.net()[5] - before[5]), 1e-6);
    }
}

TEST(RotatePsurface, VertexOnTheSurfaceLeavesItAndDepthTwoIsRefused)
{
    Patch m;
    double on[3], off0[3], off1[3], off2[3];
    m.surface_point(0.5, 0.5, 0.0, on);
    std::vector<int> list = {m.add_vertex(on)};
    const std::vector<double> before = m.net();
    rotate_psurface_through_vertices(m.b.entries(), m.faces.data(), 0, 1, 0, list.data(), m.vertices.data());
    // Exact equality: a vertex already on the surface must not cause even a rounding-sized turn.
    EXPECT_EQ(before, m.net());
    // Three listed vertices: the first is refused (it is off the surface), the other two reached.
    Patch t;
    t.surface_point(0.2, 0.2, 0.04, off0);
    t.surface_point(0.3, 0.6, 0.02, off1);
    t.surface_point(0.8, 0.5, -0.02, off2);
    std::vector<int> three = {t.add_vertex(off0), t.add_vertex(off1), t.add_vertex(off2)};
    rotate_psurface_through_vertices(t.b.entries(), t.faces.data(), 0, 3, 0, three.data(), t.vertices.data());
    EXPECT_LT(t.gap(off2), 1e-8);
    EXPECT_LT(t.gap(off1), 1e-8);
    EXPECT_GT(t.gap(off0), 1e-4);
}

TEST(CornerDrag, MovesTheCornerAndItsInnerNeighboursByTheStatedShares)
{
    // 5 x 5 flat net over [0, 4] x [0, 4]; corner 4 (last row, last point) dragged by (0, 0, 1).
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    std::vector<double> poles;
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) poles.insert(poles.end(), {1.0 * c, 1.0 * r, 0.0, 1.0});
    // For degree 2 and five points the knot vector has 5 + 2 - 1 = 6 entries, with each end knot
    // written twice.
    const std::vector<double> knots = {0, 0, 1, 2, 3, 3};
    const int big = b.add(7, make_psurface('n', 2, 2, 5, 5, poles, knots, knots, 0));
    const double target[3] = {4, 4, 1};
    // Corner 4 is at (4, 4, 0), so the drag is 1 in z only. The points next to it take half of it
    // and the second ones along the two border lines a quarter; the rest of the net stays flat.
    fix_psurface_corner_to_vertex(b.entries(), big, target, 4);
    psurface* s = (psurface*)b.entries()[big].data;
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++) {
            double z = 0.0;
            if (r == 4 && c == 4) {
                z = 1.0;
            } else if ((r == 4 && c == 3) || (r == 3 && c == 4) || (r == 3 && c == 3)) {
                z = 0.5;
            } else if ((r == 4 && c == 2) || (r == 2 && c == 4)) {
                z = 0.25;
            }
            EXPECT_DOUBLE_EQ(s->rows[r][c][2], z) << r << " " << c;
            // The x of each point still equals its column, so the drag has no sideways part.
            EXPECT_DOUBLE_EQ(s->rows[r][c][0], c);
        }
    // Corner 1 asked for a point nearer corner 4: nothing moves.
    fix_psurface_corner_to_vertex(b.entries(), big, target, 1);
    // The target is exactly where corner 4 now lies, so corner 1 at (0, 0, 0) is not the nearest
    // corner and the request is dropped.
    EXPECT_DOUBLE_EQ(s->rows[0][0][2], 0.0);
    EXPECT_DOUBLE_EQ(s->rows[4][4][2], 1.0);

    // 3 x 3 net: only the corner (corner 2, first row last point) moves.
    Patch m;
    const std::vector<double> before = m.net();
    const double near2[3] = {2.1, -0.1, 0.05};
    fix_psurface_corner_to_vertex(m.b.entries(), m.surf, near2, 2);
    const std::vector<double> after = m.net();
    for (size_t i = 0; i < after.size(); i++) {
        // Corner 2 is point 2 of the flattened net, at entries 6 to 8. It takes the target's
        // coordinates, and its neighbours get no share as they do in the larger net.
        const double expect = i / 3 == 2 ? near2[i % 3] : before[i];
        EXPECT_DOUBLE_EQ(after[i], expect);
    }
}

TEST(RefitEdgeCurve, StringEdgeBecomesAPcurveOnThePlaneBetweenItsVertices)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const double tilt_u[3] = {1, 0, 0.1}, tilt_v[3] = {0, 1, 0};
    const int plane = b.add(22, fixture_plane(O, tilt_u, tilt_v));   // z = 0.1 x
    // Both vertices satisfy z = 0.1 x: 0 at x = 0 and 0.2 at x = 2. The old string lies at z =
    // 0.05 throughout, off the plane at each of its points.
    const double a[3] = {0, 0, 0}, e[3] = {2, 0.1, 0.2};
    int curve = -1;
    std::vector<vertex_data> vertices;
    const int eid =
        fixture_edge(b, GCO_STRING, make_string({0, 0, 0.05, 1, 0.2, 0.05, 2, 0.1, 0.05}), a, e, vertices, &curve);
    // The edge has one surface only; -1 fills the place of the second.
    const edge_data ed{eid, {0, 1}, {plane, -1}, EDGE_CLASS_SINGLE_FACE, {0, 0}, {0, 0}, {-1, -1}, -1};
    ASSERT_EQ(refit_edge_curve_to_surface(b.entries(), 1e-6, ed, vertices.data()), 0);
    // The new curve is stored under the old id, so the edge's reference stays good while the type
    // of the entry changes.
    ASSERT_EQ(b.entries()[curve].header->type, GCO_PCURVE);
    pcurve* pc = (pcurve*)b.entries()[curve].data;
    const int n = pc->npoints;
    double first[3], last[3];
    for (int k = 0; k < 3; k++) {
        first[k] = pc->points[0][k] + pc->origin[k];
        last[k] = pc->points[n - 1][k] + pc->origin[k];
    }
    // The old string ended 0.05 and 0.15 away in z, so the ends of the new curve must come from
    // the vertices.
    EXPECT_LT(vft_dist(first, a), 1e-9);
    EXPECT_LT(vft_dist(last, e), 1e-9);
    // Control points on the plane keep the whole curve on it, so no points along the curve need to
    // be evaluated.
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(pc->points[i][2] + pc->origin[2], 0.1 * (pc->points[i][0] + pc->origin[0]), 1e-6);
}

TEST(FixVertexOrg2, NoSmoothEdgeFailsWithoutMoving)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const int pz = b.add(22, fixture_plane(O, X, Y)), px = b.add(22, fixture_plane(O, Y, Z)),
              py = b.add(22, fixture_plane(O, Z, X));
    const int c0 = b.add(3, make_string({0, 0, 0, 1, 0, 0})), c1 = b.add(3, make_string({0, 0, 0, 0, 1, 0}));
    const double p[3] = {0.01, 0.02, 0.0};
    // The edges don't exist yet, so the vertex record gets placeholder ids; the edges reach the
    // fix through the index list in vd.
    const int32_t none[2] = {0, 0};
    const int v = b.add(23, create_vertex(VERTEX_EDGES, p, 0, 2, none));
    const double e0[3] = {1, 0, 0}, e1[3] = {0, 1, 0};
    const int w0 = b.add(23, create_vertex(VERTEX_EDGES, e0, 0, 0, none));
    const int w1 = b.add(23, create_vertex(VERTEX_EDGES, e1, 0, 0, none));
    const int32_t fids[2] = {-1, -1}, vids0[2] = {v, w0}, vids1[2] = {v, w1};
    const int g0 = b.add(24, create_edge(EDGE_IDS, c0, 0, fids, vids0));
    const int g1 = b.add(24, create_edge(EDGE_IDS, c1, 0, fids, vids1));
    std::vector<edge_data> edges = {
        {g0, {0, -1}, {pz, py}, EDGE_CLASS_CROSSING, {0, 0}, {0, 0}, {0, 0}, 0},
        {g1, {0, -1}, {pz, px}, EDGE_CLASS_CROSSING, {0, 0}, {0, 0}, {0, 0}, 0},
    };
    int32_t surfs[3] = {pz, px, py}, codes[3] = {0, 0, 0}, eidx[2] = {0, 1};
    double gaps[3] = {0, 0, 0};
    vertex_data vd{};
    vd.vertex_id = v;
    // The count holds for all three arrays set below. They are only pointed to, so the local
    // arrays must live until the last call.
    vd.nsurf = 3;
    vd.surf_ids = surfs;
    vd.surf_gaps = gaps;
    vd.surf_codes = codes;
    vd.edges = eidx;
    EXPECT_EQ(fix_vertex_org2(b.entries(), &vd, edges.data(), 1e-6), -1);
    EXPECT_EQ(fix_vertex_org2_retry(b.entries(), &vd, edges.data(), 1e-6), -1);
    // Checked after both calls: neither the first attempt nor the retry may leave the vertex
    // shifted when it fails.
    EXPECT_VEC3_NEAR(((vertex*)b.entries()[v].data)->org, 0.01, 0.02, 0.0);
    // With the second edge smooth (its curve along y on the plane z = 0) the vertex slides
    // along that direction on z = 0 onto the plane y = 0 of the sharp edge.
    edges[1].edge_class = EDGE_CLASS_TANGENT;
    EXPECT_EQ(fix_vertex_org2(b.entries(), &vd, edges.data(), 1e-6), 0);
    // Moving along y takes off the 0.02 and leaves x at 0.01, so the vertex isn't brought onto x =
    // 0, the smooth edge's other plane.
    const double expect[3] = {0.01, 0, 0};
    EXPECT_LT(vft_dist(((vertex*)b.entries()[v].data)->org, expect), 1e-12);
}

} // namespace
