// Text objects of the JT toolkit stand-in: JtkString (UTF-8 text that the toolkit's calls take
// and give) and JtkSanitizeString (file-name sanitising of node names).
#pragma once

#include <string>

class JtkString {
 public:
  JtkString() = default;
  // Copies a NUL-terminated UTF-8 text; a null pointer gives an empty, null string.
  JtkString(const char* utf8);  // NOLINT: implicit on purpose, callers pass C texts
  JtkString(const std::string& utf8) : text_(utf8), is_null_(false) {}

  // The text as NUL-terminated UTF-8; valid while this string lives and is unchanged.
  const char* getString() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  int length() const { return (int)text_.size(); }
  bool isNull() const { return is_null_; }
  bool isEmpty() const { return text_.empty(); }
  // True when the bytes are well-formed UTF-8 (shortest forms, no surrogates, <= U+10FFFF).
  bool isUTF8Encoded() const;
  bool operator==(const JtkString& other) const { return text_ == other.text_; }
  bool operator!=(const JtkString& other) const { return text_ != other.text_; }

 private:
  std::string text_;
  bool is_null_ = true;
};

// True when the bytes [text, text + n) are well-formed UTF-8.
bool jtk_is_utf8(const char* text, size_t n);

class JtkSanitizeString {
 public:
  // The characters that sanitising replaces in file names (returned as one text).
  static JtkString GetCharactersToBeSanitized(JtkString& name);
  // Replaces, in place, every character that a file name cannot hold (path separators, control
  // characters, and : * ? " < > |) by '_', and trims trailing blanks and dots. Returns 1 when the
  // name changed, 0 when not.
  static int GetSanitizedFileName(JtkString& name);
};
