/*
 * Builds spheres, tori, cones and cylinders from two points and two numbers and compares the
 * resulting solids with closed-form volume and area. A shared table of shapes drives both the
 * geometry test and the allocation failure test, and both reach the builders through a small
 * helper that calls the dispatcher. Other tests call one builder directly to pin slot numbers,
 * face senses, vertex positions and the effect of the model unit. The remaining ones cover refused
 * input, where the output must stay empty, and the independence of two results built from one
 * record.
 */
#include "prim/revolved_faces.h"
#include "prim/revolved_solids.h"
#include "prim/psol_dispatch.h"

#include "brep/validate/topology_check.h"
#include "model/curve_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/model_test_support.h"
#include "prim_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const double pi = 4.0 * std::atan(1.0);

struct UnitsScope {
    // The member initialiser runs before the constructor body, so the old factor is read before it
    // is overwritten. The destructor puts it back even when an ASSERT leaves the test early, which
    // keeps the global from leaking into later tests.
    double saved = units_factor;
    explicit UnitsScope(double f) { units_factor = f; }
    ~UnitsScope() { units_factor = saved; }
};

int build_via_dispatcher(RotPrimitive& prim, ArrayHolder& out)
{
    // The primitive sits at id 2 behind two zeroed slots, so the id handed to the dispatcher is
    // its index in the block.
    gco_data block[3] = {};
    block[2] = prim.entry;
    return create_psol_brep(block, 2, &out.items, &out.count);
}

struct RotCase {
    const char* name;
    int kind;
    double p1[3];
    double p2[3];
    // The meaning of v1 and v2 depends on the kind. v1 is the major radius of a torus, the base
    // radius of a cone and the inner radius of a cylinder, and has no effect on a sphere. v2 is
    // the sphere radius, the minor radius, the top radius or the outer radius.
    double v1;
    double v2;
    // Expected length of the output array, including slot 0 for the solid itself.
    int slots;
    int genus;
    double volume;
    double area;
};

// With b = 0 this is a cone and with a = b a cylinder, so one formula serves both kinds. For h =
// 2, a = 1, b = 3 it gives 2 pi (1 + 3 + 9) / 3 = 26 pi / 3.
double frustum_volume(double h, double a, double b) { return pi * h * (a * a + a * b + b * b) / 3.0; }
double frustum_area(double h, double a, double b)
{
    // Both end discs plus the side, whose width is the slant length: for h = 2, a = 1, b = 3 the
    // root is sqrt(4 + 4).
    return pi * (a * a + b * b) + pi * (a + b) * std::sqrt(h * h + (a - b) * (a - b));
}

std::vector<RotCase> rot_cases()
{
    const double h = std::sqrt(1.0 + 4.0 + 9.0);  // |(1, -2, 3)|
    // Rows come in pairs around the .01 threshold. A cone top of 0.01 gives the 18 slots of an
    // apex cone and is measured with a top radius of 0, while 0.0100001 gives the 25 slots of a
    // frustum. A cylinder with inner radius 0.01 is built solid with 25 slots instead of the 45 of
    // a hollow one.
    return {
        {"unit sphere", 1, {0, 0, 0}, {5, 5, 5}, 9, 1.0, 11, 0, 4.0 / 3.0 * pi, 4 * pi},
        {"offset sphere", 1, {10.5, -3, 7}, {0, 0, 0}, 0, 2.5, 11, 0, 4.0 / 3.0 * pi * 15.625, 4 * pi * 6.25},
        {"skew torus", 5, {1, 2, 3}, {2, 0, 6}, 5.0, 1.5, 29, 1, 2 * pi * pi * 5.0 * 2.25, 4 * pi * pi * 5.0 * 1.5},
        {"torus r near R", 5, {-4, 1, 0}, {-4, 1, -3}, 2.0, 1.999, 29, 1, 2 * pi * pi * 2.0 * 1.999 * 1.999,
         4 * pi * pi * 2.0 * 1.999},
        {"axis torus", 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 29, 1, 2 * pi * pi * 3.0, 4 * pi * pi * 3.0},
        {"skew frustum", 4, {1, 1, 1}, {2, -1, 4}, 2.0, 0.5, 25, 0, frustum_volume(h, 2.0, 0.5),
         frustum_area(h, 2.0, 0.5)},
        {"widening frustum", 4, {0, 0, 0}, {0, 0, 2}, 1.0, 3.0, 25, 0, frustum_volume(2, 1, 3), frustum_area(2, 1, 3)},
        {"apex cone", 4, {3, -2, 1}, {4, -4, 4}, 1.5, 0.0, 18, 0, frustum_volume(h, 1.5, 0),
         frustum_area(h, 1.5, 0)},
        {"cone at apex threshold", 4, {0, 0, 0}, {1, 1, 0}, 1.0, 0.01, 18, 0, frustum_volume(std::sqrt(2), 1, 0),
         frustum_area(std::sqrt(2), 1, 0)},
        {"cone just above threshold", 4, {0, 0, 0}, {1, 1, 0}, 1.0, 0.0100001, 25, 0,
         frustum_volume(std::sqrt(2), 1, 0.0100001), frustum_area(std::sqrt(2), 1, 0.0100001)},
        {"solid cylinder", 3, {2, 3, -1}, {3, 1, 2}, 0.0, 1.25, 25, 0, frustum_volume(h, 1.25, 1.25),
         frustum_area(h, 1.25, 1.25)},
        {"cylinder inner at threshold", 3, {0, 0, 0}, {0, 3, 0}, 0.01, 2.0, 25, 0, pi * 4 * 3,
         2 * pi * 4 + 2 * pi * 2 * 3},
        {"hollow cylinder", 3, {-1, 5, 2}, {0, 3, 5}, 0.75, 2.0, 45, 1, pi * (4 - 0.5625) * h,
         2 * pi * (4 - 0.5625) + 2 * pi * (2 + 0.75) * h},
        {"thin-walled cylinder", 3, {0, 0, 0}, {1, 0, 0}, 0.999, 1.0, 45, 1, pi * (1 - 0.998001),
         2 * pi * (1 - 0.998001) + 2 * pi * 1.999},
    };
}

TEST(RevolvedSolids, ClosedSolidsWithClosedFormVolumeAndArea)
{
    for (const RotCase& c : rot_cases()) {
        SCOPED_TRACE(c.name);
        RotPrimitive prim(c.kind, c.p1, c.p2, c.v1, c.v2);
        ArrayHolder out;
        // ASSERT rather than EXPECT, because the checks below index the array by the expected
        // count.
        ASSERT_EQ(build_via_dispatcher(prim, out), 0);
        ASSERT_EQ(out.count, c.slots);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, c.genus, 10.0), "");
        EXPECT_EQ(check_brep_topology(out.items, 0), 0);
        double volume = 0, area = 0;
        solid_volume_area(out.items, out.count, &volume, &area);
        // The tolerance scales with the expected value, so small and large solids are held to the
        // same relative accuracy.
        EXPECT_NEAR(volume, c.volume, 1e-9 * c.volume);
        EXPECT_NEAR(area, c.area, 1e-9 * c.area);
        // Headers: copied fields, state, he_id of the solid.
        EXPECT_EQ(out.items[0].he_id, 41);
        EXPECT_EQ(out.items[0].header->state, 'n');
        for (int i = 1; i < out.count; ++i) {
            EXPECT_EQ(out.items[i].he_id, 0);
            EXPECT_EQ(out.items[i].header->state, 'g');
            EXPECT_EQ(out.items[i].header->layer, 7);
            EXPECT_EQ(out.items[i].header->header_extra, 0);
        }
    }
}

TEST(RevolvedSolids, UnitSphereLayout)
{
    const double o[3] = {0, 0, 0};
    RotPrimitive prim(1, o, o, 0, 1.0);
    ArrayHolder out;
    ASSERT_EQ(create_psphere_brep(prim.entry, &out.items, &out.count), 0);
    // Each coordinate is 1 / sqrt(3), which puts the two vertices at opposite ends of a diameter
    // of the unit sphere.
    const double s3 = 1.0 / std::sqrt(3.0);
    const vertex* v9 = static_cast<vertex*>(out.items[9].data);
    const vertex* v10 = static_cast<vertex*>(out.items[10].data);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(v9->org[i], -s3, 1e-14);
        EXPECT_NEAR(v10->org[i], s3, 1e-14);
    }
    const face* f4 = static_cast<face*>(out.items[4].data);
    // Each edge id is followed by a 0 entry, and direction has its zeros at the same positions.
    const int32_t ids[4] = {6, 0, 5, 0}, senses[4] = {-1, 0, -1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f4->edgeptr[i], ids[i]);
        EXPECT_EQ(f4->direction[i], senses[i]);
    }
    EXPECT_EQ(f4->dirn, -1);
}

TEST(RevolvedSolids, AxisFrames)
{
    struct Row {
        double z[3];
        double x[3];
        double y[3];
    } rows[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    const double o[3] = {0, 0, 0};
    for (const Row& r : rows) {
        double x[3], y[3], z[3];
        ASSERT_EQ(calc_rotation_axis_frame(o, r.z, x, y, z), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(x[i], r.x[i], 1e-15);
            EXPECT_NEAR(y[i], r.y[i], 1e-15);
            EXPECT_NEAR(z[i], r.z[i], 1e-15);
        }
    }
}

TEST(RevolvedSolids, ConeVerticesOnAxisFrame)
{
    const double b[3] = {0, 0, 0}, t[3] = {0, 0, 2};
    RotPrimitive prim(4, b, t, 1.0, 0.5);
    ArrayHolder out;
    ASSERT_EQ(create_pcone_brep(prim.entry, &out.items, &out.count), 0);
    // Slots 21 and 22 hold the base pair and 23 and 24 the top pair, each pair at plus and minus
    // the radius along the frame's x axis.
    const double want[4][3] = {{1, 0, 0}, {-1, 0, 0}, {.5, 0, 2}, {-.5, 0, 2}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<vertex*>(out.items[21 + k].data)->org[i], want[k][i], 1e-15);
}

// The apex threshold is .01 mm whatever the model unit; a top radius at or below it is zeroed.
TEST(RevolvedSolids, ApexThresholdFollowsUnits)
{
    struct Row {
        double factor;
        double top;
        int slots;
        // Value expected in the caller's record after the build. The radius times the factor is
        // what meets the threshold: 0.0004 * 25.4 = 0.01016 is kept, while 0.00001 * 1000 = 0.01
        // is zeroed.
        double stored;
    } rows[] = {
        {1.0, 0.01, 18, 0.0},           {1.0, 0.0100001, 25, 0.0100001}, {25.4, 0.01 / 25.4, 18, 0.0},
        {25.4, 0.0004, 25, 0.0004},     {1000.0, 0.00001, 18, 0.0},      {1000.0, 0.0000101, 25, 0.0000101},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.factor);
        UnitsScope units(r.factor);
        const double b[3] = {0, 0, 0}, t[3] = {0, 1, 1};
        RotPrimitive prim(4, b, t, 0.5, r.top);
        ArrayHolder out;
        ASSERT_EQ(create_pcone_brep(prim.entry, &out.items, &out.count), 0);
        EXPECT_EQ(out.count, r.slots);
        // The builder writes the zeroed radius back into the record it was given, so a caller sees
        // its input change.
        EXPECT_EQ(prim.rec.param2, r.stored);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 1.0), "");
    }
}

TEST(RevolvedSolids, SolidCylinderKeepsItsRecord)
{
    const double b[3] = {1, 2, 3}, t[3] = {1, 2, 8};
    // The inner radius sits exactly on the threshold, so a solid cylinder is built; unlike the
    // cone's top radius, it must not be zeroed in the record.
    RotPrimitive prim(3, b, t, 0.01, 2.0);
    const prot before = prim.rec;
    ArrayHolder out;
    ASSERT_EQ(create_pcylinder_brep(prim.entry, &out.items, &out.count), 0);
    EXPECT_EQ(out.count, 25);
    EXPECT_EQ(std::memcmp(&before, &prim.rec, sizeof before), 0);
}

TEST(RevolvedSolids, HollowCylinderFaces)
{
    const double b[3] = {0, 0, 0}, t[3] = {0, 0, 1};
    RotPrimitive prim(3, b, t, 0.5, 1.0);
    ArrayHolder out;
    ASSERT_EQ(create_pcylinder_brep(prim.entry, &out.items, &out.count), 0);
    // The inner and outer walls of a tube face opposite ways, so these two pairs of faces need
    // opposite senses. The ring-shaped ends need two domains, one for each boundary circle.
    for (int k : {6, 8}) EXPECT_EQ(static_cast<face*>(out.items[k].data)->dirn, -1);
    for (int k : {10, 12}) EXPECT_EQ(static_cast<face*>(out.items[k].data)->dirn, 1);
    for (int k : {2, 4}) EXPECT_EQ(static_cast<face*>(out.items[k].data)->ndom, 2);
}

TEST(RevolvedSolids, RefusedRecords)
{
    // An inner radius equal to the outer one is refused just like a larger one, since no wall
    // would be left.
    struct Row {
        const char* name;
        int kind;
        double p2[3];
        double v1;
        double v2;
        const char* message;
    } rows[] = {
        {"sphere radius 0", 1, {0, 0, 1}, 1, 0.0, "Invalid sphere radius"},
        {"sphere negative radius", 1, {0, 0, 1}, 1, -2.0, "Invalid sphere radius"},
        {"torus minor 0", 5, {0, 0, 1}, 2, 0.0, "Invalid torus minor radius"},
        {"torus major negative", 5, {0, 0, 1}, -2, 1.0, "Invalid torus major radius"},
        {"torus on one point", 5, {0, 0, 0.0001}, 2, 1.0, "rotation axis calculation failure\n"},
        {"cone base 0", 4, {0, 0, 1}, 0.0, 0.5, "Invalid cone base radius"},
        {"apex cone base negative", 4, {0, 0, 1}, -1.0, 0.0, "Invalid cone base radius"},
        {"cone on one point", 4, {0, 0, 0}, 1.0, 0.5, "points 0.000000 0.000000 0.000000,  0.000000 0.000000 0.000000\n"},
        {"cylinder outer 0", 3, {0, 0, 1}, 0.0, 0.0, "Invalid cylinder outer radius"},
        {"hollow cylinder inner reaches outer", 3, {0, 0, 1}, 1.0, 1.0, "Cylinder inner radius"},
        {"hollow cylinder inner beyond outer", 3, {0, 0, 1}, 2.0, 1.0, "Cylinder inner radius"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double o[3] = {0, 0, 0};
        RotPrimitive prim(r.kind, o, r.p2, r.v1, r.v2);
        const prot before = prim.rec;
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(build_via_dispatcher(prim, out), -1);
        EXPECT_EQ(out.items, nullptr);
        // A substring search, because several of the expected texts are only the start of the
        // message.
        EXPECT_NE(capture.text().find(r.message), std::string::npos) << capture.text();
        // Cones are left out because their builder may write the top radius back into the record.
        if (r.kind != 4) {
            EXPECT_EQ(std::memcmp(&before, &prim.rec, sizeof before), 0);
        }
    }
}

TEST(Dispatcher, UnsupportedKinds)
{
    for (int kind : {10, 14, 15, 16, 0, -3, 31}) {
        SCOPED_TRACE(kind);
        const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
        RotPrimitive prim(kind, o, z, 1, 1);
        ProgressCapture capture;
        ArrayHolder out;
        // A nonzero start value proves that the dispatcher itself resets the count on refusal.
        out.count = 5;
        EXPECT_EQ(build_via_dispatcher(prim, out), -1);
        EXPECT_EQ(out.count, 0);
        EXPECT_EQ(capture.text(), "Unsupported prim type " + std::to_string(kind) + "\n");
    }
}

TEST(Dispatcher, TwoCallsGiveIndependentArrays)
{
    const double o[3] = {1, 1, 1}, z[3] = {1, 1, 3};
    RotPrimitive prim(5, o, z, 2, 0.5);
    ArrayHolder a, b;
    ASSERT_EQ(build_via_dispatcher(prim, a), 0);
    ASSERT_EQ(build_via_dispatcher(prim, b), 0);
    // Releasing the first result before checking the second exposes any storage shared between
    // them. The pointer is then cleared so that the holder does not release it again.
    release_prim_entity_array(a.items, a.count);
    a.items = nullptr;
    EXPECT_EQ(closed_solid_fault(b.items, b.count, 1, 5.0), "");
}

// Every allocation of every builder may fail: the build then ends with -1, a message and
// nothing left over (the leak checker sees the rest).
TEST(RevolvedSolids, AllocationFailuresReleaseEverything)
{
    for (const RotCase& c : rot_cases()) {
        SCOPED_TRACE(c.name);
        RotPrimitive prim(c.kind, c.p1, c.p2, c.v1, c.v2);
        const prot before = prim.rec;
        const int failures = sweep_allocation_failures([&] {
            // A cone build can change the top radius before it fails, so each attempt starts from
            // the saved record.
            prim.rec = before;
            ProgressCapture capture;
            ArrayHolder out;
            const int rc = build_via_dispatcher(prim, out);
            if (rc != 0) {
                EXPECT_EQ(out.items, nullptr);
                EXPECT_NE(capture.text(), "");
            }
            return rc == 0;
        }, 2000);
        // Expects more failing attempts than there are output slots, so a sweep that stopped early
        // would show up.
        EXPECT_GT(failures, c.slots);
    }
}

}  // namespace
