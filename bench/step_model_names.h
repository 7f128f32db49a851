// The STEP models of a folder for the benchmarks that read them on both sides: the names of
// its files ending in ".stp" or ".step", sorted (none when the folder cannot be opened).
#pragma once

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

inline std::vector<std::string> step_model_names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if ((n.size() > 4 && n.substr(n.size() - 4) == ".stp") || (n.size() > 5 && n.substr(n.size() - 5) == ".step"))
            names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
