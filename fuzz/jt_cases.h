// Fuzz case over the JT reader, the placement walk and the importer; shared by the libFuzzer
// target and the test that replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a JT file. It is read from memory, then from a scratch file by the placement walk
// (counted and listed) and by the CAD importer. Returns 0.
int fuzz_jt_read_case(const uint8_t* data, size_t size);
