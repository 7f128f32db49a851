// The argument file: option words kept in a file, one word a line, named "qn_cfile." and
// the program's two leg letters, which both programs read before their command-line words.
#pragma once

// Result codes of read_argument_file.
const int ARGUMENT_FILE_NO_MEMORY = 102;
const int ARGUMENT_FILE_NO_REWIND = 103;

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

// Frees a word list of `word_count` malloc'd words (the argument file's, or any list built
// the same way); a null list does nothing.
void free_word_list(int word_count, char** words);
