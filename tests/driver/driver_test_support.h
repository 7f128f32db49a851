// Shared helpers of the driver tests: a clean run state and scratch files.
#pragma once

#include <string>
#include <vector>

// Every setting, switch and run result back at its default.
void reset_all_settings();

// Parses `words` as a run's final word list; returns what the parser printed on stdout.
std::string parse_words(std::vector<std::string> words, char* mask_file_name = nullptr);

// A new, uniquely named scratch folder below the system's temporary folder; removed with
// everything in it by the destructor.
class Scratch_Folder {
public:
    Scratch_Folder();
    ~Scratch_Folder();
    // Writes `text` to `name` in the folder and returns the full path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string path;
};

std::string read_file(const std::string& path);
