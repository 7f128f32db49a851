// libFuzzer target: JSON document descriptions through the stand-in's parser.
#include "document_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_json_document_case(data, size);
}
