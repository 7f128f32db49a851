// Int32 CDP Mk2 with the Bitlength codec (fixed-width mode), both directions.
#include "platform/jtk/jt_codec.h"

#include <cstring>

namespace {

// Bit sink, MSB-first within 32-bit words; bits gather in a 64-bit accumulator.
struct BitSink {
  std::vector<uint32_t> words;
  uint64_t n_bits = 0;
  uint64_t acc = 0;
  int acc_bits = 0;
  // Appends the low `width` (0..32) bits of value.
  void put(uint64_t value, int width) {
    if (width == 0) return;
    acc = (acc << width) | (value & ((1ull << width) - 1));
    acc_bits += width;
    n_bits += (uint64_t)width;
    if (acc_bits >= 32) {
      acc_bits -= 32;
      words.push_back((uint32_t)(acc >> acc_bits));
      acc &= (1ull << acc_bits) - 1;
    }
  }
  void flush() {
    if (acc_bits > 0) words.push_back((uint32_t)(acc << (32 - acc_bits)));
    acc = 0;
    acc_bits = 0;
  }
};

struct BitSource {
  const uint8_t* words;
  uint64_t n_bits, pos = 0;
  bool take(int width, uint64_t* value) {
    if (width < 0 || pos + (uint64_t)width > n_bits) return false;
    uint64_t v = 0;
    for (int b = 0; b < width; ++b, ++pos) {
      uint32_t word;
      memcpy(&word, words + 4 * (pos / 32), 4);
      v = (v << 1) | ((word >> (31 - (pos % 32))) & 1u);
    }
    *value = v;
    return true;
  }
};

int bit_length(uint64_t x) {
  int n = 0;
  while (x) {
    ++n;
    x >>= 1;
  }
  return n;
}

// Width of a signed value in two's complement (0 for 0).
int signed_width(int32_t x) {
  if (x == 0) return 0;
  return x > 0 ? bit_length((uint32_t)x) + 1 : bit_length((uint32_t)~x) + 1;
}

int64_t sign_extend(uint64_t v, int width) {
  if (width == 0) return 0;
  uint64_t sign = 1ull << (width - 1);
  return (int64_t)((v ^ sign) - sign);
}

const uint8_t kCodecNull = 0, kCodecBitlength = 1;
// Largest value count a packet may declare when read: a constant run needs no value bits, so
// the count alone could ask for any amount of memory.
const int32_t kMaxPacketValues = 1 << 27;
// A packet's values also stay in proportion to the bytes it is read from: a run of equal
// values costs no bits, so without this a few bytes could ask for gigabytes.
const uint64_t kMaxPacketValuesPerByte = 256;
const uint64_t kPacketValuesSlack = 4096;

}  // namespace

void jt_write_int32_cdp(JtByteWriter& out, const std::vector<int32_t>& values) {
  out.i32((int32_t)values.size());
  if (values.empty()) return;
  int32_t lo = values[0], hi = values[0];
  for (int32_t v : values) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  BitSink bits;
  bits.put(0, 1);  // fixed-width mode
  int n_lo = signed_width(lo), n_hi = signed_width(hi);
  bits.put((uint64_t)n_lo, 6);
  bits.put((uint64_t)n_hi, 6);
  if (n_lo) bits.put((uint64_t)(uint32_t)lo & ((1ull << n_lo) - 1), n_lo);
  if (n_hi) bits.put((uint64_t)(uint32_t)hi & ((1ull << n_hi) - 1), n_hi);
  if (hi > lo) {
    int w = bit_length((uint64_t)((int64_t)hi - lo));
    for (int32_t v : values) bits.put((uint64_t)((int64_t)v - lo), w);
  }
  bits.flush();
  out.u8(kCodecBitlength);
  out.i32((int32_t)bits.n_bits);
  // Words go out in file byte order, which is the host's (little-endian).
  out.bytes(bits.words.data(), 4 * bits.words.size());
}

std::vector<int32_t> jt_lag1_residuals(const std::vector<int32_t>& values) {
  std::vector<int32_t> r(values);
  for (size_t i = 4; i < values.size(); ++i) r[i] = (int32_t)((uint32_t)values[i] - (uint32_t)values[i - 1]);
  return r;
}

void jt_apply_lag1(std::vector<int32_t>& values) {
  for (size_t i = values.size(); i-- > 4;) values[i] = (int32_t)((uint32_t)values[i] - (uint32_t)values[i - 1]);
}

void jt_undo_lag1(std::vector<int32_t>& values) {
  for (size_t i = 4; i < values.size(); ++i) values[i] = (int32_t)((uint32_t)values[i] + (uint32_t)values[i - 1]);
}

static bool read_i32(const uint8_t* data, size_t size, size_t* pos, int32_t* v) {
  if (*pos + 4 > size) return false;
  memcpy(v, data + *pos, 4);
  *pos += 4;
  return true;
}

int jt_read_int32_cdp(const uint8_t* data, size_t size, size_t* pos, std::vector<int32_t>& values) {
  values.clear();
  int32_t count = 0;
  if (!read_i32(data, size, pos, &count) || count < 0 || count > kMaxPacketValues) return -1;
  if ((uint64_t)count > kMaxPacketValuesPerByte * size + kPacketValuesSlack) return -1;
  if (count == 0) return 0;
  if (*pos + 1 > size) return -1;
  uint8_t codec = data[(*pos)++];
  if (codec != kCodecNull && codec != kCodecBitlength) return -1;
  int32_t n_bits = 0;
  if (!read_i32(data, size, pos, &n_bits) || n_bits <= 0) return -1;
  size_t n_words = ((size_t)n_bits + 31) / 32;
  if (*pos + 4 * n_words > size) return -1;
  BitSource src{data + *pos, (uint64_t)n_bits};
  *pos += 4 * n_words;
  values.reserve(count);
  uint64_t v = 0;
  if (codec == kCodecNull) {
    // Raw 32-bit values; the length counts bits.
    for (int32_t i = 0; i < count; ++i) {
      if (!src.take(32, &v)) return -1;
      values.push_back((int32_t)(uint32_t)v);
    }
    return src.pos == src.n_bits ? 0 : -1;
  }
  uint64_t mode = 0, n_lo = 0, n_hi = 0, lo_bits = 0, hi_bits = 0;
  if (!src.take(1, &mode) || mode != 0) return -1;  // only the fixed-width mode is read
  if (!src.take(6, &n_lo) || !src.take(6, &n_hi) || n_lo > 32 || n_hi > 32) return -1;
  if (!src.take((int)n_lo, &lo_bits) || !src.take((int)n_hi, &hi_bits)) return -1;
  int64_t lo = sign_extend(lo_bits, (int)n_lo), hi = sign_extend(hi_bits, (int)n_hi);
  if (hi < lo) return -1;
  int w = hi > lo ? bit_length((uint64_t)(hi - lo)) : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!src.take(w, &v)) return -1;
    int64_t value = lo + (int64_t)v;
    if (value > hi) return -1;
    values.push_back((int32_t)value);
  }
  // Every bit of the code text must be used.
  return src.pos == src.n_bits ? 0 : -1;
}
