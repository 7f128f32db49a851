// Create and free of the drawing dimension record.
#include "model/dimension_records.h"

#include "model/gco_alloc.h"
#include "model/record_arrays.h"
#include "model/record_lifecycle.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Builds a drawing dimension record from a mode number and a variable argument list, and releases
// it again. create_dimension allocates the record and its appearance, then fills value arrays,
// text slots and graphics entries through small helpers that report a failed allocation in one
// shared flag. The flag is tested once at the end, where free_dimension takes the half-built
// record apart. That works because counts and pointers agree at each step, so creation and release
// must use the same slot arithmetic.
const double DEFAULT_VALUE_FACTOR = 1.0;
const int DEFAULT_LINEAR_PRECISION = 1;
const int DEFAULT_TOLER_PRECISION = 3;
const double DEFAULT_ARROW_DIAM = 1.5;
const double DEFAULT_ARROW_LENGTH = 5.0;

// Gives every appearance field a value for mode -1. A field added to the struct needs a line here,
// or it keeps the zero from the allocation.
void set_default_appearance(dimension_appearance* a)
{
    a->standard = 0;
    a->value_show = 'y';
    a->prefix_show = 'n';
    a->suffix_show = 'n';
    a->text_show = 'n';
    a->linear_precision = DEFAULT_LINEAR_PRECISION;
    a->toler_precision = DEFAULT_TOLER_PRECISION;
    a->angular_precision = 's';
    a->decimal_separator = '.';
    a->tolerance_show = 'y';
    store_fixed_text(a->tolerance_type, DIMENSION_MODE_TEXT_LEN, "+-");
    a->dual_mode = 'n';
    store_fixed_text(a->first_mode, DIMENSION_MODE_TEXT_LEN, "MM");
    store_fixed_text(a->second_mode, DIMENSION_MODE_TEXT_LEN, "IN");
    a->arrow_type = 1;
    a->arrows_in = 'y';
    a->arrow_diam = DEFAULT_ARROW_DIAM;
    a->arrow_length = DEFAULT_ARROW_LENGTH;
}

// A count of zero or less gives null without raising the flag, so an empty array is not a failure.
// The flag is set here but not cleared, which lets several calls run in a row and be checked once.
template <class T>
T* alloc_array(int n, bool* failed)
{
    if (n <= 0) return nullptr;
    T* a = static_cast<T*>(gco_calloc(static_cast<size_t>(n), sizeof(T)));
    if (!a) *failed = true;
    return a;
}

// The value arrays and text slots of nvals values.
void make_value_arrays(dimension* d, int nvals, bool* failed)
{
    // The count is stored before any allocation because free_dimension derives the number of text
    // slots from it, even when one of the arrays below could not be made.
    d->nvals = nvals;
    d->value = alloc_array<double>(nvals, failed);
    d->lower_tol_value = alloc_array<double>(nvals, failed);
    d->upper_tol_value = alloc_array<double>(nvals, failed);
    // Three values give 4 * 3 = 12 slots in each of the five per-value text arrays, while the free
    // text array below gets its 10 slots even when nvals is 0.
    int slots = nvals > 0 ? DIMENSION_TEXT_SLOTS_PER_VALUE * nvals : 0;
    d->value_text = alloc_array<Gco_char_block*>(slots, failed);
    d->upper_tol_text = alloc_array<Gco_char_block*>(slots, failed);
    d->lower_tol_text = alloc_array<Gco_char_block*>(slots, failed);
    d->prefix = alloc_array<Gco_char_block*>(slots, failed);
    d->suffix = alloc_array<Gco_char_block*>(slots, failed);
    d->text = alloc_array<Gco_char_block*>(DIMENSION_FREE_TEXT_SLOTS, failed);
}

// n new owned entries with the given start value; the count is set as soon as the array exists.
template <class T>
T** make_entries(int n, const T& start, int32_t* count, bool* failed)
{
    // After an earlier failure nothing more is allocated, and the count keeps the zero it got when
    // the record was allocated.
    if (n <= 0 || *failed) return nullptr;
    T** a = static_cast<T**>(gco_calloc(static_cast<size_t>(n), sizeof(T*)));
    if (!a) {
        *failed = true;
        return nullptr;
    }
    *count = n;
    // The count already covers all n slots here. If the third of five entries fails, the first two
    // are filled, the other three stay null, and free_dimension still walks all five.
    for (int i = 0; i < n; ++i) {
        a[i] = static_cast<T*>(gco_malloc(sizeof(T)));
        if (!a[i]) {
            *failed = true;
            break;
        }
        *a[i] = start;
    }
    return a;
}


}  // namespace

dimension* create_dimension(int mode, ...)
{
    // Only the low 16 bits choose the mode, so 65535 acts as -1.
    const int16_t m = static_cast<int16_t>(mode);
    dimension* d = static_cast<dimension*>(gco_calloc(1, sizeof(dimension)));
    dimension_appearance* a = static_cast<dimension_appearance*>(gco_calloc(1, sizeof(dimension_appearance)));
    // Either allocation may have failed alone; freeing a null pointer does nothing, so both are
    // released without a further test.
    if (!d || !a) {
        std::free(d);
        std::free(a);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_dimension");
        return nullptr;
    }
    d->type = 0;
    d->appearance = a;
    bool failed = false;
    va_list args;
    va_start(args, mode);
    switch (m) {
        case -1: {
            int nvals = va_arg(args, int);
            d->value_factor = DEFAULT_VALUE_FACTOR;
            make_value_arrays(d, nvals, &failed);
            set_default_appearance(a);
            d->associative = 'y';
            break;
        }
        case 0:
            break;
        case DIMENSION_CREATE: {
            // Each argument is read in its own statement because the order of va_arg calls must
            // match the caller's list exactly. Flags passed as char arrive promoted to int, hence
            // the casts back.
            d->value_factor = va_arg(args, double);
            int nvals = va_arg(args, int);
            int ndimline = va_arg(args, int);
            int nextline = va_arg(args, int);
            int ndimarc = va_arg(args, int);
            int ndatum = va_arg(args, int);
            d->dim_type = va_arg(args, int);
            d->sub_type = va_arg(args, int);
            a->standard = va_arg(args, int);
            a->value_show = static_cast<char>(va_arg(args, int));
            a->prefix_show = static_cast<char>(va_arg(args, int));
            a->suffix_show = static_cast<char>(va_arg(args, int));
            a->text_show = static_cast<char>(va_arg(args, int));
            a->linear_precision = va_arg(args, int);
            a->toler_precision = va_arg(args, int);
            a->angular_precision = static_cast<char>(va_arg(args, int));
            a->decimal_separator = static_cast<char>(va_arg(args, int));
            a->tolerance_show = static_cast<char>(va_arg(args, int));
            store_fixed_text(a->tolerance_type, DIMENSION_MODE_TEXT_LEN, va_arg(args, const char*));
            a->dual_mode = static_cast<char>(va_arg(args, int));
            store_fixed_text(a->first_mode, DIMENSION_MODE_TEXT_LEN, va_arg(args, const char*));
            store_fixed_text(a->second_mode, DIMENSION_MODE_TEXT_LEN, va_arg(args, const char*));
            a->arrow_type = va_arg(args, int);
            a->arrows_in = static_cast<char>(va_arg(args, int));
            a->arrow_diam = va_arg(args, double);
            a->arrow_length = va_arg(args, double);
            d->picture_number = va_arg(args, int);
            d->dim_angle = va_arg(args, double);
            d->proj_angle = va_arg(args, double);
            d->associative = static_cast<char>(va_arg(args, int));
            make_value_arrays(d, nvals, &failed);
            // Dimension lines and arcs start with arrows at both ends, extension lines with none;
            // all start visible with zero geometry that the caller fills in.
            d->dimline = make_entries(ndimline, dimension_line{'y', 'y', 'y', {0, 0}, {0, 0}}, &d->ndimline, &failed);
            d->extline = make_entries(nextline, dimension_line{'y', 'n', 'n', {0, 0}, {0, 0}}, &d->nextline, &failed);
            d->dimarc = make_entries(ndimarc, dimension_arc{'y', 'y', 'y', {0, 0}, 0, 0, 0}, &d->ndimarc, &failed);
            d->datum = make_entries(ndatum, dimension_datum{0, 0, 0, 0}, &d->ndatum, &failed);
            break;
        }
        // The remaining arguments are left unread, since their types are unknown for this mode,
        // and the zeroed record is still returned.
        default:
            print_gco_error(GCO_ERR_BAD_CREATE_ARG, "create_dimension");
            break;
    }
    va_end(args);
    // free_dimension also clears d. The error is reported once, however many of the allocations
    // failed.
    if (failed) {
        free_dimension(&d);
        print_gco_error(GCO_ERR_NO_MEMORY, "create_dimension");
        return nullptr;
    }
    return d;
}

void free_dimension(dimension** address)
{
    if (!address || !*address) return;
    dimension* d = *address;
    std::free(d->value);
    std::free(d->lower_tol_value);
    std::free(d->upper_tol_value);
    // This must stay the same formula as in make_value_arrays, so nvals may not be changed on a
    // live record without resizing its arrays.
    int slots = d->nvals > 0 ? DIMENSION_TEXT_SLOTS_PER_VALUE * d->nvals : 0;
    free_pointer_array(&d->value_text, slots, free_text);
    free_pointer_array(&d->upper_tol_text, slots, free_text);
    free_pointer_array(&d->lower_tol_text, slots, free_text);
    free_pointer_array(&d->prefix, slots, free_text);
    free_pointer_array(&d->suffix, slots, free_text);
    free_pointer_array(&d->text, DIMENSION_FREE_TEXT_SLOTS, free_text);
    free_pointer_array(&d->dimline, d->ndimline, free_flat_record);
    free_pointer_array(&d->extline, d->nextline, free_flat_record);
    free_pointer_array(&d->dimarc, d->ndimarc, free_flat_record);
    free_pointer_array(&d->datum, d->ndatum, free_flat_record);
    std::free(d->appearance);
    std::free(d);
    *address = nullptr;
}
