// The seam closure of a facetted solid on a double pyramid of two faces (the upper and the
// lower pyramid) that meet along a hexagon, each face with points of its own: the seam is
// closed to a mesh whose every edge is used by exactly two facets and whose volume is that of
// the closed form, also where a face has a facet whose three corners lie on the seam (within
// the insertion's reach, or beyond it but within the fill's), and where the two faces' chains
// lie apart and cross, where both faces have such facets over
// overlapping stretches of a curved seam, and where a facet of one piece is folded onto the
// seam; a slab thinner than the weld tolerance, whose top and bottom edges the
// closure keeps apart by the model's edges; and a lens whose two edges leave its vertices at
// a small angle, whose points the closure keeps on their own edges; and a ring with an edge
// shorter than the weld tolerance, whose corners and middle point the closure keeps apart.
#include "facets/facet_check_support.h"
#include "facets/face_facets.h"
#include "facets/solid_seam_closure.h"
#include "model/ogl_fsurf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const int PYRAMID_SIDES = 6;
const double PYRAMID_HEIGHT = 1.0;     // of each apex above or below the hexagon's plane
const double SEAM_TEST_WELD = 0.005;   // weld tolerance of the closure
const double SEAM_TEST_GAP = 0.02;     // gap tolerance of the closure
// Offset of the seam point M, in the hexagon's plane, outward from the middle of its first
// side: within the gap tolerance of that side.
const double SEAM_POINT_BULGE = 0.01;

struct seam_test_solid {
    std::vector<double> points;
    std::vector<std::vector<int>> facets;
    std::vector<int32_t> face_first_point;
};

void seam_test_point(seam_test_solid& s, double x, double y, double z)
{
    s.points.insert(s.points.end(), {x, y, z});
}

// Hexagon corner k (of radius 1 in the plane z = 0), or the seam point M, bulged by `bulge`,
// for k < 0.
void seam_test_ring_point(seam_test_solid& s, int k, double bulge = SEAM_POINT_BULGE)
{
    if (k >= 0) {
        const double a = 2 * M_PI * k / PYRAMID_SIDES;
        seam_test_point(s, std::cos(a), std::sin(a), 0);
        return;
    }
    const double a = M_PI / PYRAMID_SIDES;
    const double r = std::cos(a) + bulge;
    seam_test_point(s, r * std::cos(a), r * std::sin(a), 0);
}

// One face: its apex at z = side * PYRAMID_HEIGHT, the hexagon's corners and the seam point
// M, its facets turned outward. With an ear, the facet (corner 0, M, corner 1) lies on the
// seam beside the facet of the first side.
void add_pyramid_face(seam_test_solid& s, int side, bool ear, double bulge = SEAM_POINT_BULGE)
{
    const int apex = static_cast<int>(s.points.size() / 3);
    s.face_first_point.push_back(apex);
    seam_test_point(s, 0, 0, side * PYRAMID_HEIGHT);
    for (int k = 0; k < PYRAMID_SIDES; ++k) seam_test_ring_point(s, k);
    seam_test_ring_point(s, -1, bulge);
    const int middle = apex + 1 + PYRAMID_SIDES;
    for (int k = 0; k < PYRAMID_SIDES; ++k) {
        const int p = apex + 1 + k, q = apex + 1 + (k + 1) % PYRAMID_SIDES;
        if (side > 0) s.facets.push_back({apex, p, q});
        else s.facets.push_back({apex, q, p});
    }
    if (ear) {
        if (side > 0) s.facets.push_back({apex + 1, middle, apex + 2});
        else s.facets.push_back({apex + 2, middle, apex + 1});
    }
}

// Offset, in the hexagon's plane, of the two inner seam points of each face on the first
// side (at a quarter and three quarters of it): one outward, one inward, the other face the
// other way round. The two faces' chains then cross at the side's middle, and the points lie
// farther from the other face's chain than the insertion reaches (twice the offset against
// gap plus weld tolerance near a chord's end) but within the gap tolerance on average.
const double SEAM_CROSSING_OFFSET = 0.015;

// One face as add_pyramid_face, its first side running through a point a quarter along it
// (moved outward by `sense` x SEAM_CROSSING_OFFSET), the side's middle, and a point three
// quarters along (moved the other way).
void add_crossing_pyramid_face(seam_test_solid& s, int side, int sense)
{
    const int apex = static_cast<int>(s.points.size() / 3);
    s.face_first_point.push_back(apex);
    seam_test_point(s, 0, 0, side * PYRAMID_HEIGHT);
    const double a = M_PI / PYRAMID_SIDES;   // direction of the first side's outward normal
    auto side_point = [&](double along, double outward) {
        const double x = 1 + along * (std::cos(2 * a) - 1), y = along * std::sin(2 * a);
        seam_test_point(s, x + outward * std::cos(a), y + outward * std::sin(a), 0);
    };
    seam_test_ring_point(s, 0);
    side_point(0.25, sense * SEAM_CROSSING_OFFSET);
    side_point(0.5, 0);
    side_point(0.75, -sense * SEAM_CROSSING_OFFSET);
    for (int k = 1; k < PYRAMID_SIDES; ++k) seam_test_ring_point(s, k);
    const int ring = PYRAMID_SIDES + 3;
    for (int k = 0; k < ring; ++k) {
        const int p = apex + 1 + k, q = apex + 1 + (k + 1) % ring;
        if (side > 0) s.facets.push_back({apex, p, q});
        else s.facets.push_back({apex, q, p});
    }
}

// The facet record of the solid (uv and vertex normals left out of the seam's concern).
void fill_seam_test_record(const seam_test_solid& s, ogl_fsurf* r)
{
    init_ogl_fsurf(r);
    ASSERT_EQ(grow_ogl_fsurf(r, static_cast<int>(s.points.size() / 3), static_cast<int>(s.facets.size())), 0);
    r->npoints = static_cast<int>(s.points.size() / 3);
    for (int p = 0; p < r->npoints; ++p) {
        for (int c = 0; c < 3; ++c) r->points[3 * p + c] = s.points[3 * p + c];
        r->uv[2 * p] = r->uv[2 * p + 1] = 0;
    }
    for (const std::vector<int>& corners : s.facets) {
        const int f = r->nfacets++;
        ogl_facet& facet = r->facets[f];
        facet = ogl_facet{};
        facet.nloops = 1;
        facet.loops = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
        facet.loops[0] = 3;
        for (int k = 0; k < 3; ++k) facet.loops[1 + k] = corners[k];
        set_ogl_facet_normal(r, f);
    }
}

// Closes the seams of the solid's faces (with the points' edges and vertices, each null or
// one per point): every edge used by two facets, and the volume.
void expect_closed_seam(const seam_test_solid& s, double volume, const int32_t* point_edges = nullptr,
                        const int32_t* point_vertices = nullptr)
{
    ogl_fsurf r;
    fill_seam_test_record(s, &r);
    ASSERT_EQ(close_ogl_solid_seams(&r, 0, s.face_first_point.data(), static_cast<int>(s.face_first_point.size()), nullptr,
                                    point_edges, point_vertices, SEAM_TEST_WELD, SEAM_TEST_GAP),
              0);
    const mesh_edge_counts edges = count_mesh_edges(r);
    EXPECT_EQ(edges.open, 0);
    EXPECT_EQ(edges.non_manifold, 0);
    EXPECT_NEAR(enclosed_volume(&r, 1), volume, 1e-12);
    free_ogl_fsurf(&r);
}

TEST(SolidSeamClosure, SeamFacetsOfEitherFaceLeaveAClosedMesh)
{
    // The hexagon's area, and that of the triangle (corner 0, M, corner 1) beyond its first side.
    const double hexagon = 1.5 * std::sqrt(3.0);
    const double half_side = std::sin(M_PI / PYRAMID_SIDES);
    const double ear_area = half_side * SEAM_POINT_BULGE;
    struct seam_case {
        const char* name;
        bool upper_ear, lower_ear;
        double volume;
    };
    const seam_case cases[] = {
        // The lower face takes M into its side: its pyramid grows by the ear's.
        {"ear on the upper face", true, false, 2 * hexagon * PYRAMID_HEIGHT / 3 + ear_area * PYRAMID_HEIGHT / 3},
        {"ear on the lower face", false, true, 2 * hexagon * PYRAMID_HEIGHT / 3 + ear_area * PYRAMID_HEIGHT / 3},
        // The two ears are one triangle seen from both sides: they enclose nothing.
        {"ears on both faces", true, true, 2 * hexagon * PYRAMID_HEIGHT / 3},
        {"no ear", false, false, 2 * hexagon * PYRAMID_HEIGHT / 3},
    };
    for (const seam_case& c : cases) {
        SCOPED_TRACE(c.name);
        seam_test_solid s;
        add_pyramid_face(s, 1, c.upper_ear);
        add_pyramid_face(s, -1, c.lower_ear);
        expect_closed_seam(s, c.volume);
    }
}

// Bulge of an ear's point M beyond the insertion's reach (gap plus weld tolerance at the
// middle of an edge), its ear still within the gap tolerance wide (twice its area over its
// length, about half the bulge).
const double SEAM_FLAP_BULGE = 0.035;

// Bulge of the two points of an ear of two facets, at a third and two thirds along the first
// side: beyond the insertion's reach there, the ear within the gap tolerance wide.
const double SEAM_TWO_FACET_FLAP_BULGE = 0.028;

// An ear on the upper face whose points lie beyond the insertion's reach: no point goes into
// its edges, which stay open, and the side's chord is used by it and both faces. Its outline
// is a thin loop, whose fill would be the ear's back (the chord then used four times): the
// ear goes instead, leaving the two pyramids over the hexagon. The ear is one facet, or two.
TEST(SolidSeamClosure, AnEarBeyondTheInsertionsReachIsDropped)
{
    ASSERT_GT(SEAM_FLAP_BULGE, SEAM_TEST_GAP + SEAM_TEST_WELD);
    ASSERT_LT(SEAM_FLAP_BULGE, 2 * SEAM_TEST_GAP);
    ASSERT_GT(SEAM_TWO_FACET_FLAP_BULGE, 8.0 / 9.0 * SEAM_TEST_GAP + SEAM_TEST_WELD);
    ASSERT_LT(SEAM_TWO_FACET_FLAP_BULGE, 1.5 * SEAM_TEST_GAP);
    const double hexagon = 1.5 * std::sqrt(3.0);
    for (int ear_facets = 1; ear_facets <= 2; ++ear_facets) {
        SCOPED_TRACE(ear_facets);
        seam_test_solid s;
        add_pyramid_face(s, 1, ear_facets == 1, SEAM_FLAP_BULGE);
        if (ear_facets == 2) {
            const int c0 = 1, c1 = 2, m1 = static_cast<int>(s.points.size() / 3), m2 = m1 + 1;
            const double a = M_PI / PYRAMID_SIDES;   // direction of the first side's outward normal
            for (double t : {1.0 / 3, 2.0 / 3})
                seam_test_point(s, 1 + t * (std::cos(2 * a) - 1) + SEAM_TWO_FACET_FLAP_BULGE * std::cos(a),
                                t * std::sin(2 * a) + SEAM_TWO_FACET_FLAP_BULGE * std::sin(a), 0);
            s.facets.push_back({c0, m1, m2});
            s.facets.push_back({c0, m2, c1});
        }
        add_pyramid_face(s, -1, false, SEAM_FLAP_BULGE);
        expect_closed_seam(s, 2 * hexagon * PYRAMID_HEIGHT / 3);
    }
}

// Two faces whose chains along a seam lie apart by more than the insertion reaches and
// cross at a point between (the model's edge lies off the surfaces by about the chord): the
// open edges form two thin cracks that touch at the crossing point, where two open edges
// leave it. Each crack is told apart there and filled; the fills lie in the seam's plane, so
// the volume is that of the two pyramids over the hexagon.
TEST(SolidSeamClosure, CracksThatTouchAtACrossingAreFilled)
{
    const double hexagon = 1.5 * std::sqrt(3.0);
    seam_test_solid s;
    add_crossing_pyramid_face(s, 1, 1);
    add_crossing_pyramid_face(s, -1, -1);
    expect_closed_seam(s, 2 * hexagon * PYRAMID_HEIGHT / 3);
}

// Outward bow, in the hexagon's plane, of the first side where it is a curved model edge.
const double SEAM_ARC_BOW = 0.01;

// One face as add_pyramid_face with its first side bowed outward (a circular arc of sagitta
// SEAM_ARC_BOW, approximated by a parabola), sampled at the fractions `along` of it; the
// facet of the side's inner points from the first to the last is an ear: those points lie
// on the seam, and the apex's facet takes the chord between them.
void add_bowed_pyramid_face(seam_test_solid& s, int side, const std::vector<double>& along)
{
    const int apex = static_cast<int>(s.points.size() / 3);
    s.face_first_point.push_back(apex);
    seam_test_point(s, 0, 0, side * PYRAMID_HEIGHT);
    const double a = M_PI / PYRAMID_SIDES;
    seam_test_ring_point(s, 0);
    for (double t : along) {
        const double x = 1 + t * (std::cos(2 * a) - 1), y = t * std::sin(2 * a), bow = 4 * t * (1 - t) * SEAM_ARC_BOW;
        seam_test_point(s, x + bow * std::cos(a), y + bow * std::sin(a), 0);
    }
    for (int k = 1; k < PYRAMID_SIDES; ++k) seam_test_ring_point(s, k);
    const int first_inner = apex + 2, last_inner = apex + 1 + static_cast<int>(along.size());
    std::vector<int> ring = {apex + 1};
    for (int p = first_inner; p <= last_inner; ++p)
        if (p == first_inner || p == last_inner) ring.push_back(p);
    for (int k = 1; k < PYRAMID_SIDES; ++k) ring.push_back(last_inner + k);
    auto add = [&](int p, int q, int t) {
        if (side > 0) s.facets.push_back({p, q, t});
        else s.facets.push_back({p, t, q});
    };
    for (size_t k = 0; k < ring.size(); ++k) add(apex, ring[k], ring[(k + 1) % ring.size()]);
    for (int p = first_inner + 1; p < last_inner; ++p) add(first_inner, p, p + 1);
}

// Both faces have an ear along the bowed first side, over stretches that overlap: each takes
// the other's points into its side and is fanned from a corner of its own, and the two fans
// share a chord. Their facets over the common stretch enclose nothing and go; the closed mesh
// encloses the two pyramids and at most the bowed strip beside the first side.
TEST(SolidSeamClosure, EarsOfBothFacesOverOneStretchLeaveAClosedMesh)
{
    const double hexagon = 1.5 * std::sqrt(3.0);
    const double strip = 2.0 / 3.0 * SEAM_ARC_BOW * 2 * std::sin(M_PI / PYRAMID_SIDES);
    seam_test_solid s;
    add_bowed_pyramid_face(s, 1, {0.3, 0.35, 0.8});
    add_bowed_pyramid_face(s, -1, {0.2, 0.5, 0.55});
    // Every point of the first side on its model edge (0), the ring's corners at vertices.
    std::vector<int32_t> point_edges(s.points.size() / 3, -1), point_vertices(s.points.size() / 3, -1);
    for (int face = 0; face < 2; ++face) {
        const int apex = s.face_first_point[face];
        point_vertices[apex + 1] = 0;
        point_edges[apex + 1] = -2;
        for (int p = apex + 2; p <= apex + 4; ++p) point_edges[p] = 0;
        point_vertices[apex + 5] = 1;
    }
    ogl_fsurf r;
    fill_seam_test_record(s, &r);
    ASSERT_EQ(close_ogl_solid_seams(&r, 0, s.face_first_point.data(), 2, nullptr, point_edges.data(), point_vertices.data(),
                                    SEAM_TEST_WELD, SEAM_TEST_GAP),
              0);
    const mesh_edge_counts edges = count_mesh_edges(r);
    EXPECT_EQ(edges.open, 0);
    EXPECT_EQ(edges.non_manifold, 0);
    const double volume = enclosed_volume(&r, 1);
    EXPECT_GE(volume, 2 * hexagon * PYRAMID_HEIGHT / 3 - 1e-12);
    EXPECT_LE(volume, 2 * (hexagon + strip) * PYRAMID_HEIGHT / 3 + 1e-12);
    free_ogl_fsurf(&r);
}

// A slab of side 1 and of height SLAB_HEIGHT, below the weld tolerance: the points of its
// top and bottom edges lie within the tolerances of each other, but on other edges of the
// model. Each face is a fan from a centre of its own over its own points: the top and
// bottom faces sample their edges at the middle, the walls at a third and two thirds.
const double SLAB_HEIGHT = 0.6 * SEAM_TEST_WELD;

struct slab_solid {
    seam_test_solid s;
    std::vector<int32_t> point_edges, point_vertices;
};

// The slab's corners: 0-3 around the bottom (z = 0), 4-7 above them.
void slab_corner(int k, double* p)
{
    const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    p[0] = xy[k % 4][0];
    p[1] = xy[k % 4][1];
    p[2] = k < 4 ? 0 : SLAB_HEIGHT;
}

// The slab's edge from corner a to corner b: 0-3 the bottom edges (from corner k to k + 1),
// 4-7 the top ones, 8-11 the vertical ones (from k up to k + 4).
int slab_edge(int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (hi - lo == 4) return 8 + lo;
    const int base = lo < 4 ? 0 : 4, i = lo % 4, j = hi % 4;
    return base + ((j - i == 1) ? i : 3);
}

// One face: the corners in order (turned outward), each side sampled at `fractions` when it
// is horizontal, and a centre point; tagged with the slab's edges and corners.
void add_slab_face(slab_solid& slab, const std::vector<int>& corners, const std::vector<double>& fractions)
{
    seam_test_solid& s = slab.s;
    const int first = static_cast<int>(s.points.size() / 3);
    s.face_first_point.push_back(first);
    for (size_t k = 0; k < corners.size(); ++k) {
        const int a = corners[k], b = corners[(k + 1) % corners.size()];
        const int edge = slab_edge(a, b);
        double P[3], Q[3];
        slab_corner(a, P);
        slab_corner(b, Q);
        seam_test_point(s, P[0], P[1], P[2]);
        slab.point_edges.push_back(-2 - edge);
        slab.point_vertices.push_back(a);
        if (edge >= 8) continue;
        for (double t : fractions) {
            seam_test_point(s, P[0] + t * (Q[0] - P[0]), P[1] + t * (Q[1] - P[1]), P[2] + t * (Q[2] - P[2]));
            slab.point_edges.push_back(edge);
            slab.point_vertices.push_back(-1);
        }
    }
    const int ring = static_cast<int>(s.points.size() / 3) - first;
    double centre[3] = {0, 0, 0};
    for (int k = 0; k < ring; ++k)
        for (int c = 0; c < 3; ++c) centre[c] += s.points[3 * (first + k) + c] / ring;
    seam_test_point(s, centre[0], centre[1], centre[2]);
    slab.point_edges.push_back(-1);
    slab.point_vertices.push_back(-1);
    for (int k = 0; k < ring; ++k) s.facets.push_back({first + ring, first + k, first + (k + 1) % ring});
}

// Where a face between two others is narrower than the weld tolerance, the points on its
// two edges are not welded into each other nor put into each other's facet edges: the
// closure goes by the model's edges and vertices, and the slab closes with its volume.
TEST(SolidSeamClosure, NarrowFacesKeepTheirTwoEdgesApart)
{
    slab_solid slab;
    const std::vector<double> middle = {0.5}, thirds = {1.0 / 3, 2.0 / 3};
    add_slab_face(slab, {0, 3, 2, 1}, middle);   // bottom, facing down
    add_slab_face(slab, {4, 5, 6, 7}, middle);   // top
    for (int k = 0; k < 4; ++k) add_slab_face(slab, {k, (k + 1) % 4, (k + 1) % 4 + 4, k + 4}, thirds);
    expect_closed_seam(slab.s, SLAB_HEIGHT, slab.point_edges.data(), slab.point_vertices.data());
}

// A lens: two faces (apexes above and below) over a ring of two edges in the plane z = 0,
// the upper arc A (edge 0, y = LENS_BULGE (1 - x^2)) from V0 = (-1, 0, 0) to V1 = (1, 0, 0)
// and the lower arc B (edge 1, y = -LENS_BULGE (1 - x^2)) back, which leave each vertex at a
// small angle (as a thread runs out into a plane): near a vertex, the points of either arc lie
// within the insertion's reach of the other's chords. Each face samples the arcs at x values
// of its own and is a fan from its apex; its points are tagged with their edges and vertices.
const double LENS_BULGE = 0.01;

struct lens_solid {
    seam_test_solid s;
    std::vector<int32_t> point_edges, point_vertices;
    std::vector<std::array<double, 2>> ring;   // every ring point of both faces, for the area
};

// A new face's first point, its apex at z = side, inside the face (no edge, no vertex).
int add_tagged_apex(seam_test_solid& s, std::vector<int32_t>& point_edges, std::vector<int32_t>& point_vertices, int side)
{
    const int apex = static_cast<int>(s.points.size() / 3);
    s.face_first_point.push_back(apex);
    seam_test_point(s, 0, 0, side);
    point_edges.push_back(-1);
    point_vertices.push_back(-1);
    return apex;
}

// The point of the lens's arc `edge` at x, tagged inside the edge.
void add_lens_arc_point(lens_solid& lens, int edge, double x)
{
    const double y = (edge == 0 ? 1 : -1) * LENS_BULGE * (1 - x * x);
    seam_test_point(lens.s, x, y, 0);
    lens.point_edges.push_back(edge);
    lens.point_vertices.push_back(-1);
    lens.ring.push_back({x, y});
}

// Vertex `v` (V0 or V1), tagged as the start of the use of `edge` that leaves it.
void add_lens_vertex(lens_solid& lens, int v, int edge)
{
    seam_test_point(lens.s, v == 0 ? -1 : 1, 0, 0);
    lens.point_edges.push_back(-2 - edge);
    lens.point_vertices.push_back(v);
}

// One face: apex at z = side, the ring run from V0 along A to V1 and back along B for the
// upper face (side 1), the other way round for the lower one; arcs sampled at xs.
void add_lens_face(lens_solid& lens, int side, const std::vector<double>& xs)
{
    seam_test_solid& s = lens.s;
    const int apex = add_tagged_apex(s, lens.point_edges, lens.point_vertices, side);
    const int first_arc = side > 0 ? 0 : 1;
    add_lens_vertex(lens, 0, first_arc);
    for (double x : xs) add_lens_arc_point(lens, first_arc, x);
    add_lens_vertex(lens, 1, 1 - first_arc);
    for (auto x = xs.rbegin(); x != xs.rend(); ++x) add_lens_arc_point(lens, 1 - first_arc, *x);
    const int ring = static_cast<int>(s.points.size() / 3) - apex - 1;
    // The upper face's ring runs clockwise seen from above (A first), the lower face's
    // anticlockwise: the fans (apex, next, point) face up and down.
    for (int k = 0; k < ring; ++k) s.facets.push_back({apex, apex + 1 + (k + 1) % ring, apex + 1 + k});
}

// Signed area of a polygon in the plane (positive anticlockwise).
double polygon_area(const std::vector<std::array<double, 2>>& polygon)
{
    double twice = 0;
    for (size_t k = 0; k < polygon.size(); ++k) {
        const auto& a = polygon[k];
        const auto& b = polygon[(k + 1) % polygon.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice / 2;
}

// Area of the ring polygon through every point of both faces, taken in order around the
// lens: the closed solid is the double pyramid over it.
double lens_ring_area(const lens_solid& lens)
{
    std::vector<std::array<double, 2>> upper, lower;
    for (const auto& p : lens.ring) (p[1] > 0 ? upper : lower).push_back(p);
    std::sort(upper.begin(), upper.end());
    std::sort(lower.begin(), lower.end());
    std::vector<std::array<double, 2>> polygon = {{-1, 0}};
    polygon.insert(polygon.end(), lower.begin(), lower.end());
    polygon.push_back({1, 0});
    polygon.insert(polygon.end(), upper.rbegin(), upper.rend());
    return polygon_area(polygon);
}

// At a vertex where two edges meet at a small angle, a face's chord that ends at the vertex
// runs along one edge while the vertex point is tagged with the other (the use starting
// there): the closure goes by the edge of the chord's other end, so that the points of the
// other edge, though as near, are not put into it. The two faces then meet point for point
// and the solid is the double pyramid over all the ring points.
TEST(SolidSeamClosure, EdgesLeavingAVertexAtASmallAngleKeepTheirPoints)
{
    lens_solid lens;
    add_lens_face(lens, 1, {-0.5, 0, 0.5});
    add_lens_face(lens, -1, {-0.8, -0.3, 0.3, 0.8});
    expect_closed_seam(lens.s, 2 * lens_ring_area(lens) / 3, lens.point_edges.data(), lens.point_vertices.data());
}

// A facet folded onto the seam between two pieces of one face (a face cut to be facetted in
// pieces, here the two pyramids of a double pyramid): the lower piece has a sliver (corner 0,
// corner 1, M) with M on the first side, turned like its neighbour, so that its side along
// the seam runs the way of the upper piece's chord there (as a weld leaves a thin facet
// lying on another piece's chord). The chord then has two uses one way and one the other:
// the two going one way are open, M goes into the upper piece's chord, and the closed mesh
// encloses the two pyramids.
TEST(SolidSeamClosure, AFacetFoldedOntoTheSeamTakesTheOtherPiecesPoint)
{
    seam_test_solid s;
    add_pyramid_face(s, 1, false);
    const int apex = static_cast<int>(s.points.size() / 3);
    seam_test_point(s, 0, 0, -PYRAMID_HEIGHT);
    for (int k = 0; k < PYRAMID_SIDES; ++k) seam_test_ring_point(s, k);
    const double* c0 = &s.points[3 * (apex + 1)];
    const double* c1 = &s.points[3 * (apex + 2)];
    seam_test_point(s, (c0[0] + c1[0]) / 2, (c0[1] + c1[1]) / 2, 0);
    for (int k = 0; k < PYRAMID_SIDES; ++k) s.facets.push_back({apex, apex + 1 + (k + 1) % PYRAMID_SIDES, apex + 1 + k});
    s.facets.push_back({apex + 1, apex + 2, apex + 1 + PYRAMID_SIDES});
    expect_closed_seam(s, 2 * 1.5 * std::sqrt(3.0) * PYRAMID_HEIGHT / 3);
}


// A double pyramid over a ring (z = 0) whose first side, from corner 0 to corner 1, is a
// model edge shorter than the weld tolerance (a face narrower than it ends there): the upper
// face samples it at a middle point bowed outward, the lower face does not. The middle point
// lies within the weld tolerance of both corners, and the corners of each other.
const double SHORT_EDGE_LENGTH = 0.6 * SEAM_TEST_WELD;
const double SHORT_EDGE_BOW = 0.2 * SEAM_TEST_WELD;

struct short_edge_solid {
    seam_test_solid s;
    std::vector<int32_t> point_edges, point_vertices;
    std::vector<std::array<double, 2>> ring;   // the ring's points in order, the middle point included
};

// The ring's corners, anticlockwise seen from above: the short side's two corners, then four
// more corners of the unit circle.
std::vector<std::array<double, 2>> short_edge_corners()
{
    const double half = std::asin(SHORT_EDGE_LENGTH / 2);
    std::vector<std::array<double, 2>> corners = {{std::cos(half), -std::sin(half)}, {std::cos(half), std::sin(half)}};
    for (int k = 1; k < 5; ++k) corners.push_back({std::cos(2 * M_PI * k / 5), std::sin(2 * M_PI * k / 5)});
    return corners;
}

// One face over the ring: apex at z = side, ring points tagged with the ring's edges (edge k
// from corner k to k + 1) and, when `vertices`, with its corners; the upper face's boundary
// runs anticlockwise, the lower one's clockwise, so that a use of edge k starts at corner k
// on the upper face and at corner k + 1 on the lower.
void add_short_edge_face(short_edge_solid& solid, int side, bool middle, bool vertices)
{
    const std::vector<std::array<double, 2>> corners = short_edge_corners();
    const int n = static_cast<int>(corners.size());
    seam_test_solid& s = solid.s;
    const int apex = add_tagged_apex(s, solid.point_edges, solid.point_vertices, side);
    for (int k = 0; k < n; ++k) {
        seam_test_point(s, corners[k][0], corners[k][1], 0);
        solid.point_edges.push_back(-2 - (side > 0 ? k : (k + n - 1) % n));
        solid.point_vertices.push_back(vertices ? k : -1);
        if (k == 0 && middle) {
            seam_test_point(s, corners[0][0] + SHORT_EDGE_BOW, 0, 0);
            solid.point_edges.push_back(0);
            solid.point_vertices.push_back(-1);
        }
    }
    const int ring = static_cast<int>(s.points.size() / 3) - apex - 1;
    if (solid.ring.empty() || middle) {
        solid.ring.clear();
        for (int k = 0; k < ring; ++k) solid.ring.push_back({s.points[3 * (apex + 1 + k)], s.points[3 * (apex + 1 + k) + 1]});
    }
    for (int k = 0; k < ring; ++k) {
        const int p = apex + 1 + k, q = apex + 1 + (k + 1) % ring;
        if (side > 0) s.facets.push_back({apex, p, q});
        else s.facets.push_back({apex, q, p});
    }
}

// A model edge shorter than the weld tolerance keeps its points: its corners are not welded
// into one (also where the points carry no vertex), nor its middle point into a corner; the
// middle point goes into the other face's chord, and the solid is the double pyramid over
// the ring with the middle point.
TEST(SolidSeamClosure, AnEdgeShorterThanTheWeldToleranceKeepsItsPoints)
{
    for (bool vertices : {true, false}) {
        SCOPED_TRACE(vertices ? "vertices tagged" : "vertices not tagged");
        short_edge_solid solid;
        add_short_edge_face(solid, 1, true, vertices);
        add_short_edge_face(solid, -1, false, vertices);
        expect_closed_seam(solid.s, 2 * polygon_area(solid.ring) / 3, solid.point_edges.data(), solid.point_vertices.data());
    }
}

}  // namespace
