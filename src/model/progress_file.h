// The progress file: the log of a whole translation, shared in turn by the translator and
// the child processes it starts. Where it lies, how it is opened, closed and reopened
// around child processes, the frame of its XML form, the writer of one message as one XML
// element, the Latin-1 to UTF-8 conversion, and capturing a step's messages into a
// temporary file that the caller keeps or drops.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

const int PROGRESS_PATH_SIZE = 32768;

// XML sections that `progress_section` names.
const int PROGRESS_SECTION_NONE = 0;
const int PROGRESS_SECTION_HEADER = 1;      // qn_header
const int PROGRESS_SECTION_OPTIONS = 3;     // qn_options
const int PROGRESS_SECTION_READ_LEG = 4;    // qn_read_leg (the reader program)
const int PROGRESS_SECTION_WRITE_LEG = 6;   // qn_write_leg

extern FILE* progress_stream;                        // the open file, null while it is closed
extern char progress_file_path[PROGRESS_PATH_SIZE];  // where the file lies
extern int progress_append_mode;                     // 1: continue an existing file
extern int progress_xml_mode;                        // XML form (progress_xml)
extern int progress_classify_mode;                   // level words before messages (classify)
extern int progress_section;                         // open XML section, PROGRESS_SECTION_*

// Fills `progress_file_path`: QNC_PROG_FILE when it holds 2 to 32,767 characters, else
// "qncprogress<leg letters>.log" in the first of QNC_TEMP_DIR, TEMP, TMP that holds 2 to
// 32,752 characters (else /tmp), or "qncprogress_<pid>.log" when a leg letter is not one
// that a file name may hold.
void get_progress_file_path();

// Opens `progress_file_path` as `progress_stream`: for appending to an existing file in
// append mode (nothing is written), else created or emptied (the XML declaration and root
// start tag are written in XML form). 0 on success; -1 after a console message.
int open_progress_file();

// Reopens `path` for appending after a child process has written to it. 0 on success;
// -1 when the path is missing, names no file, or cannot be opened (reported through the
// error printer; `progress_stream` is left as it was unless the open succeeded).
int _reopen_progress(const char* path);

// Translator's leg of the XML form: opening element (section 6) and closing element
// (section 0). Nothing in the other forms.
void begin_write_leg_xml(const char* name, const char* version);
void end_write_leg_xml();
// The reader program's leg of the XML form: opening element (section 4) and closing element
// (section 0). Nothing in the other forms.
void begin_read_leg_xml(const char* name, const char* version);
void end_read_leg_xml();
// Closing root tag of the XML form; called last before the file is closed.
void end_progress_xml();

// An empty line and the system line ("  System Information   : <name> <release>") through
// the INFO printer with its switch forced on; on the console when no file is open.
void print_system_information();

// Writes `text` as the element "qn_<level_word>" with the XML characters escaped, a
// single trailing newline dropped, Latin-1 bytes written as UTF-8 and other control
// characters written as blanks (each reported on standard output). An empty text writes
// nothing.
void write_progress_xml_text(const char* level_word, const char* text);

// New text (malloc'd, the caller frees) with every byte from 128 to 255 written as its
// two-byte UTF-8 sequence; null for a null text or when no room can be had.
char* latin1_to_utf8(const char* text);

// How `append_xml_escaped` writes bytes of 128 and above.
const int XML_HIGH_LATIN1_TO_UTF8 = 0;   // as Latin-1, converted to UTF-8
const int XML_HIGH_TO_BLANK = 1;          // as a blank, reported on standard output
const int XML_HIGH_KEEP = 2;              // unchanged (the text is UTF-8 already)

// Appends `length` bytes of `text` to `out` escaped for XML element content or an
// attribute value: & < > ' " as entities; tab, line feed and carriage return unchanged;
// any other byte below 32 as a blank, reported on standard output as
// "Invalid character code "<n>" found in <context>" (or "... found" without a context).
// Returns 1 when the last byte was written as an entity, else 0.
int append_xml_escaped(std::string* out, const char* text, size_t length, int high_byte_mode,
                       const char* context);

// Message capture. `begin_progress_capture` points `progress_stream` at a new unique file
// "qntmp..." in the temporary folder, keeping the stream it replaces in `*saved_stream` and
// the file's path (owned until the capture ends) in `*capture_path`; -1 when no file can be
// had (nothing changes). The two ends close the capture file and put the saved stream
// back: `end_progress_capture_keep` first copies the captured lines to it, the discard end
// drops them. Both free the path and return 0. Captures nest.
int begin_progress_capture(FILE** saved_stream, char** capture_path);
int end_progress_capture_keep(FILE* saved_stream, char* capture_path);
int end_progress_capture_discard(FILE* saved_stream, char* capture_path);

// Flushes and closes `*stream` and opens `path` again for writing, emptied, in its place:
// a capture's messages so far are dropped while the capture goes on. Returns 0.
int reopen_file_for_write(FILE** stream, const char* path);
