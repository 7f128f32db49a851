// Points moved onto surface intersections, checked against the closed forms of the curves:
// the section circle of a plane and a sphere, the ellipse of a tilted plane and a cylinder,
// the crossing of two cylinders, tangent surfaces and points already on the intersection;
// the plane sections of cylinders and cones as exact conics; the Newton foot on a NURBS arc.
#include "brep/fitting/bcurve_newton.h"
#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/plane_cone_section.h"

#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "surface_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Distance from the z axis, which is the axis of the upright cylinders and of the section circle
// used below.
double radial(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1]); }

struct Projection {
    int result = 99;
    double point[3], n1[3], n2[3], uv1[2] = {0, 0}, uv2[2] = {0, 0};
};

// The point is updated in place, so start is copied first and r.point holds the foot afterwards.
// Both parameter pairs begin at (0, 0), whatever the start point is.
Projection project(TestBlock& b, int s1, int s2, double tol, const double* start)
{
    Projection r;
    for (int i = 0; i < 3; i++) r.point[i] = start[i];
    r.result = project_point_to_surface_intersection(b.entries(), s1, s2, tol, r.point, r.n1, r.n2, r.uv1, r.uv2, 0);
    return r;
}

TEST(IntersectionProjection, PlaneAndSphereEndOnTheSectionCircle)
{
    TestBlock b;
    const double c[3] = {0, 0, 1};
    const int pl = b.add(22, fixture_plane(O, X, Y));
    const int sp = b.add(33, fixture_sphere(c, 2.0));
    const double tol = 1e-6;
    const double starts[][3] = {{2.0, 0.5, 0.7}, {-0.3, 1.9, -0.4}, {1.0, 1.0, 0.2}};
    for (const auto& s : starts) {
        Projection r = project(b, pl, sp, tol, s);
        ASSERT_EQ(r.result, 0) << s[0];
        EXPECT_NEAR(r.point[2], 0.0, tol);
        // The sphere's centre is 1 above the plane and its radius is 2, so the section radius is
        // sqrt(4 - 1) = sqrt(3).
        EXPECT_NEAR(radial(r.point), std::sqrt(3.0), tol);
        // The foot keeps the start's side of the circle.
        EXPECT_GT(r.point[0] * s[0] + r.point[1] * s[1], 0.0);
    }
}

TEST(IntersectionProjection, TiltedPlaneAndCylinderEndOnTheEllipse)
{
    TestBlock b;
    const double t = 0.5;
    const double v[3] = {0, std::cos(t), std::sin(t)};
    const int pl = b.add(22, fixture_plane(O, X, v));
    const int cy = b.add(31, fixture_cylinder(O, Z, 1.5));
    const double tol = 1e-7;
    const double starts[][3] = {{1.2, 0.3, 0.4}, {0.2, -1.4, -0.9}, {-1.0, 1.0, 0.0}};
    for (const auto& s : starts) {
        Projection r = project(b, pl, cy, tol, s);
        ASSERT_EQ(r.result, 0);
        // On the cylinder and on the plane z = y tan t: the ellipse x^2 + y^2 = r^2 in it.
        EXPECT_NEAR(radial(r.point), 1.5, 10 * tol);
        // With t = 0.5 the highest point of the ellipse is at y = 1.5, z = 1.5 * tan 0.5, about
        // 0.82.
        EXPECT_NEAR(r.point[2], r.point[1] * std::tan(t), 10 * tol);
    }
}

TEST(IntersectionProjection, TwoCrossingCylindersEndOnBoth)
{
    TestBlock b;
    const int c1 = b.add(31, fixture_cylinder(O, Z, 1.0));
    const int c2 = b.add(31, fixture_cylinder(O, X, 1.3));
    const double tol = 1e-6;
    // Both starts lie slightly inside the two cylinders. The first is about 0.94 from the z axis
    // and 1.28 from the x axis, against radii of 1.0 and 1.3.
    const double starts[][3] = {{0.5, 0.8, 1.0}, {-0.2, -0.9, 0.9}};
    for (const auto& s : starts) {
        Projection r = project(b, c1, c2, tol, s);
        ASSERT_EQ(r.result, 0);
        EXPECT_NEAR(radial(r.point), 1.0, tol);
        // The second cylinder runs along x, so its radius is measured in y and z.
        EXPECT_NEAR(std::sqrt(r.point[1] * r.point[1] + r.point[2] * r.point[2]), 1.3, tol);
    }
}

TEST(IntersectionProjection, ShallowAngleStillConverges)
{
    TestBlock b;
    const double t = 0.002;  // sine below .01: damped steps
    const double v[3] = {0, std::cos(t), std::sin(t)};
    const int p1 = b.add(22, fixture_plane(O, X, Y));
    const int p2 = b.add(22, fixture_plane(O, X, v));
    // The start is 5e-5 above the first plane and almost as far from the second, which has risen
    // by only 2e-6 at y = .001.
    const double start[3] = {0.3, 0.001, 0.00005};
    Projection r = project(b, p1, p2, 1e-6, start);
    // Either it reached the line y = z = 0 or it kept the best state found: never further off.
    EXPECT_LE(std::fabs(r.point[2]), 5e-5 + 1e-12);
    if (r.result == 0) {
        EXPECT_NEAR(r.point[2], 0.0, 1e-6);
        // The bound along y is looser because the planes meet so flatly: an error of 1e-6 in
        // height corresponds to 1e-6 / .002 = 5e-4 along y.
        EXPECT_NEAR(r.point[1], 0.0, 1e-3);
    }
}

TEST(IntersectionProjection, StartOnTheIntersectionGivesTheFootOnTheFirstSurface)
{
    TestBlock b;
    const double c[3] = {0, 0, 1};
    const int pl = b.add(22, fixture_plane(O, X, Y));
    const int sp = b.add(33, fixture_sphere(c, 2.0));
    // This point satisfies both surfaces already: z = 0, and 3 + 1 = 4 is the squared radius of
    // the sphere.
    const double start[3] = {std::sqrt(3.0), 0, 0};
    Projection r = project(b, pl, sp, 1e-7, start);
    ASSERT_EQ(r.result, 0);
    EXPECT_NEAR(r.point[0], std::sqrt(3.0), 1e-7);
    EXPECT_NEAR(r.point[1], 0.0, 1e-7);
    // The height is held to 1e-12, far below the tolerance passed in, because the result has to be
    // the foot on the plane itself.
    EXPECT_NEAR(r.point[2], 0.0, 1e-12);
}

TEST(IntersectionProjection, TangentSurfacesUseTheMidpointRule)
{
    TestBlock b;
    const double c[3] = {0, 0, 1};
    const int pl = b.add(22, fixture_plane(O, X, Y));
    const int sp = b.add(33, fixture_sphere(c, 1.0));   // touches the plane at the origin
    // Straight above the contact point, so the nearest points on the plane and on the sphere are
    // both the origin, and so is their midpoint.
    const double start[3] = {0, 0, 0.3};
    Projection r = project(b, pl, sp, 1e-4, start);
    ASSERT_EQ(r.result, 0);
    EXPECT_NEAR(r.point[0], 0.0, 1e-9);
    EXPECT_NEAR(r.point[1], 0.0, 1e-9);
    EXPECT_NEAR(r.point[2], 0.0, 1e-9);
    // Parallel planes one unit apart: tangent everywhere, feet farther than tol.
    const double o2[3] = {0, 0, 1};
    const int pl2 = b.add(22, fixture_plane(o2, X, Y));
    Projection apart = project(b, pl, pl2, 1e-4, start);
    // The feet of the start are at z = 0 and z = 1, a distance of 1 against a tolerance of 1e-4,
    // so no midpoint is accepted.
    EXPECT_EQ(apart.result, -1);
}

TEST(IntersectionProjection, MeanOfTwoSurfacesAndAverageAtParams)
{
    TestBlock b;
    const double o2[3] = {0, 0, 0.2};
    const int p1 = b.add(22, fixture_plane(O, X, Y));
    const int p2 = b.add(22, fixture_plane(o2, X, Y));
    double p[3] = {0.4, -0.7, 5.0}, n1[3], n2[3], uv1[2], uv2[2];
    // The planes are .2 apart and the tolerance is 1e-6, yet the call succeeds: the mean does not
    // need surfaces that meet. The height 5 becomes (0 + .2) / 2 = .1.
    ASSERT_EQ(project_point_to_two_surfaces_mean(b.entries(), p1, p2, 1e-6, p, n1, n2, uv1, uv2, 0), 0);
    EXPECT_VEC3_NEAR(p, 0.4, -0.7, 0.1);
    EXPECT_NEAR(std::fabs(n1[2]), 1.0, 1e-12);
    // Points exactly tol apart are accepted; farther apart refused with the point unchanged.
    const double uv[2] = {0.25, 0.5};
    double q[3] = {9, 9, 9};
    EXPECT_EQ(average_surface_points_at_params(b.entries(), p1, p2, uv, uv, 0.2, q), 0);
    EXPECT_VEC3_NEAR(q, 0.25, 0.5, 0.1);
    double keep[3] = {9, 9, 9};
    EXPECT_EQ(average_surface_points_at_params(b.entries(), p1, p2, uv, uv, 0.19, keep), -1);
    EXPECT_VEC3_NEAR(keep, 9.0, 9.0, 9.0);
}

// A surface of revolution with a straight generator: radius r0 at z = 0, opening by angle half.
srevolution* cone_srev(double r0, double half)
{
    const double a1[3] = {0, 0, 10};
    // With half = 0 both ends have the same radius and the surface is a cylinder. With r0 = 1 and
    // half = 0.25 the radius grows to about 3.55 at z = 10.
    const double g0[3] = {r0, 0, 0}, g1[3] = {r0 + 10 * std::tan(half), 0, 10};
    return fixture_srev(O, a1, 3, fixture_line(g0, g1));
}

TEST(PlaneConeSection, CylinderSectionsAreTheExactConics)
{
    const double r = 2.0;
    srevolution* s = cone_srev(r, 0.0);
    struct Case {
        double tilt;
        // The height at which the plane crosses the axis. For tilt 1.2 the section reaches 2 * tan
        // 1.2, about 5.14, either side of z = 2 and so falls below the generator's start at z = 0;
        // the full ellipse is expected all the same.
        double z0;
    } cases[] = {{0.0, 3.0}, {0.3, 4.0}, {-0.7, 5.0}, {1.2, 2.0}};
    for (const Case& c : cases) {
        const double o[3] = {0, 0, c.z0}, v[3] = {0, std::cos(c.tilt), std::sin(c.tilt)};
        plane* pl = fixture_plane(o, X, v);
        conic* k = nullptr;
        ASSERT_EQ(intersect_srev_cone_with_plane(s, pl, &k), 0) << c.tilt;
        if (c.tilt == 0.0) {
            EXPECT_EQ(k->form, 'a');
            EXPECT_NEAR(k->hmajor, r, 1e-12);
        } else {
            EXPECT_EQ(k->form, 'e');
            // Tilting stretches the section along the slope only: the minor half axis stays r, and
            // the major one is 2 / cos 0.3, about 2.09, in the second case.
            EXPECT_NEAR(k->hmajor, r / std::cos(c.tilt), 1e-9);
            EXPECT_NEAR(k->hminor, r, 1e-9);
        }
        // The centre in model space lies on the axis at the plane's height.
        double centre[3];
        // The conic keeps its centre in its own frame, so it is turned by orient before being
        // compared with model coordinates.
        for (int i = 0; i < 3; i++)
            centre[i] = k->orient[i][0] * k->vertex.x + k->orient[i][1] * k->vertex.y + k->orient[i][2] * k->vertex.z;
        EXPECT_NEAR(centre[0], 0.0, 1e-9);
        EXPECT_NEAR(centre[1], 0.0, 1e-9);
        EXPECT_NEAR(centre[2], c.z0, 1e-9);
        EXPECT_NEAR(k->start_angle, 0.0, 0.0);
        EXPECT_NEAR(k->end_angle, 2 * M_PI, 1e-15);
        // Each pass receives a new conic, which the caller must free; the plane also remains the
        // caller's, while s is reused until the loop ends.
        free_conic(&k);
        free_record(22, pl);
    }
    free_srevolution(&s);
}

TEST(PlaneConeSection, ConeSquareToItsAxisGivesACircleOfTheLocalRadius)
{
    const double half = 0.25;
    srevolution* s = cone_srev(1.0, half);
    const double o[3] = {0, 0, 4.0};
    plane* pl = fixture_plane(o, X, Y);
    conic* k = nullptr;
    ASSERT_EQ(intersect_srev_cone_with_plane(s, pl, &k), 0);
    EXPECT_EQ(k->form, 'a');
    // At height 4 the radius is 1 + 4 * tan 0.25, about 2.02.
    EXPECT_NEAR(k->hmajor, 1.0 + 4.0 * std::tan(half), 1e-9);
    free_conic(&k);
    free_record(22, pl);
    free_srevolution(&s);
}

TEST(PlaneConeSection, PlaneAlongTheAxisOrCurvedGeneratorIsRefused)
{
    srevolution* s = cone_srev(2.0, 0.0);
    // This plane contains the axis and would cut the cylinder in two straight lines, for which
    // there is no single conic.
    plane* along = fixture_plane(O, X, Z);
    conic* k = nullptr;
    EXPECT_EQ(intersect_srev_cone_with_plane(s, along, &k), -1);
    // A refusal leaves the output null, so there is nothing to free and k can be passed again
    // below.
    EXPECT_EQ(k, nullptr);
    free_record(22, along);
    free_srevolution(&s);
    const double c[3] = {3, 0, 0};
    const double a1[3] = {0, 0, 1};
    // The generator is a circle instead of a line, so the surface is no cone, whatever the plane.
    srevolution* torus_like = fixture_srev(O, a1, 2, make_arc(c, 1.0, 0, 2 * M_PI, X, Y));
    plane* flat = fixture_plane(O, X, Y);
    EXPECT_EQ(intersect_srev_cone_with_plane(torus_like, flat, &k), -1);
    free_record(22, flat);
    free_srevolution(&torus_like);
}

TEST(BcurveNewton, FootOnARationalQuarterCircle)
{
    // The weight cos 45 degrees on the middle pole makes the quadratic an exact quarter of the
    // unit circle, so the feet have a closed form.
    const double w = std::sqrt(0.5);
    pcurve* c = make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1}, {0, 0, 1, 1}, 1);
    struct Case {
        double angle, radius, start;
        int seeded;
    } cases[] = {{0.3, 2.0, 0.5, 1}, {1.2, 0.5, 0.1, 1}, {0.785398, 3.0, 0.9, 1}, {0.6, 1.7, 0.0, 0}};
    for (const Case& k : cases) {
        // The point is lifted .25 off the circle's plane. That does not move its foot, which stays
        // at the same angle whether the radius is inside or outside the circle.
        const double p[3] = {k.radius * std::cos(k.angle), k.radius * std::sin(k.angle), 0.25};
        double foot[3], t = k.start, d = -1;
        ASSERT_EQ(invert_point_on_bcurve_newton(c, p, k.seeded, 1e-9, foot, &t, &d), 0);
        EXPECT_NEAR(foot[0], std::cos(k.angle), 1e-7);
        EXPECT_NEAR(foot[1], std::sin(k.angle), 1e-7);
        // The in-plane and vertical offsets combine: for radius 2 this is sqrt(1 + 0.0625), about
        // 1.031.
        EXPECT_NEAR(d, std::sqrt((k.radius - 1) * (k.radius - 1) + 0.0625), 1e-7);
        // The returned parameter must stay within the knot range, even from a start as near the
        // end as 0.9.
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 1.0);
    }
    free_pcurve(&c);
}

} // namespace
