// End-to-end JT export of small gco assemblies.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_export_state.h"
#include "model/attributes.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <fstream>
#include <map>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

class JtExportDriver : public JtStructureTest {};

// The exporter of a run, held beyond the driver's release so that the test can read it.
struct ExportRun {
    JtkConfig* config = nullptr;
    JtkCADExporter* exporter = nullptr;
    int status = 5;
    int result = 5;
    std::vector<std::string> written;
};

ExportRun run_export(gco_block* block, const fs::path& output)
{
    ExportRun run;
    EXPECT_EQ(0, open_jt_exporter(&run.config, &run.exporter, ""));
    run.exporter->ref();
    run.result = put_gco_block_dmtk(block, output.c_str(), run.config, run.exporter, &run.status, nullptr);
    for (const std::string& file : run.exporter->writtenFiles()) run.written.push_back(file);
    run.exporter->unref();
    return run;
}

// Design "asm1"; leaf detail "bolt" (one point); detail "sub" with two bolts at (10, 0, 0) and
// (0, 20, 0); standalone: "sub" at (0, 0, 100), a bolt at (5, 5, 5) and a point.
void build_two_level(BlockBuilder& b)
{
    b.design("asm1");
    int p = b.point(1, 2, 3, 'g');
    int bolt = b.detail("bolt", {p});
    int d1 = b.ditto_at(bolt, 10, 0, 0);
    int d2 = b.ditto_at(bolt, 0, 20, 0);
    int sub = b.detail("sub", {d1, d2});
    b.ditto_at(sub, 0, 0, 100, 'n');
    b.ditto_at(bolt, 5, 5, 5, 'n');
    b.point(7, 7, 7, 'n');
}

TEST_F(JtExportDriver, PerPartAssemblyKeepsTreeNamesAndPlacements)
{
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ((std::vector<std::string>{"asm.jt", "asm/asm_geom.jt", "asm/bolt.jt"}), files_below(dir));

    JtReadFile top = read_jt(dir / "asm.jt");
    auto roots = children_of_kind(top, top.root(), "MetaData");
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ("asm", roots[0]->name());
    auto nodes = top.children(*roots[0]);
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ("sub", nodes[0]->name());
    EXPECT_EQ(100.0, top.attribute(*nodes[0], "Transform")->matrix[14]);
    auto bolts = top.children(*nodes[0]);
    ASSERT_EQ(2u, bolts.size());
    EXPECT_EQ("./asm/bolt.jt", placed_node(top, bolts[0])->file_name);
    EXPECT_EQ(placed_node(top, bolts[0]), placed_node(top, bolts[1]));
    EXPECT_EQ(10.0, top.attribute(*bolts[0], "Transform")->matrix[12]);
    EXPECT_EQ(20.0, top.attribute(*bolts[1], "Transform")->matrix[13]);
    EXPECT_EQ(placed_node(top, bolts[0]), placed_node(top, nodes[1]));
    EXPECT_EQ(5.0, top.attribute(*nodes[1], "Transform")->matrix[12]);
    EXPECT_EQ("./asm/asm_geom.jt", nodes[2]->file_name);
}

// Occurrences of the leaf nodes below a JT file's root, followed across files: each leaf's
// path of node names ("asm/sub/bolt") and how often it is placed.
class OccurrenceWalk {
public:
    std::map<std::string, int> leaves;
    std::vector<std::string> files_read;

    void walk_file(const fs::path& file, const std::string& prefix)
    {
        files_read.push_back(file.filename().string());
        JtReadFile read = read_jt(file);
        if (read.elements.empty()) return;
        for (const JtReadElement* top : read.children(read.root())) walk(read, file, top, prefix);
    }

private:
    void walk(const JtReadFile& read, const fs::path& file, const JtReadElement* element, const std::string& prefix)
    {
        const JtReadElement* node = placed_node(read, element);
        if (!node) return;
        if (node->kind == "Partition" && !node->file_name.empty()) {
            walk_file(file.parent_path() / node->file_name, prefix);
            return;
        }
        std::string path = prefix.empty() ? node->name() : prefix + "/" + node->name();
        std::vector<const JtReadElement*> below;
        for (const JtReadElement* child : read.children(*node))
            if (child->kind == "MetaData" || child->kind == "Part" || child->kind == "Instance" ||
                child->kind == "Partition")
                below.push_back(child);
        if (below.empty()) {
            ++leaves[path];
            return;
        }
        for (const JtReadElement* child : below) walk(read, file, child, path);
    }
};

// A toolkit configuration file naming the exporter's structure.
fs::path write_structure_config(const fs::path& dir, const char* structure)
{
    fs::path config = dir / "jt_toolkit.config";
    std::ofstream(config) << "structure = " << structure << "\n";
    return config;
}

struct StructureCase {
    const char* structure;
    int structure_mode;
    std::vector<std::string> files;
};

class JtExportStructures : public JtExportDriver, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(JtExportStructures, FilesAndOccurrencesFollowTheStructure)
{
    const StructureCase& c = GetParam();
    fs::path config_dir = temp_dir();
    fs::path config = write_structure_config(config_dir, c.structure);
    set_text_setting(&config_copy_path, config.c_str());
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    set_text_setting(&config_copy_path, nullptr);

    EXPECT_EQ(c.structure_mode, jt_structure_mode);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(c.files, files_below(dir));
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    const std::map<std::string, int> expected = {{"asm/sub/bolt", 2}, {"asm/bolt", 1}, {"asm/asm_geom", 1}};
    EXPECT_EQ(expected, walk.leaves);
    EXPECT_EQ(dir.string() + "/asm.jt", output_jt_path ? std::string(output_jt_path) : "");
    EXPECT_EQ(0, error_count);
}

INSTANTIATE_TEST_SUITE_P(
    Structures, JtExportStructures,
    ::testing::Values(StructureCase{"per_part", 2, {"asm.jt", "asm/asm_geom.jt", "asm/bolt.jt"}},
                      StructureCase{"full_shatter", 1, {"asm.jt", "asm_geom.jt", "bolt.jt", "sub.jt"}},
                      StructureCase{"monolithic", 3, {"asm.jt"}}));

TEST_F(JtExportDriver, DittoTransformsReachTheirPlacements)
{
    // A ditto turned 90 degrees about z and scaled by 2: rows scale times rotation, then the
    // translation row, as the JT transform's 16 values.
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    const double rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const double translation[3] = {1, 2, 3};
    b.ditto(bolt, rotation, translation, 'n', 2.0);
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    JtReadFile top = read_jt(dir / "asm.jt");
    auto assemblies = children_of_kind(top, top.root(), "MetaData");
    ASSERT_EQ(1u, assemblies.size());
    auto placed = top.children(*assemblies[0]);
    ASSERT_EQ(1u, placed.size());
    const JtReadElement* transform = top.attribute(*placed[0], "Transform");
    ASSERT_NE(nullptr, transform);
    const double expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(expected[k], transform->matrix[k]) << k;
}

}  // namespace
