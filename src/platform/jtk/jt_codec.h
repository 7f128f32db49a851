// Integer streams of JT 9.x mesh data: the Int32 Compressed Data Packet (Mk2) with the
// Bitlength codec in fixed-width mode, and the Lag1 residuals the reader undoes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/jtk/jt_bytes.h"

// Writes one packet: I32 count; when count > 0, U8 codec 1, I32 code-text length in bits and
// the code text as U32 words (bits MSB-first within each word).
void jt_write_int32_cdp(JtByteWriter& out, const std::vector<int32_t>& values);

// Lag1 residuals: the first four values stay raw, then each value minus the one before
// (32-bit wrap-around).
std::vector<int32_t> jt_lag1_residuals(const std::vector<int32_t>& values);
void jt_apply_lag1(std::vector<int32_t>& values);  // the same, in place

// Reader side: decodes one packet at data[*pos] into `values` (Null and Bitlength codecs),
// advancing *pos. Returns 0, or -1 on a malformed or truncated packet, or one declaring more
// than 256 values per byte of `size` (plus 4096): equal values cost no bits, so the count
// alone is bounded by the input.
int jt_read_int32_cdp(const uint8_t* data, size_t size, size_t* pos, std::vector<int32_t>& values);
// Undoes Lag1 residuals in place.
void jt_undo_lag1(std::vector<int32_t>& values);
