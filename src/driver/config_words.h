// The configuration key table and the option words made from the blocks of `tess.config`:
// each known key of a block maps to the words a user could give on the command line, so
// the option parser reads the configuration as if it had been typed. Layer selections,
// entity masks and entity or set names are applied directly.
#pragma once

#include "driver/config_file.h"
#include "model/argument_file.h"

// One record of the key table: type word ("****" starts a block, "end" ends the table),
// key, first field, second field, default, and the further command-line words that set
// the same setting (so that a command line naming any of them wins over the key).
struct Config_Key_Record {
    const char* type;
    const char* key;
    const char* first_field;
    const char* second_field;
    const char* default_value;
    const char* same_setting_words;
};

// The key table: 213 records, eight blocks and the end record.
extern const Config_Key_Record config_key_table[];
extern const int config_key_table_size;

// Appends the words of one block ("inventoroptions", "jtoptions" or "generaloptions") to
// the word list. The first call (`*words` null) starts the list with a copy of the
// argument words; later calls add to it. A key whose option the list already names adds
// nothing, so the command line wins. The list and its words are malloc'd; the caller frees
// them with `free_word_list`. Returns 0, or -1 when memory runs out (the list stays valid).
int add_config_block_words(Zir_ConfigOptions* options, const char* block_name, int argc, char** argv,
                           int* word_count, char*** words);


// Layer selection of the ProcessLayers key: "ALL_LAYERS", or numbers and ranges below 256.
// Sets the `count` entries of `layer_mask`; 1 when the value was accepted. Warnings go to
// `logger` when one is given.
int process_layers_setting(int* layer_mask, int count, const char* value, Zir_Logger* logger = nullptr);
