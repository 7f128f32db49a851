// Reading a fuzz input as a GCO file: the bytes go to a temporary file of this process (in
// /dev/shm when writable), which is read into a block and removed again.
#pragma once

#include "gcofile/gco_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Reads the input into the empty `block` (the caller frees it whatever the result); the
// temporary file is named after `stem`. The result of read_gco_file, or -1 when the file
// cannot be written.
inline int read_fuzz_gco_input(const uint8_t* data, size_t size, const char* stem, gco_block* block)
{
    const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + stem + "_" +
                             std::to_string(getpid()) + ".rzf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return -1;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const int result = read_gco_file(path.c_str(), block);
    std::remove(path.c_str());
    return result;
}
