// Services of the export driver on the whole block: merged open solids keep every face,
// unique he_ids with the solid table, layers, duplicate group names, the group print at any
// depth and the STEP BOM converter that is not installed.
#include "entry_test_support.h"
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/pmi/pmi_associations.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/geometry_writers.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/dimension_records.h"
#include "model/entity_header.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exercises services that work on a whole block, using small blocks made by BlockBuilder and by
// raw entries appended here (a he_id of -2 means entry id + 1). The he_id tests share two globals:
// largest_he_id_counter, from which new ids are drawn, and the solid table. make_he_ids_unique has
// to run before a table lookup, and the block needs a dimension2 entry for it to build the table.
// The table outlives a call, so the fixture frees it after each test.
int add_entry(gco_block* block, int type, void* data, char state = 'g', int he_id = -2)
{
    // A full block is grown first; items[count] would otherwise lie past the end of the array.
    if (block->count >= block->capacity) increase_gco_block_size(block, 16);
    int id = block->count++;
    block->items[id] = gco_data{he_id == -2 ? id + 1 : he_id, -1,
                                create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', state), nullptr,
                                nullptr, data};
    return id;
}

// The faces are appended before their solid: shells {1, 2} give three face entries and then the
// solid, whose id is returned. The default type is open here, while add_test_solid defaults to
// closed.
int add_solid(gco_block* block, const std::vector<int>& shells, int type = GCO_BREP_OPEN)
{
    return add_test_solid(block, shells, type);
}

class ExportServices : public JtStructureTest {
protected:
    // The solid table and the environment variable belong to the process, so they are cleared here
    // even when a test stops early at an ASSERT. A test may have freed the table already, so
    // freeing it twice has to work.
    void TearDown() override
    {
        free_solid_table();
        unsetenv("QN_INST");
        JtStructureTest::TearDown();
    }
};

// Two solids tagged "A" become one and the solid tagged "B" stays as it is. The survivor is the
// first in block order and ends with a single shell of 2 + 3 = 5 faces.
TEST_F(ExportServices, OpenSolidsNamedAlikeKeepEveryFace)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int a = add_solid(block, {2});
    int b = add_solid(block, {1});
    int again = add_solid(block, {1, 2});   // two shells: all three faces must arrive
    add_tag_attribute(block->items, a, "A");
    add_tag_attribute(block->items, b, "B");
    add_tag_attribute(block->items, again, "A");
    // The face ids are copied out before the merge, so the checks do not depend on the record of
    // the solid that is merged away. The 3 is the sum of its shells, 1 + 2.
    std::vector<int32_t> moved(static_cast<brep*>(block->items[again].data)->faceid,
                               static_cast<brep*>(block->items[again].data)->faceid + 3);
    EXPECT_EQ(1, merge_open_solids_by_name(block));
    // The absorbed solid stays in the block as an entry with he_id -1, so the ids of other entries
    // do not shift.
    EXPECT_EQ(-1, block->items[again].he_id);
    EXPECT_GE(block->items[b].he_id, 0);
    const brep* kept = static_cast<const brep*>(block->items[a].data);
    ASSERT_EQ(1, kept->nshells);
    ASSERT_EQ(5, kept->nfaces[0]);
    // The moved faces follow the survivor's own two, hence the offset 2, and their back links must
    // name the new owner.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(moved[k], kept->faceid[2 + k]);
        EXPECT_EQ(a, static_cast<const face*>(block->items[moved[k]].data)->solid);
    }
    // A second run finds no pair left, because the absorbed solid no longer counts.
    EXPECT_EQ(0, merge_open_solids_by_name(block));
}

TEST_F(ExportServices, ClashingHeIdsAreRenumberedAndTabled)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int first = add_solid(block, {1}, GCO_BREP_CLOSED);
    int second = add_solid(block, {1}, GCO_BREP_CLOSED);
    block->items[first].he_id = 5;
    block->items[second].he_id = 5;
    int shared_face = static_cast<const brep*>(block->items[second].data)->faceid[0];
    // The clash is repeated at face level: the second solid's face gets the he_id of the first
    // solid's face.
    block->items[shared_face].he_id = block->items[static_cast<const brep*>(block->items[first].data)->faceid[0]].he_id;
    // New ids are drawn by counting up from here, so the first one handed out is 41.
    largest_he_id_counter = 40;
    // Without a dimension2 nothing changes.
    make_he_ids_unique(block->items, block->count);
    EXPECT_EQ(5, block->items[second].he_id);
    EXPECT_EQ(nullptr, get_solid_table());

    // The entry has no data; its presence in the block is enough to switch the renumbering on.
    add_entry(block, GCO_DIMENSION2, nullptr, 'n');
    debug_on = 1;
    std::string log;
    {
        ProgressCapture capture;
        make_he_ids_unique(block->items, block->count);
        log = capture.text();
    }
    // The first holder of an id keeps it. The second solid is renumbered before its face, which
    // gives 41 to the solid and 42 to the face.
    EXPECT_EQ(5, block->items[first].he_id);
    EXPECT_EQ(41, block->items[second].he_id);
    EXPECT_EQ(42, block->items[shared_face].he_id);
    EXPECT_NE(std::string::npos,
              log.find("Changing he_id 5 of Solid " + std::to_string(second) + " to 41 for uniqueness")) << log;
    const solid_record* table = get_solid_table();
    ASSERT_NE(nullptr, table);
    // The rows follow block order, and a gco_id of -1 ends the table.
    EXPECT_EQ(first, table[0].gco_id);
    EXPECT_EQ(second, table[1].gco_id);
    EXPECT_EQ(-1, table[2].gco_id);
    int face_id = 0, solid_id = 0;
    // The lookup goes by the new he_id and returns both the face and the solid that owns it.
    EXPECT_EQ(1, find_face_in_solid_table(block, 42, &face_id, &solid_id));
    EXPECT_EQ(shared_face, face_id);
    EXPECT_EQ(second, solid_id);
    // A miss returns 0 and overwrites the face id with -1, so the result of the previous lookup
    // does not linger.
    EXPECT_EQ(0, find_face_in_solid_table(block, 999, &face_id, &solid_id));
    EXPECT_EQ(-1, face_id);
    // The end of an export run releases the table with the run's nodes.
    release_jt_export_nodes();
    EXPECT_EQ(nullptr, get_solid_table());
}

// The body builder's view of the table: the first use of a face or edge keeps its he_id, every
// later use gets the next counter value, listed against the entry and visited with it.
TEST_F(ExportServices, BodyBuilderUsesGiveFurtherHeIds)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int solid = add_solid(block, {1}, GCO_BREP_CLOSED);
    block->items[solid].he_id = 5;
    add_entry(block, GCO_DIMENSION2, nullptr, 'n');
    largest_he_id_counter = 40;
    make_he_ids_unique(block->items, block->count);
    // A row is found by its solid's he_id; the single solid takes row 0, and an unknown he_id
    // gives -1.
    int row = solid_table_find_row(5);
    ASSERT_EQ(0, row);
    EXPECT_EQ(-1, solid_table_find_row(6));
    int face_id = static_cast<const brep*>(block->items[solid].data)->faceid[0];
    int he = block->items[face_id].he_id;
    // The three calls are the same, yet the answers differ: the row remembers that the id was
    // used, so he comes back first, then 41 and 42.
    EXPECT_EQ(he, solid_table_make_unique(GCO_FACE, row, he));
    EXPECT_EQ(41, solid_table_make_unique(GCO_FACE, row, he));
    EXPECT_EQ(42, solid_table_make_unique(GCO_FACE, row, he));
    // An id the row does not hold comes back unchanged.
    EXPECT_EQ(999, solid_table_make_unique(GCO_EDGE, row, 999));
    std::vector<int> visited;
    // The callback is a plain function pointer without captures, so the vector travels through the
    // data argument. The checks use std::find because the visiting order is not part of what is
    // tested.
    solid_table_visit_row(row, [](int id, void* data) { static_cast<std::vector<int>*>(data)->push_back(id); }, &visited);
    EXPECT_NE(std::find(visited.begin(), visited.end(), he), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), 41), visited.end());
    EXPECT_NE(std::find(visited.begin(), visited.end(), 42), visited.end());
    free_solid_table();
}

// The PMI associations read the same table once the structure services are installed: a face's
// further he_ids come back for its former he_id.
TEST_F(ExportServices, PmiAssociationsFindTheFurtherHeIdsOfTheTable)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int solid = add_solid(block, {1}, GCO_BREP_CLOSED);
    block->items[solid].he_id = 5;
    add_entry(block, GCO_DIMENSION2, nullptr, 'n');
    largest_he_id_counter = 40;
    make_he_ids_unique(block->items, block->count);
    int row = solid_table_find_row(5);
    ASSERT_EQ(0, row);
    int face_id = static_cast<const brep*>(block->items[solid].data)->faceid[0];
    int he = block->items[face_id].he_id;
    // This first use takes the face's own he_id; the second call yields the further one that the
    // lookup below must return.
    solid_table_make_unique(GCO_FACE, row, he);
    int further = solid_table_make_unique(GCO_FACE, row, he);
    install_jt_structure_services();
    std::vector<int> list;
    // The list holds the further ids alone, without the former he_id that was asked for.
    EXPECT_EQ(1, find_he_id_replacements(block, GCO_FACE, he, &list));
    EXPECT_EQ(std::vector<int>{further}, list);
    // A face he_id the table does not hold is not found there.
    EXPECT_EQ(0, find_he_id_replacements(block, GCO_FACE, 9999, &list));
    free_solid_table();
    install_jt_structure_services();
}

// The layers 3, 7, 3, 0 give three distinct ones, reported in the order in which they first occur
// and not sorted.
TEST_F(ExportServices, LayersInBlockOrder)
{
    BlockBuilder model;
    gco_block* block = model.block();
    const int layers[] = {3, 7, 3, 0};
    for (int layer : layers) {
        int p = model.point(0, 0, 0);
        block->items[p].header->layer = layer;
    }
    std::string log;
    {
        ProgressCapture capture;
        create_block_layers(block);
        log = capture.text();
    }
    EXPECT_EQ(17, highest_layer);
    EXPECT_NE(std::string::npos, log.find("There are 3 different layers")) << log;
    size_t three = log.find("Created Layer 3 "), seven = log.find("Created Layer 7 "), zero = log.find("Created Layer 0 ");
    // Checking the last position is enough: npos is the largest size_t, so a missing layer 3 or 7
    // would fail one of the comparisons below.
    ASSERT_NE(std::string::npos, zero);
    EXPECT_LT(three, seven);
    EXPECT_LT(seven, zero);
    // The four points are numbered from 1, so the largest he_id is 4.
    EXPECT_EQ(4, largest_he_id(block));
}

// A group without a name is no duplicate; the answer turns to 1 when a second "g1" appears.
TEST_F(ExportServices, DuplicateGroupNames)
{
    BlockBuilder model;
    model.group("g1", {});
    model.group(nullptr, {});
    EXPECT_EQ(0, has_duplicate_group_names(model.block()));
    model.group("g1", {});
    EXPECT_EQ(1, has_duplicate_group_names(model.block()));
}

// Wraps an empty group in 80 further groups, deep enough to show an indent cut off by a fixed
// limit.
TEST_F(ExportServices, GroupPrintIndentsAnyDepth)
{
    BlockBuilder model;
    int inner = model.group("g", {});
    const int depth = 80;
    for (int k = 0; k < depth; ++k) inner = model.group("g", {inner});
    std::string log;
    {
        ProgressCapture capture;
        print_group_tree(model.items(), inner, 0);
        log = capture.text();
    }
    // The print starts at level 0 with an indent of four blanks, so the innermost group at level
    // 80 has (80 + 1) * 4 = 324 blanks. It was created first and therefore has id 0.
    std::string deepest = std::string((size_t)(depth + 1) * 4, ' ') + "Start  GROUP : 0 containing 0 entities";
    EXPECT_NE(std::string::npos, log.find(deepest));
}

TEST_F(ExportServices, StepBomWithoutConverter)
{
    // Unset here too, so that an installation on the machine running the test does not change the
    // outcome.
    unsetenv("QN_INST");
    fs::path dir = temp_dir();
    BlockBuilder model;
    model.design("top");
    std::string log;
    int result = 0;
    {
        ProgressCapture capture;
        result = write_step_bom(model.block(), (dir / "bom.stpx").c_str());
        log = capture.text();
    }
    EXPECT_EQ(-1, result);
    EXPECT_NE(std::string::npos, log.find("QN_INST is NOT set")) << log;
    EXPECT_NE(std::string::npos, log.find("rzf_stepbom executable")) << log;
}

}  // namespace
