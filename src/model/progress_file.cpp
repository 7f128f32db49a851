// Progress file: location, opening and reopening, the XML frame, one message as one XML
// element, Latin-1 to UTF-8, and message capture.
#include "model/progress_file.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "platform/os/os_system.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

// Keeps the log behind one global stream, `progress_stream`, which the XML writers print through,
// so sending messages elsewhere only means swapping that pointer. The path has to be filled first;
// opening then reads it together with the mode switches, and the leg functions add their tags
// between the root start and end tags. A null stream is a legal state: the XML writers then write
// nothing, though the leg functions still keep `progress_section` up to date. A capture swaps in a
// temporary file and its end swaps the saved stream back, so nested captures must end in reverse
// order.
FILE* progress_stream = nullptr;
char progress_file_path[PROGRESS_PATH_SIZE] = "";
int progress_append_mode = 0;
int progress_xml_mode = 0;
int progress_classify_mode = 0;
int progress_section = PROGRESS_SECTION_NONE;

// Longest temporary-folder value that leaves room for the file name in the path buffer.
static const size_t PROGRESS_FOLDER_MAX = 32752;
// Characters a leg letter may be to name the progress file.
static const char* const PROGRESS_NAME_LETTERS =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_{}[]#()%;.+-^~!=,' ";
// Pieces of one captured line copied at a time.
static const int CAPTURE_LINE_SIZE = 255;

static bool path_exists(const char* path)
{
    // stat also succeeds on a directory, so true means only that the name exists, not that it can
    // be opened as a file.
    struct stat status;
    return path && stat(path, &status) == 0;
}

static bool is_progress_name_letter(char letter)
{
    // strchr also finds the terminating zero of its list, so without the first test an unset leg
    // letter would pass as valid and cut the file name short.
    return letter != '\0' && std::strchr(PROGRESS_NAME_LETTERS, letter) != nullptr;
}

void get_progress_file_path()
{
    const char* forced = std::getenv("QNC_PROG_FILE");
    if (forced) {
        size_t n = std::strlen(forced);
        // A forced value of unfit length is passed over without a message, and the folder search
        // below decides instead. The copy of n + 1 bytes takes the terminator along.
        if (n >= 2 && n < static_cast<size_t>(PROGRESS_PATH_SIZE)) {
            std::memcpy(progress_file_path, forced, n + 1);
            return;
        }
    }
    const char* folder = OS_DEFAULT_TEMP_DIR;
    // A variable that is unset or of unfit length gives the next one its turn: with
    // QNC_TEMP_DIR="/" (one character) and TEMP="/var/tmp", the folder is /var/tmp.
    for (const char* variable : {"QNC_TEMP_DIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        size_t n = std::strlen(value);
        if (n >= 2 && n <= PROGRESS_FOLDER_MAX) {
            folder = value;
            break;
        }
    }
    size_t n = std::strlen(folder);
    // Avoids a doubled slash: "/tmp/" is used as it is, while "/tmp" gets a separator.
    const char* separator = (n > 0 && folder[n - 1] == '/') ? "" : "/";
    // One unfit letter is enough to drop both. Letters "a" and "b" give qncprogressab.log;
    // otherwise process 4711 gives qncprogress_4711.log, which a process with another id will not
    // compute again by itself.
    if (is_progress_name_letter(leg_letters[0]) && is_progress_name_letter(leg_letters[1])) {
        std::snprintf(progress_file_path, sizeof progress_file_path, "%s%sqncprogress%c%c.log", folder,
                      separator, leg_letters[0], leg_letters[1]);
    } else {
        std::snprintf(progress_file_path, sizeof progress_file_path, "%s%sqncprogress_%d.log", folder,
                      separator, os_process_id());
    }
}

int open_progress_file()
{
    if (progress_append_mode == 1) {
        // Tested beforehand because fopen with "a" would create a missing file, and a lost log
        // would then go unnoticed.
        if (!path_exists(progress_file_path)) {
            print_screen_msg("Failed To Append Progress File [%s] (dosnt exists)\n", progress_file_path);
            return -1;
        }
        FILE* stream = std::fopen(progress_file_path, "a");
        if (!stream) {
            print_screen_msg("Failed To Append Progress File [%s] (permissions ?)\n", progress_file_path);
            return -1;
        }
        progress_stream = stream;
        return 0;
    }
    // Has to be read before fopen, which creates the file; it only picks the wording of the
    // failure message.
    bool existed = path_exists(progress_file_path);
    FILE* stream = std::fopen(progress_file_path, "w");
    if (!stream) {
        print_screen_msg("Failed To Open %s Progress File\n", existed ? "Existing" : "New");
        print_screen_msg("Check permissions on file [%s]\n", progress_file_path);
        return -1;
    }
    progress_stream = stream;
    // Written only into a freshly emptied file: a second declaration or root tag in the middle of
    // a continued file would break its XML.
    if (progress_xml_mode) {
        std::fputs("<?xml version=\"1.0\" ?>\n", progress_stream);
        std::fputs("<qn_progress>\n", progress_stream);
        std::fflush(progress_stream);
    }
    return 0;
}

int _reopen_progress(const char* path)
{
    int result = -1;
    if (path && path_exists(path)) {
        FILE* stream = std::fopen(path, "a");
        if (stream) {
            // The stream held until now is replaced, not closed, so the caller must have closed it
            // before the child process ran.
            progress_stream = stream;
            result = 0;
        } else {
            print_error_msg("failed to open file [%s] to append\n", path);
        }
    }
    if (result != 0) print_error_msg("_reopen_progress - failed !\n");
    return result;
}

// Opens the element `tag` of one program leg (section `section`) with its name and version.
static void begin_leg_xml(const char* tag, int section, const char* name, const char* version)
{
    if (!progress_xml_mode) return;
    // Set before the stream test, so the section is tracked even while the file is closed.
    progress_section = section;
    if (!progress_stream) return;
    std::string element = std::string("<") + tag + " Name=\"";
    // The value stands between double quotes, so a quote in a name must become an entity or it
    // would end the attribute. A null name gives an empty attribute.
    append_xml_escaped(&element, name ? name : "", name ? std::strlen(name) : 0, XML_HIGH_LATIN1_TO_UTF8, nullptr);
    element += "\" Version=\"";
    append_xml_escaped(&element, version ? version : "", version ? std::strlen(version) : 0,
                       XML_HIGH_LATIN1_TO_UTF8, nullptr);
    element += "\">\n";
    std::fputs(element.c_str(), progress_stream);
    // Pushes the tag out of the buffer, so that text another process appends to the file lands
    // after it.
    std::fflush(progress_stream);
}

static void end_leg_xml(const char* tag)
{
    if (!progress_xml_mode) return;
    if (progress_stream) {
        std::fprintf(progress_stream, "</%s>\n", tag);
        std::fflush(progress_stream);
    }
    // Reset even when no stream was open to take the closing tag, mirroring how the section was
    // set.
    progress_section = PROGRESS_SECTION_NONE;
}

void begin_write_leg_xml(const char* name, const char* version)
{
    begin_leg_xml("qn_write_leg", PROGRESS_SECTION_WRITE_LEG, name, version);
}

void end_write_leg_xml()
{
    end_leg_xml("qn_write_leg");
}

void begin_read_leg_xml(const char* name, const char* version)
{
    begin_leg_xml("qn_read_leg", PROGRESS_SECTION_READ_LEG, name, version);
}

void end_read_leg_xml()
{
    end_leg_xml("qn_read_leg");
}

void end_progress_xml()
{
    if (!progress_xml_mode || !progress_stream) return;
    std::fputs("</qn_progress>\n", progress_stream);
    std::fflush(progress_stream);
}

void print_system_information()
{
    char system_text[512];
    if (os_system_description(system_text, sizeof system_text) != 0) std::strcpy(system_text, "unknown");
    if (!progress_stream) {
        print_screen_msg("\n");
        print_screen_msg("  System Information   : %s\n", system_text);
        return;
    }
    // The caller's switch is put back afterwards, so forcing this one line out does not turn on
    // later INFO messages.
    int saved_info_on = info_on;
    info_on = 1;
    print_info_msg("\n");
    print_info_msg("  System Information   : %s\n", system_text);
    info_on = saved_info_on;
}

int append_xml_escaped(std::string* out, const char* text, size_t length, int high_byte_mode,
                       const char* context)
{
    int ended_with_entity = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // Assumes an entity: the `continue` in each case below moves on to the next byte and keeps
        // the 1, while any other byte reaches the reset after the switch.
        ended_with_entity = 1;
        switch (byte) {
        case '&': *out += "&amp;"; continue;
        case '<': *out += "&lt;"; continue;
        case '>': *out += "&gt;"; continue;
        case '\'': *out += "&apos;"; continue;
        case '"': *out += "&quot;"; continue;
        default: break;
        }
        ended_with_entity = 0;
        if (byte >= 128) {
            // Splits the byte into its top two and lower six bits: 0xE9 gives 0xC0 | 3 = 0xC3 and
            // 0x80 | 0x29 = 0xA9.
            if (high_byte_mode == XML_HIGH_LATIN1_TO_UTF8) {
                *out += static_cast<char>(0xC0 | (byte >> 6));
                *out += static_cast<char>(0x80 | (byte & 0x3F));
            } else if (high_byte_mode == XML_HIGH_KEEP) {
                *out += static_cast<char>(byte);
            } else {
                *out += ' ';
                std::printf("Invalid character code \"%d\" found\n", byte);
            }
        } else if (byte < 32 && byte != '\t' && byte != '\n' && byte != '\r') {
            *out += ' ';
            if (context) std::printf("Invalid character code \"%d\" found in %s\n", byte, context);
            else std::printf("Invalid character code \"%d\" found\n", byte);
        } else {
            *out += static_cast<char>(byte);
        }
    }
    return ended_with_entity;
}

void write_progress_xml_text(const char* level_word, const char* text)
{
    if (!text || !progress_stream || text[0] == '\0') return;
    if (!level_word) level_word = "";
    size_t length = std::strlen(text);
    if (text[length - 1] == '\n') --length;
    std::string element = std::string("<qn_") + level_word + ">";
    // A text of a lone newline still gets its element, holding two blanks.
    if (length == 0) {
        element += "  ";
    } else {
        element += ' ';
        std::string message(text, length);
        int ended_with_entity = append_xml_escaped(&element, text, length, XML_HIGH_LATIN1_TO_UTF8, message.c_str());
        // The closing blank is left out after an entity: "a b" becomes "<qn_X> a b </qn_X>", but
        // "a&" becomes "<qn_X> a&amp;</qn_X>".
        if (!ended_with_entity) element += ' ';
    }
    element += std::string("</qn_") + level_word + ">\n";
    std::fputs(element.c_str(), progress_stream);
}

char* latin1_to_utf8(const char* text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    // Worst case: every byte doubles, plus the terminator.
    char* result = static_cast<char*>(std::malloc(2 * length + 1));
    if (!result) return nullptr;
    char* end = result;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 128) {
            *end++ = static_cast<char>(byte);
        } else {
            *end++ = static_cast<char>(0xC0 | (byte >> 6));
            *end++ = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    *end = '\0';
    return result;
}

int begin_progress_capture(FILE** saved_stream, char** capture_path)
{
    if (!saved_stream || !capture_path) return -1;
    char folder[PROGRESS_PATH_SIZE];
    if (get_temp_dir(folder, sizeof folder) != 0) return -1;
    char* path = nullptr;
    FILE* capture = os_create_unique_file(folder, "qntmp", &path);
    if (!capture) {
        *saved_stream = nullptr;
        // After -1 no end function may be called: the ends close whatever `progress_stream` holds,
        // which is still the caller's own stream.
        return -1;
    }
    *saved_stream = progress_stream;
    *capture_path = path;
    progress_stream = capture;
    return 0;
}

// Closes the capture file and, when that succeeded, copies its lines to the saved stream
// (when `keep`) and deletes it. The path is freed in every case (a file that cannot be
// closed stays on disk).
// The saved stream is put back in every case.
static int end_progress_capture(FILE* saved_stream, char* capture_path, bool keep)
{
    FILE* capture = progress_stream;
    // Closing comes first so that buffered messages are in the file before it is read back. A null
    // stream, as a failed reopen during the capture leaves it, counts as closed, and the file is
    // still handled and removed.
    bool closed = capture ? std::fclose(capture) == 0 : true;
    progress_stream = saved_stream;
    if (closed && capture_path) {
        if (keep && saved_stream) {
            FILE* captured = std::fopen(capture_path, "r");
            if (captured) {
                // A line longer than 254 characters arrives in several pieces; fputs adds no
                // newline, so they join up again unchanged.
                char piece[CAPTURE_LINE_SIZE];
                while (std::fgets(piece, sizeof piece, captured)) std::fputs(piece, saved_stream);
                std::fclose(captured);
            }
        }
        std::remove(capture_path);
    }
    std::free(capture_path);
    if (keep && progress_stream) std::fflush(progress_stream);
    return 0;
}

int end_progress_capture_keep(FILE* saved_stream, char* capture_path)
{
    return end_progress_capture(saved_stream, capture_path, true);
}

int end_progress_capture_discard(FILE* saved_stream, char* capture_path)
{
    return end_progress_capture(saved_stream, capture_path, false);
}

int reopen_file_for_write(FILE** stream, const char* path)
{
    if (!stream || !path) return 0;
    // A null `*stream` is allowed and is simply opened. Because the result is 0 either way, a
    // failed open shows only as a null `*stream`.
    if (*stream) {
        std::fflush(*stream);
        std::fclose(*stream);
    }
    *stream = std::fopen(path, "w");
    return 0;
}
