// Option words: the parser that turns the final word list of a run into the process-wide
// settings (model/settings.h, the printer switches, the progress-file forms and the run
// state), the deprecated mask file and the parser of number ranges.
#pragma once

// Size of the buffer that receives the value of the `mask` option.
const int MASK_FILE_NAME_SIZE = 1024;

// Applies every word of the list from left to right through the six word groups; a word
// that no group knows is ignored without a message. Messages about missing or invalid
// values go to standard output; options marked as needing a value set `main_status` to 1
// when it is missing. `mask_file_name` (MASK_FILE_NAME_SIZE bytes, may be null) receives
// the value of `mask`. Returns 0.
int parse_option_words(int word_count, char** words, char* mask_file_name);

// A position in a word list. A group parser that takes a value moves `at` onto it, so that
// the groups tried after it look at the value word.
struct Word_Cursor {
    int count;
    char** words;
    int at;               // the word under test, below `count`
    char* mask_file_name; // MASK_FILE_NAME_SIZE bytes, or null
};

// The word groups that both programs read, each trying the word under the cursor and
// returning 1 when it knew it (0 otherwise):
// options shared by both programs (general, selection, PMI stroking, analysis, simplification);
int parse_shared_option_word(Word_Cursor* cursor);
// message levels of the progress file and the console;
int parse_message_level_word(Word_Cursor* cursor);
// options that act in the reader program (the translator records them for its report).
int parse_reader_option_word(Word_Cursor* cursor);

// Every setting the command line of either program sets back at its default: the option
// settings, the printer switches, the progress-file forms and append mode, the
// assembly-only switch and the run results `main_status` and `error_count`. The progress
// file path is left alone.
void reset_command_line_settings();

// Applies the deprecated mask file named by `mask_file_name` to the entity and layer
// masks; nothing when the name is null or empty. 0, or -1 when the file cannot be opened.
int post_process_options(const char* mask_file_name);

// Clears `count` entries of `flags` and sets to 1 those whose indices `text` lists, as
// numbers and ranges ("1-5,7", "3-", "1 - 4"); minus signs never make numbers negative and
// entries outside 0 .. count-1 are never touched. Returns 0.
int parse_number_ranges(const char* text, int count, int* flags);
