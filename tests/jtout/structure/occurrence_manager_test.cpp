// The occurrence manager: multiply placed details get their own copies with private PMI,
// association values carry the placing ditto, and the tree prints at any depth.
#include "jt_structure_fixture.h"

#include "jtout/structure/occurrence_manager.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/dimension2_records.h"
#include "model/entity_header.h"
#include "model/model_test_support.h"
#include "model/settings.h"

#include <cstdlib>

namespace {

// Appends a dimension item whose AT_TYPE text says what it is attached to, and returns its index.
// With a count of 4 the new index is 4 and the first field is 5.
int add_pmi(gco_block* block, const char* association)
{
    // The block must grow before the count goes up, or the new index could lie past the end of the
    // items.
    if (block->count >= block->capacity) increase_gco_block_size(block, 16);
    int id = block->count++;
    block->items[id] = gco_data{id + 1, -1, create_entity_header(HEADER_CREATE_FIELDS, GCO_DIMENSION2, 0, 'm', 'y', 'y', 'g'),
                                nullptr, nullptr, create_dimension2(0)};
    add_text_attribute_k_u(block->items, id, 8884, "AT_TYPE", association, 'k');
    return id;
}

// Gives an empty string when the attribute is missing, and frees the copied text once the string
// holds it.
std::string first_at_type(gco_block* block, int id)
{
    char* text = get_text_attribute_copy(block->items, id, 8884);
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

// The manager is one shared object that is given a block, flushes details placed more than once
// and prints the occurrence tree. In a flush the first ditto keeps the original detail and later
// ones are pointed at copies. Tests therefore keep item indices and read the block again
// afterwards. The manager is released after each test so that the next one starts with a fresh
// one.
class OccurrenceManager : public JtStructureTest {
protected:
    void TearDown() override
    {
        Generic_GCO_Manager::release();
        JtStructureTest::TearDown();
    }
};

TEST_F(OccurrenceManager, NothingPlacedNothingFlushed)
{
    // The detail exists but no ditto places it, so the flush must leave the item count alone. The
    // tree heading is still printed.
    BlockBuilder model;
    model.detail("alone", {model.point(0, 0, 0, 'g')});
    int before = model.block()->count;
    Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
    std::string log;
    {
        ProgressCapture capture;
        manager->setBlock(model.block());
        manager->flushDetails(1, 1);
        manager->printOccurrenceTree("OCCUR TREE");
        log = capture.text();
    }
    EXPECT_EQ(before, model.block()->count);
    EXPECT_NE(std::string::npos, log.find("Generic GCO MGR :---- OCCUR TREE ----"));
    EXPECT_EQ(std::string::npos, log.find("Flush Detail"));
}

TEST_F(OccurrenceManager, LeafPlacedThreeTimesGetsTwoCopies)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int geometry = model.point(0, 0, 0, 'g');
    int pmi = add_pmi(block, "FACE,12");
    int leaf = model.detail("bolt", {geometry, pmi});
    int first = model.ditto_at(leaf, 0, 0, 0, 'n');
    int second = model.ditto_at(leaf, 1, 0, 0, 'n');
    int third = model.ditto_at(leaf, 2, 0, 0, 'n');
    // Read before the flush, because the expected association text is built from the ditto as it
    // was placed.
    int first_he_id = block->items[first].he_id;
    Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
    {
        ProgressCapture capture;
        manager->setBlock(block);
        manager->flushDetails(1, 0);
    }
    // Three placements need only two copies, since the first ditto stays on the original.
    EXPECT_EQ(leaf, static_cast<const ditto*>(block->items[first].data)->detail_id);
    int copies[2] = {static_cast<const ditto*>(block->items[second].data)->detail_id,
                     static_cast<const ditto*>(block->items[third].data)->detail_id};
    std::string prefix = "DITTO," + std::to_string(first_he_id) + ",FACE,12";
    EXPECT_EQ(prefix, first_at_type(block, pmi));
    for (int copy : copies) {
        ASSERT_NE(leaf, copy);
        EXPECT_EQ(GCO_DETAIL, block->items[copy].header->type);
        EXPECT_EQ(1, block->items[copy].he_id);
        EXPECT_EQ('g', block->items[copy].header->state);
        char* tag = dup_tag_attribute(block->items, copy);
        EXPECT_STREQ("bolt", tag);
        std::free(tag);
        const detail* record = static_cast<const detail*>(block->items[copy].data);
        ASSERT_EQ(2, record->num_ents);
        // Geometry is shared between the original and its copies by index. PMI is duplicated,
        // because its association text names the ditto that places it and so differs between
        // placements.
        EXPECT_EQ(geometry, record->items[0]);
        EXPECT_NE(pmi, record->items[1]);
        EXPECT_EQ(GCO_DIMENSION2, block->items[record->items[1]].header->type);
    }
    int second_pmi = static_cast<const detail*>(block->items[copies[0]].data)->items[1];
    int third_pmi = static_cast<const detail*>(block->items[copies[1]].data)->items[1];
    // The ditto's he_id goes in front of the old value: "FACE,12" becomes "DITTO,<he_id>,FACE,12".
    EXPECT_EQ("DITTO," + std::to_string(block->items[second].he_id) + ",FACE,12", first_at_type(block, second_pmi));
    EXPECT_EQ(prefix, first_at_type(block, third_pmi));
}

TEST_F(OccurrenceManager, SubAssemblyPlacedTwiceGetsNewDittos)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int leaf = model.detail("bolt", {model.point(0, 0, 0, 'g')});
    int child = model.ditto_at(leaf, 0, 0, 0);
    int sub = model.detail("sub", {child});
    model.ditto_at(sub, 0, 0, 0, 'n');
    int again = model.ditto_at(sub, 5, 0, 0, 'n');
    Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
    {
        ProgressCapture capture;
        manager->setBlock(block);
        manager->flushDetails(1, 1);
    }
    int copy = static_cast<const ditto*>(block->items[again].data)->detail_id;
    ASSERT_NE(sub, copy);
    const detail* record = static_cast<const detail*>(block->items[copy].data);
    ASSERT_EQ(1, record->num_ents);
    // A copied sub-assembly cannot share the ditto inside it, as each occurrence needs its own.
    // The detail's single entry must be a new item.
    int new_ditto = record->items[0];
    EXPECT_NE(child, new_ditto);
    EXPECT_EQ(GCO_DITTO, block->items[new_ditto].header->type);
    int position = -1;
    ASSERT_EQ(0, find_attribute(block->items, new_ditto, 40011, &position));
    // Attribute 40011 on the new ditto leads back to the ditto it was copied from, as an item
    // index.
    EXPECT_EQ(child, block->items[new_ditto].attributes->items[position].values[0].i);
}

TEST_F(OccurrenceManager, DeepTreesPrintWholly)
{
    BlockBuilder model;
    int inner = model.detail("leaf", {model.point(0, 0, 0, 'g')});
    const int levels = 300;   // beyond any fixed indentation buffer
    // Each turn wraps the detail so far in one more level, which puts the leaf 300 levels below
    // the outermost detail.
    for (int k = 0; k < levels; ++k) {
        int placed = model.ditto_at(inner, 0, 0, 0);
        inner = model.detail("level", {placed});
    }
    model.ditto_at(inner, 0, 0, 0, 'n');
    Generic_GCO_Manager* manager = Generic_GCO_Manager::getInstance();
    std::string log;
    {
        ProgressCapture capture;
        manager->setBlock(model.block());
        manager->printOccurrenceTree("OCCUR TREE");
        log = capture.text();
    }
    // Four blanks a level make 1200 blanks at depth 300. The prefix before them and the dashes
    // after them fix the length exactly.
    std::string deepest = "Generic GCO MGR :" + std::string((size_t)levels * 4, ' ') + "--";
    EXPECT_NE(std::string::npos, log.find(deepest));
}

}  // namespace
