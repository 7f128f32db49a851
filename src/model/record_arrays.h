// Copies of the plain arrays that records own, allocated through the entity library's
// allocator so that allocation failures can be simulated.
#pragma once

#include <cstdint>

// A new array holding the first n values (n <= 0 gives a minimal block); null when out
// of memory. `values` may be null only when n <= 0.
int32_t* copy_int_array(const int32_t* values, int n);
double* copy_double_array(const double* values, int n);
