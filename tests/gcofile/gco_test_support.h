// Shared helpers of the GCO file tests: a scratch folder per test, whole-file reads and
// writes, and capture of what the printers write to the progress file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The mode argument of put_gco_file.
const int TEXT = 1;
const int BINARY = 0;

// A unique scratch folder, removed with its contents when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The bits of a double, to compare values bit for bit (a sign of zero, a NaN's payload).
uint64_t bits_of(double value);

std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::string& bytes);

// Sends the printers' output into a temporary file for the life of the object.
class progress_capture {
public:
    progress_capture();
    ~progress_capture();
    std::string text();   // everything printed so far

private:
    FILE* file_;
    FILE* saved_;
};
