#include "facets/face_facets.h"
#include "facets/facet_check_support.h"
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

using xy_loop = std::vector<std::pair<double, double>>;

// A face on the plane z = 0 (u = x, v = y) bounded by straight edges: outer loop
// anticlockwise, holes clockwise.
int polygon_face(FaceModel& m, const std::vector<xy_loop>& loops, int dirn = 1)
{
    m.add_surface(GCO_PLANE, create_plane(-1));
    std::vector<std::vector<edge_use>> uses;
    for (const xy_loop& l : loops) {
        std::vector<int> v;
        for (const auto& p : l) v.push_back(m.add_vertex(p.first, p.second, 0));
        std::vector<edge_use> u;
        for (size_t k = 0; k < l.size(); ++k) {
            const auto& a = l[k];
            const auto& b = l[(k + 1) % l.size()];
            int e = add_shared_edge(m, GCO_STRING, make_string({a.first, a.second, 0, b.first, b.second, 0}), v[k],
                                    v[(k + 1) % l.size()]);
            u.push_back({e, 1});
        }
        uses.push_back(u);
    }
    return m.add_face(uses, dirn);
}

double polygon_area(const std::vector<xy_loop>& loops)
{
    double a = 0;
    for (const xy_loop& l : loops)
        for (size_t k = 0; k < l.size(); ++k) {
            const auto& p = l[k];
            const auto& q = l[(k + 1) % l.size()];
            a += 0.5 * (p.first * q.second - q.first * p.second);
        }
    return a;
}

// Part of the cylinder of radius 2 about z between angles v0 and v1 and heights z0 and z1,
// facing outwards. The cylinder's Su x Sv points inwards (u along z, v the angle), so the
// face is reversed, its loop anticlockwise in (u, v).
int cylinder_face(FaceModel& m, double v0, double v1, double z0, double z1)
{
    const double o[3] = {0, 0, 0}, a[3] = {0, 0, z0}, b[3] = {0, 0, z1};
    m.add_surface(GCO_CYLINDER, create_cylinder(3002, 2.0, o));
    const double c0 = 2 * std::cos(v0), s0 = 2 * std::sin(v0), c1 = 2 * std::cos(v1), s1 = 2 * std::sin(v1);
    const int p = m.add_vertex(c0, s0, z0), q = m.add_vertex(c1, s1, z0), r = m.add_vertex(c0, s0, z1),
              t = m.add_vertex(c1, s1, z1);
    const int bottom = add_shared_edge(m, GCO_CONIC, make_arc(a, 2, v0, v1), p, q);
    const int right = add_shared_edge(m, GCO_STRING, make_string({c1, s1, z0, c1, s1, z1}), q, t);
    const int top = add_shared_edge(m, GCO_CONIC, make_arc(b, 2, v0, v1), r, t);
    const int left = add_shared_edge(m, GCO_STRING, make_string({c0, s0, z1, c0, s0, z0}), r, p);
    return m.add_face({{{left, -1}, {top, 1}, {right, -1}, {bottom, -1}}}, -1);
}

// Sphere of radius 3 (u latitude, v longitude; Su x Sv inwards): the outward patch between
// latitudes u0 and u1 and longitudes v0 and v1.
int sphere_patch(FaceModel& m, double u0, double u1, double v0, double v1)
{
    const double o[3] = {0, 0, 0};
    m.add_surface(GCO_SPHERE, create_sphere(3202, 3.0, o));
    auto at = [&](double u, double v) {
        return m.add_vertex(3 * std::cos(u) * std::cos(v), 3 * std::cos(u) * std::sin(v), 3 * std::sin(u));
    };
    const int a = at(u0, v0), b = at(u0, v1), c = at(u1, v1), d = at(u1, v0);
    const int low = add_shared_edge(m, GCO_CONIC, sphere_parallel(3, u0, v0, v1), a, b);
    const int east = add_shared_edge(m, GCO_CONIC, sphere_meridian(3, v1, u0, u1), b, c);
    const int high = add_shared_edge(m, GCO_CONIC, sphere_parallel(3, u1, v0, v1), d, c);
    const int west = add_shared_edge(m, GCO_CONIC, sphere_meridian(3, v0, u0, u1), a, d);
    return m.add_face({{{west, 1}, {high, 1}, {east, -1}, {low, -1}}}, -1);
}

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
