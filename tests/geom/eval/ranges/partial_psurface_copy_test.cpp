// Partial copies of psurfaces: the poles that cannot reach the box are left out, the copy
// keeps the surface's shape on the box (sampled against the original), and records that lose
// nothing, other knot forms and records that are no psurface are handled whole or refused.
#include "geom/eval/ranges/partial_psurface_copy.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A rational biquadratic net of 10 x 10 poles over the stored knots 0 0 1 2 .. 7 8 8 in both
// directions: a wavy sheet with weights between .5 and 1.5.
psurface* ppc_sheet()
{
    const int n = 10;
    std::vector<double> poles;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const double w = 1.0 + 0.5 * std::sin(0.7 * c + 1.3 * r);
            poles.insert(poles.end(), {1.0 * c, 1.0 * r + 0.2 * c, std::sin(0.9 * c) * std::cos(0.6 * r), w});
        }
    const std::vector<double> knots = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8};
    return make_psurface('n', 2, 2, n, n, poles, knots, knots, 1);
}

// The largest distance between the two surfaces over a 21 x 21 grid of the box.
double ppc_largest_difference(const psurface* a, const psurface* b, double ulo, double uhi, double vlo, double vhi)
{
    std::vector<double> uv;
    for (int i = 0; i <= 20; i++)
        for (int j = 0; j <= 20; j++) {
            uv.push_back(ulo + (uhi - ulo) * i / 20);
            uv.push_back(vlo + (vhi - vlo) * j / 20);
        }
    const int count = (int)uv.size() / 2;
    std::vector<double> pa(3 * (size_t)count), pb(3 * (size_t)count);
    EXPECT_EQ(eval_psurface_points(a, count, uv.data(), pa.data()), 0);
    EXPECT_EQ(eval_psurface_points(b, count, uv.data(), pb.data()), 0);
    double worst = 0;
    for (int k = 0; k < count; k++)
        worst = std::max(worst, std::hypot(pa[3 * k] - pb[3 * k], pa[3 * k + 1] - pb[3 * k + 1], pa[3 * k + 2] - pb[3 * k + 2]));
    return worst;
}

} // namespace

TEST(CopyPartialPsurface, PolesOutsideTheBoxAreLeftOutAndTheShapeKept)
{
    struct Case {
        const char* name;
        double ulo, uhi, vlo, vhi;
        int ncols, nrows;   // the copy's pole counts after the cut to the box
    };
    // Leading columns: stored knots from index 3 (2, 3, 4, ...) below ulo, up to index 7;
    // trailing: from index 7 (6, 5, ...) above uhi, down to index 5. A box over two knot
    // spans of a quadratic net keeps 2 + 2 poles once cut.
    const Case cases[] = {
        {"middle of u: 3 leading and 1 trailing column out", 4.5, 5.5, 0, 8, 4, 10},
        {"middle of v", 0, 8, 4.5, 5.5, 10, 4},
        {"both", 4.5, 5.5, 2.5, 3.5, 4, 4},
        {"low u: 3 trailing columns out", 0.5, 1.5, 0, 8, 4, 10},
        {"high u: 5 leading columns out", 6.5, 7.5, 0, 8, 4, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PsurfacePtr s(ppc_sheet());
        PsurfacePtr part(copy_partial_psurface(s.get(), k.ulo, k.uhi, k.vlo, k.vhi));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->form, 'n');
        EXPECT_EQ(part->degree_u, 2);
        EXPECT_EQ(part->degree_v, 2);
        EXPECT_EQ(part->ncols, k.ncols);
        EXPECT_EQ(part->nrows, k.nrows);
        // The knot ranges: the box in each direction that lost poles, else the whole range.
        EXPECT_NEAR(part->uknots[0], k.ncols < 10 ? k.ulo : 0, 1e-12);
        EXPECT_NEAR(part->uknots[part->ncols], k.ncols < 10 ? k.uhi : 8, 1e-12);
        EXPECT_NEAR(part->vknots[0], k.nrows < 10 ? k.vlo : 0, 1e-12);
        EXPECT_NEAR(part->vknots[part->nrows], k.nrows < 10 ? k.vhi : 8, 1e-12);
        EXPECT_LT(ppc_largest_difference(s.get(), part.get(), k.ulo, k.uhi, k.vlo, k.vhi), 1e-12);
        EXPECT_EQ(part->rational, s->rational);
        for (int c = 0; c < 3; c++) EXPECT_EQ(part->origin[c], s->origin[c]);
    }
}

TEST(CopyPartialPsurface, WholeCopiesAndRefusals)
{
    // A box that every pole column and row reaches, and a uniform B-spline net: whole copies.
    PsurfacePtr s(ppc_sheet());
    PsurfacePtr whole(copy_partial_psurface(s.get(), 0.5, 7.5, 0.5, 7.5));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->ncols, 10);
    EXPECT_EQ(whole->nrows, 10);
    EXPECT_LT(ppc_largest_difference(s.get(), whole.get(), 0, 8, 0, 8), 1e-15);
    const std::vector<double> bilinear = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    PsurfacePtr uniform(make_psurface('s', 1, 1, 2, 2, bilinear, {}, {}, 0));
    PsurfacePtr copy(copy_partial_psurface(uniform.get(), 0.2, 0.4, 0.2, 0.4));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->form, 's');
    EXPECT_EQ(copy->ncols, 2);
    // A record that is no psurface: the library error line and no record.
    s->type = GCO_PLANE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(copy_partial_psurface(s.get(), 4.5, 5.5, 0, 8), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("copy_partial_psurface"), std::string::npos) << out;
    s->type = GCO_PSURFACE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(copy_partial_psurface(nullptr, 0, 1, 0, 1), nullptr);
    testing::internal::GetCapturedStdout();
}
