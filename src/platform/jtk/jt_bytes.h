// Little-endian byte writer for JT files: fixed-size integers and floats, GUIDs, MbStrings, and
// back-patching of length fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct JtGuid {
  uint32_t a = 0;
  uint16_t b = 0, c = 0;
  uint8_t d[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool operator==(const JtGuid& o) const {
    return a == o.a && b == o.b && c == o.c && memcmp(d, o.d, 8) == 0;
  }
  bool operator!=(const JtGuid& o) const { return !(*this == o); }
};

// A GUID from its first group and the shared tail of the JT node classes (-2ac8-11d1-9b6b-...).
JtGuid jt_class_guid(uint32_t first);
// A GUID from all its parts (text order).
JtGuid jt_guid(uint32_t a, uint16_t b, uint16_t c, const uint8_t d[8]);
// A GUID derived from a text key (stable for the same key).
JtGuid jt_guid_from_key(const std::string& key);
std::string jt_guid_text(const JtGuid& g);

class JtByteWriter {
 public:
  void u8(uint8_t v) { buf_.push_back(v); }
  void i16(int16_t v) { raw(&v, 2); }
  void u16(uint16_t v) { raw(&v, 2); }
  void i32(int32_t v) { raw(&v, 4); }
  void u32(uint32_t v) { raw(&v, 4); }
  void u64(uint64_t v) { raw(&v, 8); }
  void f32(float v) { raw(&v, 4); }
  void f64(double v) { raw(&v, 8); }
  void guid(const JtGuid& g);
  // I32 count of UTF-16 code units, then the units (UTF-8 input is converted).
  void mbstring(const std::string& utf8);
  void bytes(const void* p, size_t n) { raw(p, n); }
  void append(const JtByteWriter& other) { buf_.insert(buf_.end(), other.buf_.begin(), other.buf_.end()); }
  size_t size() const { return buf_.size(); }
  // Overwrites a previously written I32 at `pos`.
  void patch_i32(size_t pos, int32_t v) { memcpy(&buf_[pos], &v, 4); }
  const std::vector<uint8_t>& data() const { return buf_; }
  std::vector<uint8_t>& data() { return buf_; }
  void clear() { buf_.clear(); }
  void reserve(size_t n) { buf_.reserve(n); }

 private:
  // The target is little-endian (x86-64, AArch64); values are copied as they lie in memory.
  void raw(const void* p, size_t n) {
    size_t at = buf_.size();
    buf_.resize(at + n);
    memcpy(buf_.data() + at, p, n);
  }
  std::vector<uint8_t> buf_;
};

// Reads little-endian values from data[*pos], advancing *pos; past the end it yields zeros and
// clears `ok` (which then stays false).
struct JtByteCursor {
  const uint8_t* data;
  size_t size;
  size_t* pos;
  bool ok = true;
  template <class T>
  T get() {
    T v{};
    if (!ok || *pos + sizeof(T) > size) {
      ok = false;
      return v;
    }
    memcpy(&v, data + *pos, sizeof(T));
    *pos += sizeof(T);
    return v;
  }
};

// UTF-8 to UTF-16 code units (invalid bytes become U+FFFD) and back.
std::u16string jt_utf8_to_utf16(const std::string& utf8);
std::string jt_utf16_to_utf8(const std::u16string& utf16);
