#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
#include "facets/facet_face_fixture.h"
#include "facets/facet_settings.h"
#include "facets/work_solid_fixture.h"

#include "brep/validate/brep_face_fixture.h"
#include "model/gco_entries.h"
#include "model/ogl_fsurf.h"
#include "model/progress_file.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct face_case {
    std::string name;
    std::function<int(FaceModel&)> make;
    double area;
    int sense;
};

std::vector<face_case> face_cases()
{
    const xy_loop square = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const xy_loop hole = {{1, 1}, {1, 2}, {2.5, 2}, {2.5, 1}};
    const xy_loop l_shape = {{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 4}, {0, 4}};
    const xy_loop tiny = {{0, 0}, {0.01, 0}, {0, 0.01}};
    return {
        {"square", [=](FaceModel& m) { return polygon_face(m, {square}); }, 12.0, 1},
        {"square_with_hole", [=](FaceModel& m) { return polygon_face(m, {square, hole}); }, 12.0 - 1.5, 1},
        {"concave_l", [=](FaceModel& m) { return polygon_face(m, {l_shape}); }, polygon_area({l_shape}), 1},
        {"tiny_triangle", [=](FaceModel& m) { return polygon_face(m, {tiny}); }, 0.00005, 1},
        {"cylinder_quarter", [](FaceModel& m) { return cylinder_face(m, 0, M_PI / 2, 0, 3); }, 2 * (M_PI / 2) * 3, -1},
        {"cylinder_across_seam", [](FaceModel& m) { return cylinder_face(m, -1, 1, 0, 1); }, 2 * 2 * 1, -1},
        {"rational_half_cylinder_c0", [](FaceModel& m) { return rational_half_cylinder(m); }, 2 * M_PI * 3, 1},
        {"sphere_patch", [](FaceModel& m) { return sphere_patch(m, 0.2, 0.8, 0, 1); }, 9 * (std::sin(0.8) - std::sin(0.2)), -1},
    };
}

}  // namespace

TEST(FaceFacets, FacesMatchTheirExactSurfaces)
{
    if (std::getenv("FACET_TEST_MESSAGES")) progress_stream = stderr;
    for (const face_case& c : face_cases()) {
        for (double tol : {0.05, 0.01}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(tol));
            FaceModel m;
            const int f = c.make(m);
            make_solid(m, f);
            Facet_Tol_Scope scope(tol);
            ogl_fsurf r;
            init_ogl_fsurf(&r);
            ASSERT_EQ(create_face_ogl_fsurf(m.entries(), f, &r), 0);
            EXPECT_GT(r.nfacets, 0);
            facet_measure mm = measure_facets(m.entries(), m.surface, r, c.sense);
            EXPECT_EQ(mm.problem, "");
            EXPECT_LT(mm.max_point_offset, 1e-6);
            EXPECT_LT(mm.max_chord, tol * 1.05);
            EXPECT_GT(mm.min_facet_dot, 0.5);
            EXPECT_GT(mm.min_normal_dot, 0.999);
            EXPECT_NEAR(mm.area, c.area, c.area * 0.02 + 2 * tol * 0.1);
            free_ogl_fsurf(&r);
        }
    }
}
