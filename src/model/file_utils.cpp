// File, path and text utilities: text edits and tests, splitting into string lists,
// file and folder operations, temporary folders, the part search path, external files
// and UTF-8 conversions.
#include "model/file_utils.h"

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/os/os_system.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

// Longest current directory kept, as the rest of the driver expects.
static const size_t CURRENT_DIRECTORY_MAX = 1023;
// Room added to the temporary folder of `get_any_temp_dir` for a caller's file name.
static const size_t ANY_TEMP_DIR_ROOM = 127;
// Longest piece of one line kept by `read_file_lines`.
static const int FILE_LINE_PIECE = 1023;
// Growth step of the search-path list.
static const int SEARCH_PATH_STEP = 10;

static bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// ---------------------------------------------------------------------------------------
// Texts

int read_text_line(FILE* file, std::string* line)
{
    // Cleared before reading, so at the end of the file the caller gets an empty line and not the
    // previous one.
    line->clear();
    int c;
    // Tells an empty line from the end of the file: a lone newline returns 1 with empty text,
    // while an immediate EOF returns 0.
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Null bytes are dropped, so the C text of the line is as long as the string. A carriage
        // return is kept; the newline is not stored.
        if (c != '\0') line->push_back(static_cast<char>(c));
    }
    return any ? 1 : 0;
}

// Works even when `to` is the terminator: the scan steps past each byte it has written, so it
// still runs to the original end.
int replace_char(char* text, char from, char to)
{
    if (!text) return 0;
    for (; *text; ++text)
        if (*text == from) *text = to;
    return 1;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay as they are.
int to_lower_in_place(char* text)
{
    if (!text) return 0;
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    return 1;
}

int strip_control_chars(char* text)
{
    if (!text) return 0;
    // The write position never passes the read position, so the text can be compacted within its
    // own storage. Tabs and newlines are removed as well.
    char* kept = text;
    for (const char* read = text; *read; ++read) {
        unsigned char byte = static_cast<unsigned char>(*read);
        if (byte >= 32 && byte < 128) *kept++ = *read;
    }
    *kept = '\0';
    return 1;
}

int strip_file_extension(char** text)
{
    if (!text || !*text) return 0;
    char* dot = std::strrchr(*text, '.');
    if (dot) *dot = '\0';
    return 0;
}

// Tells only equal (0) from different (1), not which text sorts first. Case is folded for ASCII
// letters alone.
static int compare_nocase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        char ca = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char cb = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (ca != cb) return 1;
        // Both bytes are equal here, so one test finds the end of both texts and stops before
        // reading past them.
        if (ca == '\0') return 0;
    }
    return 0;
}

// A null text equals nothing, not even another null. Comparing the lengths first rules out a text
// that merely begins with the other.
int str_equal_nocase(const char* a, const char* b)
{
    if (!a || !b) return 0;
    size_t n = std::strlen(a);
    if (n != std::strlen(b)) return 0;
    return compare_nocase(a, b, n) == 0 ? 1 : 0;
}

int str_ends_with(const char* text, const char* suffix, int exact)
{
    if (!text || !suffix) return 0;
    size_t text_length = std::strlen(text);
    size_t suffix_length = std::strlen(suffix);
    // The suffix must be shorter than the text, so ".prt" does not end with ".prt" but "a.prt"
    // does. An empty suffix matches any non-empty text.
    if (suffix_length >= text_length) return 0;
    const char* tail = text + text_length - suffix_length;
    if (exact) return std::strcmp(tail, suffix) == 0 ? 1 : 0;
    return compare_nocase(tail, suffix, suffix_length) == 0 ? 1 : 0;
}

int str_contains(const char* text, const char* part)
{
    // An empty `text` contains nothing, while an empty `part` is found in any non-empty text,
    // since `strstr` then returns its start.
    if (!text || !part || text[0] == '\0') return 0;
    return std::strstr(text, part) ? 1 : 0;
}

// Holds the latest result of `slice_text_for_width`. The next call overwrites it, so a caller must
// copy a slice it wants to keep, and threads must not share the function.
static std::string slice_buffer;

const char* slice_text_for_width(const char* text, int offset, int width, const char* fallback)
{
    // At least two characters must remain from `offset` on. With "abcdef", offset 2 and width 3
    // give "cde" and a newline; offset 4 gives "ef" and a newline; offset 5 gives the fallback.
    if (text && width > 0 && offset >= 0 && static_cast<size_t>(offset) + 1 < std::strlen(text)) {
        slice_buffer.assign(text + offset, std::min(static_cast<size_t>(width), std::strlen(text + offset)));
        // Only a slice gets the newline; the fallback is returned as passed, or as empty text when
        // it is null.
        slice_buffer += '\n';
    } else {
        slice_buffer = fallback ? fallback : "";
    }
    return slice_buffer.c_str();
}

const char* get_file_name_part(const char* path)
{
    if (!path) return nullptr;
    const char* separator = std::strrchr(path, '\\');
    if (!separator) separator = std::strrchr(path, '/');
    // Null means there is no name to take apart from the path: it has no separator, or ends in
    // one. `locate_external_file` then uses the whole path.
    if (!separator || separator[1] == '\0') return nullptr;
    return separator + 1;
}

// Splits `text` at every byte for which `is_separator` holds, adding the non-empty
// fields with only the printable ASCII characters kept.
template <typename Separator_Test>
static int split_printable_fields(const char* text, Generic_Str_List* list, Separator_Test is_separator)
{
    if (!list) return 0;
    list->clear();
    if (!text) return 0;
    std::string field;
    // The loop has no end condition because the terminator must first pass through the body, where
    // it closes the last field.
    for (const char* c = text;; ++c) {
        if (*c == '\0' || is_separator(*c)) {
            // A field made up only of dropped characters is empty by now and is not added, just
            // like the gap between two adjacent separators.
            if (!field.empty()) list->append(field.c_str());
            field.clear();
            if (*c == '\0') break;
        } else if (*c >= 32 && *c <= 126) {
            field += *c;
        }
    }
    return list->count();
}

int split_text_by_char(const char* text, Generic_Str_List* list, char separator)
{
    // The separator is tested before the printable filter, so a tab or another control character
    // can also serve as one.
    return split_printable_fields(text, list, [separator](char c) { return c == separator; });
}

int split_path_components(const char* path, Generic_Str_List* list)
{
    // Empty components vanish: "/usr//lib/" gives "usr" and "lib", so the list does not show
    // whether the path was absolute.
    return split_printable_fields(path, list, is_path_separator);
}

// Splits at newlines only and, unlike `split_text_by_char`, keeps each other byte unchanged,
// including carriage returns and non-ASCII characters.
int split_string_to_list(const char* text, Generic_Str_List* list)
{
    if (!list) return 0;
    list->clear();
    if (!text) return 0;
    const char* start = text;
    for (const char* c = text;; ++c) {
        if (*c == '\n' || *c == '\0') {
            // Blank lines are skipped: "a\n\nb" gives two entries. The temporary string supplies
            // the terminator that the piece lacks inside `text`.
            if (c > start) list->append(std::string(start, static_cast<size_t>(c - start)).c_str());
            if (*c == '\0') break;
            start = c + 1;
        }
    }
    return list->count();
}

int is_ascii_string(const char* text)
{
    // Null counts as ASCII, as does an empty text.
    if (!text) return 1;
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 128) return 0;
    return 1;
}

int is_valid_utf8(const char* text)
{
    if (!text) return 1;
    const unsigned char* byte = reinterpret_cast<const unsigned char*>(text);
    while (*byte) {
        // The lead byte sets how many continuation bytes, each from 128 to 191, must follow. For
        // 195 169 the lead asks for one, and 169 is in range; 195 65 fails.
        int continuation = 0;
        if (*byte >= 240) continuation = 3;
        else if (*byte >= 224) continuation = 2;
        else if (*byte >= 192) continuation = 1;
        else if (*byte >= 128) return 0;   // a continuation byte where a sequence starts
        ++byte;
        // A sequence cut off by the end of the text fails on the terminator, so the scan does not
        // run beyond it.
        for (int i = 0; i < continuation; ++i, ++byte)
            if (*byte < 128 || *byte > 191) return 0;   // the terminator included
    }
    return 1;
}

int check_utf8_encoded(const char* text) { return is_valid_utf8(text); }

char* convert_to_utf8(const char* text) { return latin1_to_utf8(text); }

// The caller supplies the sequence length in `count`; the bytes themselves are not checked, so
// they should already be valid UTF-8. For an invalid count `*code` is left untouched.
int utf8_to_unicode(const unsigned char* bytes, int count, uint16_t* code)
{
    unsigned value = 0;
    switch (count) {
    case 1: value = bytes[0]; break;
    // Removing the marker bits leaves the payload: for C3 A9 this is 3 * 64 + 41 = 233.
    case 2: value = ((bytes[0] - 0xC0u) << 6) + (bytes[1] - 0x80u); break;
    case 3: value = ((bytes[0] - 0xE0u) << 12) + ((bytes[1] - 0x80u) << 6) + (bytes[2] - 0x80u); break;
    case 4: value = ((bytes[1] - 0x80u) << 12) + ((bytes[2] - 0x80u) << 6) + (bytes[3] - 0x80u); break;
    default:
        print_error_msg("Error - Invalid nbyte value %d for UTF8 to unicode conversion\n", count);
        return -1;
    }
    *code = static_cast<uint16_t>(value & 0xFFFFu);
    if (debug_on) std::printf(" Unicode out = %d %x\n", *code, *code);
    return 0;
}

// Encodes zero-terminated 16-bit codes as UTF-8 into the caller's buffer. Its size is not checked:
// it needs up to three bytes per code, plus one for the terminator.
int utf8_string_to_unicode(const uint16_t* codes, char** buffer)
{
    if (!buffer) return 0;
    // With no codes the caller's pointer is set to null and its buffer is not freed, so the caller
    // needs another pointer to it.
    if (!codes) {
        *buffer = nullptr;
        return 0;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(*buffer);
    int n = 0;
    for (; *codes; ++codes) {
        unsigned code = *codes;
        if (code <= 0x7F) {
            out[n++] = static_cast<unsigned char>(code);
        } else if (code <= 0x7FF) {
            // Inverse of the two-byte case in `utf8_to_unicode`: 233 gives 0xC0 | 3 = 195, then
            // 0x80 | 41 = 169.
            out[n++] = static_cast<unsigned char>(0xC0 | (code >> 6));
            out[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else {
            out[n++] = static_cast<unsigned char>(0xE0 | (code >> 12));
            out[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
    }
    out[n] = '\0';
    // The length in bytes, not in characters, and without the terminator.
    return n;
}

// ---------------------------------------------------------------------------------------
// Files and folders

int file_exists(const char* path)
{
    if (!path) return 0;
    // Tests by opening for reading, so a file that exists but may not be read counts as missing.
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

long long get_file_size(const char* path)
{
    struct stat status;
    // A null or missing path gives 0, the same as an empty file; `read_file_lines` relies on this
    // to turn away all three.
    if (!path || stat(path, &status) != 0) return 0;
    return static_cast<long long>(status.st_size);
}

static bool names_directory(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

int is_directory(const char* path)
{
    if (!path || path[0] == '\0') return 0;
    // Trailing separators are cut from a copy, "/tmp//" becoming "/tmp", but one character is
    // always left so that the root "/" survives.
    std::string trimmed = path;
    while (trimmed.size() > 1 && is_path_separator(trimmed.back())) trimmed.pop_back();
    if (names_directory(trimmed.c_str())) return 1;
    // Tries the text as given too, because a trailing backslash can be a real part of a name on
    // POSIX systems.
    return names_directory(path) ? 1 : 0;
}

int is_drive_spec(const char* text)
{
    if (!text) return 0;
    return std::strlen(text) == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

int ensure_directory(const char* path)
{
    if (!path) return 0;
    // Returns 0 for a folder that is already there, the same as for a failure; 1 means it was
    // absent before and exists now.
    if (is_directory(path)) return 0;
    // Creates the last level only, so the parent must exist. The outcome is read from the
    // `is_directory` test that follows, not from this call.
    mkdir(path, 0777);
    return is_directory(path) ? 1 : 0;
}

Generic_Str get_current_directory()
{
    char folder[CURRENT_DIRECTORY_MAX + 1];
    Generic_Str result;
    // Fails when the path and its terminator do not fit the buffer, and the caller then gets an
    // empty text.
    if (!getcwd(folder, sizeof folder)) return result;
    result.append(folder);
    // The closing "/" lets a caller append a file name directly.
    result.append("/");
    return result;
}

int copy_file_shell(const char* source, const char* target)
{
    if (!source || !target || !file_exists(source)) return 0;
    // Passing an error code makes file system failures come back in it rather than as exceptions.
    std::error_code failure;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, failure);
    return file_exists(target);
}

int move_file_shell(const char* source, const char* target)
{
    if (!source || !target || !file_exists(source)) return 0;
    std::error_code failure;
    fs::rename(source, target, failure);
    if (failure) {
        // Across file systems a rename fails: copy, then remove the source.
        failure.clear();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, failure);
        // The source is removed only after a copy without error, so a failed move across file
        // systems does not lose it.
        if (!failure) fs::remove(source, failure);
    }
    return file_exists(target);
}

int remove_directory_tree(const char* folder)
{
    if (!folder || !is_directory(folder)) return 0;
    std::error_code failure;
    fs::remove_all(folder, failure);
    // Success is judged by the folder being gone. A null path, or one that is not a folder, has
    // already returned 0.
    return is_directory(folder) ? 0 : 1;
}

// Entries are added to whatever the list already holds, in the order of `readdir`, including "."
// and "..". With a null list this only tests whether the folder can be opened.
int list_directory(const char* folder, Generic_Str_List* list)
{
    DIR* directory = folder ? opendir(folder) : nullptr;
    if (!directory) {
        std::printf("ERROR : Unable to open Directory [%s]\n", folder ? folder : "");
        return 0;
    }
    while (const struct dirent* entry = readdir(directory)) {
        if (list) list->append(entry->d_name);
    }
    closedir(directory);
    return 1;
}

int read_file_lines(const char* path, Generic_Str_Block_List* list)
{
    if (!list) return 0;
    list->clear();
    if (get_file_size(path) <= 0) return 0;
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    // One read takes at most 1022 characters, newline included. A line of 1500 characters and its
    // newline thus becomes two entries, of 1022 and 479, and the newline stays in the second.
    char piece[FILE_LINE_PIECE];
    while (std::fgets(piece, sizeof piece, file)) list->add(piece);
    std::fclose(file);
    return list->count();
}

// ---------------------------------------------------------------------------------------
// Temporary folders

int get_temp_dir(char* buffer, size_t size)
{
    if (!buffer || size == 0) return -1;
    // Set first, so a caller that ignores the -1 for a buffer that is too small finds an empty
    // text.
    buffer[0] = '\0';
    const char* folder = OS_DEFAULT_TEMP_DIR;
    for (const char* variable : {"QNC_TEMP_DIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        // Values of fewer than two characters are passed over and the next variable is tried, so
        // an empty one or a bare "/" is not used.
        if (value && std::strlen(value) >= 2) {
            folder = value;
            break;
        }
    }
    size_t n = std::strlen(folder);
    bool add_separator = folder[n - 1] != '/';
    // Counts the folder, the "/" if it must be added, and the terminator: "/tmp" needs 4 + 1 + 1 =
    // 6 bytes.
    if (n + (add_separator ? 1 : 0) + 1 > size) return -1;
    std::memcpy(buffer, folder, n);
    if (add_separator) buffer[n++] = '/';
    buffer[n] = '\0';
    return 0;
}

char* get_any_temp_dir()
{
    const char* folder = OS_DEFAULT_TEMP_DIR;
    for (const char* variable : {"QN_TEMP_DIR", "QNC_TEMP_DIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value) {
            folder = value;
            break;
        }
    }
    size_t n = std::strlen(folder);
    // The caller owns the result and may append up to 127 characters in place. No separator is
    // added, so the caller must supply one where needed.
    char* result = static_cast<char*>(std::malloc(n + ANY_TEMP_DIR_ROOM + 1));
    if (result) std::memcpy(result, folder, n + 1);
    return result;
}

// Filled by the first successful lookup and kept for the rest of the run, so later changes to the
// environment have no effect and returned pointers stay valid.
static std::string cached_temp_dir;

const char* get_cached_temp_dir()
{
    if (!cached_temp_dir.empty()) return cached_temp_dir.c_str();
    for (const char* variable : {"QNC_TEMP_DIR", "QN_TEMP_DIR", "QN_TMP_DIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value && value[0] != '\0') {
            cached_temp_dir = value;
            return cached_temp_dir.c_str();
        }
    }
    // Only the default is checked to exist; a folder from the environment is taken as it stands. A
    // null result is not cached, so the next call searches again.
    if (!is_directory(OS_DEFAULT_TEMP_DIR)) return nullptr;
    cached_temp_dir = OS_DEFAULT_TEMP_DIR;
    return cached_temp_dir.c_str();
}

// 1 when `name` could lead a path out of the folder it is joined to.
static bool name_leaves_folder(const char* name)
{
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return true;
    return std::strcmp(name, "..") == 0;
}

char* make_numbered_dir(const char* name)
{
    const char* folder = get_cached_temp_dir();
    if (!folder) return nullptr;
    if (!name) name = "";
    if (name_leaves_folder(name)) {
        print_error_msg("ERROR : Invalid folder name [%s] - a name may not hold a path separator or \"..\"\n", name);
        return nullptr;
    }
    char* path = make_numbered_path(name, nullptr);
    if (!path) return nullptr;
    // Whatever an earlier call left under this name is deleted first. Two calls with one name in
    // the same process thus give the same path, and the second wipes the first one's files.
    if (is_directory(path)) remove_directory_tree(path);
    mkdir(path, 0777);
    if (!is_directory(path)) {
        std::free(path);
        return nullptr;
    }
    // The caller frees the path; the folder itself stays until someone removes it.
    return path;
}

char* make_numbered_path(const char* name, const char* extension)
{
    const char* folder = get_cached_temp_dir();
    if (!folder) return nullptr;
    // The process id keeps programs that run at the same time apart. Folder "/tmp", process 4321,
    // name "part" and extension "stp" give "/tmp/4321_part.stp". Nothing is created on disk here.
    std::string path = std::string(folder) + "/" + std::to_string(os_process_id()) + "_" + (name ? name : "");
    if (extension) path += std::string(".") + extension;
    char* result = static_cast<char*>(std::malloc(path.size() + 1));
    if (result) std::memcpy(result, path.c_str(), path.size() + 1);
    return result;
}

// ---------------------------------------------------------------------------------------
// Part search path and external files

void free_search_path_list(Search_Path_List* list)
{
    // Frees the entries and the array but not the list record itself, then zeroes the fields so
    // that a second call finds nothing to free.
    if (!list) return;
    for (int i = 0; i < list->count; ++i) std::free(list->paths[i]);
    std::free(list->paths);
    list->paths = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// Adds a copy of `entry`, growing the list by SEARCH_PATH_STEP. 0, or -1 after the
// allocation failure is reported.
static int add_search_path_entry(Search_Path_List* list, const std::string& entry)
{
    if (list->count == list->capacity) {
        size_t grown = static_cast<size_t>(list->capacity + SEARCH_PATH_STEP);
        // The result goes to a separate pointer because a failed `realloc` leaves the old array
        // allocated; the list still owns it and can be freed as usual.
        char** paths = static_cast<char**>(std::realloc(list->paths, grown * sizeof(char*)));
        if (!paths) {
            print_error_msg("Memory Allocation Problem re-allocating path\n");
            main_status = 1;
            return -1;
        }
        list->paths = paths;
        list->capacity = static_cast<int>(grown);
    }
    char* copy = static_cast<char*>(std::malloc(entry.size() + 1));
    if (!copy) {
        print_error_msg("Memory Allocation Problem allocating path\n");
        main_status = 1;
        return -1;
    }
    std::memcpy(copy, entry.c_str(), entry.size() + 1);
    // The count rises only once the copy is complete, so each slot below `count` holds a text the
    // list owns. Slots above it are not initialised.
    list->paths[list->count++] = copy;
    return 0;
}

// Reads the whole of a regular file into `content`: 0, -3 when it ends early, -2 on a
// read error.
static int read_whole_file(const char* path, std::string* content)
{
    long long size = get_file_size(path);
    FILE* file = std::fopen(path, "rb");
    if (!file) return -2;
    // Sized in advance from the file status, so a file that has shrunk since then shows up as a
    // short read. An empty file skips the read and gives 0.
    content->assign(static_cast<size_t>(size), '\0');
    size_t n = size > 0 ? std::fread(&(*content)[0], 1, content->size(), file) : 0;
    int result = 0;
    if (n < content->size()) result = std::ferror(file) ? -2 : -3;
    std::fclose(file);
    return result;
}

// Returns the number of paths, 0 when none is defined, -1 on an allocation failure, or the -2 or
// -3 of `read_whole_file`. The list may own memory even after a negative result, so release it
// with `free_search_path_list`.
int get_part_search_path(const char* variable_name, Search_Path_List* list)
{
    if (!list) return -1;
    // The old fields are overwritten without being freed, so a list that was filled before must be
    // released before it is passed in again.
    list->count = 0;
    list->capacity = 0;
    list->paths = static_cast<char**>(std::malloc(SEARCH_PATH_STEP * sizeof(char*)));
    if (!list->paths) {
        print_error_msg("Memory Allocation Problem allocating search path\n");
        main_status = 1;
        return -1;
    }
    list->capacity = SEARCH_PATH_STEP;

    // The first source that is set wins and the sources are not merged: the `search_path` setting,
    // the caller's variable, then the two fixed variables. An empty setting counts as not set.
    const char* value = (search_path && search_path[0]) ? search_path : nullptr;
    if (!value && variable_name) value = std::getenv(variable_name);
    if (!value) value = std::getenv("QN_SEARCH_PATH");
    if (!value) value = std::getenv("PDN_PATH");
    if (!value) {
        print_warn_msg("No search path defined\n");
        print_warn_msg("          Will attempt to find Parts in current directory\n\n");
        print_warn_msg("          Refer to Transfyle documentation on setting search path\n");
        return 0;
    }

    std::string text = value;
    const char* separators = ";";
    struct stat status;
    // The value may also name a regular file, which then lists one path per line; any other value
    // is itself the list, separated by semicolons.
    if (stat(value, &status) == 0 && S_ISREG(status.st_mode)) {
        int read_result = read_whole_file(value, &text);
        if (read_result != 0) return read_result;
        // Either character ends a piece, so both line-ending styles work; the empty piece between
        // "\r" and "\n" is dropped below.
        separators = "\r\n";
    }
    size_t start = 0;
    // For "a;;b" the pieces are "a", an empty one that is skipped, and "b", which ends at 4;
    // `start` then becomes 5, past the size, and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start && add_search_path_entry(list, text.substr(start, end - start)) != 0) return -1;
        start = end + 1;
    }

    print_opts_msg("\nSearch paths are (in order):\n");
    for (int i = 0; i < list->count; ++i) print_opts_msg("    %s\n", list->paths[i]);
    print_opts_msg("\n");
    return list->count;
}

// Tries the path as given, then the bare file name in the current directory. The result is a new
// copy in both cases, so the caller frees it.
char* locate_external_file(const char* path)
{
    if (!path) {
        print_error_msg("ERROR: Referenced external file is NULL\n");
        return nullptr;
    }
    struct stat status;
    if (stat(path, &status) == 0) {
        char* copy = static_cast<char*>(std::malloc(std::strlen(path) + 1));
        if (copy) std::strcpy(copy, path);
        return copy;
    }
    const char* name = get_file_name_part(path);
    if (!name) name = path;
    const char* dot = std::strrchr(name, '.');
    // A name without an extension is not looked up locally and gives null without a message.
    if (!dot) return nullptr;
    std::string base(name, static_cast<size_t>(dot - name));
    // Holds no folder, so the test below is relative to the current directory:
    // "/data/asm/bolt.prt" is looked up as "bolt.prt".
    std::string local = base + "." + (dot + 1);
    if (stat(local.c_str(), &status) == 0) {
        char* copy = static_cast<char*>(std::malloc(local.size() + 1));
        if (copy) std::memcpy(copy, local.c_str(), local.size() + 1);
        return copy;
    }
    print_error_msg("Unable to locate referenced external file %s\n", path);
    return nullptr;
}
