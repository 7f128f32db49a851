// Replays the committed fuzz corpus of the PMI writer through the cases the libFuzzer targets
// run, so that every build checks that no seed (or saved finding) crashes or leaks.
#include "pmi_fuzz_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

typedef int (*Pmi_Fuzz_Case)(const uint8_t*, size_t);

int replay_pmi_corpus(const std::string& folder, Pmi_Fuzz_Case run_case)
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

TEST(PmiFuzzCorpus, SeedsRunClean)
{
    struct Target {
        const char* folder;
        Pmi_Fuzz_Case run;
    };
    const Target targets[] = {{"/pmi_text", fuzz_pmi_text_case},
                              {"/pmi_attr_map", fuzz_pmi_attr_map_case},
                              {"/pmi_association", fuzz_pmi_association_case},
                              {"/pmi_fcf", fuzz_pmi_fcf_case},
                              {"/pmi_tess", fuzz_pmi_tess_case}};
    for (const Target& t : targets) EXPECT_GT(replay_pmi_corpus(std::string(QN_FUZZ_CORPUS_DIR) + t.folder, t.run), 0) << t.folder;
}

} // namespace
