// The translator's command line: the usage text, the reset of every option setting, the
// assembly of one word list from the argument file, the command line and `tess.config`,
// and the argument file itself ("qn_cfile." and the two leg letters, one word a line).
#pragma once

#include "driver/config_file.h"

#include <cstddef>

// Result codes of read_argument_file.
const int ARGUMENT_FILE_NO_MEMORY = 102;
const int ARGUMENT_FILE_NO_REWIND = 103;

// Parses a run's options: 0 when parsed; 1 when the usage text was printed (missing input,
// -h or -help); -1 when memory for the word list ran out; the code of read_argument_file
// when the argument file could not be read (the words are still parsed). `mask_file_name`
// (MASK_FILE_NAME_SIZE bytes) receives the value of `mask`. `options` may be null (no
// configuration words).
int process_command_line(int argc, char** argv, char* mask_file_name, Zir_ConfigOptions* options);

// Finds and reads the argument file from `location`, then QN_CFILE, the current directory
// and HOME. On 0, `*out_words` (malloc'd, free with free_word_list) holds `*out_count`
// words with room for `word_count` more entries plus two per line; no file gives 0 words
// and a null array. ARGUMENT_FILE_NO_MEMORY or ARGUMENT_FILE_NO_REWIND on failure (nothing
// is returned).
int read_argument_file(const char* location, const char* leg_letters, int word_count, int* out_count,
                       char*** out_words);

// New path (malloc'd) of an existing argument file at `location` (a folder holding
// "qn_cfile.<leg letters>", or the file itself), or null.
char* find_argument_file(const char* location, const char* leg_letters);

// Copies the token `index` of `text`, already split into `starts` and `lengths`, into
// `out` (emptied first, cut to `out_size` - 1 characters).
void copy_token(int index, const int* starts, const int* lengths, const char* text, char* out, size_t out_size);
