#include "geom/eval/uvspace/edge_curves_from_uv.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/face_fixtures.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

namespace {

const double CENTRE[3] = {1, -2, 3};
const double XAXIS[3] = {1, 0, 0}, ZAXIS[3] = {0, 0, 1};

TEST(CreateUvLinePcurve, StraightLineRecord)
{
    pcurve* c = nullptr;
    ASSERT_EQ(create_uv_line_pcurve(0, 0, 1, 2, &c), c);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->form, 'n');
    EXPECT_EQ(c->degree, 1);
    ASSERT_EQ(c->npoints, 2);
    EXPECT_EQ(c->knots[0], 0.0);
    EXPECT_EQ(c->knots[1], 1.0);
    EXPECT_EQ(c->points[0][3], 1.0);
    EXPECT_EQ(c->points[1][3], 1.0);
    EXPECT_EQ(c->points[1][0], 1.0);
    EXPECT_EQ(c->points[1][1], 2.0);
    EXPECT_EQ(c->iges_type, 1);
    EXPECT_EQ(c->trim, 0);
    EXPECT_EQ(c->rational, 0);
    EXPECT_EQ(c->extents[0], 0.0);
    EXPECT_EQ(c->extents[1], 1.0);
    EXPECT_VEC3_NEAR(c->origin, 0, 0, 0);
    free_pcurve(&c);
}

// A rational cubic uv curve mapped onto a tilted plane: the same degree, knots and weights,
// and every point the plane's point at the uv curve's (u, v).
TEST(MapUvPcurveOntoPlane, ExactImageOfTheUvCurve)
{
    const double org[3] = {1, 2, 3}, u[3] = {0.6, 0.8, 0}, v[3] = {0, 0, 1};
    plane* p = create_plane(PLANE_FRAME, 0.8, -0.6, 0.0, 0.4, org, u, v);
    ASSERT_NE(p, nullptr);
    const double uv_origin[3] = {0.5, -1, 0};
    pcurve* uv = make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 0.5, 2, -1, 0, 2, 3, 1, 0, 1, 4, 0, 0, 1},
                            {0, 0, 0, 1, 2, 2, 2}, 1, uv_origin);
    pcurve* out = nullptr;
    map_uv_pcurve_onto_plane(uv, p, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->degree, 3);
    EXPECT_EQ(out->npoints, uv->npoints);
    for (int i = 0; i < uv->npoints; i++)
        EXPECT_EQ(out->points[i][3], uv->points[i][3]);
    for (int i = 0; i < uv->npoints + uv->degree - 1; i++)
        EXPECT_EQ(out->knots[i], uv->knots[i]);
    for (double t : {0.0, 0.3, 1.0, 1.7, 2.0}) {
        double at_uv[3], at_3d[3];
        ASSERT_EQ(eval_pcurve_nurbs_points(uv, 1, &t, 0, at_uv), 0);
        ASSERT_EQ(eval_pcurve_nurbs_points(out, 1, &t, 0, at_3d), 0);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(at_3d[k], org[k] + at_uv[0] * u[k] + at_uv[1] * v[k], 1e-12) << t;
    }
    free_pcurve(&out);
    free_pcurve(&uv);
    free_flat_record(&p);
}

class IsoUvCurveOnSurface : public ::testing::Test {
protected:
    // Runs the iso extraction of the uv line and, when it succeeds, checks the curve against
    // the surface along the run: its point at normalised f is the surface at the uv line's
    // point at f.
    void check(int surf, const double* line, int expected, int expected_type, const char* what)
    {
        pcurve* uv = uv_line(line[0], line[1], line[2], line[3]);
        void* curve = nullptr;
        int type = 0;
        ASSERT_EQ(iso_uv_curve_on_surface(block.entries(), surf, uv, &curve, &type), expected) << what;
        free_pcurve(&uv);
        if (expected != 0) {
            EXPECT_EQ(curve, nullptr) << what;
            return;
        }
        EXPECT_EQ(type, expected_type) << what;
        const int id = block.add(type, curve);
        for (double f : {0.0, 0.25, 0.6, 1.0}) {
            double on_curve[3], on_surface[3];
            const double at[2] = {line[0] + f * (line[2] - line[0]), line[1] + f * (line[3] - line[1])};
            ASSERT_EQ(eval_gco_curve(block.entries(), id, 1, &f, 1, on_curve), 0) << what;
            ASSERT_EQ(eval_gco_surface_points(block.entries(), surf, 1, at, on_surface), 0) << what;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(on_curve[k], on_surface[k], 1e-9) << what << " f " << f;
        }
    }
    TestBlock block;
    int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int sph = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int pln = block.add(GCO_PLANE, create_plane(-1));
};

TEST_F(IsoUvCurveOnSurface, AnalyticIsoLinesAndDegenerateSides)
{
    struct Case {
        const char* what;
        int surf;
        double line[4];   // u0, v0, u1, v1
        int expected, type;
    } cases[] = {
        {"cylinder circle", cyl, {0.5, 0.2, 0.5, 1.4}, 0, GCO_CONIC},
        {"cylinder circle backwards", cyl, {0.5, 1.4, 0.5, 0.2}, 0, GCO_CONIC},
        {"cylinder ruling", cyl, {-1, 0.7, 2, 0.7}, 0, GCO_STRING},
        {"cylinder ruling backwards", cyl, {2, 0.7, -1, 0.7}, 0, GCO_STRING},
        {"sphere meridian", sph, {-0.5, 2.5, 1.0, 2.5}, 0, GCO_CONIC},
        {"sphere latitude backwards", sph, {0.3, 5.0, 0.3, 4.0}, 0, GCO_CONIC},
        {"sphere north pole", sph, {PI / 2, 0, PI / 2, 1}, 1, 0},
        {"sphere south pole", sph, {-PI / 2 + 5e-5, 1, -PI / 2 + 5e-5, 0}, 1, 0},
        {"no iso line", cyl, {0, 0, 1, 1}, -1, 0},
        {"plane has no iso curves", pln, {0, 0, 0, 1}, -1, 0},
    };
    for (const Case& c : cases)
        check(c.surf, c.line, c.expected, c.type, c.what);
}

// A uv line from v = 2 to v = 1 on a B-spline surface: its iso curve on [1, 2], reversed.
TEST_F(IsoUvCurveOnSurface, PsurfaceIsoCurveIsCutAndReversed)
{
    // Degree 1 in u over 0..1, degree 2 in v over 0..3.
    const int ps = block.add(GCO_PSURFACE,
                             make_psurface('n', 1, 2, 2, 3,
                                           {0, 0, 0, 1, 1, 0, 0.5, 1,
                                            0, 1.5, 1, 1, 1, 1.5, 2, 1,
                                            0, 3, 0, 1, 1, 3, -1, 1},
                                           {0, 1}, {0, 0, 3, 3}, 0));
    const double line[4] = {0.5, 2, 0.5, 1};
    check(ps, line, 0, GCO_PCURVE, "psurface");
}

// A uv line at constant u from low_bound to high_bound on a tabulated cylinder: the whole
// straight ruling of the surface at that u.
TEST_F(IsoUvCurveOnSurface, TabulatedCylinderRulingOverTheWholeDirectrix)
{
    string* directrix = make_string({0, 0, 0, 0.3, 0, 5});
    conic* arc = make_arc(CENTRE, 2.0, 0.0, PI);
    const int tc = block.add(GCO_TCYLINDER, create_tcylinder(1100, 1.0, 4.0, GCO_STRING, (void*)&directrix,
                                                             GCO_CONIC, (void*)&arc));
    free_string(&directrix);
    free_conic(&arc);
    const double line[4] = {0.5, 1.0, 0.5, 4.0};
    check(tc, line, 0, GCO_STRING, "tcylinder");
    const double part[4] = {2.0, 3.5, 2.0, 1.5};
    check(tc, part, 0, GCO_STRING, "tcylinder part, backwards");
}

class MakeEdgeCurveFromUvCurve : public ::testing::Test {
protected:
    // The largest distance of the exact surface points along the uv curve (n samples over
    // its knot range) from the fitted curve.
    double largest_distance(pcurve* uv, int surf, pcurve* fitted, int n)
    {
        double worst = 0.0;
        const double t0 = uv->knots[0], t1 = uv->knots[uv->npoints + uv->degree - 2];
        for (int i = 0; i <= n; i++) {
            double t = t0 + (t1 - t0) * i / n, at[3], on_surface[3], foot[3], param, dist;
            EXPECT_EQ(eval_pcurve_nurbs_points(uv, 1, &t, 0, at), 0);
            EXPECT_EQ(eval_gco_surface_points(block.entries(), surf, 1, at, on_surface), 0);
            EXPECT_EQ(invert_point_on_pcurve(fitted, on_surface, foot, &param, &dist), 0);
            worst = std::fmax(worst, dist);
        }
        return worst;
    }
    TestBlock block;
    int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int sph = block.add(GCO_SPHERE, create_sphere(SPHERE_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int pln = block.add(GCO_PLANE, create_plane(-1));
};

// Iso lines become the surface's iso curves as pcurves, a plane curve its exact image, and
// other uv curves a cubic fit that keeps within the tolerance of the surface image.
TEST_F(MakeEdgeCurveFromUvCurve, ImagesOfUvCurvesFollowTheSurface)
{
    struct Case {
        const char* what;
        int surf;
        pcurve* uv;
        double tol, within;
    } cases[] = {
        {"plane line", pln, uv_line(0.5, 1, 2, -1), 1e-4, 1e-12},
        {"cylinder circle", cyl, uv_line(0.5, 0.2, 0.5, 2.9), 1e-4, 1e-9},
        {"cylinder ruling backwards", cyl, uv_line(2, 0.7, -1, 0.7), 1e-4, 1e-9},
        {"cylinder helix", cyl, uv_line(0, 0, 1, PI / 2), 1e-4, 1e-4},
        {"sphere diagonal", sph, uv_line(-1, 0.5, 1.2, 2.5), 1e-3, 1e-3},
        // At most three fits are made, each checked only at the samples: the last may stray
        // somewhat beyond the tolerance between them.
        {"cylinder cubic uv curve", cyl,
         make_nurbs(3, {0, 0, 0, 1, 0.3, 1, 0, 1, 0.6, 1.5, 0, 1, 1, 3, 0, 1, 1.5, 3.5, 0, 1},
                    {0, 0, 0, 1, 2, 2, 2}, 0),
         1e-4, 5e-4},
    };
    for (Case& c : cases) {
        pcurve* out = nullptr;
        ASSERT_EQ(make_edge_curve_from_uv_curve(c.uv, &block.entries()[c.surf], c.tol, &out), 0) << c.what;
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_LT(largest_distance(c.uv, c.surf, out, 50), c.within) << c.what;
        // The image runs in the direction of the uv curve: its start is the surface point at
        // the uv curve's start.
        double start[3], uv0[2] = {uv_start(c.uv, 0), uv_start(c.uv, 1)}, at_start[3];
        const double zero = 0.0;
        ASSERT_EQ(eval_pcurve(out, 1, &zero, 1, start), 0);
        ASSERT_EQ(eval_gco_surface_points(block.entries(), c.surf, 1, uv0, at_start), 0);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(start[k], at_start[k], 1e-9) << c.what;
        free_pcurve(&out);
        free_pcurve(&c.uv);
    }
}

// A cubic uv curve of one knot span is sampled at 5 parameters and fitted through 2 points
// in the first pass; with a loose tolerance that fit is the result.
TEST_F(MakeEdgeCurveFromUvCurve, OneSpanCubicFitsThroughTwoPoints)
{
    pcurve* uv = make_nurbs(3, {0, 0, 0, 1, 0.3, 0.5, 0, 1, 0.6, 1, 0, 1, 1, 1.2, 0, 1}, {0, 0, 0, 1, 1, 1}, 0);
    pcurve* out = nullptr;
    ASSERT_EQ(make_edge_curve_from_uv_curve(uv, &block.entries()[cyl], 1.0, &out), 0);
    EXPECT_EQ(out->npoints, 4);
    EXPECT_EQ(out->degree, 3);
    free_pcurve(&out);
    free_pcurve(&uv);
}

// A uv line along the sphere's pole (u = pi/2) is an iso line on a degenerate side: its
// image is a single point.
TEST_F(MakeEdgeCurveFromUvCurve, LineAlongAPoleIsASinglePoint)
{
    for (double u : {PI / 2, -PI / 2}) {
        pcurve* uv = uv_line(u, 0, u, 1.5);
        pcurve* out = nullptr;
        EXPECT_EQ(make_edge_curve_from_uv_curve(uv, &block.entries()[sph], 1e-6, &out), 1) << u;
        EXPECT_EQ(out, nullptr);
        free_pcurve(&uv);
    }
    // A point entity is no surface: the evaluation fails with its message.
    const int pt = block.add(GCO_POINT, create_point(-1));
    pcurve* uv = uv_line(0, 0, 1, 1);
    pcurve* out = nullptr;
    ProgressCapture capture;
    EXPECT_EQ(make_edge_curve_from_uv_curve(uv, &block.entries()[pt], 1e-6, &out), -1);
    EXPECT_NE(capture.text().find("Error in calculation of edge curve point data\n"), std::string::npos);
    free_pcurve(&uv);
}

}  // namespace

namespace {

class Make3dCurveFromUvPcurve : public ::testing::Test {
protected:
    TestBlock block;
    int cyl = block.add(GCO_CYLINDER, create_cylinder(CYLINDER_FULL, 2.0, CENTRE, XAXIS, ZAXIS));
    int pln = block.add(GCO_PLANE, create_plane(-1));
    // Degree 1 in u over 0..1, degree 2 in v over 0..3, bent in z.
    int ps = block.add(GCO_PSURFACE, make_psurface('n', 1, 2, 2, 3,
                                                   {0, 0, 0, 1, 1, 0, 0.5, 1,
                                                    0, 1.5, 1, 1, 1, 1.5, 2, 1,
                                                    0, 3, 0, 1, 1, 3, -1, 1},
                                                   {0, 1}, {0, 0, 3, 3}, 0));
    // A cone-like patch whose side v = 0 collapses to the point (0, 0, 0).
    int apex = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2,
                                                     {0, 0, 0, 1, 0, 0, 0, 1,
                                                      -1, 2, 1, 1, 1, 2, 1, 1},
                                                     {0, 1}, {0, 1}, 0));
    gco_data* entry(int id) { return &block.entries()[id]; }
};

// The way chosen for each surface and uv curve, checked on the curve made: its degree and
// its points against the surface at the uv curve's points (the fit within its tolerance).
TEST_F(Make3dCurveFromUvPcurve, PlaneIsoCurveOrFit)
{
    struct Case {
        const char* what;
        int surf;
        pcurve* uv;
        int degree;
        double within;
    } cases[] = {
        // Exact plane image: the uv curve's own degree.
        {"plane", pln, make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 1, 3, 0, 0, 1}, {0, 0, 1, 1}, 0), 2, 1e-12},
        // The psurface's own iso curve at constant u (degree 2 in v), run backwards.
        {"psurface iso line", ps, uv_line(0.5, 2, 0.5, 1), 2, 1e-12},
        // The cylinder's circle, converted to a rational quadratic pcurve (the foot search
        // stops near 1e-7).
        {"cylinder circle", cyl, uv_line(0.5, 0.2, 0.5, 2.9), 2, 1e-6},
        // Neither: the cubic fit.
        {"psurface diagonal", ps, uv_line(0.1, 0.2, 0.9, 2.8), 3, 1e-4},
        {"cylinder helix", cyl, uv_line(0, 0, 1, PI / 2), 3, 1e-4},
    };
    for (Case& c : cases) {
        pcurve* out = nullptr;
        ASSERT_EQ(make_3d_curve_from_uv_pcurve(c.uv, entry(c.surf), 1e-4, &out), 0) << c.what;
        ASSERT_NE(out, nullptr) << c.what;
        EXPECT_EQ(out->degree, c.degree) << c.what;
        // Ends exactly at the images of the uv curve's ends; inner images within the tolerance.
        const double t0 = c.uv->knots[0], t1 = c.uv->knots[c.uv->npoints + c.uv->degree - 2];
        for (int i = 0; i <= 40; i++) {
            const double t = t0 + (t1 - t0) * i / 40;
            double at[3], on_surface[3], foot[3], param, dist;
            ASSERT_EQ(eval_pcurve_nurbs_points(c.uv, 1, &t, 0, at), 0);
            ASSERT_EQ(eval_gco_surface_points(block.entries(), c.surf, 1, at, on_surface), 0);
            ASSERT_EQ(invert_point_on_pcurve(out, on_surface, foot, &param, &dist), 0) << c.what;
            EXPECT_LE(dist, c.within) << c.what << " t " << t;
            if (i == 0 || i == 40) {
                const double f = i == 0 ? 0.0 : 1.0;
                double end[3];
                ASSERT_EQ(eval_pcurve(out, 1, &f, 1, end), 0);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(end[k], on_surface[k], 1e-9) << c.what << " end " << i;
            }
        }
        free_pcurve(&out);
        free_pcurve(&c.uv);
    }
}

// A uv line on a collapsed side: the iso test declines it and the fit finds a single point.
TEST_F(Make3dCurveFromUvPcurve, CollapsedSideIsASinglePoint)
{
    pcurve* uv = uv_line(0.1, 0, 0.9, 0);
    pcurve* out = nullptr;
    EXPECT_EQ(make_3d_curve_from_uv_pcurve(uv, entry(apex), 1e-6, &out), 1);
    EXPECT_EQ(out, nullptr);
    free_pcurve(&uv);
}

}  // namespace
