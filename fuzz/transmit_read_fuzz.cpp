// libFuzzer target: transmit files through the kernel stand-in's reader.
#include "transmit_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_transmit_read_case(data, size);
}
