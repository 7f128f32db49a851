// Fuzz target of the facetted-solid massage over GCO files holding facetted solids.
#include "fsol_massage_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_fsol_massage_case(data, size);
}
