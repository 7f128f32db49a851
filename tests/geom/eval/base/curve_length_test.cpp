#include "geom/eval/base/curve_length.h"

#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/geom_test_support.h"

#include <gtest/gtest.h>

TEST(CurveLength, ArcEstimateFromTangents)
{
    // Quarter turn of the unit circle: exactly pi / 2.
    const double s0[6] = {1, 0, 0, 0, 1, 0}, s1[6] = {0, 1, 0, -1, 0, 0};
    double l;
    estimate_arc_length_from_tangents(s0, s1, &l);
    EXPECT_NEAR(l, PI / 2, 1e-15);
    const double near0[6] = {0, 0, 0, 1, 0, 0}, near1[6] = {5e-7, 0, 0, 1, 0, 0};
    estimate_arc_length_from_tangents(near0, near1, &l);
    EXPECT_EQ(l, 0.0);
    const double z0[6] = {0, 0, 0, 0, 0, 0}, z1[6] = {3, 4, 0, 0, 0, 0};
    estimate_arc_length_from_tangents(z0, z1, &l);
    EXPECT_EQ(l, 5.0);
}

TEST(CurveLength, LengthsAgainstClosedForms)
{
    // Circles and arcs converted to exact rational pcurves measure their closed-form lengths.
    const double c[3] = {1, 2, 0};
    struct Case { double r, start, end; };
    const Case cases[] = {{1.0, 0, 2 * PI}, {2.5, 0.3, 1.9}, {0.01, -1.0, 3.0}};
    for (const Case& k : cases) {
        conic* arc = make_conic('a', c, 0, k.r, 0, k.start, k.end);
        pcurve* p = nullptr;
        ASSERT_EQ(convert_conic_to_pcurve(arc, &p), 0);
        double l, a;
        ASSERT_EQ(get_pcurve_length(p, &l), 0);
        calc_conic_length(arc, &a);
        EXPECT_NEAR(l, k.r * (k.end - k.start), 1e-12 * k.r * (k.end - k.start));
        EXPECT_NEAR(a, k.r * (k.end - k.start), 1e-15);
        // Between two interior segment ends (where the parameter is the angle), in reverse order.
        const int n = (p->npoints - 1) / 2;
        if (n >= 3) {
            const double inner[2] = {p->knots[2 * n - 2], p->knots[2]};
            double part;
            ASSERT_EQ(get_pcurve_length_between(p, inner, &part), 0);
            EXPECT_NEAR(part, k.r * (inner[0] - inner[1]), 1e-12 * l);
        }
        free_pcurve(&p);
        free_conic(&arc);
    }

    // A straight cubic Bezier from (0,0,0) to (10,0,0) with evenly spaced poles (speed 10).
    pcurve* line = make_nurbs(3, {0, 0, 0, 1, 10.0 / 3, 0, 0, 1, 20.0 / 3, 0, 0, 1, 10, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, 0);
    double l;
    ASSERT_EQ(get_pcurve_length(line, &l), 0);
    EXPECT_NEAR(l, 10.0, 1e-12);
    const double swapped[2] = {0.7, 0.3};
    ASSERT_EQ(get_pcurve_length_between(line, swapped, &l), 0);
    EXPECT_NEAR(l, 4.0, 1e-12);
    const double beyond[2] = {-0.5, 1.5};
    ASSERT_EQ(get_pcurve_length_between(line, beyond, &l), 0);
    EXPECT_NEAR(l, 20.0, 1e-12);
    free_pcurve(&line);

    string* s = make_string({0, 0, 0, 3, 4, 0, 3, 4, 12});
    get_string_length(s, &l);
    EXPECT_EQ(l, 17.0);
    free_string(&s);
}

TEST(CurveLength, AreaSumsOfKnownLoops)
{
    // A unit square as a closed degree-1 pcurve, counter-clockwise: its 17 samples include the
    // corners, so the sums are exactly twice the area with their signs.
    pcurve* square = make_nurbs(1, {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}, {0, 1, 2, 3, 4}, 0);
    double s;
    ASSERT_EQ(integrate_pcurve_area(square, 2, &s), 0);
    EXPECT_NEAR(s, 2.0, 1e-15);
    ASSERT_EQ(integrate_pcurve_area_dx(square, &s), 0);
    EXPECT_NEAR(s, -2.0, 1e-15);
    free_pcurve(&square);

    // The unit circle: about 2 pi (a polygon of 41 samples), -2 pi for mode 1.
    const double c[3] = {0, 0, 0};
    conic* circle = make_conic('a', c, 0, 1, 0, 0, 2 * PI);
    pcurve* p = nullptr;
    ASSERT_EQ(convert_conic_to_pcurve(circle, &p), 0);
    ASSERT_EQ(integrate_pcurve_area(p, 2, &s), 0);
    EXPECT_NEAR(s, 2 * PI, 0.05);
    ASSERT_EQ(integrate_pcurve_area(p, 1, &s), 0);
    EXPECT_NEAR(s, -2 * PI, 0.05);
    free_pcurve(&p);
    free_conic(&circle);
}
