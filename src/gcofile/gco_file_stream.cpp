// Opening, closing and buffering of a GCO file stream: the magic, the chunked read with its
// text line pieces, the chunked write with its 80-character line rule.
// The value kinds built on top of it are in gco_values.cpp.
#include "gcofile/gco_file_stream.h"
#include "gcofile/gco_real_parse.h"

#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static const char GCO_TEXT_MAGIC[] = "QNC GCO ";
static const char GCO_BINARY_MAGIC[] = "qnc gco ";
static const int GCO_MAGIC_LEN = 8;
// A text piece is at most 82 bytes: 80 characters, CR and LF, with one to spare.
static const int GCO_LINE_PIECE_LEN = 82;
static_assert(GCO_LINE_PIECE_LEN + 1 + GCO_REAL_PARSE_OVERREAD <= GCO_BUFFER_LEN + 1,
              "a piece copied to the buffer has the bytes past it that the number readers load");
// Makes stdio hand reads of `file` straight to the system: the stream's chunk is the buffer
// (a stdio buffer would add a copy and, at the default size, a system call per page).
static void read_unbuffered(FILE* file)
{
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
}

static void set_stream_path(gco_file_stream* stream, const char* path)
{
    std::strncpy(stream->path, path, GCO_PATH_LEN - 1);
    stream->path[GCO_PATH_LEN - 1] = '\0';
}

// The first line feed among the n bytes at `at`, or null. A text line is short, so the search is
// inline: sixteen bytes at a time while they lie inside the n, the rest one by one (a library
// call per line costs more than the search).
static inline const char* find_line_feed(const char* at, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i line_feeds = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds));
        if (found) return at + i + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    for (; i < n; ++i)
        if (at[i] == '\n') return at + i;
    return nullptr;
}

// Moves the bytes of the chunk not yet handed out to its front and fills the rest from the
// file. 0, or -2 when the read fails with nothing read (the end of the file is not a failure).
static int fill_gco_chunk(gco_file_stream* stream)
{
    const int32_t kept = stream->chunk_len - stream->chunk_pos;
    if (kept > 0 && stream->chunk_pos > 0)
        std::memmove(stream->chunk, stream->chunk + stream->chunk_pos, static_cast<size_t>(kept));
    stream->chunk_pos = 0;
    stream->chunk_len = kept;
    size_t got = std::fread(stream->chunk + kept, 1, static_cast<size_t>(GCO_READ_CHUNK_LEN - kept), stream->file);
    if (got == 0 && std::ferror(stream->file)) return -2;
    stream->chunk_len = kept + static_cast<int32_t>(got);
    // The bytes a number reader may load past the last piece are set, whatever the chunk held.
    std::memset(stream->chunk + stream->chunk_len, 0, GCO_REAL_PARSE_OVERREAD);
    return 0;
}

int refill_gco_buffer(gco_file_stream* stream)
{
    int32_t held = stream->chunk_len - stream->chunk_pos;
    // A text piece is taken whole from the chunk: it is refilled while a piece could still
    // run past its end (nothing more comes at the end of the file).
    const int32_t want = stream->text_mode ? GCO_LINE_PIECE_LEN : 1;
    if (held < want && !std::feof(stream->file)) {
        if (fill_gco_chunk(stream) != 0) return -2;
        held = stream->chunk_len;
    }
    if (held <= 0) return std::ferror(stream->file) ? -2 : -1;
    const char* at = stream->chunk + stream->chunk_pos;
    stream->pos = 0;
    if (!stream->text_mode) {
        stream->bytes = at;
        stream->limit = held;
        stream->chunk_pos += held;
        stream->file_offset += held;
        return 0;
    }
    const int32_t piece = held < GCO_LINE_PIECE_LEN ? held : GCO_LINE_PIECE_LEN;
    const char* line_feed = find_line_feed(at, piece);
    if (!line_feed) {
        // An over-long line or a last line without its LF: the piece is copied so that a NUL
        // can end it.
        std::memcpy(stream->buffer, at, static_cast<size_t>(piece));
        stream->buffer[piece] = '\0';
        stream->bytes = stream->buffer;
        stream->limit = piece;
        stream->chunk_pos += piece;
        stream->file_offset += piece;
        return 0;
    }
    int32_t length = static_cast<int32_t>(line_feed - at);
    stream->chunk_pos += length + 1;
    stream->file_offset += length + 1;
    if (length > 0 && at[length - 1] == '\r') --length;
    stream->bytes = at;
    stream->limit = length;
    return 0;
}

// Copies what is left of `file` into a new unnamed temporary file, rewound; its byte count
// in *size. Null (nothing left open) when the copy cannot be made.
static FILE* spool_to_temporary_file(FILE* file, int64_t* size)
{
    FILE* copy = std::tmpfile();
    if (!copy) return nullptr;
    char buffer[65536];
    int64_t total = 0;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (std::fwrite(buffer, 1, n, copy) != n) {
            std::fclose(copy);
            return nullptr;
        }
        total += static_cast<int64_t>(n);
    }
    if (std::ferror(file) || std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0) {
        std::fclose(copy);
        return nullptr;
    }
    *size = total;
    return copy;
}

int open_gco_file_read(const char* path, gco_file_stream* stream)
{
    std::memset(stream, 0, sizeof *stream);
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    read_unbuffered(file);
    if (!file) {
        print_error_msg("Error - failure to open file %s for read access\n", path ? path : "");
        return -1;
    }
    char magic[GCO_MAGIC_LEN];
    if (std::fread(magic, 1, GCO_MAGIC_LEN, file) != static_cast<size_t>(GCO_MAGIC_LEN)) {
        print_error_msg("Error - failure to read header from file %s \n", path);
        std::fclose(file);
        return -1;
    }
    if (std::memcmp(magic, GCO_TEXT_MAGIC, GCO_MAGIC_LEN) == 0) {
        stream->text_mode = 1;
    } else if (std::memcmp(magic, GCO_BINARY_MAGIC, GCO_MAGIC_LEN) == 0) {
        stream->text_mode = 0;
    } else {
        print_error_msg("Error - failure to find gco header in file %s \n", path);
        std::fclose(file);
        return -1;
    }
    struct stat info;
    stream->file_size = (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) ? info.st_size : -1;
    if (stream->file_size < 0) {
        // A pipe or device has no size to check counts against: its data is first taken into
        // an unnamed temporary file (growing as it arrives), which is then read in its place.
        FILE* copy = spool_to_temporary_file(file, &stream->file_size);
        std::fclose(file);
        if (!copy) {
            print_error_msg("Error - failure to read file %s \n", path);
            return -1;
        }
        file = copy;
        stream->file_size += GCO_MAGIC_LEN;
    }
    stream->file_offset = GCO_MAGIC_LEN;
    stream->file = file;
    set_stream_path(stream, path);
    stream->marker = '#';
    stream->reserved = 0;
    stream->pos = 0;
    stream->bytes = stream->buffer;
    // The number readers may load a few bytes past a piece's end: the chunk has room for them.
    stream->chunk = static_cast<char*>(std::malloc(GCO_READ_CHUNK_LEN + GCO_REAL_PARSE_OVERREAD));
    if (!stream->chunk) {
        print_error_msg("Error - failure to read file %s \n", path);
        close_gco_file_read(stream);
        return -1;
    }
    if (refill_gco_buffer(stream) != 0) {
        close_gco_file_read(stream);
        return -1;
    }
    return 0;
}

int close_gco_file_read(gco_file_stream* stream)
{
    std::free(stream->chunk);
    stream->chunk = nullptr;
    stream->chunk_len = stream->chunk_pos = 0;
    stream->bytes = stream->buffer;
    stream->limit = stream->pos = 0;
    if (!stream->file) return 0;
    int result = std::fclose(stream->file);
    stream->file = nullptr;
    if (result != 0) {
        print_error_msg("Error in close of gco file\n");
        return -1;
    }
    return 0;
}

int open_gco_text_file(const char* path, FILE** file)
{
    const char* mode = std::getenv("QN_APPEND_TO_CONFIRM_FILE") ? "a" : "w";
    *file = std::fopen(path, mode);
    if (!*file) {
        // Reported straight to the progress file, not through a printer.
        if (progress_stream) {
            std::fprintf(progress_stream, "Error - failure to open text file for write access\n");
            std::fprintf(progress_stream, "File name %s\n", path);
            std::fflush(progress_stream);
        }
        return -1;
    }
    return 0;
}

// Writes n bytes of the chunk out to the file. 0, or -1 when the write fails.
static int write_out_bytes(gco_file_stream* stream, int32_t n)
{
    if (n <= 0) return 0;
    return std::fwrite(stream->chunk, 1, static_cast<size_t>(n), stream->file) == static_cast<size_t>(n) ? 0 : -1;
}

// Writes out the finished text lines of the chunk, whole chunk lengths of them while `all` is
// 0 (so that the file is written in the same aligned pieces as the binary form), every one
// when `all` is 1. What stays moves to the chunk's front, and the next line begins after it.
static int write_out_lines(gco_file_stream* stream, int all)
{
    const int32_t n = all ? stream->chunk_len : GCO_WRITE_CHUNK_LEN;
    const int result = write_out_bytes(stream, n);
    stream->chunk_len -= n;
    if (stream->chunk_len > 0) std::memmove(stream->chunk, stream->chunk + n, static_cast<size_t>(stream->chunk_len));
    stream->line = stream->chunk + stream->chunk_len;
    return result;
}

int open_gco_file_write(const char* path, int mode, gco_file_stream* stream)
{
    std::memset(stream, 0, sizeof *stream);
    if (!path) return -1;
    if (mode == 1) {
        if (open_gco_text_file(path, &stream->file) != 0) return -1;
        stream->text_mode = 1;
        stream->limit = GCO_TEXT_LINE_LEN;
    } else {
        stream->file = std::fopen(path, "wb");
        if (!stream->file) {
            print_error_msg("Error - failure to open binary file for write access\n");
            print_error_msg("File name %s\n", path);
            return -1;
        }
        stream->text_mode = 0;
        stream->limit = GCO_WRITE_CHUNK_LEN;
    }
    // The chunk gathers the bytes, so stdio hands each write-out straight to the system.
    std::setvbuf(stream->file, nullptr, _IONBF, 0);
    set_stream_path(stream, path);
    stream->pos = 0;
    stream->marker = '#';
    stream->reserved = 0;
    stream->file_size = -1;
    // Text lines run past the chunk length by up to a line's room before they go out.
    stream->chunk = static_cast<char*>(std::malloc(GCO_WRITE_CHUNK_LEN + GCO_WRITE_LINE_ROOM));
    stream->chunk_len = 0;
    stream->line = stream->chunk;
    char magic[GCO_MAGIC_LEN];
    std::memcpy(magic, stream->text_mode ? GCO_TEXT_MAGIC : GCO_BINARY_MAGIC, GCO_MAGIC_LEN);
    if (!stream->chunk || put_gco_bytes(stream, magic, GCO_MAGIC_LEN) != 0) {
        print_error_msg("Error - failure to write file header\n");
        std::free(stream->chunk);
        stream->chunk = stream->line = nullptr;
        std::fclose(stream->file);
        stream->file = nullptr;
        return -1;
    }
    return 0;
}

int end_gco_line(gco_file_stream* stream)
{
    if (stream->pos == 0) return 0;
    if (!stream->text_mode) {
        const int32_t n = stream->pos;
        stream->pos = 0;
        return write_out_bytes(stream, n);
    }
    stream->line[stream->pos] = '\n';
    stream->chunk_len += stream->pos + 1;
    stream->pos = 0;
    stream->line = stream->chunk + stream->chunk_len;
    if (stream->chunk_len >= GCO_WRITE_CHUNK_LEN) return write_out_lines(stream, 0);
    return 0;
}

int put_gco_bytes(gco_file_stream* stream, char* bytes, int32_t n)
{
    if (n <= 0) return 0;
    if (stream->text_mode) {
        for (int32_t i = 0; i < n; ++i)
            if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = ' ';
        if (stream->pos > 0 && stream->pos + n > stream->limit && end_gco_line(stream) != 0) return -1;
    }
    if (stream->pos + n <= stream->limit) {
        std::memcpy(stream->line + stream->pos, bytes, static_cast<size_t>(n));
        stream->pos += n;
        return 0;
    }
    // Longer than the room: fill the line or chunk, write it out, go on with the rest.
    int32_t done = 0;
    while (done < n) {
        if (stream->pos >= stream->limit && end_gco_line(stream) != 0) return -1;
        int32_t room = stream->limit - stream->pos;
        int32_t piece = n - done < room ? n - done : room;
        std::memcpy(stream->line + stream->pos, bytes + done, static_cast<size_t>(piece));
        stream->pos += piece;
        done += piece;
    }
    return 0;
}

int close_gco_file_write(gco_file_stream* stream)
{
    if (!stream->file) return 0;
    // A failed write-out here sets the file's error flag, which the check below sees.
    end_gco_line(stream);
    if (stream->text_mode) write_out_lines(stream, 1);
    std::free(stream->chunk);
    stream->chunk = stream->line = nullptr;
    bool failed = std::ferror(stream->file) != 0;
    if (std::fclose(stream->file) != 0) failed = true;
    stream->file = nullptr;
    if (failed) {
        print_error_msg("Error in close of gco file\n");
        return -1;
    }
    return 0;
}
