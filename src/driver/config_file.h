// The configuration file `tess.config`: locating it, its expanded working copy for the JT
// toolkit, the block reader with its tokeniser and %NAME% expansion, the logger that
// collects the messages of these classes until the progress file is open, and the options
// object that holds the blocks of one run.
#pragma once

#include "model/generic_containers.h"
#include "model/string_containers.h"

#include <cstdio>
#include <string>
#include <vector>

// Keys (lower case) to values of one block.
typedef Generic_CharChar_Hash Config_Block_Map;

// CAD-system number of this translator; its block is "InventorOptions".
const int CONFIG_CAD_SYSTEM_INVENTOR = 3;

// Collects formatted messages until `print` writes them.
class Zir_Logger {
public:
    Zir_Logger();
    ~Zir_Logger();
    // Level 0 ERROR, 1 WARNING, any other INFO. The details are optional; a null message
    // adds nothing.
    void add(int level, const char* message, const char* first_detail = nullptr,
             const char* second_detail = nullptr);
    // Writes every message to the console and, when `stream` is given (it becomes the
    // logger's stream), through the printer of its level; then empties the list.
    void print(FILE* stream);

    FILE* log_stream;
    Generic_Str_List messages;
};

// Locates the configuration file: the -config / -z word, the current directory, its etc
// folder, the installation folder. `path_out` stays empty when nothing is found.
class Zir_ConfigFile : public Zir_Logger {
public:
    Zir_ConfigFile(int argc, char** argv, const char* search_name, Generic_Str* path_out);
    ~Zir_ConfigFile();   // release_config_file: empties the message list

    // Each returns non-zero when it has set the path.
    int commandLineName(int argc, char** argv, Generic_Str* path_out);
    int searchDirectory(const char* folder, const char* search_name, Generic_Str* path_out);
    int installDirectory(const char* search_name, const char* program_path, Generic_Str* path_out);
};

// One configuration file and its working copy (everything before the first translator
// block, references expanded) in a new, uniquely named file of the temporary folder.
class Zir_ConfigFile_IO : public Zir_Logger {
public:
    explicit Zir_ConfigFile_IO(const char* path);
    ~Zir_ConfigFile_IO();   // closes both files and deletes the copy

    // Reads one block of the file (from_copy 0) or of the copy (1) into `target`;
    // 1 when the block was found, 0 otherwise.
    int read_block(const char* block_name, Config_Block_Map* target, int from_copy);

    char* file_path;
    char* copy_path;
    FILE* file_stream;
    FILE* copy_stream;
    int copy_valid;

private:
    void make_copy();
};

// The options object of a run: the four blocks the translator reads.
class Zir_ConfigOptions : public Zir_ConfigFile_IO {
public:
    Zir_ConfigOptions(const char* path, int cad_system);
    virtual ~Zir_ConfigOptions();
    virtual void do_nothing();

    // The copy-valid flag; when it is 0 the explanation is printed first.
    int is_valid();
    // "Using config file" on the console and, with a log stream, in the progress file.
    void report();
    // Sets `assembly_only` from `writewhichfiles` and returns it.
    int query_assembly_only();
    // Value of `key` (any case) in a map, null when absent.
    static const char* value_of(Config_Block_Map& map, const char* key);

    Config_Block_Map cad_options;     // InventorOptions (the CAD-system block)
    Config_Block_Map jt_options;      // JtOptions
    Config_Block_Map general_options; // GeneralOptions
    Config_Block_Map zir_translator;  // ZIRTranslator (from the copy)
    int cad_system;
    int options_valid;
    int jt_options_found;
    Generic_Str_List entity_names;
    Generic_Str_List set_names;
    Generic_Str text;
};

// The name of the CAD-system block for a CAD-system number.
const char* cad_system_block_name(int cad_system);

// New text (malloc'd, the caller frees) with every %NAME% reference to a set environment
// variable replaced by its value; references to unset variables stay and are reported on
// the console. Values are not expanded again. Null only when no room can be had.
char* expand_env_references(const char* text);

// Splits one configuration line into tokens (blanks and tabs separate, double quotes
// group; a quoted value after "=" runs to the last quote of the line).
std::vector<std::string> tokenise_config_line(const char* line);

// Collects the values of `key` (exact case) in `block_name` of the file at `path` at the
// front of `list` (so in reverse file order). 0, or -1 when the file cannot be opened.
int read_config_block_values(const char* path, const char* block_name, const char* key,
                             Generic_Str_List* list);
