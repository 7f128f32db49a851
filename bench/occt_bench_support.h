// Support of the benchmarks that compare with OpenCASCADE: the CPU-time rounds of one row that
// alternate ours and theirs (bench_cpu_rounds.h), Google Benchmark's DoNotOptimize for the
// timed calls, and the conversions of knot vectors and arrays between the two libraries'
// conventions.
#pragma once

#include "bench_cpu_rounds.h"

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <benchmark/benchmark.h>

#include <vector>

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
