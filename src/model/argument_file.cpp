// The argument file: where it is looked for and how its lines become words.
#include "model/argument_file.h"

#include "model/file_utils.h"
#include "model/message_printers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Looks through up to four places for a file of option words and turns it into a heap list of
// strings. read_argument_file tries each place with find_argument_file until one gives a path,
// then reads the file twice: once to count its lines and size the list, once to fill it through
// argument_from_line. Paths and words are separate malloc'd copies, so free_word_list can release
// a full or a half-filled list alike.
static const int CURRENT_DIR_MAX = 512;

static char* copy_text(const char* text)
{
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (copy) std::strcpy(copy, text);
    return copy;
}

// is_directory may be null, and is written only when stat succeeds, so callers set their variable
// beforehand.
static int path_exists(const char* path, int* is_directory)
{
    struct stat info;
    if (stat(path, &info) != 0) return 0;
    if (is_directory) *is_directory = S_ISDIR(info.st_mode) ? 1 : 0;
    return 1;
}

char* find_argument_file(const char* location, const char* leg_letters)
{
    if (!location) return nullptr;
    std::string place = location;
    size_t end = place.find_last_not_of(' ');
    // A location of blanks alone keeps one blank instead of becoming empty.
    place.resize(end == std::string::npos ? (place.empty() ? 0 : 1) : end + 1);
    // Only one trailing separator is cut, and a lone "/" stays so that the root folder can be
    // named. With letters ab, the folder "/opt/cfg/  " becomes "/opt/cfg" and the candidate
    // "/opt/cfg/qn_cfile.ab".
    if (!place.empty() && (place.back() == '/' || place.back() == '\\') && place.size() > 1) place.pop_back();
    int is_directory = 0;
    if (place.empty() || !path_exists(place.c_str(), &is_directory)) return nullptr;
    std::string candidate = is_directory ? place + "/qn_cfile." + (leg_letters ? leg_letters : "") : place;
    int candidate_is_directory = 0;
    if (!path_exists(candidate.c_str(), &candidate_is_directory)) return nullptr;
    if (candidate_is_directory) {
        print_error_msg("Error - argument file %s is a folder - not read\n", candidate.c_str());
        return nullptr;
    }
    return copy_text(candidate.c_str());
}

// Cuts the line end and trailing blanks; returns the text from its first non-blank
// character, or null for a comment or an empty line.
static char* argument_from_line(char* line)
{
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' || line[length - 1] == ' ' ||
                          line[length - 1] == '\t'))
        line[--length] = '\0';
    char* first = line;
    while (*first == ' ' || *first == '\t') first++;
    // Blanks inside the text stay, so "  -o out " gives the single word "-o out".
    if (!*first || *first == '*') return nullptr;
    return first;
}

int read_argument_file(const char* location, const char* leg_letters, int word_count, int* out_count,
                       char*** out_words)
{
    *out_count = 0;
    *out_words = nullptr;
    char* path = find_argument_file(location, leg_letters);
    // getenv gives null for an unset variable, which find_argument_file takes as nothing found.
    if (!path) path = find_argument_file(std::getenv("QN_CFILE"), leg_letters);
    if (!path) {
        char cwd[CURRENT_DIR_MAX];
        if (getcwd(cwd, sizeof cwd)) path = find_argument_file(cwd, leg_letters);
    }
    if (!path) path = find_argument_file(std::getenv("HOME"), leg_letters);
    if (!path) return 0;
    FILE* file = std::fopen(path, "r");
    if (!file) {
        // The words of the command line still count; the file's are missing, which is said.
        print_error_msg("Error - argument file %s cannot be read - not used\n", path);
        std::free(path);
        return 0;
    }
    std::free(path);

    std::string line;
    long line_count = 0;
    while (read_text_line(file, &line)) line_count++;
    // With word_count 3 and 5 lines this is 3 + 10 + 1 = 14 entries. calloc clears them, so the
    // entries after the last word are null.
    size_t room = (size_t)(word_count > 0 ? word_count : 0) + 2 * (size_t)line_count + 1;
    char** words = static_cast<char**>(std::calloc(room, sizeof(char*)));
    if (!words) {
        std::fclose(file);
        return ARGUMENT_FILE_NO_MEMORY;
    }
    if (std::fseek(file, 0L, SEEK_SET) != 0) {
        std::free(words);
        std::fclose(file);
        return ARGUMENT_FILE_NO_REWIND;
    }
    int count = 0;
    // The bound keeps the filling inside the array even if the file has grown since the count.
    while (count < 2 * line_count && read_text_line(file, &line)) {
        char* argument = argument_from_line(&line[0]);
        if (!argument) continue;
        // argument points into line, which the next read reuses, so the list needs its own copy.
        char* word = copy_text(argument);
        if (!word) {
            free_word_list(count, words);
            std::fclose(file);
            return ARGUMENT_FILE_NO_MEMORY;
        }
        words[count++] = word;
    }
    std::fclose(file);
    // A file of comments and empty lines gives the same result as no file.
    if (count == 0) {
        std::free(words);
        return 0;
    }
    *out_count = count;
    *out_words = words;
    return 0;
}


void free_word_list(int word_count, char** words)
{
    if (!words) return;
    for (int i = 0; i < word_count; i++) std::free(words[i]);
    std::free(words);
}
