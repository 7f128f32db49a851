// Small builders of dimension2 records for the PMI writer tests.
#pragma once

#include "model/dimension2_records.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A string of gco codes on `line`.
inline dimension2_stxt* make_code_stxt(const std::vector<int>& codes, int line = 1)
{
    dimension2_stxt* s = create_dimension2_stxt(0);
    s->nline = line;
    s->params.font_id = 1;
    s->string->nchars = (int)codes.size();
    s->string->chars = static_cast<int32_t*>(std::calloc(codes.size() + 1, sizeof(int32_t)));
    for (size_t i = 0; i < codes.size(); ++i) s->string->chars[i] = codes[i];
    return s;
}

inline std::vector<int> ascii_codes(const std::string& text)
{
    return std::vector<int>(text.begin(), text.end());
}

// A UTF-8 string (font id -2) on `line`.
inline dimension2_stxt* make_utf8_stxt(const std::string& utf8, int line = 1)
{
    dimension2_stxt* s = create_dimension2_stxt(0);
    s->nline = line;
    s->params.font_id = DIM2_UTF8_FONT_ID;
    const int slots = (int)(utf8.size() / 4 + 1);
    s->string->nchars = slots;
    s->string->chars = static_cast<int32_t*>(std::calloc((size_t)slots, sizeof(int32_t)));
    std::memcpy(s->string->chars, utf8.data(), utf8.size());
    return s;
}

// Appends a text block holding `strings` (taken over) to the record.
inline Gco_char_block2* add_text_block(dimension2* d, const std::vector<dimension2_stxt*>& strings)
{
    Gco_char_block2* block = create_dimension2_text(0);
    block->nstxt = (int)strings.size();
    block->stxt = static_cast<dimension2_stxt**>(std::calloc(strings.size() + 1, sizeof(dimension2_stxt*)));
    for (size_t i = 0; i < strings.size(); ++i) block->stxt[i] = strings[i];
    for (int r = 0; r < 3; ++r) block->orient[r][r] = 1.0;
    d->text = static_cast<Gco_char_block2**>(std::realloc(d->text, sizeof(Gco_char_block2*) * (size_t)(d->ntext + 1)));
    d->text[d->ntext++] = block;
    return block;
}

// Sets one value with its two tolerances.
inline void set_first_values(dimension2* d, double value, double lower, double upper)
{
    d->nvals = 1;
    d->value = static_cast<double*>(std::calloc(1, sizeof(double)));
    d->lower_tol_value = static_cast<double*>(std::calloc(1, sizeof(double)));
    d->upper_tol_value = static_cast<double*>(std::calloc(1, sizeof(double)));
    d->value[0] = value;
    d->lower_tol_value[0] = lower;
    d->upper_tol_value[0] = upper;
}
