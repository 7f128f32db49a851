// Drawing, view, espace and 3D view records: defaults, whole masks, copies, allocation
// failures, the visibility test and the capture view.
#include "model/drawing_records.h"

#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Masks hold 16 bits per word, so 256 layers need 16 words, and with everything switched on each
// word is 0xFFFF.
TEST(DrawingRecords, DefaultsHaveFullMasks)
{
    drawing* d = create_drawing(-1);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("GCODRAWING", d->name);
    EXPECT_EQ(256, d->layer_mask_count);
    for (int w = 0; w < 16; ++w) EXPECT_EQ(0xFFFF, d->layer_mask[w]);
    EXPECT_EQ(118.9, d->extents[2]);
    free_drawing(&d);
    EXPECT_EQ(nullptr, d);
    view* v = create_view(-1);
    EXPECT_STREQ("GCOVIEW", v->name);
    EXPECT_EQ(-10000, v->depth_limits[0]);
    EXPECT_EQ(0xFFFF, v->entity_mask[15]);
    free_view(&v);
}

// The counts 20 and 17 are no multiples of 16, so the word count must be rounded up: both need two
// words, and plain division would give one. The first word differs from the second, so a lost or
// repeated word shows.
TEST(DrawingRecords, MasksOfOddCountsAreHeldWhole)
{
    const uint16_t words[2] = {0x1111, 0x2222};
    drawing* d = create_drawing(DRAWING_CREATE, "d", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, nullptr, 20, words, 17,
                                words, 0, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0x2222, d->layer_mask[1]);   // bits 16..19 live in the second word
    EXPECT_EQ(0x2222, d->entity_mask[1]);
    drawing* copy = copy_drawing(&d);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0x2222, copy->layer_mask[1]);
    free_drawing(&copy);
    free_drawing(&d);

    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view* v = create_view(VIEW_CREATE, "v", 0, 0, 0.0, 0.0, 1.0, 1.0, -1.0, 1.0, 1.0, 1.0, 0.0, 0.0, orient, -20,
                          words, 0, nullptr);
    ASSERT_NE(nullptr, v);
    // The count keeps its sign, while the size of the mask follows from its magnitude: 20 bits,
    // again two words. The copy must apply the same rule.
    EXPECT_EQ(-20, v->layer_mask_count);
    EXPECT_EQ(0x2222, v->layer_mask[1]);
    // A count of zero with a null mask stays null and is not replaced by a full mask as in the
    // default mode.
    EXPECT_EQ(nullptr, v->entity_mask);
    ASSERT_NE(nullptr, v->display);
    EXPECT_EQ(-1, v->display->values_a[1]);
    EXPECT_EQ(0, v->display->real_b);
    EXPECT_EQ(0, v->display_flags[0]);
    EXPECT_EQ(-1, v->display_flags[2]);
    view* copy_v = copy_view(&v);
    ASSERT_NE(nullptr, copy_v);
    EXPECT_EQ(-20, copy_v->layer_mask_count);
    EXPECT_EQ(0x2222, copy_v->layer_mask[1]);
    free_view(&copy_v);
    free_view(&v);
}

TEST(DrawingRecords, UnknownModesAndNamelessCopies)
{
    // An unknown mode still sets the type but leaves the name null, so the copy has to cope with a
    // missing name.
    drawing* d = create_drawing(1234);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(GCO_DRAWING, d->type);
    EXPECT_EQ(nullptr, d->name);
    drawing* copy = copy_drawing(&d);   // nameless: copied empty
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->name);
    free_drawing(&copy);
    free_drawing(&d);
    // Null arguments are accepted in the default mode: the name becomes an empty string, not null,
    // and the bounds get default values.
    view_3d* v = create_view_3d(-1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("", v->name);
    EXPECT_EQ(-1000, v->bounds[3]);
    EXPECT_EQ(1, v->proj_mode);
    view_3d* c = copy_view_3d(&v);
    EXPECT_EQ(-1000, c->bounds[0]);
    free_view_3d(&c);
    free_view_3d(&v);
    espace* e = create_espace(-1);
    EXPECT_STREQ("GCOESPACE", e->name);
    espace* ec = copy_espace(&e);
    EXPECT_EQ(1, ec->scales[2]);
    free_espace(&ec);
    free_espace(&e);
}

TEST(DrawingRecords, EveryAllocationFailureGivesNullWithoutLeaks)
{
    const uint16_t words[2] = {1, 2};
    const int32_t ids[2] = {3, 4};
    // k moves the failure point. Once it lies beyond the last allocation, creation succeeds and
    // the record has to be freed, so both outcomes are handled.
    for (long k = 0; k < 8; ++k) {
        gco_fail_alloc_after(k);
        drawing* d = create_drawing(DRAWING_CREATE, "d", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 2, ids, 20, words, 20,
                                    words, 0, 0);
        gco_fail_alloc_after(-1);
        if (d) free_drawing(&d);
        // The counter is armed again because creating the drawing has already used it up.
        gco_fail_alloc_after(k);
        view* v = create_view(-1);
        gco_fail_alloc_after(-1);
        if (v) free_view(&v);
    }
}

TEST(DrawingRecords, ErasedInViewReadsTheLastBitString)
{
    // Without an attribute list nothing counts as erased.
    EXPECT_EQ(0, is_ent_erased_in_view(nullptr, 3));
    // The first integer, 10, is the bit count. The second is only a placeholder whose slot takes
    // the pointer to the bits on the next line, and from then on the list owns that block.
    attributes* list = create_attributes(ATTR_CREATE_VARARGS, 1, 1, 'k', "mask", 'i', 2, 10, 0);
    list->items[0].values[1].bits = static_cast<unsigned char*>(std::calloc(2, 1));
    // Bits are read from the high end of each byte: 0xA0 is 1010 0000, so entities 0 and 2 are set
    // and 1 is not. A set bit means not erased.
    list->items[0].values[1].bits[0] = 0xA0;   // entities 0 and 2 visible
    list->items[0].values[1].bits[1] = 0x20;   // bit 10 (the bit count) set
    EXPECT_EQ(0, is_ent_erased_in_view(list, 0));
    EXPECT_EQ(1, is_ent_erased_in_view(list, 1));
    EXPECT_EQ(0, is_ent_erased_in_view(list, 2));
    // 500 is cut back to 10, which is byte 1, bit 2 from the top, or 0x20. That bit is set, so the
    // answer is 0.
    EXPECT_EQ(0, is_ent_erased_in_view(list, 500));   // beyond the count: the bit at the count
    free_attributes(&list);
}

TEST(CaptureView, AddedOnceWhenRequested)
{
    gco_block block{};
    increase_gco_block_size(&block, 3);
    block.count = 3;
    for (int i = 0; i < 3; ++i) {
        block.items[i].he_id = i;
        // Only entry 2 gets 'n' in this place, which makes it the hidden one in the mask checked
        // below.
        block.items[i].header = create_entity_header(600, i == 0 ? GCO_DESIGN : GCO_POINT, 0, 'm', 'y', i == 2 ? 'n' : 'y', 'n');
    }
    block.capacity = 3;   // full: the view needs the block to grow
    create_visibility_state_view = 0;
    // With the switch at 0 the call must leave the block alone, even though it is full.
    add_capture_view_entry(&block);
    EXPECT_EQ(3, block.count);
    create_visibility_state_view = 1;
    add_capture_view_entry(&block);
    ASSERT_EQ(4, block.count);
    // The reference is taken after the call because growing the block may move its items.
    const gco_data& view = block.items[3];
    ASSERT_NE(nullptr, view.header);
    EXPECT_EQ(GCO_VIEW_3D, view.header->type);
    // The new entry takes the old count as its he_id, in line with the numbering of the first
    // three.
    EXPECT_EQ(3, view.he_id);
    EXPECT_STREQ("Active View", static_cast<const view_3d*>(view.data)->name);
    int position = -1;
    ASSERT_EQ(0, find_attribute(block.items, 3, 1, &position));
    const attribute& mask = view.attributes->items[position];
    // The mask covers the three entries present before the call, not the view itself. Two visible
    // entries give 1100 0000, or 0xC0.
    EXPECT_EQ(3, mask.values[0].i);
    EXPECT_EQ(0xC0, mask.values[1].bits[0]);   // entries 0 and 1 visible, 2 hidden
    // The call also puts an attribute on entry 0, the GCO_DESIGN, which had none before.
    EXPECT_EQ(0, find_attribute(block.items, 0, 20150213, &position));
    add_capture_view_entry(&block);   // an "Active View" exists: nothing more
    EXPECT_EQ(4, block.count);
    // The switch is global, so it is reset to keep later tests from gaining a view.
    create_visibility_state_view = 0;
    free_gco_block(&block);
}

}  // namespace
