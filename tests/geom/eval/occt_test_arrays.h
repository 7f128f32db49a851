// Knot vectors in both forms for the tests that set our B-splines against OpenCASCADE's on the
// same geometry: its arrays (from index 1) of distinct knots and multiplicities, and our
// stored vector built from them.
#pragma once

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <vector>

inline TColStd_Array1OfReal occt_real_array(const std::vector<double>& v)
{
    TColStd_Array1OfReal a(1, (int)v.size());
    for (size_t i = 0; i < v.size(); i++)
        a((int)i + 1) = v[i];
    return a;
}

inline TColStd_Array1OfInteger occt_int_array(const std::vector<int>& v)
{
    TColStd_Array1OfInteger a(1, (int)v.size());
    for (size_t i = 0; i < v.size(); i++)
        a((int)i + 1) = v[i];
    return a;
}

// Our stored knots: the full vector of the distinct knots repeated by their multiplicities,
// without its first and last value.
inline std::vector<double> occt_stored_knots(const std::vector<double>& distinct, const std::vector<int>& mults)
{
    std::vector<double> full;
    for (size_t i = 0; i < distinct.size(); i++)
        full.insert(full.end(), (size_t)mults[i], distinct[i]);
    return std::vector<double>(full.begin() + 1, full.end() - 1);
}
