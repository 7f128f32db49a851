// Fuzz cases over GCO files: a read followed by the walks a translation runs on the block,
// and the write-read round trip. Shared by the libFuzzer targets and by the tests that
// replay the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a GCO file in either form. It is read; a block the reader accepts is measured
// (block extents), copied whole, each solid and detail copied alone, and its dittos
// exploded in the copy. Returns 0; traps when a read that succeeded gives another count.
int fuzz_gco_walk_case(const uint8_t* data, size_t size);

// Input: a GCO file in either form. A block the reader accepts is written in both forms;
// each file must read back with the same count and write again to the same bytes (traps
// otherwise). Returns 0.
int fuzz_gco_round_trip_case(const uint8_t* data, size_t size);
