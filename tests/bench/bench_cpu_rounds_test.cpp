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

// A checked row: both sides warmed up and run every round; a failed run clears its side's flag
// and leaves its round out of the ratios, while the other side still passes.
TEST(BenchCpuRounds, CheckedRowMarksFailedRuns)
{
    int ours_calls = 0, theirs_calls = 0;
    auto busy = [] {
        volatile double sink = 0;
        for (int k = 0; k < 20000; k++) sink = sink + k * 1e-9;
    };
    const cpu_row_times t = time_checked_row_alternating(
        [&] {
            busy();
            return ++ours_calls != 4;
        },
        [&] {
            busy();
            theirs_calls++;
            return true;
        },
        3, 0.0);
    EXPECT_EQ(t.runs, 1);
    // The warm-up took longer than a round of no time, so no sizing run: warm-up and three rounds.
    EXPECT_EQ(ours_calls, 4);
    EXPECT_EQ(theirs_calls, 4);
    EXPECT_FALSE(t.ours_passed);
    EXPECT_TRUE(t.theirs_passed);
    EXPECT_GT(t.ours.min, 0.0);
    EXPECT_GT(t.ratio.min, 0.0);
}

// The options in both spellings; what is not ours is left for the program.
TEST(BenchCpuRounds, OptionsInBothSpellings)
{
    const char* args[] = {"bench", "--rounds", "7", "--seconds=0.5", "folder", "--filter=box", "--rounds=1"};
    const cpu_round_options o = parse_cpu_round_options(7, const_cast<char**>(args));
    EXPECT_EQ(o.rounds, 3);  // at least three
    EXPECT_EQ(o.seconds, 0.5);
    EXPECT_EQ(o.filter, "box");
    EXPECT_EQ(o.rest, (std::vector<std::string>{"bench", "folder"}));
    EXPECT_TRUE(bench_row_selected(o, "big box"));
    EXPECT_FALSE(bench_row_selected(o, "cylinder"));
    EXPECT_EQ(bench_min_med(bench_spread{0.001, 0.002}, 1e3, 1), "1.0/2.0");
}

}  // namespace
