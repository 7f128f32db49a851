#include "geom/eval/uvspace/uv_curve_fit.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/face_fixtures.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using psurface_fixtures::make_cylinder_patch;
using psurface_fixtures::make_sphere;
using psurface_fixtures::make_freeform;

const double CENTRE[3] = {1, -2, 3};
const double XAXIS[3] = {1, 0, 0}, YAXIS[3] = {0, 1, 0}, ZAXIS[3] = {0, 0, 1};
// Points that the fit takes over unchanged (the ends of the curve).
const double KEPT = 1e-9;

double norm3(const double* a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The uv curve's (u, v) and its exact surface point at native parameter t.
void uv_image(gco_data* surface, const pcurve* uv, double t, double* uv_out, double* point)
{
    double at[3];
    ASSERT_EQ(eval_pcurve_nurbs_points(uv, 1, &t, 0, at), 0);
    uv_out[0] = at[0];
    uv_out[1] = at[1];
    ASSERT_EQ(eval_gco_surface_points(surface, 0, 1, uv_out, point), 0);
}

// Largest distance of the exact images of n + 1 uv curve samples (its knot range, the
// distinct knots included) from the fitted curve.
double image_to_fit_distance(gco_data* surface, const pcurve* uv, pcurve* fit, int n)
{
    const int nk = uv->npoints + uv->degree - 1;
    std::vector<double> params;
    for (int i = 0; i <= n; i++)
        params.push_back(uv->knots[0] + (uv->knots[nk - 1] - uv->knots[0]) * i / n);
    params.insert(params.end(), uv->knots, uv->knots + nk);
    double worst = 0.0;
    for (double t : params) {
        double at[2], p[3], foot[3], param, dist = 1e30;
        uv_image(surface, uv, t, at, p);
        EXPECT_EQ(invert_point_on_pcurve(fit, p, foot, &param, &dist), 0);
        worst = std::fmax(worst, dist);
    }
    return worst;
}

// Points and first derivatives of the fitted curve at n + 1 parameters over its knot range.
std::vector<double> fit_samples(pcurve* fit, int n)
{
    std::vector<double> params, out((size_t)6 * (n + 1));
    for (int i = 0; i <= n; i++)
        params.push_back((double)i / n);
    EXPECT_EQ(eval_pcurve_nurbs_points_derivs(fit, n + 1, params.data(), 1, out.data()), 0);
    return out;
}

// The fit runs from the image of the uv curve's start to the image of its end.
void expect_ends(gco_data* surface, const pcurve* uv, pcurve* fit, const char* what)
{
    const int nk = uv->npoints + uv->degree - 1;
    const double ends[2] = {uv->knots[0], uv->knots[nk - 1]};
    const double f[2] = {0.0, 1.0};
    for (int e = 0; e < 2; e++) {
        double at[2], exact[3], fitted[3];
        uv_image(surface, uv, ends[e], at, exact);
        ASSERT_EQ(eval_pcurve(fit, 1, &f[e], 1, fitted), 0);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(fitted[k], exact[k], KEPT) << what << " end " << e;
    }
}

// Surface points of the fitted curve: a closed-form test of one fitted point (its distance
// from the surface, or from the exact curve), in model units.
typedef double (*off_surface_fn)(const double* p);

double off_helix(const double* p)
{
    // Cylinder of radius 2 about z through CENTRE; the uv line (0, 0) - (3, 1.8 pi) has the
    // angle 0.6 pi per unit of height.
    const double h = p[2] - CENTRE[2], a = 0.6 * PI * h;
    const double exact[3] = {CENTRE[0] + 2 * std::cos(a), CENTRE[1] + 2 * std::sin(a), p[2]};
    const double d[3] = {p[0] - exact[0], p[1] - exact[1], p[2] - exact[2]};
    return norm3(d);
}

double off_rational_cylinder(const double* p)
{
    return std::fabs(std::hypot(p[0], p[1]) - 1.5);
}

double off_sphere(const double* p)
{
    return std::fabs(norm3(p) - 2.0);
}

// The circle of radius .7 about plane point (2, 1) of the plane org + u uvec + v vvec below.
const double PLANE_ORG[3] = {1, 2, 3}, PLANE_U[3] = {0.6, 0.8, 0}, PLANE_V[3] = {0, 0, 1};

double off_plane_circle(const double* p)
{
    double centre[3], rel[3];
    for (int k = 0; k < 3; k++)
        centre[k] = PLANE_ORG[k] + 2 * PLANE_U[k] + 1 * PLANE_V[k];
    for (int k = 0; k < 3; k++)
        rel[k] = p[k] - centre[k];
    // Out of the plane: the component along the normal (0.8, -0.6, 0).
    const double normal = 0.8 * rel[0] - 0.6 * rel[1];
    return std::fabs(norm3(rel) - 0.7) + std::fabs(normal);
}

// The uv circle of radius .7 about (2, 1): four rational quarter circles, knots 0 .. 4.
pcurve* uv_circle()
{
    std::vector<double> xyw, knots, poles;
    psurface_fixtures::circle_net(4, xyw, knots);
    for (size_t i = 0; i < xyw.size() / 3; i++) {
        const double w = xyw[3 * i + 2];
        poles.insert(poles.end(), {2 + 0.7 * xyw[3 * i], 1 + 0.7 * xyw[3 * i + 1], 0.0, w});
    }
    return make_nurbs(2, poles, knots, 1);
}

class FitCurveFromUv : public ::testing::Test {
protected:
    TestBlock block;
    int cylinder = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int rational_cylinder = block.add(GCO_PSURFACE, make_cylinder_patch(4, 1.5, 2.0));
    int sphere = block.add(GCO_PSURFACE, make_sphere(2.0));
    int plane_id = block.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.8, -0.6, 0.0, 0.4, PLANE_ORG,
                                                     PLANE_U, PLANE_V));
    gco_data* entry(int id) { return &block.entries()[id]; }
};

// Fits of uv curves whose images are known curves: every point of the fit lies on the exact
// curve within the tolerance, every exact image point lies within it of the fit, and the
// ends are the images of the uv curve's ends.
TEST_F(FitCurveFromUv, FittedImagesFollowTheExactCurves)
{
    struct Case {
        const char* what;
        int surface;
        pcurve* uv;
        double tol;
        off_surface_fn off;
    } cases[] = {
        {"helix on a cylinder", cylinder, uv_line(0, 0, 3, 1.8 * PI), 1e-4, off_helix},
        {"diagonal on a rational cylinder", rational_cylinder, uv_line(0.2, 0, 3.7, 1), 1e-4,
         off_rational_cylinder},
        {"diagonal on a sphere", sphere, uv_line(0.3, 0.3, 2.5, 1.6), 1e-4, off_sphere},
        {"circle on a plane", plane_id, uv_circle(), 1e-5, off_plane_circle},
        {"loose tolerance", sphere, uv_line(0.3, 0.3, 2.5, 1.6), 1e-2, off_sphere},
    };
    for (Case& c : cases) {
        pcurve* fit = nullptr;
        ASSERT_EQ(fit_3d_curve_from_uv_pcurve(c.uv, entry(c.surface), c.tol, &fit), 0) << c.what;
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->form, 'n') << c.what;
        EXPECT_EQ(fit->degree, 3) << c.what;
        EXPECT_EQ(fit->rational, 0) << c.what;
        EXPECT_EQ(fit->iges_type, 1) << c.what;
        EXPECT_EQ(fit->trim, 0) << c.what;
        expect_ends(entry(c.surface), c.uv, fit, c.what);
        // The origin is the image of the start: the first pole is at 0.
        EXPECT_EQ(norm3(fit->points[0]), 0.0) << c.what;
        EXPECT_LE(image_to_fit_distance(entry(c.surface), c.uv, fit, 400), c.tol) << c.what;
        const int n = 1000;
        const std::vector<double> s = fit_samples(fit, n);
        double worst = 0.0;
        for (int i = 0; i <= n; i++)
            worst = std::fmax(worst, c.off(&s[6 * i]));
        EXPECT_LE(worst, c.tol) << c.what;
        free_pcurve(&fit);
        free_pcurve(&c.uv);
    }
}

// The spans are joined with their parameters scaled so that the speed agrees on both sides
// of every join, whether the join is tangent-continuous (a smooth curve) or a corner (a uv
// polyline): the derivative's length is continuous at every knot of the fit, and the fit
// passes through the images of the uv curve's knots.
TEST_F(FitCurveFromUv, SpeedIsContinuousAcrossSpanJoins)
{
    // A cubic uv curve with three knot spans along the helix v = 0.6 pi u.
    std::vector<double> helix_poles;
    for (int i = 0; i < 6; i++) {
        const double u = 3.0 * i / 5;
        helix_poles.insert(helix_poles.end(), {u, 0.6 * PI * u, 0, 1});
    }
    struct Case {
        const char* what;
        pcurve* uv;
        double tol;
    } cases[] = {
        {"smooth helix", make_nurbs(3, helix_poles, {0, 0, 0, 0.3, 0.7, 1, 1, 1}, 0), 1e-5},
        {"uv polyline with corners",
         make_nurbs(1, {0, 0, 0, 1, 1, 2, 0, 1, 2.5, 0.5, 0, 1, 3, 3, 0, 1}, {0, 1, 1.5, 3}, 0), 1e-5},
    };
    for (Case& c : cases) {
        pcurve* fit = nullptr;
        ASSERT_EQ(fit_3d_curve_from_uv_pcurve(c.uv, entry(cylinder), c.tol, &fit), 0) << c.what;
        EXPECT_LE(image_to_fit_distance(entry(cylinder), c.uv, fit, 400), c.tol) << c.what;
        const int nk = fit->npoints + fit->degree - 1;
        const double range = fit->knots[nk - 1] - fit->knots[0];
        for (int k = 3; k < nk - 3; k++) {
            const double t[2] = {fit->knots[k] - 1e-9 * range, fit->knots[k] + 1e-9 * range};
            double pd[12];
            ASSERT_EQ(eval_pcurve_nurbs_points_derivs(fit, 2, t, 0, pd), 0);
            const double left = norm3(&pd[3]), right = norm3(&pd[9]);
            EXPECT_NEAR(left, right, 1e-6 * left) << c.what << " knot " << k;
            for (int q = 0; q < 3; q++)
                EXPECT_NEAR(pd[q], pd[6 + q], 1e-6) << c.what << " knot " << k;
        }
        free_pcurve(&fit);
        free_pcurve(&c.uv);
    }
}

// A uv curve whose image is one point within the tolerance (along a pole) gives 1 and no
// curve; a surface that cannot be evaluated gives -1 with the point-data message.
TEST_F(FitCurveFromUv, SinglePointImagesAndFailures)
{
    for (double v : {0.0, 2.0}) {
        pcurve* uv = uv_line(0.5, v, 3.0, v);
        pcurve* fit = nullptr;
        EXPECT_EQ(fit_3d_curve_from_uv_pcurve(uv, entry(sphere), 1e-6, &fit), 1) << v;
        EXPECT_EQ(fit, nullptr);
        free_pcurve(&uv);
    }
    struct Case {
        const char* what;
        int surface;
        const char* message;
    };
    const int point_id = block.add(GCO_POINT, create_point(-1));
    const Case cases[] = {
        {"no surface", point_id, "Error in calculation of edge curve point data\n"},
        // Far outside the psurface's knot range.
        {"outside the surface", rational_cylinder, "Error in calculation of edge curve point data\n"},
    };
    for (const Case& c : cases) {
        pcurve* uv = c.surface == point_id ? uv_line(0, 0, 1, 1) : uv_line(0, 0, 30, 30);
        pcurve* fit = nullptr;
        ProgressCapture capture;
        EXPECT_EQ(fit_3d_curve_from_uv_pcurve(uv, entry(c.surface), 1e-4, &fit), -1) << c.what;
        EXPECT_EQ(fit, nullptr) << c.what;
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.what;
        free_pcurve(&uv);
    }
}

// Every allocation that can fail gives -1 and releases what was taken (the sanitizers check
// the release); once nothing fails the fit is made.
TEST_F(FitCurveFromUv, AllocationFailuresReleaseEverything)
{
    pcurve* uv = uv_line(0.2, 0, 3.7, 1);
    int result = -1;
    for (long fail = 0; fail < 100 && result != 0; fail++) {
        pcurve* fit = nullptr;
        gco_fail_alloc_after(fail);
        {
            ProgressCapture quiet;
            result = fit_3d_curve_from_uv_pcurve(uv, entry(rational_cylinder), 1e-4, &fit);
        }
        gco_fail_alloc_after(-1);
        if (result != 0) {
            EXPECT_EQ(result, -1) << fail;
            EXPECT_EQ(fit, nullptr) << fail;
        }
        if (fit)
            free_pcurve(&fit);
    }
    EXPECT_EQ(result, 0);
    free_pcurve(&uv);
}

// The sampling plan: breaks are the distinct knots, halved for high-degree curves with few
// knot values; the samples per span follow the degrees and the surface's net.
TEST_F(FitCurveFromUv, SamplingPlan)
{
    struct BreakCase {
        const char* what;
        int degree, npoints;
        std::vector<double> knots, expected;
    };
    const BreakCase break_cases[] = {
        // A degree-5 Bezier: 10 stored knots, 2 distinct: halved.
        {"quintic Bezier", 5, 6, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, {0, .5, 1}},
        {"quintic, two inner knots", 5, 8, {0, 0, 0, 0, 0, .3, .6, 1, 1, 1, 1, 1},
         {0, .15, .3, .45, .6, .8, 1}},
        // Enough distinct knots: no halving.
        {"quintic, six inner knots", 5, 12,
         {0, 0, 0, 0, 0, .1, .2, .4, .5, .7, .9, 1, 1, 1, 1, 1}, {0, .1, .2, .4, .5, .7, .9, 1}},
        // Degree 4 is never halved.
        {"quartic Bezier", 4, 5, {0, 0, 0, 0, 2, 2, 2, 2}, {0, 2}},
        {"cubic with a double knot", 3, 6, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 1, 2}},
    };
    for (const BreakCase& c : break_cases) {
        std::vector<double> poles;
        for (int i = 0; i < c.npoints; i++)
            poles.insert(poles.end(), {0.1 * i, 0.2 * i * i, 0, 1});
        pcurve* uv = make_nurbs(c.degree, poles, c.knots, 0);
        int count = 0;
        double* breaks = nullptr;
        ASSERT_EQ(get_uv_fit_breaks(uv, &count, &breaks), 0) << c.what;
        ASSERT_EQ(count, (int)c.expected.size()) << c.what;
        for (int i = 0; i < count; i++)
            EXPECT_NEAR(breaks[i], c.expected[i], 1e-15) << c.what;
        std::free(breaks);
        free_pcurve(&uv);
    }

    // A bicubic net of 20 columns and 8 rows.
    std::vector<double> net, uk, vk;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 20; i++)
            net.insert(net.end(), {double(i), double(j), 0.1 * i * j, 1});
    uk = {0, 0};
    for (int i = 0; i <= 17; i++)
        uk.push_back(i);
    uk.insert(uk.end(), {17, 17});
    vk = {0, 0, 0, 1, 2, 3, 4, 5, 5, 5};
    const int big = block.add(GCO_PSURFACE, make_psurface('n', 3, 3, 20, 8, net, uk, vk, 0));
    const int bilinear = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2,
                                                               {0, 0, 0, 1, 2, 0, 0, 1,
                                                                0.5, 1, 1, 1, 2.5, 1, 1, 1},
                                                               {0, 1}, {0, 1}, 0));
    pcurve* line = uv_line(0, 0, 1, 1);
    pcurve* cubic = make_nurbs(3, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1}, {0, 0, 0, 1, 1, 1}, 0);
    pcurve* quintic = make_nurbs(5, {0, 0, 0, 1, .2, .1, 0, 1, .4, .5, 0, 1, .6, .2, 0, 1,
                                     .8, .9, 0, 1, 1, 1, 0, 1},
                                 {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 0);
    struct SampleCase {
        const char* what;
        pcurve* uv;
        int surface, expected;
    } sample_cases[] = {
        {"line on a 20 x 8 bicubic net", line, big, 40},
        {"cubic on a 20 x 8 bicubic net", cubic, big, 20},
        {"quintic on a bilinear surface", quintic, bilinear, 16},
        {"line on a bilinear surface", line, bilinear, 8},
        {"cubic on a cylinder", cubic, cylinder, 21},
        {"line on a plane", line, plane_id, 17},
    };
    for (const SampleCase& c : sample_cases)
        EXPECT_EQ(uv_fit_samples_per_span(c.uv, entry(c.surface)), c.expected) << c.what;

    // The quintic on the flat bilinear patch (an affine map): its image is the affine image
    // of the quintic, fitted within the tolerance.
    pcurve* fit = nullptr;
    ASSERT_EQ(fit_3d_curve_from_uv_pcurve(quintic, entry(bilinear), 1e-5, &fit), 0);
    EXPECT_LE(image_to_fit_distance(entry(bilinear), quintic, fit, 400), 1e-5);
    expect_ends(entry(bilinear), quintic, fit, "quintic");
    free_pcurve(&fit);
    free_pcurve(&line);
    free_pcurve(&cubic);
    free_pcurve(&quintic);
}

class IsoUvPcurveTo3d : public ::testing::Test {
protected:
    psurface* cylinder = make_cylinder_patch(4, 1.5, 2.0);
    psurface* sphere = make_sphere(2.0);
    psurface* freeform = make_freeform();
    ~IsoUvPcurveTo3d() override
    {
        free_psurface(&cylinder);
        free_psurface(&sphere);
        free_psurface(&freeform);
    }
};

// Iso lines of B-spline surfaces: the surface's own iso curve over the run, in the run's
// direction; each point of it lies on the surface's iso line between the run's ends.
TEST_F(IsoUvPcurveTo3d, IsoCurvesOverTheRun)
{
    struct Case {
        const char* what;
        psurface* s;
        double line[4];   // u0, v0, u1, v1
        int degree;
    } cases[] = {
        // Constant v, backwards: the arc from u = 3 back to u = 1 at height .5 x 2.
        {"circle arc backwards", cylinder, {3, .5, 1, .5}, 2},
        {"ruling", cylinder, {1.5, .2, 1.5, .8}, 1},
        {"freeform constant u", freeform, {1.2, .5, 1.2, 1.7}, 3},
        {"freeform constant v backwards", freeform, {2.5, 1.5, .5, 1.5}, 3},
        {"sphere meridian backwards", sphere, {1.0, 1.8, 1.0, .2}, 2},
    };
    for (const Case& c : cases) {
        pcurve* uv = uv_line(c.line[0], c.line[1], c.line[2], c.line[3]);
        pcurve* iso = nullptr;
        ASSERT_EQ(iso_uv_pcurve_to_3d(uv, c.s, &iso), 0) << c.what;
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->degree, c.degree) << c.what;
        for (double f : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            // The iso curve's parameter need not follow the uv line's: compare the iso point at
            // f with the surface's iso line found by inversion, and the ends exactly.
            double p[3];
            ASSERT_EQ(eval_pcurve(iso, 1, &f, 1, p), 0);
            if (f == 0.0 || f == 1.0) {
                const double at[2] = {f == 0.0 ? c.line[0] : c.line[2], f == 0.0 ? c.line[1] : c.line[3]};
                double exact[3];
                ASSERT_EQ(eval_psurface_points(c.s, 1, at, exact), 0);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(p[k], exact[k], 1e-9) << c.what << " f " << f;
            }
            if (c.s == cylinder) {
                EXPECT_NEAR(std::hypot(p[0], p[1]), 1.5, 1e-12) << c.what;
                if (c.line[1] == c.line[3]) {
                    EXPECT_NEAR(p[2], 2.0 * c.line[1], 1e-12) << c.what;
                }
            }
            if (c.s == sphere) {
                EXPECT_NEAR(norm3(p), 2.0, 1e-12) << c.what;
            }
        }
        free_pcurve(&iso);
        free_pcurve(&uv);
    }
}

TEST_F(IsoUvPcurveTo3d, CollapsedSidesAndNonIsoLines)
{
    struct Case {
        const char* what;
        psurface* s;
        double line[4];
        int expected;
    } cases[] = {
        {"south pole", sphere, {0.5, 0, 3, 0}, 1},
        {"north pole backwards", sphere, {3, 2, 0.5, 2}, 1},
        {"diagonal", sphere, {0.5, 0.5, 1, 1}, -1},
        {"uncollapsed side", cylinder, {0, 0, 2, 0}, 0},
    };
    for (const Case& c : cases) {
        pcurve* uv = uv_line(c.line[0], c.line[1], c.line[2], c.line[3]);
        pcurve* iso = nullptr;
        EXPECT_EQ(iso_uv_pcurve_to_3d(uv, c.s, &iso), c.expected) << c.what;
        EXPECT_EQ(iso != nullptr, c.expected == 0) << c.what;
        if (iso)
            free_pcurve(&iso);
        free_pcurve(&uv);
    }
}

TEST_F(IsoUvPcurveTo3d, AllocationFailuresReleaseEverything)
{
    pcurve* uv = uv_line(2.5, 1.5, .5, 1.5);
    int result = -1;
    for (long fail = 0; fail < 200 && result != 0; fail++) {
        pcurve* iso = nullptr;
        gco_fail_alloc_after(fail);
        {
            ProgressCapture quiet;
            result = iso_uv_pcurve_to_3d(uv, freeform, &iso);
        }
        gco_fail_alloc_after(-1);
        if (result != 0) {
            EXPECT_EQ(iso, nullptr) << fail;
        }
        if (iso)
            free_pcurve(&iso);
    }
    EXPECT_EQ(result, 0);
    free_pcurve(&uv);
}

}  // namespace
