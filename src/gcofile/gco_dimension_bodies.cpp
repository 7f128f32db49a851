// Bodies of the drawing dimension and of the PMI annotation. The drawing dimension is read
// into temporaries and made at the end; the annotation starts as an empty record filled in
// file order, each nested record made when its presence flag or count asks for it. A failed
// read releases everything made so far.
#include "gcofile/gco_dimension_bodies.h"

#include "gcofile/gco_annotation_bodies.h"
#include "gcofile/gco_body_helpers.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Written as the first int of each drawing dimension body. Changing the order or number of values
// below it breaks files already written, since the body has no field names or lengths to recover
// by.
const int DIMENSION_BODY_VERSION = 1;
// Written as the first int of each annotation body and handed to read_dimension2_values, which
// uses it to decide whether a value factor is in the file. A new field needs a higher number here
// and a version test like that one in the reader.
const int DIMENSION2_BODY_VERSION = 8;
// A body with a lower version, such as 7, goes straight from the value count to the values. Keep
// this number fixed when DIMENSION2_BODY_VERSION goes up, or files of version 8 would be read
// without their factor.
const int DIMENSION2_VALUE_FACTOR_VERSION = 8;   // first body version with the value factor
const int PRESENT = 1;
const int ABSENT = 0;

// Smallest room a value takes: one character and a separator in a text file; in a binary
// file 8 bytes for a double, 4 for an int, 1 for a character.
const int MIN_TEXT_BYTES = 1;

// Makes one zero-filled record without running a constructor, so T must be a plain struct. The
// zero fill matters: a reader that fails halfway releases the record, and its pointers must then
// be null and its counts 0 where nothing was read. The records are released with std::free or by
// their own free function.
template <class T>
T* new_zeroed()
{
    return static_cast<T*>(gco_calloc(1, sizeof(T)));
}

// Only tests the pointer and never looks behind it, so a record of whatever type can be passed.
// The caller writes the record itself straight after the flag when the pointer is not null.
void put_flag(gco_file_stream* stream, const void* record, int* status)
{
    body_put_int(stream, record ? PRESENT : ABSENT, status);
}

// Reads a presence flag: true when the nested record follows (flag 1 only).
bool get_flag(gco_file_stream* stream, bool* present)
{
    // On a read failure `*present` keeps its old value, so callers must test the result before
    // they use it. A flag other than 0 or 1, say 2, counts as absent and reading goes on with the
    // next field.
    int32_t flag = 0;
    if (get_gco_int(stream, &flag) != 0) return false;
    *present = flag == PRESENT;
    return true;
}

// Reads a count and makes an owned array of that many null entries. False on a read
// failure, a count the file cannot hold or an allocation failure.
template <class T>
bool get_entry_array(gco_file_stream* stream, int32_t* count, T*** array, int text_bytes, int binary_bytes)
{
    // Works on a local count, so that `*count` and `*array` change only once the array exists. For
    // a count of 0 or less neither is touched: the caller must pass fields that are already 0 and
    // null, as those of a zeroed record are.
    int32_t n = 0;
    if (get_gco_int(stream, &n) != 0) return false;
    if (n <= 0) return true;
    // The check comes before the allocation, so that a damaged count cannot ask for a huge array.
    // The two byte figures must not exceed the smallest entry a writer can produce, or valid files
    // would be refused.
    if (!gco_count_fits(stream, n, text_bytes, binary_bytes)) return false;
    *array = static_cast<T**>(gco_calloc(static_cast<size_t>(n), sizeof(T*)));
    // The count is still 0 here, so the record never claims entries it has no array for when the
    // caller frees it.
    if (!*array) return false;
    *count = n;
    // All entries are null at this point. The caller fills them one by one, and after a failure
    // the null ones mark what was not read.
    return true;
}

}  // namespace

// ---- drawing dimension ----

void put_dim_line(gco_file_stream* stream, const dimension_line* l, int* status)
{
    // Stands in for a null line. put_dimension has already written the count, so leaving the entry
    // out would shift everything after it; it goes out as three 'n' characters and four zeros
    // instead.
    static const dimension_line none = {'n', 'n', 'n', {0, 0}, {0, 0}};
    if (!l) l = &none;
    body_put_char(stream, l->visible, status);
    body_put_char(stream, l->start_arrow, status);
    body_put_char(stream, l->end_arrow, status);
    put_gco_doubles(stream, 2, l->start, status);
    put_gco_doubles(stream, 2, l->end, status);
}

void put_dim_arc(gco_file_stream* stream, const dimension_arc* a, int* status)
{
    // A null arc still takes its eight values in the file, for the same reason as a null line: the
    // count before it includes it.
    static const dimension_arc none = {'n', 'n', 'n', {0, 0}, 0, 0, 0};
    if (!a) a = &none;
    body_put_char(stream, a->visible, status);
    body_put_char(stream, a->start_arrow, status);
    body_put_char(stream, a->end_arrow, status);
    put_gco_doubles(stream, 2, a->origin, status);
    body_put_double(stream, a->radius, status);
    body_put_double(stream, a->start_angle, status);
    body_put_double(stream, a->end_angle, status);
}

void put_dim_datum(gco_file_stream* stream, const dimension_datum* d, int* status)
{
    // A null datum is written as four zeros, which keeps the number of entries equal to the count
    // written before them.
    static const dimension_datum none = {0, 0, 0, 0};
    if (!d) d = &none;
    body_put_int(stream, d->he_id, status);
    body_put_int(stream, d->picture, status);
    body_put_int(stream, d->type, status);
    body_put_int(stream, d->dim_point, status);
}

namespace {

// Writes exactly n flags whatever is missing: a null `slots` array gives n absent flags, so the
// reader can rely on n without a count in the file. With n = 4 and only slot 1 filled the sequence
// is 0, 1, block, 0, 0. The loop ends at the first failure.
void put_text_entries(gco_file_stream* stream, Gco_char_block* const* slots, int n, int* status)
{
    for (int i = 0; i < n && *status == 0; ++i) {
        const text* block = slots ? slots[i] : nullptr;
        put_flag(stream, block, status);
        if (block) put_char_block(stream, block, status);
    }
}

// Reads n text entries into `slots` (n entries, null where absent).
bool get_text_entries(gco_file_stream* stream, int n, std::vector<Gco_char_block*>& slots)
{
    // All slots are set to null before the first read, so that free_text_entries can go through
    // the whole list after a failure at any entry.
    slots.assign(static_cast<size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        // The flag is read as a plain int because every non-zero value announces a block here,
        // whereas get_flag accepts only 1.
        int32_t flag = 0;
        if (get_gco_int(stream, &flag) != 0) return false;
        if (flag != 0 && get_char_block(stream, &slots[static_cast<size_t>(i)]) != 0) return false;
    }
    return true;
}

// Goes through the null slots as well, both those that were absent in the file and those emptied
// by move_text_slots. free_text gets the address of the slot itself.
void free_text_entries(std::vector<Gco_char_block*>& slots)
{
    for (Gco_char_block*& t : slots) free_text(&t);
}

}  // namespace

// Writes the body in the exact order read_dimension_values reads it; the two must be changed
// together. Lists are counted or have a length that follows from nvals, and what is missing in
// them is filled with zeros, absent flags or default entries, so the file stays readable.
void put_dimension(gco_file_stream* stream, void* record, int* status)
{
    if (*status != 0) return;
    const dimension* d = static_cast<const dimension*>(record);
    // The appearance is written without a presence flag, its fields directly among the others, so
    // a dimension without one cannot be expressed in this body and fails before a byte is written.
    if (!d || !d->appearance) {
        *status = -1;
        return;
    }
    const dimension_appearance& a = *d->appearance;
    // A negative count is written as 0 and used as 0 below, so the count in the file agrees with
    // the values and text flags that follow it.
    const int32_t nvals = d->nvals > 0 ? d->nvals : 0;
    body_put_int(stream, DIMENSION_BODY_VERSION, status);
    body_put_int(stream, d->dim_type, status);
    body_put_int(stream, d->sub_type, status);
    body_put_int(stream, a.standard, status);
    body_put_char(stream, a.value_show, status);
    body_put_char(stream, a.prefix_show, status);
    body_put_char(stream, a.suffix_show, status);
    body_put_char(stream, a.text_show, status);
    body_put_int(stream, a.linear_precision, status);
    body_put_int(stream, a.toler_precision, status);
    body_put_char(stream, a.angular_precision, status);
    body_put_char(stream, a.decimal_separator, status);
    body_put_char(stream, a.tolerance_show, status);
    body_put_string(stream, a.tolerance_type, status);
    body_put_char(stream, a.dual_mode, status);
    body_put_string(stream, a.first_mode, status);
    body_put_string(stream, a.second_mode, status);
    body_put_int(stream, a.arrow_type, status);
    body_put_char(stream, a.arrows_in, status);
    body_put_double(stream, a.arrow_diam, status);
    body_put_double(stream, a.arrow_length, status);
    body_put_int(stream, d->picture_number, status);
    body_put_int(stream, nvals, status);
    body_put_double(stream, d->value_factor, status);
    // Array after array, not value by value: for nvals = 2 the file holds value 0, value 1, upper
    // 0, upper 1, lower 0, lower 1. A missing array is written as zeros because the reader always
    // expects 3 * nvals doubles. The annotation body uses another order, so the two cannot share
    // this loop.
    for (const double* values : {d->value, d->upper_tol_value, d->lower_tol_value})
        for (int32_t i = 0; i < nvals; ++i) body_put_double(stream, values ? values[i] : 0.0, status);
    // The slot number is not written. The reader works it out again from nvals, so the constant is
    // part of the file format.
    const int slots = DIMENSION_TEXT_SLOTS_PER_VALUE * nvals;
    put_text_entries(stream, d->value_text, slots, status);
    put_text_entries(stream, d->upper_tol_text, slots, status);
    put_text_entries(stream, d->lower_tol_text, slots, status);
    put_text_entries(stream, d->prefix, slots, status);
    put_text_entries(stream, d->suffix, slots, status);
    // The free texts have a fixed number of slots that does not depend on nvals; they are there
    // even when the dimension has no values.
    put_text_entries(stream, d->text, DIMENSION_FREE_TEXT_SLOTS, status);
    body_put_double(stream, d->dim_angle, status);
    body_put_double(stream, d->proj_angle, status);
    body_put_char(stream, d->associative, status);
    // A count whose array is missing becomes 0 here. Negative counts are turned into 0 when they
    // are written, and the loops then do not run, so count and entries agree in each case.
    const int32_t nd = d->dimline ? d->ndimline : 0, ne = d->extline ? d->nextline : 0;
    const int32_t na = d->dimarc ? d->ndimarc : 0, nt = d->datum ? d->ndatum : 0;
    body_put_int(stream, nd > 0 ? nd : 0, status);
    for (int32_t i = 0; i < nd; ++i) put_dim_line(stream, d->dimline[i], status);
    body_put_int(stream, ne > 0 ? ne : 0, status);
    for (int32_t i = 0; i < ne; ++i) put_dim_line(stream, d->extline[i], status);
    body_put_int(stream, na > 0 ? na : 0, status);
    for (int32_t i = 0; i < na; ++i) put_dim_arc(stream, d->dimarc[i], status);
    body_put_int(stream, nt > 0 ? nt : 0, status);
    for (int32_t i = 0; i < nt; ++i) put_dim_datum(stream, d->datum[i], status);
}

namespace {

// The values of a drawing dimension body before the record is made.
struct dimension_values {
    int32_t version = 0, dim_type = 0, sub_type = 0, standard = 0, linear_precision = 0, toler_precision = 0;
    int32_t arrow_type = 0, picture_number = 0, nvals = 0;
    char value_show = 0, prefix_show = 0, suffix_show = 0, text_show = 0, angular_precision = 0;
    char decimal_separator = 0, tolerance_show = 0, dual_mode = 0, arrows_in = 0, associative = 0;
    // The three texts start as null so that the destructor can free them even when reading stops
    // before they are reached.
    char* tolerance_type = nullptr;
    char* first_mode = nullptr;
    char* second_mode = nullptr;
    double arrow_diam = 0, arrow_length = 0, value_factor = 0, dim_angle = 0, proj_angle = 0;
    std::vector<double> value, upper, lower;
    // The order is shared with the writer's five per-value text lists and with `targets` in
    // get_dimension. Moving one entry puts texts into the wrong field without an error.
    std::vector<Gco_char_block*> texts[6];   // value, upper tol, lower tol, prefix, suffix, free text
    std::vector<dimension_line> dimlines, extlines;
    std::vector<dimension_arc> arcs;
    std::vector<dimension_datum> datums;

    // Releases whatever the body still owns on every way out of get_dimension. The mode texts are
    // always freed here; text blocks only while they are still in `texts`, since move_text_slots
    // leaves null behind. The struct must be passed by reference: a copy would free the same
    // pointers twice.
    ~dimension_values()
    {
        std::free(tolerance_type);
        std::free(first_mode);
        std::free(second_mode);
        for (auto& t : texts) free_text_entries(t);
    }
};

// Reads a count and its lines, for the dimension lines and the extension lines alike. A count of 0
// or less leaves the list empty and is no error. After a failure the list may be partly filled,
// which is harmless as the caller drops the whole set of values.
bool get_dim_lines(gco_file_stream* stream, std::vector<dimension_line>& lines)
{
    int32_t n = 0;
    if (get_gco_int(stream, &n) != 0) return false;
    if (n <= 0) return true;
    // One line is three characters and four doubles: 3 + 4 * 8 = 35 bytes in a binary file, seven
    // values in a text file. Ten lines therefore need 350 binary bytes in the rest of the file
    // before room for them is made.
    if (!gco_count_fits(stream, n, 7 * MIN_TEXT_BYTES, 35)) return false;
    lines.resize(static_cast<size_t>(n));
    for (dimension_line& l : lines) {
        if (get_gco_char(stream, &l.visible) || get_gco_char(stream, &l.start_arrow) ||
            get_gco_char(stream, &l.end_arrow) || get_gco_doubles(stream, 2, l.start) ||
            get_gco_doubles(stream, 2, l.end))
            return false;
    }
    return true;
}

// Fills `v` in file order and stops at the first failure. It frees nothing itself: texts and
// blocks read up to then stay in `v`, whose destructor releases them.
bool read_dimension_values(gco_file_stream* stream, dimension_values& v)
{
    // The operands of || run from left to right and end at the first non-zero result, so this one
    // expression fixes the reading order. It must match the writes of put_dimension one for one.
    if (get_gco_int(stream, &v.version) || get_gco_int(stream, &v.dim_type) || get_gco_int(stream, &v.sub_type) ||
        get_gco_int(stream, &v.standard) || get_gco_char(stream, &v.value_show) ||
        get_gco_char(stream, &v.prefix_show) || get_gco_char(stream, &v.suffix_show) ||
        get_gco_char(stream, &v.text_show) || get_gco_int(stream, &v.linear_precision) ||
        get_gco_int(stream, &v.toler_precision) || get_gco_char(stream, &v.angular_precision) ||
        get_gco_char(stream, &v.decimal_separator) || get_gco_char(stream, &v.tolerance_show) ||
        get_gco_string(stream, &v.tolerance_type) || get_gco_char(stream, &v.dual_mode) ||
        get_gco_string(stream, &v.first_mode) || get_gco_string(stream, &v.second_mode) ||
        get_gco_int(stream, &v.arrow_type) || get_gco_char(stream, &v.arrows_in) ||
        get_gco_double(stream, &v.arrow_diam) || get_gco_double(stream, &v.arrow_length) ||
        get_gco_int(stream, &v.picture_number) || get_gco_int(stream, &v.nvals) ||
        get_gco_double(stream, &v.value_factor))
        return false;
    // `v.nvals` keeps the number as read; the local one is safe to use as a length. get_dimension
    // limits it in the same way, so both see the same number of values.
    const int32_t nvals = v.nvals > 0 ? v.nvals : 0;
    // Per value: three doubles and twenty text entry flags.
    if (nvals > 0 && !gco_count_fits(stream, nvals, 23 * MIN_TEXT_BYTES, 104)) return false;
    // Order value, upper, lower, as written. For nvals = 0 the vectors stay empty and nothing is
    // read.
    if (body_get_doubles(stream, nvals, v.value) || body_get_doubles(stream, nvals, v.upper) ||
        body_get_doubles(stream, nvals, v.lower))
        return false;
    // Five lists with slots per value: value, upper tolerance, lower tolerance, prefix and suffix.
    // The sixth, the free texts, has its own length and is read after them.
    for (int k = 0; k < 5; ++k)
        if (!get_text_entries(stream, DIMENSION_TEXT_SLOTS_PER_VALUE * nvals, v.texts[k])) return false;
    if (!get_text_entries(stream, DIMENSION_FREE_TEXT_SLOTS, v.texts[5])) return false;
    if (get_gco_double(stream, &v.dim_angle) || get_gco_double(stream, &v.proj_angle) ||
        get_gco_char(stream, &v.associative))
        return false;
    if (!get_dim_lines(stream, v.dimlines) || !get_dim_lines(stream, v.extlines)) return false;
    // Used for the arc count and then again for the datum count; each read replaces the former
    // value before it is tested.
    int32_t n = 0;
    if (get_gco_int(stream, &n)) return false;
    if (n > 0) {
        // One arc is three characters and five doubles: 3 + 5 * 8 = 43 bytes in a binary file,
        // eight values in a text file.
        if (!gco_count_fits(stream, n, 8 * MIN_TEXT_BYTES, 43)) return false;
        v.arcs.resize(static_cast<size_t>(n));
        for (dimension_arc& a : v.arcs)
            if (get_gco_char(stream, &a.visible) || get_gco_char(stream, &a.start_arrow) ||
                get_gco_char(stream, &a.end_arrow) || get_gco_doubles(stream, 2, a.origin) ||
                get_gco_double(stream, &a.radius) || get_gco_double(stream, &a.start_angle) ||
                get_gco_double(stream, &a.end_angle))
                return false;
    }
    if (get_gco_int(stream, &n)) return false;
    if (n > 0) {
        // One datum is four ints, so 16 bytes in a binary file.
        if (!gco_count_fits(stream, n, 4 * MIN_TEXT_BYTES, 16)) return false;
        v.datums.resize(static_cast<size_t>(n));
        for (dimension_datum& d : v.datums)
            if (get_gco_int(stream, &d.he_id) || get_gco_int(stream, &d.picture) || get_gco_int(stream, &d.type) ||
                get_gco_int(stream, &d.dim_point))
                return false;
    }
    return true;
}

// Hands the blocks over to the new dimension. Each source slot is set to null so that the
// destructor of dimension_values does not free a block the dimension now owns. `to` must have at
// least as many slots as `from`. When it is null the blocks stay in `from` and are released there.
void move_text_slots(std::vector<Gco_char_block*>& from, Gco_char_block** to)
{
    if (!to) return;
    for (size_t i = 0; i < from.size(); ++i) {
        to[i] = from[i];
        from[i] = nullptr;
    }
}

}  // namespace

// Reads everything into `v` first, because create_dimension needs all counts and settings at once.
// Until the record is made a failure needs no clean-up code, as leaving the function destroys `v`.
// `*data` is set only when the record is complete.
int get_dimension(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    dimension_values v;
    if (!read_dimension_values(stream, v)) return -1;
    // These calls only print; the texts are passed to create_dimension at full length. They come
    // after the whole body has been read, so a body that fails gives no cut warnings.
    warn_if_text_cut(v.tolerance_type, DIMENSION_MODE_TEXT_LEN, "dimension tolerance type");
    warn_if_text_cut(v.first_mode, DIMENSION_MODE_TEXT_LEN, "dimension first mode");
    warn_if_text_cut(v.second_mode, DIMENSION_MODE_TEXT_LEN, "dimension second mode");
    const int32_t nvals = v.nvals > 0 ? v.nvals : 0;
    // The list counts passed are the sizes of the lists really read, so a negative count in the
    // file arrives as 0. The copies below write through the arrays and entries of the new record
    // without testing them, so create_dimension has to make them in these sizes.
    dimension* d = create_dimension(
        DIMENSION_CREATE, v.value_factor, nvals, static_cast<int>(v.dimlines.size()),
        static_cast<int>(v.extlines.size()), static_cast<int>(v.arcs.size()), static_cast<int>(v.datums.size()),
        v.dim_type, v.sub_type, v.standard, v.value_show, v.prefix_show, v.suffix_show, v.text_show,
        v.linear_precision, v.toler_precision, v.angular_precision, v.decimal_separator, v.tolerance_show,
        v.tolerance_type, v.dual_mode, v.first_mode, v.second_mode, v.arrow_type, v.arrows_in, v.arrow_diam,
        v.arrow_length, v.picture_number, v.dim_angle, v.proj_angle, v.associative);
    if (!d) return -1;
    // Only the numbers are copied; the vectors keep their own storage and go away with `v`.
    for (int32_t i = 0; i < nvals; ++i) {
        d->value[i] = v.value[static_cast<size_t>(i)];
        d->upper_tol_value[i] = v.upper[static_cast<size_t>(i)];
        d->lower_tol_value[i] = v.lower[static_cast<size_t>(i)];
    }
    // Same order as `v.texts`. The first five have slots per value, the last one the fixed number
    // of free text slots.
    Gco_char_block** targets[6] = {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix, d->text};
    for (int k = 0; k < 6; ++k) move_text_slots(v.texts[k], targets[k]);
    // The entries already exist in the new record, so the contents are assigned and the pointers
    // stay as they are.
    for (size_t i = 0; i < v.dimlines.size(); ++i) *d->dimline[i] = v.dimlines[i];
    for (size_t i = 0; i < v.extlines.size(); ++i) *d->extline[i] = v.extlines[i];
    for (size_t i = 0; i < v.arcs.size(); ++i) *d->dimarc[i] = v.arcs[i];
    for (size_t i = 0; i < v.datums.size(); ++i) *d->datum[i] = v.datums[i];
    *data = d;
    return 0;
}

// ---- PMI annotation ----

void put_dimension2_value_format(gco_file_stream* stream, const dimension2_value_format* f, int* status)
{
    // `f` must not be null: the callers write the presence flag and come here only when the record
    // exists. The order is the one get_dimension2_value_format reads.
    body_put_int(stream, f->value_show, status);
    body_put_int(stream, f->linear_precision, status);
    body_put_int(stream, f->toler_precision, status);
    body_put_int(stream, f->fraction_denominator, status);
    body_put_char(stream, f->angular_precision, status);
    body_put_char(stream, f->decimal_separator, status);
    body_put_char(stream, f->suppress_trailing_zeros, status);
    body_put_char(stream, f->tolerance_show, status);
    body_put_int(stream, f->tolerance_type, status);
    body_put_int(stream, f->tolerance_site, status);
    body_put_string(stream, f->units, status);
}

// Gives 0 and a new record the caller owns, or -1 with `*out` null and nothing left allocated. The
// other readers of nested annotation records keep the same contract, which lets a parent pass the
// address of its own field.
int get_dimension2_value_format(gco_file_stream* stream, dimension2_value_format** out)
{
    *out = nullptr;
    dimension2_value_format* f = new_zeroed<dimension2_value_format>();
    if (!f) return -1;
    // The units are read into a separate text of any length, because the field in the record holds
    // at most DIM2_UNITS_LEN - 1 characters and a longer text has to be cut with a warning.
    char* units = nullptr;
    bool ok = !get_gco_int(stream, &f->value_show) && !get_gco_int(stream, &f->linear_precision) &&
              !get_gco_int(stream, &f->toler_precision) && !get_gco_int(stream, &f->fraction_denominator) &&
              !get_gco_char(stream, &f->angular_precision) && !get_gco_char(stream, &f->decimal_separator) &&
              !get_gco_char(stream, &f->suppress_trailing_zeros) && !get_gco_char(stream, &f->tolerance_show) &&
              !get_gco_int(stream, &f->tolerance_type) && !get_gco_int(stream, &f->tolerance_site) &&
              !get_gco_string(stream, &units);
    if (ok) store_read_text(f->units, DIM2_UNITS_LEN, units, "dimension2 units");
    // Needed after success as well, since the text was stored in the record's own field. When
    // reading failed before the string this is still null, which std::free ignores.
    std::free(units);
    // A plain free is enough, as the record has no nested allocations.
    if (!ok) {
        std::free(f);
        return -1;
    }
    *out = f;
    return 0;
}

// Each value format is preceded by its own flag. The presence of `dual_value` also decides how
// many numbers put_dimension2 writes per value, so the appearance has to come before the values in
// the body.
void put_dimension2_appearance(gco_file_stream* stream, const dimension2_appearance* a, int* status)
{
    body_put_int(stream, a->standard, status);
    body_put_int(stream, a->dual_mode_display, status);
    body_put_int(stream, a->dual_mode_position, status);
    put_flag(stream, a->first_value, status);
    if (a->first_value) put_dimension2_value_format(stream, a->first_value, status);
    put_flag(stream, a->dual_value, status);
    if (a->dual_value) put_dimension2_value_format(stream, a->dual_value, status);
    body_put_int(stream, a->presentation_type, status);
    body_put_int(stream, a->folded, status);
    body_put_int(stream, a->text_pos, status);
    body_put_double(stream, a->break_pos, status);
}

int get_dimension2_appearance(gco_file_stream* stream, dimension2_appearance** out)
{
    *out = nullptr;
    dimension2_appearance* a = new_zeroed<dimension2_appearance>();
    if (!a) return -1;
    // Shared by both flags. It is looked at only while `ok` is true, that is after a get_flag that
    // has just set it, so the first answer cannot be taken for the second.
    bool present = false;
    bool ok = !get_gco_int(stream, &a->standard) && !get_gco_int(stream, &a->dual_mode_display) &&
              !get_gco_int(stream, &a->dual_mode_position) && get_flag(stream, &present);
    if (ok && present) ok = !get_dimension2_value_format(stream, &a->first_value);
    ok = ok && get_flag(stream, &present);
    if (ok && present) ok = !get_dimension2_value_format(stream, &a->dual_value);
    ok = ok && !get_gco_int(stream, &a->presentation_type) && !get_gco_int(stream, &a->folded) &&
         !get_gco_int(stream, &a->text_pos) && !get_gco_double(stream, &a->break_pos);
    if (!ok) {
        // Either format may still be null, when it was absent or not reached; std::free accepts
        // that. The formats own nothing further, so they need no free function of their own.
        std::free(a->first_value);
        std::free(a->dual_value);
        std::free(a);
        return -1;
    }
    *out = a;
    return 0;
}

// `f` must not be null. The graphics list goes last with its count, and a missing array is written
// as the count 0.
void put_dimension2_frame(gco_file_stream* stream, const dimension2_frame* f, int* status)
{
    body_put_int(stream, f->type, status);
    body_put_double(stream, f->length, status);
    body_put_double(stream, f->height, status);
    body_put_double(stream, f->end_size, status);
    body_put_int(stream, f->colour, status);
    body_put_int(stream, f->int_colour, status);
    body_put_int(stream, f->line_font, status);
    body_put_int(stream, f->line_density, status);
    body_put_double(stream, f->line_width, status);
    body_put_int_list(stream, f->ngraphics, f->graphics, status);
}

int get_dimension2_frame(gco_file_stream* stream, dimension2_frame** out)
{
    *out = nullptr;
    dimension2_frame* f = new_zeroed<dimension2_frame>();
    if (!f) return -1;
    // The count is kept apart from the record until its array has been read. On failure
    // free_dimension2_frame thus finds ngraphics still 0 and not a number without an array.
    int32_t n = 0;
    bool ok = !get_gco_int(stream, &f->type) && !get_gco_double(stream, &f->length) &&
              !get_gco_double(stream, &f->height) && !get_gco_double(stream, &f->end_size) &&
              !get_gco_int(stream, &f->colour) && !get_gco_int(stream, &f->int_colour) &&
              !get_gco_int(stream, &f->line_font) && !get_gco_int(stream, &f->line_density) &&
              !get_gco_double(stream, &f->line_width) && !get_gco_int(stream, &n) &&
              !body_get_int_array(stream, n, &f->graphics);
    if (!ok) {
        // The frame owns its graphics array, so it goes through its own free function and not a
        // plain free.
        free_dimension2_frame(&f);
        return -1;
    }
    f->ngraphics = n;
    *out = f;
    return 0;
}

// `s` must not be null. Here `graphics` is a single int, not a counted list as in the frame.
void put_dimension2_score(gco_file_stream* stream, const dimension2_score* s, int* status)
{
    body_put_int(stream, s->type, status);
    body_put_int(stream, s->colour, status);
    body_put_double(stream, s->dist, status);
    body_put_int(stream, s->line_font, status);
    body_put_int(stream, s->line_density, status);
    body_put_double(stream, s->line_width, status);
    body_put_int(stream, s->graphics, status);
}

int get_dimension2_score(gco_file_stream* stream, dimension2_score** out)
{
    *out = nullptr;
    dimension2_score* s = new_zeroed<dimension2_score>();
    if (!s) return -1;
    bool ok = !get_gco_int(stream, &s->type) && !get_gco_int(stream, &s->colour) && !get_gco_double(stream, &s->dist) &&
              !get_gco_int(stream, &s->line_font) && !get_gco_int(stream, &s->line_density) &&
              !get_gco_double(stream, &s->line_width) && !get_gco_int(stream, &s->graphics);
    // The score has only plain numbers, so freeing the record itself releases everything.
    if (!ok) {
        std::free(s);
        return -1;
    }
    *out = s;
    return 0;
}

namespace {

// Writes the pair at the end of both a text and each of its sub-texts: flag, frame if any, flag,
// score if any. Without both the pair takes just two zeros.
void put_frame_and_score(gco_file_stream* stream, const dimension2_frame* f, const dimension2_score* s, int* status)
{
    put_flag(stream, f, status);
    if (f) put_dimension2_frame(stream, f, status);
    put_flag(stream, s, status);
    if (s) put_dimension2_score(stream, s, status);
}

// When the score fails after the frame was read, the frame stays in `*f`. Callers pass the fields
// of the record they are building, so their own free function releases it.
bool get_frame_and_score(gco_file_stream* stream, dimension2_frame** f, dimension2_score** s)
{
    bool present = false;
    if (!get_flag(stream, &present)) return false;
    if (present && get_dimension2_frame(stream, f)) return false;
    if (!get_flag(stream, &present)) return false;
    if (present && get_dimension2_score(stream, s)) return false;
    return true;
}

}  // namespace

// `s` must not be null. The characters are an int list behind a presence flag, so a missing string
// (flag 0) and an empty one (flag 1, count 0) remain different in the file.
void put_dimension2_stxt(gco_file_stream* stream, const dimension2_stxt* s, int* status)
{
    body_put_int(stream, s->nline, status);
    put_flag(stream, s->string, status);
    if (s->string) body_put_int_list(stream, s->string->nchars, s->string->chars, status);
    body_put_int(stream, s->origin_in_use, status);
    put_gco_doubles(stream, 2, s->origin, status);
    body_put_double(stream, s->radius, status);
    const dimension2_stxt_params& p = s->params;
    body_put_double(stream, p.height, status);
    body_put_double(stream, p.slant, status);
    body_put_double(stream, p.width, status);
    body_put_double(stream, p.line_spacing, status);
    body_put_double(stream, p.inter_char_spacing, status);
    body_put_int(stream, p.colour, status);
    body_put_int(stream, p.font_id, status);
    body_put_string(stream, p.font_name, status);
    body_put_int(stream, p.text_density, status);
    body_put_double(stream, p.text_width, status);
    put_frame_and_score(stream, s->frame, s->score, status);
}

int get_dimension2_stxt(gco_file_stream* stream, dimension2_stxt** out)
{
    *out = nullptr;
    dimension2_stxt* s = new_zeroed<dimension2_stxt>();
    if (!s) return -1;
    bool present = false;
    bool ok = !get_gco_int(stream, &s->nline) && get_flag(stream, &present);
    if (ok && present) {
        // Attached to `s` before its contents are read, so that free_dimension2_stxt finds it when
        // the characters fail. `ok` also turns false when the allocation itself fails.
        s->string = new_zeroed<dimension2_string>();
        int32_t n = 0;
        ok = s->string && !get_gco_int(stream, &n) && !body_get_int_array(stream, n, &s->string->chars);
        // Set only once the array is there, so count and array agree if a later field fails.
        if (ok) s->string->nchars = n;
    }
    dimension2_stxt_params& p = s->params;
    char* font_name = nullptr;
    // The leading `ok &&` skips the whole group after an earlier failure; otherwise reading would
    // go on from the wrong place in the file.
    ok = ok && !get_gco_int(stream, &s->origin_in_use) && !get_gco_doubles(stream, 2, s->origin) &&
         !get_gco_double(stream, &s->radius) && !get_gco_double(stream, &p.height) &&
         !get_gco_double(stream, &p.slant) && !get_gco_double(stream, &p.width) &&
         !get_gco_double(stream, &p.line_spacing) && !get_gco_double(stream, &p.inter_char_spacing) &&
         !get_gco_int(stream, &p.colour) && !get_gco_int(stream, &p.font_id) &&
         !get_gco_string(stream, &font_name);
    // The name is cut to DIM2_FONT_NAME_LEN - 1 characters if need be, and the temporary text is
    // released at once, before the remaining fields are read. Later failures then have only `s` to
    // clean up.
    if (ok) store_read_text(p.font_name, DIM2_FONT_NAME_LEN, font_name, "dimension2 font name");
    std::free(font_name);
    ok = ok && !get_gco_int(stream, &p.text_density) && !get_gco_double(stream, &p.text_width) &&
         get_frame_and_score(stream, &s->frame, &s->score);
    if (!ok) {
        free_dimension2_stxt(&s);
        return -1;
    }
    *out = s;
    return 0;
}

// `t` must not be null. Unlike the drawing dimension's lists, a null sub-text is not replaced by a
// default entry but fails the whole entity by setting the status.
void put_dimension2_text(gco_file_stream* stream, const Gco_char_block2* t, int* status)
{
    // A count without an array, or a negative one, becomes 0 and the text is written without
    // sub-texts.
    const int32_t n = t->stxt && t->nstxt > 0 ? t->nstxt : 0;
    body_put_int(stream, t->text_type, status);
    body_put_int(stream, t->nlines, status);
    body_put_int(stream, n, status);
    for (int32_t i = 0; i < n && *status == 0; ++i) {
        if (!t->stxt[i]) {
            *status = -1;   // a count with a missing entry cannot be written faithfully
            return;
        }
        put_dimension2_stxt(stream, t->stxt[i], status);
    }
    put_gco_point(stream, t->origin, status);
    const dimension2_text_params& p = t->params;
    body_put_char(stream, p.justification, status);
    body_put_char(stream, p.vjustification, status);
    body_put_char(stream, p.horiz_just, status);
    body_put_char(stream, p.proportional, status);
    body_put_char(stream, p.mirror, status);
    body_put_char(stream, p.direction, status);
    body_put_double(stream, p.base_angle, status);
    // Passes the address of the first element, so the matrix is handed over as one run of doubles.
    // The reader does the same, which keeps the element order equal on both sides.
    put_gco_matrix(stream, &t->orient[0][0], status);
    body_put_int(stream, t->orientation_relative_to, status);
    body_put_int(stream, t->text_orientation, status);
    body_put_double(stream, t->text_to_dim_line_dist, status);
    put_frame_and_score(stream, t->frame, t->score, status);
}

int get_dimension2_text(gco_file_stream* stream, Gco_char_block2** out)
{
    *out = nullptr;
    Gco_char_block2* t = new_zeroed<Gco_char_block2>();
    if (!t) return -1;
    // The 20 and 80 bytes per sub-text are lower limits. In a binary file its eight ints and nine
    // doubles alone take 8 * 4 + 9 * 8 = 104 bytes, even with no string, frame or score. Keep the
    // limits at or below the real minimum if the layout changes.
    bool ok = !get_gco_int(stream, &t->text_type) && !get_gco_int(stream, &t->nlines) &&
              get_entry_array(stream, &t->nstxt, &t->stxt, 20, 80);
    // The loop ends at the first failed entry. The entries after it are still null in the array,
    // and free_dimension2_text gets the record in that state.
    for (int32_t i = 0; ok && i < t->nstxt; ++i) ok = !get_dimension2_stxt(stream, &t->stxt[i]);
    dimension2_text_params& p = t->params;
    ok = ok && !get_gco_point(stream, t->origin) && !get_gco_char(stream, &p.justification) &&
         !get_gco_char(stream, &p.vjustification) && !get_gco_char(stream, &p.horiz_just) &&
         !get_gco_char(stream, &p.proportional) && !get_gco_char(stream, &p.mirror) &&
         !get_gco_char(stream, &p.direction) && !get_gco_double(stream, &p.base_angle) &&
         !get_gco_matrix(stream, &t->orient[0][0]) && !get_gco_int(stream, &t->orientation_relative_to) &&
         !get_gco_int(stream, &t->text_orientation) && !get_gco_double(stream, &t->text_to_dim_line_dist) &&
         get_frame_and_score(stream, &t->frame, &t->score);
    if (!ok) {
        free_dimension2_text(&t);
        return -1;
    }
    *out = t;
    return 0;
}

// Writes type and sub type, then geometry that depends on the sub type, then the display settings
// common to all kinds. A null graphic sets the status to -1 here, so put_dimension2 needs no test
// of its own; a status that is already non-zero is kept.
void put_dimension2_graphic(gco_file_stream* stream, const dimension2_graphic* g, int* status)
{
    if (!g) {
        if (*status == 0) *status = -1;
        return;
    }
    body_put_int(stream, g->type, status);
    body_put_int(stream, g->sub_type, status);
    // The sub type alone decides which part of `dim_graphics` is used and how many values follow.
    // The switch in get_dimension2_graphic must have the same cases, or the reader loses its place
    // in the file.
    switch (g->sub_type) {
        case DIM2_GRAPHIC_LINE: {
            const dimension2_line_geometry& l = g->dim_graphics.dim_line;
            body_put_double(stream, l.start[0], status);
            body_put_double(stream, l.start[1], status);
            // The end point goes out with its second coordinate first: a line from (1, 2) to (3,
            // 4) is written as 1, 2, 4, 3. The reader takes them in the same order, so changing
            // one side alone would swap the coordinates.
            body_put_double(stream, l.end[1], status);
            body_put_double(stream, l.end[0], status);
            break;
        }
        case DIM2_GRAPHIC_ARC: {
            const dimension2_arc_geometry& a = g->dim_graphics.dim_arc;
            put_gco_doubles(stream, 2, a.origin, status);
            body_put_double(stream, a.radius, status);
            body_put_double(stream, a.start_angle, status);
            body_put_double(stream, a.end_angle, status);
            break;
        }
        // These three kinds store no geometry of their own here, only one int, `gco_id`.
        case DIM2_GRAPHIC_CONIC:
        case DIM2_GRAPHIC_PCURVE:
        case DIM2_GRAPHIC_FSOL: body_put_int(stream, g->dim_graphics.gco_id, status); break;
        // Other sub types have no geometry in the file; the common settings follow directly, and
        // the reader skips nothing either.
        default: break;
    }
    body_put_char(stream, g->visible, status);
    body_put_int(stream, g->colour, status);
    body_put_int(stream, g->line_font, status);
    body_put_int(stream, g->line_density, status);
    body_put_double(stream, g->line_width, status);
    body_put_int_list(stream, g->nsymbols, g->term_symbols, status);
}

int get_dimension2_graphic(gco_file_stream* stream, dimension2_graphic** out)
{
    *out = nullptr;
    dimension2_graphic* g = new_zeroed<dimension2_graphic>();
    if (!g) return -1;
    // The sub type has to be known before the geometry can be read, so these two ints are read on
    // their own.
    bool ok = !get_gco_int(stream, &g->type) && !get_gco_int(stream, &g->sub_type);
    if (ok) {
        switch (g->sub_type) {
            case DIM2_GRAPHIC_LINE: {
                dimension2_line_geometry& l = g->dim_graphics.dim_line;
                // Second end coordinate before the first, matching put_dimension2_graphic.
                ok = !get_gco_double(stream, &l.start[0]) && !get_gco_double(stream, &l.start[1]) &&
                     !get_gco_double(stream, &l.end[1]) && !get_gco_double(stream, &l.end[0]);
                break;
            }
            case DIM2_GRAPHIC_ARC: {
                dimension2_arc_geometry& a = g->dim_graphics.dim_arc;
                ok = !get_gco_doubles(stream, 2, a.origin) && !get_gco_double(stream, &a.radius) &&
                     !get_gco_double(stream, &a.start_angle) && !get_gco_double(stream, &a.end_angle);
                break;
            }
            case DIM2_GRAPHIC_CONIC:
            case DIM2_GRAPHIC_PCURVE:
            case DIM2_GRAPHIC_FSOL: ok = !get_gco_int(stream, &g->dim_graphics.gco_id); break;
            // An unlisted sub type is no error: `ok` stays true and the geometry stays zero from
            // new_zeroed.
            default: break;
        }
    }
    // Local until the symbol list has been read, so that a failed graphic is freed with nsymbols
    // still 0.
    int32_t n = 0;
    ok = ok && !get_gco_char(stream, &g->visible) && !get_gco_int(stream, &g->colour) &&
         !get_gco_int(stream, &g->line_font) && !get_gco_int(stream, &g->line_density) &&
         !get_gco_double(stream, &g->line_width) && !get_gco_int(stream, &n) &&
         !body_get_int_array(stream, n, &g->term_symbols);
    if (!ok) {
        free_dimension2_graphic(&g);
        return -1;
    }
    g->nsymbols = n;
    *out = g;
    return 0;
}

// `s` must not be null; put_dimension2 tests the entries before the call. The counted graphics
// list closes the record, so an empty list still leaves its count 0 in the file.
void put_dimension2_symbol(gco_file_stream* stream, const dimension2_symbol* s, int* status)
{
    body_put_int(stream, s->type, status);
    body_put_int(stream, s->sub_type, status);
    body_put_int(stream, s->assoc_graphics, status);
    body_put_int(stream, s->location, status);
    body_put_char(stream, s->visible, status);
    body_put_double(stream, s->length, status);
    body_put_double(stream, s->diam, status);
    body_put_double(stream, s->angle, status);
    body_put_int(stream, s->symbol_in, status);
    body_put_int(stream, s->colour, status);
    body_put_int(stream, s->int_colour, status);
    body_put_int(stream, s->line_font, status);
    body_put_int(stream, s->line_density, status);
    body_put_double(stream, s->line_width, status);
    put_gco_doubles(stream, 2, s->position, status);
    body_put_int_list(stream, s->ngraphics, s->graphics, status);
}

int get_dimension2_symbol(gco_file_stream* stream, dimension2_symbol** out)
{
    *out = nullptr;
    dimension2_symbol* s = new_zeroed<dimension2_symbol>();
    if (!s) return -1;
    // As with the frame, the count reaches the record only after its array, which keeps the two
    // consistent for free_dimension2_symbol.
    int32_t n = 0;
    bool ok = !get_gco_int(stream, &s->type) && !get_gco_int(stream, &s->sub_type) &&
              !get_gco_int(stream, &s->assoc_graphics) && !get_gco_int(stream, &s->location) &&
              !get_gco_char(stream, &s->visible) && !get_gco_double(stream, &s->length) &&
              !get_gco_double(stream, &s->diam) && !get_gco_double(stream, &s->angle) &&
              !get_gco_int(stream, &s->symbol_in) && !get_gco_int(stream, &s->colour) &&
              !get_gco_int(stream, &s->int_colour) && !get_gco_int(stream, &s->line_font) &&
              !get_gco_int(stream, &s->line_density) && !get_gco_double(stream, &s->line_width) &&
              !get_gco_doubles(stream, 2, s->position) && !get_gco_int(stream, &n) &&
              !body_get_int_array(stream, n, &s->graphics);
    if (!ok) {
        free_dimension2_symbol(&s);
        return -1;
    }
    s->ngraphics = n;
    *out = s;
    return 0;
}

// Writes the annotation body in the order get_dimension2 reads it. Every step does nothing or
// stops once the status is non-zero, so the first failure ends the output without a test after
// each call. Unlike in the drawing dimension, the appearance may be missing, as it has a flag.
void put_dimension2(gco_file_stream* stream, void* record, int* status)
{
    if (!begin_body(record, status)) return;
    const dimension2* d = static_cast<const dimension2*>(record);
    body_put_int(stream, DIMENSION2_BODY_VERSION, status);
    body_put_int(stream, d->dim_type, status);
    body_put_int(stream, d->sub_type, status);
    put_flag(stream, d->appearance, status);
    if (d->appearance) put_dimension2_appearance(stream, d->appearance, status);
    const int32_t nvals = d->nvals > 0 ? d->nvals : 0;
    // Decides between three and five doubles per value. The reader draws the same conclusion from
    // the appearance it has just read, so no separate mark is written for it.
    const bool dual = d->appearance && d->appearance->dual_value;
    body_put_int(stream, d->picture_number, status);
    body_put_int(stream, nvals, status);
    body_put_double(stream, d->value_factor, status);
    // Value by value here, with the lower tolerance before the upper one: value, lower, upper,
    // then dual lower and dual upper if present. For nvals = 2 without dual values that is v0, l0,
    // u0, v1, l1, u1. Missing arrays are written as zeros to keep the number of doubles right.
    for (int32_t i = 0; i < nvals && *status == 0; ++i) {
        body_put_double(stream, d->value ? d->value[i] : 0.0, status);
        body_put_double(stream, d->lower_tol_value ? d->lower_tol_value[i] : 0.0, status);
        body_put_double(stream, d->upper_tol_value ? d->upper_tol_value[i] : 0.0, status);
        if (dual) {
            body_put_double(stream, d->dual_lower_tol_value ? d->dual_lower_tol_value[i] : 0.0, status);
            body_put_double(stream, d->dual_upper_tol_value ? d->dual_upper_tol_value[i] : 0.0, status);
        }
    }
    // Lists with missing entries cannot be written faithfully: the entity fails.
    const int32_t ntext = d->text && d->ntext > 0 ? d->ntext : 0;
    body_put_int(stream, ntext, status);
    // A null text sets the status, which ends this loop and makes the later writes do nothing.
    for (int32_t i = 0; i < ntext && *status == 0; ++i) {
        if (!d->text[i]) *status = -1;
        else put_dimension2_text(stream, d->text[i], status);
    }
    body_put_double(stream, d->dim_angle, status);
    body_put_double(stream, d->proj_angle, status);
    body_put_char(stream, d->associative, status);
    const int32_t ngraphics = d->graphics && d->ngraphics > 0 ? d->ngraphics : 0;
    body_put_int(stream, ngraphics, status);
    // Null entries are caught inside put_dimension2_graphic, which is why this loop has no test
    // like those for texts and symbols.
    for (int32_t i = 0; i < ngraphics && *status == 0; ++i) put_dimension2_graphic(stream, d->graphics[i], status);
    const int32_t nsymbols = d->term_symbols && d->nsymbols > 0 ? d->nsymbols : 0;
    body_put_int(stream, nsymbols, status);
    for (int32_t i = 0; i < nsymbols && *status == 0; ++i) {
        if (!d->term_symbols[i]) *status = -1;
        else put_dimension2_symbol(stream, d->term_symbols[i], status);
    }
    const int32_t ndatum = d->datum && d->ndatum > 0 ? d->ndatum : 0;
    body_put_int(stream, ndatum, status);
    for (int32_t i = 0; i < ndatum && *status == 0; ++i) {
        // Datums are the exception among the lists: a missing entry does not fail the entity but
        // is written as four zeros, as in the drawing dimension.
        static const dimension2_datum none = {0, 0, 0, 0};
        const dimension2_datum* t = d->datum[i] ? d->datum[i] : &none;
        body_put_int(stream, t->he_id, status);
        body_put_int(stream, t->picture, status);
        body_put_int(stream, t->type, status);
        body_put_int(stream, t->dim_point, status);
    }
}

namespace {

// Reads the count and makes the arrays, but no values, because the value factor stands between the
// two in the file. The appearance must already be in `d`, since it decides whether the dual arrays
// are made.
bool get_dimension2_values(gco_file_stream* stream, dimension2* d)
{
    int32_t nvals = 0;
    if (get_gco_int(stream, &nvals)) return false;
    // Kept as read. For a count of 0 or less no array is made, and the loop in
    // read_dimension2_values does not run.
    d->nvals = nvals;
    if (nvals <= 0) return true;
    const bool dual = d->appearance && d->appearance->dual_value;
    const int per_value = dual ? 5 : 3;
    // Checks the total number of doubles. The product is formed in 64 bits because a damaged count
    // could overflow an int: 1,000,000,000 * 5 does not fit into 32 bits. With 100 dual values it
    // asks for 500 doubles, 4000 bytes in a binary file.
    if (!gco_count_fits(stream, static_cast<int64_t>(nvals) * per_value, MIN_TEXT_BYTES, 8)) return false;
    // The first three are always needed and the dual pair comes last, so `per_value` can serve as
    // the loop limit. An array made before a failed allocation already belongs to `d` and is
    // released with it.
    double** arrays[5] = {&d->value, &d->lower_tol_value, &d->upper_tol_value, &d->dual_lower_tol_value,
                          &d->dual_upper_tol_value};
    for (int k = 0; k < per_value; ++k) {
        *arrays[k] = static_cast<double*>(gco_calloc(static_cast<size_t>(nvals), sizeof(double)));
        if (!*arrays[k]) return false;
    }
    return true;
}

// Must run after get_dimension2_values, which makes the arrays filled here. It works out `dual`
// from the same appearance, so the dual arrays are touched only when they were made.
bool read_dimension2_values(gco_file_stream* stream, dimension2* d, int32_t version)
{
    // For older versions nothing is read and `value_factor` keeps what create_dimension2 gave it.
    // Reading it regardless would take the first value for the factor and shift all that follow.
    if (version >= DIMENSION2_VALUE_FACTOR_VERSION && get_gco_double(stream, &d->value_factor)) return false;
    const bool dual = d->appearance && d->appearance->dual_value;
    for (int32_t i = 0; i < d->nvals; ++i) {
        if (get_gco_double(stream, &d->value[i]) || get_gco_double(stream, &d->lower_tol_value[i]) ||
            get_gco_double(stream, &d->upper_tol_value[i]))
            return false;
        if (dual && (get_gco_double(stream, &d->dual_lower_tol_value[i]) ||
                     get_gco_double(stream, &d->dual_upper_tol_value[i])))
            return false;
    }
    return true;
}

}  // namespace

// Builds the record in place: each part is attached to `d` as soon as it exists, so one call of
// free_dimension2 at the end covers a failure at any point. `ok` carries the state, and once it is
// false no further read or loop runs. `*data` stays null unless the whole body was read.
int get_dimension2(gco_file_stream* stream, void** data)
{
    *data = nullptr;
    dimension2* d = create_dimension2(DIM2_CREATE_EMPTY);
    if (!d) return -1;
    int32_t version = 0;
    bool present = false;
    bool ok = !get_gco_int(stream, &version) && !get_gco_int(stream, &d->dim_type) &&
              !get_gco_int(stream, &d->sub_type) && get_flag(stream, &present);
    if (ok && present) ok = !get_dimension2_appearance(stream, &d->appearance);
    // The order of these calls is fixed by the file: picture number, value count, factor, values.
    // The appearance must have been read before them.
    ok = ok && !get_gco_int(stream, &d->picture_number) && get_dimension2_values(stream, d) &&
         read_dimension2_values(stream, d, version);
    // The minimum sizes given here and for the lists below reject a count the rest of the file
    // cannot hold before its pointer array is made.
    ok = ok && get_entry_array(stream, &d->ntext, &d->text, 40, 140);
    for (int32_t i = 0; ok && i < d->ntext; ++i) ok = !get_dimension2_text(stream, &d->text[i]);
    // A graphic without geometry and symbols still has eight values: type, sub type, visible,
    // colour, line font, line density, line width and the count. In binary they take 6 * 4 + 1 + 8
    // = 33 bytes, so the limit of 30 lets each of them through.
    ok = ok && !get_gco_double(stream, &d->dim_angle) && !get_gco_double(stream, &d->proj_angle) &&
         !get_gco_char(stream, &d->associative) && get_entry_array(stream, &d->ngraphics, &d->graphics, 8, 30);
    for (int32_t i = 0; ok && i < d->ngraphics; ++i) ok = !get_dimension2_graphic(stream, &d->graphics[i]);
    // A symbol has 17 values with an empty graphics list: ten ints, one character and six doubles,
    // 40 + 1 + 48 = 89 bytes in a binary file, which is above the limit of 85.
    ok = ok && get_entry_array(stream, &d->nsymbols, &d->term_symbols, 17, 85);
    for (int32_t i = 0; ok && i < d->nsymbols; ++i) ok = !get_dimension2_symbol(stream, &d->term_symbols[i]);
    ok = ok && get_entry_array(stream, &d->ndatum, &d->datum, 4, 16);
    for (int32_t i = 0; ok && i < d->ndatum; ++i) {
        dimension2_datum* t = new_zeroed<dimension2_datum>();
        // Stored before the fields are read, so that a datum that fails halfway is freed with the
        // rest. A failed allocation stores null and ends the loop through `ok`.
        d->datum[i] = t;
        ok = t && !get_gco_int(stream, &t->he_id) && !get_gco_int(stream, &t->picture) &&
             !get_gco_int(stream, &t->type) && !get_gco_int(stream, &t->dim_point);
    }
    if (!ok) {
        free_dimension2(&d);
        return -1;
    }
    *data = d;
    return 0;
}
