// Passes over the finished tree: material overrides paired by node identity, SUBNODE marks,
// referenced JT file names and the per-part export.
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/entity_materials.h"
#include "jtout/structure/jt_exporter.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/node_walks.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/model_test_support.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// These tests run passes over a node tree that is already built, and each pass finds its model
// item or node by identity or structure. Material overrides go from dittos to part nodes, marks go
// to the nodes below a sub-assembly, file names go onto details as attributes, and part nodes are
// exported to files. The material table and the structure mode are global, so the table is cleared
// around each test and the mode is put back to 3.
class NodeWalks : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        clear_material_table();
    }
    void TearDown() override
    {
        clear_material_table();
        jt_structure_mode = 3;
        JtStructureTest::TearDown();
    }
};

TEST_F(NodeWalks, OverridesFollowTheNodeNotItsPosition)
{
    BlockBuilder model;
    model.design("top");
    int red = model.detail("red", {});
    int blue = model.detail("blue", {});
    add_colour_attribute(model.items(), red, 100, 0xff0000);
    add_colour_attribute(model.items(), blue, 100, 0x0000ff);
    int a = model.ditto_at(red, 0, 0, 0, 'n');
    int b = model.ditto_at(blue, 1, 0, 0, 'n');
    // The test holds one reference to the root and gives it back at the end. The children are
    // reached through the root until then.
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("top"));
    root->ref();
    root->setId(0);
    // The children come in the other order than the dittos.
    JtkPart* part_b = JtkEntityFactory::createPart(JtkString("blue"), 0, b);
    // The last argument ties the node to its ditto. Pairing by position would give the first
    // child, blue, the red of the first ditto.
    JtkPart* part_a = JtkEntityFactory::createPart(JtkString("red"), 0, a);
    // Id 99 matches neither ditto, so this node must come out without an override. It also sits
    // between the two parts to upset any counting.
    JtkPart* stray = JtkEntityFactory::createPart(JtkString("top_geom"), 0, 99);
    root->addChild(part_b);
    root->addChild(stray);
    root->addChild(part_a);
    {
        ProgressCapture capture;
        EXPECT_EQ(0, apply_material_overrides(model.block(), root));
    }
    ASSERT_NE(nullptr, part_a->getOverrideMaterial());
    ASSERT_NE(nullptr, part_b->getOverrideMaterial());
    // Colour 0xff0000 has 255 in the red byte and 0 in the blue one, which become 1.0 and 0.0 on
    // the node.
    EXPECT_FLOAT_EQ(1.0f, part_a->getOverrideMaterial()->diffuse().rgba[0]);
    EXPECT_FLOAT_EQ(0.0f, part_a->getOverrideMaterial()->diffuse().rgba[2]);
    EXPECT_FLOAT_EQ(0.0f, part_b->getOverrideMaterial()->diffuse().rgba[0]);
    EXPECT_FLOAT_EQ(1.0f, part_b->getOverrideMaterial()->diffuse().rgba[2]);
    EXPECT_EQ(nullptr, stray->getOverrideMaterial());
    EXPECT_EQ(1, override_colour);
    root->unref();
}

TEST_F(NodeWalks, SubnodeMarksBelowTheSubAssembly)
{
    // With marking on, inner and part get one property each at their two depths, while the
    // sub-assembly passed in gets none. With sub_nodes_off set, no node is marked.
    const struct {
        int off;
        int marks_on_part, marks_on_sub;
    } cases[] = {{0, 1, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        sub_nodes_off = c.off;
        JtkAssembly* sub = JtkEntityFactory::createAssembly(JtkString("sub"));
        sub->ref();
        JtkAssembly* inner = JtkEntityFactory::createAssembly(JtkString("inner"));
        JtkPart* part = JtkEntityFactory::createPart(JtkString("p"));
        inner->addChild(part);
        sub->addChild(inner);
        {
            ProgressCapture capture;
            mark_sub_assembly_subnodes(sub);
        }
        EXPECT_EQ(c.marks_on_part, part->numProperties());
        EXPECT_EQ(c.marks_on_part, inner->numProperties());
        EXPECT_EQ(c.marks_on_sub, sub->numProperties());
        if (c.marks_on_part) {
            EXPECT_EQ("SUBNODE", part->getProperty(0)->getKey().str());
            EXPECT_EQ(2, part->getProperty(0)->getOption());
        }
        sub->unref();
    }
}

TEST_F(NodeWalks, ReferencedFileNamesByStructure)
{
    // Mode 2 puts the last folder of the output path before the detail name: "/out/asm" and bolt
    // give "asm/bolt.jt". Mode 1 with plmxml_only gives the bare file name, and mode 3 writes no
    // attribute.
    const struct {
        int mode, plm_only;
        const char* file_name;   // null: none written
    } cases[] = {{2, 0, "asm/bolt.jt"}, {1, 1, "bolt.jt"}, {3, 0, nullptr}};
    for (const auto& c : cases) {
        jt_structure_mode = c.mode;
        plmxml_only = c.plm_only;
        BlockBuilder model;
        model.design("top");
        int bolt = model.detail("bolt", {});
        int placed = model.ditto_at(bolt, 0, 0, 0, 'n');
        {
            ProgressCapture capture;
            // The call is given the ditto, but the name is read back from the detail that it
            // places.
            set_referenced_jt_file_name(model.block(), placed, "/out/asm");
        }
        char* name = get_external_reference_attr(model.items(), bolt);
        if (c.file_name) {
            ASSERT_NE(nullptr, name);
            EXPECT_STREQ(c.file_name, name);
        } else {
            EXPECT_EQ(nullptr, name);
        }
        std::free(name);
    }
}

TEST_F(NodeWalks, RootWithOnlyGeometryTakesTheFlatName)
{
    jt_structure_mode = 2;
    BlockBuilder model;
    model.design("top");
    // The design holds a point and no ditto, so item 0 is itself the thing to name. Even in mode 2
    // the name is then "asm.jt", taken from the output path, with no folder before it and no use
    // of "top".
    model.point(0, 0, 0, 'n');
    {
        ProgressCapture capture;
        set_referenced_jt_file_name(model.block(), 0, "/out/asm");
    }
    char* name = get_external_reference_attr(model.items(), 0);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("asm.jt", name);
    std::free(name);
}

TEST_F(NodeWalks, PartNodesExportedOnTheirOwnAtTheOrigin)
{
    fs::path dir = temp_dir();
    JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("asm"));
    root->ref();
    JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"));
    // Elements 12 to 14 hold the shift (5, 6, 7), and the rest is the identity.
    const float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    part->setTransform(JtkEntityFactory::createTransform(shifted));
    root->addChild(part);
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    int context = 1;
    {
        ProgressCapture capture;
        export_part_nodes(root, (dir / "bolt.jt").c_str(), &context, exporter);
    }
    ASSERT_TRUE(fs::exists(dir / "bolt.jt"));
    // The part keeps its placement in the tree.
    ASSERT_NE(nullptr, part->getTransform());
    EXPECT_EQ(0, error_count);
    exporter->unref();
    root->unref();
}

}  // namespace
