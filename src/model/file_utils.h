// File, path and text utilities shared by the driver and the export code: string tests
// and edits, splitting texts into string lists, file and folder tests and operations, the
// temporary folders, the part search path, the location of referenced external files, and
// conversions between UTF-8 and 16-bit character codes.
#pragma once

#include "model/string_containers.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reads one whole line of `file` into *line, whatever its length, without its "\n"; NUL
// bytes are dropped (they would cut the line as a C text). 0 at the end of the file (nothing
// read), 1 otherwise.
int read_text_line(FILE* file, std::string* line);

// ---- Texts. Results are 1 for true and 0 for false; a null argument gives 0. ----

// Replaces every `from` by `to` in place; 1 when a text was given.
int replace_char(char* text, char from, char to);
// A to Z become a to z in place; other bytes unchanged.
int to_lower_in_place(char* text);
// Removes in place every byte below 32 and every byte of 128 or above.
int strip_control_chars(char* text);
// Cuts `*text` at its last ".", when it has one. Returns 0.
int strip_file_extension(char** text);
// Equality ignoring the case of A to Z.
int str_equal_nocase(const char* a, const char* b);
// 1 when `suffix` is strictly shorter than `text` and ends it, compared exactly when
// `exact` is non-zero, else ignoring case.
int str_ends_with(const char* text, const char* suffix, int exact);
// 1 when `part` occurs in `text`; an empty part occurs in every non-empty text and nothing
// occurs in an empty text.
int str_contains(const char* text, const char* part);
// At most `width` characters of `text` from `offset` on, followed by "\n", when the text
// is given, width is above 0 and offset + 1 is below its length; else a copy of
// `fallback` (or ""). The result lives in a buffer of this function, replaced at each call.
const char* slice_text_for_width(const char* text, int offset, int width, const char* fallback);
// Pointer into `path` just after its last backslash, or its last slash when it has no
// backslash; null when it has neither or nothing follows.
const char* get_file_name_part(const char* path);
// Empties `list`, then adds every non-empty field between `separator`s; only characters
// 32 to 126 are kept in the fields. Returns the number of fields.
int split_text_by_char(const char* text, Generic_Str_List* list, char separator);
// The same with the path separators "/" and "\" as separators.
int split_path_components(const char* path, Generic_Str_List* list);
// Empties `list`, then adds every non-empty line between line feeds, all bytes kept.
int split_string_to_list(const char* text, Generic_Str_List* list);
// 1 when no byte is 128 or above; 1 for null.
int is_ascii_string(const char* text);
// 1 when every multi-byte sequence is complete (lead bytes 192, 224, 240 and above take
// one, two, three continuation bytes of 128 to 191); 1 for null.
int is_valid_utf8(const char* text);
int check_utf8_encoded(const char* text);
// A new text (the caller frees) with Latin-1 bytes written as UTF-8; null for null.
char* convert_to_utf8(const char* text);
// One UTF-8 sequence of `count` bytes (1 to 4) to its 16-bit code in `*code` (for four
// bytes the low 16 bits of the code point). 0, or -1 for another count (reported).
int utf8_to_unicode(const unsigned char* bytes, int count, uint16_t* code);
// Writes the 0-terminated 16-bit `codes` as UTF-8 into `*buffer` (which must hold three
// bytes per code plus one), terminated; returns the number of bytes before the
// terminator. A null code array sets `*buffer` to null and gives 0.
int utf8_string_to_unicode(const uint16_t* codes, char** buffer);

// ---- Files and folders ----

// 1 when the file can be opened for reading.
int file_exists(const char* path);
// Size in bytes from the file status; 0 for null or when there is no status.
long long get_file_size(const char* path);
// Non-zero when `path` names a directory; trailing separators are ignored first (one
// character always stays), and the path is tried unchanged when that test fails.
int is_directory(const char* path);
// 1 for exactly two characters, a letter and ":".
int is_drive_spec(const char* text);
// 0 when the directory exists already; else creates it and returns non-zero when it
// exists afterwards.
int ensure_directory(const char* path);
// The current directory followed by "/" (empty when it cannot be had).
Generic_Str get_current_directory();
// Copies (moves) `source` to `target`, replacing a file there. 0 when either is null or
// the source cannot be read; else `file_exists` of the target afterwards.
int copy_file_shell(const char* source, const char* target);
int move_file_shell(const char* source, const char* target);
// Removes `folder` with everything in it. 0 when it is not a directory; else 1 when it
// no longer exists.
int remove_directory_tree(const char* folder);
// Adds the name of every entry of `folder` ("." and ".." included, in system order) to
// `list`. 1, or 0 after "ERROR : Unable to open Directory [<folder>]" on standard output.
int list_directory(const char* folder, Generic_Str_List* list);
// Empties `list`, then adds the lines of the file (in pieces of at most 1,022
// characters, line feeds kept) when it has a size above 0 and can be opened. Returns the
// number of items.
int read_file_lines(const char* path, Generic_Str_Block_List* list);

// ---- Temporary folders ----

// For short-lived files: the first of QNC_TEMP_DIR, TEMP, TMP holding at least 2
// characters, else /tmp, with "/" appended unless it ends with one. 0 on success; -1
// (with an empty buffer) when the folder does not fit in `size` bytes.
int get_temp_dir(char* buffer, size_t size);
// A new text (the caller frees) holding the first set of QN_TEMP_DIR, QNC_TEMP_DIR,
// TEMP, TMP, else /tmp, with room for 127 more characters; null when no room can be had.
char* get_any_temp_dir();
// The run's work folder, made once: the first set of QNC_TEMP_DIR, QN_TEMP_DIR,
// QN_TMP_DIR, TEMP, TMP, else /tmp when it is a directory, else null (and the next call
// tries again). Owned by this module.
const char* get_cached_temp_dir();
// A fresh folder "<work folder>/<pid>_<name>": an existing one of that path is removed
// first. A name holding a path separator or a ".." component is refused, so the removal
// never leaves the work folder. Returns the path (the caller frees), or null.
char* make_numbered_dir(const char* name);
// The path "<work folder>/<pid>_<name>.<extension>" (without ".<extension>" when the
// extension is null). A new text the caller frees; null when there is no work folder.
char* make_numbered_path(const char* name, const char* extension);

// ---- Part search path and external files ----

// Folders in which parts are looked for, in order.
struct Search_Path_List {
    int count;
    int capacity;   // starts at 10, grows by 10
    char** paths;   // owned texts
};

// Fills `list` from the option search_path, else the environment variable
// `variable_name`, QN_SEARCH_PATH, PDN_PATH: a value that names a file gives its lines,
// any other value is split at ";". Prints the list through the OPTS printer. Returns the
// number of entries; -1 when no room can be had (main_status 1); -2 / -3 when the named
// file cannot be read whole.
int get_part_search_path(const char* variable_name, Search_Path_List* list);
// Frees the entries of `list` and empties it.
void free_search_path_list(Search_Path_List* list);

// The path of a referenced external file: the path itself when it exists, else its file
// name looked for in the current directory. A new text the caller frees, or null.
char* locate_external_file(const char* path);
