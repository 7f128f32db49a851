// Sanitising of JT file and node names that come from CAD names, through the JT toolkit's
// file-name sanitiser, and the update check of per-part translations: is a part's existing
// JT file newer than its input file? One object per run answers both.
#pragma once

class NameSanitizeManager {
public:
    // The run's object; made only by the first call with a non-zero flag (null before).
    static NameSanitizeManager* instance(int create);
    // Drops the run's object (test isolation; the program keeps it to the end).
    static void release();

    // Sets sanitising on or off and becomes ready when the toolkit names the characters it
    // sanitises, or when sanitising is off. Returns the ready flag.
    int setup(int sanitise);
    // Later update checks answer 1 (translate).
    void disable_update_check();
    // When ready, sanitising on and *name not empty: *name becomes a fresh copy (malloc'd,
    // with room for 9 more characters) of its sanitised form. The old text is not freed.
    void sanitize_file_name(char** name);
    // 1 when the part must be translated, 0 when its JT file is newer than the input file.
    int updateRequired(const char* input_file, const char* directory, const char* part_name);
    // The JT path built by the last update check (owned by the object), or null.
    const char* last_path() const { return last_jt_path; }

    int is_ready() const { return ready; }
    int is_sanitising() const { return sanitising; }

private:
    NameSanitizeManager() = default;
    ~NameSanitizeManager();
    int sanitising = 1;
    int ready = 0;
    int update_check = 1;
    char* last_jt_path = nullptr;
    char* sanitise_characters = nullptr;
};

// Sanitises `text` in place (the caller gives room for 10 more characters). 1 when it was
// changed (DEBUG "Name sanitized from [%s] to [%s]\n"), else 0; 0 without the run's object or
// for a null text.
int sanitize_node_name(char* text);

// Appends ".jt" unless the name (longer than 3 characters) already ends in ".jt" in any case.
// The buffer needs room for 3 more characters.
void ensure_jt_extension(char* name);

// 1 when the part must be translated: always with a missing argument, a missing input file or
// an output directory that is not a directory (each a counted warning) or without the run's
// object; otherwise NameSanitizeManager::updateRequired.
int jtPartUpdateRequired(const char* input_file, const char* directory, const char* part_name);

// The JT path of the last update check, or null without the run's object.
const char* last_update_check_path();
