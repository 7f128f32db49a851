// Test support for the reader: a fixture with a temporary folder for document descriptions,
// the option settings and reader state at their defaults, the progress printers and the
// console captured, and helpers that read entities and attributes of the resulting block.
#pragma once

#include "model/gco_block.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ReaderFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to `name` inside the temporary folder; returns the full path.
    std::string write_file(const std::string& name, const std::string& text);
    // Runs the top-level read of `path` into `block`, capturing the console; returns the result.
    int read(const std::string& path);
    // Progress-file text and console text so far.
    std::string progress() { return progress_capture.text(); }
    std::string console() const { return console_text; }

    std::filesystem::path folder;
    gco_block block = {nullptr, 0, 0, 0};
    std::string console_text;

private:
    ProgressCapture progress_capture;
};

// Entities of `type` that are live (he_id >= 0), in slot order.
std::vector<int> live_entities(const gco_block& block, int type);
// The first B-rep solid entry made by the body walk (live or dead: an open solid, or one whose
// topology check fails, is replaced by single-face solids and its entry dies); -1 when none.
int first_solid_entry(const gco_block& block);
// Live entities of a type that the body walk read: those before the first solid entry (the
// single-face solids that replace an open solid copy their faces after it).
std::vector<int> read_entities(const gco_block& block, int type);
// Solid entries that died because single-face solids replaced them.
std::vector<int> replaced_solids(const gco_block& block);
// Text value of the first attribute with `key` and `name` (any name when null); "" when none.
std::string text_attribute(const gco_block& block, int id, int key, const char* name = nullptr);
// Index of the first attribute named `name`, or -1.
int attribute_index(const gco_block& block, int id, const char* name);
// 16 numbers as a JSON list.
std::string json_matrix(const double m[16]);
