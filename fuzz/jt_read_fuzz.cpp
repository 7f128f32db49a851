// libFuzzer target: JT files through the reader, the placement walk and the importer.
#include "jt_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_jt_read_case(data, size);
}
