// Replays the committed corpus of the facet fuzz target through its case, so every build
// checks that no seed (or saved finding) crashes, leaks or makes an index beyond its points.
#include "facet_fuzz_case.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(FacetFuzzCorpus, SeedsRunClean)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QN_FUZZ_CORPUS_DIR "/facets")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        EXPECT_EQ(fuzz_facet_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        testing::internal::GetCapturedStdout();
        ++n;
    }
    EXPECT_GT(n, 0);
}
