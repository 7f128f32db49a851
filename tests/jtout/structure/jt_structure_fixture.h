// Test support for the JT structure writer: small gco assemblies built with the entity
// library's create routines, a clean run state with the JT toolkit started, a temporary output
// folder, and helpers that read the written JT files back with the project's JT reader.
#pragma once

#include "model/gco_block.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/reader/jt_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// A gco block filled entry by entry.
class BlockBuilder {
public:
    explicit BlockBuilder(int source_system = 32);
    ~BlockBuilder();
    BlockBuilder(const BlockBuilder&) = delete;
    BlockBuilder& operator=(const BlockBuilder&) = delete;

    gco_block* block() { return &block_; }
    gco_data* items() { return block_.items; }

    // Each returns the new entry's gco_id.
    int design(const char* tag);
    int point(double x, double y, double z, char state = 'n', char visible = 'y');
    int detail(const char* tag, const std::vector<int>& members, char state = 'g', int type = GCO_DETAIL);
    int group(const char* tag, const std::vector<int>& members, char state = 'g')
    {
        return detail(tag, members, state, GCO_GROUP);
    }
    // A ditto with the rotation rows (row-major, 9 values) and translation.
    int ditto(int detail_id, const double* rotation, const double* translation, char state = 'g', double scale = 1.0);
    int ditto_at(int detail_id, double x, double y, double z, char state = 'g');
    // A single-face open B-rep solid (its face is a bare face entry).
    int open_solid(char state = 'n');
    void set_members(int detail_id, const std::vector<int>& members);
    // A 3-D view looking along -Z (x axis (1, 0, 0), y axis (0, 1, 0)).
    int view_3d(const char* name, char state = 'n');
    void add_text(int gco_id, const char* name, const char* text, int key = 0);

private:
    int append(int type, void* data, char state, char visible);
    gco_block block_;
};

// Run state for one test: options reset to their defaults, the run results at 0, the toolkit
// started and ended, the structure writer's singletons dropped.
class JtStructureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new temporary folder removed at tear-down.
    std::filesystem::path temp_dir();
    std::vector<std::filesystem::path> dirs_;
};

// Points ref_set_list at a list file naming "sub" and "bracket". The run's reference-set
// manager reads its list once per process, so every test that uses it shares this list.
void use_reference_set_list(const std::filesystem::path& dir);

// A JT file read back; fails the test when it cannot be read.
JtReadFile read_jt(const std::filesystem::path& path);
// The children of an element of the given kind.
std::vector<const JtReadElement*> children_of_kind(const JtReadFile& file, const JtReadElement& element,
                                                   const std::string& kind);
// Every file below a folder, relative to it, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);
// The node an element stands for (an Instance's target, else the element).
const JtReadElement* placed_node(const JtReadFile& file, const JtReadElement* element);
