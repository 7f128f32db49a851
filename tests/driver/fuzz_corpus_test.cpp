// Replays the committed fuzz corpus through the same cases the libFuzzer targets run, so
// every build checks that no seed (or saved finding) crashes or leaks.
#include "fuzz_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

typedef int (*Fuzz_Case)(const uint8_t*, size_t);

int replay_corpus(const std::string& folder, Fuzz_Case run_case)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        testing::internal::GetCapturedStdout();
        n++;
    }
    return n;
}

TEST(FuzzCorpus, ConfigReaderSeedsRunClean)
{
    EXPECT_GT(replay_corpus(QN_FUZZ_CORPUS_DIR "/config_reader", fuzz_config_reader_case), 0);
}

TEST(FuzzCorpus, OptionWordsSeedsRunClean)
{
    EXPECT_GT(replay_corpus(QN_FUZZ_CORPUS_DIR "/option_words", fuzz_option_words_case), 0);
}

TEST(FuzzCorpus, CadPropertyMapSeedsRunClean)
{
    EXPECT_GT(replay_corpus(QN_FUZZ_CORPUS_DIR "/cad_property_map", fuzz_cad_property_map_case), 0);
}

}  // namespace
