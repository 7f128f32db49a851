/*
 * Compares the surface evaluators with closed forms for analytic, swept and B-spline surfaces, and
 * pins their refusals. A test puts a surface record into a TestBlock, gets back an id, and passes
 * the block's entries with that id to the evaluators. Parameters go in as interleaved (u, v)
 * pairs. The point evaluator writes three doubles per pair and the derivative evaluator nine: the
 * point, then the u derivative, then the v derivative. Failing calls return -1, and some tests
 * also check the untouched output or the progress text.
 */
#include "geom/eval/base/surface_eval.h"

#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

const double ZAXIS[3] = {0, 0, 1}, XAXIS[3] = {1, 0, 0}, CENTRE[3] = {1, -2, 3};

// Closed forms of the analytic surfaces on the frame X = x, Y = y, A = z at CENTRE.
struct AnalyticCase {
    const char* name;
    int type;
    // Builds a new record at each call; the void pointer lets one table hold different record
    // types, with type telling the block which one it is.
    std::function<void*()> make;
    // Writes the expected point to p and the expected u and v derivatives to su and sv.
    std::function<void(double u, double v, double* p, double* su, double* sv)> exact;
};

// The lambdas capture by value because they are called after this function has returned and its
// local radii are gone.
std::vector<AnalyticCase> analytic_cases()
{
    const double r = 2.0, cone_a = 0.4, big = 5.0, small = 1.5;
    return {
        {"cylinder", GCO_CYLINDER,
         [=] { return (void*)create_cylinder(CYLINDER_FULL, r, CENTRE, XAXIS, ZAXIS); },
         [=](double u, double v, double* p, double* su, double* sv) {
             // Here u is the height along the axis and v the angle from the x axis, so (0, 0)
             // gives (1 + 2, -2, 3) = (3, -2, 3).
             double q[3] = {CENTRE[0] + r * std::cos(v), CENTRE[1] + r * std::sin(v), CENTRE[2] + u};
             double a[3] = {0, 0, 1}, b[3] = {-r * std::sin(v), r * std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"cone", GCO_CONE,
         [=] { return (void*)create_cone(CONE_FULL, r, cone_a, CENTRE, XAXIS, ZAXIS); },
         [=](double u, double v, double* p, double* su, double* sv) {
             // The cone's u runs along the slanted side, not along the axis: the radius grows by
             // sin(cone_a) and the height by cos(cone_a) per unit. The u derivative therefore has
             // length 1. The radius is r at u = 0.
             double rho = r + u * std::sin(cone_a);
             double q[3] = {CENTRE[0] + rho * std::cos(v), CENTRE[1] + rho * std::sin(v), CENTRE[2] + u * std::cos(cone_a)};
             double a[3] = {std::sin(cone_a) * std::cos(v), std::sin(cone_a) * std::sin(v), std::cos(cone_a)};
             double b[3] = {-rho * std::sin(v), rho * std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"sphere", GCO_SPHERE,
         [=] { return (void*)create_sphere(SPHERE_FULL, r, CENTRE, XAXIS, ZAXIS); },
         [=](double u, double v, double* p, double* su, double* sv) {
             // On the sphere u is the latitude and v the longitude, so the v derivative shrinks
             // with cos u and vanishes at the poles.
             double q[3] = {CENTRE[0] + r * std::cos(u) * std::cos(v), CENTRE[1] + r * std::cos(u) * std::sin(v),
                            CENTRE[2] + r * std::sin(u)};
             double a[3] = {-r * std::sin(u) * std::cos(v), -r * std::sin(u) * std::sin(v), r * std::cos(u)};
             double b[3] = {-r * std::cos(u) * std::sin(v), r * std::cos(u) * std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"torus", GCO_TORUS,
         [=] { return (void*)create_torus(TORUS_FULL, big, small, CENTRE, XAXIS, ZAXIS); },
         [=](double u, double v, double* p, double* su, double* sv) {
             // On the torus u runs round the tube and v round the axis. The distance from the axis
             // is 5 + 1.5 = 6.5 at u = 0 and falls to 5 at u = PI / 2.
             double rho = big + small * std::cos(u);
             double q[3] = {CENTRE[0] + rho * std::cos(v), CENTRE[1] + rho * std::sin(v), CENTRE[2] + small * std::sin(u)};
             double a[3] = {-small * std::sin(u) * std::cos(v), -small * std::sin(u) * std::sin(v), small * std::cos(u)};
             double b[3] = {-rho * std::sin(v), rho * std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
    };
}

// Five (u, v) pairs. They include negative values, an angle beyond half a turn, and u = PI / 2,
// which is the pole of the sphere.
const double UV[] = {0.0, 0.0, 0.3, 1.1, -0.7, 2.5, 1.2, -4.0, PI / 2, PI};
const int NUV = 5;

void expect_points_and_derivs(TestBlock& block, int id,
                              const std::function<void(double, double, double*, double*, double*)>& exact,
                              const char* name)
{
    double pts[3 * NUV], ders[9 * NUV];
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next
    // surface. That is why each message carries the surface name.
    ASSERT_EQ(eval_gco_surface_points(block.entries(), id, NUV, UV, pts), 0) << name;
    ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, NUV, UV, ders), 0) << name;
    for (int i = 0; i < NUV; i++) {
        double p[3], su[3], sv[3];
        exact(UV[2 * i], UV[2 * i + 1], p, su, sv);
        for (int k = 0; k < 3; k++) {
            // The point is checked from both evaluators, so the two code paths cannot drift apart
            // unnoticed.
            EXPECT_TRUE(near_rel(pts[3 * i + k], p[k])) << name << " point " << i << " " << k;
            EXPECT_TRUE(near_rel(ders[9 * i + k], p[k])) << name << " point " << i << " " << k;
            EXPECT_TRUE(near_rel(ders[9 * i + 3 + k], su[k])) << name << " du " << i << " " << k;
            EXPECT_TRUE(near_rel(ders[9 * i + 6 + k], sv[k])) << name << " dv " << i << " " << k;
        }
    }
}

} // namespace

TEST(SurfaceEval, AnalyticSurfacesAgainstClosedForms)
{
    for (const AnalyticCase& c : analytic_cases()) {
        // A fresh block for each surface keeps the cases independent of one another.
        TestBlock block;
        int id = block.add(c.type, c.make());
        expect_points_and_derivs(block, id, c.exact, c.name);
    }
}

TEST(SurfaceEval, TiltedSphereKeepsItsGeometry)
{
    // A sphere about a tilted axis: every point lies at the radius, the latitude is measured
    // along the axis and the derivatives are orthogonal with lengths R and R cos u.
    const double axis[3] = {1, 1, 1}, ref[3] = {1, -1, 0}, centre[3] = {4, 5, 6};
    TestBlock block;
    // The axis and the reference direction are not of unit length (sqrt(3) and sqrt(2)), so the
    // expected lengths below hold only if they get normalised on the way.
    int id = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 3.0, centre, ref, axis));
    double ders[9 * NUV];
    ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, NUV, UV, ders), 0);
    const double s3 = 1 / std::sqrt(3.0);
    for (int i = 0; i < NUV; i++) {
        const double* o = ders + 9 * i;
        double d[3] = {o[0] - centre[0], o[1] - centre[1], o[2] - centre[2]};
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 3.0, 1e-12);
        // The offset from the centre projected on the unit axis is the height above the equator, 3
        // sin u.
        EXPECT_NEAR((d[0] + d[1] + d[2]) * s3, 3.0 * std::sin(UV[2 * i]), 1e-12);
        EXPECT_NEAR(o[3] * o[6] + o[4] * o[7] + o[5] * o[8], 0.0, 1e-12);
        EXPECT_NEAR(std::sqrt(o[3] * o[3] + o[4] * o[4] + o[5] * o[5]), 3.0, 1e-12);
        // The length must be compared with the absolute value, as cos u turns negative for a
        // latitude beyond a quarter turn.
        EXPECT_NEAR(std::sqrt(o[6] * o[6] + o[7] * o[7] + o[8] * o[8]), 3.0 * std::fabs(std::cos(UV[2 * i])), 1e-12);
    }
}

TEST(SurfaceEval, DegenerateAnalyticFrameFails)
{
    TestBlock block;
    cylinder* c = create_cylinder(CYLINDER_SHORT, 1.0, CENTRE);
    // The record is spoilt after creation: with the reference axis along the cylinder axis there
    // is no direction left from which to measure the angle.
    c->ref_axis[0] = 0;
    c->ref_axis[2] = 1;   // parallel to the axis
    int id = block.add(GCO_CYLINDER, c);
    double out[9] = {7};
    // The count is 0 here, so the frame is checked even when there is no point to evaluate.
    EXPECT_EQ(eval_gco_surface_points(block.entries(), id, 0, UV, out), -1);
    EXPECT_EQ(eval_surface_point_derivs(block.entries(), id, 1, UV, out), -1);
    // The marker 7 shows that the refused calls wrote nothing to the first output value.
    EXPECT_EQ(out[0], 7);
    // A face is not a surface that can be evaluated; its entry, here with a null record, gives -1.
    int face = block.add(GCO_FACE, nullptr);
    EXPECT_EQ(eval_gco_surface_points(block.entries(), face, 1, UV, out), -1);
}

TEST(SurfaceEval, PlaneUsesItsFrameAsStored)
{
    const double org[3] = {1, 2, 3}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
    TestBlock block;
    int id = block.add(GCO_PLANE, create_plane(PLANE_FRAME, 1.0, 0.0, 0.0, -1.0, org, u, v));
    const double uv[2] = {2, -3};
    double d[9];
    // The point is origin + 2u - 3v = (1, 2 + 2, 3 - 3) = (1, 4, 0), and the derivatives are the
    // stored u and v vectors themselves.
    ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv, d), 0);
    EXPECT_VEC3_NEAR(d, 1, 4, 0);
    EXPECT_VEC3_NEAR(d + 3, 0, 1, 0);
    EXPECT_VEC3_NEAR(d + 6, 0, 0, 1);
}

TEST(SurfaceEval, SweptSurfacesAgainstClosedForms)
{
    TestBlock block;
    // Tabulated cylinder: unit circle about the origin swept from (1, 2, 3) to (1, 2, 7) over
    // v in [0, 2]; the directrix's first point shifts the generator.
    const double zero[3] = {0, 0, 0};
    // The circle starts about the origin, so the shift by (1, 2, 3) in the expected point can come
    // only from the directrix.
    conic* circle = make_arc(zero, 1.0, 0.0, 2 * PI);
    string* dir = make_string({1, 2, 3, 1, 2, 7});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 2.0, GCO_STRING, &dir, GCO_CONIC, &circle);
    int tid = block.add(GCO_TCYLINDER, t);
    // Surface of revolution of the segment (1, 0, 0)-(1, 0, 1) about the z axis: a cylinder.
    string* axis = make_string({0, 0, 0, 0, 0, 5});
    string* seg = make_string({1, 0, 0, 1, 0, 1});
    generator* g = make_generator(GCO_STRING, seg);
    // Only the line of the axis counts, not its length of 5: the closed forms below contain no
    // such factor. The same axis string also serves the torus.
    srevolution* sr = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g);
    int sid = block.add(GCO_SREVOLUTION, sr);
    // Surface of revolution of a circle of radius 1 centred at (3, 0, 0) in the xz plane about
    // z: a torus with R 3 and r 1 (generator angle = tube angle).
    const double tube_centre[3] = {3, 0, 0}, normal_y[3] = {0, -1, 0};
    // The normal is -y so that the circle's second direction, normal cross x, is +z and the tube
    // angle climbs from x towards z. With +y the z coordinate would change sign.
    conic* tube = make_arc(tube_centre, 1.0, 0.0, 2 * PI, XAXIS, normal_y);
    generator* tg = make_generator(GCO_CONIC, tube);
    srevolution* tor = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &tg);
    int torid = block.add(GCO_SREVOLUTION, tor);
    // Ruled surface between (0,0,0)-(2,0,0) and (0,3,1)-(2,3,1) joined end to end (jdir 1).
    string* c1 = make_string({0, 0, 0, 2, 0, 0});
    string* c2 = make_string({0, 3, 1, 2, 3, 1});
    generator* g1 = make_generator(GCO_STRING, c1);
    generator* g2 = make_generator(GCO_STRING, c2);
    // The corners are listed as start of curve 1, start of curve 2, end of curve 1, end of curve
    // 2.
    string* corners = make_string({0, 0, 0, 0, 3, 1, 2, 0, 0, 2, 3, 1});
    rsurface* rs = create_rsurface(RSURFACE_CURVES, 1, 0, 0.0, 0.0, &corners, &g1, &g2);
    int rid = block.add(GCO_RSURFACE, rs);

    struct Case {
        const char* name;
        int id;
        std::function<void(double, double, double*, double*, double*)> exact;
    };
    const Case cases[] = {
        {"tcylinder", tid, [](double u, double v, double* p, double* su, double* sv) {
             // The directrix is 4 long and is covered while v runs from 0 to 2, so z rises by 2
             // per unit: v = 0.5 gives z = 4.
             double q[3] = {std::cos(u) + 1, std::sin(u) + 2, 3 + 2 * v}, a[3] = {-std::sin(u), std::cos(u), 0}, b[3] = {0, 0, 2};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"srevolution", sid, [](double u, double v, double* p, double* su, double* sv) {
             double q[3] = {std::cos(v), std::sin(v), u}, a[3] = {0, 0, 1}, b[3] = {-std::sin(v), std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"srev torus", torid, [](double u, double v, double* p, double* su, double* sv) {
             double rho = 3 + std::cos(u);
             double q[3] = {rho * std::cos(v), rho * std::sin(v), std::sin(u)};
             double a[3] = {-std::sin(u) * std::cos(v), -std::sin(u) * std::sin(v), std::cos(u)};
             double b[3] = {-rho * std::sin(v), rho * std::cos(v), 0};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
        {"rsurface", rid, [](double u, double v, double* p, double* su, double* sv) {
             // curve 1 at 1 - u, curve 2 at u; tangents per unit of each string's own parameter.
             double q[3] = {2 * (1 - u) + v * (2 * u - 2 * (1 - u)), 3 * v, v};
             // The expected u derivative is the tangent in the strings' own direction, (2, 0, 0)
             // for both curves, although curve 1 is read at 1 - u. The v derivative is the point
             // on curve 2 less the point on curve 1. At (0.25, 0.5) these points have x = 0.5 and
             // 1.5, so the surface point has x = 1.
             double a[3] = {2, 0, 0}, b[3] = {2 * u - 2 * (1 - u), 3, 1};
             for (int k = 0; k < 3; k++) { p[k] = q[k]; su[k] = a[k]; sv[k] = b[k]; }
         }},
    };
    // The last v of 1.9 is beyond the second curve of the ruled surface, which must go on in a
    // straight line: at u = 0.6, x = 0.8 + 1.9 * 0.4 = 1.56.
    const double uv[] = {0.0, 0.0, 0.25, 0.5, 0.8, 1.0, 0.6, 1.9};
    for (const Case& c : cases) {
        double pts[12], ders[36];
        ASSERT_EQ(eval_gco_surface_points(block.entries(), c.id, 4, uv, pts), 0) << c.name;
        ASSERT_EQ(eval_surface_point_derivs(block.entries(), c.id, 4, uv, ders), 0) << c.name;
        for (int i = 0; i < 4; i++) {
            double p[3], su[3], sv[3];
            c.exact(uv[2 * i], uv[2 * i + 1], p, su, sv);
            for (int k = 0; k < 3; k++) {
                EXPECT_TRUE(near_rel(pts[3 * i + k], p[k])) << c.name << " " << i << " " << pts[3 * i + k] << " " << p[k];
                EXPECT_TRUE(near_rel(ders[9 * i + k], p[k])) << c.name << " " << i;
                EXPECT_TRUE(near_rel(ders[9 * i + 3 + k], su[k])) << c.name << " du " << i << " " << ders[9 * i + 3 + k] << " " << su[k];
                EXPECT_TRUE(near_rel(ders[9 * i + 6 + k], sv[k])) << c.name << " dv " << i;
            }
        }
    }
    // The test frees the defining curves itself, after the last evaluation. A generator and the
    // curve it was made from are freed separately, and the axis used by two surfaces is freed
    // once.
    free_conic(&circle);
    free_string(&dir);
    free_string(&axis);
    free_string(&seg);
    free_generator(&g);
    free_conic(&tube);
    free_generator(&tg);
    free_string(&c1);
    free_string(&c2);
    free_generator(&g1);
    free_generator(&g2);
    free_string(&corners);
}

TEST(SurfaceEval, SweptSurfaceDefinitionErrors)
{
    // The capture has to exist before the calls, as the text is read back from it afterwards.
    ProgressCapture capture;
    TestBlock block;
    const double zero[3] = {0, 0, 0};
    conic* circle = make_arc(zero, 1.0, 0.0, 2 * PI);
    // Three points make the directrix more than one straight segment, which is refused; the circle
    // is valid, so the directrix alone causes the failure.
    string* dir = make_string({0, 0, 0, 0, 0, 1, 0, 0, 2});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &circle);
    int id = block.add(GCO_TCYLINDER, t);
    double out[27];
    EXPECT_EQ(eval_gco_surface_points(block.entries(), id, 1, UV, out), -1);
    EXPECT_EQ(eval_surface_point_derivs(block.entries(), id, 1, UV, out), -1);
    std::string text = capture.text();
    EXPECT_NE(text.find("  Tcyl unsupported directrix definition nsegs 1 nlocs 3\n"), std::string::npos) << text;
    free_conic(&circle);
    free_string(&dir);
}

TEST(SurfaceEval, BsplineSurfaces)
{
    // Bilinear patch over [0, 1]^2 reproduces (u, v, u v); with every weight 1 the rational
    // form gives the same; form 's' of a cubic with 5 columns runs over u in [0, 2].
    const std::vector<double> bilinear = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    TestBlock block;
    int poly = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, bilinear, {0, 1}, {0, 1}, 0));
    int rat = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, bilinear, {0, 1}, {0, 1}, 1));
    const double uv[] = {0.25, 0.5, 1.0, 0.0, 0.7, 0.9};
    // For (0.25, 0.5) the point is (0.25, 0.5, 0.125), with derivatives (1, 0, 0.5) and (0, 1,
    // 0.25).
    for (int id : {poly, rat}) {
        double d[27];
        ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 3, uv, d), 0);
        for (int i = 0; i < 3; i++) {
            double u = uv[2 * i], v = uv[2 * i + 1];
            EXPECT_VEC3_NEAR(d + 9 * i, u, v, u * v);
            EXPECT_VEC3_NEAR(d + 9 * i + 3, 1, 0, v);
            EXPECT_VEC3_NEAR(d + 9 * i + 6, 0, 1, u);
        }
    }

    // Linear precision along u in form 's': poles at the Greville abscissae of the uniform
    // cubic knots 0 0 0 0 1 2 2 2 2 give x = u.
    const double greville[5] = {0, 1.0 / 3, 1, 5.0 / 3, 2};
    // Each abscissa is the mean of three successive knots, leaving out the outermost ones: (0 + 0
    // + 1) / 3 = 1/3, then (0 + 1 + 2) / 3 = 1. In the net u varies fastest, five poles to a row.
    std::vector<double> net;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 5; c++)
            net.insert(net.end(), {greville[c], (double)r, 0, 1});
    // No knots are passed for this form. The pointer s is kept because the test later switches
    // uclosed through it on the record the block already holds.
    psurface* s = make_psurface('s', 3, 1, 5, 2, net, {}, {}, 0);
    int sid = block.add(GCO_PSURFACE, s);
    // The upper end u = 2 belongs to the range and must give the last pole column.
    const double end_uv[2] = {2.0, 0.5};
    double p[3];
    ASSERT_EQ(eval_gco_surface_points(block.entries(), sid, 1, end_uv, p), 0);
    EXPECT_VEC3_NEAR(p, 2, 0.5, 0);

    // Closed in u: a parameter a quarter period beyond the end wraps.
    s->uclosed = 1;
    // The period is 2, so u = 2.5 must give the same point as u = 0.5, the second pair.
    const double wrap_uv[4] = {2.5, 0.5, 0.5, 0.5};
    double w[6];
    ASSERT_EQ(eval_gco_surface_points(block.entries(), sid, 2, wrap_uv, w), 0);
    EXPECT_VEC3_NEAR(w, w[3], w[4], w[5]);
    // The direction must be open again, or the parameter far outside would meet the closed case.
    s->uclosed = 0;

    // Far outside an open direction: both messages with the u limits.
    ProgressCapture capture;
    const double far_uv[2] = {7.0, 0.5};
    EXPECT_EQ(eval_gco_surface_points(block.entries(), sid, 1, far_uv, p), -1);
    std::string text = capture.text();
    EXPECT_NE(text.find("  Failure to evaluate u basis values for u = 7.000000, v = 0.500000 on nsurface\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  u limits for surface are 0.000000, 2.000000\n"), std::string::npos);
}

TEST(SurfaceEval, HighDegreeBasisIsSizedFromTheDegree)
{
    // A Bezier surface of degree 60 in u with poles evenly spaced along x reproduces x = u.
    const int du = 60, ncols = du + 1;
    std::vector<double> net;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < ncols; c++)
            net.insert(net.end(), {c / (double)du, (double)r, 0, 1});
    TestBlock block;
    int id = block.add(GCO_PSURFACE, make_psurface('z', du, 1, ncols, 2, net, {}, {}, 0));
    // The second pair is the far corner, so its point starts at d[9], after the nine values of the
    // first.
    const double uv[4] = {0.37, 0.25, 1.0, 1.0};
    double d[18];
    ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 2, uv, d), 0);
    EXPECT_NEAR(d[0], 0.37, 1e-12);
    EXPECT_NEAR(d[1], 0.25, 1e-12);
    EXPECT_NEAR(d[3], 1.0, 1e-9);
    EXPECT_NEAR(d[9], 1.0, 1e-12);
}
