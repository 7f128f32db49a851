/*
 * Checks how a solid is made from one named surface: a surface closed in one direction is capped
 * at its two ends, an open one gets faces over the chords of its sides. A test puts a surface in
 * the model's block, passes its id to build, and judges the returned entity array by its slot
 * count, by closed_solid_fault and by a volume known in closed form. The identity and general
 * placements send the same local shapes through different coordinates. A refusal must give -1, no
 * array and a message in the captured progress text.
 */
#include "prim/close_surface_brep.h"

#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const double pi = 4.0 * std::atan(1.0);
// cos 45 degrees, the weight of the middle pole when a quarter circle is written as a rational
// quadratic.
const double r2 = 1.0 / std::sqrt(2.0);

// The base class is given the address of rec before rec itself is initialised. The record then
// starts zeroed, and build sets only the surface id in it.
struct CloseModel : PrimBlock {
    pclos rec{};
    CloseModel() : PrimBlock(PSOL_CLOSE, &rec, 12) {}
    int build(int surface, ArrayHolder& out)
    {
        rec.option1 = surface;
        return build_psol(&out.items, &out.count);
    }
};

TEST(ClosePrimitive, TubesClosedInEitherDirectionBecomeCappedCylinders)
{
    const double r = 1.5, len = 4.0;
    for (const Place* p : {&identity, &general})
        for (bool in_u : {true, false})
            for (double shift : {0.0, 2.5}) {
                SCOPED_TRACE(testing::Message() << in_u << " " << shift);
                CloseModel m;
                const int s = m.add(GCO_PSURFACE, rational_tube(*p, r, len, in_u, shift));
                ArrayHolder out;
                ASSERT_EQ(m.build(s, out), 0);
                ASSERT_EQ(out.count, 25);
                EXPECT_EQ(out.items[0].he_id, 0);
                EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
                double vol, area;
                solid_volume_area(out.items, out.count, &vol, &area);
                // The tolerance is relative: the volume is pi * 2.25 * 4, about 28.27, and may be
                // off by one part in 1e9.
                EXPECT_NEAR(vol, pi * r * r * len, 1e-9 * pi * r * r * len);
            }
}

TEST(ClosePrimitive, UniformFormTubeUsesItsImpliedKnots)
{
    // A square tube of side 2 and length 3 as a form 's' surface, degree 1 both ways: five
    // columns round the square (the last repeating the first), two rows along the axis.
    const double square[5][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    std::vector<double> poles;
    for (int j = 0; j < 2; ++j)
        for (const auto& c : square) {
            // Columns vary fastest: the five poles of the square at z = 0 come first, then the
            // same five at z = 3.
            const double l[3] = {c[0], c[1], 3.0 * j};
            double g[3];
            general.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], 1.0});
        }
    CloseModel m;
    // No knots are passed for this form, so the builder has to work from the degrees and pole
    // counts alone. The volume is 2 * 2 * 3 = 12.
    const int s = m.add(GCO_PSURFACE, create_psurface(PSURFACE_UNIFORM, 1, 1, 5, 2, poles.data(), 0.0));
    ArrayHolder out;
    ASSERT_EQ(m.build(s, out), 0);
    EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
    double vol, area;
    solid_volume_area(out.items, out.count, &vol, &area);
    EXPECT_NEAR(vol, 12.0, 12e-9);
}

TEST(ClosePrimitive, ClosureWithinTheToleranceIsMadeExact)
{
    CloseModel m;
    psurface* ps = rational_tube(identity, 1.0, 2.0, false);
    ps->rows[8][0][0] += 0.05;  // last row 0.05 off the first: still closed in v
    const int s = m.add(GCO_PSURFACE, ps);
    int direction = 0;
    // Run directly on the surface before the build, to see both the direction it reports and the
    // change it makes to the poles.
    test_close_surface_closure(ps, &direction);
    EXPECT_EQ(direction, 2);
    // Compared without tolerance: the last row must take over the first row's value, not merely
    // come near it.
    EXPECT_EQ(ps->rows[8][0][0], ps->rows[0][0][0]);
    ArrayHolder out;
    EXPECT_EQ(m.build(s, out), 0);
}

// A ruled surface from a half circle of radius 1 in the local plane z = 0 (row 0, bulging
// towards -y) to the segment from (-1, 0, 2) to (1, 0, 2), or to its middle (0, 0, 2) when
// `apex`: cross-sections are half ellipses shrinking linearly (to a point with apex).
psurface* half_cone(const Place& pl, double apex)
{
    // Each entry is x, y and weight. The weights 1, r2, 1, r2, 1 make two quarter circles that
    // meet at (0, -1).
    const double arc[5][3] = {{-1, 0, 1}, {-1, -1, r2}, {0, -1, 1}, {1, -1, r2}, {1, 0, 1}};
    std::vector<double> poles;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 5; ++i) {
            // Row 1 drops y to 0 and scales x by 1 - apex, so with apex = 1 its five poles
            // coincide. At height fraction v the half ellipse has area pi/2 * (1 - v) without apex
            // and pi/2 * (1 - v)^2 with it; over height 2 this gives pi/2 and pi/3.
            const double l[3] = {j == 0 ? arc[i][0] : (1 - apex) * arc[i][0], j == 0 ? arc[i][1] : 0.0, 2.0 * j};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], arc[i][2]});
        }
    // Knot vectors hold poles + degree - 1 values: 5 + 2 - 1 = 6 in u and 2 + 1 - 1 = 2 in v. End
    // knots therefore repeat as often as the degree.
    const double ku[6] = {0, 0, 1, 1, 2, 2}, kv[2] = {0, 1}, origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, 2, 1, 5, 2, poles.data(), 0.0, ku, kv, origin, 0, 0, 1, 0, 0, 0, 0);
}

// The bilinear patch over (0, 0), (2, 0), (0, 2) and (2, 2, h): with the base triangles over
// the diagonal from (0, 0) to (2, 2) it bounds a volume of |h| / 3.
psurface* saddle(const Place& pl, double h)
{
    // The height over the square is h * u * v, which holds a volume of h. The two triangles over
    // the diagonal have height h * min(u, v) and hold 4h/3, so h/3 lies between them; h = 3 gives
    // 1.
    const double l[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, h}};
    std::vector<double> poles;
    for (const auto& p : l) {
        double g[3];
        pl.point(p, g);
        poles.insert(poles.end(), {g[0], g[1], g[2], 1.0});
    }
    const double k[2] = {0, 1}, o[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, poles.data(), 0.0, k, k, o, 0, 0, 0, 0, 0, 0, 0);
}

TEST(ClosePrimitive, OpenSurfacesAreCappedOverTheirSidesChords)
{
    // A case makes a new surface for each placement, because the model it is added to lasts for
    // one build only.
    struct Case {
        const char* name;
        std::function<psurface*(const Place&)> make;
        int count;
        double volume;
    };
    const std::vector<Case> cases = {
        {"saddle of four straight sides", [](const Place& pl) { return saddle(pl, 3.0); }, 21, 1.0},
        {"saddle bending the other way", [](const Place& pl) { return saddle(pl, -3.0); }, 21, 1.0},
        {"one curved side", [](const Place& pl) { return half_cone(pl, 0.0); }, 25, pi / 2},
        {"one curved side and one of zero length", [](const Place& pl) { return half_cone(pl, 1.0); }, 18, pi / 3},
    };
    for (const Place* p : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CloseModel m;
            const int s = m.add(GCO_PSURFACE, c.make(*p));
            ArrayHolder out;
            ASSERT_EQ(m.build(s, out), 0);
            EXPECT_EQ(out.count, c.count);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 4.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            EXPECT_NEAR(vol, c.volume, 1e-8 * c.volume);
        }
}

// The setup adds its surface to the given model and returns the id to build from. The message has
// to occur somewhere in the progress text, not be the whole of it.
struct CloseRefusal {
    const char* name;
    std::function<int(CloseModel&)> setup;
    const char* message;
};

TEST(ClosePrimitive, RefusedSurfacesBecomeStandalone)
{
    const std::vector<CloseRefusal> cases = {
        {"two zero-length sides", [](CloseModel& m) {
             // Poles are x, y, z, weight, two to a row. Three of the four lie at the origin, so
             // the side along row 0 and the side joining the second poles of both rows have no
             // length.
             const double poles[16] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1}, k[2] = {0, 1}, o[3] = {0, 0, 0};
             return m.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, poles, 0.0, k, k, o, 0, 0, 0, 0, 0, 0, 0));
         }, "Close primitive surface has 2 zero length edges\n"},
        {"curved side off its plane", [](CloseModel& m) {
             psurface* ps = half_cone(identity, 0.0);
             // Lifts the middle pole of the arc, whose other poles have z = 0, so no plane holds
             // the side any more.
             ps->rows[0][2][2] += 0.01;
             return m.add(GCO_PSURFACE, ps);
         }, "Error for close surface primitive - non planar boundary\n"},
        {"end loop off its plane", [](CloseModel& m) {
             psurface* ps = rational_tube(general, 1.0, 2.0, true);
             ps->rows[0][3][2] += 0.002;
             return m.add(GCO_PSURFACE, ps);
         }, "Error for close surface primitive - non planar boundary\n"},
        {"collapsed end loop", [](CloseModel& m) {
             psurface* ps = rational_tube(identity, 1.0, 2.0, true);
             // Gives the nine poles of one end loop the same x and y, which shrinks the loop to a
             // point on the axis.
             for (int i = 0; i < 9; ++i) ps->rows[0][i][0] = ps->rows[0][i][1] = 0.0;
             return m.add(GCO_PSURFACE, ps);
         }, "Error - close surface primitive boundary is degenerate\n"},
    };
    for (const CloseRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        CloseModel m;
        const int s = c.setup(m);
        // The capture has to exist before the build, or the message would not be in its text.
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(m.build(s, out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
        // The surface stays in the caller's block after the refusal and is marked 'n' there.
        EXPECT_EQ(m.block[s].header->state, 'n');
    }
    // A named entity of another type is never read as a surface.
    CloseModel m;
    // The expected message names entity 1, so this string must be the first thing added to a fresh
    // model.
    const int line = add_plane_string(m, identity, {0, 0, 1, 0});
    ProgressCapture capture;
    ArrayHolder out;
    EXPECT_EQ(m.build(line, out), -1);
    EXPECT_NE(capture.text().find("Close primitive entity 1 is not a psurface\n"), std::string::npos);
}

TEST(ClosePrimitive, AllocationFailuresReleaseEverything)
{
    // Road 0 takes the closed tube and road 1 the open half cone, so that allocations fail on both
    // ways through the builder. The builds of one road share the same model and surface.
    for (int road = 0; road < 2; ++road) {
        CloseModel m;
        const int s = m.add(GCO_PSURFACE, road == 0 ? rational_tube(general, 1.0, 2.0, true) : half_cone(general, 0.0));
        EXPECT_GT(prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(s, out); }, 4000), 20);
    }
}

}  // namespace
