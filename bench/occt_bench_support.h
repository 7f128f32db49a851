// Support of the benchmarks that compare with OpenCASCADE: a console reporter that prints the
// Google Benchmark table as usual and keeps each run's real time per iteration by name (for
// the ours / theirs summary), the CPU-time rounds of one row that alternate ours and theirs,
// and the conversions of knot vectors and arrays between the two libraries' conventions.
#pragma once

#include "bench_cpu_rounds.h"

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Collects the per-iteration real time of every run by name: all repetitions in `runs`, their
// median in seconds_per_iteration (aggregate rows are not counted).
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds_per_iteration;
    std::map<std::string, std::vector<double>> runs;
    void ReportRuns(const std::vector<Run>& batch) override
    {
        for (const Run& r : batch)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                std::vector<double>& v = runs[r.run_name.str()];
                v.push_back(r.real_accumulated_time / (double)r.iterations);
                std::vector<double> sorted = v;
                std::sort(sorted.begin(), sorted.end());
                const size_t n = sorted.size();
                seconds_per_iteration[r.run_name.str()] =
                    n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
            }
        ConsoleReporter::ReportRuns(batch);
    }
};

// Stored knots of our records: the full clamped vector without its outermost values.
inline std::vector<double> stored_knots(const std::vector<double>& distinct, const std::vector<int>& mults)
{
    std::vector<double> full;
    for (size_t i = 0; i < distinct.size(); i++)
        for (int m = 0; m < mults[i]; m++)
            full.push_back(distinct[i]);
    return std::vector<double>(full.begin() + 1, full.end() - 1);
}

// OpenCASCADE arrays (from index 1) of knot values and multiplicities.
inline TColStd_Array1OfReal occt_real_array(const std::vector<double>& k)
{
    TColStd_Array1OfReal a(1, (int)k.size());
    for (size_t i = 0; i < k.size(); i++)
        a((int)i + 1) = k[i];
    return a;
}

inline TColStd_Array1OfInteger occt_int_array(const std::vector<int>& m)
{
    TColStd_Array1OfInteger a(1, (int)m.size());
    for (size_t i = 0; i < m.size(); i++)
        a((int)i + 1) = m[i];
    return a;
}

// CPU times of one row, seconds per run of a side: each side's least and median over the
// rounds and those of the round-by-round ratios ours / theirs; runs per round.
struct cpu_row_times {
    bench_spread ours, theirs, ratio;
    int runs = 0;
};

// Times ours against theirs in CPU time: one run of each first (the same warm-up: code,
// caches and each side's own output buffer touched), then `rounds` rounds alternating the
// sides (bench_alternate), each side run as often per round as takes about round_seconds.
inline cpu_row_times time_row_alternating(const std::function<void()>& ours, const std::function<void()>& theirs,
                                          int rounds, double round_seconds)
{
    ours();
    theirs();
    double t0 = bench_process_cpu_s();
    ours();
    double t1 = bench_process_cpu_s();
    theirs();
    const double t2 = bench_process_cpu_s();
    const double once = std::max(std::max(t1 - t0, t2 - t1), 1e-7);
    cpu_row_times out;
    out.runs = std::max(1, (int)(round_seconds / once));
    const int runs = out.runs;
    auto side = [runs](const std::function<void()>& f) {
        return [runs, &f]() {
            const double start = bench_process_cpu_s();
            for (int k = 0; k < runs; k++)
                f();
            return (bench_process_cpu_s() - start) / runs;
        };
    };
    const std::vector<std::vector<double>> seconds = bench_alternate(rounds, {side(ours), side(theirs)});
    out.ours = bench_spread_of(seconds[0]);
    out.theirs = bench_spread_of(seconds[1]);
    out.ratio = bench_spread_of(bench_ratios(seconds[0], seconds[1]));
    return out;
}

// The options of the CPU-round benchmarks: "--rounds N" (at least 3), "--seconds S" (per side
// and round) and "--filter TEXT" (rows whose name holds it).
struct cpu_round_options {
    int rounds = 5;
    double seconds = 0.05;
    std::string filter;
};

inline cpu_round_options parse_cpu_round_options(int argc, char** argv)
{
    cpu_round_options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--rounds")
            o.rounds = std::max(3, std::atoi(argv[i + 1]));
        else if (key == "--seconds")
            o.seconds = std::atof(argv[i + 1]);
        else if (key == "--filter")
            o.filter = argv[i + 1];
    }
    return o;
}
