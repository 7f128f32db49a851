// Point inversion on swept surfaces where the point sees more than one foot of the
// perpendicular: the result must be the nearest one. References are closed forms (arcs,
// ellipse, torus) or, for the free-form profiles, a dense search on the exact generator.
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/inversion/srevolution_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "geom/eval/inversion/tcylinder_inversion.h"
#include "geom/eval/pcurve_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const double INV_TOL = 1e-9;
const double SQRT_HALF = std::sqrt(0.5);

// Generators lie in a plane holding the sweep direction or the axis: `plane_xy` puts a 2-D
// curve point (a, b) at (a, b, 0) (swept along z), otherwise at (a, 0, b) (turned about z).
std::vector<double> poles_in_plane(const std::vector<double>& ab_w, bool plane_xy)
{
    std::vector<double> poles;
    for (size_t i = 0; i + 2 < ab_w.size(); i += 3) {
        const double a = ab_w[i], b = ab_w[i + 1], w = ab_w[i + 2];
        if (plane_xy)
            poles.insert(poles.end(), {a, b, 0, w});
        else
            poles.insert(poles.end(), {a, 0, b, w});
    }
    return poles;
}

// A cubic of six poles with a double inner knot (C1 at 1) over 0 .. 2.5: the profile whose
// two shallow, nearly equal distance minima on either side of the knot once misled the
// inversions.
pcurve* c1_profile(bool plane_xy)
{
    const std::vector<double> xy = {0, 0, 1, 1, 1.5, 1, 2, -0.5, 1, 3, 1, 1, 4, 0, 1, 5, 1, 1};
    const std::vector<double> xz = {1, 0, 1, 2, 0.5, 1, 1.5, 1.5, 1, 2.5, 2, 1, 2, 3, 1, 3, 3.5, 1};
    return make_nurbs(3, poles_in_plane(plane_xy ? xy : xz, plane_xy), {0, 0, 0, 1, 1, 2.5, 2.5, 2.5}, 0);
}

// Two bowls and a hump of unit quarter circles joined with common tangents, as a rational
// quadratic: bowl centres (0, 1) and (4, 1), hump centre (2, 1), shifted by `shift` along a.
const double ARC_CENTRES[3][2] = {{0, 1}, {2, 1}, {4, 1}};
pcurve* arc_chain(bool plane_xy, double shift)
{
    const double w = SQRT_HALF;
    const std::vector<double> pts = {-1, 1, 1, -1, 0, w, 0, 0, 1, 1, 0, w, 1, 1, 1, 1, 2, w, 2, 2, 1,
                                     3, 2, w, 3, 1, 1, 3, 0, w, 4, 0, 1, 5, 0, w, 5, 1, 1};
    std::vector<double> shifted = pts;
    for (size_t i = 0; i < shifted.size(); i += 3)
        shifted[i] += shift;
    return make_nurbs(2, poles_in_plane(shifted, plane_xy), {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}, 1);
}

// Nearest distance from (a, b) to the arc chain in closed form: each quarter's foot on its
// circle when it falls inside the quarter, else the quarter's ends.
double arc_chain_nearest(double a, double b, double shift)
{
    // Quarter k: circle centre and angle range (degrees) of the arc.
    const int centre_of[6] = {0, 0, 1, 1, 2, 2};
    const double lo[6] = {180, 270, 90, 0, 180, 270}, hi[6] = {270, 360, 180, 90, 270, 360};
    double best = 1e30;
    for (int k = 0; k < 6; k++) {
        const double cx = ARC_CENTRES[centre_of[k]][0] + shift, cy = ARC_CENTRES[centre_of[k]][1];
        double angle = std::atan2(b - cy, a - cx) * 180 / PI;
        if (angle < lo[k])
            angle += 360;
        if (angle >= lo[k] && angle <= hi[k])
            best = std::fmin(best, std::fabs(std::hypot(a - cx, b - cy) - 1.0));
        for (double e : {lo[k], hi[k]})
            best = std::fmin(best, std::hypot(a - cx - std::cos(e * PI / 180), b - cy - std::sin(e * PI / 180)));
    }
    return best;
}

// Nearest distance from (a, b) to the planar generator by a dense search on the exact curve.
double dense_nearest(pcurve* c, bool plane_xy, double a, double b)
{
    const double p[3] = {a, plane_xy ? b : 0.0, plane_xy ? 0.0 : b};
    return dense_nearest_distance(c, p);
}

tcylinder* sweep_along_z(int type, void* curve)
{
    string* dir = make_string({0, 0, 0, 0, 0, 4});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 4.0, GCO_STRING, &dir, type, &curve);
    free_string(&dir);
    free_record(type, curve);
    return t;
}

srevolution* turn_about_z(int type, void* curve)
{
    string* axis = make_string({0, 0, 0, 0, 0, 1});
    generator* g = make_generator(type, curve);
    free_record(type, curve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

// Distance from p to the generator curve in its own plane: (x, y) for a sweep along z,
// (radius about z, z) for a turn about z.
void in_plane(const double* p, bool plane_xy, double* a, double* b)
{
    *a = plane_xy ? p[0] : std::hypot(p[0], p[1]);
    *b = plane_xy ? p[1] : p[2];
}

// Points with two or more local feet on tabulated cylinders and surfaces of revolution, or
// where the distance nears the radius of curvature: the inversion (no start guess) returns a
// perpendicular foot at the nearest distance.
TEST(InvertPointOnSweptSurfaces, CompetingFeetGiveTheNearest)
{
    const double zero[3] = {0, 0, 0};
    struct Case {
        std::string name;
        int type;                                  // GCO_TCYLINDER or GCO_SREVOLUTION
        std::function<void*()> make;
        double p[3];
        std::function<double(const double*)> nearest;
    };
    auto profile_nearest = [](bool plane_xy) {
        return [plane_xy](const double* p) {
            pcurve* c = c1_profile(plane_xy);
            double a, b;
            in_plane(p, plane_xy, &a, &b);
            const double d = dense_nearest(c, plane_xy, a, b);
            free_pcurve(&c);
            return d;
        };
    };
    auto chain_nearest = [](bool plane_xy, double shift) {
        return [plane_xy, shift](const double* p) {
            double a, b;
            in_plane(p, plane_xy, &a, &b);
            return arc_chain_nearest(a, b, shift);
        };
    };
    auto tcyl = [](std::function<pcurve*()> make) {
        return [make]() -> void* { return sweep_along_z(GCO_PCURVE, make()); };
    };
    auto srev = [](std::function<pcurve*()> make) {
        return [make]() -> void* { return turn_about_z(GCO_PCURVE, make()); };
    };
    const std::vector<Case> cases = {
        // Feet on both sides of the C1 knot, the nearer one beyond the start's basin.
        {"profile sweep, nearer foot past the knot", GCO_TCYLINDER, tcyl([] { return c1_profile(true); }),
         {2.188644, 0.272328, 1.616}, profile_nearest(true)},
        {"profile sweep, nearer foot past the knot (2)", GCO_TCYLINDER, tcyl([] { return c1_profile(true); }),
         {2.199563, 0.223939, 2.384}, profile_nearest(true)},
        {"profile turned, nearer foot before the knot", GCO_SREVOLUTION, srev([] { return c1_profile(false); }),
         {1.763454, 1.028004, 1.440081}, profile_nearest(false)},
        {"profile turned, nearer foot before the knot (2)", GCO_SREVOLUTION, srev([] { return c1_profile(false); }),
         {0.483954, -1.988275, 1.437792}, profile_nearest(false)},
        // Closed forms: feet on both bowls of the arc chain, the nearer on either side (for
        // the first the steps do not settle: the foot is solved on the generator).
        {"arc chain sweep, left bowl nearer", GCO_TCYLINDER, tcyl([] { return arc_chain(true, 0.0); }),
         {1.9, 0.3, 1.0}, chain_nearest(true, 0.0)},
        {"arc chain sweep, right bowl nearer", GCO_TCYLINDER, tcyl([] { return arc_chain(true, 0.0); }),
         {2.1, 0.25, -0.5}, chain_nearest(true, 0.0)},
        {"arc chain turned, left bowl nearer", GCO_SREVOLUTION, srev([] { return arc_chain(false, 2.0); }),
         {3.9 * std::cos(0.7), 3.9 * std::sin(0.7), 0.3}, chain_nearest(false, 2.0)},
        {"arc chain turned, right bowl nearer", GCO_SREVOLUTION, srev([] { return arc_chain(false, 2.0); }),
         {-4.1, 0.0, 0.25}, chain_nearest(false, 2.0)},
        // An ellipse (semi-axes 2 and 1) swept along z, the point near its centre: the minor
        // vertices are both feet, the nearer at 1 - 0.3.
        {"ellipse sweep near the centre", GCO_TCYLINDER,
         [zero]() -> void* { return sweep_along_z(GCO_CONIC, make_conic('e', zero, 0.0, 2.0, 1.0, 0.0, 2 * PI)); },
         {0.0, 0.3, 2.0}, [](const double*) { return 0.7; }},
        // Quarter circles of radius 1 as rational quadratics (centre (0, 0) for the sweep,
        // (3, 0) turned about z), the point near the centre: the distance nears the radius of
        // curvature, where the steps only crawl.
        {"quarter circle sweep near its centre", GCO_TCYLINDER,
         tcyl([] { return make_nurbs(2, {1, 0, 0, 1, 1, 1, 0, SQRT_HALF, 0, 1, 0, 1}, {0, 0, 1, 1}, 1); }),
         {0.03, 0.02, 1.0}, [](const double*) { return 1.0 - std::hypot(0.03, 0.02); }},
        {"quarter circle turned, near its centre", GCO_SREVOLUTION,
         srev([] { return make_nurbs(2, {4, 0, 0, 1, 4, 0, 1, SQRT_HALF, 3, 0, 1, 1}, {0, 0, 1, 1}, 1); }),
         {3.02 * std::cos(1.0), 3.02 * std::sin(1.0), 0.03}, [](const double*) { return 1.0 - std::hypot(0.02, 0.03); }},
        // A torus tube (radius 1 about (3, 0, 0)), the point near the tube's centre circle.
        {"torus near the tube centre", GCO_SREVOLUTION,
         []() -> void* {
             const double centre[3] = {3, 0, 0}, xaxis[3] = {1, 0, 0}, normal[3] = {0, -1, 0};
             return turn_about_z(GCO_CONIC, make_arc(centre, 1.0, 0.0, 2 * PI, xaxis, normal));
         },
         {3.05 * std::cos(2.0), 3.05 * std::sin(2.0), 0.02}, [](const double*) { return 1.0 - std::hypot(0.05, 0.02); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock block;
        const int id = block.add(c.type, c.make());
        // The surface's own inversion (no fallback behind it) and the dispatch agree.
        double result[9], uv[2] = {0, 0}, own[9], own_uv[2] = {0, 0};
        void* data = block.entries()[id].data;
        const int rc = c.type == GCO_TCYLINDER
                           ? invert_point_on_tcylinder(c.p, (tcylinder*)data, INV_TOL, 0, 1, own, own_uv)
                           : invert_point_on_srevolution(c.p, (srevolution*)data, INV_TOL, 0, 1, own, own_uv);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(invert_point_on_gco_surface(c.p, block.entries(), id, INV_TOL, 0, 1, result, uv), 0);
        EXPECT_LT(dist3(own, result), 1e-9);
        const double expected = c.nearest(c.p);
        EXPECT_NEAR(dist3(result, c.p), expected, 1e-8);
        // The result is the surface point at uv, and p lies on its normal.
        double at[9];
        ASSERT_EQ(eval_surface_point_derivs(block.entries(), id, 1, uv, at), 0);
        EXPECT_LT(dist3(at, result), 1e-9);
        const double r[3] = {c.p[0] - result[0], c.p[1] - result[1], c.p[2] - result[2]};
        for (int d = 0; d < 2; d++) {
            const double* t = result + 3 + 3 * d;
            const double lt = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            EXPECT_LT(std::fabs(r[0] * t[0] + r[1] * t[1] + r[2] * t[2]) / lt, 1e-7);
        }
    }
}

// The reduced search on its own, over samples of f2(t) (and its derivative) of known
// functions: which minimum is reported as nearer, where, and its solve in one dimension.
TEST(FindNearerReducedMinimum, SamplesHiddenMinimaAndTheirSolve)
{
    struct Case {
        const char* name;
        std::function<double(double)> f2, df2;
        double t0, t1;
        int intervals;
        double u_found, limit2;
        int expected;          // 0 or -1
        double t_expected;
    };
    // A double well, the left well lower: wells near -1 and +1.
    auto wells = [](double t) { return (t * t - 1) * (t * t - 1) + 0.1 * t + 0.5; };
    auto wells_d = [](double t) { return 4 * t * (t * t - 1) + 0.1; };
    // A parabola whose vertex (0.4, 0.5) lies inside the only interval: the samples at 0 and
    // 1 are higher than the limit, the cubic interpolation reproduces the vertex exactly.
    auto bowl = [](double t) { return 0.5 + (t - 0.4) * (t - 0.4); };
    auto bowl_d = [](double t) { return 2 * (t - 0.4); };
    const double right_well = wells(0.98751), left_well = wells(-1.01226);
    const std::vector<Case> cases = {
        {"the lower well is found from the upper", wells, wells_d, -2, 2, 16, 0.98751, right_well, 0, -1.01226},
        {"nothing below the lower well", wells, wells_d, -2, 2, 16, -1.01226, left_well - 1e-9, -1, 0},
        {"a minimum hidden between two samples", bowl, bowl_d, 0, 1, 1, 5.0, 0.6, 0, 0.4},
        {"its own bracket is passed over", bowl, bowl_d, 0, 1, 1, 0.45, 0.6, -1, 0},
        {"nothing below the limit", bowl, bowl_d, 0, 1, 1, 5.0, 0.4, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reduced_samples r(c.intervals + 1, 0);
        for (int i = 0; i < r.n; i++) {
            r.t[i] = c.t0 + (c.t1 - c.t0) * i / c.intervals;
            r.f2[i] = c.f2(r.t[i]);
            r.df2[i] = c.df2(r.t[i]);
        }
        int index = -1;
        double frac = -1, t = 0;
        ASSERT_EQ(find_nearer_reduced_minimum(r, c.u_found, c.limit2, &index, &frac, &t), c.expected);
        if (c.expected != 0)
            continue;
        // Within the interpolation's reach of the true minimum, inside the reported interval.
        EXPECT_NEAR(t, c.t_expected, 0.01);
        EXPECT_NEAR(t, r.t[index] + frac * (r.t[index + 1] - r.t[index]), 1e-12);
        // Its bracket solved on the function itself: a zero of the derivative.
        const int k = reduced_bracket_at(r, index, frac);
        ASSERT_GE(k, 0);
        double u = 0;
        auto df2_at = [&](double x, double* g) {
            *g = c.df2(x);
            return 0;
        };
        ASSERT_EQ(solve_reduced_bracket(r, k, df2_at, &u), 0);
        EXPECT_GE(u, r.t[k]);
        EXPECT_LE(u, r.t[k + 1]);
        EXPECT_NEAR(c.df2(u), 0.0, 1e-9);
        EXPECT_NEAR(u, c.t_expected, 1e-4);
    }
}

} // namespace
