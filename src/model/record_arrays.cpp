// Owned-array copies shared by the record constructors.
#include "model/record_arrays.h"

#include "model/gco_alloc.h"

#include <cstring>

// Duplicates int and double arrays in two layers: the plain copies allocate and memcpy, and the
// optional ones turn away absent input first, so that a null from the plain copy can then only
// mean a failed allocation.
int32_t* copy_int_array(const int32_t* values, int n)
{
    // Clamping n avoids a negative value turning into a huge unsigned size.
    int32_t* copy = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * (n > 0 ? n : 0)));
    if (copy && n > 0) std::memcpy(copy, values, sizeof(int32_t) * n);
    return copy;
}

double* copy_double_array(const double* values, int n)
{
    double* copy = static_cast<double*>(gco_malloc(sizeof(double) * (n > 0 ? n : 0)));
    if (copy && n > 0) std::memcpy(copy, values, sizeof(double) * n);
    return copy;
}

int32_t* copy_optional_ints(const int32_t* values, int n, bool* failed)
{
    if (n <= 0 || !values) return nullptr;
    int32_t* copy = copy_int_array(values, n);
    if (!copy) *failed = true;
    return copy;
}

double* copy_optional_doubles(const double* values, int n, bool* failed)
{
    if (n <= 0 || !values) return nullptr;
    double* copy = copy_double_array(values, n);
    if (!copy) *failed = true;
    return copy;
}
