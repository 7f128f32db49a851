// The argument file where it cannot be used: a folder where the file should be is reported
// rather than passed over in silence, and no words come from it.
#include "model/argument_file.h"

#include "model/message_printers.h"
#include "model/progress_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

TEST(ArgumentFile, AFolderInPlaceOfTheFileIsReported)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qn_argument_file_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "qn_cfile.wi");
    const std::string log_path = (folder / "progress.log").string();
    FILE* saved = progress_stream;
    progress_stream = std::fopen(log_path.c_str(), "w");
    int count = -1;
    char** words = nullptr;
    EXPECT_EQ(0, read_argument_file(folder.c_str(), "wi", 0, &count, &words));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, words);
    std::fclose(progress_stream);
    progress_stream = saved;
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos,
              text.str().find("Error - argument file " + (folder / "qn_cfile.wi").string() + " is a folder - not read\n"))
        << text.str();
    std::filesystem::remove_all(folder);
}

}  // namespace
