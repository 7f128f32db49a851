// Program modules: only plain file names are taken, looked for in the program's own folder,
// and a module that is not there is reported with its path, never found elsewhere.
#include "platform/os/os_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(OsModule, RefusesNamesThatAreNotPlainFileNamesAndReportsMissingModules)
{
    char folder[4096];
    ASSERT_EQ(0, os_program_folder(folder, sizeof folder));
    const struct {
        const char* name;
        const char* reason;  // expected in the error text
    } cases[] = {
        {"", "not a plain module file name"},
        {"../lib/libc.so.6", "not a plain module file name"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "not a plain module file name"},
        // libc is on the search path but not beside the program: it must not be found.
        {"libc.so.6", "libc.so.6"},
        {"qn_no_such_module.so", "qn_no_such_module.so"},
    };
    for (const auto& c : cases) {
        char* error = nullptr;
        void* module = os_open_program_module(c.name, &error);
        EXPECT_EQ(nullptr, module) << c.name;
        ASSERT_NE(nullptr, error) << c.name;
        EXPECT_NE(std::string::npos, std::string(error).find(c.reason)) << error;
        if (*c.name && !std::strchr(c.name, '/')) {
            EXPECT_NE(std::string::npos, std::string(error).find(folder)) << error;
        }
        std::free(error);
    }
    EXPECT_EQ(nullptr, os_module_function(nullptr, "xml_tree_read"));
}
