#include "geom/eval/ranges/iso_curves.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

namespace {

const double C0[3] = {1, 2, 3}, ZA[3] = {0, 0.6, 0.8}, XA[3] = {1, 0, 0};

// Evaluates a curve record of the given type at a native parameter.
void curve_point(int type, void* curve, double t, double* p)
{
    generator g{GCO_GENERATOR_CODE, type, curve};
    ASSERT_EQ(eval_generator_curve(&g, 1, &t, 0, p), 0);
}

void free_curve(int type, void* c)
{
    free_record(type, c);
}

// The iso curve of direction dir at `fixed` passes through the surface points at the given
// running parameters, its own native parameter mapping to the running one by `to_curve`.
void expect_iso_on_surface(TestBlock& block, int id, int dir, double fixed,
                           const std::vector<double>& running,
                           const std::function<double(double)>& to_curve, const char* name)
{
    int type = 0;
    void* curve = nullptr;
    ASSERT_EQ(get_surface_iso_curve(block.entries(), id, dir, fixed, 0, &type, &curve), 0) << name;
    for (double r : running) {
        double uv[2] = {dir == 1 ? fixed : r, dir == 1 ? r : fixed};
        double s[3], c[3];
        ASSERT_EQ(eval_gco_surface_points(block.entries(), id, 1, uv, s), 0);
        curve_point(type, curve, to_curve(r), c);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c[k], s[k], 1e-12 * (1 + std::fabs(s[k]))) << name << " at " << r;
    }
    free_curve(type, curve);
}

} // namespace

TEST(IsoCurves, AnalyticSurfaces)
{
    TestBlock block;
    int cy = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, C0, XA, ZA));
    int co = block.add(GCO_CONE, create_cone(CONE_FULL, 2.0, 0.4, C0, XA, ZA));
    int sp = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 3.0, C0, XA, ZA));
    int to = block.add(GCO_TORUS, create_torus(TORUS_FULL, 5.0, 1.5, C0, XA, ZA));
    auto same = [](double r) { return r; };
    const std::vector<double> angles = {0.0, 1.0, 2.5, 4.0};
    for (int id : {cy, co, sp, to})
        expect_iso_on_surface(block, id, 1, 0.7, angles, same, "fixed u");
    // Fixed v: strings run over 0..1 of the axial parameter; arcs take the surface's u.
    const std::vector<double> axial = {0.0, 0.5, 1.0};
    expect_iso_on_surface(block, cy, 2, 1.2, axial, same, "cylinder fixed v");
    expect_iso_on_surface(block, co, 2, 1.2, axial, same, "cone fixed v");
    expect_iso_on_surface(block, sp, 2, 1.2, {-1.2, 0.0, 0.9}, same, "sphere meridian");
    expect_iso_on_surface(block, to, 2, 1.2, {0.0, 2.0, 5.0}, same, "torus tube");

    // The cylinder's fixed-v string at flag 1, 0.25 is the unit segment at angle pi / 2.
    int type;
    void* curve;
    const double zero[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    int plain = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 1.0, zero, XA, z));
    ASSERT_EQ(get_surface_iso_curve(block.entries(), plain, 2, 0.25, 1, &type, &curve), 0);
    ASSERT_EQ(type, GCO_STRING);
    const string* s = (const string*)curve;
    EXPECT_VEC3_NEAR(s->sections[0].points[0], 0, 1, 0);
    EXPECT_VEC3_NEAR(s->sections[0].points[1], 0, 1, 1);
    free_curve(type, curve);
    // A cone circle beyond the apex keeps a positive radius.
    ASSERT_EQ(get_surface_iso_curve(block.entries(), co, 1, -20.0, 0, &type, &curve), 0);
    EXPECT_NEAR(((conic*)curve)->hmajor, std::fabs(2.0 - 20.0 * std::sin(0.4)), 1e-12);
    free_curve(type, curve);
    int pl = block.add(GCO_PLANE, create_plane(0));
    EXPECT_EQ(get_surface_iso_curve(block.entries(), pl, 1, 0.0, 0, &type, &curve), -1);
}

TEST(IsoCurves, SweptSurfaces)
{
    TestBlock block;
    string* axis = make_string({0, 0, 0, 0, 1, 1});
    const double zero[3] = {0, 0, 0}, tube_x[3] = {1, 0, 0}, tube_n[3] = {0, 0, 1};
    const double tube_c[3] = {3, 0, 0};
    conic* tube = make_arc(tube_c, 1.0, 0.0, 2 * PI, tube_x, tube_n);
    pcurve* wave = make_nurbs(2, {1, 0, 0, 1, 2, 1, 0, 0.7, 3, 0, 1, 1, 2, -1, 2, 1}, {0, 0, 1, 2, 2}, 1);
    generator* gc = make_generator(GCO_CONIC, tube);
    generator* gp = make_generator(GCO_PCURVE, wave);
    int srev_conic = block.add(GCO_SREVOLUTION, create_srevolution(SREVOLUTION_CURVES, 0.0, 5.0, &axis, &gc));
    int srev_pcurve = block.add(GCO_SREVOLUTION, create_srevolution(SREVOLUTION_CURVES, 0.0, 5.0, &axis, &gp));
    string* dir = make_string({1, 2, 3, 1, 5, 7});
    int tcyl = block.add(GCO_TCYLINDER, create_tcylinder(TCYLINDER_CURVES, 0.0, 2.0, GCO_STRING, &dir, GCO_PCURVE, &wave));
    string* c1 = make_string({0, 0, 0, 2, 0, 0});
    generator* g1 = make_generator(GCO_STRING, c1);
    generator* g2 = make_generator(GCO_CONIC, tube);
    int rs = block.add(GCO_RSURFACE, create_rsurface(RSURFACE_CURVES, 1, 0, 0.0, 0.0, &axis, &g1, &g2));

    auto same = [](double r) { return r; };
    expect_iso_on_surface(block, srev_conic, 1, 0.8, {0.0, 1.0, 4.5}, same, "srev circle");
    expect_iso_on_surface(block, srev_pcurve, 1, 1.3, {0.0, 1.0, 4.5}, same, "srev circle (pcurve)");
    expect_iso_on_surface(block, srev_conic, 2, 2.2, {0.0, 2.0, 5.5}, same, "srev rotated conic");
    expect_iso_on_surface(block, srev_pcurve, 2, 2.2, {0.0, 0.6, 2.0}, same, "srev rotated pcurve");
    expect_iso_on_surface(block, tcyl, 2, 0.5, {0.0, 0.6, 2.0}, same, "tcyl moved generator");
    expect_iso_on_surface(block, tcyl, 1, 0.6, {0.0, 1.0, 2.0}, [](double v) { return v / 2.0; }, "tcyl string");
    expect_iso_on_surface(block, rs, 1, 0.3, {0.0, 0.4, 1.0}, same, "ruling");
    // Fixed v between a segment and a circle: a pcurve from the surface's u = 0 edge to its
    // u = 1 edge (inside, the circle's rational parameter replaces its angle).
    int type;
    void* curve;
    ASSERT_EQ(get_surface_iso_curve(block.entries(), rs, 2, 0.3, 0, &type, &curve), 0);
    EXPECT_EQ(type, GCO_PCURVE);
    for (double u : {0.0, 1.0}) {
        const double uv[2] = {u, 0.3};
        double s[3], c[3];
        ASSERT_EQ(eval_gco_surface_points(block.entries(), rs, 1, uv, s), 0);
        curve_point(type, curve, u, c);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c[k], s[k], 1e-12) << u;
    }
    free_curve(type, curve);

    free_generator(&gc);
    free_generator(&gp);
    free_generator(&g1);
    free_generator(&g2);
    free_string(&axis);
    free_string(&dir);
    free_string(&c1);
    free_conic(&tube);
    free_pcurve(&wave);
    (void)zero;
}

TEST(IsoCurves, BsplineSurfaces)
{
    std::vector<double> net;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++)
            net.insert(net.end(), {(double)c, (double)r, std::sin(c + 0.3 * r), 1.0 + 0.25 * ((r + c) % 3)});
    TestBlock block;
    int n = block.add(GCO_PSURFACE, make_psurface('n', 3, 2, 5, 4, net, {2, 2, 2, 4, 6, 6, 6}, {0, 0, 1, 3, 3}, 1));
    int s = block.add(GCO_PSURFACE, make_psurface('s', 3, 2, 5, 4, net, {}, {}, 1));
    expect_iso_on_surface(block, n, 1, 3.1, {0.0, 0.5, 2.0, 3.0}, [](double r) { return r; }, "nurbs fixed u");
    expect_iso_on_surface(block, n, 2, 0.4, {2.0, 3.3, 6.0}, [](double r) { return r; }, "nurbs fixed v");
    expect_iso_on_surface(block, s, 1, 0.7, {0.0, 1.5, 2.0}, [](double r) { return r; }, "uniform fixed u");
    expect_iso_on_surface(block, s, 2, 1.2, {0.0, 1.1, 2.0}, [](double r) { return r; }, "uniform fixed v");
    // Flag 1: a fraction of the knot range (u from 2 to 6: 0.5 is u = 4); the end of the range
    // gives the boundary poles exactly.
    pcurve* c = nullptr;
    ASSERT_EQ(get_nsurface_iso_pcurve((const psurface*)block.entries()[n].data, 1, 1.0, 1, &c), 0);
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(c->points[r][k] + c->origin[k], net[(r * 5 + 4) * 4 + k]);
    free_pcurve(&c);
}

TEST(PsurfaceNet, KnotInsertionKeepsTheSurface)
{
    std::vector<double> xyz, w;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++) {
            xyz.insert(xyz.end(), {(double)c, (double)r, std::cos(c - r * 0.5)});
            w.push_back(1.0 + 0.3 * ((r * 5 + c) % 4));
        }
    std::vector<double> uknots = {0, 0, 0, 1, 2, 2, 2}, vknots = {0, 0, 1, 2, 2};
    auto surface_from = [](const std::vector<double>& xyz, const std::vector<double>& w, int nu, int nv,
                           const std::vector<double>& uk, const std::vector<double>& vk) {
        std::vector<double> poles;
        for (int i = 0; i < nu * nv; i++)
            poles.insert(poles.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], w[i]});
        return make_psurface('n', 3, 2, nu, nv, poles, uk, vk, 1);
    };
    psurface* before = surface_from(xyz, w, 5, 4, uknots, vknots);
    int nu = 5, nv = 4;
    xyz.resize(3 * 8 * 6);
    w.resize(8 * 6);
    uknots.resize(uknots.size() + 3);
    vknots.resize(vknots.size() + 2);
    ASSERT_EQ(split_psurface_net_at_u(xyz.data(), &nu, &nv, 3, uknots.data(), 1, w.data(), 0.7, 3), 0);
    EXPECT_EQ(nu, 8);
    EXPECT_EQ(std::vector<double>(uknots.begin(), uknots.begin() + 10), (std::vector<double>{0, 0, 0, 0.7, 0.7, 0.7, 1, 2, 2, 2}));
    ASSERT_EQ(split_psurface_net_at_v(xyz.data(), &nu, &nv, 2, vknots.data(), 1, w.data(), 0.25, 2), 0);
    EXPECT_EQ(nv, 6);
    psurface* after = surface_from(xyz, w, nu, nv, uknots, vknots);
    for (double u : {0.0, 0.35, 0.7, 1.4, 2.0})
        for (double v : {0.0, 0.25, 0.6, 1.0, 1.7, 2.0}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            eval_psurface_points(before, 1, uv, a);
            eval_psurface_points(after, 1, uv, b);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], 1e-12) << u << " " << v;
        }
    free_psurface(&before);
    free_psurface(&after);
}

TEST(PsurfaceNet, CurvatureAndTwist)
{
    const double d1[3] = {1, 0, 0}, d2[3] = {0, 0.5, 0}, straight[3] = {2, 0, 0};
    double k;
    get_curve_curvature(d1, d2, &k);
    EXPECT_NEAR(k, 0.5, 1e-15);
    get_curve_curvature(d1, straight, &k);
    EXPECT_EQ(k, 0.0);
    // Bilinear patch (u, v, u v): the twist is (0, 0, 1).
    const double rows0[8] = {0, 0, 0, 1, 1, 0, 0, 1}, rows1[8] = {0, 1, 0, 1, 1, 1, 1, 1};
    const double* rows[2] = {rows0, rows1};
    const double ub[4] = {0.7, 0.3, -1, 1}, vb[4] = {0.4, 0.6, -1, 1};
    double t[3];
    ASSERT_EQ(psurface_twist_at(1, 1, ub, 1, 1, vb, rows, 0, t), 0);
    EXPECT_VEC3_NEAR(t, 0, 0, 1);
}

TEST(PsurfaceNet, PatchCornerDerivatives)
{
    // Two bicubic patches in u reproducing (u, v, u^2 v) on u in [0, 2], v in [0, 1]; their
    // corner derivatives are the closed forms.
    std::vector<double> net;
    const double gu[5] = {0, 1.0 / 3, 1, 5.0 / 3, 2};   // Greville abscissae of 0 0 0 0 1 2 2 2 2
    // u^2 on the uniform cubic knots: coefficients from the blossom u1 u2 + u1 u3 + u2 u3 over 3.
    const double full[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++) {
            double a = full[c + 1], b = full[c + 2], d = full[c + 3];
            double u2 = (a * b + a * d + b * d) / 3.0;
            double v = r / 3.0;
            net.insert(net.end(), {gu[c], v, u2 * v, 1.0});
        }
    psurface* s = make_psurface('n', 3, 3, 5, 4, net, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}, 0);
    ASSERT_EQ(count_psurface_patches(s), 2);
    std::vector<double> out(2 * 4 * 18);
    int n = 0;
    ASSERT_EQ(eval_psurface_patch_corner_derivs(s, 2, out.data(), &n), 0);
    ASSERT_EQ(n, 2);
    for (int patch = 0; patch < 2; patch++)
        for (int corner = 0; corner < 4; corner++) {
            double u = patch + corner % 2, v = corner / 2;
            const double* o = &out[(patch * 4 + corner) * 18];
            EXPECT_VEC3_NEAR(o, u, v, u * u * v);          // point
            EXPECT_VEC3_NEAR(o + 3, 1, 0, 2 * u * v);      // Su
            EXPECT_VEC3_NEAR(o + 6, 0, 0, 2 * v);          // Suu
            EXPECT_VEC3_NEAR(o + 9, 0, 1, u * u);          // Sv
            EXPECT_VEC3_NEAR(o + 12, 0, 0, 0);             // Svv
            EXPECT_VEC3_NEAR(o + 15, 0, 0, 2 * u);         // Suv
        }
    free_psurface(&s);
}

TEST(IsoCurves, RuledSurfaceAtFixedV)
{
    // Between two segments the curve at fixed v is the straight line from (1 - v) A0 + v B0
    // to (1 - v) A1 + v B1, running with u (jdir 1 runs curve 1 backwards); the normalised
    // parameter gives the same curve.
    TestBlock block;
    string* c1 = make_string({0, 0, 0, 2, 0, 0});
    string* c2 = make_string({0, 3, 1, 2, 4, 1});
    string* corners = make_string({0, 0, 0, 0, 3, 1});
    const double a0[3] = {0, 0, 0}, a1[3] = {2, 0, 0}, b0[3] = {0, 3, 1}, b1[3] = {2, 4, 1};
    for (int jdir : {0, 1}) {
        generator* g1 = make_generator(GCO_STRING, c1);
        generator* g2 = make_generator(GCO_STRING, c2);
        int rs = block.add(GCO_RSURFACE, create_rsurface(RSURFACE_CURVES, jdir, 0, 0.0, 1.0, &corners, &g1, &g2));
        free_generator(&g1);
        free_generator(&g2);
        for (int flag : {0, 1})
            for (double v : {0.0, 0.25, 1.0}) {
                int type = 0;
                void* curve = nullptr;
                ASSERT_EQ(get_surface_iso_curve(block.entries(), rs, 2, v, flag, &type, &curve), 0);
                ASSERT_EQ(type, GCO_PCURVE);
                for (double u : {0.0, 0.3, 0.5, 1.0}) {
                    const double s = jdir == 1 ? 1 - u : u;
                    double c[3];
                    curve_point(type, curve, u, c);
                    for (int k = 0; k < 3; k++) {
                        double expected = (1 - v) * ((1 - s) * a0[k] + s * a1[k]) + v * ((1 - u) * b0[k] + u * b1[k]);
                        EXPECT_NEAR(c[k], expected, 1e-12) << jdir << " " << v << " " << u;
                    }
                }
                free_curve(type, curve);
            }
    }
    free_string(&c1);
    free_string(&c2);
    free_string(&corners);
}

TEST(IsoCurves, RuledSurfaceAtFixedVLiesOnTheSurfaceForRationalGenerators)
{
    // The curve at fixed v is (1 - v) C1(u) + v C2(u) at every normalised u. Generators with
    // weights of different shape (a rational quadratic against a line or against another
    // rational curve) need the exact blend: the psurface's homogeneous rows alone would put the
    // curve off the surface by a sizeable part of the radius. A conic generator runs by its
    // angle, which the rational form of the conic does not: the curve follows it all the same.
    TestBlock block;
    const double r = 50.0, h = std::sqrt(0.5);
    // A quarter circle of radius r about the z axis in z = 0, as a rational quadratic.
    pcurve* quarter = make_nurbs(2, {r, 0, 0, 1, r, r, 0, h, 0, r, 0, 1}, {0, 0, 1, 1}, 1);
    // The same quarter circle with another weight shape: two segments over knots 0 .. 4.
    const double c8 = std::cos(M_PI / 8), s8 = std::sin(M_PI / 8), w8 = std::cos(M_PI / 8);
    pcurve* halves = make_nurbs(2, {r, 0, 7, 1, r, r * s8 / c8, 7, w8, r * h, r * h, 7, 1,
                                    r * s8 / c8, r, 7, w8, 0, r, 7, 1},
                                {0, 0, 2, 2, 4, 4}, 1);
    string* line = make_string({0, 0, 30, 60, 0, 30});
    pcurve* cubic = make_nurbs(3, {0, 0, 30, 1, 20, 40, 30, 1, 40, -40, 30, 1, 60, 0, 30, 1}, {0, 0, 0, 5, 5, 5}, 0);
    string* corners = make_string({r, 0, 0, 0, 0, 30});
    // Conic generators, which the surface traces by their angle: an arc of three quarters of
    // a turn, a full circle, a tilted ellipse and a hyperbola branch.
    const double centre[3] = {0, 0, 0}, above[3] = {5, -3, 30};
    conic* arc = make_arc(centre, r, 0.3, 0.3 + 1.5 * M_PI);
    conic* circle = make_arc(above, 0.5 * r, 0.0, 2 * M_PI);
    conic* ellipse = make_conic('e', above, 0.4, r, 0.3 * r, -1.0, 2.5);
    conic* hyperbola = make_conic('h', centre, 0.2, 0.4 * r, 0.2 * r, -1.5, 1.2);
    struct Case {
        const char* name;
        int type1;
        void* curve1;
        int type2;
        void* curve2;
        int jdir;
    } cases[] = {
        {"quarter / line", GCO_PCURVE, quarter, GCO_STRING, line, 0},
        {"quarter / line, joined start to end", GCO_PCURVE, quarter, GCO_STRING, line, 1},
        {"quarter / cubic", GCO_PCURVE, quarter, GCO_PCURVE, cubic, 0},
        {"quarter / two-segment quarter", GCO_PCURVE, quarter, GCO_PCURVE, halves, 0},
        {"cubic / line (no weights)", GCO_PCURVE, cubic, GCO_STRING, line, 0},
        {"arc / line", GCO_CONIC, arc, GCO_STRING, line, 0},
        {"arc / line, joined start to end", GCO_CONIC, arc, GCO_STRING, line, 1},
        {"arc / circle", GCO_CONIC, arc, GCO_CONIC, circle, 0},
        {"quarter / ellipse", GCO_PCURVE, quarter, GCO_CONIC, ellipse, 0},
        {"hyperbola / cubic", GCO_CONIC, hyperbola, GCO_PCURVE, cubic, 1},
    };
    for (const Case& c : cases) {
        generator* g1 = make_generator(c.type1, c.curve1);
        generator* g2 = make_generator(c.type2, c.curve2);
        int rs = block.add(GCO_RSURFACE, create_rsurface(RSURFACE_CURVES, c.jdir, 0, 0.0, 1.0, &corners, &g1, &g2));
        free_generator(&g1);
        free_generator(&g2);
        for (double v : {0.0, 0.3, 0.6, 1.0}) {
            int type = 0;
            void* curve = nullptr;
            ASSERT_EQ(get_surface_iso_curve(block.entries(), rs, 2, v, 0, &type, &curve), 0) << c.name;
            ASSERT_EQ(type, GCO_PCURVE) << c.name;
            for (int i = 0; i <= 40; i++) {
                const double u = i / 40.0 + (i % 2 ? 0.007 : 0.0);
                double on_curve[3], on_surface[3], uv[2] = {u, v};
                curve_point(type, curve, u, on_curve);
                ASSERT_EQ(eval_rsurface_points((const rsurface*)block.entries()[rs].data, 1, uv, on_surface), 0);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(on_curve[k], on_surface[k], 1e-9 * r) << c.name << " v " << v << " u " << u;
            }
            free_curve(type, curve);
        }
    }
    free_conic(&arc);
    free_conic(&circle);
    free_conic(&ellipse);
    free_conic(&hyperbola);
    free_pcurve(&quarter);
    free_pcurve(&halves);
    free_pcurve(&cubic);
    free_string(&line);
    free_string(&corners);
}
