// The test measure of areas and volumes against the closed forms of the hand-built solids.
#include "brep/repair/solid_measure.h"

#include "brep/repair/repair_solid_fixture.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(SolidMeasure, FixturesGiveTheirClosedForms)
{
    const double pi = M_PI;
    struct Case {
        const char* name;
        int kind;
        double volume, area;
    };
    const double R = 3, r = 1, h = 2, s = 2;
    const Case cases[] = {
        {"cube of planes", 0, s * s * s, 6 * s * s},
        {"cube of bilinear psurfaces", 1, s * s * s, 6 * s * s},
        {"capped cylinder", 2, pi * r * r * h, 2 * pi * r * (r + h)},
        {"torus", 3, 2 * pi * pi * R * r * r, 4 * pi * pi * R * r},
        {"sphere", 4, 4.0 / 3 * pi * R * R * R, 4 * pi * R * R},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        int solid = -1;
        switch (k.kind) {
        case 0: solid = build_cube(m, s, CUBE_PLANES).solid; break;
        case 1: solid = build_cube(m, s, CUBE_BILINEAR).solid; break;
        case 2: solid = build_capped_revolved_cylinder(m, r, h).solid; break;
        case 3: solid = build_revolved_torus(m, R, r).solid; break;
        default: solid = build_revolved_sphere(m, R).solid; break;
        }
        double area = 0, volume = 0;
        ASSERT_EQ(measure_solid_area_volume(m.entries(), solid, &area, &volume), 0);
        EXPECT_NEAR(volume, k.volume, 1e-7 * k.volume);
        EXPECT_NEAR(area, k.area, 1e-7 * k.area);
    }
}

}  // namespace

namespace {

// The cube of side 10 mm on planes and on bilinear psurfaces, closed and open (without its
// top), in millimetre, inch and metre models: its side is 10 / units_factor model units.
TEST(SolidMeasure, CubesInEveryUnitGiveTheirClosedForms)
{
    for (double factor : {1.0, 25.4, 1000.0}) {
        UnitsScope units(factor);
        const double s = 10 / factor;
        for (cube_surface_kind kind : {CUBE_PLANES, CUBE_BILINEAR})
            for (bool open : {false, true}) {
                SCOPED_TRACE(testing::Message() << "units " << factor << (kind == CUBE_PLANES ? " planes" : " psurfaces")
                                                << (open ? " open" : " closed"));
                RepairModel m;
                const cube_ids c = build_cube(m, s, kind, open);
                double area = 0, volume = 0;
                ASSERT_EQ(measure_solid_area_volume(m.entries(), c.solid, &area, &volume), 0);
                EXPECT_NEAR(area, (open ? 5 : 6) * s * s, 1e-8 * s * s);
                std::vector<int> faces;
                for (int f : c.faces)
                    if (f >= 0) faces.push_back(f);
                if (!open) {
                    EXPECT_NEAR(volume, s * s * s, 1e-8 * s * s * s);
                    EXPECT_TRUE(faces_form_closed_shell(m, faces, 1e-9 * s));
                }
                // V - E + F: 8 - 12 + 6 closed, 8 - 12 + 5 open (a disc).
                EXPECT_EQ(8 - 12 + (int)faces.size(), open ? 1 : 2);
            }
    }
}

}  // namespace

namespace {

// The exact polyhedron volume against the closed forms of the plane-faced fixtures (the lens
// cube's front face and lens run along a string bent through (.5, 0, 1 - h)); a solid on
// bilinear psurfaces is refused.
TEST(SolidMeasure, PolyhedronVolumeGivesTheClosedForms)
{
    struct Case {
        const char* name;
        int kind;
        double size, volume;
        int result;
    };
    const Case cases[] = {
        {"unit cube with a short edge", 0, .25, 1, 0},
        {"unit cube chamfered with legs .2", 1, .2, 1 - .2 * .2 / 2, 0},
        {"unit cube whose front face holds a lens .3 wide", 2, .3, 1, 0},
        {"cube of side 2 on planes", 3, 2, 8, 0},
        {"cube on bilinear psurfaces", 4, 2, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        int solid = -1;
        switch (k.kind) {
        case 0: solid = cube_with_short_edge(m, k.size); break;
        case 1: solid = chamfered_cube(m, k.size); break;
        case 2: solid = lens_cube(m, k.size, nullptr); break;
        case 3: solid = build_cube(m, k.size, CUBE_PLANES).solid; break;
        default: solid = build_cube(m, k.size, CUBE_BILINEAR).solid; break;
        }
        double volume = -1;
        ASSERT_EQ(measure_polyhedron_volume(m.entries(), solid, &volume), k.result);
        if (k.result == 0) {
            EXPECT_NEAR(volume, k.volume, 1e-12);
        }
    }
}

} // namespace
