// GUID helpers, MbString encoding and UTF-8/UTF-16 conversion.
#include "platform/jtk/jt_bytes.h"

#include <cstdio>

// Builds and prints GUIDs, writes them and counted strings through JtByteWriter, and converts
// between UTF-8 and UTF-16. Strings pass through the UTF-16 conversion before their length is
// known. The size check matters because the writer copies floats and doubles as raw 4 and 8 bytes.
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE-754 single and double expected");

JtGuid jt_guid(uint32_t a, uint16_t b, uint16_t c, const uint8_t d[8]) {
  JtGuid g;
  g.a = a;
  g.b = b;
  g.c = c;
  memcpy(g.d, d, 8);
  return g;
}

JtGuid jt_class_guid(uint32_t first) {
  static const uint8_t tail[8] = {0x9b, 0x6b, 0x00, 0x80, 0xc7, 0xbb, 0x59, 0x97};
  return jt_guid(first, 0x2ac8, 0x11d1, tail);
}

// The first hash fills a, b and c, the second fills d from its low byte up. Fixed bits overwrite
// hash bits: a low half of 0xABCD becomes 0x5BCD, and a first d byte of 0xFF becomes 0xBF.
// Changing any constant changes the GUID of existing keys.
JtGuid jt_guid_from_key(const std::string& key) {
  // Two FNV-1a passes with different offsets give 128 bits; the version nibble marks it as a
  // name-based GUID.
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull * 7919ull;
  for (unsigned char ch : key) {
    h1 = (h1 ^ ch) * 1099511628211ull;
    h2 = (h2 ^ (ch + 0x5bu)) * 1099511628211ull;
  }
  JtGuid g;
  g.a = (uint32_t)(h1 >> 32);
  g.b = (uint16_t)(h1 >> 16);
  g.c = (uint16_t)((h1 & 0x0fff) | 0x5000);
  for (int i = 0; i < 8; ++i) g.d[i] = (uint8_t)(h2 >> (8 * i));
  g.d[0] = (uint8_t)((g.d[0] & 0x3f) | 0x80);
  return g;
}

std::string jt_guid_text(const JtGuid& g) {
  char text[40];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.a, g.b, g.c, g.d[0], g.d[1],
           g.d[2], g.d[3], g.d[4], g.d[5], g.d[6], g.d[7]);
  return text;
}

// The first three groups go out little-endian, the last eight bytes in text order: an a of
// 0x12345678 is written 78 56 34 12.
void JtByteWriter::guid(const JtGuid& g) {
  u32(g.a);
  u16(g.b);
  u16(g.c);
  bytes(g.d, 8);
}

// The count is in code units, not characters: U+1F600 alone gives a count of 2 and 8 bytes in
// total. An empty string writes just the zero count.
void JtByteWriter::mbstring(const std::string& utf8) {
  std::u16string units = jt_utf8_to_utf16(utf8);
  i32((int32_t)units.size());
  for (char16_t u : units) u16((uint16_t)u);
}

std::u16string jt_utf8_to_utf16(const std::string& utf8) {
  std::u16string out;
  const unsigned char* s = (const unsigned char*)utf8.data();
  size_t n = utf8.size(), i = 0;
  while (i < n) {
    unsigned c = s[i];
    uint32_t code = 0xFFFD;
    int extra = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    if (extra == 0) {
      code = c;
      i += 1;
    } else if (extra < 0 || i + extra >= n) {
      i += 1;  // stray or truncated sequence
    } else {
      // The mask strips the length bits of the lead byte. E2 82 AC gives 2, then 0x82, then
      // 0x20AC.
      uint32_t v = c & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; k <= extra && ok; ++k) {
        ok = (s[i + k] & 0xC0) == 0x80;
        v = (v << 6) | (s[i + k] & 0x3F);
      }
      if (ok) {
        code = v;
        i += extra + 1;
      } else {
        // Skips just the lead byte, so the bytes after it are decoded afresh: E2 41 42 yields
        // U+FFFD, A, B.
        i += 1;
      }
    }
    // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, split into D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back((char16_t)(0xD800 + (code >> 10)));
      out.push_back((char16_t)(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back((char16_t)code);
    }
  }
  return out;
}

std::string jt_utf16_to_utf8(const std::u16string& utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t code = utf16[i];
    // A high surrogate joins the low one after it, and the extra increment consumes both. An
    // unpaired half becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) out += (char)code;
    else if (code < 0x800) { out += (char)(0xC0 | (code >> 6)); out += (char)(0x80 | (code & 0x3F)); }
    else if (code < 0x10000) {
      out += (char)(0xE0 | (code >> 12)); out += (char)(0x80 | ((code >> 6) & 0x3F)); out += (char)(0x80 | (code & 0x3F));
    } else {
      out += (char)(0xF0 | (code >> 18)); out += (char)(0x80 | ((code >> 12) & 0x3F));
      out += (char)(0x80 | ((code >> 6) & 0x3F)); out += (char)(0x80 | (code & 0x3F));
    }
  }
  return out;
}
