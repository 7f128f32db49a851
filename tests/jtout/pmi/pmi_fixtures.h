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

#include "model/gco_block.h"

// A block of entries for the PMI writers; it frees the dimension2 records it was given.
struct pmi_test_block {
    std::vector<gco_data> items;
    std::vector<entity_header> headers;
    gco_block block{};
    explicit pmi_test_block(int n) : items((size_t)n), headers((size_t)n)
    {
        for (int i = 0; i < n; ++i) {
            std::memset(&items[i], 0, sizeof(gco_data));
            std::memset(&headers[i], 0, sizeof(entity_header));
            items[i].header = &headers[i];
        }
        block.items = items.data();
        block.count = n;
        block.capacity = n;
        block.source_system = 119;
    }
    ~pmi_test_block()
    {
        for (auto& item : items)
            if (item.header && item.header->type == 37) {
                dimension2* d = static_cast<dimension2*>(item.data);
                free_dimension2(&d);
            }
    }
    void set(int id, int type, void* data)
    {
        headers[id].type = (int8_t)type;
        items[id].data = data;
    }
};

// Appends a graphic of the given type: a line (sub_type 0) or an arc (sub_type 1) from values.
inline dimension2_graphic* add_graphic(dimension2* d, int type, int sub_type, std::initializer_list<double> values)
{
    auto* g = static_cast<dimension2_graphic*>(std::calloc(1, sizeof(dimension2_graphic)));
    g->type = type;
    g->sub_type = sub_type;
    int k = 0;
    for (double v : values) g->dim_graphics.values[k++] = v;
    d->graphics = static_cast<dimension2_graphic**>(
        std::realloc(d->graphics, sizeof(dimension2_graphic*) * (size_t)(d->ngraphics + 1)));
    d->graphics[d->ngraphics++] = g;
    return g;
}
