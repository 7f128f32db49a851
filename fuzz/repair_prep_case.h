// The fuzz case of the solid repair passes over a GCO file; shared by the libFuzzer target and
// by the test that replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a GCO file. It is read; every solid whose references all name entries of the right
// type inside the block is kept; the kernel preparation runs over the block, then the
// degenerate split on every psurface face and the face separation of every solid. Returns 0.
int fuzz_repair_prep_case(const uint8_t* data, size_t size);
