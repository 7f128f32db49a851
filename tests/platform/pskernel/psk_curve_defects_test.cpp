// Self-intersections and degeneracies of curves through the PK find functions: a polyline spline
// whose third leg crosses its first at a known point, a near miss, a cubic that stops at its start
// (two coincident poles) and a sound cubic; the parameters found are checked through the curve.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_fixtures.h"

namespace {

// Makes a non-rational test spline from flat x, y, z triples, so the pole count is the length over
// three: 12 numbers give 4 poles. The knots are written out with their repeats and number poles
// plus order: 6 for the polylines, 8 for the cubics.
int defect_test_spline(int order, const std::vector<double>& poles, const std::vector<double>& knots)
{
    int dim = 3, n = static_cast<int>(poles.size() / 3), no_options = 0, curve = 0, ifail = 0;
    CRBSPC(&dim, &order, &n, poles.data(), knots.data(), &no_options, nullptr, &curve, &ifail);
    EXPECT_EQ(ifail, 0);
    return curve;
}

// Evaluates the curve at a found parameter, so the tests compare points in space and don't depend
// on which parameter comes first.
void defect_test_point(int curve, double t, double* xyz)
{
    int ifail = 0;
    ENPOPC(&curve, &t, xyz, &ifail);
    EXPECT_EQ(ifail, 0);
}

struct DefectCase {
    const char* name;
    int order;
    std::vector<double> poles, knots;
    int self_intersections;
    double crossing[3];  // where the one self-intersection lies
    int degeneracies;
    double degenerate_point[3];
};

}  // namespace

TEST(CurveDefects, CrossingsAndStopsAreFoundWhereTheyAre)
{
    // With unit knot steps, the first leg passes (1, 0, 0) at t = 0.5 and the third, falling from
    // y = 1 to y = -1, at t = 2.5. In the near miss the third leg ends at y = 0.1, far outside the
    // 1e-5 tolerance. The cubic's equal first two poles make its derivative zero at t = 0.
    const DefectCase cases[] = {
        {"third leg crosses the first", 2, {0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 0}, {0, 0, 1, 2, 3, 3}, 1, {1, 0, 0}, 0,
         {}},
        {"third leg stops short", 2, {0, 0, 0, 2, 0, 0, 1, 1, 0, 1, 0.1, 0}, {0, 0, 1, 2, 3, 3}, 0, {}, 0, {}},
        {"cubic standing still at its start", 4, {0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, 0, {},
         1, {0, 0, 0}},
        {"sound cubic", 4, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, 0, {}, 0, {}},
    };
    for (const DefectCase& c : cases) {
        SCOPED_TRACE(c.name);
        psk_session_reset();
        const int curve = defect_test_spline(c.order, c.poles, c.knots);
        const PK_geom_find_o_t options{0, 1e-5};
        PK_geom_results_t found{0, nullptr};
        ASSERT_EQ(PK_CURVE_find_self_int(curve, &options, &found), 0);
        // Must stop the test on a wrong count, since the loop below indexes the results and
        // compares each with the single expected point.
        ASSERT_EQ(found.n_results, c.self_intersections);
        // A self-intersection is a pair of parameters, at 2k and 2k + 1, and both must land on the
        // crossing.
        for (int k = 0; k < found.n_results; ++k)
            for (int side = 0; side < 2; ++side) {
                double xyz[3];
                defect_test_point(curve, static_cast<const double*>(found.results)[2 * k + side], xyz);
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], c.crossing[i], 1e-5);
            }
        // Released before the same struct takes the next result; the live array count at the end
        // of the round shows that both were given back.
        PK_CURVE_self_ints_f(&found);
        ASSERT_EQ(PK_CURVE_find_degens(curve, &options, &found), 0);
        ASSERT_EQ(found.n_results, c.degeneracies);
        // A degeneracy has one parameter, so the index here is plain k.
        for (int k = 0; k < found.n_results; ++k) {
            double xyz[3];
            defect_test_point(curve, static_cast<const double*>(found.results)[k], xyz);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], c.degenerate_point[i], 1e-5);
        }
        PK_CURVE_degens_f(&found);
        EXPECT_EQ(psk_live_pk_array_count(), 0);
    }
}

TEST(CurveDefects, UnboundedAndDeadCurvesAreRefused)
{
    psk_session_reset();
    const double origin[3] = {0, 0, 0}, direction[3] = {1, 0, 0};
    int line = 0, ifail = 0;
    CRLICU(origin, direction, &line, &ifail);
    ASSERT_EQ(ifail, 0);
    const PK_geom_find_o_t options{0, 1e-5};
    PK_geom_results_t found{0, nullptr};
    EXPECT_EQ(PK_CURVE_find_self_int(line, &options, &found), 120);
    // The offset gives a tag that no call in this test returned.
    EXPECT_EQ(PK_CURVE_find_degens(line + 1000, &options, &found), 22);
    EXPECT_EQ(found.n_results, 0);
}
