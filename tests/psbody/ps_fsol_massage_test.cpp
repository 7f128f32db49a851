// Facetted-solid massage: closed polyhedra whose points were moved off their facet planes come
// out planar, closed (every edge once each way) and with the volume the moves allow; the
// topology check merges short edges and deletes collapsed facets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/fsol_records.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "psbody/ps_fsol_massage.h"
#include "psbody/ps_fsol_records.h"

namespace {

using loop_list = std::vector<std::vector<int>>;

struct point3 {
    double x, y, z;
};

// Newell normal of a loop of points, unit length.
void newell_normal(const std::vector<point3>& pts, const std::vector<int>& loop, double* n)
{
    n[0] = n[1] = n[2] = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const point3& a = pts[loop[i]];
        const point3& b = pts[loop[(i + 1) % loop.size()]];
        n[0] += (a.y - b.y) * (a.z + b.z);
        n[1] += (a.z - b.z) * (a.x + b.x);
        n[2] += (a.x - b.x) * (a.y + b.y);
    }
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int c = 0; c < 3; ++c) n[c] /= l;
}

// A facetted solid owned by the test. Each facet is one or more loops; its normal is the
// Newell normal of its first loop in `shape` (the points before any move).
class Solid {
public:
    Solid(const std::vector<point3>& shape, const std::vector<loop_list>& facets)
    {
        s = create_fsol(FSOL_ARRAYS, static_cast<int>(shape.size()), static_cast<int>(facets.size()));
        for (size_t i = 0; i < shape.size(); ++i) {
            s->verts[i][0] = shape[i].x;
            s->verts[i][1] = shape[i].y;
            s->verts[i][2] = shape[i].z;
        }
        for (size_t f = 0; f < facets.size(); ++f) {
            std::vector<int32_t> loops;
            for (const auto& l : facets[f]) {
                loops.push_back(static_cast<int32_t>(l.size()));
                loops.insert(loops.end(), l.begin(), l.end());
            }
            fsol_facet& fc = s->facets[f];
            fc.nloops = static_cast<int32_t>(facets[f].size());
            fc.loops = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * loops.size()));
            std::copy(loops.begin(), loops.end(), fc.loops);
            newell_normal(shape, facets[f][0], fc.normal);
            fc.colour = static_cast<int32_t>(f + 1);
        }
    }
    ~Solid() { free_fsol(&s); }
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
    void move(int p, double dx, double dy, double dz)
    {
        s->verts[p][0] += dx;
        s->verts[p][1] += dy;
        s->verts[p][2] += dz;
    }
    fsol* s = nullptr;
};

// Enclosed volume by the divergence theorem over fan triangles of every loop.
double fsol_volume(const fsol* s)
{
    double v = 0;
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            const int n = fc.loops[pos];
            const double* a = s->verts[fc.loops[pos + 1]];
            for (int i = 1; i + 1 < n; ++i) {
                const double* b = s->verts[fc.loops[pos + 1 + i]];
                const double* c = s->verts[fc.loops[pos + 2 + i]];
                v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0]);
            }
            pos += n + 1;
        }
    }
    return v / 6;
}

// Largest distance of a point from the plane of its facet (through the facet's first point
// with the stored normal), and whether every stored normal is a unit vector.
double worst_planarity(const fsol* s)
{
    double worst = 0;
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        const double* o = s->verts[fc.loops[1]];
        int pos = 0;
        for (int l = 0; l < fc.nloops; ++l) {
            for (int i = 1; i <= fc.loops[pos]; ++i) {
                const double* p = s->verts[fc.loops[pos + i]];
                double d = 0;
                for (int c = 0; c < 3; ++c) d += (p[c] - o[c]) * fc.normal[c];
                worst = std::max(worst, std::fabs(d));
            }
            pos += fc.loops[pos] + 1;
        }
    }
    return worst;
}

// Every directed edge used once and its reverse once: the check with no merging passes.
bool closed_and_oriented(fsol* s)
{
    ProgressCapture quiet;
    return check_fsol_topology(s, 0.0) == 0;
}

// Each stored normal points out of the solid: the facet's own loop turns the same way.
bool normals_agree_with_loops(const fsol* s)
{
    for (int f = 0; f < s->nfacets; ++f) {
        const fsol_facet& fc = s->facets[f];
        std::vector<point3> pts;
        std::vector<int> loop;
        for (int i = 0; i < fc.loops[0]; ++i) {
            const double* p = s->verts[fc.loops[1 + i]];
            pts.push_back({p[0], p[1], p[2]});
            loop.push_back(i);
        }
        double n[3];
        newell_normal(pts, loop, n);
        if (n[0] * fc.normal[0] + n[1] * fc.normal[1] + n[2] * fc.normal[2] < 0.999) return false;
    }
    return true;
}

// Unit cube [0,1]^3, outward loops; points 0-3 bottom (z = 0), 4-7 top. Corner 6 = (1,1,1)
// is the first point of no facet.
std::vector<point3> cube_points()
{
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
std::vector<loop_list> cube_facets()
{
    return {{{0, 3, 2, 1}}, {{4, 5, 6, 7}}, {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{3, 7, 6, 2}}, {{0, 4, 7, 3}}};
}

// Triangular prism: base (0,0,0) (2,0,0) (0,2,0), height 3; point 5 = (0,2,3) is the first
// point of no facet.
std::vector<point3> prism_points() { return {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {2, 0, 3}, {0, 2, 3}}; }
std::vector<loop_list> prism_facets()
{
    return {{{0, 2, 1}}, {{3, 4, 5}}, {{0, 1, 4, 3}}, {{1, 2, 5, 4}}, {{0, 3, 5, 2}}};
}

// L-shaped prism (non-convex): the section (0,0) (2,0) (2,1) (1,1) (1,2) (0,2) swept 1 along z.
// Points 0-5 bottom, 6-11 top; point 9 = (1,1,1) is the reflex corner of the top.
std::vector<point3> ell_points()
{
    const double xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<point3> p;
    for (double z : {0.0, 1.0})
        for (auto& q : xy) p.push_back({q[0], q[1], z});
    return p;
}
std::vector<loop_list> ell_facets()
{
    std::vector<loop_list> f = {{{0, 5, 4, 3, 2, 1}}, {{6, 7, 8, 9, 10, 11}}};
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        f.push_back({{i, j, j + 6, i + 6}});
    }
    return f;
}

class FsolMassage : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_scale = scale_factor;
        scale_factor = 1000;
    }
    void TearDown() override { scale_factor = saved_scale; }
    double saved_scale = 1000;
};

TEST_F(FsolMassage, PlanarClosedSolidIsLeftUnchanged)
{
    Solid cube(cube_points(), cube_facets());
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(cube.s), 0);
    EXPECT_NE(capture.text().find("Facetted solid massage - no points to adjust\n"), std::string::npos);
    EXPECT_EQ(cube.s->nverts, 8);
    EXPECT_EQ(cube.s->nfacets, 6);
    const auto pts = cube_points();
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(cube.s->verts[p][0], pts[p].x);
        EXPECT_EQ(cube.s->verts[p][1], pts[p].y);
        EXPECT_EQ(cube.s->verts[p][2], pts[p].z);
    }
}

// Solids with one point moved off its facet planes, the planes keeping their normals: the
// point goes back to where its planes meet, so the closed-form volume comes back.
TEST_F(FsolMassage, PointOffThreePlanesReturnsToTheirCorner)
{
    struct Case {
        const char* name;
        std::vector<point3> points;
        std::vector<loop_list> facets;
        int moved;
        point3 by;
        double volume;
    };
    const Case cases[] = {
        {"cube corner", cube_points(), cube_facets(), 6, {2e-4, -1e-4, 3e-4}, 1.0},
        {"prism top corner", prism_points(), prism_facets(), 5, {-1e-4, 2e-4, 1e-4}, 6.0},
        {"reflex corner of an L", ell_points(), ell_facets(), 9, {3e-4, 1e-4, -2e-4}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid solid(c.points, c.facets);
        solid.move(c.moved, c.by.x, c.by.y, c.by.z);
        ProgressCapture capture;
        EXPECT_EQ(massage_fsol_ps(solid.s), 0);
        EXPECT_NE(capture.text().find("Facetted solid massage - 1 points adjusted\n"), std::string::npos)
            << capture.text();
        EXPECT_LT(worst_planarity(solid.s), 2e-10 * scale_factor);
        EXPECT_TRUE(closed_and_oriented(solid.s));
        EXPECT_TRUE(normals_agree_with_loops(solid.s));
        EXPECT_NEAR(fsol_volume(solid.s), c.volume, 1e-9);
        EXPECT_NEAR(solid.s->verts[c.moved][0], c.points[c.moved].x, 1e-12);
        EXPECT_NEAR(solid.s->verts[c.moved][1], c.points[c.moved].y, 1e-12);
        EXPECT_NEAR(solid.s->verts[c.moved][2], c.points[c.moved].z, 1e-12);
    }
}

// A square pyramid's apex lies on four triangles: it stays where it was moved and the
// triangles take planes through their points, so the volume is that of the moved pyramid.
TEST_F(FsolMassage, TrianglesTakeNewPlanesThroughTheirPoints)
{
    Solid pyramid({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 2}},
                  {{{0, 3, 2, 1}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
    pyramid.move(4, 1e-3, 2e-3, 5e-3);
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(pyramid.s), 0);
    EXPECT_LT(worst_planarity(pyramid.s), 2e-10 * scale_factor);
    EXPECT_TRUE(normals_agree_with_loops(pyramid.s));
    EXPECT_DOUBLE_EQ(pyramid.s->verts[4][2], 2.005);
    EXPECT_NEAR(fsol_volume(pyramid.s), 4 * 2.005 / 3, 1e-12);
}

// A tetrahedron's corner lies on three triangles that are not parallel: it goes back to where
// their planes meet.
TEST_F(FsolMassage, CornerOfThreeTrianglesReturnsToTheirPlanes)
{
    Solid tet({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 2, 1}}, {{0, 1, 3}}, {{1, 2, 3}}, {{0, 3, 2}}});
    tet.move(3, 1e-3, 2e-3, 5e-3);
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(tet.s), 0);
    EXPECT_LT(worst_planarity(tet.s), 2e-10 * scale_factor);
    EXPECT_NEAR(tet.s->verts[3][2], 1, 1e-12);
    EXPECT_NEAR(fsol_volume(tet.s), 1.0 / 6, 1e-12);
}

// A point moved well off: the volume moves by no more than the move times the area of the
// facets around the point.
TEST_F(FsolMassage, VolumeChangeBoundedByTheMoves)
{
    const double move = 2e-3;
    Solid prism(prism_points(), prism_facets());
    prism.move(4, 0, move, 0);  // (2,0,3) pushed off the front side (y = 0) only
    ProgressCapture capture;
    EXPECT_GE(massage_fsol_ps(prism.s), 0);
    EXPECT_LT(worst_planarity(prism.s), 2e-10 * scale_factor);
    EXPECT_TRUE(closed_and_oriented(prism.s));
    const double area_around = 2.0 + 6.0 + std::sqrt(8.0) * 3;
    EXPECT_LE(std::fabs(fsol_volume(prism.s) - 6.0), move * area_around);
}

// The apex of a square pyramid whose four sides each have five points lies on four planes
// with more than four points: it is split; four planes meeting in one point merge all corners.
std::vector<point3> pyramid_points()
{
    // Base corners and two points on each base edge, then the apex (0, 0, 2).
    const double c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<point3> p;
    for (int i = 0; i < 4; ++i) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 4];
        p.push_back({a[0], a[1], 0});
        p.push_back({a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3, 0});
        p.push_back({a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3, 0});
    }
    p.push_back({0, 0, 2});
    return p;
}
std::vector<loop_list> pyramid_facets()
{
    std::vector<int> base;
    for (int i = 11; i >= 0; --i) base.push_back(i);
    std::vector<loop_list> f = {{base}};
    for (int i = 0; i < 4; ++i) f.push_back({{3 * i, 3 * i + 1, 3 * i + 2, (3 * i + 3) % 12, 12}});
    return f;
}

TEST_F(FsolMassage, PointOnFourPlanesMeetingInOnePointOnlyMoves)
{
    Solid pyramid(pyramid_points(), pyramid_facets());
    pyramid.move(12, 1e-4, -2e-4, 1e-4);
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(pyramid.s), 0) << capture.text();
    EXPECT_EQ(pyramid.s->nverts, 13);
    EXPECT_EQ(pyramid.s->nfacets, 5);
    EXPECT_NEAR(pyramid.s->verts[12][0], 0, 1e-9);
    EXPECT_NEAR(pyramid.s->verts[12][1], 0, 1e-9);
    EXPECT_NEAR(pyramid.s->verts[12][2], 2, 1e-9);
    EXPECT_LT(worst_planarity(pyramid.s), 2e-10 * scale_factor);
    EXPECT_TRUE(closed_and_oriented(pyramid.s));
    EXPECT_NEAR(fsol_volume(pyramid.s), 4.0 * 2 / 3, 1e-8);
}

// One side's plane is tilted so the four planes no longer meet in one point: the apex becomes
// two corner points joined by an edge, and every facet is planar and closed again.
TEST_F(FsolMassage, PointOnFourPlanesNotMeetingSplitsIntoCorners)
{
    Solid pyramid(pyramid_points(), pyramid_facets());
    // Side 0 (through the edge y = -1) steeper: its apex end lies at z = 2.001 above the axis.
    point3 far_apex{0, 0, 2.001};
    std::vector<point3> tilted = pyramid_points();
    tilted[12] = far_apex;
    newell_normal(tilted, pyramid_facets()[1][0], pyramid.s->facets[1].normal);
    pyramid.move(12, 0, 0, 5e-4);
    ProgressCapture capture;
    const int r = massage_fsol_ps(pyramid.s);
    EXPECT_GE(r, 0) << capture.text();
    EXPECT_EQ(pyramid.s->nverts, 14) << capture.text();
    EXPECT_LT(worst_planarity(pyramid.s), 2e-10 * scale_factor);
    EXPECT_TRUE(closed_and_oriented(pyramid.s));
    EXPECT_TRUE(normals_agree_with_loops(pyramid.s));
}

// Two parallel facets sharing an edge (the cube's top split in two): the midpoint raised off the
// top is brought back onto the common plane.
TEST_F(FsolMassage, ParallelNeighbourFacetsBecomeCoplanar)
{
    std::vector<point3> pts = cube_points();
    pts.push_back({0.5, 0, 1});  // 8 on the top front edge
    pts.push_back({0.5, 1, 1});  // 9 on the top back edge
    const std::vector<loop_list> facets = {{{0, 3, 2, 1}},       {{4, 8, 9, 7}},       {{8, 5, 6, 9}},
                                           {{0, 1, 5, 8, 4}},    {{1, 2, 6, 5}},       {{3, 7, 9, 6, 2}},
                                           {{0, 4, 7, 3}}};
    Solid solid(pts, facets);
    solid.move(9, 0, 0, 2e-5);
    ProgressCapture capture;
    EXPECT_GE(massage_fsol_ps(solid.s), 0) << capture.text();
    EXPECT_LT(worst_planarity(solid.s), 2e-10 * scale_factor) << capture.text();
    EXPECT_TRUE(closed_and_oriented(solid.s));
    EXPECT_NEAR(fsol_volume(solid.s), 1.0, 2e-5 * 1.0);
}

// Short edges: a point doubled within 5e-8 x scale is merged into its partner, the last point
// fills the freed index and the triangle that shrinks to two points is deleted.
TEST_F(FsolMassage, ShortEdgeIsMergedAndCollapsedTriangleDeleted)
{
    std::vector<point3> pts = prism_points();
    pts.push_back({0, 0, 3 + 1e-6});  // 6 beside point 3
    const std::vector<loop_list> facets = {{{0, 2, 1}}, {{6, 4, 5, 3}}, {{0, 1, 4, 3}},
                                           {{1, 2, 5, 4}}, {{0, 3, 5, 2}}, {{3, 4, 6}}};
    Solid solid(pts, facets);
    ProgressCapture capture;
    EXPECT_EQ(check_fsol_topology(solid.s, 5e-8 * scale_factor), 0);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Delete points 1 to delete\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Delete facets 1 to delete\n"), std::string::npos) << text;
    EXPECT_EQ(solid.s->nverts, 6);
    EXPECT_EQ(solid.s->nfacets, 5);
    EXPECT_TRUE(closed_and_oriented(solid.s));
    EXPECT_NEAR(fsol_volume(solid.s), 6.0, 1e-5);
    // Slot 3 now holds the point that was last (6); the top is a triangle again.
    EXPECT_DOUBLE_EQ(solid.s->verts[3][2], 3 + 1e-6);
    EXPECT_EQ(solid.s->facets[1].loops[0], 3);
}

TEST_F(FsolMassage, ChainsOfShortEdgesEndInTheirLastPoint)
{
    // Points 0 -> 1 -> 2 merged: both end in 2, which the last point's renumbering moves.
    Solid solid({{0, 0, 0}, {0, 0, 1e-7}, {0, 0, 2e-7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                {{{0, 4, 3}}, {{0, 3, 5}}, {{3, 4, 5}}, {{0, 5, 4}}});
    int removed[2] = {1, 0};
    int kept[2] = {2, 1};
    ProgressCapture capture;
    EXPECT_EQ(merge_fsol_short_edges(solid.s, 2, removed, kept), 0);
    EXPECT_EQ(solid.s->nverts, 4);
    // Point 2 ended in slot 0 (the last point 5 went to 1, then the last point 4 to 0 ... ) -
    // whatever the slots, the loops still name four distinct corners of the tetrahedron.
    EXPECT_TRUE(closed_and_oriented(solid.s));
    EXPECT_NEAR(std::fabs(fsol_volume(solid.s)), 1.0 / 6, 1e-6);
}

TEST_F(FsolMassage, CollapseOfAFacetWithASecondLoopIsRefused)
{
    // A facet with two loops whose inner triangle shrinks to two points.
    Solid solid({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 1 + 1e-7, 0}, {2, 1, 0}},
                {{{0, 1, 2, 3}, {4, 5, 6}}});
    int removed[1] = {4};
    int kept[1] = {5};
    ProgressCapture capture;
    EXPECT_EQ(merge_fsol_short_edges(solid.s, 1, removed, kept), -1);
    EXPECT_NE(capture.text().find("Error - Degenerate edge deletion causes non-manifold solid\n"), std::string::npos);
}

TEST_F(FsolMassage, FacetDeletionFillsSlotsFromTheEnd)
{
    struct Case {
        const char* name;
        std::vector<int> list;
        std::vector<int> colours_left;
    };
    // Colours are facet index + 1.
    const Case cases[] = {
        {"last facet dropped", {4}, {1, 2, 3, 4}},
        {"middle slot filled by the last", {1}, {1, 5, 3, 4}},
        {"last listed later is dropped first", {1, 4}, {1, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid solid(cube_points(), {{{0, 3, 2, 1}}, {{4, 5, 6, 7}}, {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{3, 7, 6, 2}}});
        std::vector<int> list = c.list;
        ProgressCapture capture;
        EXPECT_EQ(delete_fsol_facets(solid.s, static_cast<int>(list.size()), list.data()), 0);
        std::vector<int> colours;
        for (int f = 0; f < solid.s->nfacets; ++f) colours.push_back(solid.s->facets[f].colour);
        EXPECT_EQ(colours, c.colours_left);
    }
}

TEST_F(FsolMassage, BrokenTopologyStopsBeforeAnyPass)
{
    struct Case {
        const char* name;
        std::vector<loop_list> facets;
        int result;
        const char* message;
    };
    std::vector<loop_list> missing = cube_facets();
    missing.pop_back();
    std::vector<loop_list> repeated = cube_facets();
    repeated[1] = {{4, 5, 5, 6, 7}};
    const Case cases[] = {
        {"a facet missing", missing, -1, "Warning - Error in solid topology \n"},
        {"a point twice in a row", repeated, -1, "Sorting error - facet 1 uses point 5 twice\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid solid(cube_points(), c.facets);
        solid.move(6, 0, 0, 1e-4);
        ProgressCapture capture;
        EXPECT_EQ(massage_fsol_ps(solid.s), c.result);
        const std::string text = capture.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(text.find("Facetted solid massage"), std::string::npos);
        EXPECT_DOUBLE_EQ(solid.s->verts[6][2], 1 + 1e-4);
    }
}

TEST_F(FsolMassage, MismatchedPairsAreListedAtMostFiveInARow)
{
    // Ten separate triangles (3i, 3i+1, 3i+2): every forward pair differs from its backward pair.
    std::vector<point3> pts;
    std::vector<loop_list> facets;
    for (int i = 0; i < 10; ++i) {
        pts.push_back({double(i), 0, 0});
        pts.push_back({double(i) + 1, 0, 0});
        pts.push_back({double(i), 1, 0});
        facets.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    Solid solid(pts, facets);
    ProgressCapture capture;
    EXPECT_EQ(check_fsol_topology(solid.s, 0.0), -1);
    const std::string text = capture.text();
    size_t count = 0;
    for (size_t at = text.find("Warning - Error in solid topology \n"); at != std::string::npos;
         at = text.find("Warning - Error in solid topology \n", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
    EXPECT_NE(text.find("Error - topology edges mismatch 40,20\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0 1 - 0 2\nPrevious and next pairs\n1 2 - 3 5\n  Coords 0.000000, 0.000000, 0.000000\n"),
              std::string::npos)
        << text;
}

TEST_F(FsolMassage, UnusedPointIsReportedAndKept)
{
    std::vector<point3> pts = cube_points();
    pts.push_back({5, 5, 5});
    Solid solid(pts, cube_facets());
    solid.move(6, 1e-4, 0, 0);
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(solid.s), 0);
    EXPECT_NE(capture.text().find("Point reference check - 8 not used\n"), std::string::npos);
    EXPECT_EQ(solid.s->nverts, 9);
    EXPECT_LT(worst_planarity(solid.s), 2e-10 * scale_factor);
}

TEST_F(FsolMassage, PointIndexOutsideTheSolidIsRefused)
{
    Solid solid(cube_points(), cube_facets());
    solid.s->facets[1].loops[3] = 60;
    ProgressCapture capture;
    EXPECT_EQ(massage_fsol_ps(solid.s), -1);
    EXPECT_NE(capture.text().find("facet 1 refers to point 60 outside the solid"), std::string::npos);
}

// A point moved 96 % of the way to its loop neighbour is snapped onto it; the pass asks for
// another pass.
TEST_F(FsolMassage, PointMovedAlmostOntoANeighbourIsSnapped)
{
    Solid cube(cube_points(), cube_facets());
    massage_records points, facets;
    build_massage_records(cube.s, points, facets);
    points[6].position[0] = 1 - 0.96;  // towards point 7 = (0,1,1)
    const double d = 0.96 * 0.96;
    EXPECT_NE(snap_moved_point(cube.s, points, 6, d), 0);
    EXPECT_DOUBLE_EQ(points[6].position[0], 0.0);
    points[6].position[0] = 1 - 0.5;
    EXPECT_EQ(snap_moved_point(cube.s, points, 6, 0.25), 0);
    free_massage_records(points, facets);
}

TEST_F(FsolMassage, QuadStaysWhenPlanarElseSplitsFromItsFlattestCorner)
{
    struct Case {
        const char* name;
        double lift;
        int facets_after;
    };
    const Case cases[] = {{"planar within twice the tolerance", 1e-9, 6}, {"bent", 1e-3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid cube(cube_points(), cube_facets());
        cube.move(6, 0, 0, c.lift);
        massage_records points, facets;
        build_massage_records(cube.s, points, facets);
        EXPECT_EQ(define_quad_facet(cube.s, facets, points, 1, 1e-11 * scale_factor), 0);
        EXPECT_EQ(cube.s->nfacets, c.facets_after);
        if (c.facets_after == 7) {
            EXPECT_EQ(cube.s->facets[1].loops[0], 3);
            EXPECT_EQ(cube.s->facets[6].loops[0], 3);
            EXPECT_EQ(cube.s->facets[6].colour, cube.s->facets[1].colour);
        }
        free_massage_records(points, facets);
    }
}

TEST_F(FsolMassage, TwoPlanePointGoesToTheNearestPointOfTheirLine)
{
    massage_records facets(2);
    const double na[3] = {0, 0, 1}, nb[3] = {1, 0, 0};
    std::copy(na, na + 3, facets[0].direction);
    std::copy(nb, nb + 3, facets[1].direction);
    facets[0].position[2] = 1;  // z = 1
    facets[1].position[0] = 2;  // x = 2
    massage_record point{};
    point.position[0] = 2.1;
    point.position[1] = 0.7;
    point.position[2] = 0.8;
    EXPECT_EQ(fix_point_on_two_planes(facets, 0, 1, point), 0);
    EXPECT_NEAR(point.position[0], 2, 1e-14);
    EXPECT_NEAR(point.position[1], 0.7, 1e-14);
    EXPECT_NEAR(point.position[2], 1, 1e-14);
    // Parallel planes: projection onto the first.
    std::copy(na, na + 3, facets[1].direction);
    point.position[2] = 0.8;
    EXPECT_EQ(fix_point_on_two_planes(facets, 0, 1, point), 0);
    EXPECT_NEAR(point.position[2], 1, 1e-14);
}

// Freeing a point held off a facet: at a convex corner whose diagonal stays inside the facet
// the corner is cut off as a triangle; at a reflex corner a new point goes into the facet and
// two triangles join the old point to it. The solid stays closed either way.
TEST_F(FsolMassage, OverConstrainedPointIsFreedFromItsFacet)
{
    struct Case {
        const char* name;
        std::vector<point3> points;
        std::vector<loop_list> facets;
        int point, facet;
        int points_after, facets_after, facet_size_after;
    };
    const Case cases[] = {
        {"convex corner cut off", cube_points(), cube_facets(), 6, 1, 8, 7, 3},
        {"reflex corner gets a new point", ell_points(), ell_facets(), 9, 1, 13, 10, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid solid(c.points, c.facets);
        massage_records points, facets;
        build_massage_records(solid.s, points, facets);
        points[c.point].position[2] += 1e-3;  // held above the facet by its other planes
        EXPECT_EQ(free_overconstrained_point(solid.s, facets, points, c.point, c.facet, 1e-8), 0);
        EXPECT_EQ(solid.s->nverts, c.points_after);
        EXPECT_EQ(solid.s->nfacets, c.facets_after);
        EXPECT_EQ(solid.s->facets[c.facet].loops[0], c.facet_size_after);
        EXPECT_TRUE(closed_and_oriented(solid.s));
        EXPECT_TRUE(normals_agree_with_loops(solid.s));
        for (int f = static_cast<int>(c.facets.size()); f < solid.s->nfacets; ++f) EXPECT_EQ(solid.s->facets[f].colour, c.facet + 1);
        free_massage_records(points, facets);
    }
    // Within the tolerance of the plane nothing changes.
    Solid cube(cube_points(), cube_facets());
    massage_records points, facets;
    build_massage_records(cube.s, points, facets);
    EXPECT_EQ(free_overconstrained_point(cube.s, facets, points, 6, 1, 1e-8), 0);
    EXPECT_EQ(cube.s->nfacets, 6);
    free_massage_records(points, facets);
}

TEST(FsolTriangleNormal, RightHandedAndRefusesDegenerate)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {2, 0, 0};
    double n[3];
    ASSERT_EQ(triangle_normal(a, b, c, n), 0);
    EXPECT_NEAR(n[2], 1, 1e-15);
    EXPECT_EQ(triangle_normal(a, b, d, n), -1);
    EXPECT_EQ(triangle_normal(a, a, c, n), -1);
}

}  // namespace
