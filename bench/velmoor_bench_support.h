// Support of the benchmarks that run the translator or the reader whole: velmoor (or quarrin)
// started as a child on one model, in a folder of the caller's, with the configuration beside it.
#pragma once

#include "platform/os/os_system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A new folder /tmp/<tag>.XXXXXX (the caller removes it), or an empty text when it cannot be made.
inline std::string bench_temporary_folder(const char* tag)
{
    std::string pattern = std::string("/tmp/") + tag + ".XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// The last lines of a child's console file (at most 1,000 characters).
inline std::string bench_console_ending(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.size() > 1000 ? text.substr(text.size() - 1000) : text;
}

// Starts the program of `words` (its path first, then its arguments) in `folder`: its temporary
// files go to folder/tmp, its progress file to folder/progress.log and its console to
// folder/console.txt. With `new_group` the child leads a process group of its own (so that it
// can be stopped with the readers it starts). True when it started, with its id in *pid.
inline bool spawn_program_in(std::vector<std::string> words, const std::string& folder, int new_group, int* pid)
{
    std::filesystem::create_directories(folder + "/tmp");
    std::filesystem::create_directories(folder + "/out");
    setenv("TEMP", (folder + "/tmp").c_str(), 1);
    setenv("QNC_PROG_FILE", (folder + "/progress.log").c_str(), 1);
    unsetenv("QN_INST");
    unsetenv("QNC_LOAD_LIB");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const std::string console = folder + "/console.txt";
    os_child_output output = {console.c_str(), OS_STDERR_TO_STDOUT};
    *pid = 0;
    return os_spawn_process(argv.data(), &output, new_group, pid) == 0;
}

// Starts the velmoor at `velmoor` on `model` with `option` (null for none) in `folder` as
// spawn_program_in does; its JT files go to folder/out (the assembly file folder/out/assembly.jt).
inline bool spawn_velmoor_in(const std::string& velmoor, const std::string& model, const char* option,
                             const std::string& folder, int new_group, int* pid)
{
    const std::string bin = std::filesystem::path(velmoor).parent_path().string();
    std::vector<std::string> words = {velmoor, model, "-o", folder + "/out/assembly", "-config", bin + "/tess.config"};
    if (option) words.push_back(option);
    return spawn_program_in(words, folder, new_group, pid);
}

// Runs velmoor as spawn_velmoor_in starts it and waits for its end. True when it ran to an
// end, with its exit code in *exit_code.
inline bool run_velmoor_in(const std::string& velmoor, const std::string& model, const char* option,
                           const std::string& folder, int* exit_code)
{
    int pid = 0;
    *exit_code = -1;
    return spawn_velmoor_in(velmoor, model, option, folder, 0, &pid) && os_wait_process(pid, exit_code) == 0;
}

// Runs the reader at `quarrin` on `model` in `folder` as the translator starts it (quiet, the
// progress file of spawn_program_in) and waits for its end: its GCO file is `gco_path`. True
// when it ran to an end, with its exit code in *exit_code.
inline bool run_quarrin_in(const std::string& quarrin, const std::string& model, const std::string& gco_path,
                           const std::string& folder, int* exit_code)
{
    int pid = 0;
    *exit_code = -1;
    return spawn_program_in({quarrin, model, gco_path, "quiet"}, folder, 0, &pid) &&
           os_wait_process(pid, exit_code) == 0;
}
