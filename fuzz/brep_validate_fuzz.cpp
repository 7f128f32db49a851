// Fuzz target over the B-rep validation: each input is read as a GCO file and its solids are
// validated, checked and prepared (see brep_validate_case.h).
#include "brep_validate_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_brep_validate_case(data, size);
}
