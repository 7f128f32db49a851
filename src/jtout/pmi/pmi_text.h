// PMI text: gco character codes, UTF-8 and unicode code points, the display text of a PMI
// entity, and the PMI markup of gco character codes.
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

struct dimension2;
struct dimension2_stxt;
class JtkString;

// The gco code of a unicode code point: 32..126 unchanged, a symbol of the code table, else 150.
// Always 0.
int map_unicode_to_gco_char(int code_point, int* gco_code);

// The code points of a UTF-8 text, one per sequence; a sequence that cannot be converted gives
// 9633. A lead byte outside every range is reported and consumes three bytes (never past the
// end of the text). 0.
int utf8_text_to_unicode_codes(const char* text, std::vector<int>* codes);

// The UTF-8 text held in a string of font id -2 (bounded by its slots); empty for none.
std::string get_stxt_utf8_text(const dimension2_stxt* stxt);

// The code points of string `string_index` of text block `block_index` with every
// greater-or-equal turned into ">" "=" and every less-or-equal into "<" "=". -1 when the UTF-8
// string has no text (or the string does not exist); no codes when it is not UTF-8. 0.
int get_stxt_unicode_codes(const dimension2* record, int block_index, int string_index, std::vector<int>* codes);

// The gco codes of a string: UTF-8 strings mapped through map_unicode_to_gco_char, others as
// stored.
std::vector<int> get_stxt_gco_codes(const dimension2* record, int block_index, int string_index);

// The text of one gco code with the stroke-font markup ("<F" font byte ">" character).
// `out` holds at least 11 bytes. 0.
int gco_char_to_text(int code, char* out);

// `value` as "%.*f" with `decimals` decimals.
std::string format_fixed(double value, int decimals);

// The display text of the dimension2 `gco_id`: set (or, for surface finish and welds, extended).
void get_pmi_display_text(gco_data* entries, int gco_id, JtkString* out);

// The PMI markup of one gco code into `out` (at least 9 bytes): 0, or -1 when the code is
// dropped.
int gco_char_to_pmi_markup(int code, char* out);

// The markup of every code that is not dropped; empty when nothing remains.
std::string gco_chars_to_pmi_text(const int* codes, int count);

// "0x00%02X%02X%02X" of the low, middle and high byte of a packed 24-bit colour.
std::string format_pmi_colour(int colour);
// The item colour text: two lower-case hex digits per byte, in the same byte order.
std::string format_pmi_item_colour(int colour);
