// Support of the benchmarks that run the translator whole: velmoor started as a child on one
// model, in a folder of the caller's, with the configuration beside it.
#pragma once

#include "platform/os/os_system.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Starts the velmoor at `velmoor` on `model` with `option` (null for none) in `folder`: its
// temporary files go to folder/tmp, its progress file to folder/progress.log, its console to
// folder/console.txt and its JT files to folder/out (the assembly file folder/out/assembly.jt).
// With `new_group` the child leads a process group of its own (so that it can be stopped with
// the readers it starts). True when it started, with its id in *pid.
inline bool spawn_velmoor_in(const std::string& velmoor, const std::string& model, const char* option,
                             const std::string& folder, int new_group, int* pid)
{
    std::filesystem::create_directories(folder + "/tmp");
    std::filesystem::create_directories(folder + "/out");
    setenv("TEMP", (folder + "/tmp").c_str(), 1);
    setenv("QNC_PROG_FILE", (folder + "/progress.log").c_str(), 1);
    unsetenv("QN_INST");
    unsetenv("QNC_LOAD_LIB");
    const std::string bin = std::filesystem::path(velmoor).parent_path().string();
    std::vector<std::string> words = {velmoor, model, "-o", folder + "/out/assembly", "-config", bin + "/tess.config"};
    if (option) words.push_back(option);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const std::string console = folder + "/console.txt";
    os_child_output output = {console.c_str(), OS_STDERR_TO_STDOUT};
    *pid = 0;
    return os_spawn_process(argv.data(), &output, new_group, pid) == 0;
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
