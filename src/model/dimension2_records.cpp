// Create, free and copy of the PMI annotation record and its sub-records. Every copy is
// deep; a copy that cannot be completed releases what it made and gives null.
#include "model/dimension2_records.h"

#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cstdlib>
#include <cstring>

namespace {

// Used only by the mode DIM2_CREATE_DEFAULT_APPEARANCE; in the other mode that makes an appearance
// break_pos stays 0 from the zeroed allocation.
const double DEFAULT_BREAK_POS = 0.5;

// Array of n owned pointers, each a copy of the source entry made by `copy`.
template <class T, class Copy>
T** copy_pointer_array(T* const* source, int32_t n, Copy copy, bool* failed)
{
    // Nothing to copy is not a failure: the result is null and *failed stays as it was, so null
    // alone does not tell the caller that memory ran out.
    if (n <= 0 || !source) return nullptr;
    // Zeroed memory matters here: slots that are skipped or whose copy fails stay null, so the
    // array can be handed to the free routines at any point.
    T** out = static_cast<T**>(gco_calloc(static_cast<size_t>(n), sizeof(T*)));
    if (!out) {
        *failed = true;
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!source[i]) continue;
        // The copy functions take the address of a pointer, in line with the free functions. A
        // local variable supplies one without exposing the slot of the source array.
        T* entry = source[i];
        out[i] = copy(&entry);
        // The loop goes on after a failure and the array is returned all the same. *failed is only
        // ever set here, never cleared, and the caller must then release the whole record, this
        // array included.
        if (!out[i]) *failed = true;
    }
    return out;
}

// A flat copy of a sub-record that owns nothing; null for none or when out of memory.
template <class T>
T* copy_flat(T* const* address)
{
    if (!address || !*address) return nullptr;
    // Needs no zeroing, because the assignment that follows fills the whole record.
    T* copy = static_cast<T*>(gco_malloc(sizeof(T)));
    if (copy) *copy = **address;
    return copy;
}

// Frame and symbol own one member, their `graphics` id list of `ngraphics` entries.
template <class T>
void free_with_graphics(T** address)
{
    if (!address || !*address) return;
    // The list has to go first, as its address is read from the record. The caller's pointer is
    // then cleared, which makes a second call do nothing.
    std::free((*address)->graphics);
    std::free(*address);
    *address = nullptr;
}

// Serves types whose only owned member is `graphics`. A type that gains another owned pointer no
// longer fits: the flat assignment would leave both records owning the same memory.
template <class T>
T* copy_with_graphics(T* const* address)
{
    if (!address || !*address) return nullptr;
    T* copy = static_cast<T*>(gco_malloc(sizeof(T)));
    if (!copy) return nullptr;
    *copy = **address;
    bool failed = false;
    // Until this line the copy still points at the list of the source, because of the flat
    // assignment; its ngraphics is already right for the same reason.
    copy->graphics = copy_optional_ints((*address)->graphics, copy->ngraphics, &failed);
    if (failed) {
        // Frees the record alone and leaves the list out, since a list that could not be made is
        // not there to free and the one of the source must survive.
        std::free(copy);
        return nullptr;
    }
    return copy;
}

// Copies the frame and score that a text string and a text block own, unless an earlier
// step of the copy failed; *failed set when either copy fails.
template <class T>
void copy_frame_and_score(const T* src, T* copy, bool* failed)
{
    // `src` is const, while the copy functions want the address of a plain pointer, hence the two
    // locals. The caller must have set both members of the copy to null beforehand: after an
    // earlier failure they are not touched here and the caller's free would otherwise release
    // those of the source.
    dimension2_frame* frame = src->frame;
    dimension2_score* score = src->score;
    if (!*failed && frame) *failed = !(copy->frame = copy_dimension2_frame(&frame));
    if (!*failed && score) *failed = !(copy->score = copy_dimension2_score(&score));
}

void release_appearance(dimension2_appearance** address)
{
    // Accepts a record without an appearance, but `address` itself must not be null; both callers
    // pass the address of a variable or member.
    if (!*address) return;
    free_flat_record(&(*address)->first_value);
    free_flat_record(&(*address)->dual_value);
    std::free(*address);
    *address = nullptr;
}

}  // namespace

// Fills a fixed character field and always leaves it terminated; returns 1 if the text had to be
// cut, else 0. With width 4, "ABCDE" is stored as "ABC" and gives 1. A null text counts as empty.
// The width must be at least 1, as one byte is kept for the terminator, and the text must not
// overlap the field.
int store_fixed_text(char* field, int width, const char* text)
{
    if (!text) text = "";
    size_t length = std::strlen(text);
    size_t room = static_cast<size_t>(width - 1);
    size_t kept = length > room ? room : length;
    std::memcpy(field, text, kept);
    // Clears the whole remainder and not just one byte, so no part of a longer earlier text stays
    // in the field.
    std::memset(field + kept, 0, static_cast<size_t>(width) - kept);
    return length > room ? 1 : 0;
}

dimension2* create_dimension2(int mode)
{
    // Only the low 16 bits of the mode count, so 65536 is treated like 0.
    const int16_t m = static_cast<int16_t>(mode);
    dimension2* record = new_record<dimension2>("create_dimension2", GCO_DIMENSION2);
    if (!record) return nullptr;
    // An unknown mode is reported, yet the record is still returned, without the settings below.
    // The caller owns it and has to free it as usual.
    if (m != DIM2_CREATE_EMPTY && m != DIM2_CREATE_WITH_APPEARANCE && m != DIM2_CREATE_DEFAULT &&
        m != DIM2_CREATE_DEFAULT_APPEARANCE) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_dimension2");
        return record;
    }
    // The default modes start as type 0, which the dump names "linear"; the others start as -1,
    // "undefined".
    record->dim_type = (m == DIM2_CREATE_DEFAULT || m == DIM2_CREATE_DEFAULT_APPEARANCE) ? 0 : -1;
    record->sub_type = -1;
    record->associative = 'n';
    if (m == DIM2_CREATE_WITH_APPEARANCE || m == DIM2_CREATE_DEFAULT_APPEARANCE) {
        dimension2_appearance* a =
            static_cast<dimension2_appearance*>(gco_calloc(1, sizeof(dimension2_appearance)));
        dimension2_value_format* f =
            static_cast<dimension2_value_format*>(gco_calloc(1, sizeof(dimension2_value_format)));
        // Both allocations are tested together, so that one branch clears up whichever succeeded;
        // free accepts null. Plain free is enough for the record, as nothing has been attached to
        // it yet.
        if (!a || !f) {
            std::free(a);
            std::free(f);
            std::free(record);
            print_gco_error(GCO_ERR_NO_MEMORY, "create_dimension2");
            return nullptr;
        }
        if (m == DIM2_CREATE_WITH_APPEARANCE) {
            // These are character codes, so "not set" is a blank and not a zero byte.
            f->angular_precision = f->decimal_separator = f->suppress_trailing_zeros = f->tolerance_show = ' ';
        } else {
            a->break_pos = DEFAULT_BREAK_POS;
            f->value_show = 1;
            f->angular_precision = 'l';
            f->decimal_separator = '.';
            f->suppress_trailing_zeros = 'y';
            f->tolerance_show = 'n';
            store_fixed_text(f->units, DIM2_UNITS_LEN, "MM");
        }
        // Only the first value gets a format. dual_value stays null, which also means that no dual
        // tolerances are copied or dumped for this record.
        a->first_value = f;
        record->appearance = a;
    }
    return record;
}

// Mode 0 is the only valid one. Errors are reported under the name create_dimension2, as for the
// other create functions, so the message does not show which of them was called.
Gco_char_block2* create_dimension2_text(int mode)
{
    Gco_char_block2* block = new_record<Gco_char_block2>("create_dimension2");
    if (!block) return nullptr;
    if (static_cast<int16_t>(mode) != 0) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_dimension2");
        return block;
    }
    block->params.proportional = 'y';
    block->params.mirror = 'n';
    return block;
}

dimension2_stxt* create_dimension2_stxt(int mode)
{
    dimension2_stxt* entry = new_record<dimension2_stxt>("create_dimension2");
    if (!entry) return nullptr;
    if (static_cast<int16_t>(mode) != 0) {
        print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_dimension2");
        return entry;
    }
    // The string record exists from the start, with length 0 and no characters, so a caller can
    // fill it in without allocating it first.
    entry->string = static_cast<dimension2_string*>(gco_calloc(1, sizeof(dimension2_string)));
    if (!entry->string) {
        std::free(entry);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_dimension2");
        return nullptr;
    }
    return entry;
}

// ---- free ----

void free_dimension2_frame(dimension2_frame** address)
{
    free_with_graphics(address);
}

void free_dimension2_stxt(dimension2_stxt** address)
{
    if (!address || !*address) return;
    dimension2_stxt* entry = *address;
    if (entry->string) {
        // Works inwards out: characters, then the string that holds their address, then the entry.
        // Frame and score may be null.
        std::free(entry->string->chars);
        std::free(entry->string);
    }
    free_dimension2_frame(&entry->frame);
    free_flat_record(&entry->score);
    std::free(entry);
    *address = nullptr;
}

void free_dimension2_text(Gco_char_block2** address)
{
    if (!address || !*address) return;
    Gco_char_block2* block = *address;
    // The count has to match the array at this moment; code that changes the number of strings
    // must keep nstxt in step before the block is freed.
    free_pointer_array(&block->stxt, block->nstxt, free_dimension2_stxt);
    free_dimension2_frame(&block->frame);
    free_flat_record(&block->score);
    std::free(block);
    *address = nullptr;
}

void free_dimension2_graphic(dimension2_graphic** address)
{
    if (!address || !*address) return;
    // The symbol ids are the only memory a graphic owns. Its geometry lies in the record, and an
    // entity named by gco_id is not released.
    std::free((*address)->term_symbols);
    std::free(*address);
    *address = nullptr;
}

void free_dimension2_symbol(dimension2_symbol** address)
{
    free_with_graphics(address);
}

// Releases the record with everything below it. Sub-records shared between two records would be
// freed twice, which is why the copy functions duplicate each level.
void free_dimension2(dimension2** address)
{
    if (!address || !*address) return;
    dimension2* record = *address;
    release_appearance(&record->appearance);
    std::free(record->value);
    std::free(record->lower_tol_value);
    std::free(record->upper_tol_value);
    std::free(record->dual_lower_tol_value);
    std::free(record->dual_upper_tol_value);
    free_pointer_array(&record->text, record->ntext, free_dimension2_text);
    free_pointer_array(&record->graphics, record->ngraphics, free_dimension2_graphic);
    free_pointer_array(&record->term_symbols, record->nsymbols, free_dimension2_symbol);
    // A datum owns nothing, so the flat free is enough, matching copy_flat on the copy side.
    free_pointer_array(&record->datum, record->ndatum, free_flat_record);
    std::free(record);
    *address = nullptr;
}

// ---- copy ----

dimension2_value_format* copy_dimension2_value_format(dimension2_value_format** address)
{
    if (!address || !*address) return nullptr;
    dimension2_value_format* copy =
        static_cast<dimension2_value_format*>(gco_malloc(sizeof(dimension2_value_format)));
    if (!copy) return nullptr;
    *copy = **address;
    // Forces a terminator in the last byte, so units can be printed as a string even if the source
    // field was filled to the brim.
    copy->units[DIM2_UNITS_LEN - 1] = '\0';
    return copy;
}

dimension2_appearance* copy_dimension2_appearance(dimension2_appearance** address)
{
    if (!address || !*address) return nullptr;
    const dimension2_appearance* src = *address;
    dimension2_appearance* copy = static_cast<dimension2_appearance*>(gco_malloc(sizeof(dimension2_appearance)));
    if (!copy) return nullptr;
    *copy = *src;
    // After the flat assignment both pointers still name the formats of the source. They must be
    // replaced before release_appearance can run on the copy, or it would free the source's
    // memory.
    copy->first_value = nullptr;
    copy->dual_value = nullptr;
    dimension2_value_format* first = src->first_value;
    dimension2_value_format* dual = src->dual_value;
    copy->first_value = copy_dimension2_value_format(&first);
    copy->dual_value = copy_dimension2_value_format(&dual);
    // Null from a copy counts as a failure only where the source had a format; an appearance
    // without a dual value is valid.
    if ((first && !copy->first_value) || (dual && !copy->dual_value)) {
        release_appearance(&copy);
        return nullptr;
    }
    return copy;
}

dimension2_frame* copy_dimension2_frame(dimension2_frame** address)
{
    return copy_with_graphics(address);
}

dimension2_score* copy_dimension2_score(dimension2_score** address)
{
    return copy_flat(address);
}

dimension2_stxt* copy_dimension2_stxt(dimension2_stxt** address)
{
    if (!address || !*address) return nullptr;
    const dimension2_stxt* src = *address;
    dimension2_stxt* copy = static_cast<dimension2_stxt*>(gco_malloc(sizeof(dimension2_stxt)));
    if (!copy) return nullptr;
    *copy = *src;
    copy->params.font_name[DIM2_FONT_NAME_LEN - 1] = '\0';
    // Cuts the ties to the source before anything can fail, because free_dimension2_stxt on a
    // half-made copy frees whatever these three members hold.
    copy->string = nullptr;
    copy->frame = nullptr;
    copy->score = nullptr;
    bool failed = false;
    if (src->string) {
        copy->string = static_cast<dimension2_string*>(gco_calloc(1, sizeof(dimension2_string)));
        if (copy->string) {
            // The length is kept even if the source has no character array, so the copy shows the
            // same state as the source.
            copy->string->nchars = src->string->nchars;
            copy->string->chars = copy_optional_ints(src->string->chars, src->string->nchars, &failed);
        } else {
            failed = true;
        }
    }
    copy_frame_and_score(src, copy, &failed);
    if (failed) {
        free_dimension2_stxt(&copy);
        return nullptr;
    }
    return copy;
}

Gco_char_block2* copy_dimension2_text(Gco_char_block2** address)
{
    if (!address || !*address) return nullptr;
    const Gco_char_block2* src = *address;
    Gco_char_block2* copy = static_cast<Gco_char_block2*>(gco_malloc(sizeof(Gco_char_block2)));
    if (!copy) return nullptr;
    *copy = *src;
    // The flat assignment brought over nstxt, which is wanted, and these three pointers, which are
    // not: a failed copy would free the strings of the source.
    copy->stxt = nullptr;
    copy->frame = nullptr;
    copy->score = nullptr;
    bool failed = false;
    copy->stxt = copy_pointer_array(src->stxt, src->nstxt, copy_dimension2_stxt, &failed);
    copy_frame_and_score(src, copy, &failed);
    if (failed) {
        free_dimension2_text(&copy);
        return nullptr;
    }
    return copy;
}

dimension2_graphic* copy_dimension2_graphic(dimension2_graphic** address)
{
    if (!address || !*address) return nullptr;
    const dimension2_graphic* src = *address;
    // Built field by field on zeroed memory instead of by a flat assignment, so a graphic with an
    // unrecognised sub type gets zeroed geometry and no stray values. A field added to the record
    // has to be added here as well.
    dimension2_graphic* copy = static_cast<dimension2_graphic*>(gco_calloc(1, sizeof(dimension2_graphic)));
    if (!copy) return nullptr;
    copy->type = src->type;
    copy->sub_type = src->sub_type;
    switch (src->sub_type) {
        case DIM2_GRAPHIC_LINE: copy->dim_graphics.dim_line = src->dim_graphics.dim_line; break;
        case DIM2_GRAPHIC_ARC: copy->dim_graphics.dim_arc = src->dim_graphics.dim_arc; break;
        case DIM2_GRAPHIC_CONIC:
        case DIM2_GRAPHIC_PCURVE:
        case DIM2_GRAPHIC_FSOL: copy->dim_graphics.gco_id = src->dim_graphics.gco_id; break;
        default: break;   // no geometry of its own
    }
    copy->visible = src->visible;
    copy->colour = src->colour;
    copy->line_font = src->line_font;
    copy->line_density = src->line_density;
    copy->line_width = src->line_width;
    copy->nsymbols = src->nsymbols;
    bool failed = false;
    copy->term_symbols = copy_optional_ints(src->term_symbols, src->nsymbols, &failed);
    if (failed) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

dimension2_symbol* copy_dimension2_symbol(dimension2_symbol** address)
{
    return copy_with_graphics(address);
}

dimension2* copy_dimension2(dimension2** address)
{
    if (!address || !*address) return nullptr;
    const dimension2* src = *address;
    // Starts from a new empty record, so pointers not filled below stay unset and what the create
    // step puts into the record is the copy's own. Only the fields named below are taken over from
    // the source.
    dimension2* copy = create_dimension2(DIM2_CREATE_EMPTY);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_dimension2");
        return nullptr;
    }
    copy->dim_type = src->dim_type;
    copy->sub_type = src->sub_type;
    copy->picture_number = src->picture_number;
    copy->nvals = src->nvals;
    copy->value_factor = src->value_factor;
    copy->dim_angle = src->dim_angle;
    copy->proj_angle = src->proj_angle;
    copy->associative = src->associative;
    bool failed = false;
    dimension2_appearance* appearance = src->appearance;
    // The first step that can fail. Later steps still run after a failure, and the flag is
    // examined once at the end, where a single call frees everything made so far.
    if (appearance) failed = !(copy->appearance = copy_dimension2_appearance(&appearance));
    copy->value = copy_optional_doubles(src->value, src->nvals, &failed);
    copy->lower_tol_value = copy_optional_doubles(src->lower_tol_value, src->nvals, &failed);
    copy->upper_tol_value = copy_optional_doubles(src->upper_tol_value, src->nvals, &failed);
    // Dual tolerances follow the dual value format: without it they are left out of the copy even
    // if the source has them, in line with the dump, which does not show them either.
    if (copy->appearance && copy->appearance->dual_value) {
        copy->dual_lower_tol_value = copy_optional_doubles(src->dual_lower_tol_value, src->nvals, &failed);
        copy->dual_upper_tol_value = copy_optional_doubles(src->dual_upper_tol_value, src->nvals, &failed);
    }
    // Counts follow their arrays, so that a failed copy frees exactly what it made.
    copy->ntext = src->ntext;
    copy->text = copy_pointer_array(src->text, src->ntext, copy_dimension2_text, &failed);
    copy->ngraphics = src->ngraphics;
    copy->graphics = copy_pointer_array(src->graphics, src->ngraphics, copy_dimension2_graphic, &failed);
    copy->nsymbols = src->nsymbols;
    copy->term_symbols = copy_pointer_array(src->term_symbols, src->nsymbols, copy_dimension2_symbol, &failed);
    copy->ndatum = src->ndatum;
    // Datums own no memory, so a flat copy of each is already a deep one.
    copy->datum = copy_pointer_array(src->datum, src->ndatum, copy_flat<dimension2_datum>, &failed);
    if (failed) {
        free_dimension2(&copy);
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_dimension2");
        return nullptr;
    }
    return copy;
}
