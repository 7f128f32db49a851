// The document fuzz cases: the JSON parser from memory, the STEP loader from a scratch file
// (memory-backed when there is one).
#include "document_cases.h"

#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/step_document.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Hands raw input bytes to two document readers. The JSON case parses straight from memory, while
// the STEP case goes through a file because its loader takes a path. Load errors are an accepted
// result in both; one particular STEP error text ends the process.
int fuzz_json_document_case(const uint8_t* data, size_t size)
{
    apprentice_document document;
    std::string error;
    apprentice_parse_json(std::string(reinterpret_cast<const char*>(data), size), "/fuzz/document.iam", &document,
                          &error);
    return 0;
}

int fuzz_step_document_case(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/qn_fuzz_step_" + std::to_string(getpid()) + ".stp";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::vector<std::unique_ptr<apprentice_document>> documents;
    std::string error;
    step_load_documents(path.c_str(), &documents, &error);
    std::remove(path.c_str());
    // Arbitrary bytes are expected to fail to load. Only this wording aborts, so the check relies
    // on the loader keeping the phrase in its message.
    if (error.find("failed on damaged data") != std::string::npos) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}
