// Replays the committed corpora of the document fuzz targets through the cases the targets
// run, so that every build checks that no seed (or saved finding) crashes, leaks or faults.
#include "document_cases.h"

#include "platform/apprentice/apprentice_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

typedef int (*document_fuzz_case)(const uint8_t*, size_t);

int replay_document_corpus(const std::string& folder, document_fuzz_case run_case) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(run_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        n++;
    }
    return n;
}

}  // namespace

TEST(DocumentFuzzCorpus, JsonDocumentSeedsRunClean) {
    EXPECT_GT(replay_document_corpus(QN_FUZZ_CORPUS_DIR "/json_document", fuzz_json_document_case), 0);
}

TEST(DocumentFuzzCorpus, StepDocumentSeedsRunClean) {
    EXPECT_GT(replay_document_corpus(QN_FUZZ_CORPUS_DIR "/step_document", fuzz_step_document_case), 0);
}

// The JSON seeds are whole descriptions, so that the fuzzer starts from every part of the schema.
TEST(DocumentFuzzCorpus, JsonSeedsAreSoundDescriptions) {
    for (const char* name : {"part.json", "assembly.json", "drawing.json", "faults.json"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QN_FUZZ_CORPUS_DIR "/json_document/") + name);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        apprentice_document document;
        std::string error;
        EXPECT_EQ(apprentice_parse_json(text, "/m/seed.iam", &document, &error), 0) << error;
    }
}
