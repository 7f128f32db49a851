// libFuzzer target: GCO files through the reader and the walks a translation runs on a block.
#include "gco_cases.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The code under test talks on the console; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_gco_walk_case(data, size);
}
