// The translator's command line: the usage text, the reset of every option setting, the
// assembly of one word list from the argument file, the command line and `tess.config`,
// and the argument file itself ("qn_cfile." and the two leg letters, one word a line).
#pragma once

#include "driver/config_file.h"
#include "model/argument_file.h"

#include <cstddef>

// Parses a run's options: 0 when parsed; 1 when the usage text was printed (missing input,
// -h or -help); -1 when memory for the word list ran out; the code of read_argument_file
// when the argument file could not be read (the words are still parsed). `mask_file_name`
// (MASK_FILE_NAME_SIZE bytes) receives the value of `mask`. `options` may be null (no
// configuration words).
int process_command_line(int argc, char** argv, char* mask_file_name, Zir_ConfigOptions* options);

// Copies the token `index` of `text`, already split into `starts` and `lengths`, into
// `out` (emptied first, cut to `out_size` - 1 characters).
void copy_token(int index, const int* starts, const int* lengths, const char* text, char* out, size_t out_size);
