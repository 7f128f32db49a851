// Scratch folders, file helpers and progress capture for the GCO file tests.
#include "gcofile/gco_test_support.h"

#include "model/message_printers.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Test files go to a folder named by mkdtemp, and printed messages reach a temporary file because
// the constructor swaps the global progress_stream pointer, so nested captures must end in reverse
// order.
scratch_dir::scratch_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gcofile_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

uint64_t bits_of(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_whole_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

progress_capture::progress_capture() : file_(std::tmpfile()), saved_(progress_stream)
{
    progress_stream = file_;
}

progress_capture::~progress_capture()
{
    // Restored before the close, so that the printers are not left with a closed file.
    progress_stream = saved_;
    if (file_) std::fclose(file_);
}

std::string progress_capture::text()
{
    std::string out;
    if (!file_) return out;
    std::fflush(file_);
    long end = std::ftell(file_);
    std::rewind(file_);
    out.resize(static_cast<size_t>(end));
    size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    // Back to the end, so that later prints append and text() can be called again.
    std::fseek(file_, 0, SEEK_END);
    return out;
}
