// Replays the committed corpora of the GCO walk and round-trip fuzz targets through the same
// cases the targets run, so that every input found once stays covered under the sanitizers.
#include "gco_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int replay_gco_corpus(const std::string& folder, int (*run_case)(const uint8_t*, size_t))
{
    int inputs = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, run_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file.path();
        ++inputs;
    }
    return inputs;
}

TEST(GcoFuzzCorpus, WalkCasesRunClean)
{
    EXPECT_GT(replay_gco_corpus(QN_FUZZ_CORPUS_DIR "/gco_walk", fuzz_gco_walk_case), 0);
}

TEST(GcoFuzzCorpus, RoundTripCasesRunClean)
{
    EXPECT_GT(replay_gco_corpus(QN_FUZZ_CORPUS_DIR "/gco_round_trip", fuzz_gco_round_trip_case), 0);
}

}  // namespace
