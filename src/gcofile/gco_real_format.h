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
