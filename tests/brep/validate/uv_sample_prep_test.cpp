// Cleaning of uv sample runs: clipping, unwrapping, pole ends and box snapping.

#include "brep/validate/uv_sample_prep.h"

#include "geom/eval/base/geom_constants.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(UvSamplePrepTest, ParameterListsAreClippedToTheRange)
{
    struct {
        const char* name;
        std::vector<double> list;
        double range[2];
        std::vector<double> expected;
    } cases[] = {
        {"inside", {0, 1, 2, 3}, {0, 3}, {0, 1, 2, 3}},
        {"within_tolerance", {0, 1, 2, 3}, {1e-8, 3 - 1e-8}, {0, 1, 2, 3}},
        {"both_ends", {0, 1, 2, 3}, {0.5, 2.5}, {0.5, 1, 2, 2.5}},
        {"start_past_knots", {0, 1, 2, 3}, {1.5, 3}, {1.5, 2, 3}},
        {"end_before_knots", {0, 1, 2, 3}, {0, 0.5}, {0, 0.5}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int n = (int)c.list.size();
        trim_param_list_to_range(c.range, &n, c.list.data());
        ASSERT_EQ(n, (int)c.expected.size());
        for (int i = 0; i < n; i++) EXPECT_DOUBLE_EQ(c.list[i], c.expected[i]);
    }
}

std::vector<double> u_run(const std::vector<double>& u)
{
    std::vector<double> uv;
    for (double x : u) uv.insert(uv.end(), {x, 0.5});
    return uv;
}

TEST(UvSamplePrepTest, UnwrappingRemovesWholePeriodJumps)
{
    const double P = TWO_PI;
    const double box[4] = {0, 0, P, 1};
    struct {
        const char* name;
        std::vector<double> u;
        std::vector<double> expected;
    } cases[] = {
        {"back_across_the_seam", {0.1, 0.2, 6.2, 6.1, 0.3}, {0.1, 0.2, 6.2 - P, 6.1 - P, 0.3}},
        // 2.6 periods are corrected by 3; the run's mean then lies below umin: one period up.
        {"jump_of_2_6_periods", {1, 1 + 2.6 * P}, {1 + P, 1 + 2.6 * P - 3 * P + P}},
        {"jump_of_2_4_periods", {1, 1 + 2.4 * P}, {1, 1 + 0.4 * P}},
        {"no_jump_outside_stays", {-3, -2.9, -2.8}, {-3, -2.9, -2.8}},
        // Crosses once and stays: moved from the jump on; the mean is then below umin, so the
        // whole run comes up by one period.
        {"crossing_and_staying", {0.1, 0.05, 6.25, 6.2, 6.1}, {0.1 + P, 0.05 + P, 6.25, 6.2, 6.1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> uv = u_run(c.u);
        unwrap_closed_surface_uv_points(uv.data(), (int)c.u.size(), 1, 0, box);
        for (size_t i = 0; i < c.u.size(); i++) {
            EXPECT_NEAR(uv[2 * i], c.expected[i], 1e-12) << i;
            EXPECT_EQ(uv[2 * i + 1], 0.5);
        }
    }
}

TEST(UvSamplePrepTest, RunStartingAtAPoleTakesItsNeighboursFreeCoordinate)
{
    const double box[4] = {0, 0, 1, 1};
    std::vector<double> uv = {0, 0.9, 0.2, 0.3, 0.4, 0.31, 0.6, 0.32};
    snap_uv_points_to_boundary(uv.data(), 4, 1, 0, box);
    EXPECT_EQ(uv[1], 0.3);
    // A neighbour also at the pole, moving along it, leaves the end alone.
    std::vector<double> along = {0, 0.9, 0.00001, 0.5, 0.2, 0.5};
    snap_uv_points_to_boundary(along.data(), 3, 1, 0, box);
    EXPECT_EQ(along[1], 0.9);
}

TEST(UvSamplePrepTest, ShortRunsAtPolesAreLeftAloneOrCopied)
{
    const double box[4] = {0, 0, 1, 1};
    std::vector<double> uv(18), tan(18, 1.0);
    for (int i = 0; i < 9; i++) {
        uv[2 * i] = 0.1 * i;
        uv[2 * i + 1] = i == 0 ? 0.9 : 0.3;
    }
    const std::vector<double> before = uv;
    average_uv_run_ends_at_poles(uv.data(), tan.data(), 9, 1e-5, 1, 0, box);
    EXPECT_EQ(uv, before);
    std::vector<double> three = {0, 0.9, 0.1, 0.3, 0.2, 0.4};
    extrapolate_uv_run_ends_at_poles(3, 1e-5, three.data(), 1, 0, box);
    EXPECT_EQ(three[1], 0.3);
}

TEST(UvSamplePrepTest, LongRunsAtPolesAreFlattenedAndExtrapolated)
{
    const double box[4] = {0, 0, 1, 1};
    std::vector<double> uv(24), tan(24, 1.0);
    for (int i = 0; i < 12; i++) {
        uv[2 * i] = 0.05 * i;
        uv[2 * i + 1] = i < 2 ? 0.9 : 0.3 + 0.0001 * i;
    }
    average_uv_run_ends_at_poles(uv.data(), tan.data(), 12, 1e-5, 1, 0, box);
    const double m = 0.3 + 0.0001 * 3;
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(uv[2 * i + 1], m, 1e-12);
        EXPECT_EQ(tan[2 * i + 1], 0);
    }
    // Linear run v = 0.5 + u leaving the pole u = 0: the end's v is extrapolated onto the line.
    std::vector<double> line = {0, 7, 0.1, 0.6, 0.2, 0.7, 0.3, 0.8};
    extrapolate_uv_run_ends_at_poles(4, 1e-5, line.data(), 1, 0, box);
    EXPECT_NEAR(line[1], 0.5, 1e-12);
}

// Samples of a run along v = vmin that land slightly off it are moved onto it; the surface
// derivatives have length 1, so the tolerance is x in parameter units.
TEST(UvSamplePrepTest, RunAlongABoxSideIsSnappedOntoIt)
{
    const double box[4] = {0, 0, 1, 1};
    const int n = 5;
    std::vector<double> uv, sev;
    for (int i = 0; i < n; i++) {
        uv.insert(uv.end(), {0.2 * i + 0.1, i % 2 ? 4e-6 : -3e-6});
        sev.insert(sev.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    }
    snap_uv_run_to_box(uv.data(), sev.data(), n, 1e-5, box);
    for (int i = 0; i < n; i++) EXPECT_EQ(uv[2 * i + 1], 0.0) << i;
    EXPECT_EQ(uv[0], 0.1);
}

}   // namespace
