// End-to-end JT export of small gco assemblies.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_exporter.h"
#include "model/settings.h"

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

}  // namespace
