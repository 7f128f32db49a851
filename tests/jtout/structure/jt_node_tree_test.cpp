// The node tree writer's geometry part and ditto transforms, checked on the toolkit's nodes.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_node_tree.h"
#include "jtout/structure/mass_properties.h"
#include "jtout/structure/selection_sets.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/run_state.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/fsol_records.h"
#include "model/settings.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds small models entry by entry, runs the node tree writer on them and inspects the toolkit
// nodes directly, without writing a JT file. put_top_geometry_part adds the part for standalone
// geometry below a root, and put_ditto_node walks a ditto down into its detail. The walk keeps a
// table of detail nodes between calls, so tests that use it must free the table before another
// model is built. Entry state decides much of the outcome: 'n' marks standalone entries, 'g' those
// that belong to something else.
class JtNodeTree : public JtStructureTest {};

// The geometry part below a root: its name, identifier and B-rep container by B-rep mode,
// wire setting and a standalone fsol2.
TEST_F(JtNodeTree, GeometryPartAndItsBrepContainer)
{
    // Without an fsol2, modes 0 and 1 give a container in the rows tried here, and mode 2 gives
    // one only with the wire setting on. A standalone fsol2 rules the container out in both modes
    // tried.
    const struct {
        int brep_mode;
        int wire;
        bool fsol2;
        bool container;
    } cases[] = {
        {2, 1, false, true}, {2, 0, false, false}, {0, 0, false, true}, {1, 1, false, true}, {2, 1, true, false},
        {0, 1, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        brep_mode = c.brep_mode;
        // Has to be set in each case, because a case with an fsol2 ends with the setting turned
        // off.
        brep_wire = c.wire;
        BlockBuilder b;
        b.design("asm1");
        b.point(0, 0, 0, 'n');
        if (c.fsol2) {
            int id = b.point(0, 0, 0, 'n');
            fsol2* record = create_fsol2(0, 0, 0);
            // The point's record is released while the header still calls the entry a point.
            // Record and header type are then changed together, since the type tells readers how
            // to treat the data.
            free_entity_data(b.items(), id);
            b.items()[id].data = record;
            b.items()[id].header->type = GCO_FSOL2;
        }
        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("model"));
        root->ref();
        // A value other than 0 shows that the call really writes the status.
        int status = 7;
        EXPECT_EQ(1, put_top_geometry_part(b.block(), root, 0, &status));
        EXPECT_EQ(0, status);
        ASSERT_EQ(1, root->numChildren());
        JtkHierarchy* part = root->getChild(0);
        ASSERT_TRUE(part->isOfType(JtkPART));
        EXPECT_EQ("model", part->getName().str());
        EXPECT_EQ(JT_GEOMETRY_PART_ID, part->getId());
        EXPECT_EQ(c.container, static_cast<JtkPart*>(part)->getBrep() != nullptr)
            << c.brep_mode << " " << c.wire << " " << c.fsol2;
        if (c.fsol2) {
            EXPECT_EQ(0, brep_wire);
        }
        root->unref();
        TearDown();
    }
}

TEST_F(JtNodeTree, NoStandaloneGeometryMeansNoGeometryPart)
{
    // The point belongs to the detail and the ditto is an instance, so nothing here counts as
    // geometry of the model itself. The call still reports success with 1.
    BlockBuilder b;
    b.design("asm1");
    int p = b.point(0, 0, 0, 'g');
    b.ditto_at(b.detail("bolt", {p}), 0, 0, 0, 'n');
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("model"));
    root->ref();
    int status = 0;
    EXPECT_EQ(1, put_top_geometry_part(b.block(), root, 0, &status));
    EXPECT_EQ(0, root->numChildren());
    // For a sub-part translation the part is added even when it is empty.
    is_sub_part = 1;
    // The part added for a sub-part translation is called after the root with "_geom" appended,
    // whereas a part with real geometry takes the root's name unchanged.
    EXPECT_EQ(1, put_top_geometry_part(b.block(), root, 0, &status));
    ASSERT_EQ(1, root->numChildren());
    EXPECT_EQ("model_geom", root->getChild(0)->getName().str());
    root->unref();
}

TEST_F(JtNodeTree, DittoTransformIsScaledRotationThenTranslation)
{
    // A rotation that is not symmetric, so a transposed matrix would be noticed.
    const double rotation[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    const double translation[3] = {-4, 5, 6.5};
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int d = b.ditto(b.detail("x", {p}), rotation, translation, 'n', 0.5);
    float transform[16];
    ditto_jt_transform(static_cast<const ditto*>(b.items()[d].data), transform);
    // Rows of four: the nine rotation values keep their order and are multiplied by 0.5, and the
    // translation fills the last row unscaled. The numbers are exact in float, which permits
    // comparing without a tolerance.
    const float expected[16] = {0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, -4, 5, 6.5f, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(expected[k], transform[k]) << k;
}

TEST_F(JtNodeTree, MtimeAttributeAndTopLevelDittos)
{
    BlockBuilder b;
    int design = b.design("asm1");
    // Zero stands for "no save time", both before the attribute exists and for callers that test
    // the result.
    EXPECT_EQ(0, get_mtime_attribute(b.items(), design));
    b.add_text(design, "MTIME", "1700000000");
    EXPECT_EQ(1700000000, get_mtime_attribute(b.items(), design));
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    // A ditto of state 'g' sits inside something else and does not count as top level.
    b.ditto_at(bolt, 0, 0, 0, 'g');
    EXPECT_EQ(1, has_no_top_level_ditto(b.block()));
    int top = b.ditto_at(bolt, 0, 0, 0, 'n');
    EXPECT_EQ(0, has_no_top_level_ditto(b.block()));
    // With he_id -1 the ditto no longer counts, although its state is still 'n'.
    b.items()[top].he_id = -1;
    EXPECT_EQ(1, has_no_top_level_ditto(b.block()));
}

TEST_F(JtNodeTree, DittoPlacingItsOwnDetailIsOmitted)
{
    for (int mode : {0, 1}) {
        SetUp();
        instance_output = mode;
        BlockBuilder b;
        // The detail is created empty because the inner ditto needs its id first; set_members then
        // closes the circle.
        int loop = b.detail("loop", {});
        int inner = b.ditto_at(loop, 0, 0, 5);
        add_tag_attribute(b.items(), inner, "loop");
        b.set_members(loop, {inner});
        int top = b.ditto_at(loop, 0, 0, 0, 'n');
        add_tag_attribute(b.items(), top, "loop");
        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("model"));
        root->ref();
        put_ditto_node(b.block(), top, root, 32, nullptr, nullptr, nullptr, nullptr, nullptr, "", "", nullptr, nullptr,
                       ".", "model");
        // The recursion is counted as one error in both output modes, and the walk has to end by
        // itself.
        EXPECT_EQ(1, error_count) << mode;
        ASSERT_EQ(1, root->numChildren());
        // The outer instance keeps its node. What is dropped is the inner placement, so the node
        // has no children.
        EXPECT_EQ(0, root->getChild(0)->numChildren());
        root->unref();
        // The table outlives the call, and entry ids start over in the next model, so old nodes
        // must not be found under new ids.
        free_detail_node_table();
        TearDown();
    }
}

// With create_cadid the tree walk enters every leaf occurrence into the CADID map: the
// occurrence path runs from the top instance's TAG down to the leaf's, for the first use of a
// detail (its leaf part) and for a later instance of it alike.
TEST_F(JtNodeTree, TreeWalkWritesTheCadidMapOfEveryLeafOccurrence)
{
    const std::filesystem::path dir = temp_dir();
    // Only the folder of this path matters here: CADID.map is looked for beside the JT file.
    output_jt_path = strdup((dir / "asm.jt").string().c_str());
    create_cadid = 1;
    // Starts a new map, so that nothing from an earlier run affects its heading or lines. The same
    // call at the end closes the matter for later tests.
    reset_cadid_file();
    BlockBuilder b;
    int p = b.point(0, 0, 0, 'g');
    int bolt = b.detail("bolt", {p});
    int first = b.ditto_at(bolt, 0, 0, 0);
    add_tag_attribute(b.items(), first, "bolt.1");
    int second = b.ditto_at(bolt, 10, 0, 0);
    add_tag_attribute(b.items(), second, "bolt.2");
    // The two bolts sit one level below the top instance, so each path has two steps, and the
    // second bolt meets a detail that has already been written.
    int assembly = b.detail("asm", {first, second});
    int top = b.ditto_at(assembly, 0, 0, 0, 'n');
    add_tag_attribute(b.items(), top, "asm.1");
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("model"));
    root->ref();
    char occurrences[CADID_PATH_ROOM] = "", cadids[CADID_PATH_ROOM] = "";
    // The walk's console output is captured and thrown away; it is not what is checked here.
    testing::internal::CaptureStdout();
    put_ditto_node(b.block(), top, root, 32, nullptr, nullptr, nullptr, nullptr, nullptr, occurrences, cadids, nullptr,
                   nullptr, ".", "model");
    testing::internal::GetCapturedStdout();
    // The caller's paths are left as they were.
    EXPECT_STREQ("", occurrences);
    std::ifstream in(dir / "CADID.map");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // One heading and one line per bolt. The assembly in between is no leaf and gets no line of
    // its own.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("CADID,catiaOccurrenceName", lines[0]);
    // The search starts at the comma after the CADID, so the CADID itself is left open. The path
    // is quoted because it contains commas.
    EXPECT_NE(std::string::npos, lines[1].find(",\"asm.1,bolt.1\"")) << lines[1];
    EXPECT_NE(std::string::npos, lines[2].find(",\"asm.1,bolt.2\"")) << lines[2];
    // The setting must still be on after the walk, so later entries would go on being written.
    EXPECT_EQ(1, create_cadid);
    root->unref();
    free_detail_node_table();
    reset_cadid_file();
}

// The run's selection sets go onto the part that stands for the whole model.
TEST_F(JtNodeTree, SelectionSetsGoOntoTheWholeModelPart)
{
    BlockBuilder b;
    b.design("asm1");
    b.point(0, 0, 0, 'n');
    ASSERT_EQ(0, add_selection_set("holes"));
    // The item goes into set 0, the index of the set just added.
    ASSERT_EQ(0, add_selection_set_item(0, 101, 49, 5));
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("model"));
    root->ref();
    int status = 0;
    EXPECT_EQ(1, put_top_geometry_part(b.block(), root, 0, &status));
    ASSERT_EQ(1, root->numChildren());
    ASSERT_TRUE(root->getChild(0)->isOfType(JtkPART));
    JtkPart* part = static_cast<JtkPart*>(root->getChild(0));
    // The part has no PMI of its own, so the single entry found must be the selection set, under
    // its name.
    ASSERT_EQ(1, part->numPMI(151));
    EXPECT_EQ("holes", part->getPMI(0, 151)->getName().str());
    root->unref();
    // The list belongs to the run and not to the tree, so releasing the root does not empty it.
    free_selection_set_list();
}

}  // namespace
