// CPU-time rounds for the benchmarks that set our work against a yardstick: the CPU clocks of
// the process and of its waited-for children, the sides run in alternating rounds (so that a
// change of the machine's load falls on both), and the least and the median of each side's
// times and of the round-by-round ratios.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

// CPU seconds (user and system) this process has used so far.
inline double bench_process_cpu_s()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// CPU seconds (user and system) of this process's children that were waited for.
inline double bench_children_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_sec +
           1e-6 * (double)usage.ru_stime.tv_usec;
}

// The least and the median of a row of values (0 and 0 for none).
struct bench_spread {
    double min = 0.0;
    double median = 0.0;
};

inline bench_spread bench_spread_of(std::vector<double> values)
{
    bench_spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.min = values.front();
    s.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    return s;
}

// Runs `rounds` rounds of the `sides`, each side once a round, the order reversed every other
// round (A B, B A, A B ...). A side returns its CPU seconds for the round, or a negative value
// when its result failed its check. The seconds by side and round; a failed round keeps its
// negative value, and the caller says so.
inline std::vector<std::vector<double>> bench_alternate(int rounds, const std::vector<std::function<double()>>& sides)
{
    std::vector<std::vector<double>> seconds(sides.size(), std::vector<double>((size_t)std::max(rounds, 0), 0.0));
    for (int r = 0; r < rounds; r++)
        for (size_t k = 0; k < sides.size(); k++) {
            const size_t side = r % 2 ? sides.size() - 1 - k : k;
            seconds[side][(size_t)r] = sides[side]();
        }
    return seconds;
}

// The round-by-round ratios ours / theirs (rounds where either failed left out).
inline std::vector<double> bench_ratios(const std::vector<double>& ours, const std::vector<double>& theirs)
{
    std::vector<double> ratios;
    for (size_t r = 0; r < ours.size() && r < theirs.size(); r++)
        if (ours[r] >= 0.0 && theirs[r] > 0.0) ratios.push_back(ours[r] / theirs[r]);
    return ratios;
}

// Whether every round of a side passed its check.
inline bool bench_all_passed(const std::vector<double>& seconds)
{
    return std::all_of(seconds.begin(), seconds.end(), [](double s) { return s >= 0.0; });
}
