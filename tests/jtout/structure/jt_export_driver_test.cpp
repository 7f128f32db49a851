// End-to-end JT export of small gco assemblies.
#include "jt_structure_fixture.h"

#include "jtout/pmi/pmi_stroke_font.h"
#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_export_state.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "model/gco_entries.h"
#include "pmi_sample_block.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Runs whole exports of small gco assemblies and checks the files on disk, the JT trees read back
// from them and the global state left behind. A test sets the global options, builds a block with
// BlockBuilder, calls run_export into a fresh folder and then reads the result with read_jt. Trees
// are compared either node by node or through OccurrenceWalk, which follows placements across
// files. Options must be set before the run, and exporter state has to be read in the callbacks of
// run_export, while the exporter is still held.
class JtExportDriver : public JtStructureTest {};

// The exporter of a run, held beyond the driver's release so that the test can read it.
struct ExportRun {
    JtkConfig* config = nullptr;
    JtkCADExporter* exporter = nullptr;
    // Both start at 5, a value no test expects, so a 0 or -1 must have come from the run.
    int status = 5;
    int result = 5;
    std::vector<std::string> written;
};

// Opens an exporter, runs one export and returns its outcome. `before` can set options on the
// exporter ahead of the run; `after` can query it once the files are written. The exporter pointer
// in the returned value is no longer backed by a reference, so queries belong in `after`.
ExportRun run_export(gco_block* block, const fs::path& output,
                     const std::function<void(JtkCADExporter*)>& before = nullptr,
                     const std::function<void(JtkCADExporter*)>& after = nullptr)
{
    ExportRun run;
    EXPECT_EQ(0, open_jt_exporter(&run.config, &run.exporter, ""));
    // The driver releases the exporter at the end of a run. This extra reference keeps it alive
    // for the reads below and is given back by the unref.
    run.exporter->ref();
    if (before) before(run.exporter);
    run.result = put_gco_block_dmtk(block, output.c_str(), run.config, run.exporter, &run.status, nullptr);
    // The names are copied as strings while the exporter is held, so they stay valid after it is
    // gone.
    for (const std::string& file : run.exporter->writtenFiles()) run.written.push_back(file);
    if (after) after(run.exporter);
    run.exporter->unref();
    return run;
}

// Design "asm1"; leaf detail "bolt" (one point); detail "sub" with two bolts at (10, 0, 0) and
// (0, 20, 0); standalone: "sub" at (0, 0, 100), a bolt at (5, 5, 5) and a point.
void build_two_level(BlockBuilder& b)
{
    // The order of the calls fixes the entry ids, and some tests address entries by number: design
    // 0, point 1, bolt 2, its two dittos 3 and 4, sub 5, then the standalone sub ditto 6, bolt
    // ditto 7 and point 8. A new entry placed in the middle would shift them.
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
    // The status and the result are separate outputs of the driver, and both must be 0.
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(0, run.status);
    // "sub" gets no file of its own in this structure; it lives as a node in asm.jt. The
    // standalone point goes into asm_geom.jt, and the bolt is written once for its three
    // placements.
    EXPECT_EQ((std::vector<std::string>{"asm.jt", "asm/asm_geom.jt", "asm/bolt.jt"}), files_below(dir));

    JtReadFile top = read_jt(dir / "asm.jt");
    auto roots = children_of_kind(top, top.root(), "MetaData");
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ("asm", roots[0]->name());
    // The order of the children follows the block: the sub ditto, the bolt ditto and then the
    // loose geometry.
    auto nodes = top.children(*roots[0]);
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ("sub", nodes[0]->name());
    // The matrix is stored by rows with the translation in the last one, so elements 12, 13 and 14
    // are x, y and z.
    EXPECT_EQ(100.0, top.attribute(*nodes[0], "Transform")->matrix[14]);
    auto bolts = top.children(*nodes[0]);
    ASSERT_EQ(2u, bolts.size());
    EXPECT_EQ("./asm/bolt.jt", placed_node(top, bolts[0])->file_name);
    // Compares pointers, not names: both placements must lead to the same node, which shows that
    // the bolt is instanced and not duplicated. The standalone bolt is held to the same rule
    // below.
    EXPECT_EQ(placed_node(top, bolts[0]), placed_node(top, bolts[1]));
    EXPECT_EQ(10.0, top.attribute(*bolts[0], "Transform")->matrix[12]);
    EXPECT_EQ(20.0, top.attribute(*bolts[1], "Transform")->matrix[13]);
    EXPECT_EQ(placed_node(top, bolts[0]), placed_node(top, nodes[1]));
    EXPECT_EQ(5.0, top.attribute(*nodes[1], "Transform")->matrix[12]);
    EXPECT_EQ("./asm/asm_geom.jt", nodes[2]->file_name);
    // Names as other JT readers show them: "<name>.asm;0;0:" and "<name>.part;0;0:".
    EXPECT_EQ("asm.asm;0;0:", roots[0]->property("JT_PROP_NAME")->text);
    JtReadFile bolt = read_jt(dir / "asm" / "bolt.jt");
    EXPECT_EQ("bolt.part;0;0:", children_of_kind(bolt, bolt.root(), "Part")[0]->property("JT_PROP_NAME")->text);
    // The files are written as JT version 9.5.
    EXPECT_EQ(9, bolt.major);
    EXPECT_EQ(5, bolt.minor);
}

// Occurrences of the leaf nodes below a JT file's root, followed across files: each leaf's
// path of node names ("asm/sub/bolt") and how often it is placed.
class OccurrenceWalk {
public:
    std::map<std::string, int> leaves;
    std::vector<std::string> files_read;

    // Adds the leaves of one file. `prefix` is the path of the nodes above the file, empty for the
    // top one; the file's root element adds no name to it.
    void walk_file(const fs::path& file, const std::string& prefix)
    {
        files_read.push_back(file.filename().string());
        JtReadFile read = read_jt(file);
        // A file that yields no elements has no root to start from, so the walk stops here instead
        // of asking for it.
        if (read.elements.empty()) return;
        for (const JtReadElement* top : read.children(read.root())) walk(read, file, top, prefix);
    }

private:
    // Follows one element down to its leaves. An instance is replaced by the node it places, so a
    // shared node is counted once for each placement: two bolts in "sub" give "asm/sub/bolt" the
    // count 2.
    void walk(const JtReadFile& read, const fs::path& file, const JtReadElement* element, const std::string& prefix)
    {
        const JtReadElement* node = placed_node(read, element);
        if (!node) return;
        // A partition with a file name is only a link. The prefix is passed on unchanged because
        // the top node of that file brings its own name; adding the partition's name too would
        // give "asm/bolt/bolt".
        if (node->kind == "Partition" && !node->file_name.empty()) {
            // The stored name is relative to the file that holds it: "./asm/bolt.jt" in out/asm.jt
            // leads to out/asm/bolt.jt.
            walk_file(file.parent_path() / node->file_name, prefix);
            return;
        }
        std::string path = prefix.empty() ? node->name() : prefix + "/" + node->name();
        // Attributes and shapes are children too, so the kinds are filtered. Without this a part
        // with geometry would not count as a leaf.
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
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before its path is handed on.
    std::ofstream(config) << "structure = " << structure << "\n";
    return config;
}

// `files` has to be in the order in which files_below returns the names, because the lists are
// compared as a whole.
struct StructureCase {
    const char* structure;
    int structure_mode;
    std::vector<std::string> files;
};

class JtExportStructures : public JtExportDriver, public ::testing::WithParamInterface<StructureCase> {};

// The structure decides how the nodes are spread over files, but not what is placed where: the
// file lists differ from case to case while the expected occurrences are the same.
TEST_P(JtExportStructures, FilesAndOccurrencesFollowTheStructure)
{
    const StructureCase& c = GetParam();
    // The configuration file gets a folder of its own; in the output folder it would show up in
    // the file list.
    fs::path config_dir = temp_dir();
    fs::path config = write_structure_config(config_dir, c.structure);
    set_text_setting(&config_copy_path, config.c_str());
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    // Cleared before the checks, so that later exports do not read the configuration of this test.
    set_text_setting(&config_copy_path, nullptr);

    EXPECT_EQ(c.structure_mode, jt_structure_mode);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ(c.files, files_below(dir));
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    // Two bolts through "sub", one placed directly and one part for the loose point.
    const std::map<std::string, int> expected = {{"asm/sub/bolt", 2}, {"asm/bolt", 1}, {"asm/asm_geom", 1}};
    EXPECT_EQ(expected, walk.leaves);
    // output_jt_path may be null, and a std::string must not be built from a null pointer, hence
    // the guard.
    EXPECT_EQ(dir.string() + "/asm.jt", output_jt_path ? std::string(output_jt_path) : "");
    EXPECT_EQ(0, error_count);
}

// per_part puts the parts in a folder below the top file, full_shatter puts them all beside it and
// gives "sub" its own file, and monolithic keeps everything in one file.
INSTANTIATE_TEST_SUITE_P(
    Structures, JtExportStructures,
    ::testing::Values(StructureCase{"per_part", 2, {"asm.jt", "asm/asm_geom.jt", "asm/bolt.jt"}},
                      StructureCase{"full_shatter", 1, {"asm.jt", "asm_geom.jt", "bolt.jt", "sub.jt"}},
                      StructureCase{"monolithic", 3, {"asm.jt"}}));

TEST_F(JtExportDriver, DittoTransformsReachTheirPlacements)
{
    // A ditto turned 90 degrees about z and scaled by 2: rows scale times rotation, then the
    // translation row, as the JT transform's 16 values. By default the scale goes into a
    // scaled copy of the detail and the instance keeps the rotation only; with
    // disable_scale_mirror the instance carries the scale.
    const struct {
        int disable;
        double scale_in_transform;
    } cases[] = {{1, 2.0}, {0, 1.0}};
    for (const auto& c : cases) {
        // Each case is run as a test of its own by calling SetUp and TearDown by hand. The
        // framework calls them once more around the loop, so both have to stand repeated calls.
        SetUp();
        disable_scale_mirror = c.disable;
        BlockBuilder b;
        b.design("asm1");
        int p = b.point(0, 0, 0, 'g');
        int bolt = b.detail("bolt", {p});
        // The rotation is given by rows: the x axis goes to (0, 1, 0) and the y axis to (-1, 0,
        // 0).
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
        const double s = c.scale_in_transform;
        // The scale multiplies the rotation rows and leaves the translation alone. With s = 2 the
        // rows are (0, 2, 0), (-2, 0, 0), (0, 0, 2) and then (1, 2, 3) as given.
        const double expected[16] = {0, s, 0, 0, -s, 0, 0, 0, 0, 0, s, 0, 1, 2, 3, 1};
        // Exact comparison works because 0, 1, 2 and 3 have exact floating-point values.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(expected[k], transform->matrix[k]) << k << " disable " << c.disable;
        disable_scale_mirror = 0;
        TearDown();
    }
}

// The root node's name and file for the naming options: the name of the root element and
// the files written.
struct RootNamingCase {
    // The root node's name, the file's name and the reported path are listed separately because
    // the options can change one without the others.
    const char* output;
    int option;  // 0 none, 1 name_root_node, 2 design_name, 3 hybrid_jt
    const char* root_name;
    const char* root_file;
    const char* jt_path;  // output_jt_path below the output folder
};

class JtExportRootNaming : public JtExportDriver, public ::testing::WithParamInterface<RootNamingCase> {};

TEST_P(JtExportRootNaming, RootNameFileAndPath)
{
    const RootNamingCase& c = GetParam();
    // The one number drives three global switches, so at most one of them is on in a case, and the
    // switches left by an earlier case are turned off.
    name_root_node = c.option == 1;
    design_name = c.option == 2;
    hybrid_jt = c.option == 3;
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    run_export(b.block(), dir / c.output);
    // Stops here when the file is missing, since the reads below would have nothing to work on.
    ASSERT_TRUE(fs::exists(dir / c.root_file)) << c.root_file;
    JtReadFile top = read_jt(dir / c.root_file);
    auto assemblies = children_of_kind(top, top.root(), "MetaData");
    ASSERT_EQ(1u, assemblies.size());
    EXPECT_EQ(c.root_name, assemblies[0]->name());
    EXPECT_EQ((dir / c.jt_path).string(), output_jt_path ? std::string(output_jt_path) : "");
    // The footer's path names the root file written.
    EXPECT_TRUE(output_jt_path && fs::exists(output_jt_path)) << (output_jt_path ? output_jt_path : "none");
}

// The design is tagged "asm1" and the output is called "asm", so the source of a name can be told
// from the result. Option 1 takes the tag for both node and file, option 2 takes it for the node
// alone, and option 3 stays with the output name.
INSTANTIATE_TEST_SUITE_P(
    Options, JtExportRootNaming,
    ::testing::Values(RootNamingCase{"asm.jt", 0, "asm", "asm.jt", "asm.jt"},
                      // The root file name keeps any extension but "jt"; the JT path adds ".jt".
                      RootNamingCase{"asm.step", 0, "asm.step", "asm.step.jt", "asm.step.jt"},
                      // The extension counts without case for the path: the file is written so.
                      RootNamingCase{"model.JT", 0, "model.JT", "model.jt", "model.jt"},
                      // In structures 4, 6 and 7 the root file is named after the root node.
                      RootNamingCase{"asm.jt", 1, "asm1", "asm1.jt", "asm1.jt"},
                      RootNamingCase{"asm.jt", 2, "asm1", "asm.jt", "asm.jt"},
                      RootNamingCase{"asm.jt", 3, "asm", "asm.jt", "asm.jt"},
                      RootNamingCase{"asm.step", 3, "asm.step", "asm.step.jt", "asm.step.jt"}));

// With name_root_node set but no design tag to use, the root falls back to the output file's name
// without its extension.
TEST_F(JtExportDriver, NameRootNodeWithoutDesignTagKeepsTheFileName)
{
    name_root_node = 1;
    BlockBuilder b;
    b.design(nullptr);
    int p = b.point(0, 0, 0, 'g');
    b.ditto_at(b.detail("bolt", {p}), 0, 0, 0, 'n');
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    JtReadFile top = read_jt(dir / "asm.jt");
    EXPECT_EQ("asm", children_of_kind(top, top.root(), "MetaData")[0]->name());
}

// The three dittos share one detail and carry the same tag, so their names clash on purpose. The
// first keeps "bolt" and the later ones get "-1" and "-2".
TEST_F(JtExportDriver, OccurrenceTreeNamesEveryInstanceUniquely)
{
    occur_tree = 1;
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    for (int k = 0; k < 3; ++k) {
        int d = b.ditto_at(bolt, 10.0 * k, 0, 0, 'n');
        add_tag_attribute(b.items(), d, "bolt");
    }
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    // Nothing in this test sets instance_output; the run with occur_tree leaves it at 1.
    EXPECT_EQ(1, instance_output);
    // "bolt-1.jt" comes before "bolt.jt" because the hyphen sorts before the dot.
    EXPECT_EQ((std::vector<std::string>{"asm.jt", "asm/bolt-1.jt", "asm/bolt-2.jt", "asm/bolt.jt"}), files_below(dir));
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    // In contrast to the other structures a bolt is not shared here: each occurrence is a leaf
    // with its own name and the count 1.
    const std::map<std::string, int> expected = {{"asm/bolt", 1}, {"asm/bolt-1", 1}, {"asm/bolt-2", 1}};
    EXPECT_EQ(expected, walk.leaves);
}

// With collapse mode 0 the second placement of "bolt" must still be an instance of the first one's
// node, and carry its own transform.
TEST_F(JtExportDriver, CollapseModeZeroInstancesByListedPartNames)
{
    collapse_hierarchy = 0;
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    b.ditto_at(bolt, 0, 0, 0, 'n');
    b.ditto_at(bolt, 0, 0, 7, 'n');
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    JtReadFile top = read_jt(dir / "asm.jt");
    auto placed = top.children(*children_of_kind(top, top.root(), "MetaData")[0]);
    ASSERT_EQ(2u, placed.size());
    EXPECT_EQ("Instance", placed[1]->kind);
    EXPECT_EQ(placed_node(top, placed[0]), placed_node(top, placed[1]));
    // The two placements differ only in z, 0 and 7, so this value proves that the second ditto's
    // position was kept.
    EXPECT_EQ(7.0, top.attribute(*placed[1], "Transform")->matrix[14]);
}

TEST_F(JtExportDriver, DittoOfDeadDetailIsOmittedAndItsSiblingsWritten)
{
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    int dead = b.detail("gone", {p});
    // The detail dies after its creation, and the ditto below still refers to its entry. Only
    // he_id says that it is dead.
    b.items()[dead].he_id = -1;
    int bolt = b.detail("bolt", {b.point(1, 1, 1, 'g')});
    b.ditto_at(dead, 0, 0, 0, 'n');
    b.ditto_at(bolt, 0, 0, 0, 'n');
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    // The dead detail must leave no node behind, not even an empty one; a leaf called "asm/gone"
    // would make the maps differ.
    EXPECT_EQ((std::map<std::string, int>{{"asm/bolt", 1}}), walk.leaves);
}

// A model without any ditto gives a top file and one part file, and the part takes the root's name
// where loose geometry in an assembly would get the "_geom" ending.
TEST_F(JtExportDriver, SinglePartModelIsOnePartNamedLikeTheRoot)
{
    BlockBuilder b;
    b.design("plate");
    b.point(0, 0, 0, 'n');
    fs::path dir = temp_dir();
    ExportRun run = run_export(b.block(), dir / "plate.jt");
    EXPECT_EQ(0, run.result);
    EXPECT_EQ((std::vector<std::string>{"plate.jt", "plate/plate.jt"}), files_below(dir));
    JtReadFile part_file = read_jt(dir / "plate" / "plate.jt");
    auto parts = children_of_kind(part_file, part_file.root(), "Part");
    ASSERT_EQ(1u, parts.size());
    EXPECT_EQ("plate", parts[0]->name());
    // The test sets no units, so this is the name for the fixture's starting value.
    EXPECT_EQ("Millimeters", parts[0]->property("JT_PROP_MEASUREMENT_UNITS")->text);
}

// 3-D views become model views in the PMI segment of the node the views are written into: the
// part of a single-part model, the assembly node of an assembly.
TEST_F(JtExportDriver, ThreeDViewsBecomeModelViewsOfTheirNode)
{
    // The two cases differ in the node that receives the views, so each names the file and the
    // kind of node to search.
    struct ViewCase {
        const char* name;
        std::function<void(BlockBuilder&)> build;
        const char* output;
        const char* file;  // below the output folder
        const char* kind;  // the node that holds the views
    };
    const ViewCase cases[] = {
        {"single part", [](BlockBuilder& b) { b.design("plate"); b.point(0, 0, 0, 'n'); }, "plate.jt",
         "plate/plate.jt", "Part"},
        {"assembly", build_two_level, "asm.jt", "asm.jt", "MetaData"},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        use_default_jt_geometry_writers();
        BlockBuilder b;
        c.build(b);
        // Both views have the same name on purpose: names must be unique among the model views, so
        // the second one becomes "Front_1".
        const int front = b.view_3d("Front");
        const int second = b.view_3d("Front");
        fs::path dir = temp_dir();
        std::vector<std::string> log;
        // The log belongs to the exporter and is copied while run_export still holds it.
        ExportRun run = run_export(b.block(), dir / c.output, nullptr,
                                   [&](JtkCADExporter* e) { log = e->exportLog(); });
        EXPECT_EQ(0, run.result);
        // A log line that mentions PMI would be a message about the views, so none may appear.
        for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("PMI")) << line;
        // Both views were turned into model views once: their entries carry the model view ids.
        EXPECT_GT(b.items()[front].mark, 0);
        // The ids are two apart, since a view takes one id for its model view and another for its
        // design group.
        EXPECT_EQ(b.items()[second].mark, b.items()[front].mark + 2);
        JtReadFile file = read_jt(dir / c.file);
        // The pointer refers into file.elements and is valid as long as `file` lives. It stays
        // null when no node of the expected kind has PMI, which the ASSERT below catches.
        const JtReadElement* holder = nullptr;
        for (const JtReadElement& e : file.elements)
            if (e.kind == c.kind && e.has_pmi) holder = &e;
        ASSERT_NE(nullptr, holder);
        // Three view sets, and per view a model view and its design group.
        const JtPMIData& pmi = holder->pmi;
        ASSERT_EQ(2u, pmi.model_views.size());
        EXPECT_EQ(b.items()[front].mark, pmi.model_views[0].view_id);
        EXPECT_EQ("Front", *pmi.string_at(pmi.model_views[0].name_id));
        EXPECT_EQ("Front_1", *pmi.string_at(pmi.model_views[1].name_id));
        EXPECT_EQ(3u, pmi.generics.size());
        EXPECT_EQ(2u, pmi.design_groups.size());
    }
}

// The shipped PMI sample: its note and dimension reach the part's PMI segment with their
// texts drawn in strokes and their lines, its view becomes a model view, and the plate keeps its mesh.
TEST_F(JtExportDriver, PmiSampleCarriesItsAnnotationsIntoTheJtFile)
{
    use_default_jt_geometry_writers();
    // The block starts without an array; build_pmi_sample_block fills it, and it is freed by hand
    // because no BlockBuilder owns it.
    gco_block block = {nullptr, 0, 0, 32};
    ASSERT_GT(build_pmi_sample_block(&block), 0);
    fs::path dir = temp_dir();
    ExportRun run = run_export(&block, dir / "pmi_plate.jt");
    // The block can go as soon as the export is over, since the checks below read the written file
    // alone.
    free_gco_block(&block);
    EXPECT_EQ(0, run.result);
    JtReadFile file = read_jt(dir / "pmi_plate" / "pmi_plate.jt");
    auto parts = children_of_kind(file, file.root(), "Part");
    ASSERT_EQ(1u, parts.size());
    ASSERT_TRUE(parts[0]->has_pmi);
    const JtPMIData& pmi = parts[0]->pmi;
    ASSERT_EQ(1u, pmi.notes.size());
    ASSERT_EQ(1u, pmi.dimensions.size());
    ASSERT_EQ(1u, pmi.model_views.size());
    EXPECT_EQ("Front", *pmi.string_at(pmi.model_views[0].name_id));
    // The note's frame (4 lines joined into one polyline of 5 points) and leader.
    const JtPMI2D& note = pmi.notes[0].data;
    // The segments are start positions counted in points, with the end as last value. {0, 5, 7}
    // means one polyline of points 0 to 4 and one of points 5 and 6: 7 points with two coordinates
    // each, so 14 numbers.
    EXPECT_EQ((std::vector<int16_t>{0, 5, 7}), note.polylines.segments);
    EXPECT_EQ(14u, note.polylines.coords.size());
    // Three lines of two points each, read by the same rule.
    EXPECT_EQ((std::vector<int16_t>{0, 2, 4, 6}), pmi.dimensions[0].polylines.segments);
    // The note's polylines lie in its frame, the model's XY plane: the frame's first corner
    // and the leader's end at the plate's corner.
    EXPECT_FLOAT_EQ(8.f, note.polylines.coords[0]);
    EXPECT_FLOAT_EQ(23.f, note.polylines.coords[1]);
    // Elements 12 and 13 are x and y of the seventh and last point, the end of the leader.
    EXPECT_FLOAT_EQ(60.f, note.polylines.coords[12]);
    EXPECT_FLOAT_EQ(40.f, note.polylines.coords[13]);
    // Each text is drawn: one polyline per stroke of its characters in the built-in font, every
    // point inside the box the text carries, the box from the text's origin, and the note's
    // characters inside its frame (8..48 x 23..30).
    struct drawn_text {
        const JtPMI2D* data;
        const char* text;
        float origin_x, origin_y;
    };
    // The strings and origins are the sample's own: the note's text starts at (10, 25) and the
    // dimension's at (28, 46).
    for (const drawn_text& c : {drawn_text{&note, "DEBURR ALL EDGES", 10, 25},
                                drawn_text{&pmi.dimensions[0], "60", 28, 46}}) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(1u, c.data->texts.size());
        const JtPMIText2D& t = c.data->texts[0];
        EXPECT_EQ(c.text, *pmi.string_at(t.string_id));
        // The expected count comes from the font itself. A glyph lists one end more than it has
        // strokes, hence n_ends - 1 for each character.
        size_t strokes = 0;
        for (const char* ch = c.text; *ch; ++ch) {
            stroke_glyph glyph{};
            // Checked for each character, because one missing from the font would leave the glyph
            // zeroed and spoil the sum.
            ASSERT_TRUE(get_stroke_glyph(stroke_glyph_index(1, *ch), &glyph));
            strokes += (size_t)(glyph.n_ends - 1);
        }
        // The starts have one closing value more than there are strokes, and that last value is
        // the number of points, so twice it is the number of coordinates.
        ASSERT_EQ(strokes + 1, t.segments.size());
        EXPECT_EQ((size_t)t.segments.back() * 2, t.coords.size());
        EXPECT_FLOAT_EQ(c.origin_x, t.box[0]);
        EXPECT_FLOAT_EQ(c.origin_y, t.box[1]);
        // The coordinates come in x, y pairs. In the box, elements 0 and 1 are the origin, 4 and 2
        // the lower and upper limit in x, and 3 and 5 the lower and upper limit in y.
        for (size_t i = 0; i + 1 < t.coords.size(); i += 2) {
            EXPECT_GE(t.coords[i], t.box[4]);
            EXPECT_LE(t.coords[i], t.box[2]);
            EXPECT_GE(t.coords[i + 1], t.box[3]);
            EXPECT_LE(t.coords[i + 1], t.box[5]);
        }
    }
    const JtPMIText2D& note_text = note.texts[0];
    // These comparisons are strict: the text may not even touch the frame around it.
    EXPECT_GT(note_text.box[4], 8.f);
    EXPECT_LT(note_text.box[2], 48.f);
    EXPECT_GT(note_text.box[3], 23.f);
    EXPECT_LT(note_text.box[5], 30.f);
    for (const JtReadElement& e : file.elements) {
        if (e.kind == "TriStripSet") {
            EXPECT_EQ(12, e.mesh.numTriangles());
        }
    }
}

// The geometry parts under the layer filter in every B-rep mode: the visible part "_geom"
// and the hidden part "_invis_geom" (made in every mode, not only in mode 2).
class JtExportLayerFilter : public JtExportDriver, public ::testing::WithParamInterface<int> {};

// The two loose points differ in the last argument, 'y' or 'n', and so end up in different parts.
// The B-rep mode comes from the parameter, and the four files must be the same for each value.
TEST_P(JtExportLayerFilter, HiddenAndVisibleGeometryPartsInEveryBrepMode)
{
    brep_mode = GetParam();
    layer_filter = 1;
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    b.ditto_at(b.detail("bolt", {p}), 0, 0, 0, 'n');
    b.point(1, 1, 1, 'n', 'y');
    b.point(2, 2, 2, 'n', 'n');
    fs::path dir = temp_dir();
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    EXPECT_EQ(0, run.result);
    EXPECT_EQ((std::vector<std::string>{"asm.jt", "asm/asm_geom.jt", "asm/asm_invis_geom.jt", "asm/bolt.jt"}),
              files_below(dir));
}

// The values 0, 1 and 2 are assigned to brep_mode, one run for each.
INSTANTIATE_TEST_SUITE_P(BrepModes, JtExportLayerFilter, ::testing::Values(0, 1, 2));

TEST_F(JtExportDriver, OutputUnitsOfTheModelReachTheNodes)
{
    // units_factor is the length of the model's unit in millimetres, so 25.4 must be named Inches
    // and 1000 Meters. The name is checked on the assembly and on the part, which are in different
    // files.
    const struct {
        double units;
        const char* name;
    } cases[] = {{1.0, "Millimeters"}, {25.4, "Inches"}, {10.0, "Centimeters"}, {1000.0, "Meters"}};
    for (const auto& c : cases) {
        SetUp();
        units_factor = c.units;
        BlockBuilder b;
        build_two_level(b);
        fs::path dir = temp_dir();
        run_export(b.block(), dir / "asm.jt");
        JtReadFile top = read_jt(dir / "asm.jt");
        const JtReadElement* root = children_of_kind(top, top.root(), "MetaData")[0];
        EXPECT_EQ(c.name, root->property("JT_PROP_MEASUREMENT_UNITS")->text) << c.units;
        JtReadFile bolt = read_jt(dir / "asm" / "bolt.jt");
        EXPECT_EQ(c.name, children_of_kind(bolt, bolt.root(), "Part")[0]->property("JT_PROP_MEASUREMENT_UNITS")->text);
        TearDown();
        // The factors are put back by hand, so that the next case and later tests start from
        // millimetres again.
        units_factor = 1.0;
        scale_factor = 1000.0;
    }
}

TEST_F(JtExportDriver, OutputUnitsScaleTheBlock)
{
    // The block is scaled from the model's units into the output units: the instance
    // translations follow, the JT files name the output units and units_factor holds them.
    const struct {
        // Both factors are in millimetres per unit and the block is scaled by model / output. From
        // inches to millimetres that is 25.4, so the translation (5, 10, 20) becomes (127, 254,
        // 508). With 10 and 10 the factor is 1 and the values stay as they are.
        double model, output;
        const char* units;
    } cases[] = {{25.4, 1.0, "Millimeters"}, {1.0, 25.4, "Inches"}, {10.0, 10.0, "Centimeters"}};
    for (const auto& c : cases) {
        SetUp();
        units_factor = c.model;
        output_units_factor = c.output;
        BlockBuilder b;
        b.design("asm1");
        int p = b.point(0, 0, 0, 'g');
        int bolt = b.detail("bolt", {p});
        b.ditto_at(bolt, 5, 10, 20, 'n');
        fs::path dir = temp_dir();
        ExportRun run = run_export(b.block(), dir / "asm.jt");
        EXPECT_EQ(0, run.result);
        // After the scaling the block is in the output units, so the global that describes it has
        // to change too; otherwise a later step would scale by the old unit.
        EXPECT_EQ(c.output, units_factor);
        JtReadFile top = read_jt(dir / "asm.jt");
        auto assemblies = children_of_kind(top, top.root(), "MetaData");
        ASSERT_EQ(1u, assemblies.size());
        EXPECT_EQ(c.units, assemblies[0]->property("JT_PROP_MEASUREMENT_UNITS")->text);
        auto placed = top.children(*assemblies[0]);
        ASSERT_EQ(1u, placed.size());
        const JtReadElement* transform = top.attribute(*placed[0], "Transform");
        ASSERT_NE(nullptr, transform);
        // The JT transform holds single-precision values.
        const double f = c.model / c.output;
        const double along[3] = {5, 10, 20};
        // The tolerance grows with the expected value, one part in a million, which leaves room
        // for rounding to single precision.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(along[k] * f, transform->matrix[12 + k], 1e-6 * along[k] * f) << c.units;
        // The conversion must not be reported as a problem, not even as a warning.
        EXPECT_EQ(0, jt_warning_count);
        units_factor = 1.0;
        output_units_factor = OUTPUT_UNITS_UNSET;
        scale_factor = 1000.0;
        TearDown();
    }
}

TEST_F(JtExportDriver, ExportPartWritesOnlyTheNamedPart)
{
    // Every standalone entry becomes subordinate; the named part's solid becomes standalone and
    // is the only geometry: one part standing for the whole model. An unknown name leaves
    // nothing standalone.
    const struct {
        const char* name;
        std::vector<std::string> files;
    } cases[] = {{"nut", {"asm.jt", "asm/asm.jt"}}, {"washer", {"asm.jt"}}};
    for (const auto& c : cases) {
        SetUp();
        // The name is set ahead of the run, and the "nut" detail is added to the two-level model
        // below, so there is other geometry that must be left out.
        set_text_setting(&export_part, c.name);
        BlockBuilder b;
        build_two_level(b);
        // The solid starts as subordinate ('g') inside the detail; the export has to make it
        // standalone for it to be written.
        int solid = b.open_solid('g');
        int nut = b.detail("nut", {solid});
        b.ditto_at(nut, 0, 0, 0, 'n');
        fs::path dir = temp_dir();
        run_export(b.block(), dir / "asm.jt");
        // For "nut" the part is called asm.jt after the root and not nut.jt. For "washer" only the
        // top file remains, as there is nothing to put in a part.
        EXPECT_EQ(c.files, files_below(dir)) << c.name;
        TearDown();
    }
}

// The hooks are plain function pointers without a data argument, so what they see is recorded in
// globals. A test that checks these counts has to clear them first.
int translations_run = 0;
std::string translated_path;
// Stands in for the translation of child files: it notes the call and the path, and adds an error
// as a failed translation would.
void count_translation(gco_block*, const char* output_path)
{
    ++translations_run;
    translated_path = output_path;
    ++error_count;  // a failed child translation is counted
}
int summaries_run = 0;
void count_summary() { ++summaries_run; }

TEST_F(JtExportDriver, FailedExportKeepsItsMarkerThroughLaterFailures)
{
    translations_run = summaries_run = 0;
    // The hooks are handed over by address; `hooks` is a local that lives until the end of the
    // test and so covers the run.
    jt_export_hooks hooks = {count_translation, count_summary};
    set_jt_export_hooks(&hooks);
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    // Regular files where the per-part folder and the folder of the other name that takes its
    // place must go: the exporter cannot write.
    std::ofstream(dir / "asm") << "blocker";
    std::ofstream(dir / "asm_parts") << "blocker";
    ExportRun run = run_export(b.block(), dir / "asm.jt");
    // -999 marks an export that failed. The translation hook adds one to the count, which would
    // turn it into -998, so the marker has to hold against later errors.
    EXPECT_EQ(-999, error_count);
    // Both hooks still run, once each, although the export failed, and the translation is given
    // the path that was asked for.
    EXPECT_EQ(1, translations_run);
    EXPECT_EQ((dir / "asm.jt").string(), translated_path);
    EXPECT_EQ(1, summaries_run);
}

// The counterpart to the failed export: here the count starts at 0, so the one error added by the
// hook must remain visible as 1. The second hook is null, which means there is no summary to call.
TEST_F(JtExportDriver, ChildTranslationFailuresAreCountedAfterASuccessfulExport)
{
    jt_export_hooks hooks = {count_translation, nullptr};
    set_jt_export_hooks(&hooks);
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    EXPECT_EQ(1, error_count);
}

// The naming file has one line without a separator and so no valid mapping. The run must stop
// before it writes, since parts would otherwise get names the user did not ask for.
TEST_F(JtExportDriver, InvalidExternalNamingFileWritesNothingAndFails)
{
    fs::path dir = temp_dir();
    fs::path naming = dir / "naming.txt";
    std::ofstream(naming) << "no mapping on this line\n";
    set_text_setting(&ext_detail_naming, naming.c_str());
    BlockBuilder b;
    build_two_level(b);
    // The output has its own folder; naming.txt in the same one would make the check for an empty
    // folder fail.
    fs::path out = temp_dir();
    ExportRun run = run_export(b.block(), out / "asm.jt");
    // The failure is reported in the return value and in the status alike.
    EXPECT_EQ(-1, run.result);
    EXPECT_EQ(-1, run.status);
    EXPECT_TRUE(files_below(out).empty());
    EXPECT_GE(error_count, 1);
}

TEST_F(JtExportDriver, SideOutputNamesCutAtTheFileNamesExtension)
{
    // An extension that already suits the output is kept as written, in upper case too; any other
    // is replaced. step_bom chooses between them: "asm.jt" becomes "asm.plmxml" with 0 and
    // "asm.stpx" with 1, while "asm.xml" is kept in both.
    const struct {
        const char* output;
        int step_bom;
        const char* expected;
    } cases[] = {
        {"asm.xml", 0, "asm.xml"},          {"asm.jt", 0, "asm.plmxml"},       {"asm", 0, "asm.plmxml"},
        {"out/asm.XML", 0, "out/asm.XML"},  {"asm.stpxz", 1, "asm.stpxz"},     {"asm.jt", 1, "asm.stpx"},
        {"asm.xml", 1, "asm.xml"},          {"asm", 1, "asm.stpx"},
        // A dot in a folder name is no extension.
        {"my.models/asm", 0, "my.models/asm.plmxml"}, {"my.models\\asm", 1, "my.models\\asm.stpx"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, side_output_file_name(c.output, c.step_bom)) << c.output;
}

TEST_F(JtExportDriver, ListedAssemblyCarriesItsReferenceSetProperties)
{
    // The list is set up before the export and in a folder of its own, apart from the files that
    // the run writes.
    use_reference_set_list(temp_dir());
    BlockBuilder b;
    build_two_level(b);
    fs::path out = temp_dir();
    run_export(b.block(), out / "asm.jt");
    JtReadFile top = read_jt(out / "asm.jt");
    const JtReadElement* root = children_of_kind(top, top.root(), "MetaData")[0];
    // The only assembly node below the root is "sub"; the placed bolt and the loose geometry are
    // of other kinds.
    const JtReadElement* sub = children_of_kind(top, *root, "MetaData")[0];
    // The property is asserted to exist before its text is read, as a missing one gives a null
    // pointer.
    ASSERT_NE(nullptr, sub->property("REFSET002"));
    EXPECT_EQ("TDD=bolt", sub->property("REFSET002")->text);
    ASSERT_NE(nullptr, sub->property("REFSET001"));
    // A property with nothing after the equals sign is still written, so the name of an empty
    // entry is not lost.
    EXPECT_EQ("VIEW=", sub->property("REFSET001")->text);
    // The properties belong to the listed assembly and must not spread to the root above it.
    EXPECT_EQ(nullptr, root->property("REFSET002"));
}

TEST_F(JtExportDriver, DesignAndInstanceAttributesBecomeProperties)
{
    const struct {
        int inst_attrs;
        const char* detail_property;  // the bolt detail's attribute on the instance, or null
    } cases[] = {{0, nullptr}, {1, "steel"}};
    for (const auto& c : cases) {
        SetUp();
        // The switch decides whether the detail's own attributes are repeated on the instance that
        // places it. The ditto's attribute "Colour" must arrive with either value.
        inst_attrs = c.inst_attrs;
        BlockBuilder b;
        build_two_level(b);
        // The ids 0, 2 and 7 rely on the order in which build_two_level adds its entries.
        b.add_text(0, "Designer", "ann");
        b.add_text(2, "Material", "steel");  // the bolt detail
        b.add_text(7, "Colour", "red");      // the standalone bolt ditto at (5, 5, 5)
        fs::path dir = temp_dir();
        run_export(b.block(), dir / "asm.jt");
        JtReadFile top = read_jt(dir / "asm.jt");
        const JtReadElement* root = children_of_kind(top, top.root(), "MetaData")[0];
        ASSERT_NE(nullptr, root->property("Designer"));
        EXPECT_EQ("ann", root->property("Designer")->text);
        auto placed = top.children(*root);
        ASSERT_EQ(3u, placed.size());
        // Index 1 is the standalone bolt, since the children come in block order after "sub".
        const JtReadElement* bolt_instance = placed[1];
        ASSERT_EQ("Instance", bolt_instance->kind);
        ASSERT_NE(nullptr, bolt_instance->property("Colour"));
        EXPECT_EQ("red", bolt_instance->property("Colour")->text);
        const JtValue* material = bolt_instance->property("Material");
        // With inst_attrs at 0 the attribute must be absent from the instance, not present with an
        // empty text.
        if (c.detail_property) {
            ASSERT_NE(nullptr, material);
            EXPECT_EQ(c.detail_property, material->text);
        } else {
            EXPECT_EQ(nullptr, material);
        }
        // The instance inside "sub" carries no attribute of the standalone ditto.
        const JtReadElement* sub = placed[0];
        // All bolts share one node, so an attribute stored there by mistake would show on this one
        // too.
        EXPECT_EQ(nullptr, top.children(*sub)[1]->property("Colour"));
        TearDown();
    }
}

TEST_F(JtExportDriver, SetCollapseWritesOnePartPerSet)
{
    collapse_hierarchy = 2;
    BlockBuilder b;
    b.design("asm1");
    // Four solids give three parts: both solids of set A go into A.jt, the one of set B into B.jt,
    // and the solid without a set goes to the loose geometry.
    const char* sets[] = {"A", "B", "A", nullptr};
    for (const char* set : sets) {
        int solid = b.open_solid('n');
        // The last solid gets no SET attribute at all, which is a different case from an empty
        // name.
        if (!set) continue;
        attributes* list = create_attributes(ATTR_CREATE_VARARGS, 1, 11001, ATTR_UNKNOWN, "SET", 't', 1, set);
        add_attributes_to_entity(b.items(), solid, list);
        // The list is made anew for each solid and freed by the test after it has been added.
        free_attributes(&list);
    }
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    EXPECT_EQ((std::vector<std::string>{"asm.jt", "asm/A.jt", "asm/B.jt", "asm/asm_geom.jt"}), files_below(dir));
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    // The count for "asm/A" is 1 and not 2, because the set is one part placed once, however many
    // solids it holds.
    EXPECT_EQ((std::map<std::string, int>{{"asm/A", 1}, {"asm/B", 1}, {"asm/asm_geom", 1}}), walk.leaves);
}

TEST_F(JtExportDriver, AttributeReportListsTheNamingAttributes)
{
    debug_on = 1;
    BlockBuilder b;
    b.design("asm1");
    b.add_text(0, "MTIME", "17");
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    b.add_text(bolt, "MPARTNAME", "/p/bolt.ipt");
    // "Other" is no naming attribute. The whole text is compared below, so the test fails if the
    // report lists it.
    b.add_text(bolt, "Other", "x");
    int d = b.ditto_at(bolt, 0, 0, 0, 'n');
    b.add_text(d, "REFASSYNAME", "/p/asm.iam");
    ProgressCapture capture;
    print_assembly_attribute_report(b.block());
    // The ruler is 65 hyphens long and stands between the entries as well as at the end.
    const std::string rule(65, '-');
    EXPECT_EQ("START DETAIL/DITTO/DESIGN ATTR REPORT ---------------------------\n" + rule + "\n" +
                  "DESIGN TAG         : asm1\nDESIGN MTIME       : 17\n" + rule + "\n" +
                  "DETAIL TAG         : bolt\nDETAIL MPARTNAME   : /p/bolt.ipt\n" + rule + "\n" +
                  "DITTO  REFASSYNAME : /p/asm.iam\n" + rule + "\n",
              capture.text());
}

TEST_F(JtExportDriver, StandaloneEntityOfAnUnwrittenTypeIsNamedInTheDebugOutput)
{
    // A vertex standing alone is no geometry a part holds: with debug the run names its type.
    debug_on = 1;
    BlockBuilder b;
    b.design("asm1");
    // A normal point beside the vertex gives the model some geometry that can be written, so the
    // run is not empty.
    b.point(0, 0, 0, 'n');
    const int lone = b.point(1, 2, 3, 'n');
    // The point's record is released before the type changes, while header and data still match.
    // Then the entry is turned into a vertex with a record of its own.
    free_entity_data(b.items(), lone);
    gco_data& entry = b.items()[lone];
    entry.header->type = GCO_VERTEX;
    const double at[3] = {1, 2, 3};
    entry.data = create_vertex(VERTEX_EDGES, at, 0, 0, nullptr);
    fs::path dir = temp_dir();
    std::string text;
    {
        ProgressCapture capture;
        run_export(b.block(), dir / "asm.jt");
        text = capture.text();
    }
    // The message must give the entry's id as well as its type, so that the user can find it in
    // the model.
    EXPECT_NE(std::string::npos, text.find("GCO Entity " + std::to_string(lone) + " type  Vertex  currently not supported\n"))
        << text;
    // debug_on is global and would make the output of later tests longer.
    debug_on = 0;
}

TEST_F(JtExportDriver, BlockOfGroupsUnderSubnodeMarksTheNodesBelowTheRoot)
{
    // Groups only, no detail: the root is the one sub-assembly, every node below it is a
    // sub-node; with debug each group's member tree is printed first.
    debug_on = 1;
    subnode = 1;
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    // The group is standalone ('n') and holds the one subordinate point, so the printed tree has a
    // single member.
    int pins = b.group("pins", {p}, 'n');
    fs::path dir = temp_dir();
    std::string text;
    ExportRun run;
    {
        ProgressCapture capture;
        run = run_export(b.block(), dir / "asm.jt");
        text = capture.text();
    }
    EXPECT_EQ(0, run.result);
    // The group is at the top level and is indented by one step of four blanks; its id is taken
    // from the builder and not written out as a number.
    const std::string tree = "    Start  GROUP : " + std::to_string(pins) + " containing 1 entities\n";
    EXPECT_NE(std::string::npos, text.find(tree)) << text;
    EXPECT_NE(std::string::npos, text.find("    End   GROUP : " + std::to_string(pins) + " \n")) << text;
    EXPECT_NE(std::string::npos, text.find("SUBNOD : Reading sub-assembly node : ")) << text;
    int marked = 0;
    // The marks are counted over all the files, so the test does not depend on which file holds
    // the marked nodes.
    for (const std::string& file : files_below(dir)) {
        JtReadFile read = read_jt(dir / file);
        for (const JtReadElement& e : read.elements)
            if (e.property("SUBNODE")) ++marked;
    }
    EXPECT_GT(marked, 0);
    subnode = 0;
    debug_on = 0;
}

// A null exporter and configuration are a valid call: the driver goes through the block, reports
// success in the result and the status, and leaves the folder empty.
TEST_F(JtExportDriver, WithoutAnExporterTheTreeIsBuiltButNothingWritten)
{
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    int status = 5;
    EXPECT_EQ(0, put_gco_block_dmtk(b.block(), (dir / "asm.jt").c_str(), nullptr, nullptr, &status, nullptr));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(files_below(dir).empty());
}

TEST_F(JtExportDriver, UsePartWithoutItsJtFileFallsBackToANewRoot)
{
    // use_part asks for an existing JT file to build on, and the fresh folder has none. The error
    // is counted, but the export goes on with a root named after the output.
    use_part = 1;
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    run_export(b.block(), dir / "asm.jt");
    EXPECT_GE(error_count, 1);
    JtReadFile top = read_jt(dir / "asm.jt");
    EXPECT_EQ("asm", children_of_kind(top, top.root(), "MetaData")[0]->name());
}

TEST_F(JtExportDriver, TimingFileGetsItsHeaderOrAnError)
{
    fs::path dir = temp_dir();
    // The second path goes through folders that do not exist, so opening the file must fail while
    // the export itself runs on.
    const struct {
        fs::path path;
        bool written;
    } cases[] = {{dir / "timing.csv", true}, {dir / "no" / "such" / "timing.csv", false}};
    for (const auto& c : cases) {
        SetUp();
        set_text_setting(&timing_file, c.path.c_str());
        BlockBuilder b;
        build_two_level(b);
        fs::path out = temp_dir();
        std::string text;
        {
            ProgressCapture capture;
            run_export(b.block(), out / "asm.jt");
            text = capture.text();
        }
        if (c.written) {
            std::ifstream in(c.path);
            std::string header;
            // Only the first line is compared; the rows after it hold measured times that change
            // from run to run.
            std::getline(in, header);
            EXPECT_EQ("gco_id, copy, prepare, tolerant model 1, topology, faces, edges, vertices, tolerant model 2, "
                      "repair, simplify, overall",
                      header);
        } else {
            EXPECT_NE(std::string::npos, text.find("ERROR : No XT Brep Timing file available\n"));
            EXPECT_NE(std::string::npos, text.find("ERROR : Check permissions on file " + c.path.string() + "\n"));
        }
        // The global file pointer must be null after both outcomes, so that a later run does not
        // write into a closed file.
        EXPECT_EQ(nullptr, xt_timing_file);
        TearDown();
    }
}

TEST_F(JtExportDriver, ExporterOptionsSetForTheExport)
{
    // The first four cases check that an option follows the settings or the block's source system,
    // once on and once off. The last starts with an option switched on and expects the run to
    // switch it off, because the block is an assembly.
    const struct {
        const char* label;
        int source_system;
        int libra_option;
        int single_part;
        int option;
        int expected;
    } cases[] = {
        {"libra", 32, 1, 0, JT_OPTION_LIBRA, 1},
        {"no libra", 32, 0, 0, JT_OPTION_LIBRA, 0},
        {"source 60", 60, 0, 0, JT_OPTION_SOURCE_60, 1},
        {"source 32", 32, 0, 0, JT_OPTION_SOURCE_60, 0},
        {"single part off for an assembly", 32, 0, 1, JT_OPTION_SINGLE_PART_ON, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        libra = c.libra_option;
        BlockBuilder b(c.source_system);
        build_two_level(b);
        fs::path dir = temp_dir();
        // -1 is neither of the expected answers, so the test also fails when the callback does not
        // run.
        int answer = -1;
        run_export(
            b.block(), dir / "asm.jt",
            [&](JtkCADExporter* exporter) {
                // Has to be set before the run; it is the run that is expected to clear it for an
                // assembly.
                if (c.single_part) exporter->setOption(JT_OPTION_SINGLE_PART_ON);
            },
            [&](JtkCADExporter* exporter) { answer = exporter->isOptionSet(c.option) ? 1 : 0; });
        EXPECT_EQ(c.expected, answer) << c.label;
        TearDown();
    }
}

TEST_F(JtExportDriver, Structure5NamesTheRootFileInTheOutputFolder)
{
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    int structure = 0;
    // The structure is chosen by two options on the exporter, without a configuration file, and is
    // read back from the exporter before it is released.
    run_export(
        b.block(), dir / "asm.jt",
        [](JtkCADExporter* exporter) {
            exporter->setOption(JT_OPTION_CUSTOM);
            exporter->setOption(JT_OPTION_CUSTOM_ASSEMBLY);
        },
        [&](JtkCADExporter* exporter) { exporter->getOption(JT_QUERY_STRUCTURE, structure); });
    EXPECT_EQ(JT_STRUCTURE_5, structure);
    EXPECT_TRUE(fs::exists(dir / "asm.jt"));
    OccurrenceWalk walk;
    walk.walk_file(dir / "asm.jt", "");
    // The placements are those of the other structures, so the special layout does not change the
    // model's tree.
    EXPECT_EQ((std::map<std::string, int>{{"asm/sub/bolt", 2}, {"asm/bolt", 1}, {"asm/asm_geom", 1}}), walk.leaves);
}

TEST_F(JtExportDriver, Latin1OutputNameIsWrittenAsUtf8)
{
    BlockBuilder b;
    build_two_level(b);
    fs::path dir = temp_dir();
    // The byte e9 is the Latin-1 letter e with an acute accent; in UTF-8 it becomes the two bytes
    // c3 a9. The file name and the root node's name must both be converted.
    run_export(b.block(), dir.string() + "/caf\xe9.jt");
    EXPECT_TRUE(fs::exists(dir / "caf\xc3\xa9.jt"));
    JtReadFile top = read_jt(dir / "caf\xc3\xa9.jt");
    EXPECT_EQ("caf\xc3\xa9", children_of_kind(top, top.root(), "MetaData")[0]->name());
}

TEST_F(JtExportDriver, DetailInsideItselfIsReportedAndTheRestWritten)
{
    // Both ways of writing instances are tried, because each has to stop at the loop; following it
    // would not end.
    for (int mode : {0, 1}) {
        SetUp();
        instance_output = mode;
        BlockBuilder b;
        b.design("asm1");
        // The detail is created empty because the ditto needs its id first. set_members then
        // closes the loop by putting the ditto inside the detail that it places.
        int loop = b.detail("loop", {});
        int inner = b.ditto_at(loop, 0, 0, 0);
        add_tag_attribute(b.items(), inner, "loop");
        b.set_members(loop, {inner, b.point(0, 0, 0, 'g')});
        int bolt = b.detail("bolt", {b.point(0, 0, 0, 'g')});
        int d1 = b.ditto_at(loop, 0, 0, 0, 'n');
        add_tag_attribute(b.items(), d1, "loop");
        int d2 = b.ditto_at(bolt, 0, 0, 0, 'n');
        add_tag_attribute(b.items(), d2, "bolt");
        fs::path dir = temp_dir();
        ProgressCapture capture;
        run_export(b.block(), dir / "asm.jt");
        // The message names the inner ditto, which closes the loop, and not the outer one, which
        // is a legal placement.
        EXPECT_NE(std::string::npos, capture.text().find("ERROR : ditto " + std::to_string(inner) + " places detail " +
                                                         std::to_string(loop) + " inside itself - omitted\n"))
            << mode;
        EXPECT_GE(error_count, 1);
        OccurrenceWalk walk;
        walk.walk_file(dir / "asm.jt", "");
        // operator[] adds a missing key with 0, so a lost bolt shows as a failed comparison and
        // does not throw.
        EXPECT_EQ(1, walk.leaves["asm/bolt"]) << mode;
        TearDown();
    }
}

}  // namespace
