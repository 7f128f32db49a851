// Small helpers shared by the body readers and writers of the entities: writers that act
// only while the status word is 0 and leave the first failure in it, readers of counted
// lists guarded against counts the file cannot hold, the fixed-width text store that warns
// when a text read from a file is cut, and the first and last steps of a body.
#pragma once

#include "gcofile/gco_file_stream.h"

#include <cstdint>
#include <string>
#include <vector>

inline void body_put_int(gco_file_stream* stream, int32_t value, int* status)
{
    if (*status == 0 && put_gco_int(stream, value)) *status = -1;
}

inline void body_put_short(gco_file_stream* stream, int16_t value, int* status)
{
    if (*status == 0 && put_gco_short(stream, value)) *status = -1;
}

inline void body_put_char(gco_file_stream* stream, char value, int* status)
{
    if (*status == 0 && put_gco_char(stream, value)) *status = -1;
}

inline void body_put_double(gco_file_stream* stream, double value, int* status)
{
    if (*status == 0 && put_gco_double(stream, value)) *status = -1;
}

// A null text is written as the empty text.
inline void body_put_string(gco_file_stream* stream, const char* text, int* status)
{
    if (*status == 0 && put_gco_string(stream, const_cast<char*>(text))) *status = -1;
}

// A body reader's working list kept from one body to the next (one list per thread and
// place of use), so that a file of many bodies does not allocate and free the list for each.
// A list grown beyond 1 MB by a large body is released again when the guard goes.
template <class T>
class kept_body_list {
public:
    explicit kept_body_list(std::vector<T>& list) : list_(list) {}
    ~kept_body_list()
    {
        if (list_.capacity() * sizeof(T) > (size_t(1) << 20)) std::vector<T>().swap(list_);
    }
    kept_body_list(const kept_body_list&) = delete;
    kept_body_list& operator=(const kept_body_list&) = delete;
    std::vector<T>& list() { return list_; }
    // Room for n values that the caller fills in whole: the list grows when shorter, and what it
    // held is not cleared first.
    T* room(size_t n)
    {
        if (list_.size() < n) list_.resize(n);
        return list_.data();
    }

private:
    std::vector<T>& list_;
};

// Whether a body writer goes on: false when an earlier write failed, or (the status word
// then set to -1) when there is no record to write.
bool begin_body(const void* record, int* status);

// The failure of a body reader: prints `message` (when given) as an error message and
// gives -1. The message is printed as text, never read as a format or for a level prefix;
// while a place is set (set_body_read_place) it is named at the end of the message's line.
int body_read_failed(const char* message);

// The place the body readers read from, named by body_read_failed: the file `path` and the
// entity `gco_id`. A null path sets none. The path is kept as given, not copied: it must stay
// until the place is set again.
void set_body_read_place(const char* path, int32_t gco_id);

// " - gco file <path>, gco id <id>" for the place set, "" when none is.
std::string body_read_place();

// n ints from `values` (nothing for n <= 0 or a missing array).
void body_put_ints(gco_file_stream* stream, int32_t n, const int32_t* values, int* status);

// A count and its ints; a list whose array is missing is written as the count 0, so that the
// file stays readable.
void body_put_int_list(gco_file_stream* stream, int32_t count, const int32_t* values, int* status);

// Reads n ints into `out` (resized). 0, or -1 when n is larger than the rest of the file
// can hold or a value cannot be read. n <= 0 gives an empty vector.
int body_get_ints(gco_file_stream* stream, int32_t n, std::vector<int32_t>& out);
int body_get_doubles(gco_file_stream* stream, int32_t n, std::vector<double>& out);

// Reads n nested records with `get` into `records`, once the rest of the file is known to
// hold n records of at least `text_bytes` (text file) or `binary_bytes` (binary file) each.
// n <= 0 reads nothing. False at the first failure; the records read so far stay in
// `records` for the caller to free.
template <class T>
bool body_get_records(gco_file_stream* stream, int32_t n, int text_bytes, int binary_bytes,
                      int (*get)(gco_file_stream*, T**), std::vector<T*>& records)
{
    if (n <= 0) return true;
    if (!gco_count_fits(stream, n, text_bytes, binary_bytes)) return false;
    for (int32_t i = 0; i < n; ++i) {
        T* record = nullptr;
        if (get(stream, &record) != 0) return false;
        records.push_back(record);
    }
    return true;
}

// A new array of n ints read from the file (null for n <= 0). 0 or -1 (nothing allocated).
int body_get_int_array(gco_file_stream* stream, int32_t n, int32_t** out);
int body_get_double_array(gco_file_stream* stream, int32_t n, double** out);

// Stores a text read from the file in a fixed-width field of `width` bytes. A longer text
// keeps its first width - 1 characters and a warning names the field and the text.
void store_read_text(char* field, int width, const char* text, const char* what);

// Warns that a text of the file for a fixed-width field of `width` bytes will be cut.
void warn_if_text_cut(const char* text, int width, const char* what);
