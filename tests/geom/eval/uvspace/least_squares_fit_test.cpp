#include "geom/eval/uvspace/least_squares_fit.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const double EXACT = 1e-12;
// Least-squares solutions reproduce data of their own space to rounding.
const double REPRODUCED = 1e-9;

TEST(ChordParamsWithDeviation, StepsAreChordsPlusNeighbourDeviations)
{
    const double r2 = std::sqrt(2.0), h = 0.25, side = std::sqrt(1.0 + h * h);
    struct Case {
        const char* name;
        int d;
        std::vector<double> points;
        std::vector<double> expected;
    };
    const Case cases[] = {
        // Collinear points: plain cumulative chord lengths.
        {"collinear", 3, {0, 0, 0, 1, 2, 2, 1.5, 3, 3, 4, 8, 8}, {0, 3, 4.5, 12}},
        // The middle point off the chord by h lengthens both steps by 2 h.
        {"middle off by h", 2, {0, 0, 1, h, 2, 0}, {0, side + 2 * h, 2 * side + 4 * h}},
        // Zigzag: both interior points lie 1 off their neighbours' chord.
        {"zigzag", 2, {0, 0, 1, 1, 2, 0, 3, 1}, {0, r2 + 2, 2 * r2 + 4, 3 * r2 + 6}},
        {"two points", 2, {1, 1, 4, 5}, {0, 5}},
        {"one point", 2, {1, 1}, {0}},
    };
    for (const Case& c : cases) {
        const int n = (int)c.points.size() / c.d;
        std::vector<double> params((size_t)n, -1.0);
        chord_params_with_deviation(n, c.points.data(), c.d, params.data());
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(params[i], c.expected[i], EXACT) << c.name << " " << i;
    }
}

// A quartic Bezier in 3-D and points on it at uneven parameters.
const double QUARTIC[15] = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, -1, 2, 5, 0, 0};

std::vector<double> points_on_bezier(const double* poles, int c, int d,
                                     const std::vector<double>& params)
{
    std::vector<double> pts, at((size_t)2 * d);
    for (double t : params) {
        eval_bezier_point_deriv(poles, c - 1, d, t, at.data());
        pts.insert(pts.end(), at.begin(), at.begin() + d);
    }
    return pts;
}

TEST(FitBezierPolesFixedEnds, ReproducesABezierOfItsSpace)
{
    const std::vector<double> params = {0, .05, .2, .31, .45, .5, .62, .8, .9, .97, 1};
    const int n = (int)params.size();
    const std::vector<double> pts = points_on_bezier(QUARTIC, 5, 3, params);

    // Same degree: the poles themselves.
    double poles[7 * 3];
    ASSERT_EQ(fit_bezier_poles_fixed_ends(pts.data(), n, params.data(), 3, 5, poles), 0);
    for (int i = 0; i < 15; i++)
        EXPECT_NEAR(poles[i], QUARTIC[i], REPRODUCED) << i;

    // A higher degree holds the quartic too: the fitted segment runs through every point.
    ASSERT_EQ(fit_bezier_poles_fixed_ends(pts.data(), n, params.data(), 3, 7, poles), 0);
    const std::vector<double> again = points_on_bezier(poles, 7, 3, params);
    for (int i = 0; i < 3 * n; i++)
        EXPECT_NEAR(again[i], pts[i], REPRODUCED) << i;
}

TEST(FitBezierPolesFixedEnds, EndsOnlyAndRefusals)
{
    const std::vector<double> params = {0, .3, .6, 1};
    const double pts[8] = {0, 0, 5, 5, -3, 7, 2, 1};
    double poles[2 * 6];
    // Two poles: the end points, whatever lies between.
    ASSERT_EQ(fit_bezier_poles_fixed_ends(pts, 4, params.data(), 2, 2, poles), 0);
    EXPECT_EQ(poles[0], 0);
    EXPECT_EQ(poles[1], 0);
    EXPECT_EQ(poles[2], 2);
    EXPECT_EQ(poles[3], 1);
    EXPECT_EQ(fit_bezier_poles_fixed_ends(pts, 4, params.data(), 2, 1, poles), -1);
    EXPECT_EQ(fit_bezier_poles_fixed_ends(pts, 4, params.data(), 2, 5, poles), -1);
}

TEST(BezierFitNormalMatrix, OneInteriorPoint)
{
    // Degree 3, the single interior point at .5: every entry is C(3, j) .5^3 .5^3.
    const double params[3] = {0, .5, 1};
    double matrix[2 * 4], tpow[3 * 4], upow[3 * 4];
    bezier_fit_normal_matrix(3, params, 4, matrix, tpow, upow);
    const double binom[4] = {1, 3, 3, 1};
    for (int r = 0; r < 2; r++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(matrix[r * 4 + j], binom[j] / 64.0, EXACT) << r << " " << j;
}

TEST(CorrectFitParamsBezier, NewtonStepsOnAStraightSegment)
{
    // On the segment (0, 0) - (1, 0) the foot of (x, y) is at t = x: one step lands there.
    const double poles[4] = {0, 0, 1, 0};
    struct Case {
        const char* name;
        std::vector<double> points;   // (x, y) pairs
        std::vector<double> params, expected;
        double max_correction, max_sq_error;
    };
    const Case cases[] = {
        {"steps to the feet", {0, 0, .2, .3, .5, .3, .9, 0, 1, 0}, {0, .25, .45, .95, 1},
         {0, .2, .5, .9, 1}, .05, .0025 + .09},
        // Steps that would pass a neighbour are not taken, but the largest still counts.
        {"never past a neighbour", {0, 0, .6, 0, .2, 0, 1, 0}, {0, .3, .31, 1}, {0, .3, .31, 1},
         .3, .09},
        // Only steps to smaller values: the largest correction is 0.
        {"only negative steps", {0, 0, .1, 0, .2, 0, 1, 0}, {0, .3, .4, 1}, {0, .1, .2, 1}, 0,
         .04},
    };
    for (const Case& c : cases) {
        std::vector<double> params = c.params;
        double max_correction = -1, max_sq_error = -1;
        correct_fit_params_bezier(poles, 2, (int)params.size(), c.points.data(), 2,
                                  params.data(), &max_correction, &max_sq_error);
        for (size_t i = 0; i < params.size(); i++)
            EXPECT_NEAR(params[i], c.expected[i], EXACT) << c.name << " " << i;
        EXPECT_NEAR(max_correction, c.max_correction, EXACT) << c.name;
        EXPECT_NEAR(max_sq_error, c.max_sq_error, EXACT) << c.name;
    }
}

TEST(AdjustFitKnotsToParams, BreaksFollowTheData)
{
    struct Case {
        const char* name;
        std::vector<double> breaks, params, expected;
    };
    const Case cases[] = {
        // No parameter between .3 and .6: .6 moves just above .65, .3 half as far.
        {"empty span moved", {0, .3, .6, 1}, {0, .1, .2, .65, .9, 1}, {0, .33, .66, 1}},
        // Nothing between .1 and .3 around .2: .2 goes; then the empty span (.1, .3) gets
        // its end moved to .51 and .1 moves by half of .21.
        {"break without data removed", {0, .1, .2, .3, 1}, {0, .05, .5, .6, .7, .8, 1},
         {0, .205, .51, 1}},
        // A break past the last interior parameter (.8) goes.
        {"last span holds data", {0, .5, .9, 1}, {0, .2, .4, .6, .8, 1}, {0, .5, 1}},
        // Six points allow four breaks: .75 goes (past .6), then .2 whose neighbours are
        // closest.
        {"no more breaks than interior points", {0, .2, .25, .5, .75, 1}, {0, .1, .22, .4, .6, 1},
         {0, .25, .5, 1}},
        // A parameter on a grid value: the moved break lands above it, not on it.
        {"grid value", {0, .1, .2, 1}, {0, .05, .29, .5, .7, 1}, {0, .15, .3, 1}},
        {"already fine", {0, .4, 1}, {0, .2, .5, .8, 1}, {0, .4, 1}},
    };
    for (const Case& c : cases) {
        std::vector<double> breaks = c.breaks;
        int count = (int)breaks.size();
        adjust_fit_knots_to_params(&count, breaks.data(), (int)c.params.size(), c.params.data());
        ASSERT_EQ(count, (int)c.expected.size()) << c.name;
        for (int i = 0; i < count; i++)
            EXPECT_NEAR(breaks[i], c.expected[i], EXACT) << c.name << " " << i;
    }
}

TEST(MakeKnotVectorFromBreaks, EndAndInteriorMultiplicities)
{
    struct Case {
        std::vector<double> breaks;
        int e, k;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{0, .5, 1}, 3, 1, {0, 0, 0, .5, 1, 1, 1}},
        {{0, 1}, 3, 1, {0, 0, 0, 1, 1, 1}},
        {{0, .3, .7, 1}, 2, 2, {0, 0, .3, .3, .7, .7, 1, 1}},
    };
    for (const Case& c : cases) {
        int nknots = 0;
        double* knots = nullptr;
        ASSERT_EQ(make_knot_vector_from_breaks((int)c.breaks.size(), c.breaks.data(), c.e, c.k,
                                               &nknots, &knots), 0);
        ASSERT_EQ(nknots, (int)c.expected.size());
        for (int i = 0; i < nknots; i++)
            EXPECT_EQ(knots[i], c.expected[i]);
        std::free(knots);
    }
    int nknots = 5;
    double* knots = nullptr;
    const double breaks[3] = {0, .5, 1};
    gco_fail_alloc_after(0);
    EXPECT_EQ(make_knot_vector_from_breaks(3, breaks, 3, 1, &nknots, &knots), -1);
    gco_fail_alloc_after(-1);
    EXPECT_EQ(knots, nullptr);
    EXPECT_EQ(nknots, 0);
}

TEST(FitBsplinePolesLeastSquares, ReproducesACubicBsplineOfItsSpace)
{
    // A planar cubic B-spline on breaks 0, .3, .6, 1 (6 poles) sampled at 21 parameters.
    const std::vector<double> knots = {0, 0, 0, .3, .6, 1, 1, 1};
    const double poles[6 * 2] = {0, 0, 1, 2, 2, -1, 3, 3, 4, 0, 5, 1};
    std::vector<double> params, pts;
    for (int i = 0; i <= 20; i++) {
        const double t = i / 20.0;
        double at[2];
        ASSERT_EQ(eval_nurbs_curve_derivs(poles, 6, 3, knots.data(), 0, nullptr, 2, 0, t, at), 0);
        params.push_back(t);
        pts.insert(pts.end(), at, at + 2);
    }
    double fitted[6 * 2];
    ASSERT_EQ(fit_bspline_poles_least_squares(21, pts.data(), params.data(), 3, 2, 8,
                                              knots.data(), 6, fitted), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(fitted[i], poles[i], REPRODUCED) << i;

    // A pole count that does not match the knots, and a parameter far outside them.
    EXPECT_EQ(fit_bspline_poles_least_squares(21, pts.data(), params.data(), 3, 2, 8,
                                              knots.data(), 5, fitted), -1);
    params[5] = 7.0;
    EXPECT_EQ(fit_bspline_poles_least_squares(21, pts.data(), params.data(), 3, 2, 8,
                                              knots.data(), 6, fitted), -1);
}

}  // namespace
