// The CPU-time rounds of the benchmarks that set our work against a yardstick: the order in
// which the sides run, the spreads, and the ratios that leave failed rounds out.
#include "bench_cpu_rounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sides alternate their order round by round, each runs once a round, and each round's
// value lands under its own side and round.
TEST(BenchCpuRounds, SidesAlternateAndKeepTheirRounds)
{
    std::string order;
    int calls[2] = {0, 0};
    const auto seconds = bench_alternate(4, {[&] {
                                                 order += 'a';
                                                 return 1.0 + calls[0]++;
                                             },
                                             [&] {
                                                 order += 'b';
                                                 return 10.0 + calls[1]++;
                                             }});
    EXPECT_EQ(order, "abbaabba");
    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_EQ(seconds[0], (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(seconds[1], (std::vector<double>{10, 11, 12, 13}));
}

// Least and median of odd and even counts; a failed round (negative) is left out of the ratios
// and marks the side as not passed.
TEST(BenchCpuRounds, SpreadsAndRatiosLeaveFailedRoundsOut)
{
    struct spread_case {
        std::vector<double> values;
        double min, median;
    };
    const spread_case cases[] = {{{3, 1, 2}, 1, 2}, {{4, 1, 3, 2}, 1, 2.5}, {{5}, 5, 5}, {{}, 0, 0}};
    for (const spread_case& c : cases) {
        const bench_spread s = bench_spread_of(c.values);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.median, c.median);
    }
    const std::vector<double> ours = {4, -1, 9}, theirs = {2, 3, 0};
    EXPECT_EQ(bench_ratios(ours, theirs), std::vector<double>{2.0});
    EXPECT_FALSE(bench_all_passed(ours));
    EXPECT_TRUE(bench_all_passed(theirs));
}

// The process clock counts this process's work.
TEST(BenchCpuRounds, ProcessClockAdvancesWithWork)
{
    const double start = bench_process_cpu_s();
    volatile double sink = 0;
    for (int k = 0; k < 2000000; k++) sink = sink + k * 1e-9;
    EXPECT_GT(bench_process_cpu_s(), start);
    EXPECT_GE(bench_children_cpu_s(), 0.0);
}

}  // namespace
