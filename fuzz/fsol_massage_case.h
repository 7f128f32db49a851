// The fuzz case of the facetted-solid massage, shared by the libFuzzer target and the test that
// replays its committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a GCO file (text or binary). It is read and the massage runs on every facetted solid
// (type 28) of the block; a solid whose loops all name its points must still do so afterwards,
// or the run stops. Returns 0.
int fuzz_fsol_massage_case(const uint8_t* data, size_t size);
