// Fuzz target over the solid repair passes of a GCO file (see repair_prep_case.h).
#include "repair_prep_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_repair_prep_case(data, size); }
