// The configuration file `tess.config`: where it is found, its expanded working copy for the
// JT toolkit, the block reader with its tokeniser and %NAME% expansion, the logger of these
// classes and the options object of a run. Lines are read in pieces of at most 1,022
// characters; a longer line yields several pieces.
#include "driver/config_file.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/os/os_system.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

// Finds the configuration file, copies its leading part to a temporary file with environment
// references replaced, and reads named blocks of "key = value" lines into maps. Zir_ConfigFile
// only yields a path; Zir_ConfigOptions is then built on it, and its base Zir_ConfigFile_IO makes
// the copy before any block is read. The translator block comes from the copy and the other blocks
// from the file itself, because the copy stops at the first options block. Messages gather in the
// logger until print is called. A static list of live copies lets an exit handler delete those
// whose object never ended.
static const int CONFIG_PIECE_SIZE = 1023;         // 1,022 characters and the terminator
static const size_t ENV_NAME_MAX = 255;            // longest name of a %NAME% reference
static const int CONFIG_FOLDER_MAX = 1024;
static const size_t REGISTRY_VALUE_MAX = 512;
static const char* const COPY_FILE_PREFIX = "zir_corvane_tess_file_config_file_";

// ---- logger ----------------------------------------------------------------------------

Zir_Logger::Zir_Logger() : log_stream(nullptr) {}

// The stream is borrowed: print stores it and nothing in this class closes it.
Zir_Logger::~Zir_Logger() {}

// The leading word is more than decoration, since print picks the printer by it. add(0, "Unable to
// open file", "a.cfg") stores "ERROR : Unable to open file : a.cfg" with a blank and newline
// behind it; two details are joined by blanks without the colon, and a second detail without a
// first is dropped.
void Zir_Logger::add(int level, const char* message, const char* first_detail, const char* second_detail)
{
    if (!message) return;
    const char* word = level == 0 ? "ERROR" : level == 1 ? "WARNING" : "INFO";
    std::string line = std::string(word) + " : " + message;
    if (first_detail && second_detail) line += std::string(" ") + first_detail + " " + second_detail + " \n";
    else if (first_detail) line += std::string(" : ") + first_detail + " \n";
    else line += " \n";
    messages.append(line.c_str());
}

// Each message goes to the screen; with a stream it also goes to the printer of its level, if that
// level is switched on. The stream itself is not written here but kept for report(), and a null
// one leaves an earlier stream in place. The list is emptied at the end, so a second call prints
// only what was added since.
void Zir_Logger::print(FILE* stream)
{
    if (stream) log_stream = stream;
    int saved_classify = progress_classify_mode;
    progress_classify_mode = 0;
    for (int i = 0; i < messages.count(); i++) {
        const char* message = messages.get(i);
        if (!message) continue;
        // Passed through "%s" because a message can quote file text holding percent signs, which
        // must not act as format directives.
        print_screen_msg("%s", message);
        if (!stream) continue;
        if (std::strncmp(message, "INFO", 4) == 0) {
            if (info_on) print_info_msg("%s", message);
        } else if (std::strncmp(message, "WARNING", 7) == 0) {
            if (warnings_on) print_warn_msg("%s", message);
        } else if (std::strncmp(message, "ERROR", 5) == 0) {
            if (errors_on) print_error_msg("%s", message);
        }
    }
    progress_classify_mode = saved_classify;
    messages.clear();
}

// ---- locating the file -----------------------------------------------------------------

Zir_ConfigFile::Zir_ConfigFile(int argc, char** argv, const char* search_name, Generic_Str* path_out)
{
    // The search stops at the first hit: command line, working folder, its etc folder, then the
    // installation. When the working folder cannot be determined or its path does not fit the
    // buffer, those two steps are skipped.
    if (commandLineName(argc, argv, path_out)) return;
    char cwd[CONFIG_FOLDER_MAX];
    if (getcwd(cwd, sizeof cwd)) {
        std::string folder = std::string(cwd) + "/";
        if (searchDirectory(folder.c_str(), search_name, path_out)) return;
        folder += "etc/";
        if (searchDirectory(folder.c_str(), search_name, path_out)) return;
    }
    installDirectory(search_name, argc > 0 && argv ? argv[0] : nullptr, path_out);
}

Zir_ConfigFile::~Zir_ConfigFile()
{
    messages.clear();
}

// The first -config or -z that has a value wins. The file is not opened here, so a wrong path
// shows up only when Zir_ConfigFile_IO tries to read it, and the folders are not searched instead.
int Zir_ConfigFile::commandLineName(int argc, char** argv, Generic_Str* path_out)
{
    for (int i = 1; argv && i < argc; i++) {
        if (!argv[i] || (std::strcmp(argv[i], "-config") != 0 && std::strcmp(argv[i], "-z") != 0)) continue;
        // An option without its value is logged and passed over; with no other one found, the
        // caller goes on to the folder search.
        if (i + 1 >= argc || !argv[i + 1]) {
            add(0, "config <file> option specified with no file value");
            continue;
        }
        *path_out = Generic_Str(argv[i + 1]);
        if (path_out->is_empty()) {
            add(0, "malloc failure in Zir_ConfigFile::commandLineName\n");
            return 0;
        }
        return 1;
    }
    add(2, "No config file found on command line");
    return 0;
}

static int is_readable_file(const char* path)
{
    // Opening the file tests the read permission as well as the existence.
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

// The folder must end with a separator, as the name is simply joined to it. For "/w/" and
// "tessAB.config" it tries /w/tessAB.config, then /w/tess.config. The general name is thus taken
// in an early folder even when a later folder holds the specific one.
int Zir_ConfigFile::searchDirectory(const char* folder, const char* search_name, Generic_Str* path_out)
{
    if (!search_name) {
        add(0, "Zir_ConfigFile::searchDirectory, null searchName ptr");
        return 0;
    }
    const char* names[] = {search_name, "tess.config"};
    for (const char* name : names) {
        std::string candidate = std::string(folder ? folder : "") + name;
        if (is_readable_file(candidate.c_str())) {
            *path_out = Generic_Str(candidate.c_str());
            return 1;
        }
        add(2, "No config file found in", candidate.c_str());
    }
    return 0;
}

// The product key of a search name "tess<K>.config"; empty for "tess.config".
static std::string product_key(const char* search_name)
{
    // "tessAB.config" gives "AB"; in "tess.config" the suffix begins at offset 4, so the key is
    // empty. A suffix that begins before offset 4 is refused, because the range copied at the end
    // would run backwards.
    size_t length = std::strlen(search_name);
    if (length >= 128 || !std::strstr(search_name, "tess")) return "";
    const char* suffix = std::strstr(search_name, ".config");
    if (!suffix || suffix < search_name + 4) return "";
    return std::string(search_name + 4, suffix);
}

// Folder of the running program ("" when unknown), with a separator at its end.
static std::string program_folder(const char* program_path)
{
    char own[CONFIG_FOLDER_MAX];
    // readlink writes no terminator, so the path is built from the returned length. Only when the
    // link cannot be read is the program path of the command line used.
    ssize_t n = readlink("/proc/self/exe", own, sizeof own - 1);
    std::string path;
    if (n > 0) path.assign(own, (size_t)n);
    else if (program_path) path = program_path;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Tries the registry value first, then QN_INST or, when that is unset, the folder of the running
// program. A registry folder without a configuration file does not end the search.
int Zir_ConfigFile::installDirectory(const char* search_name, const char* program_path, Generic_Str* path_out)
{
    if (!search_name) return 0;
    std::string key = product_key(search_name);
    const char* roots[] = {"Software\\DOD\\%s\\Translator\\CurrentVersion\\Environment",
                           "Software\\ZIR\\%s\\Translator\\CurrentVersion\\Environment"};
    char value[REGISTRY_VALUE_MAX] = "";
    for (const char* root : roots) {
        char registry_key[256];
        std::snprintf(registry_key, sizeof registry_key, root, key.c_str());
        if (os_registry_query(registry_key, "ZIR_INSTALL", value, sizeof value) == 0) break;
        // A failed query may leave something in the buffer, and the test after the loop takes any
        // text there for a found value.
        value[0] = '\0';
    }
    if (value[0]) {
        add(2, "ZIR_INSTALL read from Registry", value);
        std::string folder = value;
        size_t length = folder.size();
        // "/opt/app" has 8 characters and no "etc" among its last 7, so it becomes
        // "/opt/app/etc/"; "/opt/app/etc/" is left unchanged.
        if (length >= 8 && length <= 503 && folder.substr(length - 7).find("etc") == std::string::npos)
            folder += "/etc/";
        *path_out = Generic_Str(folder.c_str());
        if (searchDirectory(folder.c_str(), search_name, path_out)) return 1;
    }
    const char* install = std::getenv("QN_INST");
    std::string folder;
    if (!install) {
        add(2, "QN_INST (environment variable) has not been set :");
        add(2, "If set then QN_INST\\etc is search for configuration files.");
        // The installation folder is the program's own folder when QN_INST is unset.
        folder = program_folder(program_path);
        // With an empty folder the names below would be relative to the working folder, which has
        // been searched already.
        if (folder.empty()) return 0;
    } else {
        folder = std::string(install) + "/";
    }
    // Here the etc folder goes before its parent, the reverse of the order used for the working
    // folder.
    if (searchDirectory((folder + "etc/").c_str(), search_name, path_out)) return 1;
    return searchDirectory(folder.c_str(), search_name, path_out);
}

// ---- environment references ------------------------------------------------------------

char* expand_env_references(const char* text)
{
    // With HOME set to /u, "d = %HOME%/x" becomes "d = /u/x". The result is allocated and the
    // caller frees it; null means null input or no memory. Text put in for a name is not scanned
    // again within the same call.
    if (!text) return nullptr;
    std::string out;
    const char* p = text;
    while (*p) {
        const char* open = std::strchr(p, '%');
        if (!open) {
            out.append(p);
            break;
        }
        // Percent signs pair up from left to right: in "50% of %A%" the first pair encloses " of
        // ", which is copied as it stands, and the remaining "A%" has a lone sign, so A is not
        // looked up.
        const char* close = std::strchr(open + 1, '%');
        if (!close) {
            out.append(p);   // a lone percent sign stays as it is
            break;
        }
        out.append(p, (size_t)(open - p));
        size_t name_length = (size_t)(close - open - 1);
        std::string name(open + 1, name_length);
        const char* value = name_length > 0 && name_length <= ENV_NAME_MAX ? std::getenv(name.c_str()) : nullptr;
        if (value) {
            out.append(value);
        } else {
            // The two extra characters are the percent signs, so an unknown reference stays whole.
            // "%%" also ends here, with a name length of 0, and is kept without a message.
            out.append(open, name_length + 2);
            if (name_length > 0 && name_length <= ENV_NAME_MAX) {
                std::printf("Config file has unresolved env var : [%s]\n", name.c_str());
                std::fflush(stdout);
            }
        }
        p = close + 1;
    }
    return strdup(out.c_str());
}

// ---- tokeniser -------------------------------------------------------------------------

std::vector<std::string> tokenise_config_line(const char* line)
{
    // Splits at blanks and tabs and leaves quotes in the tokens. The "=" is a token only when it
    // stands apart: "K = v" gives three tokens, "K=v" gives one, which the block readers do not
    // accept as an entry.
    std::vector<std::string> tokens;
    if (!line) return tokens;
    size_t length = std::strlen(line);
    size_t i = 0;
    while (i < length) {
        while (i < length && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i >= length) break;
        size_t start = i;
        const char* last_quote = std::strrchr(line, '"');
        int after_equals = !tokens.empty() && tokens.back() == "=";
        // A quoted value runs to the last quote of the line, so K = "a" "b" has the single value
        // token "a" "b". With only one quote on the line this case is not taken, and the general
        // loop below reads to the end of the line.
        if (after_equals && line[i] == '"' && last_quote && (size_t)(last_quote - line) > i) {
            size_t end = (size_t)(last_quote - line);
            tokens.emplace_back(line + start, end - start + 1);
            // This may step past the end of the line; the loop conditions compare with length
            // before a character is read.
            i = end + 2;   // the character after the closing quote is skipped
            continue;
        }
        int quoted = 0;
        // A quote inside a word switches blanks off as separators until the next quote, so a"b c"d
        // stays one token.
        while (i < length && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"') quoted = !quoted;
            i++;
        }
        tokens.emplace_back(line + start, i - start);
    }
    return tokens;
}

static std::string without_quotes(const std::string& value)
{
    // The size test keeps a lone quote from counting as both the first and the last. One pair is
    // removed, so "a" "b" becomes a" "b.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

static std::string lower_case(const std::string& text)
{
    std::string out = text;
    // The cast is needed because tolower is undefined for negative values other than EOF, which a
    // signed char above 127 would give.
    for (char& ch : out) ch = (char)std::tolower((unsigned char)ch);
    return out;
}

// Removes control characters (tab kept) and reports whether anything is left that is not
// a comment.
static int clean_config_piece(char* piece)
{
    // Works in place, which is possible because the write position never overtakes the read
    // position. The unsigned comparison keeps bytes above 127. Leading blanks are skipped only for
    // the test at the end, and a "#" counts as a comment only as the first character after them.
    char* to = piece;
    for (char* from = piece; *from; from++)
        if ((unsigned char)*from >= 32 || *from == '\t') *to++ = *from;
    *to = '\0';
    const char* first = piece;
    while (*first == ' ' || *first == '\t') first++;
    return *first && *first != '#';
}

// Reads one whole line of `stream` into *line, its newline restored, whatever its length;
// NUL bytes are dropped like the other control characters, so that they cannot cut a value.
// False at the end of the stream.
static bool read_config_line(FILE* stream, std::string* line)
{
    if (!read_text_line(stream, line)) return false;
    line->push_back('\n');
    return true;
}

// A line of the file as the readers take it: cleaned of control characters, or empty when it
// holds nothing to read (blank or comment). A line longer than a reader's piece is reported
// inside a block and read as empty: its tail must not become a line of its own.
static bool take_config_line(std::string& line, int line_number, Zir_ConfigFile_IO* report)
{
    // The size includes the restored newline, so 1,021 characters of text pass (1,022 in all) and
    // 1,022 characters (1,023 in all) are refused.
    if (line.size() > static_cast<size_t>(CONFIG_PIECE_SIZE - 1)) {
        if (report) {
            char message[64];
            std::snprintf(message, sizeof message, "Line Number [%d] Line too long", line_number);
            report->add(0, message, line.substr(0, 64).c_str());
        }
        return false;
    }
    // Cleaning shortens the text but not the string's size, so callers must read it through
    // c_str().
    return clean_config_piece(&line[0]) != 0;
}

// The line that opens a block: the block's name (in any case) alone, or followed by "{".
static bool opens_config_block(const std::vector<std::string>& tokens, const char* block_name)
{
    // "JtOptions" and "JtOptions {" open the block; "JtOptions{" does not, being one token that
    // differs from the name.
    if (!block_name || tokens.empty() || strcasecmp(tokens[0].c_str(), block_name) != 0) return false;
    return tokens.size() == 1 || (tokens.size() == 2 && tokens[1] == "{");
}

// ---- the file and its copy -------------------------------------------------------------

// Copies still on disk. The options object deletes its copy when it ends; a run that ends
// through exit() without ending it still leaves no copy behind.
static std::vector<std::string>& live_copies()
{
    static std::vector<std::string> copies;
    return copies;
}

static void remove_live_copies()
{
    for (const std::string& path : live_copies()) std::remove(path.c_str());
    live_copies().clear();
}

static void register_copy(const char* path)
{
    // The list exists before the handler is installed, so that it is destroyed after the
    // handler has run.
    std::vector<std::string>& copies = live_copies();
    static int handler_installed = 0;
    // If atexit refuses the handler, the flag stays 0 and the next copy tries again.
    if (!handler_installed) handler_installed = std::atexit(remove_live_copies) == 0;
    copies.push_back(path);
}

static void unregister_copy(const char* path)
{
    // Called once the copy is deleted, so that the exit handler leaves that path alone.
    std::vector<std::string>& copies = live_copies();
    for (size_t i = 0; i < copies.size(); i++)
        if (copies[i] == path) {
            copies.erase(copies.begin() + (long)i);
            return;
        }
}

// The first line containing one of these names ends the copy. The test is case-sensitive and looks
// anywhere in the expanded line, so a value that contains such a name ends it too. Whatever is to
// be read from the copy must stand ahead of that line.
static const char* const COPY_END_BLOCKS[] = {
    "JtOptions", "Catia5Options", "Catia5zrafOptions", "Catia6Options", "Catia5iOptions",
    "Catia4Options", "GcoOptions", "SolidWorksOptions",
};

// The object exists even when copying fails; copy_valid then stays 0 and the reason is in the log.
// Both paths are owned here and freed in the destructor.
Zir_ConfigFile_IO::Zir_ConfigFile_IO(const char* path)
    : file_path(path ? strdup(path) : nullptr), copy_path(nullptr), file_stream(nullptr), copy_stream(nullptr), copy_valid(0)
{
    make_copy();
}

// The temporary folder of the copy, with a separator at its end.
static std::string copy_folder()
{
    // The first variable with a non-empty value wins, in this order, and the default serves when
    // none has one. The folder is not tested here; if it cannot be used, creating the copy fails.
    const char* names[] = {"QN_TEMP_DIR", "QNC_TEMP_DIR", "TEMP", "TMP"};
    std::string folder = OS_DEFAULT_TEMP_DIR;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && value[0]) {
            folder = value;
            break;
        }
    }
    if (folder.back() != '/') folder += '/';
    return folder;
}

void Zir_ConfigFile_IO::make_copy()
{
    if (file_path) file_stream = std::fopen(file_path, "r");
    if (!file_stream) {
        add(0, "Unable to open file", file_path ? file_path : "NULL PTR");
        add(0, "Failed to create copy file");
        return;
    }
    std::string folder = copy_folder();
    copy_stream = os_create_unique_file(folder.c_str(), COPY_FILE_PREFIX, &copy_path);
    if (!copy_stream) {
        std::string tried = folder + COPY_FILE_PREFIX + "XXXXXX";
        add(0, "Failed to open copy file", tried.c_str());
    } else {
        // Registered before the first line is written, so that an exit during the copying also
        // removes the file.
        register_copy(copy_path);
        std::string line;
        while (read_config_line(file_stream, &line)) {
            const char* first = line.c_str();
            while (*first == ' ' || *first == '\t') first++;
            if (*first == '#' || *first == '\n' || *first == '\r' || *first == '\0') continue;
            // Lines enter the copy uncleaned and at any length; the cleaning and the length limit
            // apply when read_block reads them back.
            char* expanded = expand_env_references(line.c_str());
            if (!expanded) break;
            int ends_copy = 0;
            for (const char* block : COPY_END_BLOCKS)
                if (std::strstr(expanded, block)) ends_copy = 1;
            if (ends_copy) {
                std::free(expanded);
                break;
            }
            std::fputs(expanded, copy_stream);
            std::free(expanded);
            // One written line is enough to make the copy valid, even if the loop later stops for
            // lack of memory.
            copy_valid = 1;
        }
        std::fclose(copy_stream);
        // Set to null, as is file_stream below, so that the destructor does not close the stream a
        // second time.
        copy_stream = nullptr;
    }
    std::fclose(file_stream);
    file_stream = nullptr;
    // A readable file that gave the copy nothing (empty, comments only, or an options block
    // first) is named, so that the run's stop can be traced to the file that caused it.
    if (!copy_valid && copy_path) add(0, "No settings ahead of the options blocks in", file_path);
    if (!copy_valid) add(0, "Failed to create copy file");
}

Zir_ConfigFile_IO::~Zir_ConfigFile_IO()
{
    if (file_stream) std::fclose(file_stream);
    if (copy_stream) std::fclose(copy_stream);
    // The path is needed for both the removal and the list entry, so it is freed only afterwards.
    if (copy_path) {
        std::remove(copy_path);
        unregister_copy(copy_path);
    }
    std::free(file_path);
    std::free(copy_path);
}

// Returns 1 once the opening line was seen, even if the block is empty or the file ends without
// "}". Only the first block of that name is read. A line such as Units = "mm" is stored as units
// with the value mm; keys are lower-cased, so lookups must be too.
int Zir_ConfigFile_IO::read_block(const char* block_name, Config_Block_Map* target, int from_copy)
{
    const char* source = from_copy ? copy_path : file_path;
    if (!source || !block_name) return 0;
    FILE* stream = std::fopen(source, "r");
    if (!stream) return 0;
    int found = 0;
    int line_number = 0;
    std::string line;
    while (read_config_line(stream, &line)) {
        // Blank and comment lines count as well, so the number fits the file being read; for the
        // copy that is a line of the copy, which lacks the comments.
        line_number++;
        if (!take_config_line(line, line_number, found ? this : nullptr)) continue;
        // For the copy this is a second pass, so a name that was unresolved when the copy was made
        // is printed again.
        char* expanded = expand_env_references(line.c_str());
        if (!expanded) break;
        std::vector<std::string> tokens = tokenise_config_line(expanded);
        if (!found) {
            found = opens_config_block(tokens, block_name) ? 1 : 0;
        } else if (tokens.size() == 3 && tokens[1] == "=") {
            std::string key = lower_case(tokens[0]);
            std::string value = without_quotes(tokens[2]);
            const char* known = target->getValue(key.c_str());
            if (known) add(1, "Duplicate config file key (first value used)", key.c_str(), known);
            else target->addToHash(key.c_str(), value.c_str());
        } else if (tokens.size() == 1 && tokens[0] == "}") {
            std::free(expanded);
            // The free above is needed because this break jumps over the one at the end of the
            // loop.
            break;
        } else if (!(tokens.size() == 1 && tokens[0] == "{")) {
            char message[64];
            std::snprintf(message, sizeof message, "Line Number [%d] Unexpected format", line_number);
            add(0, message, expanded);
        }
        std::free(expanded);
    }
    std::fclose(stream);
    return found;
}

// ---- the options object ----------------------------------------------------------------

const char* cad_system_block_name(int cad_system)
{
    switch (cad_system) {
    case 0: return "Catia4Options";
    case 1: return "Catia5Options";
    case 2: return "PROTKOptions";
    case 3: return "InventorOptions";
    case 4: return "CaddsOptions";
    case 5: return "SolidWorksOptions";
    default: return "CorvaneOptions";
    }
}

Zir_ConfigOptions::Zir_ConfigOptions(const char* path, int cad_system_number)
    : Zir_ConfigFile_IO(path), cad_system(cad_system_number), options_valid(1), jt_options_found(0)
{
    // The base class has already tried to make the copy. Without one, the maps stay empty and
    // jt_options_found stays 0.
    if (!path || !copy_valid) return;
    if (!read_block("ZIRTranslator", &zir_translator, 1)) {
        add(0, "Failed to find [ZIRTranslator] in", file_path);
        // Leaving here skips the remaining blocks, and since jt_options_found is still 0,
        // process_command_line then asks for the inventoroptions words alone.
        return;
    }
    // A non-empty output directory of the translator block is where the run writes its files.
    const char* directory = value_of(zir_translator, "outputdirectory");
    if (directory && *directory && set_text_setting(&output_directory, directory) != 0)
        add(0, "malloc failure in Zir_ConfigOptions, output directory not set", directory);
    // Read from the original file, because the copy ends before a line naming this block.
    jt_options_found = read_block("JtOptions", &jt_options, 0);
    const char* block = cad_system_block_name(cad_system);
    if (!read_block(block, &cad_options, 0)) {
        char message[64];
        std::snprintf(message, sizeof message, "Failed to find [%s] in", block);
        add(0, message, file_path);
    }
    // Looked for only beside a JtOptions block, matching process_command_line, which takes
    // generaloptions words only in that case.
    if (jt_options_found && !read_block("GeneralOptions", &general_options, 0))
        add(0, "Failed to find [GeneralOptions] in", file_path);
}

Zir_ConfigOptions::~Zir_ConfigOptions() {}

void Zir_ConfigOptions::do_nothing() {}

const char* Zir_ConfigOptions::value_of(Config_Block_Map& map, const char* key)
{
    if (!key) return nullptr;
    // read_block stores keys in lower case, so the lookup lowers its key too and callers may write
    // it in any case.
    return map.getValue(lower_case(key).c_str());
}

// Judges the copy alone: a missing translator or options block is only logged and still gives a
// valid result. The notice is printed on each call that fails.
int Zir_ConfigOptions::is_valid()
{
    if (!copy_valid) {
        const char* stars = "***************************************************************\n";
        std::printf("%s%s", stars, stars);
        std::printf("Config file issue - possible reasons :\n");
        std::printf("1) Invalid Config options\n");
        std::printf("2) Config file corrupted - invalid control characters etc\n");
        std::printf("3) Specified temporary directory dosnt exist, please check\n");
        std::printf("   envirionment settings : QN_TEMP_DIR, QNC_TEMP_DIR, TEMP, TMP\n");
        std::printf("%s%s", stars, stars);
        std::fflush(stdout);
    }
    return copy_valid;
}

void Zir_ConfigOptions::report()
{
    print_screen_msg("\n  Using config file (%s)\n\n", file_path ? file_path : "NULL PTR");
    // log_stream is set by print, so print must have run with a stream before this for the log
    // lines to appear.
    if (!log_stream) return;
    int saved_info = info_on;
    // Switched on for one line so that the log names the file even when info messages are off.
    info_on = 1;
    print_info_msg("    Config File     : %s\n", file_path ? file_path : "NULL PTR");
    info_on = saved_info;
    print_debug_msg("    Copied Config   : %s\n", copy_path ? copy_path : "NULL PTR");
}

int Zir_ConfigOptions::query_assembly_only()
{
    const char* value = value_of(zir_translator, "writewhichfiles");
    // read_block has already removed one pair of quotes, so the second comparison matches a value
    // written with doubled quotes. A missing key sets assembly_only to 0.
    assembly_only = value && (strcasecmp(value, "ASSEMBLY_ONLY") == 0 || strcasecmp(value, "\"ASSEMBLY_ONLY\"") == 0);
    return assembly_only;
}

// ---- values of one key -----------------------------------------------------------------

int read_config_block_values(const char* path, const char* block_name, const char* key, Generic_Str_List* list)
{
    // Unlike read_block, this compares the key with its case and keeps repeated keys. Returns -1
    // only when the file cannot be opened; a missing block or key gives 0 and leaves the list as
    // it was.
    FILE* stream = path ? std::fopen(path, "r") : nullptr;
    if (!stream) {
        print_error_msg("Failed to open file %s\n", path ? path : "NULL PTR");
        return -1;
    }
    int found = 0;
    std::string line;
    while (read_config_line(stream, &line)) {
        if (line.size() > static_cast<size_t>(CONFIG_PIECE_SIZE - 1)) continue;   // never a key of the block
        if (!clean_config_piece(&line[0])) continue;
        char* expanded = expand_env_references(line.c_str());
        if (!expanded) break;
        std::vector<std::string> tokens = tokenise_config_line(expanded);
        // Can be freed at once, since the tokens hold copies of their text.
        std::free(expanded);
        if (!found) {
            found = opens_config_block(tokens, block_name) ? 1 : 0;
        } else if (tokens.size() == 3 && tokens[1] == "=" && key && tokens[0] == key) {
            // Prepending reverses the file order: "Dir = a" followed by "Dir = b" leaves b ahead
            // of a.
            list->prepend(without_quotes(tokens[2]).c_str());
        } else if (tokens.size() == 1 && tokens[0] == "}") {
            break;
        }
    }
    std::fclose(stream);
    return 0;
}
