// Replays the committed corpus of the facetted-solid massage fuzz target through the same case,
// so that every build checks that no seed (or saved finding) crashes or leaks.
#include "fsol_massage_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(FsolMassageCorpus, SeedsRunClean)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QN_FSOL_MASSAGE_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzz_fsol_massage_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << entry.path();
        n++;
    }
    EXPECT_GT(n, 0);
}
