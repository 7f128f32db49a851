/*
 * These tests build the solid swept between a source face and its projection along a vector onto a
 * target plane, then check it as a closed body. Each builder test fills a ProjModel in a fixed
 * order: loops first, then the face that consumes them, then the target, then build, which sends
 * the record through the psol dispatcher into an ArrayHolder. Results are judged by slot layout,
 * by closed_solid_fault returning an empty string and by volumes known in closed form. Other tests
 * cover refused input, failing allocations and repeated builds. The last one calls the cleanup
 * helpers directly on small vectors and surfaces.
 */
#include "prim/project_brep.h"
#include "prim/project_cleanup.h"
#include "prim/psol_dispatch.h"

#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"
#include "project_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// With r2 a direction such as (r2, 0, -r2) is a unit vector at 45 degrees to the local x axis,
// which spans the plane z = -x together with y.
const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0), r6 = 1.0 / std::sqrt(6.0);
const double pi = 4.0 * std::atan(1.0);

// Sets the global units_factor for one scope. The member initializer saves the old value before
// the constructor body overwrites it, and the destructor restores it even when an ASSERT returns
// early, so later tests are unaffected.
struct UnitsScope {
    double saved = units_factor;
    explicit UnitsScope(double f) { units_factor = f; }
    ~UnitsScope() { units_factor = saved; }
};

// One projection with its expected result. The vector lp, the plane origin lo and the plane axes
// lu and lv are in local coordinates, and target maps them through the model's placement.
struct ProjCase {
    const char* name;
    std::function<void(ProjModel&)> loops;
    double lp[3], lo[3], lu[3], lv[3];
    // Expected slots: 5 leading ones, 2 per side face (surface and face), 2 per edge (edge and
    // curve) and 1 per vertex. A loop of n edges wholly off the plane gives n side faces, 3n edges
    // and 2n vertices, so 10n + 5: 45 for a square, 85 for the eight edges of a square with a
    // hole.
    int count;
    double volume;
    int genus;
};

TEST(Project, ClosedSolidsOfClosedFormVolume)
{
    const double up[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const double s = 1.0 / std::sqrt(1.0 + 0.25);
    // A slanted vector only shears the solid, so the volume is the source area times the mean
    // height: (0.6, 0.8, 1) still gives 4 * 3 = 12. Under z = 3 + x / 2 the mean height over x in
    // [0, 2] is 3.5, giving 14. The holed square has area 16 - 4 = 12 and height 2, giving 24. The
    // vector's sign does not matter, as one case reaches a plane at z = -3 with a vector along +z.
    const std::vector<ProjCase> cases = {
        {"square onto a parallel plane above", [](ProjModel& m) { square_loop(m, 2); }, {0, 0, 1}, {0, 0, 3},
         {1, 0, 0}, {0, 1, 0}, 45, 12.0, 0},
        {"square onto a parallel plane below, reversed plane axes", [](ProjModel& m) { square_loop(m, 2); },
         {0, 0, 1}, {0, 0, -3}, {0, 1, 0}, {1, 0, 0}, 45, 12.0, 0},
        {"square along an oblique vector", [](ProjModel& m) { square_loop(m, 2); }, {0.6, 0.8, 1.0}, {0, 0, 3},
         {1, 0, 0}, {0, 1, 0}, 45, 12.0, 0},
        {"square onto a tilted plane z = 3 + x / 2", [](ProjModel& m) { square_loop(m, 2); }, {0, 0, 1}, {0, 0, 3},
         {s, 0, 0.5 * s}, {0, 1, 0}, 45, 4.0 * (3.0 + 0.5), 0},
        {"square with one edge in the plane z = -x", [](ProjModel& m) { square_loop(m, 2); }, {0, 0, 1}, {0, 0, 0},
         {r2, 0, -r2}, {0, 1, 0}, 35, 4.0, 0},
        {"square lying in the plane", [](ProjModel& m) { square_loop(m, 2); }, {0, 0, 1}, {0, 0, 0}, {1, 0, 0},
         {0, 1, 0}, 17, 0.0, 0},
        {"square with a square hole", [](ProjModel& m) { square_with_hole_loops(m, 4); }, {0.2, -0.1, 1}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, 85, 24.0, 1},
        {"half disc, arc and line along their curves", [](ProjModel& m) { half_disc_loop(m, 2, 1, 1); }, {0, 0, 1},
         {0, 0, 3}, {1, 0, 0}, {0, 1, 0}, 25, 3.0 * 2.0 * pi, 0},
        {"half disc, arc and line against their curves", [](ProjModel& m) { half_disc_loop(m, 2, -1, -1); },
         {0.3, 0.3, -1}, {0, 0, -3}, {1, 0, 0}, {0, 1, 0}, 25, 3.0 * 2.0 * pi, 0},
        {"L shape with three-point strings", [](ProjModel& m) {
             // Three strings of three points make three edges, not six, hence 35 slots. The last
             // string is stored backwards with sense -1, yet the loop still runs in the order
             // written here. The area is 3, so a height of 1.5 gives 4.5.
             m.string_use({0, 0, 0, 2, 0, 0, 2, 1, 0});
             m.string_use({2, 1, 0, 1, 1, 0, 1, 2, 0});
             m.string_use({1, 2, 0, 0, 2, 0, 0, 0, 0}, -1);
             m.close_loop();
         }, {0, 0.5, 1}, {0, 0, 1.5}, {1, 0, 0}, {0, 1, 0}, 35, 4.5, 0},
    };
    (void)up, (void)x, (void)y;
    // Both placements are rigid with scale 1, so slot count, genus and volume must agree between
    // them.
    for (const Place* f : {&identity, &general})
        for (const ProjCase& c : cases) {
            SCOPED_TRACE(c.name);
            ProjModel m(*f);
            c.loops(m);
            // plane_face turns the loops recorded so far into the source face, so it has to come
            // after c.loops.
            m.target(m.plane_face(), c.lp, c.lo, c.lu, c.lv);
            ArrayHolder out;
            ASSERT_EQ(m.build(out), 0);
            EXPECT_EQ(out.count, c.count);
            // Slot 0 takes the id of the psol entry, which ProjModel sets to 17.
            EXPECT_EQ(out.items[0].he_id, 17);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, c.genus, 4.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            // The tolerance is absolute because the square lying in the plane has volume 0, where
            // a relative one would allow no rounding at all.
            EXPECT_NEAR(vol, c.volume, 1e-9 * 12.0);
        }
}

TEST(Project, SideFacesAreFlatWhereTheyCanBeAndRuledElsewhere)
{
    // A half disc whose diameter lies in the target plane y = 0 and whose arc leaves it and
    // returns: the arc's side face is a ruled psurface closing to a point at both ends. The
    // shear along p = (0, -1, -1) keeps the volume the integral of y over the disc, 2 r^3 / 3.
    for (const Place* f : {&identity, &general}) {
        ProjModel m(*f);
        half_disc_loop(m, 2, 1, -1);
        // A source point (x, y, 0) travels y times p and lands on (x, 0, -y), so points with y = 0
        // stay put. With r = 2 the integral of y over the half disc is 16 / 3.
        const double p[3] = {0, -1, -1}, o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 0, 1};
        m.target(m.plane_face(), p, o, u, v);
        ArrayHolder out;
        ASSERT_EQ(m.build(out), 0);
        // The diameter lies in the plane and gets no side face. That leaves 5 + 2 for the arc's
        // side face + 2 * 3 for two edge copies and one projected edge + 2 vertices = 15.
        ASSERT_EQ(out.count, 15);
        EXPECT_EQ(out.items[5].header->type, GCO_PSURFACE);
        const psurface* ps = static_cast<psurface*>(out.items[5].data);
        EXPECT_EQ(ps->degree_u, 2);
        EXPECT_EQ(ps->degree_v, 1);
        const face* side = static_cast<face*>(out.items[6].data);
        // The loop keeps four entries even so. Entries 1 and 3 are 0 because the arc's ends
        // already lie in the plane and have no projector edge.
        EXPECT_EQ(side->nedges[0], 4);
        EXPECT_EQ(side->edgeptr[1], 0);
        EXPECT_EQ(side->edgeptr[3], 0);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 4.0), "");
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        EXPECT_NEAR(vol, 16.0 / 3.0, 1e-8);
    }
    // Projected off the plane, the straight diameter gets a plane side face and the arc a ruled one.
    ProjModel m(general);
    half_disc_loop(m, 2, 1, 1);
    const double p[3] = {0, 0, 1}, o[3] = {0, 0, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    m.target(m.plane_face(), p, o, u, v);
    ArrayHolder out;
    ASSERT_EQ(m.build(out), 0);
    // Side faces follow loop order as surface and face pairs: the arc takes slots 5 and 6, the
    // diameter 7 and 8.
    EXPECT_EQ(out.items[5].header->type, GCO_PSURFACE);
    EXPECT_EQ(out.items[7].header->type, GCO_PLANE);
    EXPECT_EQ(static_cast<face*>(out.items[8].data)->nedges[0], 4);
}

TEST(Project, SlotLayoutOfASquareWithOneEdgeInThePlane)
{
    ProjModel m(general);
    square_loop(m, 2);
    const double p[3] = {0, 0, 1}, o[3] = {0, 0, 0}, u[3] = {r2, 0, -r2}, v[3] = {0, 1, 0};
    m.target(m.plane_face(), p, o, u, v);
    ArrayHolder out;
    ASSERT_EQ(m.build(out), 0);
    // Three side faces, 4 + 3 + 2 = 9 edges and 4 + 2 = 6 vertices give 5 + 6 + 18 + 6 = 35. The
    // two vertices on the plane are shared by the source and the projected face, so they are not
    // doubled.
    ASSERT_EQ(out.count, 35);
    // a = 3 side faces (slots 5..10), E0 = 11: four edge copies, three projected, two projector edges.
    const int types[35] = {26, 22, 25, 22, 25, 22, 25, 22, 25, 22, 25, 24, 24, 24, 24, 24, 24, 24, 24,
                           24, 3,  3,  3,  3,  3,  3,  3,  3,  3,  23, 23, 23, 23, 23, 23};
    for (int i = 0; i < 35; ++i) EXPECT_EQ(out.items[i].header->type, types[i]) << i;
    // The last edge (x = 0) lies in the plane: the projected face uses its copy.
    const face* proj = static_cast<face*>(out.items[4].data);
    // Face entries are slot indices. Edge copies fill slots 11 to 14 and projected edges start at
    // 15, so the fourth source edge is slot 14 itself.
    EXPECT_EQ(proj->edgeptr[3], 14);
    EXPECT_EQ(proj->edgeptr[0], 15);
    // The vertex at the origin lies on the plane between the in-plane edge and a leaving one:
    // its two source edges and one projected edge.
    const vertex* v0 = static_cast<vertex*>(out.items[29].data);
    EXPECT_EQ(v0->ncurves, 3);
    // A projector edge's curve is the segment from the vertex to its projection.
    const string* pr = static_cast<string*>(out.items[27].data);
    // Curves start at slot 20 in the order of the edges at 11, so slot 27 belongs to edge slot 18,
    // the first projector edge.
    ASSERT_EQ(pr->sections[0].npoints, 2);
}

TEST(Project, PsurfaceSourceFaceWithARangeAwayFromZero)
{
    // The saddle z = c x y over [0, 1]^2 on the knot range [2, 3] in u and v, projected
    // along z onto z = -h: volume c / 4 + h.
    const double c = 0.5, h = 1.5;
    for (const Place* f : {&identity, &general}) {
        ProjModel m(*f);
        // The uv points are passed explicitly because the surface's parameters run over [2, 3].
        // Left out, string_use would take the local x and y, which lie in [0, 1] and miss the knot
        // range.
        m.string_use({0, 0, 0, 1, 0, 0}, 1, {2, 2, 3, 2});
        m.string_use({1, 0, 0, 1, 1, c}, 1, {3, 2, 3, 3});
        m.string_use({1, 1, c, 0, 1, 0}, 1, {3, 3, 2, 3});
        m.string_use({0, 1, 0, 0, 0, 0}, 1, {2, 3, 2, 2});
        m.close_loop();
        std::vector<double> rows;
        const double local[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, c}};
        for (const auto& l : local) {
            double g[3];
            f->point(l, g);
            rows.insert(rows.end(), {g[0], g[1], g[2], 1.0});
        }
        const double kn[2] = {2, 3}, origin[3] = {0, 0, 0};
        // The surface must be set before make_face, which stores its id in the face. The four
        // poles run along u first, matching the rows built above.
        m.surface = m.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, rows.data(), 0.0, kn, kn, origin, 0,
                                                        0, 0, 0, 0, 0, 0));
        const double p[3] = {0, 0, 1}, o[3] = {0, 0, -h}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        m.target(m.make_face(), p, o, u, v);
        ArrayHolder out;
        ASSERT_EQ(m.build(out), 0);
        EXPECT_EQ(out.count, 45);
        EXPECT_EQ(out.items[1].header->type, GCO_PSURFACE);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 2.0), "");
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        EXPECT_NEAR(vol, c / 4 + h, 1e-9 * 4);
    }
}

TEST(Project, SameShapeInOtherUnitsIsTheSameSolidScaled)
{
    for (double uf : {1.0, 25.4, 1000.0}) {
        UnitsScope units(uf);
        Place f = general;
        // The placement shrinks lengths by the factor that units_factor grows, so the shape is the
        // same one stored in other units. Direction vectors are not scaled.
        f.f = 1.0 / uf;
        ProjModel m(f);
        half_disc_loop(m, 20, 1, -1);
        const double p[3] = {0.1, 0, 1}, o[3] = {0, 0, 30}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        m.target(m.plane_face(), p, o, u, v);
        ArrayHolder out;
        ASSERT_EQ(m.build(out), 0);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 40.0 / uf), "");
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        // The half disc of radius 20 has area 200 pi and the height is 30. Volume falls with the
        // cube of the factor, to about 1.9e-5 at 1000, so the tolerance has to be relative.
        const double want = 200 * pi * 30 / (uf * uf * uf);
        EXPECT_NEAR(vol, want, 1e-9 * want);
    }
}

// An input the builder must refuse, with a piece of the message it must report. lu comes last so
// that only the crossing case has to override its default.
struct RefusedCase {
    const char* name;
    std::function<int(ProjModel&)> setup;  // returns the projection entity
    double lp[3], lo[3];
    const char* message;
    double lu[3] = {1, 0, 0};
};

TEST(Project, RefusedInputLeavesTheBlockAsItWas)
{
    // The first vector is not exactly parallel: it rises 0.001 per unit of x and is still refused.
    // The crossing plane is z = x - 1, which lies below the source square at x = 0 and above it at
    // x = 2.
    const std::vector<RefusedCase> cases = {
        {"vector parallel to the plane", [](ProjModel& m) { square_loop(m, 2); return m.plane_face(); }, {1, 0, 0.001},
         {0, 0, 3}, "Projection vector and plane are parallel\n"},
        {"face crossing the plane", [](ProjModel& m) { square_loop(m, 2); return m.plane_face(); }, {0, 0, 1},
         {1, 0, 0}, "Projection direction altered sides - invalid projection\n", {r2, 0, r2}},
        {"psurface as projection entity", [](ProjModel& m) {
             return m.add(GCO_PSURFACE, create_psurface(-1));
         }, {0, 0, 1}, {0, 0, 3}, "Project primitive - surface not yet supported\n"},
        {"string as projection entity", [](ProjModel& m) {
             return m.add(GCO_STRING, create_string(-1));
         }, {0, 0, 1}, {0, 0, 3}, "Project primitive - unsupported projection entity type 3\n"},
        {"id beyond nothing", [](ProjModel&) { return -4; }, {0, 0, 1}, {0, 0, 3},
         "Project primitive - unsupported projection entity type 0\n"},
        {"dead face", [](ProjModel& m) {
             square_loop(m, 2);
             const int f = m.plane_face();
             // Only the id is marked dead; the entry keeps its header type and data, so the
             // refusal has to come from the id.
             m.block[f].he_id = GCO_DEAD_DELETED;
             return f;
         }, {0, 0, 1}, {0, 0, 3}, "Project primitive - unsupported projection entity type 0\n"},
        {"degenerate loop entry", [](ProjModel& m) {
             square_loop(m, 2);
             const int f = m.plane_face();
             // The altered entry has index 2, so the 0 in the expected message is the stored value
             // and not the position.
             static_cast<face*>(m.block[f].data)->edgeptr[2] = 0;
             return f;
         }, {0, 0, 1}, {0, 0, 3}, "Project primitive - loop entry 0 of the source face is not an edge\n"},
        {"vertex-loop entry", [](ProjModel& m) {
             square_loop(m, 2);
             const int f = m.plane_face();
             static_cast<face*>(m.block[f].data)->edgeptr[1] = -m.vertices[0];
             return f;
         }, {0, 0, 1}, {0, 0, 3}, "is not an edge\n"},
        {"conic edge curve", [](ProjModel& m) {
             square_loop(m, 2);
             const int f = m.plane_face();
             // The entry is added before m.block is indexed, because add may reallocate the vector
             // and leave earlier references dangling.
             const int c = m.add(GCO_CONIC, create_conic(-1));
             static_cast<edge*>(m.block[m.ids[0]].data)->curvid = c;
             return f;
         }, {0, 0, 1}, {0, 0, 3}, "Unsupported face edge geometry curve  type 2 curve"},
        {"cylinder surface", [](ProjModel& m) {
             square_loop(m, 2);
             const int f = m.plane_face();
             const int s = m.add(GCO_CYLINDER, create_cylinder(-1));
             static_cast<face*>(m.block[f].data)->surfid = s;
             return f;
         }, {0, 0, 1}, {0, 0, 3}, " unsupported face type 31\n"},
    };
    const double v[3] = {0, 1, 0};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjModel m(general);
        const int id = c.setup(m);
        m.target(id, c.lp, c.lo, c.lu, v);
        const std::vector<double> before = m.snapshot();
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(m.build(out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
        // The two cases refused for their geometry are left out of this comparison. In the others
        // the record's vector and matrix and the stored coordinates must be exactly equal to what
        // they were.
        if (std::string(c.name) != "vector parallel to the plane" && std::string(c.name) != "face crossing the plane") {
            EXPECT_EQ(m.snapshot(), before);
        }
    }
}

TEST(Project, AllocationFailuresReleaseEverything)
{
    ProjModel m(general);
    half_disc_loop(m, 2, 1, -1);
    const double p[3] = {0.1, 0, 1}, o[3] = {0, 0, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    m.target(m.plane_face(), p, o, u, v);
    // The same model is built again for each failing allocation, so a failed build must leave it
    // usable for the next. The lower bound below shows that the sweep really reached into the
    // build.
    const int failures = prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(out); }, 4000);
    EXPECT_GT(failures, 40);
}

TEST(Project, TwoCallsGiveIndependentArrays)
{
    ProjModel m(general);
    square_loop(m, 2);
    const double p[3] = {0, 0, 1}, o[3] = {0, 0, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    m.target(m.plane_face(), p, o, u, v);
    ArrayHolder a, b;
    ASSERT_EQ(m.build(a), 0);
    ASSERT_EQ(m.build(b), 0);
    // Releasing the first array before checking the second exposes anything the two share.
    // Clearing items then keeps the holder from releasing the array twice.
    release_prim_entity_array(a.items, a.count);
    a.items = nullptr;
    EXPECT_EQ(closed_solid_fault(b.items, b.count, 0, 4.0), "");
}

TEST(ProjectCleanup, TidyAndReentranceAndStraightening)
{
    // With tolerance 1e-4, a snaps to (1, 0, 0). In b the small component becomes 0 but the 2
    // stays, so nothing is normalized. All of c is below the tolerance, which returns -1 and
    // leaves it unchanged.
    double a[3] = {0.99995, 0.00003, 0}, b[3] = {2, 0.00003, 0}, c[3] = {0.00001, 0.00002, 0};
    EXPECT_EQ(tidy_unit_vector(a, 1e-4), 0);
    EXPECT_EQ(tidy_unit_vector(b, 1e-4), 0);
    EXPECT_EQ(tidy_unit_vector(c, 1e-4), -1);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(b[0], 2.0);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_EQ(c[0], 0.00001);

    // Rows of three poles across p = z: the middle pole .01 behind its end pole is mirrored,
    // one .1 behind is reported.
    const double p[3] = {0, 0, 1};
    // Two rows of three poles, at z = 0 and z = 1. Only the first can turn back on itself: its x
    // values are 0, -back, 0.5.
    auto surface = [](double back) {
        const double rows[24] = {0, 0, 0, 1, -back, 0, 0, 1, 0.5, 0, 0, 1, 0, 0, 1, 1, 0.25, 0, 1, 1, 0.5, 0, 1, 1};
        const double uk[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0};
        const double vk2[2] = {0, 1};
        return create_psurface(PSURFACE_NURBS, 2, 1, 3, 2, rows, 0.0, uk, vk2, origin, 0, 0, 0, 0, 0, 0, 0);
    };
    psurface* s = surface(0.01);
    {
        ProgressCapture capture;
        fix_reentrant_psurface_boundary(s, p, 0.05);
        EXPECT_EQ(capture.text(), "");
    }
    // 0.01 is within the limit of 0.05, so x = -0.01 is reflected about the end pole at 0 to +0.01
    // without a message.
    EXPECT_NEAR(s->rows[0][1][0], 0.01, 1e-12);
    free_psurface(&s);
    s = surface(0.1);
    {
        ProgressCapture capture;
        fix_reentrant_psurface_boundary(s, p, 0.05);
        EXPECT_EQ(capture.text(), "Warning for project surface edge - reentrant at\n    -0.100000 0.000000 0.000000\n");
    }
    // 0.1 exceeds the limit, so the pole is only reported and keeps its place.
    EXPECT_EQ(s->rows[0][1][0], -0.1);
    free_psurface(&s);

    // A boundary row whose ends lie within .01 collapses to its first pole; a nearly straight
    // one becomes straight.
    const double rows[16] = {0, 0, 0, 1, 0.005, 0, 0, 1, 0, 1, 0, 1, 1, 1.001, 0, 1};
    const double k2[2] = {0, 1}, origin[3] = {0, 0, 0};
    s = create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, rows, 0.0, k2, k2, origin, 0, 0, 0, 0, 0, 0, 0);
    // The first row's poles are 0.005 apart, under 0.01, so the second pole's x drops from 0.005
    // to 0.
    straighten_psurface_boundary(s, 0.01);
    EXPECT_EQ(s->rows[0][1][0], 0.0);
    free_psurface(&s);
}

}  // namespace
