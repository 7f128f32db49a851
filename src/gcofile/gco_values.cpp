// The value kinds of a GCO file in their two forms. Text: decimal numbers separated by
// "," ("%d", "%.16g", characters as signed decimals), strings as length "," characters,
// markers as "#" and the index. Binary: big-endian 4-byte ints, 8-byte IEEE doubles,
// single bytes for characters, length-prefixed strings, markers with "#" in their top byte.
#include "gcofile/gco_file_stream.h"
#include "gcofile/gco_real_format.h"
#include "gcofile/gco_real_parse.h"

#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- The byte order of binary values ----

// Copies n values of `size` bytes (4 or 8) from `from` to `to` with the bytes of each value
// reversed: big-endian file values to the machine's order on reading, and back on writing.
static inline void reverse_value_bytes(int32_t size, const char* from, char* to, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the bytes of each 16-bit lane swapped, then the lanes of each
    // value reversed.
    const int32_t per_load = 16 / size;
    for (; i + per_load <= n; i += per_load, from += 16, to += 16) {
        __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        lanes = _mm_or_si128(_mm_slli_epi16(lanes, 8), _mm_srli_epi16(lanes, 8));
        if (size == 8)
            lanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
        else
            lanes = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lanes);
    }
#endif
    for (; i < n; ++i, from += size, to += size) {
        if (size == 8) {
            uint64_t bits = 0;
            std::memcpy(&bits, from, sizeof bits);
            bits = __builtin_bswap64(bits);
            std::memcpy(to, &bits, sizeof bits);
        } else {
            uint32_t bits = 0;
            std::memcpy(&bits, from, sizeof bits);
            bits = __builtin_bswap32(bits);
            std::memcpy(to, &bits, sizeof bits);
        }
    }
}

// ---- Reading: text helpers ----

// Moves to the first character of the next text value, reading lines as needed.
// 0, or -1 when the file ends (or a line is empty where a value should be).
static inline int text_value_start(gco_file_stream* stream)
{
    if (stream->pos >= stream->limit && refill_gco_buffer(stream) != 0) return -1;
    if (stream->pos < stream->limit && stream->bytes[stream->pos] == ',') ++stream->pos;
    while (stream->pos < stream->limit && stream->bytes[stream->pos] == ' ') ++stream->pos;
    if (stream->pos >= stream->limit && refill_gco_buffer(stream) != 0) return -1;
    return stream->pos < stream->limit ? 0 : -1;
}

static inline bool is_decimal_digit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// The end of a number must be the end of the line, a "," or a blank.
static bool text_value_ends_at(const gco_file_stream* stream, const char* end)
{
    int32_t at = static_cast<int32_t>(end - stream->bytes);
    if (at == stream->limit) return true;
    return at < stream->limit && (*end == ',' || *end == ' ');
}

static void report_malformed_value(const gco_file_stream* stream, const char* kind)
{
    char token[41];
    int32_t n = 0;
    while (n < 40 && stream->pos + n < stream->limit) {
        char c = stream->bytes[stream->pos + n];
        if (c == ',' || c == ' ') break;
        token[n++] = (c >= 32 && c < 127) ? c : '?';
    }
    token[n] = '\0';
    print_error_msg("Error - invalid %s value \"%s\" in gco file %s\n", kind, token, stream->path);
}

// The rest of a text line from `start` to `limit` as a NUL-terminated copy in `rest` (room
// for GCO_BUFFER_LEN characters and the NUL; a line piece holds at most 82): strtoll and
// strtod skip leading white space, line feeds among it, and so must not read past the line
// in the read chunk.
static void copy_text_rest(const char* start, const char* limit, char* rest)
{
    size_t n = static_cast<size_t>(limit - start);
    if (n > GCO_BUFFER_LEN) n = GCO_BUFFER_LEN;
    std::memcpy(rest, start, n);
    rest[n] = '\0';
}

// The plain form of an integer at `start`: an optional "-" and its digits, into *value with
// its end in *end and the count of its digits as the result (0 when there are none; the value
// is only meant for counts up to 18, which never leave the range). `start` lies in a line
// piece of the stream, whose NUL, CR or LF ends a digit run.
static inline int parse_plain_text_integer(const char* start, const char* limit, long long* value, const char** end)
{
    const char* first = start + (start < limit && *start == '-' ? 1 : 0);
    const char* c = first;
    uint64_t digits = 0;
    while (is_decimal_digit(*c)) digits = digits * 10 + static_cast<uint64_t>(*c++ - '0');
    // Negated as unsigned: a run past 18 digits may wrap, and its value is not used then.
    *value = static_cast<long long>(first != start ? 0 - digits : digits);
    *end = c;
    return static_cast<int>(c - first);
}

// Parses the decimal integer at `start` as strtoll in base 10 does, into *value with its
// end in *end; false when strtoll would report no digits or a value out of range. The
// plain form (an optional "-" and digits) is taken here up to 18 digits (never out of range)
// and by from_chars beyond; any other form (a "+", leading white space) goes to strtoll
// itself.
static bool parse_text_integer(const char* start, const char* limit, long long* value, const char** end)
{
    const int most_plain_digits = 18;
    const int n_digits = parse_plain_text_integer(start, limit, value, end);
    if (n_digits > 0 && n_digits <= most_plain_digits) return true;
    std::from_chars_result fast = std::from_chars(start, limit, *value, 10);
    if (fast.ec == std::errc()) {
        *end = fast.ptr;
        return true;
    }
    char rest[GCO_BUFFER_LEN + 1];
    copy_text_rest(start, limit, rest);
    char* slow_end = nullptr;
    errno = 0;
    *value = std::strtoll(rest, &slow_end, 10);
    *end = start + (slow_end - rest);
    return slow_end != rest && errno != ERANGE;
}

// Where the next text value begins when it follows at once on the line being read, after the
// separator of the value before it; null at the line's end. The short ways of the readers below
// take a plain number from there and leave every other case (a value on the next line, blanks,
// another form) to the general way, which text_value_start begins.
static inline const char* text_value_at_hand(const gco_file_stream* stream)
{
    int32_t pos = stream->pos;
    if (pos >= stream->limit) return nullptr;
    if (stream->bytes[pos] == ',') ++pos;
    return stream->bytes + pos;   // the line's end when the separator ended it: no number there
}

// The short way of the int readers: a plain int of at most nine digits (never out of range)
// at hand, ended as a value must end, into *value with the stream moved past it; false, the
// stream untouched, for anything else.
static inline bool take_plain_text_int(gco_file_stream* stream, int32_t* value)
{
    const int most_short_digits = 9;
    const char* start = text_value_at_hand(stream);
    if (!start) return false;
    long long v = 0;
    const char* end = nullptr;
    const int n_digits = parse_plain_text_integer(start, stream->bytes + stream->limit, &v, &end);
    if (n_digits == 0 || n_digits > most_short_digits || !text_value_ends_at(stream, end)) return false;
    stream->pos = static_cast<int32_t>(end - stream->bytes);
    *value = static_cast<int32_t>(v);
    return true;
}

static int get_text_long(gco_file_stream* stream, long long* value, const char* kind)
{
    if (text_value_start(stream) != 0) return -1;
    const char* start = stream->bytes + stream->pos;
    const char* end = nullptr;
    long long v = 0;
    if (!parse_text_integer(start, stream->bytes + stream->limit, &v, &end) || !text_value_ends_at(stream, end) ||
        v < INT32_MIN || v > INT32_MAX) {
        report_malformed_value(stream, kind);
        return -1;
    }
    stream->pos = static_cast<int32_t>(end - stream->bytes);
    *value = v;
    return 0;
}

// The plain real at `start` (see parse_gco_plain_real), ended as a value must end: true with
// the value in *value and its end in *end; false for any other form. The stream's pieces have
// the bytes past their end that the parse may load.
static inline bool parse_plain_text_real(const gco_file_stream* stream, const char* start, double* value,
                                         const char** end)
{
    const char* number_end = nullptr;
    double v = 0.0;
    if (!parse_gco_plain_real(start, &v, &number_end) || !text_value_ends_at(stream, number_end)) return false;
    *value = v;
    *end = number_end;
    return true;
}

// Parses the real at `start` to the same double and end as strtod: the plain form as above;
// from_chars rounds any other decimal number correctly as strtod does; every other form
// (a "+", hexadecimal, an infinity or NaN, a value out of range, a separator that does
// not end the number) is left to strtod itself.
static double parse_text_real(gco_file_stream* stream, const char* start, const char** end)
{
    double value = 0.0;
    if (parse_plain_text_real(stream, start, &value, end)) return value;
    const char* limit = stream->bytes + stream->limit;
    std::from_chars_result fast = std::from_chars(start, limit, value);
    if (fast.ec == std::errc() && std::isfinite(value) && text_value_ends_at(stream, fast.ptr)) {
        *end = fast.ptr;
        return value;
    }
    char rest[GCO_BUFFER_LEN + 1];
    copy_text_rest(start, limit, rest);
    char* slow_end = nullptr;
    value = std::strtod(rest, &slow_end);
    *end = start + (slow_end - rest);
    return value;
}

// ---- Reading: binary helpers ----

static int get_binary_bytes(gco_file_stream* stream, unsigned char* out, int n)
{
    if (stream->limit - stream->pos >= n) {   // the common case: all in the buffer
        std::memcpy(out, stream->bytes + stream->pos, static_cast<size_t>(n));
        stream->pos += n;
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (stream->pos >= stream->limit && refill_gco_buffer(stream) != 0) return -1;
        out[i] = static_cast<unsigned char>(stream->bytes[stream->pos++]);
    }
    return 0;
}

static uint32_t big_endian_u32(const unsigned char* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// ---- Reading: the value kinds ----

// get_gco_int's general way: a text number, or binary bytes split between two buffers.
static int get_int_value(gco_file_stream* stream, int32_t* value)
{
    if (stream->text_mode) {
        long long v = 0;
        if (get_text_long(stream, &v, "integer") != 0) return -1;
        *value = static_cast<int32_t>(v);
        return 0;
    }
    unsigned char b[4];
    if (get_binary_bytes(stream, b, 4) != 0) return -1;
    *value = static_cast<int32_t>(big_endian_u32(b));
    return 0;
}

static inline int read_int(gco_file_stream* stream, int32_t* value)
{
    if (const unsigned char* b = take_gco_binary_bytes(stream, 4)) {
        *value = static_cast<int32_t>(big_endian_u32(b));
        return 0;
    }
    if (stream->text_mode && take_plain_text_int(stream, value)) return 0;
    return get_int_value(stream, value);
}

int get_gco_int_general(gco_file_stream* stream, int32_t* value) { return read_int(stream, value); }

int get_gco_char_general(gco_file_stream* stream, char* value)
{
    if (const unsigned char* b = take_gco_binary_bytes(stream, 1)) {
        *value = static_cast<char>(*b);
        return 0;
    }
    if (stream->text_mode) {
        int32_t plain = 0;
        if (take_plain_text_int(stream, &plain)) {
            *value = static_cast<char>(static_cast<unsigned char>(plain & 0xff));
            return 0;
        }
        long long v = 0;
        if (get_text_long(stream, &v, "character") != 0) return -1;
        *value = static_cast<char>(static_cast<unsigned char>(v & 0xff));
        return 0;
    }
    unsigned char b = 0;
    if (get_binary_bytes(stream, &b, 1) != 0) return -1;
    *value = static_cast<char>(b);
    return 0;
}

int get_gco_double(gco_file_stream* stream, double* value)
{
    if (const unsigned char* b = take_gco_binary_bytes(stream, 8)) {
        const uint64_t bits = (uint64_t(big_endian_u32(b)) << 32) | big_endian_u32(b + 4);
        std::memcpy(value, &bits, sizeof bits);
        return 0;
    }
    if (stream->text_mode) {
        const char* start = text_value_at_hand(stream);
        const char* end = nullptr;
        double v = 0.0;
        if (start && parse_plain_text_real(stream, start, &v, &end)) {
            stream->pos = static_cast<int32_t>(end - stream->bytes);
            *value = v;
            return 0;
        }
        if (text_value_start(stream) != 0) return -1;
        start = stream->bytes + stream->pos;
        v = parse_text_real(stream, start, &end);
        if (end == start || !text_value_ends_at(stream, end)) {
            report_malformed_value(stream, "real");
            return -1;
        }
        stream->pos = static_cast<int32_t>(end - stream->bytes);
        *value = v;
        return 0;
    }
    unsigned char b[8];
    if (get_binary_bytes(stream, b, 8) != 0) return -1;
    uint64_t bits = (uint64_t(big_endian_u32(b)) << 32) | big_endian_u32(b + 4);
    std::memcpy(value, &bits, sizeof bits);
    return 0;
}

// Text form of a string: after the length, one "," and the characters, which begin on the
// next line when they did not fit on the length's line, and run over as many lines as needed.
static int get_text_string_chars(gco_file_stream* stream, int32_t length, char* text)
{
    bool skipped = false;
    if (stream->pos < stream->limit) {
        if (stream->bytes[stream->pos] != ',') return -1;
        ++stream->pos;
        skipped = true;
    }
    int32_t rest = stream->limit - stream->pos;
    if (length > rest || (length == 0 && rest <= 0)) {
        int result = refill_gco_buffer(stream);
        if (result != 0 && length > 0) return -1;
        if (result == 0 && !skipped) {
            // The length ended its line, so the separator opens the next one.
            if (stream->limit == 0 || stream->bytes[0] != ',') return -1;
            ++stream->pos;
        }
    }
    int32_t copied = 0;
    while (copied < length) {
        if (stream->pos >= stream->limit && refill_gco_buffer(stream) != 0) return -1;
        int32_t piece = stream->limit - stream->pos;
        if (piece > length - copied) piece = length - copied;
        std::memcpy(text + copied, stream->bytes + stream->pos, static_cast<size_t>(piece));
        copied += piece;
        stream->pos += piece;
    }
    return 0;
}

int get_gco_string(gco_file_stream* stream, char** text)
{
    *text = nullptr;
    int32_t length = 0;
    if (get_gco_int(stream, &length) != 0) return -1;
    return get_gco_string_chars(stream, length, text);
}

int get_gco_string_chars(gco_file_stream* stream, int32_t length, char** text)
{
    *text = nullptr;
    if (!gco_count_fits(stream, length, 1, 1)) {
        print_error_msg("Error - invalid string length %d in gco file %s\n", length, stream->path);
        return -1;
    }
    char* result = static_cast<char*>(gco_malloc(static_cast<size_t>(length) + 1));
    if (!result) return -1;
    int status = 0;
    if (stream->text_mode) {
        status = get_text_string_chars(stream, length, result);
    } else {
        status = get_binary_bytes(stream, reinterpret_cast<unsigned char*>(result), length);
    }
    if (status != 0) {
        std::free(result);
        return -1;
    }
    result[length] = '\0';
    *text = result;
    return 0;
}

int get_gco_marker(gco_file_stream* stream, int32_t* index)
{
    if (stream->text_mode) {
        // A frame begins a line; a separator before the marker is passed over.
        if (stream->pos < stream->limit && stream->bytes[stream->pos] == ',') ++stream->pos;
        while (stream->pos < stream->limit && stream->bytes[stream->pos] == ' ') ++stream->pos;
        if (stream->pos >= stream->limit && refill_gco_buffer(stream) != 0) return -1;
        while (stream->pos < stream->limit && stream->bytes[stream->pos] == ' ') ++stream->pos;
        if (stream->pos >= stream->limit || stream->bytes[stream->pos] != stream->marker) return -1;
        ++stream->pos;
        // The index follows the "#" directly.
        const char* start = stream->bytes + stream->pos;
        const char* end = nullptr;
        long long v = 0;
        if (!parse_text_integer(start, stream->bytes + stream->limit, &v, &end) || !text_value_ends_at(stream, end) ||
            v < INT32_MIN || v > INT32_MAX) {
            report_malformed_value(stream, "marker");
            return -1;
        }
        stream->pos = static_cast<int32_t>(end - stream->bytes);
        *index = static_cast<int32_t>(v);
        return 0;
    }
    unsigned char b[4];
    if (get_binary_bytes(stream, b, 4) != 0) return -1;
    if (b[0] == '#') b[0] = 0;
    *index = static_cast<int32_t>(big_endian_u32(b));
    return 0;
}

int get_gco_slot_ids(gco_file_stream* stream, gco_data* entry)
{
    int32_t he_id = 0, mark = 0;
    if (get_gco_int(stream, &he_id) != 0) return -1;
    entry->he_id = he_id;
    if (get_gco_int(stream, &mark) != 0) return -1;
    entry->mark = mark;
    return 0;
}

// Binary values of T (an int32_t or a double) decoded straight from the buffer as long as
// whole ones are there; a value split between two blocks goes through the single reader.
// Returns how many were taken (fewer than n at a value split across blocks).
template <class T>
static int32_t take_buffered_binary(gco_file_stream* stream, int32_t n, T* values)
{
    const int32_t size = static_cast<int32_t>(sizeof(T));
    int32_t held = (stream->limit - stream->pos) / size;
    int32_t take = held < n ? held : n;
    reverse_value_bytes(size, stream->bytes + stream->pos, reinterpret_cast<char*>(values), take);
    stream->pos += take * size;
    return take;
}

// Text reals of a run taken one after another from the line piece while each is a plain real
// that follows at once on the line; returns how many were taken (the stream past them). The
// value that stops the run (on the next line, or in another form) is left to the single reader,
// which takes it as it takes any value.
static inline int32_t take_plain_text_reals(gco_file_stream* stream, int32_t n, double* values)
{
    const char* bytes = stream->bytes;
    const int32_t limit = stream->limit;
    int32_t pos = stream->pos, taken = 0;
    while (taken < n && pos < limit) {
        const char* start = bytes + pos + (bytes[pos] == ',' ? 1 : 0);
        const char* end = nullptr;
        double value = 0.0;
        if (!parse_plain_text_real(stream, start, &value, &end)) break;
        values[taken++] = value;
        pos = static_cast<int32_t>(end - bytes);
    }
    stream->pos = pos;
    return taken;
}

int get_gco_doubles(gco_file_stream* stream, int32_t n, double* values)
{
    for (int32_t i = 0; i < n;) {
        i += stream->text_mode ? take_plain_text_reals(stream, n - i, values + i)
                               : take_buffered_binary(stream, n - i, values + i);
        if (i == n) break;
        if (get_gco_double(stream, &values[i]) != 0) return -1;
        ++i;
    }
    return 0;
}

int get_gco_ints(gco_file_stream* stream, int32_t n, int32_t* values)
{
    for (int32_t i = 0; i < n;) {
        if (!stream->text_mode) {
            i += take_buffered_binary(stream, n - i, values + i);
            if (i == n) break;
        }
        if (get_gco_int(stream, &values[i]) != 0) return -1;
        ++i;
    }
    return 0;
}

int get_gco_point(gco_file_stream* stream, double point[3]) { return get_gco_doubles(stream, 3, point); }
int get_gco_four_doubles(gco_file_stream* stream, double values[4]) { return get_gco_doubles(stream, 4, values); }
int get_gco_matrix(gco_file_stream* stream, double matrix[9]) { return get_gco_doubles(stream, 9, matrix); }

int get_gco_point_list(gco_file_stream* stream, int32_t* count, double** points)
{
    int32_t n = 0;
    if (get_gco_int(stream, &n) != 0) return -1;
    *count = n;
    if (n <= 0) return 0;
    if (!gco_count_fits(stream, n, 3, 24)) {
        print_error_msg("Error - invalid point count %d in gco file %s\n", n, stream->path);
        return -1;
    }
    double* list = static_cast<double*>(gco_malloc(sizeof(double) * 3 * static_cast<size_t>(n)));
    if (!list) return -1;
    if (get_gco_doubles(stream, 3 * n, list) != 0) {
        std::free(list);
        return -1;
    }
    *points = list;
    return 0;
}

// ---- Writing ----

// A number's text is made in place in the text line, after the separator, and only then
// measured against the 80-character rule: a text made elsewhere and copied in would be loaded
// before the formatter's stores reach the cache, a stall on every value. The line has room
// (GCO_WRITE_LINE_ROOM) for a separator and a whole real's text with the formatter's word
// stores past a full line.
static const int32_t TEXT_NUMBER_ROOM = GCO_REAL_TEXT_LEN;
static_assert(GCO_TEXT_LINE_LEN + 1 + TEXT_NUMBER_ROOM <= GCO_WRITE_LINE_ROOM, "a line has room for a number");

// Where the next number's characters go (TEXT_NUMBER_ROOM bytes of room): after a "," when the
// line holds values already. The "," is put there now; finish_text_number counts it.
static inline char* text_number_place(gco_file_stream* stream)
{
    char* at = stream->line + stream->pos;
    at[0] = ',';   // covered by the number when there is no separator
    return at + (stream->pos > 0 ? 1 : 0);
}

// The `n` characters made at text_number_place that do not fit on the line: the number goes on
// the next line; the separator ends this line when it has room for it, else it opens the next
// one. The number's text moves as TEXT_NUMBER_ROOM bytes, which the line holds both where it
// was made and where it goes. 0, or -1 when a write-out fails.
static int move_text_number_to_next_line(gco_file_stream* stream, int32_t n)
{
    const int32_t separator = stream->pos > 0 ? 1 : 0;
    char text[TEXT_NUMBER_ROOM];
    std::memcpy(text, stream->line + stream->pos + separator, TEXT_NUMBER_ROOM);
    char* at = nullptr;
    if (stream->pos < stream->limit) {
        stream->line[stream->pos++] = ',';
        if (end_gco_line(stream) != 0) return -1;
        at = stream->line;
    } else {
        if (end_gco_line(stream) != 0) return -1;
        stream->line[0] = ',';
        stream->pos = 1;
        at = stream->line + 1;
    }
    std::memcpy(at, text, TEXT_NUMBER_ROOM);
    stream->pos += n;
    return 0;
}

// Takes the `n` characters made at text_number_place into the line, as put_gco_bytes would
// put the separator and then the number under the 80-character rule (a number text is far
// shorter than a line and holds no CR or LF).
static inline int finish_text_number(gco_file_stream* stream, int32_t n)
{
    const int32_t separator = stream->pos > 0 ? 1 : 0;
    if (stream->pos + separator + n <= stream->limit) {
        stream->pos += separator + n;
        return 0;
    }
    return move_text_number_to_next_line(stream, n);
}

// The decimal text of `value` (an int, or a char as a signed decimal) in the text line.
static inline int put_text_integer(gco_file_stream* stream, int32_t value)
{
    char* at = text_number_place(stream);
    return finish_text_number(stream, static_cast<int32_t>(std::to_chars(at, at + TEXT_NUMBER_ROOM, value).ptr - at));
}

// The "%.16g" text of `value` in the text line.
static inline int put_text_real(gco_file_stream* stream, double value)
{
    return finish_text_number(stream, format_gco_real(value, text_number_place(stream)));
}

// The "%.16g" texts of n reals in the text line, the same bytes as n put_text_real calls: a
// line's worth formatted in one call, the stream brought up to date only where a number moves
// to the next line. 0, or -1 when a write-out fails.
static int put_text_reals(gco_file_stream* stream, int32_t n, const double* values)
{
    int32_t i = 0;
    for (;;) {
        int32_t next_length = 0;
        i += format_gco_real_line(values + i, n - i, stream->line, &stream->pos, stream->limit, &next_length);
        if (i >= n) return 0;
        if (move_text_number_to_next_line(stream, next_length) != 0) return -1;
        ++i;   // the value moved to the next line
    }
}

static inline void store_big_endian_32(char* at, uint32_t bits)
{
    bits = __builtin_bswap32(bits);
    std::memcpy(at, &bits, sizeof bits);
}

static inline void store_big_endian_64(char* at, uint64_t bits)
{
    bits = __builtin_bswap64(bits);
    std::memcpy(at, &bits, sizeof bits);
}

static inline uint64_t double_bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The low n (4 or 8) bytes of `bits`, most significant first; straight into the chunk while it
// has room, else through put_gco_bytes, which writes the chunk out.
static int put_big_endian(gco_file_stream* stream, uint64_t bits, int n)
{
    char* at = stream->line + stream->pos;
    if (stream->pos + n <= stream->limit) {
        if (n == 8) store_big_endian_64(at, bits);
        else store_big_endian_32(at, static_cast<uint32_t>(bits));
        stream->pos += n;
        return 0;
    }
    char spill[8];
    if (n == 8) store_big_endian_64(spill, bits);
    else store_big_endian_32(spill, static_cast<uint32_t>(bits));
    return put_gco_bytes(stream, spill, n);
}

int put_gco_int_general(gco_file_stream* stream, int32_t value)
{
    if (stream->text_mode) return put_text_integer(stream, value);
    return put_big_endian(stream, static_cast<uint32_t>(value), 4);
}

int put_gco_char_general(gco_file_stream* stream, char value)
{
    if (stream->text_mode) return put_text_integer(stream, static_cast<signed char>(value));
    if (stream->pos < stream->limit) {
        stream->line[stream->pos++] = value;
        return 0;
    }
    return put_gco_bytes(stream, &value, 1);
}

int put_gco_double_general(gco_file_stream* stream, double value)
{
    if (stream->text_mode) return put_text_real(stream, value);
    return put_big_endian(stream, double_bits(value), 8);
}

int put_gco_string(gco_file_stream* stream, char* text)
{
    char empty[1] = {'\0'};
    if (!text) text = empty;
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX)) return -1;
    if (put_gco_int(stream, static_cast<int32_t>(length)) != 0) return -1;
    if (stream->text_mode) {
        char comma = ',';
        if (put_gco_bytes(stream, &comma, 1) != 0) return -1;
    }
    return put_gco_bytes(stream, text, static_cast<int32_t>(length));
}

int put_gco_marker(gco_file_stream* stream, int32_t index)
{
    if (stream->text_mode) {
        char* at = text_number_place(stream);
        at[0] = stream->marker;
        char* end = std::to_chars(at + 1, at + TEXT_NUMBER_ROOM, index).ptr;
        return finish_text_number(stream, static_cast<int32_t>(end - at));
    }
    char bytes[4];
    store_big_endian_32(bytes, static_cast<uint32_t>(index));
    if (bytes[0] == 0) bytes[0] = '#';
    return put_gco_bytes(stream, bytes, 4);
}

// The binary form of n values of `size` bytes (4 or 8) each: whole runs stored straight into
// the chunk, a value that meets its end through the single writer, which writes it out.
template <class T>
static void put_binary_values(gco_file_stream* stream, int32_t n, const T* values, int* status)
{
    const int32_t size = static_cast<int32_t>(sizeof(T));
    for (int32_t i = 0; i < n;) {
        const int32_t room = (stream->limit - stream->pos) / size;
        if (room == 0) {
            if (put_big_endian(stream, sizeof(T) == 8 ? double_bits(values[i]) : static_cast<uint32_t>(values[i]), size)) {
                *status = -1;
                return;
            }
            ++i;
            continue;
        }
        const int32_t take = n - i < room ? n - i : room;
        reverse_value_bytes(size, reinterpret_cast<const char*>(values + i), stream->line + stream->pos, take);
        stream->pos += take * size;
        i += take;
    }
}

void put_gco_doubles(gco_file_stream* stream, int32_t n, const double* values, int* status)
{
    if (*status != 0 || n <= 0) return;
    if (!stream->text_mode) {
        put_binary_values(stream, n, values, status);
        return;
    }
    if (put_text_reals(stream, n, values) != 0) *status = -1;
}

void put_gco_ints(gco_file_stream* stream, int32_t n, const int32_t* values, int* status)
{
    if (*status != 0 || n <= 0) return;
    if (!stream->text_mode) {
        put_binary_values(stream, n, values, status);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        if (put_text_integer(stream, values[i]) != 0) {
            *status = -1;
            return;
        }
}

void put_gco_point(gco_file_stream* stream, const double point[3], int* status) { put_gco_doubles(stream, 3, point, status); }
void put_gco_matrix(gco_file_stream* stream, const double matrix[9], int* status) { put_gco_doubles(stream, 9, matrix, status); }
void put_gco_four_doubles(gco_file_stream* stream, const double values[4], int* status)
{
    put_gco_doubles(stream, 4, values, status);
}
