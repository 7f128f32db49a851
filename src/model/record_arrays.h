// Copies of the plain arrays that records own, allocated through the entity library's
// allocator so that allocation failures can be simulated, and the release of an owned
// array of owned entries.
#pragma once

#include <cstdint>
#include <cstdlib>

// A new array holding the first n values (n <= 0 gives a minimal block); null when out
// of memory. `values` may be null only when n <= 0.
int32_t* copy_int_array(const int32_t* values, int n);
double* copy_double_array(const double* values, int n);

// Releases an owned array of n owned entries, each through `release` (given the entry's
// address; free_flat_record for entries that own nothing), and clears *array. Nothing for
// a null array.
template <class T, class Release>
void free_pointer_array(T*** array, int n, Release release)
{
    if (!*array) return;
    for (int i = 0; i < n; ++i) release(&(*array)[i]);
    std::free(*array);
    *array = nullptr;
}

// A copy of an optional member array: null, and no failure, when n <= 0 or `values` is
// null; when out of memory, null with *failed set (a flag that gathers the failures of a
// whole record build, so it is never cleared here).
int32_t* copy_optional_ints(const int32_t* values, int n, bool* failed);
double* copy_optional_doubles(const double* values, int n, bool* failed);
