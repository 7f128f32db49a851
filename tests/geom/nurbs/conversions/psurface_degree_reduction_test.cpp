/*
 * Lowers the degree of psurfaces and checks that the result stays within a tolerance of the shape
 * it came from. Most inputs are low-degree nets raised artificially, so the unraised net serves as
 * the exact reference. Refusals must leave the record as it was, which is checked by comparing
 * byte images taken before and after the call. The final test switches on a diagnostic report
 * through an environment variable and compares its text.
 */
#include "geom/nurbs/conversions/psurface_degree_reduction.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace surface_fixtures;

namespace {

// Serves both as the tolerance handed to the reduction and as the largest deviation accepted where
// an exact result is impossible.
const double JT_TOL = 0.01;

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest distance between two surfaces over a 41 x 41 grid of [0, 1] x [0, 1].
double max_deviation(const psurface* a, const psurface* b)
{
    double worst = 0;
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 40; j++) {
            double uv[2] = {i / 40.0, j / 40.0}, pa[3], pb[3];
            // Non-fatal checks are required here: the fatal ones return without a value and do not
            // compile in a function returning double. Both surfaces are evaluated at equal (u, v),
            // so a shift in parametrization counts as deviation as well.
            EXPECT_EQ(eval_psurface_points(a, 1, uv, pa), 0);
            EXPECT_EQ(eval_psurface_points(b, 1, uv, pb), 0);
            worst = std::max(worst, distance(pa, pb));
        }
    return worst;
}

// A bicubic-by-quadratic net (v knots 0 0 .5 1 1).
net cubic_by_quadratic()
{
    net n = bicubic_bump();
    n.dv = 2;
    n.vknots = clamped(2, {0.5});
    return n;
}

// Keeps the four pole rows of the bump and only reinterprets them: four v knots at degree 1 still
// give 4 - 1 + 1 = 4 rows.
net cubic_by_linear()
{
    net n = bicubic_bump();
    n.dv = 1;
    n.vknots = clamped(1, {1.0 / 3, 2.0 / 3});
    return n;
}

// A quintic-by-cubic net whose quartic and quintic terms are large.
net quintic_by_cubic()
{
    net n;
    n.du = 5;
    n.dv = 3;
    n.ncols = 6;
    n.nrows = 4;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 6; c++)
            n.poles.insert(n.poles.end(), {20.0 * c + 3.0 * (r % 2), 15.0 * r, 12.0 * ((c % 2) - 0.5) * (r + 1), 1.0});
    n.uknots = clamped(5, {});
    n.vknots = clamped(3, {});
    return n;
}

// The fields au and av are the amounts by which the base degrees are raised before the reduction,
// so a base degree of 3 with au = 13 enters as 16.
struct reduction_case {
    const char* name;
    net base;
    int au, av;
    int du, dv;         // degrees after the reduction
    double bound;       // deviation from the base surface
};

TEST(ReducePsurfaceDegree, ElevatedSurfacesComeBackWithinTheJtLimit)
{
    // The first three results can match their base exactly, since no degree falls below the
    // base's, so only rounding is allowed. The quintic has to lose real fourth and fifth degree
    // terms and is held to the tolerance instead.
    const reduction_case cases[] = {
        {"bicubic raised to 16 x 18", bicubic_bump(), 13, 15, 3, 3, 1e-8},
        {"degree 16 x 2 keeps v quadratic", cubic_by_quadratic(), 13, 0, 3, 2, 1e-8},
        {"degree 16 x 1 keeps v linear", cubic_by_linear(), 13, 0, 3, 1, 1e-8},
        {"quintic by cubic raised to 20 x 16", quintic_by_cubic(), 15, 13, 3, 3, JT_TOL},
    };
    for (const reduction_case& rc : cases) {
        net high = elevated(rc.base, rc.au, rc.av);
        psurface* base = make_psurface(rc.base);
        psurface* s = make_psurface(high);
        // Confirms that the input really arrives at the raised degree; otherwise the reduction
        // could pass with nothing to do.
        ASSERT_EQ(s->degree_u, rc.base.du + rc.au) << rc.name;
        ASSERT_EQ(reduce_psurface_degree(s, JT_TOL), 0) << rc.name;
        EXPECT_EQ(s->form, 'n');
        EXPECT_EQ(s->degree_u, rc.du) << rc.name;
        EXPECT_EQ(s->degree_v, rc.dv) << rc.name;
        EXPECT_EQ(s->rational, 0);
        EXPECT_EQ(s->aux, nullptr);
        EXPECT_LE(max_deviation(s, base), rc.bound) << rc.name;
        // The corners are kept exactly.
        for (double u : {0.0, 1.0})
            for (double v : {0.0, 1.0}) {
                double uv[2] = {u, v}, a[3], b[3];
                eval_psurface_points(s, 1, uv, a);
                eval_psurface_points(base, 1, uv, b);
                EXPECT_TRUE(near_point(a, b, 100.0)) << rc.name;
            }
        free_psurface(&base);
        free_psurface(&s);
    }
}

TEST(ReducePsurfaceDegree, RationalCylinderBecomesPolynomialBicubic)
{
    // Amount 0 leaves the degrees as the fixture gives them and 14 raises both. Either way the
    // weights must vanish and a polynomial bicubic come out.
    for (int amount : {0, 14}) {
        net high = elevated(quarter_cylinder(30.0, 12.0), amount, amount);
        psurface* s = make_psurface(high);
        ASSERT_EQ(reduce_psurface_degree(s, JT_TOL), 0);
        EXPECT_EQ(s->degree_u, 3);
        EXPECT_EQ(s->degree_v, 3);
        EXPECT_EQ(s->rational, 0);
        double worst = 0;
        for (int i = 0; i <= 60; i++)
            for (int j = 0; j <= 10; j++) {
                double uv[2] = {i / 60.0, j / 10.0}, p[3];
                ASSERT_EQ(eval_psurface_points(s, 1, uv, p), 0);
                // A polynomial cannot follow a circle exactly, so the radius is allowed the
                // tolerance. Measuring the radius rather than comparing with the input at equal u
                // keeps a different speed along the arc from counting as an error. Height is
                // linear in v and must come out almost exactly.
                worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 30.0));
                EXPECT_NEAR(p[2], 12.0 * j / 10.0, 1e-9);
            }
        EXPECT_LE(worst, JT_TOL) << amount;
        free_psurface(&s);
    }
}

// The geometry of a psurface, byte for byte.
std::string image(const psurface* s, int ncols, int nrows, int nuk, int nvk)
{
    // Works on bytes because a NaN never equals itself, yet an untouched NaN must count as
    // unchanged. Fields are added one at a time, which keeps padding and pointer values out. The
    // counts come from the caller, since a spoilt record may state wrong ones.
    std::string out;
    out.append((const char*)&s->form, 1);
    out.append((const char*)&s->degree_u, sizeof s->degree_u);
    out.append((const char*)&s->degree_v, sizeof s->degree_v);
    out.append((const char*)&s->ncols, sizeof s->ncols);
    out.append((const char*)&s->nrows, sizeof s->nrows);
    out.append((const char*)&s->rational, sizeof s->rational);
    for (int r = 0; r < nrows; r++)
        out.append((const char*)s->rows[r], sizeof(double) * 4 * (size_t)ncols);
    if (s->uknots)
        out.append((const char*)s->uknots, sizeof(double) * (size_t)nuk);
    if (s->vknots)
        out.append((const char*)s->vknots, sizeof(double) * (size_t)nvk);
    return out;
}

TEST(ReducePsurfaceDegree, LowDegreeUntouched)
{
    psurface* s = make_psurface(bicubic_bump());
    const std::string before = image(s, 5, 4, 7, 5);
    // Returns 0, not the -1 of a refusal: a polynomial bicubic needs no reduction and counts as
    // success.
    EXPECT_EQ(reduce_psurface_degree(s, JT_TOL), 0);
    EXPECT_EQ(image(s, 5, 4, 7, 5), before);
    free_psurface(&s);
}

TEST(ReducePsurfaceDegree, RepeatedKnotsBeyondTheDegreeRefusedUnchanged)
{
    // Iso curves of these directions would hold more poles than the grid has room for.
    struct knot_case {
        const char* name;
        int dv;
        std::vector<double> vknots;
    } cases[] = {
        {"degree 1 with a double interior knot", 1, {0, 0.5, 0.5, 1}},
        {"degree 2 with a triple interior knot", 2, {0, 0, 0.5, 0.5, 0.5, 1, 1}},
    };
    for (const knot_case& kc : cases) {
        // Raises u to degree 16 so that there is something to reduce; the v direction is then
        // replaced by the faulty one.
        net n = elevated(bicubic_bump(), 13, 0);
        n.dv = kc.dv;
        // Rows follow from the knot count: 4 - 1 + 1 = 4 in the first case and 7 - 2 + 1 = 6 in
        // the second.
        n.nrows = (int)kc.vknots.size() - kc.dv + 1;
        std::vector<double> poles;
        // The raised net has four rows, so rows 4 and 5 of the second case repeat rows 0 and 1.
        // Only a matching pole count matters here, not the shape.
        for (int r = 0; r < n.nrows; r++)
            poles.insert(poles.end(), n.poles.begin() + (r % 4) * 4 * n.ncols, n.poles.begin() + (r % 4 + 1) * 4 * n.ncols);
        n.poles = poles;
        n.vknots = kc.vknots;
        psurface* s = make_psurface(n);
        const int nuk = n.ncols + n.du - 1, nvk = (int)kc.vknots.size();
        const std::string before = image(s, n.ncols, n.nrows, nuk, nvk);
        EXPECT_EQ(reduce_psurface_degree(s, JT_TOL), -1) << kc.name;
        EXPECT_EQ(image(s, n.ncols, n.nrows, nuk, nvk), before) << kc.name;
        free_psurface(&s);
    }
}

TEST(ReducePsurfaceDegree, BadRecordsRefusedUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct bad_case {
        const char* name;
        std::function<void(psurface*)> spoil;
    } cases[] = {
        {"zero weight", [](psurface* s) { s->rational = 1, s->rows[2][3][3] = 0.0; }},
        {"negative weight", [](psurface* s) { s->rational = 1, s->rows[0][0][3] = -2.0; }},
        {"non-finite coordinate", [nan](psurface* s) { s->rows[1][4][2] = nan; }},
        {"decreasing u knots", [](psurface* s) { s->uknots[17] = 0.9, s->uknots[18] = 0.3; }},
        {"u degree not below the column count", [](psurface* s) { s->degree_u = s->ncols; }},
        {"no rows", [](psurface* s) { s->nrows = 0; }},
    };
    for (const bad_case& bc : cases) {
        net n = elevated(bicubic_bump(), 13, 0);
        psurface* s = make_psurface(n);
        // Counted from the net, not the record, so the images cover the full arrays even where the
        // record claims no rows.
        const int nuk = n.ncols + n.du - 1, nvk = n.nrows + n.dv - 1;
        const int16_t du = s->degree_u, nrows = s->nrows;
        bc.spoil(s);
        // Taken after the spoiling, so the comparison asks that the bad record stay exactly as bad
        // as it was handed in.
        const std::string before = image(s, n.ncols, n.nrows, nuk, nvk);
        EXPECT_EQ(reduce_psurface_degree(s, JT_TOL), -1) << bc.name;
        EXPECT_EQ(image(s, n.ncols, n.nrows, nuk, nvk), before) << bc.name;
        // Puts back the two sizes a case may have altered, so that the record describes its own
        // arrays again when it is freed.
        s->degree_u = du;
        s->nrows = nrows;
        free_psurface(&s);
    }
    EXPECT_EQ(reduce_psurface_degree(nullptr, JT_TOL), -1);
}

TEST(ReducePsurfaceDegree, DiagonalComparisonUnderTheEnvironmentSwitch)
{
    net n = elevated(bicubic_bump(), 13, 13);
    psurface* base = make_psurface(bicubic_bump());
    psurface* s = make_psurface(n);
    setenv("DEG_RED_PSURF", "1", 1);
    ProgressCapture capture;
    ASSERT_EQ(reduce_psurface_degree(s, JT_TOL), 0);
    // The variable applies to the whole process; left set, it would turn the report on for later
    // tests too.
    unsetenv("DEG_RED_PSURF");
    // The expected report: the input points are those of the base surface, the new ones agree
    // with them to the printed precision.
    std::string expect = "Comparing original and new surfaces at 50 points across main diagonal\n";
    char line[256];
    for (int k = 0; k < 50; k++) {
        // Parameters run from 1/51 to 50/51 and leave out both corners. The patch number changes
        // at 0.4: k = 19 gives 0.392 in patch 0, k = 20 gives 0.412 in patch 1.
        const double t = (k + 1) / 51.0;
        double uv[2] = {t, t}, p[3];
        eval_psurface_points(base, 1, uv, p);
        std::snprintf(line, sizeof line, "Patch(%d,0), uv = (%f %f)\n", t >= 0.4 ? 1 : 0, t, t);
        expect += line;
        std::snprintf(line, sizeof line, "  Original pt[%d] = (%f %f %f)\n", k, p[0], p[1], p[2]);
        expect += line;
        // Prints the same base point again: old and new surface must agree to all six decimals.
        std::snprintf(line, sizeof line, "  New      pt[%d] = (%f %f %f)\n", k, p[0], p[1], p[2]);
        expect += line;
        expect += "  Difference = 0.000000\n";
    }
    const std::string text = capture.text();
    const size_t at = text.find("Comparing original and new surfaces");
    ASSERT_NE(at, std::string::npos);
    // Compares everything from the heading to the end of the capture, so nothing may be printed
    // after the last difference.
    EXPECT_EQ(text.substr(at), expect);
    // The derivative reports of the input (degree 16) and of the result (degree 3) come first.
    const size_t first = text.find("----------- GCO PSURFACE DERIVATIVES -----------\n");
    // Searching from first + 1 steps past the first heading. The later search for degree 3 starts
    // at the second heading, so the report on the input cannot satisfy it.
    const size_t second = text.find("----------- GCO PSURFACE DERIVATIVES -----------\n", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(second, at);
    EXPECT_NE(text.find("Degree in u-direction:  16\n", first), std::string::npos);
    EXPECT_NE(text.find("Degree in u-direction:  3\n", second), std::string::npos);
    free_psurface(&base);
    free_psurface(&s);
}

} // namespace
