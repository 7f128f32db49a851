// libFuzzer target: GCO blocks the reader accepts, written in both forms and read back.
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
    return fuzz_gco_round_trip_case(data, size);
}
