// Node names of dittos, unique instance names, the root JT file path and the units table.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/name_sanitize.h"
#include "model/attributes.h"
#include "model/settings.h"

#include <string>

namespace {

// Checks the text and codes the exporter derives from a model before any geometry is written:
// units, the root file path, and the names of ditto nodes. The naming tests build a detail and a
// ditto in a BlockBuilder, attach attributes to one or the other, set the naming globals and
// compare the resulting buffer. Which entry carries an attribute matters, since names come from
// the detail by default and from the ditto when instance names are on. The fixture adds nothing to
// JtStructureTest; the class exists to group the tests.
class JtNodeNaming : public JtStructureTest {};

TEST_F(JtNodeNaming, UnitsTableMatchesWithinATenthOfAMillimetre)
{
    // 10.09 and 9.9 lie within 0.1 of 10 and count as centimetres, while 10.11 lies outside and is
    // unknown. An unknown length still gets a name, "UNKNOWN", together with code 0.
    const struct {
        double mm;
        const char* name;
        int code;
    } cases[] = {
        {1.0, "MILLIMETERS", 2}, {25.4, "INCHES", 7}, {10.0, "CENTIMETERS", 3}, {10.09, "CENTIMETERS", 3},
        {10.11, "UNKNOWN", 0},   {9.9, "CENTIMETERS", 3}, {1000.0, "METERS", 5}, {304.8, "FEET", 8},
        {914.4, "YARDS", 9},     {2.0, "UNKNOWN", 0},
    };
    for (const auto& c : cases) {
        // Starts as null, so a call that set no name would fail the string comparison.
        const char* name = nullptr;
        EXPECT_EQ(c.code, units_name_and_code(c.mm, &name)) << c.mm;
        EXPECT_STREQ(c.name, name) << c.mm;
    }
}

TEST_F(JtNodeNaming, OutputUnitsDefaultToTheModelsOrInchesForSourceW)
{
    const struct {
        int source_system;
        double model_units;
        int code;
    } cases[] = {{32, 25.4, 7}, {32, 1.0, 2}, {32, 10.0, 3}, {119, 25.4, 7}};
    for (const auto& c : cases) {
        // Unset again for each case, so that the code has to be derived from the block and the
        // model's units rather than from an output unit already chosen.
        output_units_factor = OUTPUT_UNITS_UNSET;
        units_factor = c.model_units;
        // The block has no entries: the source system is the one thing it contributes.
        gco_block block{nullptr, 0, 0, c.source_system};
        EXPECT_EQ(c.code, compute_output_units_code(&block)) << c.source_system << " " << c.model_units;
        // The result is both returned and kept in the global, and the two must agree.
        EXPECT_EQ(c.code, output_units_code);
    }
    units_factor = 1.0;
}

// Root JT path from the output path, with the configuration file's output folder.
TEST_F(JtNodeNaming, RootJtPathFromTheOutputPath)
{
    // A JT extension in any case becomes ".jt", another extension stays and gets ".jt" added, and
    // backslashes turn into slashes. The common folder is used only for a bare file name:
    // "asm.step" goes to /data/jt, but "out/asm.jt" keeps its own folder. Without a common folder
    // a bare name gets "./".
    const struct {
        const char* output;
        const char* common_dir;
        const char* expected;
    } cases[] = {
        {"out/asm.JT", nullptr, "out/asm.jt"}, {"out\\asm.jt", nullptr, "out/asm.jt"},
        {"asm.step", nullptr, "./asm.step.jt"}, {"asm.step", "/data/jt", "/data/jt/asm.step.jt"},
        {"asm", nullptr, "./asm.jt"}, {"out/asm.jt", "/data/jt", "out/asm.jt"},
    };
    for (const auto& c : cases) {
        set_text_setting(&output_directory, c.common_dir);
        setup_name_sanitising(nullptr, nullptr, c.output);
        ASSERT_NE(nullptr, output_jt_path) << c.output;
        EXPECT_STREQ(c.expected, output_jt_path) << c.output;
    }
    set_text_setting(&output_directory, nullptr);
    // An empty output path must clear the result of the last case, not leave it standing.
    setup_name_sanitising(nullptr, nullptr, "");
    EXPECT_EQ(nullptr, output_jt_path);
}

TEST_F(JtNodeNaming, SanitisedRootFileNameWhenTheExporterSanitises)
{
    JtkConfig* config = JtkEntityFactory::createConfig();
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->setOption(JT_OPTION_NAME_SANITIZE);
    // The colon and the question mark each become an underscore, while the slash after the folder
    // is kept: only the file name is changed.
    setup_name_sanitising(config, exporter, "out/a:b?.jt");
    EXPECT_EQ(1, name_sanitising);
    EXPECT_EQ(1, root_name_sanitised);
    EXPECT_STREQ("out/a_b_.jt", output_jt_path);
}

// A ditto of a detail with the given attributes; returns the ditto's id.
int ditto_of_detail(BlockBuilder& b, const std::vector<std::pair<const char*, const char*>>& detail_attributes)
{
    // The point is state 'g' because it belongs to the detail, while the ditto is made standalone
    // with 'n'.
    int p = b.point(0, 0, 0, 'g');
    int d = b.detail(nullptr, {p});
    // Attributes are added in the order given. The case with two REFASSYNAME entries relies on
    // this, since the later one has to win.
    for (const auto& a : detail_attributes) {
        if (std::string(a.first) == "TAG") add_tag_attribute(b.items(), d, a.second);
        else b.add_text(d, a.first, a.second);
    }
    return b.ditto_at(d, 0, 0, 0, 'n');
}

// One row of the naming table. The attributes go onto the detail, never onto the ditto, and the
// integers are copied to the naming globals or passed as the source system.
struct NodeNameCase {
    const char* label;
    int cad_ext;
    int hybrid;
    int expand;
    int source_system;
    std::vector<std::pair<const char*, const char*>> attributes;
    const char* expected;
};

TEST_F(JtNodeNaming, DittoNodeNames)
{
    // TAG is the default. With cad_extension, or for source 119, the file name of MPARTNAME takes
    // over, and TAG remains the fallback. Expansion appends an underscore and REFASSYNAME without
    // its extension: "plate.ipt" and "asm1.iam" give "plate.ipt_asm1". In hybrid mode REFASSYNAME,
    // without folder and extension, replaces TAG if REFASSYTYPE is exactly "jt"; "JT" does not
    // count.
    const NodeNameCase cases[] = {
        {"tag", 0, 0, 0, 32, {{"TAG", "bracket"}, {"MPARTNAME", "D:\\data\\plate.ipt"}}, "bracket"},
        {"cad extension", 1, 0, 0, 32, {{"TAG", "plate"}, {"MPARTNAME", "D:\\data\\plate.ipt"}}, "plate.ipt"},
        {"source w", 0, 0, 0, 119, {{"TAG", "plate"}, {"MPARTNAME", "/data/plate.ipt"}}, "plate.ipt"},
        {"cad extension, no MPARTNAME", 1, 0, 0, 32, {{"TAG", "plate"}}, "plate"},
        {"expanded", 1, 0, 1, 32,
         {{"TAG", "plate"}, {"MPARTNAME", "D:\\data\\plate.ipt"}, {"REFASSYNAME", "asm1.iam"}}, "plate.ipt_asm1"},
        {"hybrid jt", 0, 1, 0, 32,
         {{"TAG", "b"}, {"REFASSYNAME", "C:\\parts\\bracket.ipt"}, {"REFASSYTYPE", "jt"}}, "bracket"},
        {"hybrid JT upper case", 0, 1, 0, 32,
         {{"TAG", "b"}, {"REFASSYNAME", "C:\\parts\\bracket.ipt"}, {"REFASSYTYPE", "JT"}}, "b"},
        {"hybrid, last REFASSYNAME", 0, 1, 0, 32,
         {{"TAG", "b"}, {"REFASSYNAME", "x/first.ipt"}, {"REFASSYNAME", "x/second.ipt"}, {"REFASSYTYPE", "jt"}},
         "second"},
    };
    for (const auto& c : cases) {
        SetUp();
        cad_extension = c.cad_ext;
        hybrid_jt = c.hybrid;
        expand_node_names = c.expand;
        BlockBuilder b;
        int d = ditto_of_detail(b, c.attributes);
        char name[JT_NODE_NAME_SIZE] = "";
        int status = 0;
        jt_node_name(b.items(), d, name, c.source_system, &status);
        EXPECT_STREQ(c.expected, name) << c.label;
        TearDown();
    }
}

TEST_F(JtNodeNaming, ExpansionThatWouldBeTooLongIsRefusedWithAWarning)
{
    expand_node_names = 1;
    BlockBuilder b;
    // The expanded name would take 300 + 1 + 210 = 511 characters. The tag must then come through
    // whole, not cut short, and one warning is counted.
    std::string long_tag(300, 'a'), long_assembly(210, 'b');
    int d = ditto_of_detail(b, {{"TAG", long_tag.c_str()}, {"REFASSYNAME", (long_assembly + ".iam").c_str()}});
    char name[JT_NODE_NAME_SIZE] = "";
    int status = 0;
    jt_node_name(b.items(), d, name, 32, &status);
    EXPECT_EQ(long_tag, name);
    EXPECT_EQ(1, jt_warning_count);
}

TEST_F(JtNodeNaming, InstanceNamesFromTheDittosOwnTag)
{
    use_instance_names = 1;
    BlockBuilder b;
    int d = ditto_of_detail(b, {{"TAG", "detail_tag"}});
    // Detail and ditto carry different tags, so the result shows which of them was read.
    add_tag_attribute(b.items(), d, "instance_tag");
    char name[JT_NODE_NAME_SIZE] = "";
    int status = 0;
    jt_node_name(b.items(), d, name, 32, &status);
    EXPECT_STREQ("instance_tag", name);
}

TEST_F(JtNodeNaming, UniqueNamesCountPerSourceName)
{
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int d = b.detail("bolt", {p});
    // Three dittos named "bolt" give the plain name and then -1 and -2. "nut" starts again without
    // a number, so the count belongs to the source name and not to the detail, which is the same
    // for all five.
    const char* expected[] = {"bolt", "bolt-1", "bolt-2", "nut", "nut-1"};
    const char* tags[] = {"bolt", "bolt", "bolt", nullptr, nullptr};
    for (int k = 0; k < 5; ++k) {
        int ditto = b.ditto_at(d, 0, 0, 0, 'n');
        if (tags[k]) add_tag_attribute(b.items(), ditto, tags[k]);
        else b.add_text(ditto, "MPARTNAME", "nut");
        char name[JT_NODE_NAME_SIZE] = "";
        int status = 0;
        unique_jt_node_name(b.items(), ditto, name, &status);
        EXPECT_STREQ(expected[k], name);
        EXPECT_EQ(1, status);
    }
    // A ditto without attributes keeps the name it was given.
    int bare = b.ditto_at(d, 0, 0, 0, 'n');
    // Filled beforehand, because the call must leave the buffer alone and report status 0 when the
    // ditto offers no name.
    char name[JT_NODE_NAME_SIZE] = "kept";
    int status = 0;
    unique_jt_node_name(b.items(), bare, name, &status);
    EXPECT_STREQ("kept", name);
    EXPECT_EQ(0, status);
}

}  // namespace
