/*
 * Builds box solids from parallelepiped records and compares them with volumes, areas and corners
 * worked out from the same edge vectors. BoxPrimitive wires a record, a psol and a header into one
 * entry, which a test passes either directly to the box builder or through a block to the psol
 * dispatch. The boxes include skewed, left-handed and unnormalised axes. Further tests pin exact
 * coordinates and slots, the ids given by two entry points, the refusal messages and the behaviour
 * when allocations fail.
 */
#include "prim/ppiped_brep.h"
#include "prim/psol_dispatch.h"

#include "brep/validate/topology_check.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The entry points at members of the same object, so a copied BoxPrimitive would still refer to
// the original. The object has to outlive each entry taken from it.
struct BoxPrimitive {
    entity_header header{};
    ppipd rec{};
    psol record{};
    gco_data entry{};

    BoxPrimitive(const double* origin, const double* x, const double* y, const double* z, const double* lengths)
    {
        header.type = GCO_PSOL;
        header.layer = 3;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'n';
        header.state = 'n';
        // Origin, axes and lengths go in exactly as given, so skewed or unnormalised axes reach
        // the builder unchanged.
        std::memcpy(rec.origin, origin, sizeof rec.origin);
        std::memcpy(rec.axis1, x, sizeof rec.axis1);
        std::memcpy(rec.axis2, y, sizeof rec.axis2);
        std::memcpy(rec.axis3, z, sizeof rec.axis3);
        std::memcpy(rec.length, lengths, sizeof rec.length);
        record.type = GCO_PSOL;
        record.prim_type = PSOL_PPIPED;
        record.sub = &rec;
        entry.he_id = 17;
        entry.header = &header;
        entry.data = &record;
    }
};

// out must not be the same array as a or b, because its elements are written while the inputs are
// still being read.
void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
double norm(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

struct BoxCase {
    const char* name;
    double origin[3];
    double x[3];
    double y[3];
    double z[3];
    double len[3];
    // Expected direction flag of all six faces: 1 if x . (y x z) is positive and -1 if it is
    // negative, as when the z axis of a right-handed set is reversed.
    int dirn;
};

const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0), r6 = 1.0 / std::sqrt(6.0);

const BoxCase box_cases[] = {
    {"unit axes", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, 1},
    {"rotated axes", {4, -2, 7.5}, {r2, -r2, 0}, {r6, r6, -2 * r6}, {r3, r3, r3}, {2.5, 0.5, 4}, 1},
    {"left-handed", {1, 1, 1}, {r2, -r2, 0}, {r6, r6, -2 * r6}, {-r3, -r3, -r3}, {1, 2, 3}, -1},
    {"skewed, X.Y < 0", {-3, 2, 0}, {1, 0, 0}, {-0.6, 0.8, 0}, {0.3, 0.4, std::sqrt(0.75)}, {2, 3, 1.5}, 1},
    {"skewed left-handed", {0, 5, 1}, {0, 1, 0}, {0.8, -0.6, 0}, {0.2, 0.3, std::sqrt(0.87)}, {1, 1, 1}, -1},
    {"axes not unit length", {2, 2, 2}, {2, 0, 0}, {0, 0.5, 0}, {0, 1, 1}, {1, 4, 2}, 1},
};

TEST(PpipedBrep, ClosedSolidsWithClosedFormVolumeAndArea)
{
    for (const BoxCase& c : box_cases) {
        SCOPED_TRACE(c.name);
        BoxPrimitive prim(c.origin, c.x, c.y, c.z, c.len);
        // Entry 0 stays empty and the primitive sits at index 1, which is the index passed to the
        // dispatch.
        gco_data block[2] = {{}, prim.entry};
        ArrayHolder out;
        ASSERT_EQ(create_psol_brep(block, 1, &out.items, &out.count), 0);
        ASSERT_EQ(out.count, 45);
        EXPECT_EQ(out.items[0].he_id, 17);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
        EXPECT_EQ(check_brep_topology(out.items, 0), 0);
        // The six faces occupy the even slots 2 to 12.
        for (int k = 2; k <= 12; k += 2) EXPECT_EQ(static_cast<face*>(out.items[k].data)->dirn, c.dirn);
        double a[3], b[3], d[3], yz[3], zx[3], xy[3];
        for (int i = 0; i < 3; ++i) {
            // Edge vectors are length times axis without normalising. In the last case they are
            // (2, 0, 0), (0, 2, 0) and (0, 2, 2), so the volume is 8 although the lengths 1, 4 and
            // 2 happen to give the same product.
            a[i] = c.len[0] * c.x[i];
            b[i] = c.len[1] * c.y[i];
            d[i] = c.len[2] * c.z[i];
        }
        cross(b, d, yz);
        cross(d, a, zx);
        cross(a, b, xy);
        // The triple product is negative for left-handed axes, hence the absolute value.
        const double volume = std::fabs(a[0] * yz[0] + a[1] * yz[1] + a[2] * yz[2]);
        // Opposite faces are equal parallelograms, so three cross products counted twice give the
        // whole surface.
        const double area = 2 * (norm(yz) + norm(zx) + norm(xy));
        double v = 0, s = 0;
        solid_volume_area(out.items, out.count, &v, &s);
        EXPECT_NEAR(v, volume, 1e-9 * volume);
        EXPECT_NEAR(s, area, 1e-9 * area);
        // Corners at their vertices: c7 = c0 + aX + bY + cZ.
        const vertex* v44 = static_cast<vertex*>(out.items[44].data);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v44->org[i], c.origin[i] + a[i] + b[i] + d[i], 1e-12);
    }
}

TEST(PpipedBrep, UnitBoxBottomPlane)
{
    const BoxCase& c = box_cases[0];
    BoxPrimitive prim(c.origin, c.x, c.y, c.z, c.len);
    ArrayHolder out;
    ASSERT_EQ(create_ppiped_brep(prim.entry, &out.items, &out.count), 0);
    const plane* p = static_cast<plane*>(out.items[1].data);
    // The bottom face's normal is -z, pointing out of the box. Exact comparison works because unit
    // axes and small whole lengths cause no rounding, and a negative zero still compares equal to
    // 0.0.
    EXPECT_EQ(p->a, 0.0);
    EXPECT_EQ(p->b, 0.0);
    EXPECT_EQ(p->c, -1.0);
    EXPECT_EQ(p->d, 0.0);
    const double want[4][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 2, 3}};
    // Slots 38, 39 and 40 hold the far ends of the edges along X, Y and Z from the origin corner;
    // slot 44 holds the corner opposite to it.
    const int slots[4] = {38, 39, 40, 44};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<vertex*>(out.items[slots[k]].data)->org[i], want[k][i]);
}

TEST(PpipedBrep, BodyBuilderEntryDiffersOnlyInSolidId)
{
    const BoxCase& c = box_cases[1];
    BoxPrimitive prim(c.origin, c.x, c.y, c.z, c.len);
    ArrayHolder a, b;
    ASSERT_EQ(create_ppiped_brep(prim.entry, &a.items, &a.count), 0);
    ASSERT_EQ(create_ppiped_brep_entities(prim.entry, &b.items, &b.count), 0);
    EXPECT_EQ(a.items[0].he_id, 17);
    // This entry point leaves the solid without the primitive's id.
    EXPECT_EQ(b.items[0].he_id, 0);
    // Slots 37 to 44 are the eight corners. Comparing bytes demands identical results from both
    // entry points, not merely close ones.
    for (int k = 37; k < 45; ++k)
        EXPECT_EQ(std::memcmp(static_cast<vertex*>(a.items[k].data)->org, static_cast<vertex*>(b.items[k].data)->org,
                              3 * sizeof(double)),
                  0);
}

TEST(PpipedBrep, RefusedRecords)
{
    struct Row {
        const char* name;
        double x[3];
        double z[3];
        double len[3];
        const char* message;
    } rows[] = {
        {"X parallel to Z", {0, 0, 1}, {0, 0, 1}, {1, 1, 1},
         "  Degenerate plane defined\n  uvec  0.000000 0.000000 1.000000\n  vvec  0.000000 0.000000 1.000000\n"
         "  norm  0.000000 0.000000 0.000000\n"},
        {"zero axis", {0, 0, 0}, {0, 0, 1}, {1, 1, 1}, "  Degenerate plane defined\n"},
        {"zero length", {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, "Invalid parallelepiped length 0.000000\n"},
        {"negative length", {1, 0, 0}, {0, 0, 1}, {-2, 1, 1}, "Invalid parallelepiped length -2.000000\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Y is the same in every row, so each refusal comes from the row's own X, Z or lengths.
        const double o[3] = {0, 0, 0}, y[3] = {0, 1, 0};
        BoxPrimitive prim(o, r.x, y, r.z, r.len);
        // Kept to show that a refused build leaves the caller's record untouched.
        const ppipd before = prim.rec;
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(create_ppiped_brep(prim.entry, &out.items, &out.count), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(r.message), std::string::npos) << capture.text();
        EXPECT_EQ(std::memcmp(&before, &prim.rec, sizeof before), 0);
    }
}

TEST(PpipedBrep, AllocationFailuresReleaseEverything)
{
    const BoxCase& c = box_cases[3];
    BoxPrimitive prim(c.origin, c.x, c.y, c.z, c.len);
    const int failures = prim_build_allocation_failures([&](ArrayHolder& out) { return create_ppiped_brep(prim.entry, &out.items, &out.count); }, 2000);
    // The finished solid has 45 entities, and the count of failed allocations has to exceed even
    // that.
    EXPECT_GT(failures, 45);
}

}  // namespace
