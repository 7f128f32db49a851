// Replays the committed corpora of the body builder's fuzz targets (facetted-solid massage,
// transmit-file reading) through the same cases, so that every build checks that no seed (or
// saved finding) crashes or leaks.
#include "fsol_massage_case.h"
#include "ps_transmit_case.h"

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

TEST(PsTransmitCorpus, SeedsRunClean)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QN_PS_TRANSMIT_CORPUS_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzz_ps_transmit_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << entry.path();
        n++;
    }
    EXPECT_GT(n, 0);
}
