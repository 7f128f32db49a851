// The fuzz case of the body builder's transmit-file reading, shared by the libFuzzer target and
// the test that replays its committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a transmit file. It is written with the extension its first line selects (".x_b" when
// it says BINARY, else ".x_t") and read through read_parasolid_transmit_file in a fresh kernel
// session; what was read is asked its class and, for an assembly, its instances. Returns 0.
int fuzz_ps_transmit_case(const uint8_t* data, size_t size);
