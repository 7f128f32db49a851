// Boundary rows made identical between coinciding psurface sides (same and opposite sense,
// knots mapped onto the neighbour's range), linear directions raised keeping the surface, and
// the knot snap.
#include "brep/fitting/psurface_boundary_match.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 4 x 3 biquadratic patch over x in [x0, x0 + 3] with its v-minimum row along y = 0 and a
// bump; u knots as given.
psurface* pbm_patch(double x0, double y_sign, std::vector<double> uknots, double wobble)
{
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            poles.insert(poles.end(), {x0 + c, y_sign * r, (r == 0 ? wobble * ((c == 1) - (c == 2)) : 0.3 * r), 1.0});
    return make_psurface('n', 2, 2, 4, 3, poles, uknots, {0, 0, 1, 1}, 0);
}

TEST(CopyPsurfBoundary, NeighbourRowBecomesThisRowWithKnotsOnItsOwnRange)
{
    for (int opposite = 0; opposite <= 1; opposite++) {
        TestBlock b;
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const int a = b.add(7, pbm_patch(0, 1, {0, 0, 0.3, 1, 1}, 0.2));
        // The neighbour lies across y = 0 with the same end corners; its row differs inside.
        psurface* nb = pbm_patch(0, -1, {2, 2, 3, 4, 4}, 0.0);
        if (opposite) {
            // Reverse the neighbour's u direction: its row then runs from x = 3 to x = 0.
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 2; c++)
                    for (int k = 0; k < 4; k++) std::swap(nb->rows[r][c][k], nb->rows[r][3 - c][k]);
        }
        const int n = b.add(7, nb);
        ASSERT_EQ(copy_psurf_boundary_to_neighbour(b.entries(), a, 3, n, 3), 0);
        const psurface* s = (psurface*)b.entries()[a].data;
        const psurface* t = (psurface*)b.entries()[n].data;
        // Knots mapped onto [2, 4]: 0.3 of the way is 2.6, mirrored 3.4.
        const double expect_knots[2][5] = {{2, 2, 2.6, 4, 4}, {2, 2, 3.4, 4, 4}};
        for (int i = 0; i < 5; i++) EXPECT_NEAR(t->uknots[i], expect_knots[opposite][i], 1e-12);
        // Sampled boundaries coincide.
        std::vector<double> uv_a, uv_t;
        for (int i = 0; i <= 10; i++) {
            const double f = i / 10.0;
            uv_a.insert(uv_a.end(), {f, 0.0});
            uv_t.insert(uv_t.end(), {2 + 2 * (opposite ? 1 - f : f), 0.0});
        }
        std::vector<double> pa(33), pt(33);
        ASSERT_EQ(eval_psurface_points(s, 11, uv_a.data(), pa.data()), 0);
        ASSERT_EQ(eval_psurface_points(t, 11, uv_t.data(), pt.data()), 0);
        for (int i = 0; i < 33; i++) EXPECT_NEAR(pa[i], pt[i], 1e-12) << opposite << " " << i;
    }
}

TEST(CopyPsurfBoundary, DifferentCornersOrCountsChangeNothing)
{
    TestBlock b;
    b.add(3, make_string({0, 0, 0, 1, 0, 0}));
    const int a = b.add(7, pbm_patch(0, 1, {0, 0, 0.3, 1, 1}, 0.2));
    const int shifted = b.add(7, pbm_patch(0.5, -1, {0, 0, 0.5, 1, 1}, 0.0));
    EXPECT_EQ(copy_psurf_boundary_to_neighbour(b.entries(), a, 3, shifted, 3), -1);
    EXPECT_EQ(((psurface*)b.entries()[shifted].data)->uknots[2], 0.5);
    // Side 1 (a 3-point column) against side 3 (a 4-point row) of a matching corner pair.
    EXPECT_EQ(copy_psurf_boundary_to_neighbour(b.entries(), a, 1, shifted, 3), -1);
}

TEST(RaiseLinearPsurfaceDegree, CubicInTheLinearDirectionSamePoints)
{
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) poles.insert(poles.end(), {1.0 * c, 1.0 * r + 0.2 * c * c, 0.5 * r * c, 1.0});
    PsurfacePtr s(make_psurface('n', 1, 2, 3, 3, poles, {0, 1, 2}, {0, 0, 1, 1}, 0));
    psurface* raised = nullptr;
    ASSERT_EQ(raise_linear_psurface_degree(s.get(), 3, &raised), 0);
    PsurfacePtr r(raised);
    EXPECT_EQ(r->degree_u, 3);
    EXPECT_EQ(r->degree_v, 2);
    EXPECT_EQ(r->ncols, 7);
    std::vector<double> uv, a(3 * 25), b(3 * 25);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) uv.insert(uv.end(), {i / 2.0, j / 4.0});
    ASSERT_EQ(eval_psurface_points(s.get(), 25, uv.data(), a.data()), 0);
    ASSERT_EQ(eval_psurface_points(r.get(), 25, uv.data(), b.data()), 0);
    for (int i = 0; i < 75; i++) EXPECT_NEAR(a[i], b[i], 1e-12);
    psurface* none = nullptr;
    EXPECT_EQ(raise_linear_psurface_degree(r.get(), 3, &none), -1);
    EXPECT_EQ(none, nullptr);
}

TEST(SnapToPsurfaceKnot, WithinTheFractionOfANeighbouringSpan)
{
    // Distinct u knots 0, 0.4, 1; fraction .01: 0.004 of the first span, 0.006 of the second.
    PsurfacePtr s(pbm_patch(0, 1, {0, 0, 0.4, 1, 1}, 0));
    struct Case {
        double in, out;
        int moved;
    } cases[] = {{0.003, 0.0, 1}, {0.397, 0.4, 1}, {0.405, 0.4, 1}, {0.41, 0.41, 0}, {0.995, 1.0, 1}, {0.5, 0.5, 0}};
    for (const Case& c : cases) {
        double v = c.in;
        EXPECT_EQ(snap_to_psurface_knot(s.get(), &v, 1, .01), c.moved) << c.in;
        EXPECT_EQ(v, c.out) << c.in;
    }
}

} // namespace

namespace {

TEST(TrimSurfaceRangeToIso, CutsThePsurfaceToTheRequestedRange)
{
    struct Case {
        int direction, side;
        double start, end;
    } cases[] = {{1, 1, 0.02, 1.0}, {1, 2, 0.0, 0.7}, {2, 1, 0.3, 1.0}};
    for (const Case& c : cases) {
        TestBlock b;
        b.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const int id = b.add(7, pbm_patch(0, 1, {0, 0, 0.4, 1, 1}, 0.2));
        std::vector<double> before(3);
        const double at[2] = {c.direction == 1 ? 0.8 : 0.5, c.direction == 1 ? 0.5 : 0.8};
        ASSERT_EQ(eval_psurface_points((psurface*)b.entries()[id].data, 1, at, before.data()), 0);
        ASSERT_EQ(trim_surface_range_to_iso(b.entries(), id, c.direction, c.side, c.start, c.end), 0);
        const psurface* s = (psurface*)b.entries()[id].data;
        const double* k = c.direction == 1 ? s->uknots : s->vknots;
        const int nk = c.direction == 1 ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
        // The cut direction starts at 0 afterwards.
        EXPECT_NEAR(k[0], 0.0, 1e-12);
        EXPECT_NEAR(k[nk - 1], c.end - c.start, 1e-12);
        std::vector<double> after(3);
        double shifted[2] = {at[0], at[1]};
        shifted[c.direction - 1] -= c.start;
        ASSERT_EQ(eval_psurface_points(s, 1, shifted, after.data()), 0);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(after[i], before[i], 1e-12);
    }
}

} // namespace
