// libFuzzer targets of the PMI writer: one source, the case chosen by QN_PMI_FUZZ_CASE.
#include "pmi_fuzz_cases.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The code under test talks on the console; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return QN_PMI_FUZZ_CASE(data, size);
}
