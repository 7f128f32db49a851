// The fuzz input as a transmit file: written to a scratch file (memory-backed when there is one)
// with the extension its first line selects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Writes the input to "<scratch folder>/<stem>_<pid>" plus ".x_b" when its first line says
// BINARY, else ".x_t". The full path (empty when it cannot be written); *base gets it without
// the extension and *binary the form.
inline std::string write_transmit_input(const uint8_t* data, size_t size, const char* stem, std::string* base,
                                        bool* binary)
{
    *base = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + stem + "_" +
            std::to_string(getpid());
    const std::string first(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    *binary = first.find("BINARY") != std::string::npos;
    const std::string path = *base + (*binary ? ".x_b" : ".x_t");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return std::string();
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return path;
}
