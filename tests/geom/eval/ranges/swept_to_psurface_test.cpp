#include "geom/eval/ranges/swept_to_psurface.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/ranges/entity_extents.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const double ZERO[3] = {0, 0, 0};

// Psurface point at (u, v).
void ps_point(const psurface* s, double u, double v, double* out)
{
    const double uv[2] = {u, v};
    ASSERT_EQ(eval_psurface_points(s, 1, uv, out), 0);
}

// Samples a psurface on a 9 x 9 grid of its parameter box and returns the largest |f|.
double worst_on_grid(const psurface* s, const std::function<double(const double*)>& f)
{
    const int nu = s->ncols + s->degree_u - 1, nv = s->nrows + s->degree_v - 1;
    double worst = 0.0;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8; j++) {
            double u = s->uknots[0] + (s->uknots[nu - 1] - s->uknots[0]) * i / 8.0;
            double v = s->vknots[0] + (s->vknots[nv - 1] - s->vknots[0]) * j / 8.0;
            double p[3];
            ps_point(s, u, v, p);
            worst = std::max(worst, std::fabs(f(p)));
        }
    return worst;
}

// The angle that the unit circle pcurve of a sweep from start to end has at its parameter v.
double circle_angle(double start, double end, double v)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    conic* unit = create_conic(CONIC_ARC, ZERO, 1.0, start, end, identity);
    pcurve* c = nullptr;
    EXPECT_EQ(convert_conic_to_pcurve(unit, &c), 0);
    double p[3];
    EXPECT_EQ(eval_pcurve_nurbs_points(c, 1, &v, 0, p), 0);
    free_conic(&unit);
    free_pcurve(&c);
    double a = std::atan2(p[1], p[0]);
    while (a < start - 1e-12)
        a += 2 * PI;
    return a;
}

srevolution* make_srev(const std::vector<double>& axis_points, int type, void* curve, double start, double end)
{
    string* axis = make_string(axis_points);
    generator* g = make_generator(type, curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, start, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

rsurface* make_rsurface(int jdir, int type1, void* curve1, int type2, void* curve2)
{
    generator* g1 = make_generator(type1, curve1);
    generator* g2 = make_generator(type2, curve2);
    string* corners = make_string({0, 0, 0, 1, 1, 1});
    rsurface* r = create_rsurface(RSURFACE_CURVES, jdir, 0, 0.0, 1.0, &corners, &g1, &g2);
    free_generator(&g1);
    free_generator(&g2);
    free_string(&corners);
    return r;
}

} // namespace

TEST(SweptToPsurface, RevolvedSegmentIsACylinder)
{
    string* seg = make_string({1, 0, 0, 1, 0, 1});
    srevolution* s = make_srev({0, 0, 0, 0, 0, 5}, GCO_STRING, seg, 0.0, 2 * PI);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_srev_to_psurface(s, &ps), 0);
    EXPECT_EQ(ps->form, 'n');
    EXPECT_EQ(ps->degree_u, 1);
    EXPECT_EQ(ps->degree_v, 2);
    EXPECT_EQ(ps->rational, 1);
    // A full turn: six quadratic arcs, 13 control points, knots in radians.
    EXPECT_EQ(ps->nrows, 13);
    EXPECT_NEAR(ps->vknots[0], 0.0, 1e-15);
    EXPECT_NEAR(ps->vknots[ps->nrows + ps->degree_v - 2], 2 * PI, 1e-12);
    EXPECT_LT(worst_on_grid(ps, [](const double* p) { return std::hypot(p[0], p[1]) - 1.0; }), 1e-12);
    EXPECT_LT(worst_on_grid(ps, [](const double* p) { return std::min(p[2], 0.0) + std::max(p[2] - 1.0, 0.0); }),
              1e-12);
    free_psurface(&ps);
    free_srevolution(&s);
    free_string(&seg);
}

TEST(SweptToPsurface, RevolvedHalfCircleIsASphereWithPoles)
{
    // The half circle of radius 2 in the xz plane from the south to the north pole, turned a
    // quarter about z: every point at distance 2 from the centre, the end rows collapsed.
    const double xa[3] = {1, 0, 0}, ny[3] = {0, -1, 0};
    conic* half = make_arc(ZERO, 2.0, -PI / 2, PI / 2, xa, ny);
    srevolution* s = make_srev({0, 0, -1, 0, 0, 3}, GCO_CONIC, half, 0.0, PI / 2);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_srev_to_psurface(s, &ps), 0);
    EXPECT_LT(worst_on_grid(ps, [](const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 2.0; }),
              1e-12);
    for (int r = 0; r < ps->nrows; r++) {
        EXPECT_VEC3_NEAR(ps->rows[r][0], 0, 0, -2);
        EXPECT_VEC3_NEAR(ps->rows[r][ps->ncols - 1], 0, 0, 2);
    }
    free_psurface(&ps);
    free_srevolution(&s);
    free_conic(&half);
}

TEST(SweptToPsurface, RevolvedPcurveMatchesTheSurfaceOfRevolution)
{
    // A rational pcurve about an oblique axis, over a part turn: the psurface at (u, v) is the
    // surface of revolution at (u, the circle's angle at v).
    pcurve* wave = make_nurbs(2, {1, 0, 0, 1, 2, 1, 0, 0.7, 3, 0, 1, 1, 2, -1, 2, 1}, {0, 0, 1, 2, 2}, 1);
    srevolution* s = make_srev({0, 0, 0, 0, 1, 1}, GCO_PCURVE, wave, 0.5, 4.0);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_srev_to_psurface(s, &ps), 0);
    for (double u : {0.0, 0.4, 1.0, 1.7, 2.0})
        for (double v : {0.5, 1.2, 2.9, 4.0}) {
            double p[3], q[3];
            ps_point(ps, u, v, p);
            const double uv[2] = {u, circle_angle(0.5, 4.0, v)};
            ASSERT_EQ(eval_srevolution_points(s, 1, uv, q), 0);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[k], q[k], 1e-12) << u << " " << v;
        }
    free_psurface(&ps);
    free_srevolution(&s);
    free_pcurve(&wave);
}

TEST(SweptToPsurface, RevolutionRefusals)
{
    struct Case {
        const char* name;
        std::vector<double> generator;
        double end;
    };
    const Case cases[] = {
        {"generator on the axis", {0, 0, 1, 0, 0, 2}, PI},
        {"sweep above a full turn", {1, 0, 0, 1, 0, 1}, 7.0},
    };
    for (const Case& c : cases) {
        string* g = make_string(c.generator);
        srevolution* s = make_srev({0, 0, 0, 0, 0, 5}, GCO_STRING, g, 0.0, c.end);
        psurface* ps = nullptr;
        EXPECT_EQ(convert_srev_to_psurface(s, &ps), -1) << c.name;
        EXPECT_EQ(ps, nullptr) << c.name;
        free_srevolution(&s);
        free_string(&g);
    }
}

TEST(SweptToPsurface, TabulatedCircleIsACylinder)
{
    conic* circle = make_arc(ZERO, 1.0, 0.0, 2 * PI);
    string* dir = make_string({1, 2, 3, 1, 2, 7});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 2.0, GCO_STRING, &dir, GCO_CONIC, &circle);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_tcyl_to_psurface(t, &ps), 0);
    EXPECT_EQ(ps->degree_v, 1);
    EXPECT_EQ(ps->nrows, 2);
    EXPECT_EQ(ps->rational, 1);
    EXPECT_EQ(ps->vknots[0], 0.0);
    EXPECT_EQ(ps->vknots[1], 2.0);
    EXPECT_LT(worst_on_grid(ps, [](const double* p) { return std::hypot(p[0] - 1, p[1] - 2) - 1.0; }), 1e-12);
    // Height 3 + 2 v along the directrix.
    for (double v : {0.0, 0.5, 2.0}) {
        double p[3];
        ps_point(ps, 1.0, v, p);
        EXPECT_NEAR(p[2], 3 + 2 * v, 1e-12);
    }
    free_psurface(&ps);
    free_tcylinder(&t);
    free_string(&dir);
    free_conic(&circle);
}

TEST(SweptToPsurface, TabulatedPcurveMatchesTheSurface)
{
    // Non-rational generator: the psurface stays non-rational and equals the tabulated
    // cylinder at the same (u, v).
    pcurve* wave = make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 1, 1, 3, 0, 0, 1, 4, 1, 2, 1},
                              {0, 0, 0, 0.4, 1, 1, 1}, 0);
    string* dir = make_string({0, 0, 0, 1, 5, 7});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, -1.0, 3.0, GCO_STRING, &dir, GCO_PCURVE, &wave);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_tcyl_to_psurface(t, &ps), 0);
    EXPECT_EQ(ps->rational, 0);
    for (double u : {0.0, 0.3, 0.4, 0.9, 1.0})
        for (double v : {-1.0, 0.2, 3.0}) {
            double p[3], q[3];
            ps_point(ps, u, v, p);
            const double uv[2] = {u, v};
            ASSERT_EQ(eval_tcylinder_points(t, 1, uv, q), 0);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[k], q[k], 1e-12);
        }
    free_psurface(&ps);
    free_tcylinder(&t);
    free_string(&dir);
    free_pcurve(&wave);
}

TEST(SweptToPsurface, TabulatedDirectrixOfThreePointsIsRefused)
{
    conic* circle = make_arc(ZERO, 1.0, 0.0, 2 * PI);
    string* dir = make_string({0, 0, 0, 0, 0, 1, 0, 0, 2});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &circle);
    psurface* ps = nullptr;
    testing::internal::CaptureStdout();
    int result = convert_tcyl_to_psurface(t, &ps);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ps, nullptr);
    EXPECT_EQ(text, "Tcyl unsupported directrix definition nsegs 1 nlocs 3\n");
    free_tcylinder(&t);
    free_string(&dir);
    free_conic(&circle);
}

TEST(SweptToPsurface, RuledBetweenTwoLinesIsBilinear)
{
    // (1 - v) ((1 - u) A0 + u A1) + v ((1 - u) B0 + u B1), with jdir 1 joining the start of
    // curve 1 to the end of curve 2 (curve 1 runs backwards).
    const double a0[3] = {0, 0, 0}, a1[3] = {2, 0, 0}, b0[3] = {0, 3, 1}, b1[3] = {2, 4, 1};
    string* c1 = make_string({a0[0], a0[1], a0[2], a1[0], a1[1], a1[2]});
    string* c2 = make_string({b0[0], b0[1], b0[2], b1[0], b1[1], b1[2]});
    for (int jdir : {0, 1}) {
        rsurface* r = make_rsurface(jdir, GCO_STRING, c1, GCO_STRING, c2);
        psurface* ps = nullptr;
        ASSERT_EQ(convert_rsurface_to_psurface(r, &ps), 0) << jdir;
        EXPECT_EQ(ps->degree_u, 1);
        EXPECT_EQ(ps->degree_v, 1);
        for (double u : {0.0, 0.25, 0.6, 1.0})
            for (double v : {0.0, 0.3, 1.0}) {
                const double s = jdir == 1 ? 1 - u : u;
                double p[3], q[3], expected[3];
                for (int k = 0; k < 3; k++)
                    expected[k] = (1 - v) * ((1 - s) * a0[k] + s * a1[k]) + v * ((1 - u) * b0[k] + u * b1[k]);
                ps_point(ps, u, v, p);
                const double uv[2] = {u, v};
                ASSERT_EQ(eval_rsurface_points(r, 1, uv, q), 0);
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(p[k], expected[k], 1e-12) << jdir << " " << u << " " << v;
                    EXPECT_NEAR(q[k], expected[k], 1e-12);
                }
            }
        free_psurface(&ps);
        free_rsurface(&r);
    }
    // jdir 1 is the same surface as curve 1 stored reversed with jdir 0.
    string* reversed = make_string({a1[0], a1[1], a1[2], a0[0], a0[1], a0[2]});
    rsurface* r1 = make_rsurface(1, GCO_STRING, c1, GCO_STRING, c2);
    rsurface* r0 = make_rsurface(0, GCO_STRING, reversed, GCO_STRING, c2);
    psurface* p1 = nullptr;
    psurface* p0 = nullptr;
    ASSERT_EQ(convert_rsurface_to_psurface(r1, &p1), 0);
    ASSERT_EQ(convert_rsurface_to_psurface(r0, &p0), 0);
    for (double u : {0.0, 0.5, 0.8})
        for (double v : {0.0, 0.5, 1.0}) {
            double a[3], b[3];
            ps_point(p1, u, v, a);
            ps_point(p0, u, v, b);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(a[k], b[k], 1e-12);
        }
    free_psurface(&p1);
    free_psurface(&p0);
    free_rsurface(&r1);
    free_rsurface(&r0);
    free_string(&reversed);
    free_string(&c1);
    free_string(&c2);
}

TEST(SweptToPsurface, RuledBetweenCoaxialCirclesIsACone)
{
    // Circles of radius 1 at height 0 and radius 2 at height 3 over the same angles: the
    // rulings join equal angles, so every point has radius 1 + z / 3.
    const double top[3] = {0, 0, 3};
    conic* low = make_arc(ZERO, 1.0, 0.0, 2 * PI);
    conic* high = make_arc(top, 2.0, 0.0, 2 * PI);
    rsurface* r = make_rsurface(0, GCO_CONIC, low, GCO_CONIC, high);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_rsurface_to_psurface(r, &ps), 0);
    EXPECT_EQ(ps->degree_u, 2);
    EXPECT_EQ(ps->rational, 1);
    EXPECT_LT(worst_on_grid(ps, [](const double* p) { return std::hypot(p[0], p[1]) - (1 + p[2] / 3); }), 1e-12);
    free_psurface(&ps);
    free_rsurface(&r);
    free_conic(&low);
    free_conic(&high);
}

TEST(SweptToPsurface, RuledPsurfaceRaisesDegreesAndMergesKnots)
{
    // A two-point line (knots 0..1) against a cubic with an interior knot over 0..10: the line
    // is raised to degree 3, the cubic's knots are mapped onto 0..1, and the surface runs
    // from the line (v 0) to the cubic (v 1).
    pcurve* line = make_nurbs(1, {0, 0, 0, 1, 3, 0, 0, 1}, {0, 1}, 0);
    pcurve* cubic = make_nurbs(3, {0, 1, 1, 1, 1, 2, 1, 1, 2, 0, 1, 1, 3, 1, 2, 1, 3, 2, 1, 1},
                               {0, 0, 0, 4, 10, 10, 10}, 0);
    pcurve* cubic_copy = copy_pcurve(&cubic);
    psurface* ps = nullptr;
    ASSERT_EQ(create_ruled_psurface(line, cubic, &ps), 0);
    EXPECT_EQ(line->degree, 3);
    EXPECT_EQ(ps->degree_u, 3);
    EXPECT_EQ(ps->degree_v, 1);
    EXPECT_EQ(ps->ncols, 5);
    const int nu = ps->ncols + ps->degree_u - 1;
    EXPECT_EQ(ps->uknots[0], 0.0);
    EXPECT_EQ(ps->uknots[nu - 1], 1.0);
    EXPECT_NEAR(ps->uknots[3], 0.4, 1e-15);
    EXPECT_VEC3_NEAR(ps->origin, 0, 0, 0);
    for (double u : {0.0, 0.2, 0.4, 0.75, 1.0}) {
        double p0[3], p1[3], on_cubic[3];
        ps_point(ps, u, 0.0, p0);
        ps_point(ps, u, 1.0, p1);
        double t = 10 * u;
        ASSERT_EQ(eval_pcurve_nurbs_points(cubic_copy, 1, &t, 0, on_cubic), 0);
        EXPECT_VEC3_NEAR(p0, 3 * u, 0, 0);
        EXPECT_VEC3_NEAR(p1, on_cubic[0], on_cubic[1], on_cubic[2]);
    }
    free_psurface(&ps);
    free_pcurve(&line);
    free_pcurve(&cubic);
    free_pcurve(&cubic_copy);
}

TEST(SweptToPsurface, RuledConversionFailures)
{
    // A pcurve whose knot range is empty cannot be merged: -3, reported by the conversion.
    pcurve* flat = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 0}, 0);
    string* line = make_string({0, 0, 1, 1, 0, 1});
    rsurface* r = make_rsurface(0, GCO_PCURVE, flat, GCO_STRING, line);
    psurface* ps = nullptr;
    ProgressCapture capture;
    EXPECT_EQ(convert_rsurface_to_psurface(r, &ps), -1);
    EXPECT_EQ(ps, nullptr);
    EXPECT_EQ(capture.text(), "Error in conversion of ruled surface to psurface -3\n");
    pcurve* a = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1}, {0, 0}, 0);
    pcurve* b = make_nurbs(1, {0, 0, 1, 1, 1, 0, 1, 1}, {0, 1}, 0);
    EXPECT_EQ(create_ruled_psurface(a, b, &ps), -3);
    free_pcurve(&a);
    free_pcurve(&b);
    free_rsurface(&r);
    free_pcurve(&flat);
    free_string(&line);
}

TEST(SweptToPsurface, ExtentBoxOfTheCylinderNet)
{
    // The full-turn cylinder's net: six arcs whose control polygon is the hexagon around the
    // unit circle, its corners at radius 1 / cos 30 degrees on the 30, 90, .. degree lines, so
    // the box reaches 1 in x and 2 / sqrt(3) in y, over heights 0 .. 1.
    string* seg = make_string({1, 0, 0, 1, 0, 1});
    srevolution* s = make_srev({0, 0, 0, 0, 0, 5}, GCO_STRING, seg, 0.0, 2 * PI);
    psurface* ps = nullptr;
    ASSERT_EQ(convert_srev_to_psurface(s, &ps), 0);
    double box[6];
    init_extents_empty(box);
    add_psurface_extent(ps, box);
    const double y = 2 / std::sqrt(3.0);
    const double expected[6] = {-1, -y, 0, 1, y, 1};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], expected[k], 1e-12) << k;
    free_psurface(&ps);
    free_srevolution(&s);
    free_string(&seg);
}
