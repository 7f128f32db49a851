// Contour curve mend: coincident end poles of a pcurve are moved apart towards the next pole.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/curve_records.h"
#include "model/settings.h"
#include "psbody/ps_sweep_body.h"
#include "psbody_fixture.h"

namespace {

// A degree-2 pcurve through the given x positions on the x axis (y = z = 0).
int add_pcurve(EntryBlock& b, const std::vector<double>& xs)
{
    std::vector<double> pts;
    for (double x : xs) pts.insert(pts.end(), {x, 0, 0, 1});
    const int n = static_cast<int>(xs.size());
    std::vector<double> knots;
    // Four poles give the knots 0 0 1 2 2: for degree 2 there are n + 1 of them, doubled at both
    // ends, running from 0 to n - 2.
    for (int i = 0; i < n + 1; ++i) knots.push_back(i < 2 ? 0 : (i > n - 2 ? n - 2 : i - 1));
    const double origin[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
    return b.add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, 2, n, pts.data(), knots.data(), origin, 0, ext, 0, 0, 0, 0, 1));
}

TEST(ContourCurveMend, CoincidentEndPolesMoveTowardsTheNextPole)
{
    reset_body_builder_state();
    const double d = 1e-5;
    struct Case {
        const char* name;
        std::vector<double> xs;
        int result;
        double second, last_but_one;
    };
    // The pole moves by the smaller of a tenth of the way to the third pole and 100 d. With the
    // third pole at 5e-3 the tenth is 5e-4, below 100 d = 1e-3; at 2 it would be 0.2, so 1e-3 is
    // taken. A third pole at 5 d is nearer than 10 d and gives -1.
    const Case cases[] = {
        {"near third pole: a tenth of the way", {0, 0.5 * d, 5e-3, 1}, 0, 0.1 * 5e-3, 5e-3},
        {"far third pole: 100 d of the way", {0, 0, 2, 3}, 0, 100 * d, 2},
        {"both ends", {0, 0, 5e-3, 1 - 5e-3, 1, 1}, 0, 0.1 * 5e-3, 1 - 0.1 * 5e-3},
        {"third pole within 10 d", {0, 0, 5 * d, 1}, -1, 0, 5 * d},
        {"distinct poles untouched", {0, 1, 2, 3}, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryBlock b;
        // The empty entry takes id 0, so the curve under test gets id 1.
        b.add(GCO_PCURVE, nullptr);
        const int32_t id = add_pcurve(b, c.xs);
        EXPECT_EQ(fix_contour_curve_end_poles(1, &id, b.items()), c.result);
        // The pole positions listed for a refused case are not compared.
        if (c.result != 0) continue;
        const pcurve* pc = static_cast<const pcurve*>(b.items()[id].data);
        EXPECT_NEAR(pc->points[1][0], c.second, 1e-12);
        EXPECT_NEAR(pc->points[pc->npoints - 2][0], c.last_but_one, 1e-12);
    }
}

}  // namespace
