// The run's name-sanitising object: JT file and node names through the toolkit's file-name
// sanitiser, and the update check that compares a part's JT file time with its input file's.
#include "jtout/structure/name_sanitize.h"

#include "jtout/structure/jt_export_state.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_string.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// Room a sanitised copy keeps beyond its text: callers reserve 10 characters beyond the name.
static const size_t sanitised_spare_chars = 9;

// Created only by instance with a nonzero argument. The free functions below ask with 0 and so
// accept that there is no manager, in which case names stay unchanged and parts count as needing
// an update.
static NameSanitizeManager* the_manager = nullptr;

NameSanitizeManager* NameSanitizeManager::instance(int create)
{
    if (!the_manager && create) the_manager = new NameSanitizeManager();
    return the_manager;
}

// Resetting the pointer lets a later instance(1) start with a new object. Text returned by
// last_update_check_path dies with the old one.
void NameSanitizeManager::release()
{
    delete the_manager;
    the_manager = nullptr;
}

NameSanitizeManager::~NameSanitizeManager()
{
    std::free(last_jt_path);
    std::free(sanitise_characters);
}

// Returns the ready flag, on which both renaming and the update check depend. With sanitising
// requested but no characters reported, ready keeps its earlier value.
int NameSanitizeManager::setup(int sanitise)
{
    sanitising = sanitise;
    if (sanitise) {
        // The toolkit answers which characters of the text it is given it would replace, so it
        // is asked about every ASCII character.
        std::string every_character;
        for (int c = 1; c < 128; ++c) every_character += static_cast<char>(c);
        JtkString probe(every_character);
        JtkString characters = JtkSanitizeString::GetCharactersToBeSanitized(probe);
        if (!characters.isUTF8Encoded()) print_info_msg("Sanitize string is NOT UTF8 encoded \n");
        if (!characters.isEmpty()) {
            // Control characters are in the set too; the message shows the printable ones.
            std::string shown;
            // The cast to unsigned keeps bytes from 0x80 up, which would be negative where char is
            // signed, from being dropped as control characters.
            for (char c : characters.str())
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
            print_info_msg("Sanitize String : %s\n\n", shown.c_str());
            // Setup may run more than once, so the earlier text is released first; free accepts
            // null.
            std::free(sanitise_characters);
            sanitise_characters = strdup(characters.getString());
            ready = 1;
        } else {
            print_warn_msg("JT Filename Sanitize, no invalid chars defined\n");
        }
    } else {
        print_info_msg("File Sanitize Disabled\n");
        // Ready without sanitising means the update check works on names exactly as given.
        ready = 1;
    }
    if (!ready) print_warn_msg("updateChangedPartsOnly request, limited to JT API behaviour\n");
    return ready;
}

void NameSanitizeManager::disable_update_check()
{
    update_check = 0;
}

// On success *name points to a new malloc block and the old text is not freed, so the caller must
// keep the old pointer and compare. When nothing is done, the pointer is unchanged.
void NameSanitizeManager::sanitize_file_name(char** name)
{
    if (!ready || !sanitising || !name || !*name || !**name) return;
    JtkString text(*name);
    if (JtkSanitizeString::GetSanitizedFileName(text) && !text.isUTF8Encoded())
        print_info_msg("Sanitized file name is NOT UTF8 encoded \n");
    // The text is read back whatever the call returned, so a new copy is made even for a name that
    // needed no change.
    size_t length = std::strlen(text.getString());
    // A 5-character name gets 5 + 1 + 9 = 15 bytes.
    char* copy = static_cast<char*>(std::malloc(length + 1 + sanitised_spare_chars));
    if (!copy) return;  // the name stays as it was
    std::memcpy(copy, text.getString(), length + 1);
    *name = copy;
}

// Modification time of a file, 0 when it cannot be read.
static time_t file_modification_time(const char* path)
{
    struct stat info;
    // Zero doubles as "unknown", which updateRequired treats as a reason to write the part.
    if (stat(path, &info) != 0) return 0;
    return info.st_mtime;
}

// The first 24 characters of the local calendar text of a time, or the fallback.
static void format_file_time(time_t when, const char* fallback, char* out, size_t size)
{
    struct tm local;
    char text[64];
    if (when == 0 || !localtime_r(&when, &local) || !std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local)) {
        std::snprintf(out, size, "%s", fallback);
        return;
    }
    // The format gives 24 characters for a four-digit year, as in "Mon Jan 01 00:00:00 2024".
    std::snprintf(out, size, "%.24s", text);
}

// Returns 1 to write the part and 0 to keep the existing JT file. Failed allocations and unknown
// times all answer 1, so doubt costs a rewrite rather than leaving an outdated file.
int NameSanitizeManager::updateRequired(const char* input_file, const char* directory, const char* part_name)
{
    if (!update_check || !ready) return 1;
    time_t input_time = file_modification_time(input_file);

    char* name = strdup(part_name);
    if (!name) return 1;
    char* sanitised = name;
    sanitize_file_name(&sanitised);
    // Frees the duplicate only if it was replaced; otherwise both pointers name the same block,
    // which is freed once further down.
    if (sanitised != name) std::free(name);
    size_t length = std::strlen(sanitised);
    // Room for ".jt" and the terminating zero, the most that ensure_jt_extension can add.
    char* with_extension = static_cast<char*>(std::malloc(length + 4));
    if (!with_extension) {
        std::free(sanitised);
        return 1;
    }
    std::memcpy(with_extension, sanitised, length + 1);
    std::free(sanitised);
    ensure_jt_extension(with_extension);

    // The 2 covers the slash and the terminating zero: "out" and "a.jt" need 3 + 4 + 2 = 9 bytes.
    size_t path_size = std::strlen(directory) + std::strlen(with_extension) + 2;
    char* path = static_cast<char*>(std::malloc(path_size));
    if (!path) {
        std::free(with_extension);
        return 1;
    }
    std::snprintf(path, path_size, "%s/%s", directory, with_extension);
    std::free(with_extension);
    std::free(last_jt_path);
    // The object takes ownership of path, so it is not freed here and is recorded for either
    // answer.
    last_jt_path = path;

    time_t jt_time = 0;
    if (!file_exists(path)) print_info_msg("updateRequired, [%s] (no existing file)\n", path);
    else jt_time = file_modification_time(path);

    // The JT file must be strictly newer. In whole seconds, 1001 against an input of 1000 skips
    // the part, while 1000 against 1000 rewrites it.
    if (input_time != 0 && jt_time != 0 && jt_time > input_time) {
        if (verbose) {
            char source_text[32], jt_text[32];
            format_file_time(input_time, "NO DATE FOR I/P FILE", source_text, sizeof source_text);
            format_file_time(jt_time, "NO DATE FOR O/P FILE", jt_text, sizeof jt_text);
            print_info_msg("Update Change Parts Only [%s] not re-written :\n", path);
            print_info_msg("     : Source file dated [%s]\n", source_text);
            print_info_msg("     : JT     file dated [%s]\n", jt_text);
        }
        return 0;
    }
    return 1;
}

// Rewrites the caller's buffer in place and returns 1 only if the text differs. Works on a
// duplicate so that the original remains for the comparison and the message.
int sanitize_node_name(char* text)
{
    NameSanitizeManager* manager = NameSanitizeManager::instance(0);
    if (!manager || !text) return 0;
    char* copy = strdup(text);
    if (!copy) return 0;
    char* sanitised = copy;
    manager->sanitize_file_name(&sanitised);
    if (sanitised != copy) std::free(copy);
    int changed = std::strcmp(sanitised, text) != 0;
    if (changed) print_debug_msg("Name sanitized from [%s] to [%s]\n", text, sanitised);
    std::strcpy(text, sanitised);
    std::free(sanitised);
    return changed;
}

void ensure_jt_extension(char* name)
{
    size_t length = std::strlen(name);
    // Accepts any mix of case, such as "a.Jt". Needing more than 3 characters means a bare ".jt"
    // counts as a name without extension and becomes ".jt.jt".
    if (length > 3 && name[length - 3] == '.' && (name[length - 2] == 'j' || name[length - 2] == 'J') &&
        (name[length - 1] == 't' || name[length - 1] == 'T'))
        return;
    std::strcat(name, ".jt");
}

// Validates the arguments before the manager uses them. Each rejected case is warned, counted in
// jt_warning_count and answered with 1, so the part is still written.
int jtPartUpdateRequired(const char* input_file, const char* directory, const char* part_name)
{
    if (!input_file || !directory || !part_name) {
        print_warn_msg("jtPartUpdateRequired, passed NULL args\n");
        ++jt_warning_count;
        return 1;
    }
    if (!file_exists(input_file)) {
        print_warn_msg("jtPartUpdateRequired, input file [%s] doesnt exist\n", input_file);
        ++jt_warning_count;
        return 1;
    }
    if (!is_directory(directory)) {
        print_warn_msg("jtPartUpdateRequired, [%s] not a directory\n", directory);
        ++jt_warning_count;
        return 1;
    }
    NameSanitizeManager* manager = NameSanitizeManager::instance(0);
    return manager ? manager->updateRequired(input_file, directory, part_name) : 1;
}

const char* last_update_check_path()
{
    NameSanitizeManager* manager = NameSanitizeManager::instance(0);
    return manager ? manager->last_path() : nullptr;
}
