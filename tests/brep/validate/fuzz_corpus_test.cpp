// Replays the committed corpus of the B-rep validation fuzz target through the same case the
// target runs, so every build checks that no seed (or saved finding) crashes or leaks.
#include "brep_validate_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(BrepValidateFuzzCorpus, SeedsRunClean)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QN_FUZZ_CORPUS_DIR "/brep_validate")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        EXPECT_EQ(fuzz_brep_validate_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << entry.path();
        testing::internal::GetCapturedStdout();
        n++;
    }
    EXPECT_GT(n, 0);
}
