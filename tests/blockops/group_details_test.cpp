/*
 * Checks the pass that turns groups into details placed by dittos, and the option that dissolves
 * groups of axis systems instead. Models are built bottom-up, since a list stores the ids of
 * members already added. State 'n' marks a standalone entity and 'g' one held by a parent; the
 * tests follow how that state passes from a group to its ditto or to its members. The way from a
 * detail to its ditto is read back through the PARENT_DITTO_KEY attribute.
 */
#include "blockops/group_details.h"
#include "blockops_test_support.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"
#include "model/settings.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

int add_list(TestBlock& b, int type, std::vector<int32_t> members, char state)
{
    return b.add(type, create_detail(type == GCO_GROUP ? GROUP_MEMBERS : DETAIL_MEMBERS, static_cast<int>(members.size()),
                                     members.data()),
                 state);
}

int add_axis_system(TestBlock& b, char state)
{
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return b.add(GCO_ESPACE, create_espace(1800, "AXIS", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, orient), state);
}

// The buffer starts empty, so an entity for which no tag is written gives an empty string rather
// than stale bytes.
std::string tag_of(TestBlock& b, int id)
{
    char tag[256] = "";
    get_tag_attribute(b.items(), id, tag, sizeof tag);
    return tag;
}

// Gives -1 when the attribute is missing, so callers test the result before using it as an index.
int parent_ditto(TestBlock& b, int id)
{
    int position = -1;
    if (find_attribute(b.items(), id, PARENT_DITTO_KEY, &position) != 0) return -1;
    return b.items()[id].attributes->items[position].values[0].i;
}

std::vector<int> members_of(TestBlock& b, int id)
{
    const detail* d = b.rec<detail>(id);
    return std::vector<int>(d->items, d->items + d->num_ents);
}

// Sets the global option for one scope and puts the old value back in the destructor, so an ASSERT
// that leaves a test early cannot change the option for later tests.
struct AxisOption {
    explicit AxisOption(int on) : saved(remove_groups_with_axis_systems) { remove_groups_with_axis_systems = on; }
    ~AxisOption() { remove_groups_with_axis_systems = saved; }
    int saved;
};

}  // namespace

// A standalone group becomes a detail with an identity ditto named after it, also when the
// block has no spare entry left.
TEST(GroupsToDetails, StandaloneGroupGetsIdentityDitto)
{
    for (bool tagged : {true, false}) {
        SCOPED_TRACE(tagged);
        AxisOption option(0);
        TestBlock b;
        int p = b.add(GCO_POINT, create_point(-1), 'g');
        int g = add_list(b, GCO_GROUP, {p}, 'n');
        if (tagged) add_tag_attribute(b.items(), g, "frame");
        b.block.capacity = b.block.count;   // full: the ditto needs the block to grow
        groups_to_details(&b.block);
        // The group keeps its id and becomes a subordinate detail, while its standalone state
        // passes to the new ditto.
        EXPECT_EQ(b.items()[g].header->type, GCO_DETAIL);
        EXPECT_EQ(b.items()[g].header->state, 'g');
        int dt = parent_ditto(b, g);
        // The ditto is appended, so it must be the block's last entry. Stopping here on failure
        // keeps rec from being called with -1.
        ASSERT_EQ(dt, b.block.count - 1);
        const ditto* r = b.rec<ditto>(dt);
        EXPECT_EQ(r->detail_id, g);
        EXPECT_EQ(r->scale, 1.0);
        EXPECT_EQ(b.items()[dt].header->state, 'n');
        EXPECT_EQ(b.items()[dt].he_id, g);
        EXPECT_EQ(tag_of(b, dt), tagged ? "frame" : "UNKNOWN");
    }
}

TEST(GroupsToDetails, NestedGroupIsInstancedFromItsParent)
{
    AxisOption option(0);
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(-1), 'g');
    int q = b.add(GCO_POINT, create_point(-1), 'g');
    int inner = add_list(b, GCO_GROUP, {p}, 'g');
    int outer = add_list(b, GCO_GROUP, {q, inner}, 'n');
    groups_to_details(&b.block);
    int inner_ditto = parent_ditto(b, inner);
    ASSERT_GE(inner_ditto, 0);
    // The ditto's id takes the slot the inner group had, and q stays in front of it. Since this
    // ditto sits inside a parent, its state is 'g', unlike the 'n' of a standalone group's ditto.
    EXPECT_EQ(members_of(b, outer), (std::vector<int>{q, inner_ditto}));
    EXPECT_EQ(b.items()[inner_ditto].header->state, 'g');
    EXPECT_EQ(b.items()[inner].header->type, GCO_DETAIL);
    EXPECT_EQ(b.items()[outer].header->type, GCO_DETAIL);
}

TEST(GroupsToDetails, AxisSystemGroupsDissolveOnlyWithTheOption)
{
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        AxisOption option(on);
        TestBlock b;
        std::vector<int32_t> axes{add_axis_system(b, 'g'), add_axis_system(b, 'g'), add_axis_system(b, 'g')};
        int g = add_list(b, GCO_GROUP, axes, 'n');
        groups_to_details(&b.block);
        if (on) {
            // Type 0 is what a deleted group's entry shows. Its axis systems lose their parent and
            // so turn from 'g' to 'n'.
            EXPECT_EQ(b.items()[g].header->type, 0);
            for (int a : axes) EXPECT_EQ(b.items()[a].header->state, 'n');
        } else {
            EXPECT_EQ(b.items()[g].header->type, GCO_DETAIL);
            EXPECT_GE(parent_ditto(b, g), 0);
        }
    }
}

// Inside a subordinate group its axis-system group is replaced by its members: the first at
// its position, the others at the end. Under a standalone parent the members become
// standalone and the parent no longer names the deleted group.
TEST(RemoveAxisSystemGroup, MembersTakeTheGroupsPlace)
{
    AxisOption option(1);
    TestBlock b;
    int a1 = add_axis_system(b, 'g'), a2 = add_axis_system(b, 'g'), a3 = add_axis_system(b, 'g');
    int p = b.add(GCO_POINT, create_point(-1), 'g');
    int axes = add_list(b, GCO_GROUP, {a1, a2, a3}, 'g');
    int parent = add_list(b, GCO_GROUP, {axes, p}, 'g');
    EXPECT_EQ(remove_axis_system_group(&b.block, axes, parent), 1);
    // From {axes, p}, a1 takes slot 0, p keeps slot 1, and a2 and a3 are appended.
    EXPECT_EQ(members_of(b, parent), (std::vector<int>{a1, p, a2, a3}));
    EXPECT_EQ(b.items()[a2].header->state, 'g');

    TestBlock s;
    int x = add_axis_system(s, 'g');
    int q = s.add(GCO_POINT, create_point(-1), 'g');
    int group = add_list(s, GCO_GROUP, {x}, 'g');
    int standalone = add_list(s, GCO_GROUP, {q, group}, 'n');
    EXPECT_EQ(remove_axis_system_group(&s.block, group, standalone), 1);
    // Here the group's slot is closed up rather than filled: {q, group} shrinks to {q}, and x
    // becomes standalone.
    EXPECT_EQ(members_of(s, standalone), (std::vector<int>{q}));
    EXPECT_EQ(s.items()[x].header->state, 'n');
    EXPECT_EQ(is_axis_system_group(&s.block, standalone), 0);
}

// Every allocation fails in turn: each group either stays a group where it was or becomes a
// detail that a live ditto instances; none is left a detail without an instance.
TEST(GroupsToDetails, AllocationFailuresLeaveNoDetailWithoutInstance)
{
    AxisOption option(0);
    ProgressCapture capture;
    testing::internal::CaptureStdout();   // the library error lines of the failures
    // Round k lets k allocations succeed and fails the next. If the pass makes 30, rounds 0 to 29
    // fail inside it; in round 30 the probe below takes the failure, returns null and ends the
    // loop. The bound of 400 stops a pass that would not get there.
    for (int k = 0; k < 400; ++k) {
        SCOPED_TRACE(k);
        TestBlock b;
        int p = b.add(GCO_POINT, create_point(-1), 'g');
        int inner = add_list(b, GCO_GROUP, {p}, 'g');
        int outer = add_list(b, GCO_GROUP, {inner}, 'n');
        add_tag_attribute(b.items(), outer, "outer");
        gco_fail_alloc_after(k);
        groups_to_details(&b.block);
        void* probe = gco_malloc(1);   // null while the armed failure was never reached
        // Disarmed before the next round, so that building its block is not hit by the failure.
        gco_fail_alloc_after(-1);
        std::free(probe);
        for (int g : {inner, outer}) {
            // A group the pass could not convert is acceptable as it stands; one whose type
            // changed must have a ditto pointing to it.
            if (b.items()[g].header->type == GCO_GROUP) continue;
            ASSERT_EQ(b.items()[g].header->type, GCO_DETAIL);
            bool instanced = false;
            for (int i = 0; i < b.block.count; ++i)
                if (b.items()[i].header && b.items()[i].header->type == GCO_DITTO && b.items()[i].data &&
                    b.rec<ditto>(i)->detail_id == g)
                    instanced = true;
            EXPECT_TRUE(instanced) << "group " << g;
        }
        if (!probe) break;
    }
    testing::internal::GetCapturedStdout();
}
