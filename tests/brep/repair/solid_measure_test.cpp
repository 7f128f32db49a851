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
