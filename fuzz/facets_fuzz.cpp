// Fuzz target of the facet generator over GCO files holding one face or standalone surface.
#include "facet_fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_facet_case(data, size);
}
