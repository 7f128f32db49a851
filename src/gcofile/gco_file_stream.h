// The GCO file stream: the state of one GCO file being read or written, and the value
// kinds every other part of the file is built from (int, short, ushort, char, double,
// string, point, matrix and the entity marker), each in its text and binary form.
// Text files are lines of at most 80 characters with "," between values; binary files
// are one continuous big-endian byte stream.
#pragma once

#include <cstdint>
#include <cstdio>

struct gco_data;

enum {
    GCO_PATH_LEN = 256,
    GCO_BUFFER_LEN = 800,
    GCO_TEXT_LINE_LEN = 80,     // longest line the writer produces
    GCO_READ_CHUNK_LEN = 1 << 18,  // bytes per read from the file
    GCO_WRITE_CHUNK_LEN = 1 << 18, // bytes the writer gathers before writing them out
    // Room past the start of a text line that the writer may use: the 80 characters, the
    // separator and line feed, and a number's text made in place with its word stores.
    GCO_WRITE_LINE_ROOM = 160
};

struct gco_file_stream {
    char path[GCO_PATH_LEN];   // the path opened, at most 255 characters of it
    int32_t text_mode;         // 1 text encoding, 0 binary encoding
    FILE* file;
    char buffer[GCO_BUFFER_LEN + 1];  // reader: an over-long text line piece, NUL-terminated (far
                                      // shorter than the buffer, which holds the bytes past it)
    int32_t limit;   // writer: line capacity (text) or chunk size (binary); reader: bytes held at `bytes`
    int32_t pos;     // writer: bytes of the line or run at `line`; reader: next unread byte at `bytes`
    char marker;     // '#', the character that opens an entity marker
    int32_t reserved;
    // Reader only: size of the file and bytes taken from it so far (a pipe is first copied
    // to a temporary file, so the size is always known),
    // so that counts read from the file can be checked against what is left of it.
    int64_t file_size;
    int64_t file_offset;
    // Reader only: the bytes `pos` and `limit` index, a place in `chunk` or `buffer`. The file
    // is read in large chunks, and lines and values are taken from the chunk where they lie.
    const char* bytes;
    char* chunk;         // GCO_READ_CHUNK_LEN (reader) or GCO_WRITE_CHUNK_LEN + GCO_WRITE_LINE_ROOM (writer) bytes, owned
    int32_t chunk_len;   // reader: bytes held in chunk; writer: bytes of finished text lines in it
    int32_t chunk_pos;   // reader: first byte of chunk not yet handed out
    // Writer only: where the text line or the run of binary bytes being made begins, in
    // `chunk`. Lines gather in the chunk and are written out when it fills; a binary run is
    // the whole chunk.
    char* line;
};

// ---- Reading ----

// Opens `path` for reading, checks the magic ("QNC GCO " text, "qnc gco " binary) and
// fills the first buffer. 0 on success; -1 (reported) when the file cannot be opened,
// has no valid magic or ends right after it.
int open_gco_file_read(const char* path, gco_file_stream* stream);

// Next piece of a text line or the next bytes of a binary file into `bytes` and `limit`:
// 0, -1 at end of file, -2 on a read error. A text piece is at most 82 bytes, ended by a
// LF, which is not part of it, nor is a CR before the LF; the byte after a piece is a NUL,
// CR or LF, so that a number never runs past it, and GCO_REAL_PARSE_OVERREAD bytes past that
// can be loaded. What a refill hands out stays valid until the next refill.
int refill_gco_buffer(gco_file_stream* stream);

// Value readers: 0 on success, -1 when the value is missing or malformed (a malformed
// text number is reported). A failed read leaves the target unchanged.
inline int get_gco_int(gco_file_stream* stream, int32_t* value);
inline int get_gco_char(gco_file_stream* stream, char* value);
int get_gco_double(gco_file_stream* stream, double* value);
inline int get_gco_short(gco_file_stream* stream, int16_t* value);    // an int kept in 16 bits
inline int get_gco_ushort(gco_file_stream* stream, uint16_t* value);  // an int kept in 16 bits

// The int, char and double writers' general way (a text value, or binary bytes when the run
// being made is full): the writers themselves, which put a binary value that fits in the run
// inline first, a call per value being a good part of a binary write.
int put_gco_int_general(gco_file_stream* stream, int32_t value);
int put_gco_char_general(gco_file_stream* stream, char value);
int put_gco_double_general(gco_file_stream* stream, double value);

// The int and char readers' general way (a text value, or binary bytes split between two
// reads): get_gco_int and get_gco_char themselves, which take a binary value lying whole in
// the buffer inline first, a call per value being a good part of a binary read.
int get_gco_int_general(gco_file_stream* stream, int32_t* value);
int get_gco_char_general(gco_file_stream* stream, char* value);

// Reads a string into a new NUL-terminated text owned by the caller. -1 (text null) when
// the length is negative or larger than what is left of the file, or the text is cut short.
int get_gco_string(gco_file_stream* stream, char** text);
// The characters of a string whose length was read already (as an int), for readers that
// must tell a length from another value first.
int get_gco_string_chars(gco_file_stream* stream, int32_t length, char** text);

// Reads an entity marker into `index`. 0 or -1.
int get_gco_marker(gco_file_stream* stream, int32_t* index);

// Two ints into the entry's he_id and mark. 0 or the first failure.
int get_gco_slot_ids(gco_file_stream* stream, gco_data* entry);

// Three, four or nine doubles in memory order; reading stops at the first failure.
int get_gco_point(gco_file_stream* stream, double point[3]);
int get_gco_four_doubles(gco_file_stream* stream, double values[4]);
int get_gco_matrix(gco_file_stream* stream, double matrix[9]);
// n doubles in order (n >= 0); 0 or -1.
int get_gco_doubles(gco_file_stream* stream, int32_t n, double* values);
// n ints in order (n >= 0); 0 or -1.
int get_gco_ints(gco_file_stream* stream, int32_t n, int32_t* values);

// Reads an int count n and, when n > 0, n points into a new array of 3 x n doubles owned
// by the caller (`points` untouched when n <= 0). 0; -1 when the count or a point cannot
// be read, the count is larger than what is left of the file, or the array cannot be made.
int get_gco_point_list(gco_file_stream* stream, int32_t* count, double** points);

// 1 when `count` items, each taking at least `text_bytes` characters in a text file or
// `binary_bytes` bytes in a binary one, can still follow in the file; 0 for a negative
// count or one the rest of the file cannot hold. Guards every allocation sized by the file.
inline int gco_count_fits(const gco_file_stream* stream, int64_t count, int text_bytes, int binary_bytes);

// Closes a stream opened for reading. 0, or -1 with "Error in close of gco file\n".
int close_gco_file_read(gco_file_stream* stream);

// ---- Writing ----

// Creates `path` for writing, mode 1 text and any other value binary, and puts the magic
// into the buffer. 0, or -1 (reported; nothing left open) when the file cannot be made.
int open_gco_file_write(const char* path, int mode, gco_file_stream* stream);

// The text-mode open: "w", or "a" when QN_APPEND_TO_CONFIRM_FILE is set. 0 or -1 (reported
// straight to the progress file).
int open_gco_text_file(const char* path, FILE** file);

// Appends n raw bytes through the buffer, ending lines (text) or writing out the chunk
// (binary) as it fills. In text mode every CR or LF among the bytes is replaced
// by a blank in the caller's bytes themselves. 0 or -1.
int put_gco_bytes(gco_file_stream* stream, char* bytes, int32_t n);

// Value writers: 0 or -1 on a failed write-out.
inline int put_gco_int(gco_file_stream* stream, int32_t value);
inline int put_gco_short(gco_file_stream* stream, int16_t value);
inline int put_gco_ushort(gco_file_stream* stream, uint16_t value);
inline int put_gco_char(gco_file_stream* stream, char value);
inline int put_gco_double(gco_file_stream* stream, double value);
int put_gco_string(gco_file_stream* stream, char* text);   // a null text is written as ""
int put_gco_marker(gco_file_stream* stream, int32_t index);

// Write their doubles only while *status is 0 and leave the first failure in it.
void put_gco_point(gco_file_stream* stream, const double point[3], int* status);
void put_gco_matrix(gco_file_stream* stream, const double matrix[9], int* status);
void put_gco_four_doubles(gco_file_stream* stream, const double values[4], int* status);
// n values in order (nothing for n <= 0), the same bytes as n single writes.
void put_gco_doubles(gco_file_stream* stream, int32_t n, const double* values, int* status);
void put_gco_ints(gco_file_stream* stream, int32_t n, const int32_t* values, int* status);

// Ends the text line being made with "\n" (written out with the others when the chunk
// fills), or writes out the binary bytes held. 0, or -1 when a write-out fails.
int end_gco_line(gco_file_stream* stream);

// Writes out the buffer and closes the file. 0, or -1 with "Error in close of gco file\n".
int close_gco_file_write(gco_file_stream* stream);

// ---- Inline short ways of the binary int readers ----

// The next n bytes of a binary file when they lie whole in the buffer, taken; null in a text
// file or when they do not.
inline const unsigned char* take_gco_binary_bytes(gco_file_stream* stream, int n)
{
    if (stream->text_mode || stream->limit - stream->pos < n) return nullptr;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(stream->bytes + stream->pos);
    stream->pos += n;
    return at;
}

inline int get_gco_int(gco_file_stream* stream, int32_t* value)
{
    if (const unsigned char* b = take_gco_binary_bytes(stream, 4)) {
        *value = static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                                      uint32_t(b[3]));
        return 0;
    }
    return get_gco_int_general(stream, value);
}

inline int get_gco_char(gco_file_stream* stream, char* value)
{
    if (const unsigned char* b = take_gco_binary_bytes(stream, 1)) {
        *value = static_cast<char>(*b);
        return 0;
    }
    return get_gco_char_general(stream, value);
}

inline int get_gco_short(gco_file_stream* stream, int16_t* value)
{
    int32_t v = 0;
    if (get_gco_int(stream, &v) != 0) return -1;
    *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xffff));
    return 0;
}

inline int get_gco_ushort(gco_file_stream* stream, uint16_t* value)
{
    int32_t v = 0;
    if (get_gco_int(stream, &v) != 0) return -1;
    *value = static_cast<uint16_t>(v & 0xffff);
    return 0;
}

// ---- Inline short ways of the binary writers ----

// Room for the next n bytes of a binary file in the run being made, taken; null in a text file
// or when the run has not that much room left.
inline char* take_gco_binary_room(gco_file_stream* stream, int n)
{
    if (stream->text_mode || stream->limit - stream->pos < n) return nullptr;
    char* at = stream->line + stream->pos;
    stream->pos += n;
    return at;
}

inline void store_gco_big_endian(char* at, uint64_t bits, int n)
{
    for (int i = 0; i < n; ++i) at[i] = static_cast<char>((bits >> (8 * (n - 1 - i))) & 0xff);
}

inline int put_gco_int(gco_file_stream* stream, int32_t value)
{
    if (char* at = take_gco_binary_room(stream, 4)) {
        store_gco_big_endian(at, static_cast<uint32_t>(value), 4);
        return 0;
    }
    return put_gco_int_general(stream, value);
}

inline int put_gco_short(gco_file_stream* stream, int16_t value) { return put_gco_int(stream, value); }

inline int put_gco_ushort(gco_file_stream* stream, uint16_t value) { return put_gco_int(stream, value); }

inline int put_gco_char(gco_file_stream* stream, char value)
{
    if (char* at = take_gco_binary_room(stream, 1)) {
        *at = value;
        return 0;
    }
    return put_gco_char_general(stream, value);
}

inline int put_gco_double(gco_file_stream* stream, double value)
{
    if (char* at = take_gco_binary_room(stream, 8)) {
        uint64_t bits = 0;
        __builtin_memcpy(&bits, &value, sizeof bits);
        store_gco_big_endian(at, bits, 8);
        return 0;
    }
    return put_gco_double_general(stream, value);
}

// ---- The inline check of counts read from the file ----

inline int gco_count_fits(const gco_file_stream* stream, int64_t count, int text_bytes, int binary_bytes)
{
    if (count < 0) return 0;
    if (stream->file_size < 0) return 1;   // not a regular file: nothing to measure against
    int64_t left = stream->file_size - stream->file_offset + (stream->limit - stream->pos);
    if (left < 0) left = 0;
    const int64_t each = stream->text_mode ? text_bytes : binary_bytes;
    if (each <= 0) return 1;
    // count <= left / each, without the division: the product is exact in 128 bits.
    return static_cast<unsigned __int128>(count) * static_cast<uint64_t>(each) <= static_cast<uint64_t>(left) ? 1 : 0;
}
