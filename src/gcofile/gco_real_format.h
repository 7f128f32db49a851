// The text form of a real in a GCO text file: the characters printf's "%.16g" gives, made
// without printf.
#pragma once

#include <cstdint>

// Room for the longest text ("-2.225073858507201e-308", 23 characters) and for the
// formatter's whole-word stores past the text.
enum { GCO_REAL_TEXT_LEN = 48 };

// Writes the "%.16g" text of `value` into `text` (GCO_REAL_TEXT_LEN characters of room, not
// NUL-terminated) and returns its length.
int32_t format_gco_real(double value, char* text);

// Writes the texts of values[0..n) one after another into a text line of at most `limit`
// characters that holds *pos already: each text after a "," (none before the first text of an
// empty line), made in place, as long as it fits. The line needs room for GCO_REAL_TEXT_LEN
// characters past `limit` + 1. Returns how many values were written, with *pos moved past them;
// when fewer than n, the next value's text stands made after *pos and its separator place (a
// "," stored at *pos), its length in *next_length, for the caller to move to a new line.
int32_t format_gco_real_line(const double* values, int32_t n, char* line, int32_t* pos, int32_t limit,
                             int32_t* next_length);
