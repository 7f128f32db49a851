// Helpers of the tests that start child processes.
#include "launch_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Gives tests that start child processes a folder, runnable scripts and environment variables that
// are put back afterwards. Temp_Folder and Env_Var undo their work in their destructors, so the
// order of declaration in a test decides the order of clean-up; child processes inherit the
// variables set meanwhile.
Temp_Folder::Temp_Folder()
{
    static int serial = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id separates parallel processes and the counter separates folders within one
    // process.
    path = (base / ("qn_launch_" + std::to_string(getpid()) + "_" + std::to_string(serial++))).string();
    // An earlier process with the same id may have left a folder of this name.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

Temp_Folder::~Temp_Folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string Temp_Folder::write(const std::string& name, const std::string& text) const
{
    std::string full = at(name);
    // The name may contain subfolders, as in "bin/run.sh".
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
}

std::string Temp_Folder::write_script(const std::string& name, const std::string& text) const
{
    std::string full = write(name, text);
    std::filesystem::permissions(full, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return full;
}

Env_Var::Env_Var(const char* variable, const char* value) : name(variable), was_set(false)
{
    if (const char* old = std::getenv(variable)) {
        // The old text is copied because the setenv below may invalidate the pointer.
        old_value = old;
        was_set = true;
    }
    if (value)
        setenv(variable, value, 1);
    else
        unsetenv(variable);
}

Env_Var::~Env_Var()
{
    if (was_set)
        setenv(name.c_str(), old_value.c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
