// libFuzzer target: CAD property mapping files and the lookups of property names in them.
#include "fuzz_cases.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The code under test talks on the console; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_cad_property_map_case(data, size);
}
