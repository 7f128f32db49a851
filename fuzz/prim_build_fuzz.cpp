// Fuzz target over the primitive-solid builders: every primitive of a fuzzed GCO file is
// built through the checked dispatcher and released.
#include "prim_build_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_prim_build_case(data, size);
}
