// Fuzz target of the body builder's transmit-file reading over the kernel stand-in's files.
#include "ps_transmit_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_ps_transmit_case(data, size);
}
