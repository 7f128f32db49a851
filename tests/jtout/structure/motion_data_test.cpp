// Motion data: frames collected from motion attributes into motions, instances and frames
// in order of appearance, and the motion file the toolkit's motion exporter writes.
#include "jtout/structure/motion_data.h"

#include "jtout/structure/structure_test_support.h"
#include "model/attributes.h"
#include "model/progress_fixture.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Thirteen values: frame number, identity rotation rows, translation (x, 0, 0).
void add_motion(gco_data* entries, int gco_id, const char* name, double frame, double x)
{
    const double values[13] = {frame, 1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0};
    // ASSERT_EQ returns only from this helper, so a failed add marks the test as failed but does
    // not stop the calling test.
    ASSERT_EQ(add_double_array_attribute(entries, gco_id, MOTION_ATTRIBUTE_KEY, name, 13, values), 0);
}

// Sets up an assembly "top" with the parts "arm" and "lid", plus three empty entries that carry
// the motion attributes. The tests add attributes to entries 1 and 2, collect them per node into
// one shared motion list, and then inspect, print or write that list. The toolkit has to be
// initialised before the nodes are created and may be shut down only after the root is released.
class MotionDataTest : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        debug_on = 1;
        JtkEntityFactory::init(0, 0, nullptr);
        folder = make_test_folder("qn_motion");
        root = JtkEntityFactory::createAssembly("top");
        arm = JtkEntityFactory::createPart("arm");
        lid = JtkEntityFactory::createPart("lid");
        root->addChild(arm);
        root->addChild(lid);
        root->ref();
    }
    void TearDown() override
    {
        // Instances in the list point at the nodes, so the list goes first. A test may already
        // have left it null, as after a write, so this call also has to cope with an empty list.
        free_motion_list();
        for (gco_data& entry : entries) {
            // The entries start zeroed, so a null pointer marks one that never received an
            // attribute.
            if (entry.attributes) free_attributes(&entry.attributes);
        }
        root->unref();
        JtkEntityFactory::fini();
        fs::remove_all(folder);
        ProgressFixture::TearDown();
    }

    fs::path folder;
    gco_data entries[3] = {};
    JtkAssembly* root = nullptr;
    JtkPart* arm = nullptr;
    JtkPart* lid = nullptr;
};

TEST_F(MotionDataTest, FramesInOrderOfAppearance)
{
    // Frame 2 is added before frame 1 on purpose: a list sorted by frame number would fail the
    // checks below.
    add_motion(entries, 1, "Swing", 2, 10);
    add_motion(entries, 1, "Swing", 1, 20);
    add_motion(entries, 2, "Swing", 3.9, 30);
    add_motion(entries, 2, "Open", 1, 40);
    collect_motion_frames(entries, 1, arm, nullptr, nullptr);
    // "Swing" already exists from the first call, so this adds a second instance to it, while
    // "Open" starts a new motion. That gives two motions, with two instances under "Swing".
    collect_motion_frames(entries, 2, lid, nullptr, nullptr);

    motion_list* list = get_motion_list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->motion_count, 2);
    motion* swing = list->first_motion;
    EXPECT_STREQ(swing->name, "Swing");
    EXPECT_STREQ(swing->next->name, "Open");
    ASSERT_EQ(swing->instance_count, 2);
    motion_instance* first = swing->first_instance;
    EXPECT_EQ(first->gco_id, 1);
    EXPECT_EQ(first->node, arm);
    ASSERT_EQ(first->frame_count, 2);
    EXPECT_EQ(first->first_frame->frame_number, 2);
    EXPECT_EQ(first->first_frame->next->frame_number, 1);
    float m[16];
    first->first_frame->transform->getTElements(m);
    // The thirteen values grow to a 4x4 matrix: each rotation row gets a trailing 0, and the
    // translation fills elements 12 to 14, followed by 1. The x of 10 therefore lands in element
    // 12. Small whole numbers are exact in float, so plain equality works.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], expected[k]) << k;
    EXPECT_EQ(first->next->node, lid);
    EXPECT_EQ(first->next->first_frame->frame_number, 3) << "frame numbers are truncated";

    print_motion_list();
    std::string text = written();
    EXPECT_NE(text.find("2 Motion Definitions Found ...\n"), std::string::npos);
    EXPECT_NE(text.find("  Motion Definitions For 'Swing' ...\n    There are '2' Instances\n"), std::string::npos);
    EXPECT_NE(text.find("        Frame ID '2' Elements are:\n          1.000000 0.000000 0.000000 0.000000\n"),
              std::string::npos);
    EXPECT_NE(text.find("          10.000000 0.000000 0.000000 1.000000\n"), std::string::npos);
}

TEST_F(MotionDataTest, OnlyThirteenDoublesMakeAFrame)
{
    // Each of the three attributes breaks one condition: twelve values instead of thirteen,
    // integers instead of doubles, and a key other than MOTION_ATTRIBUTE_KEY. All are skipped
    // without creating a list.
    const double twelve[12] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    add_double_array_attribute(entries, 1, MOTION_ATTRIBUTE_KEY, "Short", 12, twelve);
    const int ints[13] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    add_int_arr_attribute_k_u(entries, 1, MOTION_ATTRIBUTE_KEY, "Ints", 13, ints, ATTR_UNKNOWN);
    const double other_key[13] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    add_double_array_attribute(entries, 1, 44446, "OtherKey", 13, other_key);
    collect_motion_frames(entries, 1, arm, nullptr, nullptr);
    EXPECT_EQ(get_motion_list(), nullptr);
    fs::path output = folder / "top.jt";
    // Writing with no list must be harmless and leave no file behind.
    write_motion_data(root, output.c_str());
    EXPECT_FALSE(fs::exists(folder / "top.motion")) << "no motion, no exporter";
}

TEST_F(MotionDataTest, WrittenThroughTheMotionExporter)
{
    add_motion(entries, 1, "Swing", 2, 10);
    add_motion(entries, 1, "Swing", 1, 20);
    add_motion(entries, 2, "Swing", 1, 5);
    collect_motion_frames(entries, 1, arm, nullptr, nullptr);
    collect_motion_frames(entries, 2, lid, nullptr, nullptr);
    fs::path output = folder / "top.jt";
    // The motion file goes next to the JT file, with ".jt" replaced by ".motion".
    write_motion_data(root, output.c_str());
    EXPECT_EQ(get_motion_list(), nullptr) << "the list is freed after the write";
    // Frames keep the order in which they were collected, so x = 10 from frame 2 comes before x =
    // 20 from frame 1. The text holds only the frame count and the matrices, not the frame
    // numbers.
    EXPECT_EQ(read_text(folder / "top.motion"),
              "motion \"Swing\" root \"top\"\n"
              "  node \"arm\" frames 2\n"
              "    1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1\n"
              "    1 0 0 0 0 1 0 0 0 0 1 0 20 0 0 1\n"
              "  node \"lid\" frames 1\n"
              "    1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1\n");
}

}  // namespace
