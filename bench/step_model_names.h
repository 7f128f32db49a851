// The STEP models of a folder for the benchmarks that read them on both sides: the names of
// its files ending in ".stp" or ".step" in any case, sorted (none when the folder cannot be
// opened).
#pragma once

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <string>
#include <vector>

// True when the file name `name` ends in ".stp" or ".step", in any case.
inline bool names_a_step_file(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    return (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".stp") == 0) ||
           (lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".step") == 0);
}

inline std::vector<std::string> step_model_names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (names_a_step_file(n)) names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
