// Support of the benchmarks that compare with OpenCASCADE: the CPU-time rounds of one row that
// alternate ours and theirs (bench_cpu_rounds.h), a console reporter that keeps each Google
// Benchmark run's real time per iteration by name, and the conversions of knot vectors and
// arrays between the two libraries' conventions.
#pragma once

#include "bench_cpu_rounds.h"

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <benchmark/benchmark.h>

#include <algorithm>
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
