// Node searches, node paths, NGID path texts, occurrence references and the selection sets
// written as PMI, over a small tree made with the JT toolkit stand-in.
#include "jt_structure_fixture.h"

#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/node_paths.h"
#include "jtout/structure/selection_sets.h"
#include "model/model_test_support.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdlib>

namespace {

// The fixture builds one small tree before each test: top (id 0) holds sub (3), nut (7) and twin
// (5), and sub holds bolt (5). Bolt and twin share id 5 so that search order shows. The tests look
// nodes up by id, then turn the route to a node into a path text or into the links of a PMI
// reference, and last hang selection sets on nut. The root pointer, the selection set list and the
// PMI counter are global, so SetUp and TearDown put them back.
class NodePaths : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        // The selection test expects its sets at indices 0 and 1, which holds only if the list
        // starts out empty.
        free_selection_set_list();
        root = JtkEntityFactory::createAssembly(JtkString("top"));
        root->ref();
        root->setId(0);
        sub = JtkEntityFactory::createAssembly(JtkString("sub"));
        sub->setId(3);
        bolt = JtkEntityFactory::createPart(JtkString("bolt"));
        bolt->setId(5);
        nut = JtkEntityFactory::createPart(JtkString("nut"));
        nut->setId(7);
        twin = JtkEntityFactory::createPart(JtkString("twin"));
        twin->setId(5);
        sub->addChild(bolt);
        root->addChild(sub);
        root->addChild(nut);
        root->addChild(twin);
        // Path functions that take only an id start their search from this global.
        export_root_node = root;
    }
    void TearDown() override
    {
        // Cleared before the tree is released, so the global does not point at a dead node.
        export_root_node = nullptr;
        free_selection_set_list();
        pmi_id_counter = 0;
        root->unref();
        JtStructureTest::TearDown();
    }
    // Builds one expected path step, for example "bolt.part;<unique id>;5:" and then a backslash
    // and a zero as two plain characters. The unique id is read from the node because SetUp does
    // not choose it.
    std::string item(JtkHierarchy* node, const char* kind)
    {
        return node->getName().str() + kind + ";" + std::to_string(node->getUniqueId()) + ";" +
               std::to_string(node->getId()) + ":\\0";
    }
    JtkAssembly* root = nullptr;
    JtkAssembly* sub = nullptr;
    JtkPart *bolt = nullptr, *nut = nullptr, *twin = nullptr;
};

const std::string head = "$$NGID<chain>=\"JT_PROP_NAME\"\\0";

TEST_F(NodePaths, SearchesAndPathTexts)
{
    JtkHierarchy* found = nullptr;
    ASSERT_EQ(1, find_jt_node_by_id(root, 5, &found));
    EXPECT_EQ(bolt, found);   // the first in depth-first order
    EXPECT_EQ(0, find_jt_node_by_id(root, 42, &found));

    // The root adds no step of its own, so id 0 gives just the head and the closing mark. Id 5
    // gives sub, then bolt.
    const struct {
        int id;
        std::string text;
    } cases[] = {
        {0, head + "\\0"},
        {3, head + item(sub, ".asm") + "\\0"},
        {5, head + item(sub, ".asm") + item(bolt, ".part") + "\\0"},
        {7, head + item(nut, ".part") + "\\0"},
    };
    ProgressCapture capture;
    for (const auto& c : cases) {
        char* text = nullptr;
        ASSERT_EQ(1, get_jt_node_path_string(c.id, &text)) << c.id;
        EXPECT_EQ(c.text, text) << c.id;
        std::free(text);
    }
    char* none = nullptr;
    EXPECT_EQ(0, get_jt_node_path_string(42, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(NodePaths, PathsBetweenNodes)
{
    ProgressCapture capture;
    char* text = nullptr;
    EXPECT_EQ(1, get_part_path_string(3, 5, &text));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(head + item(bolt, ".part") + "\\0", text);
    std::free(text);
    // Reset after the free, so the null check below shows what the next call did.
    text = nullptr;
    // Node 3 is not below node 5. The call still returns 1 and leaves the text null, so callers
    // must test the text as well as the result.
    EXPECT_EQ(1, get_part_path_string(5, 3, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_NE(std::string::npos, capture.text().find("No path to node is possible"));
    EXPECT_EQ(-1, get_part_path_string(3, 42, &text));
    EXPECT_EQ(nullptr, text);
}

TEST_F(NodePaths, ReferencesFollowTheNodePath)
{
    JtkPMIReference* reference = JtkEntityFactory::createPMIReference();
    reference->ref();
    EXPECT_EQ(1, set_reference_to_part(5, reference));
    ASSERT_EQ(2, reference->numLinks());
    EXPECT_EQ(sub, reference->getLink(0)->getNode());
    EXPECT_EQ(bolt, reference->getLink(1)->getNode());
    // A failed lookup leaves the two links from the earlier call in place.
    EXPECT_EQ(0, set_reference_to_part(42, reference));
    EXPECT_EQ(2, reference->numLinks());
    reference->unref();
    EXPECT_EQ(bolt, find_node_in_sub_assembly(sub, 5));
    EXPECT_EQ(nullptr, find_node_in_sub_assembly(sub, 7));
}

TEST_F(NodePaths, OccurrenceReferenceThroughDittoIds)
{
    BlockBuilder model;
    for (int k = 0; k < 8; ++k) model.point(0, 0, 0);
    // Node ids double as item indices here: item 3 belongs to sub, and the chain names it by he_id
    // 30.
    model.items()[3].header->type = GCO_DITTO;   // the node of id 3 stands for a ditto
    model.items()[3].he_id = 30;
    ProgressCapture capture;
    // An id that matches nothing is passed over, so {99, 30} still ends on sub. In {30, 99} the
    // last id fails, which gives 0 but keeps the link already made.
    const struct {
        std::vector<int> chain;
        int result;
        int links;
    } cases[] = {{{30}, 1, 1}, {{30, 99}, 0, 1}, {{99, 30}, 1, 1}, {{}, 0, 0}};
    for (const auto& c : cases) {
        JtkPMIReference* reference = JtkEntityFactory::createPMIReference();
        reference->ref();
        EXPECT_EQ(c.result, build_pmi_reference_path(model.items(), (int)c.chain.size(), c.chain.data(), root, reference));
        EXPECT_EQ(c.links, reference->numLinks());
        if (c.links) {
            EXPECT_EQ(sub, reference->getLink(0)->getNode());
        }
        reference->unref();
    }
}

TEST_F(NodePaths, SelectionSetsBecomeLinkedPmi)
{
    // Ids are taken by counting up first: from 5 the two sets get 6 and 7, and the counter stays
    // at 7.
    pmi_id_counter = 5;
    ASSERT_EQ(0, add_selection_set("holes"));
    ASSERT_EQ(1, add_selection_set("empty"));
    EXPECT_EQ(0, add_selection_set_item(0, 101, 48, 5));
    EXPECT_EQ(0, add_selection_set_item(0, 102, 49, 7));
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, add_selection_set_item(2, 1, 1, 1));
    EXPECT_EQ(-1, get_selection_set_items(1, 2, nullptr, nullptr, nullptr));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Selection Set 2 not found ..."));

    EXPECT_EQ(0, put_selection_sets_as_pmi(nut));
    ASSERT_EQ(2, nut->numPMI(151));
    EXPECT_EQ(6, nut->getPMI(0, 151)->getId());
    EXPECT_EQ("holes", nut->getPMI(0, 151)->getName().str());
    EXPECT_EQ(7, nut->getPMI(1, 151)->getId());
    EXPECT_EQ(7, pmi_id_counter);
    // Both associations come from the two items of "holes". The empty set still becomes a PMI but
    // adds none.
    ASSERT_EQ(2, nut->numAssociations());
    const JtkAssociationRecord& first = nut->getAssociation(0);
    EXPECT_EQ(14, first.kind);
    EXPECT_EQ(6, first.source_id);
    EXPECT_EQ(31, first.source_type);
    EXPECT_EQ(101, first.target_id);
    EXPECT_EQ(48, first.target_type);
    EXPECT_EQ(102, nut->getAssociation(1).target_id);
}

}  // namespace
