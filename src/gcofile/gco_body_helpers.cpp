// Counted-list readers and writers, the fixed-width text store and the first and last
// steps shared by the body readers and writers.
#include "gcofile/gco_body_helpers.h"
#include "model/dimension2_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>

namespace {

// Shortest forms of one value: a digit and a separator in a text file, the value's bytes
// in a binary one.
const int INT_TEXT_BYTES = 1;
const int INT_BINARY_BYTES = 4;
const int DOUBLE_BINARY_BYTES = 8;

// The counted readers of ints and doubles: n values of `binary_bytes` each (at least one
// character each in a text file) read by `get_values`, once the rest of the file is known
// to hold them.
template <class T>
int get_value_list(gco_file_stream* stream, int32_t n, int binary_bytes,
                   int (*get_values)(gco_file_stream*, int32_t, T*), std::vector<T>& out)
{
    out.clear();
    if (n <= 0) return 0;
    if (!gco_count_fits(stream, n, INT_TEXT_BYTES, binary_bytes)) return -1;
    out.resize(static_cast<size_t>(n));
    return get_values(stream, n, out.data());
}

template <class T>
int get_value_array(gco_file_stream* stream, int32_t n, int binary_bytes,
                    int (*get_values)(gco_file_stream*, int32_t, T*), T** out)
{
    *out = nullptr;
    if (n <= 0) return 0;
    if (!gco_count_fits(stream, n, INT_TEXT_BYTES, binary_bytes)) return -1;
    T* values = static_cast<T*>(gco_malloc(sizeof(T) * static_cast<size_t>(n)));
    if (!values) return -1;
    if (get_values(stream, n, values) != 0) {
        std::free(values);
        return -1;
    }
    *out = values;
    return 0;
}

}  // namespace

bool begin_body(const void* record, int* status)
{
    if (*status != 0) return false;
    if (!record) {
        *status = -1;
        return false;
    }
    return true;
}

namespace {
const char* read_place_path = nullptr;
int32_t read_place_id = -1;
}  // namespace

void set_body_read_place(const char* path, int32_t gco_id)
{
    read_place_path = path;
    read_place_id = gco_id;
}

std::string body_read_place()
{
    if (!read_place_path) return std::string();
    return " - gco file " + std::string(read_place_path) + ", gco id " + std::to_string(read_place_id);
}

int body_read_failed(const char* message)
{
    if (!message) return -1;
    std::string text = message;
    const bool line_end = !text.empty() && text.back() == '\n';
    if (line_end) text.pop_back();
    text += body_read_place();
    if (line_end) text += '\n';
    print_error_msg("%s", text.c_str());
    return -1;
}

void body_put_ints(gco_file_stream* stream, int32_t n, const int32_t* values, int* status)
{
    if (values) put_gco_ints(stream, n, values, status);
}

void body_put_int_list(gco_file_stream* stream, int32_t count, const int32_t* values, int* status)
{
    if (count > 0 && !values) count = 0;
    body_put_int(stream, count, status);
    body_put_ints(stream, count, values, status);
}

int body_get_ints(gco_file_stream* stream, int32_t n, std::vector<int32_t>& out)
{
    return get_value_list(stream, n, INT_BINARY_BYTES, get_gco_ints, out);
}

int body_get_doubles(gco_file_stream* stream, int32_t n, std::vector<double>& out)
{
    return get_value_list(stream, n, DOUBLE_BINARY_BYTES, get_gco_doubles, out);
}

int body_get_int_array(gco_file_stream* stream, int32_t n, int32_t** out)
{
    return get_value_array(stream, n, INT_BINARY_BYTES, get_gco_ints, out);
}

int body_get_double_array(gco_file_stream* stream, int32_t n, double** out)
{
    return get_value_array(stream, n, DOUBLE_BINARY_BYTES, get_gco_doubles, out);
}

void warn_if_text_cut(const char* text, int width, const char* what)
{
    if (text && std::strlen(text) > static_cast<size_t>(width - 1))
        print_warn_msg("Warning - %s \"%s\" longer than %d characters - cut\n", what, text, width - 1);
}

void store_read_text(char* field, int width, const char* text, const char* what)
{
    warn_if_text_cut(text, width, what);
    store_fixed_text(field, width, text);
}
