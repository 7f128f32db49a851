// Massage fits and curve refits against closed forms: pcurves pulled onto a cylinder, the
// ellipse where a plane cuts a cylinder, the mean of two close planes, a psurface row onto its
// target; curves already on their target keep their shape; a fit that cannot succeed writes
// nothing; refits of circles, ellipses, parabolas, S-curves and strings stay within tolerance
// with knots where the curve turns; a conic edge between two planes refitted onto their line.
#include "brep/fitting/curve_refit.h"
#include "brep/fitting/edge_intersection_curves.h"
#include "brep/fitting/massage_fit.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "surface_fixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Dense samples of a pcurve over its knot range (points, origin included).
std::vector<double> dense_points(pcurve* c, int n = 200)
{
    std::vector<double> params(n), pts(3 * (size_t)n);
    for (int i = 0; i < n; i++) params[i] = i / (n - 1.0);
    EXPECT_EQ(eval_pcurve(c, n, params.data(), 1, pts.data()), 0);
    return pts;
}

// Largest distance of the samples from a surface entity, by inversion.
double largest_distance(TestBlock& b, int surf, const std::vector<double>& pts)
{
    return largest_surface_distance(b.entries(), surf, pts, 1e-10);
}

// A cubic pcurve through control points given as absolute xyz; uniform interior knots.
struct Fit {
    int degree;
    std::vector<double> points, knots, weights;
    pcurve* pc = nullptr;
    Fit(int p, const std::vector<double>& xyz) : degree(p), points(xyz)
    {
        const int n = (int)xyz.size() / 3;
        for (int i = 0; i < p; i++) knots.push_back(0);
        for (int j = 1; j < n - p; j++) knots.push_back((double)j);
        for (int i = 0; i < p; i++) knots.push_back((double)(n - p));
        weights.assign(n, 1.0);
        std::vector<double> poles;
        for (int i = 0; i < n; i++) poles.insert(poles.end(), {xyz[3 * i] - xyz[0], xyz[3 * i + 1] - xyz[1], xyz[3 * i + 2] - xyz[2], 1.0});
        pc = make_nurbs(p, poles, knots, 0, xyz.data());
    }
    ~Fit() { free_pcurve(&pc); }
    int ncp() const { return (int)points.size() / 3; }
};

// Control points near the ellipse where the plane z = y tan t cuts the cylinder x^2 + y^2 = r^2,
// off by `off` radially, over angles a0 .. a1.
std::vector<double> near_ellipse(double r, double t, double a0, double a1, int n, double off)
{
    std::vector<double> xyz;
    for (int i = 0; i < n; i++) {
        const double a = a0 + (a1 - a0) * i / (n - 1.0);
        const double rr = r + off * ((i % 2) ? 1 : -1);
        xyz.insert(xyz.end(), {rr * std::cos(a), rr * std::sin(a), rr * std::sin(a) * std::tan(t) + off});
    }
    return xyz;
}

TEST(MassageFit, OntoThePlaneCylinderIntersection)
{
    TestBlock b;
    const double t = 0.4, r = 1.5;
    const double v[3] = {0, std::cos(t), std::sin(t)};
    const int pl = b.add(22, fixture_plane(O, X, v));
    const int cy = b.add(31, fixture_cylinder(O, Z, r));
    Fit f(3, near_ellipse(r, t, 0.2, 1.4, 6, 0.01));
    const double tol = 1e-5;
    ASSERT_EQ(massage_pcurve_to_intersection(b.entries(), pl, cy, f.pc, tol, f.ncp(), 3, f.knots.data(), f.points.data(),
                                             f.weights.data(), 0, 0),
              0);
    const std::vector<double> pts = dense_points(f.pc);
    EXPECT_LT(largest_distance(b, pl, pts), tol);
    EXPECT_LT(largest_distance(b, cy, pts), tol);
    // The fitted curve keeps its ends on the ellipse near where they started.
    EXPECT_NEAR(std::atan2(pts[1], pts[0]), 0.2, 0.05);
}

TEST(MassageFit, OntoOneCylinder)
{
    TestBlock b;
    const int cy = b.add(31, fixture_cylinder(O, Z, 2.0));
    std::vector<double> xyz;
    for (int i = 0; i < 7; i++) {
        const double a = 0.15 * i;
        xyz.insert(xyz.end(), {2.05 * std::cos(a), 2.05 * std::sin(a), 0.3 * i});
    }
    Fit f(3, xyz);
    ASSERT_EQ(massage_pcurve_to_intersection(b.entries(), cy, -1, f.pc, 1e-6, f.ncp(), 3, f.knots.data(), f.points.data(),
                                             f.weights.data(), 0, 0),
              0);
    EXPECT_LT(largest_distance(b, cy, dense_points(f.pc)), 1e-6);
}

TEST(MassageFit, OntoTheMeanOfTwoClosePlanes)
{
    TestBlock b;
    const double o2[3] = {0, 0, 0.002};
    const int p1 = b.add(22, fixture_plane(O, X, Y));
    const int p2 = b.add(22, fixture_plane(o2, X, Y));
    Fit f(2, {0, 0, 0.3, 1, 0.5, -0.2, 2, 0, 0.1, 3, 1, 0.0});
    ASSERT_EQ(massage_pcurve_to_surface_pair(b.entries(), p1, p2, f.pc, 1e-7, f.ncp(), 2, f.knots.data(), f.points.data(),
                                             f.weights.data(), 0, 0, MASSAGE_MEAN),
              0);
    for (size_t i = 0; i < f.points.size(); i += 3) EXPECT_NEAR(f.points[i + 2], 0.001, 1e-7);
}

TEST(MassageFit, CurveAlreadyOnItsTargetKeepsItsShape)
{
    TestBlock b;
    const int p1 = b.add(22, fixture_plane(O, X, Y));
    const int p2 = b.add(22, fixture_plane(O, X, Z));
    const std::vector<double> line = {0, 0, 0, 1, 0, 0, 2.5, 0, 0, 4, 0, 0};
    Fit f(3, line);
    ASSERT_EQ(massage_pcurve_to_intersection(b.entries(), p1, p2, f.pc, 1e-6, f.ncp(), 3, f.knots.data(), f.points.data(),
                                             f.weights.data(), 0, 0),
              0);
    ASSERT_EQ(f.pc->npoints, 4);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) EXPECT_NEAR(f.pc->points[i][k] + f.pc->origin[k], line[3 * i + k], 1e-12);
}

TEST(MassageFit, AFitThatFailsWritesNothing)
{
    TestBlock b;
    const double o2[3] = {0, 0, 1};
    const int p1 = b.add(22, fixture_plane(O, X, Y));
    const int p2 = b.add(22, fixture_plane(o2, X, Y));   // parallel: no intersection
    const std::vector<double> line = {0, 0, 0.5, 1, 0, 0.5, 2, 0, 0.5, 3, 0, 0.5};
    Fit f(3, line);
    std::vector<double> before;
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) before.push_back(f.pc->points[i][k]);
    EXPECT_EQ(massage_pcurve_to_intersection(b.entries(), p1, p2, f.pc, 1e-6, f.ncp(), 3, f.knots.data(), f.points.data(),
                                             f.weights.data(), 0, 0),
              -1);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(f.pc->points[i][k], before[3 * i + k]);
}

// A conic entity and a plane it lies on.
struct ConicModel {
    TestBlock b;
    int curve, floor;
    explicit ConicModel(conic* c)
    {
        curve = b.add(2, c);
        floor = b.add(22, fixture_plane(O, X, Y));
    }
};

std::vector<double> distinct(const pcurve* c)
{
    std::vector<double> d;
    const int nk = c->npoints + c->degree - 1;
    for (int i = 0; i < nk; i++)
        if (d.empty() || c->knots[i] - d.back() > 1e-9) d.push_back(c->knots[i]);
    return d;
}

TEST(CurveRefit, FullCircleGetsAKnotAboutEveryFifthOfARadian)
{
    ConicModel m(make_arc(O, 2.0, 0, 2 * M_PI));
    pcurve* out = nullptr;
    const double tol = 1e-6;
    ASSERT_EQ(refit_curve_as_pcurve(m.b.entries(), m.curve, 3, 1, m.floor, -1, tol, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->degree, 3);
    const std::vector<double> d = distinct(out);
    EXPECT_NEAR(d.front(), 0.0, 1e-12);
    EXPECT_NEAR(d.back(), 2 * M_PI, 1e-12);
    // Four samples of pi / 2; a knot each .2 radians of turning carried across them (the turning
    // of the last piece goes into the massage fit's refinement).
    for (int i = 1; i <= 23; i++) {
        bool found = false;
        for (double k : d)
            if (std::fabs(k - 0.2 * i) < 1e-9) found = true;
        EXPECT_TRUE(found) << 0.2 * i;
    }
    const std::vector<double> p = dense_points(out);
    for (size_t i = 0; i < p.size(); i += 3) {
        EXPECT_NEAR(std::hypot(p[i], p[i + 1]), 2.0, tol);
        EXPECT_NEAR(p[i + 2], 0.0, tol);
    }
    free_pcurve(&out);
}

TEST(CurveRefit, EllipseAndParabolaStayWithinTolerance)
{
    struct Case {
        char form;
        double a, b, start, end;
    } cases[] = {{'e', 3.0, 1.0, 0.3, 4.0}, {'p', 0.5, 0.0, -2.0, 1.5}};
    for (const Case& k : cases) {
        ConicModel m(make_conic(k.form, O, 0.0, k.a, k.b, k.start, k.end));
        pcurve* out = nullptr;
        const double tol = 1e-6;
        ASSERT_EQ(refit_curve_as_pcurve(m.b.entries(), m.curve, 3, 1, m.floor, -1, tol, &out), 0) << k.form;
        const std::vector<double> p = dense_points(out);
        for (size_t i = 0; i < p.size(); i += 3) {
            if (k.form == 'e') {
                // x^2 / a^2 + y^2 / b^2 = 1: the normalised residual is within tol / b of 0.
                EXPECT_NEAR(std::sqrt(p[i] * p[i] / 9.0 + p[i + 1] * p[i + 1]), 1.0, tol);
            } else {
                // The parabola x = y^2 / a of the evaluator.
                const double x = p[i + 1] * p[i + 1] / k.a;
                EXPECT_NEAR(p[i], x, 4 * tol * std::sqrt(1 + 4 * p[i + 1] * p[i + 1] / (k.a * k.a)));
            }
            EXPECT_NEAR(p[i + 2], 0.0, tol);
        }
        free_pcurve(&out);
    }
}

TEST(CurveRefit, SCurveGetsAKnotAtItsInflectionAndStraightCurveNone)
{
    TestBlock b;
    // Cubic Bezier S in the plane z = 0, inflection at its middle (x = 1.5).
    pcurve* s = make_nurbs(3, {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 0, 1, 4, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, 0);
    const int sc = b.add(6, s);
    const int floor = b.add(22, fixture_plane(O, X, Y));
    pcurve* out = nullptr;
    ASSERT_EQ(refit_curve_as_pcurve(b.entries(), sc, 3, 1, floor, -1, 1e-7, &out), 0);
    const std::vector<double> d = distinct(out);
    EXPECT_GE(d.size(), 3u);
    // One knot sits at the sample before the change of turning (parameter 1/3 or 2/3 of the span).
    bool near_middle = false;
    for (double k : d)
        if (std::fabs(k - 1.0 / 3) < 1e-9 || std::fabs(k - 0.5) < 1e-9 || std::fabs(k - 2.0 / 3) < 1e-9) near_middle = true;
    EXPECT_TRUE(near_middle);
    const std::vector<double> p = dense_points(out);
    for (size_t i = 0; i < p.size(); i += 3) {
        double foot[3], t, dist;
        ASSERT_EQ(project_point_to_pcurve(s, &p[i], 1e-10, foot, &t, &dist), 0);
        EXPECT_LT(dist, 1e-7);
    }
    free_pcurve(&out);

    pcurve* line = make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 2, 0, 1}, {0, 0, 1, 1}, 0);
    const int lc = b.add(6, line);
    ASSERT_EQ(refit_curve_as_pcurve(b.entries(), lc, 3, 1, floor, -1, 1e-7, &out), 0);
    EXPECT_EQ(out->npoints, 4);
    EXPECT_EQ(distinct(out).size(), 2u);
    free_pcurve(&out);
}

TEST(CurveRefit, StringBecomesADegreeOnePcurve)
{
    TestBlock b;
    const int sid = b.add(3, make_string({0, 0, 0, 1, 0, 0, 1, 2, 0}));
    pcurve* out = nullptr;
    ASSERT_EQ(refit_curve_as_pcurve(b.entries(), sid, 3, 1, -1, -1, 1e-6, &out), 0);
    EXPECT_EQ(out->degree, 1);
    EXPECT_EQ(out->npoints, 3);
    EXPECT_EQ(b.entries()[sid].data, nullptr);
    free_pcurve(&out);
    b.entries()[sid].data = make_string({0, 0, 0, 1, 0, 0});   // the caller fills the slot
}

TEST(CurveRefit, TurningLimits)
{
    EXPECT_DOUBLE_EQ(refit_turning_limit(3, 1), 0.2);
    EXPECT_DOUBLE_EQ(refit_turning_limit(3, 3), 0.5);
    EXPECT_DOUBLE_EQ(refit_turning_limit(5, 1), 0.2 + 0.3 * 2 / 5.0);
    EXPECT_DOUBLE_EQ(refit_turning_limit(8, 8), 1.5);
    EXPECT_DOUBLE_EQ(refit_turning_limit(7, 7), 0.5);
    EXPECT_DOUBLE_EQ(refit_turning_limit(9, 9), 1.57079);
}

} // namespace

namespace {

// A flat psurface over [0, 1] x [0, 1] at z = 0 with three poles along u; its v-minimum row is
// fitted onto a straight target lifted to z = .01. Where the target covers the whole row, every
// pole follows it. Where it begins at x = .5, the end pole at x = 0 lies beyond the target's start
// by far more than the widening margin: it keeps its place, and the row follows the target only
// where the target is.
TEST(MassagePsurfBoundary, RowFollowsTheTarget)
{
    PsurfacePtr s(make_psurface('n', 2, 1, 3, 2, {0, 0, 0, 1, 0.5, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0.5, 1, 0, 1, 1, 1, 0, 1},
                                {0, 0, 1, 1}, {0, 1}, 0));
    struct Case {
        double x0, x1;
        double first_z;   // where the first pole goes (it stays at x = 0)
    } cases[] = {{-0.1, 1.1, 0.01}, {0.5, 1.2, 0.0}};
    for (const Case& k : cases) {
        psurface* source = s.get();
        PsurfacePtr surf(copy_psurface(&source));
        pcurve* target = make_nurbs(1, {k.x0, 0, 0.01, 1, k.x1, 0, 0.01, 1}, {0, 1}, 0);
        std::vector<double> row = {0, 0, 0, 0.5, 0, 0, 1, 0, 0}, w = {1, 1, 1}, knots = {0, 0, 1, 1};
        const int r = massage_psurf_boundary_to_curve(nullptr, surf.get(), 3, target, 1e-6, 3, 2, knots.data(), row.data(),
                                                      w.data(), 0, 0);
        ASSERT_EQ(r, 0) << k.x0;
        EXPECT_NEAR(surf->rows[0][0][0], 0.0, 1e-6);
        EXPECT_NEAR(surf->rows[0][0][2], k.first_z, 1e-6);
        EXPECT_NEAR(surf->rows[0][surf->ncols - 1][0], 1.0, 1e-6);
        EXPECT_NEAR(surf->rows[0][surf->ncols - 1][2], 0.01, 1e-6);
        // The row over the target lies on it.
        for (int i = 0; i <= 100; i++) {
            const double uv[2] = {i / 100.0, 0.0};
            double p[3];
            ASSERT_EQ(eval_psurface_points(surf.get(), 1, uv, p), 0);
            if (p[0] >= std::max(k.x0, 0.0) + 0.05) {
                EXPECT_NEAR(p[2], 0.01, 1e-5) << k.x0 << " " << p[0];
            }
        }
        EXPECT_EQ(surf->rows[1][0][2], 0.0);   // the other row is untouched
        free_pcurve(&target);
    }
}

} // namespace

namespace {

TEST(EdgeCurveToIntersection, ConicBetweenTwoPlanesBecomesAFittedPcurve)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));   // id 0 unused
    const int floor = b.add(22, fixture_plane(O, X, Y));
    const int wall = b.add(22, fixture_plane(O, X, Z));
    // An arc of radius 100 in z = 0 bulging .005 off the x axis between x = -1 and 1.
    const double c[3] = {0, -100, 0};
    const double h = std::asin(0.01);
    const int curve = b.add(2, make_arc(c, 100.0, M_PI / 2 - h, M_PI / 2 + h));
    const double p0[3] = {1, 0, 0}, p1[3] = {-1, 0, 0};
    const int32_t none[1] = {0};
    const int v0 = b.add(23, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
    const int v1 = b.add(23, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
    const int32_t fids[2] = {-1, -1}, vids[2] = {v0, v1};
    const int eid = b.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
    edge_data ed{eid, {0, 1}, {floor, wall}, 2, {0, 0}, {0, 0}, {0, 0}, 0};
    const double tol = 1e-6;
    ASSERT_EQ(fix_edge_curve_to_intersection(b.entries(), tol, ed, nullptr), 0);
    ASSERT_EQ(b.entries()[curve].header->type, 6);
    pcurve* pc = (pcurve*)b.entries()[curve].data;
    const std::vector<double> p = dense_points(pc);
    for (size_t i = 0; i < p.size(); i += 3) {
        EXPECT_NEAR(p[i + 1], 0.0, tol);
        EXPECT_NEAR(p[i + 2], 0.0, tol);
    }
    // Pinned to the vertices.
    EXPECT_NEAR(p[0], 1.0, 1e-9);
    EXPECT_NEAR(p[p.size() - 3], -1.0, 1e-9);
}

} // namespace
