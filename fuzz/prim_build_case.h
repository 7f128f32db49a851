// The case of the primitive-solid fuzz target, shared with the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as a GCO file and builds every live primitive solid of it through the
// checked dispatcher, releasing each array. Always 0.
int fuzz_prim_build_case(const uint8_t* data, size_t size);
