// libFuzzer target: STEP files through the stand-in's loader (text check, toolkit, documents).
#include "document_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_step_document_case(data, size);
}
