// Leaf parts and their geometry sub-parts: where a detail's solids, surfaces and open solids
// go in each collapse mode, how the sub-parts are named, which parts are handed back to the
// tree, and the grown block of the point spheres. The written tree is read back with the
// project's JT reader.
#include "entry_test_support.h"
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/leaf_part_writer.h"
#include "jtout/structure/sub_part_builder.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/generic_containers.h"
#include "model/model_test_support.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_tables.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

// Places small details through the leaf part writer and checks the part names, tables, regions,
// spheres and layers that result. Most tests build a block, set the global options, and run
// put_leaf_detail_zir, often through write_and_read, which also exports the tree and reads it
// back. Recording geometry writers can be installed to see which region the placement hands over.
// Options and writer tables are process-wide, so tests with a case table run SetUp and TearDown
// around each case, and options must be set after SetUp.
int add_entry(gco_block* block, int type, void* data, char state)
{
    return add_test_entry(block, type, data, state);
}

// A solid of `type` (26 closed, 27 open) with shells of the given face counts.
int add_solid(gco_block* block, int type, const std::vector<int>& shells, char state = 'g')
{
    return add_test_solid(block, shells, type, state);
}

int add_surface(gco_block* block, char state = 'g')
{
    return add_entry(block, GCO_CYLINDER, create_cylinder(-1), state);
}

// Records what the placement hands to the geometry writers.
struct WriterLog {
    std::vector<std::string> calls;
    std::vector<JtkRegion*> regions_given;   // the region argument of each region writer
    int regions_made = 0;
};
// The recording lambdas capture nothing and reach the current log through this pointer, so it must
// point to a live log before any of them runs.
WriterLog* writer_log = nullptr;

JtkRegion* record_region(const char* name, JtkRegion* region)
{
    writer_log->calls.push_back(name);
    writer_log->regions_given.push_back(region);
    // A region from the caller is passed straight back. Only a null argument creates and counts a
    // new one, so regions_made shows how often the placement left the region to the writer.
    if (region) return region;
    ++writer_log->regions_made;
    return JtkEntityFactory::createRegion(-1);
}

jt_geometry_writers recording_writers()
{
    // The three writers that take a region log their name and that region; the two that take a
    // part log only their name and leave regions_given alone. Each clears *failure, so the
    // placement sees success.
    jt_geometry_writers w{};
    w.brep_to_jt = [](gco_data*, int, int* failure, int, JtkRegion* region, int) {
        *failure = 0;
        return record_region("brep_to_jt", region);
    };
    w.surface_to_jt = [](gco_data*, int, int* failure, JtkRegion* region, int) {
        *failure = 0;
        return record_region("surface_to_jt", region);
    };
    w.primsol_to_jt = [](gco_data*, int, int* failure, int, JtkRegion* region, int) {
        *failure = 0;
        return record_region("primsol_to_jt", region);
    };
    w.brep_to_xt = [](gco_data*, int, int* failure, JtkPart*, int) {
        *failure = 0;
        writer_log->calls.push_back("brep_to_xt");
    };
    w.surface_to_xt = [](gco_data*, int, int* failure, JtkPart*) {
        *failure = 0;
        writer_log->calls.push_back("surface_to_xt");
    };
    return w;
}

// Adds the leaf writer's own tables to the base reset. Tests that build their own detail must
// assign the detail and ditto fields, because write_and_read places exactly those two.
class LeafPart : public JtStructureTest {
protected:
    void SetUp() override
    {
        // The base goes first so that the toolkit is running before the leaf writer's state is
        // touched.
        JtStructureTest::SetUp();
        clear_invalid_solids();
        reset_leaf_part_writer();
        set_jt_geometry_writers(nullptr);
    }
    void TearDown() override
    {
        // The leaf writer's state is dropped before the base call, which ends the toolkit.
        set_jt_geometry_writers(nullptr);
        clear_invalid_solids();
        reset_leaf_part_writer();
        JtStructureTest::TearDown();
    }

    // A leaf detail "bracket" holding a closed solid, a free surface and an open solid of one
    // one-face shell, placed by one ditto.
    void make_bracket(BlockBuilder& model)
    {
        gco_block* block = model.block();
        // The solid gets one shell of two faces, while the open solid below gets one shell of one
        // face, the case that is named as a face rather than a skin.
        solid = add_solid(block, GCO_BREP_CLOSED, {2});
        surface = add_surface(block);
        open = add_solid(block, GCO_BREP_OPEN, {1});
        detail = model.detail("bracket", {solid, surface, open});
        ditto = model.ditto_at(detail, 0, 0, 0, 'n');
    }

    // Writes the leaf part of the ditto under a root assembly the way the tree does, exports the
    // tree as one file and returns the part names read back under the root.
    std::vector<std::string> write_and_read(gco_block* block, std::vector<std::string>* tabled = nullptr)
    {
        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("asm"));
        // Root and table are held by an own reference for the whole function and released at the
        // end, after the names have been copied out.
        root->ref();
        JtkPartTable* table = JtkEntityFactory::createPartTable();
        table->ref();
        Generic_Char_List names;
        // Starting from -1 makes the check for 0 below prove that the call really set the result.
        int result = -1;
        EXPECT_EQ(0, put_leaf_detail_zir(block, ditto, detail, "bracket", root, table, &names, nullptr, &result));
        EXPECT_EQ(0, result);
        for (int k = 0; k < names.getCount(); ++k) {
            // The name is reported even if the table has no node for it, so tabled mirrors the
            // name list, while the returned names come from the exported file.
            if (tabled) tabled->push_back(names.getItem(k));
            JtkHierarchy* part = table->findNode(JtkString(names.getItem(k)));
            // The placement only tables the parts; they are hung under the root here so that they
            // reach the exported file.
            if (part) root->addChild(part);
        }
        fs::path dir = temp_dir();
        JtReadFile file = export_and_read(root, dir);
        std::vector<std::string> read;
        // Parts are collected directly under the root and one level down, inside its MetaData
        // children. Anything nested deeper is not reported.
        for (const JtReadElement* element : children_of_kind(file, file.root(), "Part")) read.push_back(element->name());
        for (const JtReadElement* assembly : children_of_kind(file, file.root(), "MetaData"))
            for (const JtReadElement* element : children_of_kind(file, *assembly, "Part"))
                read.push_back(element->name());
        // Sorting makes the result independent of writing order, so expected lists must be in byte
        // order too: "bracket_FAC0[]" comes before "bracket_SOL0[]".
        std::sort(read.begin(), read.end());
        table->unref();
        root->unref();
        return read;
    }

    int solid = -1, surface = -1, open = -1, detail = -1, ditto = -1;
};

using Names = std::vector<std::string>;

// The same three entities go through each mode. Mode 0 gives each its own sub-part: the closed
// solid SOL0, the one-face open solid FAC0, the surface SUR0. Mode 4 keeps the solid separate but
// puts faces and surfaces in parts ending in _geom. The other modes leave a single part named
// after the detail. An empty main part does not show up in modes 0 and 4.
TEST_F(LeafPart, PartsOfEachCollapseModeReadBack)
{
    const struct {
        int mode;
        Names parts;
    } cases[] = {
        {-1, {"bracket"}},
        {0, {"bracket_FAC0[]", "bracket_SOL0[]", "bracket_SUR0[]"}},
        {1, {"bracket"}},
        {2, {"bracket"}},
        {3, {"bracket"}},
        {4, {"bracket_FAC_geom", "bracket_SOL0[]", "bracket_SUR_geom"}},
        {5, {"bracket"}},
        {6, {"bracket"}},
    };
    for (const auto& c : cases) {
        // Running SetUp and TearDown by hand keeps one mode's tables and options from reaching the
        // next. The framework's own calls still surround the test, so both must stand being called
        // twice in a row.
        SetUp();
        collapse_hierarchy = c.mode;
        brep_mode = 0;
        BlockBuilder model;
        make_bracket(model);
        EXPECT_EQ(c.parts, write_and_read(model.block())) << "collapse mode " << c.mode;
        TearDown();
    }
}

// Normally the tag text goes between the brackets and the number counts entities of one kind, so
// the untagged second solid is SOL1. With acis_input 1 the tagged solid is named by its tag alone
// and uses up no number, so the untagged one becomes SOL0. The surface keeps the bracketed form in
// both cases.
TEST_F(LeafPart, SubPartNamesFollowTheMainPartAndTheTagText)
{
    const struct {
        int acis;
        Names parts;
    } cases[] = {
        {0, {"bracket_SOL0[web]", "bracket_SOL1[]", "bracket_SUR0[web]"}},
        {1, {"bracket_SOL0[]", "bracket_SUR0[web]", "web"}},
    };
    for (const auto& c : cases) {
        SetUp();
        collapse_hierarchy = 0;
        brep_mode = 0;
        acis_input = c.acis;
        BlockBuilder model;
        gco_block* block = model.block();
        int first = add_solid(block, GCO_BREP_CLOSED, {1});
        add_tag_attribute(block->items, first, "web");
        int second = add_solid(block, GCO_BREP_CLOSED, {1});
        int tagged_surface = add_surface(block);
        add_tag_attribute(block->items, tagged_surface, "web");
        detail = model.detail("bracket", {first, second, tagged_surface});
        ditto = model.ditto_at(detail, 0, 0, 0, 'n');
        EXPECT_EQ(c.parts, write_and_read(block)) << "acis_input " << c.acis;
        TearDown();
    }
}

// The shells have 1, 3 and 1 faces. One-face shells become FAC0 and FAC1, the three-face shell
// SKI0; each kind has its own counter, so the skin in the middle does not make the last face FAC2.
TEST_F(LeafPart, OpenSolidGivesOneSubPartPerShell)
{
    collapse_hierarchy = 0;
    brep_mode = 0;
    BlockBuilder model;
    gco_block* block = model.block();
    int shells = add_solid(block, GCO_BREP_OPEN, {1, 3, 1});
    detail = model.detail("bracket", {shells});
    ditto = model.ditto_at(detail, 0, 0, 0, 'n');
    Names expected = {"bracket_FAC0[]", "bracket_FAC1[]", "bracket_SKI0[]"};
    EXPECT_EQ(expected, write_and_read(block));
}

TEST_F(LeafPart, WithoutGeometryWritersThePartIsNamedOnceInTheLog)
{
    collapse_hierarchy = -1;
    BlockBuilder model;
    make_bracket(model);
    std::string log;
    {
        ProgressCapture capture;
        write_and_read(model.block());
        // The text is copied out while the capture is still alive, as the checks run after its
        // scope ends.
        log = capture.text();
    }
    const char* line = "JT part [bracket] written without geometry : no part geometry writer";
    size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    // Searching again from one character past the first hit proves the line is not repeated,
    // although the detail holds three entities that would each need a writer.
    EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << log;
}

// Three solids and two surfaces give five writer calls in both cases. With brep_mode 0 they share
// one region and the main part's B-rep ends up with that single region, not five; with brep_mode 2
// the B-rep exists but has no region.
TEST_F(LeafPart, CollapseToPartSharesOneRegionAddedOnce)
{
    const struct {
        int brep;
        int calls;           // writer calls made
        int regions_in_main; // regions in the main part's B-rep
    } cases[] = {{0, 5, 1}, {2, 5, 0}};
    for (const auto& c : cases) {
        SetUp();
        WriterLog log;
        writer_log = &log;
        // Declared in the loop body, the writers outlive the TearDown call that uninstalls them.
        jt_geometry_writers writers = recording_writers();
        set_jt_geometry_writers(&writers);
        collapse_hierarchy = 3;
        brep_mode = c.brep;
        BlockBuilder model;
        gco_block* block = model.block();
        std::vector<int> members;
        for (int k = 0; k < 3; ++k) members.push_back(add_solid(block, GCO_BREP_CLOSED, {1}));
        for (int k = 0; k < 2; ++k) members.push_back(add_surface(block));
        detail = model.detail("bracket", members);
        ditto = model.ditto_at(detail, 0, 0, 0, 'n');

        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("asm"));
        root->ref();
        JtkPartTable* table = JtkEntityFactory::createPartTable();
        table->ref();
        Generic_Char_List names;
        int result = 0;
        // Called directly instead of through write_and_read, because the checks need the part
        // object itself while the table still holds it.
        put_leaf_detail_zir(block, ditto, detail, "bracket", root, table, &names, nullptr, &result);
        // One name means that nothing was split off: all five entities went into the main part.
        ASSERT_EQ(1, names.getCount());
        JtkPart* part = static_cast<JtkPart*>(table->findNode(JtkString("bracket")));
        ASSERT_NE(nullptr, part);
        EXPECT_EQ(c.calls, (int)log.calls.size());
        if (c.brep == 0) {
            // Every writer got the one shared region; none made its own.
            std::set<JtkRegion*> given(log.regions_given.begin(), log.regions_given.end());
            // A set of size 1 would also result from five null arguments, so the next check is
            // needed to show that a real region was shared.
            EXPECT_EQ(1u, given.size());
            EXPECT_NE(nullptr, *given.begin());
            EXPECT_EQ(0, log.regions_made);
        }
        ASSERT_NE(nullptr, part->getBrep());
        EXPECT_EQ(c.regions_in_main, part->getBrep()->numRegions());
        table->unref();
        root->unref();
        writer_log = nullptr;
        TearDown();
    }
}

// A main part without geometry of its own is left out of the table only when sub-parts carry the
// geometry, as for a solid in modes 0 and 4. A detail holding just a point yields no sub-part, so
// its main part is tabled even in mode 0; otherwise the detail would vanish from the tree.
TEST_F(LeafPart, EmptyMainPartIsTabledByTheRules)
{
    const struct {
        int mode;
        bool sub_parts;   // the detail holds a solid (a sub-part in the separate modes)
        bool main_tabled;
    } cases[] = {
        {0, true, false}, {4, true, false}, {0, false, true}, {-1, false, true}, {1, false, true},
    };
    for (const auto& c : cases) {
        SetUp();
        collapse_hierarchy = c.mode;
        brep_mode = 0;
        BlockBuilder model;
        gco_block* block = model.block();
        std::vector<int> members;
        if (c.sub_parts) members.push_back(add_solid(block, GCO_BREP_CLOSED, {1}));
        else members.push_back(model.point(1, 2, 3, 'g'));
        detail = model.detail("bracket", members);
        ditto = model.ditto_at(detail, 0, 0, 0, 'n');
        Names tabled;
        write_and_read(block, &tabled);
        // The check looks at the tabled names, not at the parts read back, since the rule is about
        // what the writer hands to the tree.
        bool main = std::find(tabled.begin(), tabled.end(), "bracket") != tabled.end();
        EXPECT_EQ(c.main_tabled, main) << "mode " << c.mode;
        TearDown();
    }
}

TEST_F(LeafPart, PointSpheresGrowTheBlockFirst)
{
    point_sphere_radius = 2.5;
    BlockBuilder model;
    gco_block* block = model.block();
    std::vector<int> points;
    // The points are the first entries of the block, with centres (k, 2k, 0), so each sphere can
    // be matched to its point by position.
    for (int k = 0; k < 5; ++k) points.push_back(model.point(k, 2 * k, 0, 'n'));
    add_colour_attribute(block->items, points[1], 100, 0xff0000);
    // No free entry left: every sphere needs the block to grow.
    while (block->count < block->capacity) add_entry(block, GCO_NONE, nullptr, 'n');
    // The block is now full, and this index is where the first sphere must land.
    int before = block->count;
    // Here the entry count is passed together with 0; the test below passes a detail's id together
    // with 1.
    ASSERT_EQ(0, create_point_spheres(block, before, 0));
    ASSERT_EQ(before + 5, block->count);
    for (int k = 0; k < 5; ++k) {
        // The entry is read through block->items after the call, because growing the block may
        // have moved the array.
        const gco_data& entry = block->items[before + k];
        ASSERT_NE(nullptr, entry.header);
        EXPECT_EQ(GCO_SPHERE, entry.header->type);
        EXPECT_EQ(33, entry.header->layer);
        // A sphere takes over the he_id of its point, so he_id no longer equals index + 1 for
        // these entries and is not unique in the block.
        EXPECT_EQ(block->items[points[k]].he_id, entry.he_id);
        const sphere* record = static_cast<const sphere*>(entry.data);
        EXPECT_DOUBLE_EQ(2.5, record->radius);
        EXPECT_DOUBLE_EQ(k, record->point[0]);
        EXPECT_DOUBLE_EQ(2.0 * k, record->point[1]);
    }
    // Only the second point was coloured, so only the sphere at before + 1 may report a colour;
    // the lookup on the sphere at before must return -1.
    int system = 0, colour = 0;
    EXPECT_EQ(0, get_colour_attribute(block->items, before + 1, &system, &colour));
    EXPECT_EQ(0xff0000, colour);
    EXPECT_EQ(-1, get_colour_attribute(block->items, before, &system, &colour));
}

// The detail starts with members {a, b} and ends with four: the points stay at positions 0 and 1,
// and their spheres follow at 2 and 3. The spheres also carry state 'g', like the points they
// stand for.
TEST_F(LeafPart, PointSpheresOfADetailJoinItsMembers)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int a = model.point(0, 0, 0, 'g');
    int b = model.point(1, 0, 0, 'g');
    detail = model.detail("points", {a, b});
    ASSERT_EQ(0, create_point_spheres(block, detail, 1));
    const ::detail* record = static_cast<const ::detail*>(block->items[detail].data);
    // ASSERT stops the test here if the list is shorter, since the lines below index positions 2
    // and 3.
    ASSERT_EQ(4, record->num_ents);
    EXPECT_EQ(GCO_SPHERE, block->items[record->items[2]].header->type);
    EXPECT_EQ('g', block->items[record->items[3]].header->state);
}

}  // namespace

namespace {

// The layer numbers of the node's filter of that name.
std::vector<int> filter_layers(JtkHierarchy* node, const char* name)
{
    for (JtkLayerFilter* filter : JtkEntityFactory::getLayerManager()->filtersOf(node))
        if (filter->getName().str() == name) return filter->layers();
    // An empty result means either that the node has no such filter or that the filter has no
    // layers; the {} entries in the case table below accept both.
    return {};
}

// One ditto gets layer 40. If it is visible, the layer joins the VISIBLE filter of both root and
// parent; if hidden, it joins HIDDEN on both and VISIBLE stays empty. A filter named after the
// part carries the layer in either case.
TEST_F(LeafPart, ProductStructureLayersFollowVisibility)
{
    const struct {
        char visible;
        std::vector<int> root_visible, root_hidden, parent_visible, parent_hidden;
        bool visible_default;
    } cases[] = {
        {'y', {40}, {}, {40}, {}, true},
        {'n', {}, {40}, {}, {40}, false},
    };
    for (const auto& c : cases) {
        SetUp();
        BlockBuilder model;
        int detail_id = model.detail("bolt", {});
        int ditto_id = model.ditto_at(detail_id, 0, 0, 0, 'n');
        // Visibility is taken from the ditto's header, not the detail's, so the same detail could
        // be shown in one placement and hidden in another.
        model.items()[ditto_id].header->visible = c.visible;
        JtkAssembly* root = JtkEntityFactory::createAssembly(JtkString("asm"));
        root->ref();
        JtkAssembly* parent = JtkEntityFactory::createAssembly(JtkString("sub"));
        root->addChild(parent);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"));
        // The part is never added to the tree, so it needs its own reference; parent hangs under
        // root and gets none here.
        part->ref();
        // The function receives only the direct parent, so the root whose filters it fills is
        // supplied through this global.
        export_root_node = root;
        product_structure_layer = 40;
        {
            ProgressCapture capture;
            add_product_structure_layer(model.block(), ditto_id, part, parent, "bolt");
        }
        // The counter moves on by one, so the next ditto would get 41, while this one has 40
        // stored in its header.
        EXPECT_EQ(41, product_structure_layer);
        EXPECT_EQ(40, model.items()[ditto_id].header->layer);
        EXPECT_EQ(c.root_visible, filter_layers(root, "VISIBLE"));
        EXPECT_EQ(c.root_hidden, filter_layers(root, "HIDDEN"));
        EXPECT_EQ(c.parent_visible, filter_layers(parent, "VISIBLE"));
        EXPECT_EQ(c.parent_hidden, filter_layers(parent, "HIDDEN"));
        EXPECT_EQ(std::vector<int>{40}, filter_layers(root, "bolt"));
        EXPECT_EQ(std::vector<int>{40}, filter_layers(part, "bolt"));
        JtkLayerFilter* fallback = JtkEntityFactory::getLayerManager()->getDefaultFilter();
        // For a visible ditto the default filter must be VISIBLE on the root itself, not the one
        // on parent. For a hidden one, no default or a different one passes.
        EXPECT_EQ(c.visible_default, fallback && fallback->getName().str() == "VISIBLE" && fallback->getNode() == root);
        EXPECT_EQ(std::vector<int>{40}, part->layers());
        // The global is cleared before the root is released, so it does not keep pointing at a
        // freed node.
        export_root_node = nullptr;
        part->unref();
        root->unref();
        TearDown();
    }
}

}  // namespace
