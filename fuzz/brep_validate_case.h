// The fuzz case of the B-rep validation: shared by the libFuzzer target and by the test that
// replays its committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a GCO file (text or binary) holding B-rep or facetted solids. It is read into a block;
// every facetted solid is converted to a B-rep and checked, and every B-rep solid is validated
// face by face, checked for topology and prepared for exact geometry (the copies freed).
// Returns 0.
int fuzz_brep_validate_case(const uint8_t* data, size_t size);
