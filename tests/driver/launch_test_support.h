// Helpers of the tests that start child processes: a temporary folder removed with
// everything in it, an environment variable set for one test, executable scripts.
#pragma once

#include <string>
#include <vector>

// A new folder below the system's temporary folder; removed by the destructor.
class Temp_Folder {
public:
    Temp_Folder();
    ~Temp_Folder();
    Temp_Folder(const Temp_Folder&) = delete;
    Temp_Folder& operator=(const Temp_Folder&) = delete;
    // Writes `text` to `name` (folders made as needed) and returns the full path.
    std::string write(const std::string& name, const std::string& text) const;
    // The same, with the run bit set.
    std::string write_script(const std::string& name, const std::string& text) const;
    std::string at(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Sets (or, with a null value, unsets) a variable and puts the old value back at the end.
class Env_Var {
public:
    Env_Var(const char* name, const char* value);
    ~Env_Var();
    Env_Var(const Env_Var&) = delete;
    Env_Var& operator=(const Env_Var&) = delete;

private:
    std::string name;
    std::string old_value;
    bool was_set;
};

std::string read_text(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);
