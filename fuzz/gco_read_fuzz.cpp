// Fuzz target over read_gco_file: each input is written to a scratch file and read as a
// GCO file (the magic selects the text or the binary form); the block is freed after.
#include "gcofile/gco_file.h"
#include "model/gco_entries.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A memory-backed folder when there is one: the input is written once per run.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/gco_read_fuzz_" + std::to_string(getpid()) + ".rzf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    gco_block block{};
    int result = read_gco_file(path.c_str(), &block);
    // A successful read gives exactly the count of live-or-dead entries it announced.
    if (result >= 0 && result != block.count) __builtin_trap();
    free_gco_block(&block);
    return 0;
}
