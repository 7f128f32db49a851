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
