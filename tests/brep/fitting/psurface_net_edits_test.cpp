// Degree elevation and knot insertion of a psurface keep its points; insertions the net cannot
// take leave it unchanged.
#include "brep/fitting/psurface_net_edits.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A rational biquadratic patch with a raised middle and uneven weights.
psurface* pne_fixture()
{
    std::vector<double> poles;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) {
            const double z = (r == 1 && (c == 1 || c == 2)) ? 0.7 : 0.1 * c;
            poles.insert(poles.end(), {1.0 * c, 1.0 * r + 0.1 * c, z, (r == 1 && c == 2) ? 1.5 : 1.0});
        }
    return make_psurface('n', 2, 2, 4, 3, poles, {0, 0, 0.4, 1, 1}, {0, 0, 1, 1}, 1);
}

std::vector<double> pne_samples(const psurface* s)
{
    std::vector<double> uv, out(3 * 49);
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++) uv.insert(uv.end(), {i / 6.0, j / 6.0});
    EXPECT_EQ(eval_psurface_points(s, 49, uv.data(), out.data()), 0);
    return out;
}

void pne_expect_same(const std::vector<double>& a, const std::vector<double>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST(ElevatePsurfaceDegree, RaisesEitherDirectionKeepingThePoints)
{
    for (int dir = 1; dir <= 2; dir++) {
        PsurfacePtr s(pne_fixture());
        const std::vector<double> before = pne_samples(s.get());
        ASSERT_EQ(elevate_psurface_degree(s.get(), dir, 1), 0);
        EXPECT_EQ(dir == 1 ? s->degree_u : s->degree_v, 3);
        EXPECT_EQ(dir == 1 ? s->degree_v : s->degree_u, 2);
        // One more point per span: u has two spans (4 -> 6 points), v one (3 -> 4).
        EXPECT_EQ(dir == 1 ? s->ncols : s->nrows, dir == 1 ? 6 : 4);
        pne_expect_same(before, pne_samples(s.get()));
    }
}

TEST(InsertPsurfaceKnots, KeepsThePointsAndRefusesWhatTheNetCannotTake)
{
    PsurfacePtr s(pne_fixture());
    const std::vector<double> before = pne_samples(s.get());
    psurface* p = s.release();
    const double uvals[2] = {0.2, 0.7};
    const int umults[2] = {1, 2};
    ASSERT_EQ(insert_psurface_u_knots(&p, uvals, umults, 2), 0);
    EXPECT_EQ(p->ncols, 7);
    const double vvals[1] = {0.5};
    const int vmults[1] = {1};
    ASSERT_EQ(insert_psurface_v_knots(&p, vvals, vmults, 1), 0);
    EXPECT_EQ(p->nrows, 4);
    s.reset(p);
    pne_expect_same(before, pne_samples(s.get()));
    // A multiplicity above the degree: refused, the record and its net unchanged.
    p = s.get();
    const int too_many[1] = {3};
    EXPECT_EQ(insert_psurface_v_knots(&p, vvals, too_many, 1), -1);
    EXPECT_EQ(p, s.get());
    EXPECT_EQ(p->nrows, 4);
}

} // namespace
