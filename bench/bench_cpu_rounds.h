// CPU-time rounds for the benchmarks that set our work against a yardstick: the CPU clocks of
// the process and of its waited-for children, the sides run in alternating rounds (so that a
// change of the machine's load falls on both), the least and the median of each side's times
// and of the round-by-round ratios, one row of ours against theirs timed that way with each
// run's check, and the options that set the rounds.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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

// CPU times of one row, seconds per run of a side: each side's least and median over the
// rounds and those of the round-by-round ratios ours / theirs; runs per round; whether every
// run of each side (the warm-up included) passed its check.
struct cpu_row_times {
    bench_spread ours, theirs, ratio;
    int runs = 0;
    bool ours_passed = true, theirs_passed = true;
};

// Times ours against theirs in CPU time, each side timing its own run: a side returns the CPU
// seconds of the work it counts (its set-up left out), or a negative value when its run failed
// its check. Each side is run once first, outside the rounds (the same warm-up: code, caches
// and each side's own buffers touched); then, unless that run already took round_seconds, once
// more each to size the rounds; then `rounds` rounds that alternate the sides (bench_alternate),
// each side run as often per round as takes about round_seconds. A round with a failed run is
// left out of the side's times and of the ratios and clears the side's passed flag.
inline cpu_row_times time_self_timed_row_alternating(const std::function<double()>& ours,
                                                     const std::function<double()>& theirs, int rounds,
                                                     double round_seconds)
{
    cpu_row_times out;
    double ours_once = ours(), theirs_once = theirs();
    out.ours_passed = ours_once >= 0.0;
    out.theirs_passed = theirs_once >= 0.0;
    if (std::max(ours_once, theirs_once) < round_seconds) {
        ours_once = ours();
        theirs_once = theirs();
        out.ours_passed = out.ours_passed && ours_once >= 0.0;
        out.theirs_passed = out.theirs_passed && theirs_once >= 0.0;
    }
    const double once = std::max(std::max(ours_once, theirs_once), 1e-7);
    out.runs = std::max(1, (int)(round_seconds / once));
    const int runs = out.runs;
    auto side = [runs](const std::function<double()>& f) {
        return [runs, &f]() {
            double total = 0.0;
            bool passed = true;
            for (int k = 0; k < runs; k++) {
                const double seconds = f();
                passed = passed && seconds >= 0.0;
                total += std::max(seconds, 0.0);
            }
            return passed ? total / runs : -1.0;
        };
    };
    const std::vector<std::vector<double>> seconds = bench_alternate(rounds, {side(ours), side(theirs)});
    out.ours_passed = out.ours_passed && bench_all_passed(seconds[0]);
    out.theirs_passed = out.theirs_passed && bench_all_passed(seconds[1]);
    std::vector<double> ours_ok, theirs_ok;
    for (double s : seconds[0])
        if (s >= 0.0) ours_ok.push_back(s);
    for (double s : seconds[1])
        if (s >= 0.0) theirs_ok.push_back(s);
    out.ours = bench_spread_of(ours_ok);
    out.theirs = bench_spread_of(theirs_ok);
    out.ratio = bench_spread_of(bench_ratios(seconds[0], seconds[1]));
    return out;
}

// The CPU seconds of one run of f, negative when f reports that its check failed.
inline double bench_checked_cpu_s(const std::function<bool()>& f)
{
    const double start = bench_process_cpu_s();
    const bool passed = f();
    const double seconds = bench_process_cpu_s() - start;
    return passed ? seconds : -1.0;
}

// The same for sides timed whole, each returning whether its run passed its check.
inline cpu_row_times time_checked_row_alternating(const std::function<bool()>& ours,
                                                  const std::function<bool()>& theirs, int rounds,
                                                  double round_seconds)
{
    return time_self_timed_row_alternating([&ours]() { return bench_checked_cpu_s(ours); },
                                           [&theirs]() { return bench_checked_cpu_s(theirs); }, rounds,
                                           round_seconds);
}

// The same for sides without a check of their own.
inline cpu_row_times time_row_alternating(const std::function<void()>& ours, const std::function<void()>& theirs,
                                          int rounds, double round_seconds)
{
    return time_checked_row_alternating([&ours]() { ours(); return true; },
                                        [&theirs]() { theirs(); return true; }, rounds, round_seconds);
}

// A spread as "least/median" after scaling (to ms, ns per item, ...), for the tables.
inline std::string bench_min_med(const bench_spread& s, double scale, int decimals = 3)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f/%.*f", decimals, s.min * scale, decimals, s.median * scale);
    return text;
}

// The options of the CPU-round benchmarks: "--rounds N" (at least 3), "--seconds S" (per side
// and round) and "--filter TEXT" (rows whose name holds it); also written "--rounds=N" and so
// on. Other arguments are left for the benchmark, in `rest` (the program name first).
struct cpu_round_options {
    int rounds = 5;
    double seconds = 0.05;
    std::string filter;
    std::vector<std::string> rest;
};

inline cpu_round_options parse_cpu_round_options(int argc, char** argv)
{
    cpu_round_options o;
    if (argc > 0) o.rest.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        std::string key = argv[i], value;
        const size_t equals = key.find('=');
        if (key.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = key.substr(equals + 1);
            key = key.substr(0, equals);
        } else if (key == "--rounds" || key == "--seconds" || key == "--filter") {
            if (i + 1 >= argc) break;
            value = argv[++i];
        }
        if (key == "--rounds")
            o.rounds = std::max(3, std::atoi(value.c_str()));
        else if (key == "--seconds")
            o.seconds = std::atof(value.c_str());
        else if (key == "--filter")
            o.filter = value;
        else
            o.rest.push_back(argv[i]);
    }
    return o;
}

// Whether a row named `name` is selected by the options' filter.
inline bool bench_row_selected(const cpu_round_options& o, const std::string& name)
{
    return o.filter.empty() || name.find(o.filter) != std::string::npos;
}
