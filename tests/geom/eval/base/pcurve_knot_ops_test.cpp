#include "geom/eval/base/pcurve_knot_ops.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

// A rational cubic with stored knots 0 0 0 1 2 3 3 3 (6 poles) as arrays.
struct ArrayCurve {
    std::vector<double> xyz = {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 3, 0, 4, 0, 2, 5, 1, 0};
    std::vector<double> w = {1, 2, 0.5, 1.5, 1, 1};
    std::vector<double> knots = {0, 0, 0, 1, 2, 3, 3, 3};
    int n = 6;
    ArrayCurve()
    {
        xyz.resize(xyz.size() + 3 * 6);
        w.resize(w.size() + 6);
        knots.resize(knots.size() + 6);
    }
    void point(double t, double* out) const
    {
        ASSERT_EQ(eval_nurbs_curve_derivs(xyz.data(), n, 3, knots.data(), 1, w.data(), 3, 0, t, out), 0);
    }
};

void expect_same_points(const ArrayCurve& a, const ArrayCurve& b, double from, double to)
{
    for (int i = 0; i <= 30; i++) {
        double t = from + (to - from) * i / 30.0, pa[3], pb[3];
        a.point(t, pa);
        b.point(t, pb);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(pa[k], pb[k], 1e-12 * (1 + std::fabs(pa[k]))) << t;
    }
}

pcurve* sample_pcurve()
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 1, 0.5, 3, 3, 0, 1, 4, 0, 2, 1, 5, 1, 0, 1};
    return make_nurbs(3, poles, {0, 0, 0, 1, 2, 3, 3, 3}, 1);
}

} // namespace

TEST(PcurveKnotOps, InsertionKeepsTheCurve)
{
    ArrayCurve before, after;
    ASSERT_EQ(insert_bspline_knot(after.xyz.data(), &after.n, 3, after.knots.data(), 1, after.w.data(), 3, 1.5, 2), 0);
    EXPECT_EQ(after.n, 8);
    EXPECT_EQ(std::vector<double>(after.knots.begin(), after.knots.begin() + 10),
              (std::vector<double>{0, 0, 0, 1, 1.5, 1.5, 2, 3, 3, 3}));
    expect_same_points(before, after, 0, 3);
}

TEST(PcurveKnotOps, SplitsSnapToNearbyKnots)
{
    struct Case { double t; int keep; double end; int npoints; };
    const Case cases[] = {
        {1 + 5e-8, 1, 1.0, 4},        // within the tolerance: exactly at the knot
        {1 - 5e-7, 1, 1 - 5e-7, 4},   // the knot lies above t: t itself, three times
        {1 + 5e-7, 1, 1 + 5e-7, 0},   // cut at the knot, then carried on to t
        {1.5, 2, 1.5, 5},
        {1 - 5e-7, 2, 1.0, 0},        // keep 2: the knot just above t is taken first
    };
    for (const Case& c : cases) {
        ArrayCurve whole, piece;
        ASSERT_EQ(split_bspline_at_parameter(piece.xyz.data(), &piece.n, 3, piece.knots.data(), 1,
                                             piece.w.data(), 3, c.t, c.keep), 0);
        if (c.npoints) {
            EXPECT_EQ(piece.n, c.npoints) << c.t;
        }
        const int nk = piece.n + 2;
        if (c.keep == 1) {
            EXPECT_EQ(piece.knots[nk - 1], c.end) << c.t;
            EXPECT_EQ(piece.knots[nk - 3], c.end) << c.t;
            expect_same_points(whole, piece, 0, c.end);
        } else {
            EXPECT_EQ(piece.knots[0], c.t) << c.t;
            EXPECT_EQ(piece.knots[2], c.t) << c.t;
            EXPECT_EQ(piece.knots[nk - 1], 3.0);
            expect_same_points(whole, piece, c.t, 3);
        }
    }
}

TEST(PcurveKnotOps, TrimExtentsCutTheCurve)
{
    pcurve* whole = sample_pcurve();
    pcurve* c = sample_pcurve();
    c->trim = 1;
    c->extents[0] = 0.4;
    c->extents[1] = 2.3;
    ASSERT_EQ(apply_pcurve_trim_extents(&c), 0);
    EXPECT_EQ(c->trim, 0);
    EXPECT_EQ(c->extents[0], 0.4);
    EXPECT_EQ(c->extents[1], 2.3);
    for (int i = 0; i <= 20; i++) {
        double t = 0.4 + 1.9 * i / 20.0, a[3], b[3];
        eval_pcurve(whole, 1, &t, 0, a);
        eval_pcurve(c, 1, &t, 0, b);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a[k], b[k], 1e-12);
    }
    // The range version re-bases the knots to start at 0.
    pcurve* r = sample_pcurve();
    r->trim = 1;
    r->extents[0] = 0.4;
    r->extents[1] = 2.3;
    ASSERT_EQ(trim_pcurve_to_range(&r), 0);
    EXPECT_EQ(r->knots[0], 0.0);
    EXPECT_NEAR(r->extents[1], 1.9, 1e-15);
    double t0 = 0.0, t1 = 0.4, a[3], b[3];
    eval_pcurve(r, 1, &t0, 0, a);
    eval_pcurve(whole, 1, &t1, 0, b);
    EXPECT_VEC3_NEAR(a, b[0], b[1], b[2]);
    free_pcurve(&whole);
    free_pcurve(&c);
    free_pcurve(&r);
}

TEST(PcurveKnotOps, TrimFormsShiftsAndFailures)
{
    // A trimmed form 's' curve whose extents equal its knot range becomes 'n' and keeps the
    // trim flag; the range version clears it.
    const std::vector<double> poles = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1};
    pcurve* s = create_pcurve(PCURVE_UNIFORM, 2, 4, poles.data());
    s->trim = 1;
    ASSERT_EQ(apply_pcurve_trim_extents(&s), 0);
    EXPECT_EQ(s->form, 'n');
    EXPECT_EQ(s->trim, 1);
    ASSERT_EQ(trim_pcurve_to_range(&s), 0);
    EXPECT_EQ(s->trim, 0);
    free_pcurve(&s);

    // A start offset of 5e-8 of the range is shifted, not cut.
    pcurve* c = sample_pcurve();
    c->trim = 1;
    c->extents[0] = 3 * 5e-8;
    c->extents[1] = 3.0;
    ASSERT_EQ(apply_pcurve_trim_extents(&c), 0);
    EXPECT_EQ(c->npoints, 6);
    EXPECT_EQ(c->knots[0], 3 * 5e-8);
    EXPECT_EQ(c->knots[2], 3 * 5e-8);
    EXPECT_EQ(c->knots[3], 1.0);
    free_pcurve(&c);

    // A piece shorter than .001 mm at the end is refused; the curve stays as it was.
    ProgressCapture capture;
    pcurve* tiny = sample_pcurve();
    pcurve* orig = sample_pcurve();
    tiny->trim = 1;
    tiny->extents[0] = 3 - 1e-9;
    tiny->extents[1] = 3.0;
    EXPECT_EQ(apply_pcurve_trim_extents(&tiny), -1);
    std::string text = capture.text();
    EXPECT_NE(text.find("Error in trim - parametric extent too small\n"), std::string::npos);
    EXPECT_NE(text.find("Extent from 3.000000 to 3.000000\n"), std::string::npos);
    EXPECT_EQ(tiny->npoints, 6);
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(tiny->points[i][k], orig->points[i][k]);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(tiny->knots[i], orig->knots[i]);
    free_pcurve(&tiny);
    free_pcurve(&orig);
}

TEST(PcurveKnotOps, MergeKnotVectors)
{
    double merged[6], add_a[6], add_b[6];
    int nm, na, nb;
    const double a[] = {0, 1, 2}, b[] = {10, 15, 20}, c[] = {0, 0.5, 2};
    ASSERT_EQ(merge_bspline_knot_vectors(a, 3, b, 3, merged, &nm, add_a, &na, add_b, &nb), 0);
    EXPECT_EQ(nm, 3);
    EXPECT_EQ(na, 0);
    EXPECT_EQ(nb, 0);
    ASSERT_EQ(merge_bspline_knot_vectors(a, 3, c, 3, merged, &nm, add_a, &na, add_b, &nb), 0);
    EXPECT_EQ(std::vector<double>(merged, merged + nm), (std::vector<double>{0, 0.5, 1, 2}));
    ASSERT_EQ(na, 1);
    EXPECT_EQ(add_a[0], 0.5);
    ASSERT_EQ(nb, 1);
    EXPECT_EQ(add_b[0], 1.0);
    const double flat[] = {1, 1 + 1e-6};
    EXPECT_EQ(merge_bspline_knot_vectors(a, 3, flat, 2, merged, &nm, add_a, &na, add_b, &nb), -1);
}

TEST(PcurveKnotOps, DegreeElevation)
{
    pcurve* line = make_nurbs(1, {0, 0, 0, 1, 3, 6, 9, 1}, {2, 5}, 0);
    ASSERT_EQ(elevate_linear_pcurve_degree(line, 3), 0);
    EXPECT_EQ(line->npoints, 4);
    EXPECT_EQ(std::vector<double>(line->knots, line->knots + 6), (std::vector<double>{2, 2, 2, 5, 5, 5}));
    EXPECT_VEC3_NEAR(line->points[1], 1, 2, 3);
    EXPECT_VEC3_NEAR(line->points[2], 2, 4, 6);
    EXPECT_EQ(elevate_linear_pcurve_degree(line, 4), -1);   // no longer degree 1
    free_pcurve(&line);

    pcurve* whole = sample_pcurve();
    pcurve* c = sample_pcurve();
    ASSERT_EQ(elevate_pcurve_degree(c, 2), 0);
    EXPECT_EQ(c->degree, 5);
    EXPECT_EQ(c->npoints, 6 + 2 * 3);
    for (int i = 0; i <= 30; i++) {
        double t = 3.0 * i / 30, a[3], b[3];
        eval_pcurve(whole, 1, &t, 0, a);
        eval_pcurve(c, 1, &t, 0, b);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a[k], b[k], 1e-12 * (1 + std::fabs(a[k])));
    }
    free_pcurve(&whole);
    free_pcurve(&c);
}

TEST(PcurveKnotOps, StraightJointIsReparameterised)
{
    // Two quadratic pieces along the x axis joined at a C0 knot where the polygon runs straight
    // through: legs of length 1 before and 3 after the joint pole.
    pcurve* c = make_nurbs(2, {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 5, 0, 0, 1, 8, 0, 0, 1}, {0, 0, 1, 1, 2, 2}, 0);
    ASSERT_EQ(reparameterise_pcurve_at_joints(c, 1e-3), 0);
    EXPECT_EQ(c->npoints, 4);
    EXPECT_VEC3_NEAR(c->points[0], 0, 0, 0);
    EXPECT_VEC3_NEAR(c->points[3], 8, 0, 0);
    EXPECT_NEAR(c->knots[4], 1 + 3.0, 1e-12);   // the second span stretched by the leg ratio
    free_pcurve(&c);
}

// Rational quadratic joints: a half ellipse of two quarter arcs (semi-axes 2 along z, 1 along x)
// keeps its joint, whose weight no C1 removal gives it, and stays on the ellipse; the same joint
// with every weight 2 is polynomial in effect and loses its joint pole as without weights.
TEST(PcurveKnotOps, RationalJointIsKeptUnlessItsWeightsAllowIt)
{
    const double w = std::sqrt(0.5);
    pcurve* half = make_nurbs(2, {0, 0, 2, 1, 1, 0, 2, w, 1, 0, 0, 1, 1, 0, -2, w, 0, 0, -2, 1}, {0, 0, 1, 1, 2, 2}, 1);
    ASSERT_EQ(reparameterise_pcurve_at_joints(half, 1e-6), 0);
    EXPECT_EQ(half->npoints, 5);
    for (int i = 0; i <= 20; i++) {
        const double t = 0.1 * i;
        double p[3];
        ASSERT_EQ(eval_pcurve(half, 1, &t, 0, p), 0);
        EXPECT_NEAR(p[0] * p[0] + p[2] * p[2] / 4, 1.0, 1e-12) << t;
    }
    free_pcurve(&half);
    pcurve* even = make_nurbs(2, {0, 0, 0, 2, 1, 0, 0, 2, 2, 0, 0, 2, 5, 0, 0, 2, 8, 0, 0, 2}, {0, 0, 1, 1, 2, 2}, 1);
    ASSERT_EQ(reparameterise_pcurve_at_joints(even, 1e-3), 0);
    EXPECT_EQ(even->npoints, 4);
    EXPECT_NEAR(even->knots[4], 1 + 3.0, 1e-12);
    free_pcurve(&even);
}
