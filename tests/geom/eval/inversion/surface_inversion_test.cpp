#include "geom/eval/inversion/surface_inversion.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

const double CENTRE[3] = {1, -2, 3};
// A tilted frame: axis A, reference X, so that the closed forms are not checked only on the
// world axes.
const double AXIS[3] = {0, 0.6, 0.8}, REF[3] = {1, 0, 0};
const double YAX[3] = {0, 0.8, -0.6};   // A x X

void from_local(double x, double y, double z, double* p)
{
    for (int k = 0; k < 3; k++)
        p[k] = CENTRE[k] + x * REF[k] + y * YAX[k] + z * AXIS[k];
}

// Expects that the result point is the surface point at uv, and that it is the foot q.
void expect_result(TestBlock& block, int id, const double* result, const double* uv,
                   const double* q, double tol, const char* what)
{
    double at[9];
    ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv, at), 0) << what;
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(result[k], at[k], 1e-9) << what << " " << k;
    EXPECT_LT(dist3(result, q), tol) << what;
}

// Off-surface points of the analytic surfaces given in local (rho-plane) form: the point at
// local coordinates and the expected (u, v) and foot.
TEST(InvertPointOnAnalyticSurfaces, FeetOfPerpendicularsMatchClosedForms)
{
    TestBlock block;
    const double R = 2.0, ang = 0.4, big = 5.0, small = 1.5;
    const int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, R, CENTRE, REF, AXIS));
    const int con = block.add(GCO_CONE, create_cone(CONE_FULL, R, ang, CENTRE, REF, AXIS));
    const int sph = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, R, CENTRE, REF, AXIS));
    const int tor = block.add(GCO_TORUS, create_torus(TORUS_FULL, big, small, CENTRE, REF, AXIS));
    for (double v : {0.0, 0.7, 2.0, 3.0, -1.0, -2.9}) {
        for (double off : {-0.5, 0.0, 0.8}) {
            for (double w : {-0.6, 0.0, 1.3}) {
                double p[3], q[3], res[9], uv[2] = {0, 0};
                const double c = std::cos(v), s = std::sin(v);
                const double vcyl = v < 0 ? v + 2 * PI : v;
                // Cylinder: radial offset off, height w.
                from_local((R + off) * c, (R + off) * s, w, p);
                from_local(R * c, R * s, w, q);
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), cyl, 1e-6, 0, 0, res, uv), 0);
                EXPECT_NEAR(uv[0], w, 1e-12);
                EXPECT_NEAR(uv[1], vcyl, 1e-12);
                expect_result(block, cyl, res, uv, q, 1e-12, "cylinder");
                // Cone: slant coordinate w, normal offset off (normal (cos a, -sin a) in rho, z).
                const double rho = R + w * std::sin(ang) + off * std::cos(ang);
                const double z = w * std::cos(ang) - off * std::sin(ang);
                from_local(rho * c, rho * s, z, p);
                const double rq = R + w * std::sin(ang);
                from_local(rq * c, rq * s, w * std::cos(ang), q);
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), con, 1e-6, 0, 0, res, uv), 0);
                EXPECT_NEAR(uv[0], w, 1e-12);
                EXPECT_NEAR(uv[1], v, 1e-12);
                expect_result(block, con, res, uv, q, 1e-12, "cone");
                // Sphere: latitude w, radius R + off.
                const double lat = w;
                from_local((R + off) * std::cos(lat) * c, (R + off) * std::cos(lat) * s,
                           (R + off) * std::sin(lat), p);
                from_local(R * std::cos(lat) * c, R * std::cos(lat) * s, R * std::sin(lat), q);
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), sph, 1e-6, 0, 0, res, uv), 0);
                EXPECT_NEAR(uv[0], lat, 1e-12);
                EXPECT_NEAR(uv[1], v, 1e-12);
                expect_result(block, sph, res, uv, q, 1e-12, "sphere");
                // Torus: tube angle w, tube radius small + off.
                const double tr = big + (small + off) * std::cos(w);
                from_local(tr * c, tr * s, (small + off) * std::sin(w), p);
                const double tq = big + small * std::cos(w);
                from_local(tq * c, tq * s, small * std::sin(w), q);
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), tor, 1e-6, 0, 0, res, uv), 0);
                EXPECT_NEAR(uv[0], w, 1e-12);
                EXPECT_NEAR(uv[1], v, 1e-12);
                expect_result(block, tor, res, uv, q, 1e-12, "torus");
            }
        }
    }
}

TEST(InvertPointOnAnalyticSurfaces, PlaneNeverFails)
{
    TestBlock block;
    const int pl = block.add(GCO_PLANE, create_plane(-1));
    for (double x : {-1e6, 0.0, 3.5}) {
        const double p[3] = {x, 2.0, -7.0}, q[3] = {x, 2.0, 0.0};
        double res[9], uv[2];
        ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), pl, 1e-6, 0, 0, res, uv), 0);
        EXPECT_DOUBLE_EQ(uv[0], x);
        EXPECT_DOUBLE_EQ(uv[1], 2.0);
        expect_result(block, pl, res, uv, q, 1e-9, "plane");
    }
}

TEST(InvertPointOnAnalyticSurfaces, PolesSeamsAndAxes)
{
    const double zaxis[3] = {0, 0, 1}, xaxis[3] = {1, 0, 0}, o[3] = {0, 0, 0};
    double res[9], uv[2];
    cylinder* cyl = create_cylinder(CYLINDER_FULL, 1.0, o, xaxis, zaxis);
    sphere* sph = create_sphere(SPHERE_FULL, 2.0, o, xaxis, zaxis);
    torus* tor = create_torus(TORUS_FULL, 3.0, 1.0, o, xaxis, zaxis);
    torus* spindle = create_torus(TORUS_FULL, 1.0, 3.0, o, xaxis, zaxis);
    struct Case { const char* what; double p[3]; double u, v; };
    // Cylinder seam: an angle of -1e-12 snaps to 0, -0.1 wraps to 2 pi - 0.1; the axis gives 0.
    const Case cyl_cases[] = {
        {"seam", {std::cos(-1e-12), std::sin(-1e-12), 0.5}, 0.5, 0.0},
        {"below seam", {std::cos(-0.1), std::sin(-0.1), 0.5}, 0.5, 2 * PI - 0.1},
        {"axis", {0, 0, 2.0}, 2.0, 0.0},
    };
    for (const Case& c : cyl_cases) {
        ASSERT_EQ(invert_point_on_cylinder(c.p, cyl, res, uv), 0);
        EXPECT_NEAR(uv[0], c.u, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v, 1e-12) << c.what;
    }
    // Sphere poles: latitude +- pi/2, longitude 0; negative y keeps a negative longitude.
    const Case sph_cases[] = {
        {"north pole", {0, 0, 5}, PI / 2, 0.0},
        {"south pole", {0, 0, -2}, -PI / 2, 0.0},
        {"negative y", {0, -2, 0}, 0.0, -PI / 2},
    };
    for (const Case& c : sph_cases) {
        ASSERT_EQ(invert_point_on_sphere(c.p, sph, res, uv), 0);
        EXPECT_NEAR(uv[0], c.u, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v, 1e-12) << c.what;
    }
    // Torus centre: u = pi (-pi below) when R >= r, 0 for a spindle torus.
    const double centre[3] = {0, 0, 0}, below[3] = {0, 0, -1e-9};
    ASSERT_EQ(invert_point_on_torus(centre, tor, res, uv), 0);
    EXPECT_DOUBLE_EQ(uv[0], PI);
    ASSERT_EQ(invert_point_on_torus(below, tor, res, uv), 0);
    EXPECT_DOUBLE_EQ(uv[0], -PI);
    ASSERT_EQ(invert_point_on_torus(centre, spindle, res, uv), 0);
    EXPECT_DOUBLE_EQ(uv[0], 0.0);
    // Cone apex (the degenerate circle): v = 0 and u the slant distance to the apex; a point
    // on the axis beyond it keeps v = 0.
    cone* con = create_cone(CONE_FULL, 2.0, 0.4, o, xaxis, zaxis);
    const double apex[3] = {0, 0, -2.0 / std::tan(0.4)};
    ASSERT_EQ(invert_point_on_cone(apex, con, res, uv), 0);
    EXPECT_NEAR(uv[0], -2.0 / std::sin(0.4), 1e-12);
    EXPECT_DOUBLE_EQ(uv[1], 0.0);
    EXPECT_LT(dist3(res, apex), 1e-12);
    free_record(GCO_CONE, con);
    // A degenerate frame (axis parallel to the reference axis) cannot be inverted.
    cyl->ref_axis[0] = 0;
    cyl->ref_axis[2] = 1;
    const double p[3] = {1, 0, 0};
    EXPECT_EQ(invert_point_on_cylinder(p, cyl, res, uv), -1);
    free_record(GCO_CYLINDER, cyl);
    free_record(GCO_SPHERE, sph);
    free_record(GCO_TORUS, tor);
    free_record(GCO_TORUS, spindle);
}

TEST(InvertPointOnAnalyticSurfaces, NegativeRadiiTorusRoundTrips)
{
    const double zaxis[3] = {0, 0, 1}, xaxis[3] = {1, 0, 0}, o[3] = {0, 0, 0};
    const double radii[][2] = {{4.0, -1.0}, {-4.0, 1.0}, {-4.0, -1.0}};
    for (const auto& rr : radii) {
        torus* t = create_torus(TORUS_FULL, rr[0], rr[1], o, xaxis, zaxis);
        for (double u : {0.3, 2.0, -2.5})
            for (double v : {0.1, 1.9, -2.2}) {
                const double in[2] = {u, v};
                double p[3], res[9], uv[2];
                ASSERT_EQ(eval_torus_points(t, 1, in, p), 0);
                ASSERT_EQ(invert_point_on_torus(p, t, res, uv), 0);
                EXPECT_LT(dist3(res, p), 1e-12) << rr[0] << " " << rr[1] << " " << u << " " << v;
                // Same angles modulo a full turn.
                EXPECT_NEAR(std::remainder(uv[0] - u, 2 * PI), 0.0, 1e-12);
                EXPECT_NEAR(std::remainder(uv[1] - v, 2 * PI), 0.0, 1e-12);
            }
        free_record(GCO_TORUS, t);
    }
}

TEST(InvertPointOnGcoSurface, UnsupportedTypeIsReported)
{
    TestBlock block;
    const double c[3] = {0, 0, 0};
    const int arc = block.add(GCO_CONIC, make_arc(c, 1.0, 0, PI));
    const double p[3] = {1, 0, 0};
    double res[9], uv[2] = {0, 0};
    ProgressCapture capture;
    EXPECT_EQ(invert_point_on_gco_surface(p, block.entries(), arc, 1e-6, 0, 0, res, uv), -1);
    EXPECT_EQ(capture.text(), "Unsupported surface for normal evaluation type 2\n");
}

// The iso-curve walk on a surface of revolution of a circle (a torus R 3, r 1 about z): the
// foot of a point off the surface is the torus's closed-form foot.
TEST(InvertPointOnGcoSurface, IsoCurveWalkFindsTheFootOnASweptTorus)
{
    TestBlock block;
    const double tube_centre[3] = {3, 0, 0}, normal_y[3] = {0, -1, 0}, xaxis[3] = {1, 0, 0};
    string* axis = make_string({0, 0, 0, 0, 0, 5});
    conic* tube = make_arc(tube_centre, 1.0, 0.0, 2 * PI, xaxis, normal_y);
    generator* g = make_generator(GCO_CONIC, tube);
    free_record(GCO_CONIC, tube);
    const int id = block.add(GCO_SREVOLUTION,
                             create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    const double tol = 1e-6;
    for (double u : {0.4, 2.0, 4.0})
        for (double v : {0.5, 2.5, 5.5})
            for (double off : {0.0, 0.3}) {
                const double rho = 3 + (1 + off) * std::cos(u), rq = 3 + std::cos(u);
                const double p[3] = {rho * std::cos(v), rho * std::sin(v), (1 + off) * std::sin(u)};
                const double q[3] = {rq * std::cos(v), rq * std::sin(v), std::sin(u)};
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, tol, 0, 0, res, uv), 0)
                    << u << " " << v << " " << off;
                expect_result(block, id, res, uv, q, 1e-4, "srevolution torus");
                EXPECT_NEAR(dist3(res, p), off, 1e-6);
                // With a start guess near the answer.
                double uv2[2] = {u + 0.1, v - 0.1};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, tol, 1, 0, res, uv2), 0);
                expect_result(block, id, res, uv2, q, 1e-4, "srevolution torus from guess");
            }
}

// The iso-curve walk on a tabulated cylinder (a unit circle about (1, 2) swept along z from
// 3 to 7): the foot of an off-surface point is the radial foot at the same height.
TEST(InvertPointOnGcoSurface, IsoCurveWalkFindsTheFootOnATabulatedCylinder)
{
    TestBlock block;
    const double zero[3] = {0, 0, 0};
    conic* circle = make_arc(zero, 1.0, 0.0, 2 * PI);
    string* dir = make_string({1, 2, 3, 1, 2, 7});
    const int id = block.add(GCO_TCYLINDER, create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING,
                                                             &dir, GCO_CONIC, &circle));
    free_conic(&circle);
    free_string(&dir);
    for (double a : {0.3, 2.0, 5.0})
        for (double h : {3.5, 6.0})
            for (double off : {0.0, 0.4}) {
                const double p[3] = {1 + (1 + off) * std::cos(a), 2 + (1 + off) * std::sin(a), h};
                const double q[3] = {1 + std::cos(a), 2 + std::sin(a), h};
                double res[9], uv[2] = {0, 0};
                ASSERT_EQ(invert_point_on_gco_surface(p, block.entries(), id, 1e-6, 0, 0, res, uv), 0)
                    << a << " " << h << " " << off;
                expect_result(block, id, res, uv, q, 1e-4, "tcylinder");
            }
}

} // namespace
