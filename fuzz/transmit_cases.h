// Fuzz case over the kernel stand-in's transmit reader; shared by the libFuzzer target and the
// test that replays the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: a transmit file. It is read (GETMOD) in a fresh session, as text or binary as the
// first line says. Returns 0.
int fuzz_transmit_read_case(const uint8_t* data, size_t size);
