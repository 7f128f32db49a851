/*
 * Checks the conversion of conics, strings and generators into pcurves. Arcs pin down poles,
 * weights, knots and segment counts; the four conic forms are then sampled and put into their
 * implicit equations, which hold whatever parameter the converted curve runs on. Polylines and
 * rational generators follow. A successful conversion returns 0 and hands back a pcurve that the
 * test frees; a refused one returns -1, and where the pointer is checked it is still null.
 */
#include "geom/eval/base/conic_to_pcurve.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
// Samples a converted pcurve over its range and returns the largest |f(point)| of an implicit
// form of the conic.
template <class Implicit>
double worst_residual(pcurve* c, Implicit f, int samples = 41)
{
    // At least 2 samples are needed, since the step is 1 / (samples - 1): 41 samples give t = 0,
    // 0.025 and so on up to 1. The evaluator writes six doubles per parameter, hence the size of
    // pd, with the point in the first three.
    double worst = 0.0;
    for (int i = 0; i < samples; i++) {
        double t = i / (samples - 1.0), pd[6];
        EXPECT_EQ(eval_pcurve_nurbs_points_derivs(c, 1, &t, 1, pd), 0);
        worst = std::max(worst, std::fabs(f(pd)));
    }
    return worst;
}
}

TEST(ConicToPcurve, ArcSegmentPolesWeightsKnots)
{
    const double v[3] = {0, 0, 0};
    conic* arc = make_conic('a', v, 0, 1.0, 0, 0.0, PI / 3);
    pcurve* c = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(arc, &c), 0);
    ASSERT_EQ(c->npoints, 3);
    EXPECT_EQ(c->form, 'n');
    EXPECT_EQ(c->rational, 1);
    EXPECT_EQ(c->trim, 0);
    // One segment of 60 degrees: the middle pole is where the end tangents meet, at height tan(30
    // degrees) = 0.577, and its weight is cos(30 degrees) = 0.866. The poles hold plain
    // coordinates, not multiplied by the weight.
    EXPECT_VEC3_NEAR(c->points[0], 1, 0, 0);
    EXPECT_VEC3_NEAR(c->points[1], 1, 0.5773502691896256, 0);
    EXPECT_VEC3_NEAR(c->points[2], 0.5, 0.8660254037844386, 0);
    EXPECT_TRUE(near_rel(c->points[1][3], 0.8660254037844387));
    // Three poles of degree 2 store four knots, each end twice, and the knot values are angles,
    // here 0 and pi / 3.
    EXPECT_EQ(c->knots[0], 0);
    EXPECT_EQ(c->knots[1], 0);
    EXPECT_TRUE(near_rel(c->knots[2], 1.0471975511965976));
    EXPECT_TRUE(near_rel(c->knots[3], 1.0471975511965976));
    free_pcurve(&c);
    free_conic(&arc);
}

TEST(ConicToPcurve, SegmentCountsBySweep)
{
    const double v[3] = {0, 0, 0};
    struct Case { double sweep; int segments; };
    // Three segments still cover 3.150729498, a little more than pi, while 3.1507295 needs a
    // fourth. A negative sweep is accepted too.
    const Case cases[] = {{PI / 2, 2}, {1.0563343654358, 2}, {2.1035319321, 3}, {3.150729498, 3},
                          {3.1507295, 4}, {6.2831850, 6}, {-0.5, 1}};
    for (const Case& k : cases) {
        conic* arc = make_conic('a', v, 0, 1.0, 0, 0.0, k.sweep);
        pcurve* c = nullptr;
        ASSERT_EQ(convert_conic_to_pcurve(arc, &c), 0) << k.sweep;
        // Neighbouring segments share a pole, so six segments have 13 poles.
        EXPECT_EQ(c->npoints, 2 * k.segments + 1) << k.sweep;
        if (k.segments == 6) {
            // The sweep 6.2831850 is about 3e-7 short of a full turn, yet the last knot is exactly
            // 2 pi.
            EXPECT_EQ(c->knots[c->npoints], 6.283185307179586);
            EXPECT_EQ(c->closed, 0);
        }
        free_pcurve(&c);
        free_conic(&arc);
    }
    // This sweep exceeds 2 pi by about 1.7e-6, which is already refused.
    conic* too_big = make_conic('a', v, 0, 1.0, 0, 0.0, 6.2831870);
    pcurve* none = nullptr;
    EXPECT_EQ(convert_conic_to_pcurve(too_big, &none), -1);
    EXPECT_EQ(none, nullptr);
    free_conic(&too_big);
}

// Every conic kind, near the origin and far from it (where the hyperbola and the parabola
// move their origin onto the first pole), lies on its implicit form and keeps its ends.
TEST(ConicToPcurve, ExactConicsAndOriginPlacement)
{
    const double centres[][3] = {{2, -1, 3}, {5000, -1, 3}, {-2, 7500.5, -1200}, {1e5, 2e5, -3e4}};
    for (const double* centre : centres) {
        SCOPED_TRACE(centre[0]);
        // Coordinates far out carry their rounding into the local residual.
        const double scale = std::max({1.0, std::fabs(centre[0]), std::fabs(centre[1]), std::fabs(centre[2])});
        struct Case { char form; double theta, a, b, start, end; };
        const Case cases[] = {
            {'a', 0.0, 2.5, 0, 0.3, 5.9},
            {'e', 0.4, 3.0, 1.5, -1.0, 4.0},
            {'h', 0.4, 2.0, 1.0, -1.2, 1.0},
            {'p', 0.4, 0.5, 0, -2.0, 3.0},
        };
        for (const Case& k : cases) {
            conic* cn = make_conic(k.form, centre, k.theta, k.a, k.b, k.start, k.end);
            pcurve* c = nullptr;
            ASSERT_EQ(convert_conic_to_pcurve(cn, &c), 0) << k.form;
            const double ct = std::cos(k.theta), st = std::sin(k.theta);
            // Local coordinates along the conic's own axes, relative to its centre.
            auto local = [&](const double* p, double* lx, double* ly) {
                // Turning the offset by -theta undoes the conic's rotation. z is left out because
                // these conics lie in a plane of constant z, which the origin check below covers.
                double dx = p[0] - centre[0], dy = p[1] - centre[1];
                *lx = dx * ct + dy * st;
                *ly = -dx * st + dy * ct;
            };
            double worst = worst_residual(c, [&](const double* p) {
                double x, y;
                local(p, &x, &y);
                switch (k.form) {
                case 'a': return (x * x + y * y) / (k.a * k.a) - 1.0;
                case 'e': return x * x / (k.a * k.a) + y * y / (k.b * k.b) - 1.0;
                case 'h': return x * x / (k.a * k.a) - y * y / (k.b * k.b) - 1.0;
                // The parabola's parameter is its y: at the end, y = 3 and a = 0.5 give x = 18.
                default: return x - y * y / k.a;
                }
            });
            // For the farthest centre scale is 2e5, so the bound becomes 2e-7.
            EXPECT_LT(worst, 1e-12 * scale) << k.form;
            EXPECT_NEAR(c->origin[2], centre[2], 1e-9 * scale) << k.form;
            // The ends are the conic's own ends.
            double ends[6], cp[6];
            // With the flag at 1, the values 0 and 1 mean the ends of each curve's own range, so
            // the points can be compared even if the two parameters run differently in between.
            const double t01[2] = {0.0, 1.0};
            eval_pcurve_nurbs_points(c, 2, t01, 1, ends);
            ASSERT_EQ(eval_pcurve(c, 2, t01, 1, ends), 0);
            eval_conic_points(cn, 2, t01, 1, cp);
            for (int i = 0; i < 6; i++)
                EXPECT_NEAR(ends[i], cp[i], 1e-12 * scale) << k.form << " " << i;
            free_pcurve(&c);
            free_conic(&cn);
        }
    }
}

TEST(ConicToPcurve, HyperbolaBranchAndFarOrigin)
{
    const double v[3] = {0, 0, 0};
    // x is a / cos(angle), so the range has to stay within pi / 2 = 1.5708 on either side: 1.5
    // does, while 1.6 passes the infinite point and lands on the other branch.
    conic* ok = make_conic('h', v, 0, 1, 1, -1.5, 1.5);
    conic* crossing = make_conic('h', v, 0, 1, 1, -1.5, 1.6);
    pcurve* c = nullptr;
    EXPECT_EQ(convert_conic_to_pcurve(ok, &c), 0);
    free_pcurve(&c);
    EXPECT_EQ(convert_conic_to_pcurve(crossing, &c), -1);
    free_conic(&ok);
    free_conic(&crossing);

    const double far[3] = {5000, 0, 0};
    conic* h = make_conic('h', far, 0, 1, 1, -0.5, 0.5);
    ASSERT_EQ(convert_conic_to_pcurve(h, &c), 0);
    // The start point has become the origin, so the first pole is zero and origin x is 5000 + 1 /
    // cos(-0.5), about 5001.14.
    EXPECT_VEC3_NEAR(c->points[0], 0, 0, 0);
    EXPECT_TRUE(near_rel(c->origin[0], 5000 + 1 / std::cos(0.5)));
    free_pcurve(&c);
    free_conic(&h);
}

TEST(ConicToPcurve, StringFirstSection)
{
    // The segment code opens a second section, (9, 9, 9) to (8, 8, 8), which the conversion leaves
    // out: the result has three poles, not five.
    string* s = create_string(STRING_OP_ARRAY, 3, std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0}.data(),
                              STRING_OP_SEGMENT, 9.0, 9.0, 9.0, 8.0, 8.0, 8.0, STRING_OP_END);
    pcurve* c = nullptr;
    ASSERT_EQ(convert_string_to_pcurve(s, &c), 0);
    EXPECT_EQ(c->npoints, 3);
    EXPECT_EQ(c->degree, 1);
    EXPECT_EQ(c->rational, 0);
    // The poles sit at parameters 0, 1 and 2, so 1.5 is halfway from (1, 0, 0) to (1, 1, 0).
    const double t = 1.5;
    double p[3];
    eval_pcurve(c, 1, &t, 0, p);
    EXPECT_VEC3_NEAR(p, 1, 0.5, 0);
    free_pcurve(&c);
    free_string(&s);
}

TEST(ConicToPcurve, StringWithoutAFirstSectionOfTwoPointsIsRefused)
{
    // No sections (a string read from outside data), and one section of a single point.
    string* none = create_string(STRING_OP_ARRAY, 0, std::vector<double>{}.data(), STRING_OP_END);
    string* one = create_string(STRING_OP_ARRAY, 1, std::vector<double>{1, 2, 3}.data(), STRING_OP_END);
    string empty{};
    for (string* s : {none, one, &empty}) {
        pcurve* c = nullptr;
        EXPECT_EQ(convert_string_to_pcurve(s, &c), -1);
        EXPECT_EQ(c, nullptr);
    }
    // The third string is a local object, so just the two created ones are freed.
    free_string(&none);
    free_string(&one);
}

TEST(ConicToPcurve, RationalGeneratorKeepsItsWeights)
{
    // A quarter of the unit circle as rational Bezier and uniform B-spline generators: the
    // converted NURBS must still lie on the circle, so the weights came along.
    const double w = std::sqrt(0.5);
    const std::vector<double> poles = {1, 0, 0, 1, 1, 1, 0, w, 0, 1, 0, 1};
    // With three poles of degree 2 the uniform form has a single span, so both modes describe the
    // same quarter circle.
    for (int mode : {PCURVE_BEZIER, PCURVE_UNIFORM}) {
        pcurve* arc = create_pcurve(mode, 2, 3, poles.data());
        ASSERT_NE(arc, nullptr);
        // This creator call passes no rational flag, so it is set here, before the generator is
        // made. With the weights ignored, the middle of the curve would be (0.75, 0.75), at
        // distance 1.06 instead of 1.
        arc->rational = 1;
        generator* g = make_generator(GCO_PCURVE, arc);
        pcurve* out = nullptr;
        ASSERT_EQ(convert_generator_to_pcurve(g, &out), 0);
        EXPECT_EQ(out->form, 'n');
        EXPECT_GT(out->rational, 0);
        for (int i = 0; i <= 8; i++) {
            // The evaluator is called with flag 0, so the fraction i / 8 is first mapped into the
            // curve's own extents.
            const double t = out->extents[0] + (out->extents[1] - out->extents[0]) * i / 8.0;
            double p[3];
            ASSERT_EQ(eval_pcurve(out, 1, &t, 0, p), 0);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << mode << " t " << t;
            EXPECT_NEAR(p[2], 0.0, 1e-15);
        }
        free_pcurve(&out);
        free_generator(&g);
        free_pcurve(&arc);
    }
}
