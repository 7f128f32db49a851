// JtkString and the file-name sanitiser.
#include "platform/jtk/jtk_string.h"

#include <cstring>

// Wraps text that may be null, tests bytes for valid UTF-8 and rewrites names so they can serve as
// file names. A null pointer leaves the string marked null, which keeps it distinct from an empty
// one. Both sanitiser methods work byte by byte from the same character list.
JtkString::JtkString(const char* utf8) {
  if (utf8) {
    text_ = utf8;
    is_null_ = false;
  }
}

bool jtk_is_utf8(const char* text, size_t n) {
  const unsigned char* s = (const unsigned char*)text;
  size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    if (c < 0x80) { ++i; continue; }
    int extra;
    unsigned code;
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; code = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; code = c & 0x07; }
    else return false;
    // Refuses a sequence cut off by the end: a two-byte lead at i = 3 with n = 4 gives 3 + 1 >= 4.
    if (i + (size_t)extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800.
    if (extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
    if (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool JtkString::isUTF8Encoded() const { return jtk_is_utf8(text_.data(), text_.size()); }

static const char kUnsafeFileNameChars[] = "\\/:*?\"<>|";

JtkString JtkSanitizeString::GetCharactersToBeSanitized(JtkString& name) {
  std::string found;
  for (unsigned char c : name.str()) {
    bool unsafe = c < 0x20 || c == 0x7F || std::strchr(kUnsafeFileNameChars, c) != nullptr;
    if (unsafe && found.find((char)c) == std::string::npos) found += (char)c;
  }
  return JtkString(found);
}

int JtkSanitizeString::GetSanitizedFileName(JtkString& name) {
  std::string out = name.str();
  for (char& c : out) {
    // As a signed char, bytes from 0x80 up would be negative and count as control characters,
    // which would destroy multi-byte letters.
    unsigned char u = (unsigned char)c;
    if (u < 0x20 || u == 0x7F || std::strchr(kUnsafeFileNameChars, u) != nullptr) c = '_';
  }
  // A name of only dots would address the folder itself or its parent.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  // "..." becomes "_", while an empty name stays empty and returns 0.
  if (out.empty() && !name.str().empty()) out = "_";
  if (out == name.str()) return 0;
  name = JtkString(out);
  return 1;
}
