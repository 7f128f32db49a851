// The run-wide tables of the structure writer: selection sets, invalid-solid regions, the
// material table with its shared JT materials and GUMIDs from the material-mapping file, and
// the JT file names of leaf parts.
#include "entry_test_support.h"
#include "jt_structure_fixture.h"
#include "structure_test_support.h"

#include "jtout/structure/entity_materials.h"
#include "jtout/structure/export_services.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/gumid_map.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_exporter.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_tables.h"
#include "jtout/structure/jt_file_names.h"
#include "jtout/structure/leaf_part_writer.h"
#include "jtout/structure/reuse_parts.h"
#include "jtout/structure/selection_sets.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/model_test_support.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_attrib.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// The returned number is the entry's position in block->items, and it is how the tests and other
// entries refer to it. The default state 'g' is what the faces made here get; materials are added
// with 'n'.
int add_entry(gco_block* block, int type, void* data, char state = 'g')
{
    return add_test_entry(block, type, data, state);
}

int add_face(gco_block* block)
{
    return add_entry(block, GCO_FACE, create_face(0));
}

// Each number is the face count of one shell: {1} is a solid with one face, {2} has one shell with
// two faces.
int add_solid(gco_block* block, const std::vector<int>& faces_per_shell)
{
    return add_test_solid(block, faces_per_shell);
}

// The tables behind these tests are run-wide, so they are emptied both before and after a test.
// Several tests call SetUp() and TearDown() themselves for each row of a table, so both must bear
// being run again on tables that are already empty.
class StructureTables : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        free_selection_set_list();
        clear_invalid_solids();
        clear_material_table();
        set_material_gumid_map(nullptr);
        set_jt_geometry_writers(nullptr);
        reset_leaf_part_writer();
    }
    void TearDown() override
    {
        free_selection_set_list();
        clear_invalid_solids();
        clear_material_table();
        set_material_gumid_map(nullptr);
        // The tests hand over writer structs that live on their own stack, so the pointer must not
        // outlast the test.
        set_jt_geometry_writers(nullptr);
        reset_leaf_part_writer();
        // The file-name test leaves this variable and assembly_only set and relies on their being
        // reset here.
        unsetenv("ZIR_TESS_PATH");
        assembly_only = 0;
        JtStructureTest::TearDown();
    }
};

// ---- selection sets --------------------------------------------------------------------

TEST_F(StructureTables, SelectionSetThatCannotBeMadeIsMinusOne)
{
    // An existing set at position 0 shows that failed attempts to add another leave it alone, and
    // makes 1 the position a successful attempt must return.
    ASSERT_EQ(0, add_selection_set("first"));
    // The lambda is run with allocations failing. It returns false as long as the set could not be
    // made and true once it was, which tells the sweep whether another attempt is needed.
    int failures = sweep_allocation_failures([] {
        int before = get_selection_set_count();
        int position = add_selection_set("second");
        if (position < 0) {
            EXPECT_EQ(-1, position);
            // A failed attempt must leave nothing half made: the count is unchanged and the name
            // cannot be found.
            EXPECT_EQ(before, get_selection_set_count());
            EXPECT_EQ(-1, find_selection_set_by_name("second"));
            return false;
        }
        EXPECT_EQ(1, position);
        return true;
    });
    // Without at least one failed attempt the checks in the failure branch would never have run.
    EXPECT_GT(failures, 0);
    EXPECT_STREQ("first", get_selection_set_name(0));
}

// ---- invalid solids --------------------------------------------------------------------

int regions_made = 0;
// Plays the part of the geometry writer: it gives an empty region whenever there are faces to put
// in it, so the tests can count regions without real geometry.
JtkRegion* make_region(gco_data*, int, int, const int*, int count, int)
{
    ++regions_made;
    return count > 0 ? JtkEntityFactory::createRegion(-1) : nullptr;
}
// The writer that cannot build a region, whatever faces it is given.
JtkRegion* refuse_region(gco_data*, int, int, const int*, int, int)
{
    return nullptr;
}

// A dead invalid solid replaced by one-face solids (and one two-face solid).
struct InvalidSolid {
    int invalid = -1;
    std::vector<int> replacements;
};

// Builds the invalid solid first and then its replacements, and records the link between them by
// position. Each entry of shapes is one replacement, in the form add_solid() takes.
InvalidSolid make_invalid(gco_block* block, const std::vector<std::vector<int>>& shapes)
{
    InvalidSolid result;
    result.invalid = add_solid(block, {1});
    // A he_id of -1 marks an entry as dead; the replacements keep theirs and are alive.
    block->items[result.invalid].he_id = -1;
    for (const auto& shape : shapes) result.replacements.push_back(add_solid(block, shape));
    store_invalid_solid(result.invalid, (int)result.replacements.size(), result.replacements.data());
    return result;
}

TEST_F(StructureTables, OneFaceSolidsAreRegroupedOnlyOnceTheRegionExists)
{
    const struct {
        bool region_made;
        int result;
        bool replacements_dead;
    } cases[] = {{true, 1, true}, {false, 0, false}};
    for (const auto& c : cases) {
        // The records of invalid solids are run-wide, so without a fresh start the second row
        // would also see those of the first.
        SetUp();
        jt_geometry_writers writers{};
        writers.create_region_from_faces = c.region_made ? make_region : refuse_region;
        set_jt_geometry_writers(&writers);
        BlockBuilder model;
        gco_block* block = model.block();
        // Three replacements have a single face and can be regrouped into one region; the fourth
        // has two faces.
        InvalidSolid solid = make_invalid(block, {{1}, {1}, {1}, {2}});
        JtkBrep* brep = JtkEntityFactory::createBrep(-1);
        // The test holds a reference of its own across the calls and gives it back with unref()
        // after the last check.
        brep->ref();
        EXPECT_EQ(c.result, put_invalid_solid_regions(block->items, block->count, -1, brep, 7));
        EXPECT_EQ(c.result, brep->numRegions());
        // The one-face solids may die only when the region has taken their faces. If they died
        // after a refused region, the faces would be in neither the solids nor the body.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.replacements_dead, block->items[solid.replacements[k]].he_id == -1) << k;
        // The two-face solid stays a solid of its own either way.
        EXPECT_GE(block->items[solid.replacements[3]].he_id, 0);
        brep->unref();
        TearDown();
    }
}

TEST_F(StructureTables, RegionOfAnEarlierRecordCountsWhenTheLastFails)
{
    regions_made = 0;
    jt_geometry_writers writers{};
    writers.create_region_from_faces = make_region;
    set_jt_geometry_writers(&writers);
    BlockBuilder model;
    gco_block* block = model.block();
    make_invalid(block, {{1}, {1}});
    // This record has only a two-face solid, so it adds no region. The result must still be 1,
    // because the record before it did add one; the last record does not overwrite that.
    make_invalid(block, {{2}});  // nothing to regroup
    JtkBrep* brep = JtkEntityFactory::createBrep(-1);
    brep->ref();
    EXPECT_EQ(1, put_invalid_solid_regions(block->items, block->count, -1, brep, 7));
    EXPECT_EQ(1, brep->numRegions());
    brep->unref();
}

TEST_F(StructureTables, MarkedInvalidSolidsBelongToTheDetailListingTheirReplacement)
{
    jt_geometry_writers writers{};
    writers.create_region_from_faces = make_region;
    set_jt_geometry_writers(&writers);
    BlockBuilder model;
    gco_block* block = model.block();
    InvalidSolid solid = make_invalid(block, {{1}, {1}});
    // Marking changes who may take the solid: unmarked ones are regrouped for the detail -1 in the
    // tests above, this one only for the detail that lists its replacements.
    mark_invalid_solid(solid.invalid);
    int other = add_solid(block, {1});
    int holder = model.detail("holder", {other, solid.replacements[0], solid.replacements[1]});
    // This detail shares the unrelated solid with the holder but lists none of the replacements,
    // so it must get nothing.
    int stranger = model.detail("stranger", {other});
    JtkBrep* brep = JtkEntityFactory::createBrep(-1);
    brep->ref();
    // The two refusals are tried first. The call for the holder kills the replacements, after
    // which any call would return 0 and prove nothing.
    EXPECT_EQ(0, put_invalid_solid_regions(block->items, block->count, -1, brep, 7));
    EXPECT_EQ(0, put_invalid_solid_regions(block->items, block->count, stranger, brep, 7));
    EXPECT_EQ(1, put_invalid_solid_regions(block->items, block->count, holder, brep, 7));
    // Regrouped once: a second pass finds no live one-face solid.
    EXPECT_EQ(0, put_invalid_solid_regions(block->items, block->count, holder, brep, 7));
    EXPECT_EQ(1, brep->numRegions());
    brep->unref();
}

// ---- materials -------------------------------------------------------------------------

TEST_F(StructureTables, EqualColoursShareOneEntryAndOneJtMaterial)
{
    BlockBuilder model;
    gco_block* block = model.block();
    // Faces a and b get the same colour, c another one, and d none at all.
    int a = add_face(block), b = add_face(block), c = add_face(block), d = add_face(block);
    add_colour_attribute(block->items, a, 100, 0xff8000);
    add_colour_attribute(block->items, b, 100, 0xff8000);
    add_colour_attribute(block->items, c, 100, 0x0080ff);
    JtkMaterial *ma = nullptr, *mb = nullptr, *mc = nullptr, *md = nullptr;
    // The last index starts at 5 so that the -1 expected below must have been written by the call
    // and is not just left over.
    int ia = -1, ib = -1, ic = -1, id = 5;
    create_entity_material_zir(block->items, a, &ma, 0, &ia);
    create_entity_material_zir(block->items, b, &mb, 0, &ib);
    create_entity_material_zir(block->items, c, &mc, 0, &ic);
    create_entity_material_zir(block->items, d, &md, 0, &id);
    EXPECT_EQ(0, ia);
    EXPECT_EQ(0, ib);
    EXPECT_EQ(1, ic);
    EXPECT_EQ(-1, id);
    EXPECT_EQ(nullptr, md);
    ASSERT_NE(nullptr, ma);
    // The same pointer, not merely an equal material: b reuses the JT material made for a.
    EXPECT_EQ(ma, mb);
    EXPECT_NE(ma, mc);
    EXPECT_EQ(2, material_table_count());
    // 0xff8000: red 1, green 128/255, blue 0, opaque.
    EXPECT_FLOAT_EQ(1.0f, ma->diffuse().rgba[0]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, ma->diffuse().rgba[1]);
    EXPECT_FLOAT_EQ(0.0f, ma->diffuse().rgba[2]);
    EXPECT_FLOAT_EQ(1.0f, ma->diffuse().rgba[3]);
    // The JT material keeps the name made from the first face that needed it, although b shares
    // it. The table entry has its own name, numbered by position.
    EXPECT_EQ("Material-ID-" + std::to_string(a), ma->getName().str());
    EXPECT_STREQ("mat0", material_table_entry(0)->name);
}

TEST_F(StructureTables, EqualColoursWithOtherNamesOrGumidsStayApart)
{
    fs::path dir = temp_dir();
    write_text(dir / "materials.xml",
               "<AdvancedMaterialDB><MaterialMapping Application=\"CATIA V5\">"
               "<Mapping GUMID=\"G-STEEL\">Steel</Mapping><Mapping GUMID=\"G-BRASS\">Brass</Mapping>"
               "</MaterialMapping></AdvancedMaterialDB>");
    // The map is only a path and an application name until ParseGumidXml() fills it, so it is
    // parsed before the materials code is given it.
    GumidMap map((dir / "materials.xml").c_str(), "CATIA V5");
    ASSERT_EQ(1, ParseGumidXml(&map));
    set_text_setting(&gumid_xml_file, (dir / "materials.xml").c_str());
    set_material_gumid_map(&map);

    BlockBuilder model;
    gco_block* block = model.block();
    // All four faces have the same grey, so only the name and the GUMID belonging to it can
    // separate them. Steel, Brass, Steel and no name make three entries, with the first and third
    // face sharing one.
    const char* names[] = {"Steel", "Brass", "Steel", nullptr};
    int faces[4];
    for (int k = 0; k < 4; ++k) {
        faces[k] = add_face(block);
        add_colour_attribute(block->items, faces[k], 100, 0x808080);
        if (names[k]) add_text_attribute(block->items, faces[k], 60000, "MATERIAL", names[k]);
    }
    JtkMaterial* materials[4] = {};
    int index[4] = {};
    for (int k = 0; k < 4; ++k) create_entity_material_zir(block->items, faces[k], &materials[k], 0, &index[k]);
    EXPECT_EQ(index[0], index[2]);
    EXPECT_NE(index[0], index[1]);
    EXPECT_NE(index[0], index[3]);
    EXPECT_NE(index[1], index[3]);
    EXPECT_EQ(3, material_table_count());
    ASSERT_NE(nullptr, materials[0]);
    ASSERT_NE(nullptr, materials[1]);
    EXPECT_EQ("Steel", materials[0]->getName().str());
    EXPECT_EQ("Brass", materials[1]->getName().str());
    // The GUMID found for the name is attached to the JT material as its one property. The face
    // without a name gets no property.
    ASSERT_EQ(1, materials[0]->numProperties());
    EXPECT_EQ("GUMID", materials[0]->getProperty(0)->getKey().str());
    EXPECT_EQ("G-STEEL", materials[0]->getProperty(0)->getStringValue().str());
    EXPECT_EQ("G-BRASS", materials[1]->getProperty(0)->getStringValue().str());
    EXPECT_EQ(0, materials[3]->numProperties());
    // The fixture clears the map but not this setting, so the test has to do it.
    set_text_setting(&gumid_xml_file, nullptr);
}

TEST_F(StructureTables, MaterialValuesFromAttributes)
{
    // A shininess of 0.5 is stored as 64, which is 128 times as much, while 5 is kept as it is;
    // without the attribute it is 1. An opacity of 0 would make the part invisible, so it is
    // raised to 0.05 and reported; 0.4 is left alone.
    const struct {
        double shininess;   // < -1: no SHININESS attribute
        double opacity;     // < -1: no OPACITY attribute
        double stored_shine, stored_opacity;
        float jt_alpha;
        bool transparent_line;
    } cases[] = {
        {0.5, -2, 64, 1.0, 1.0f, false},
        {5, -2, 5, 1.0, 1.0f, false},
        {-2, 0.0, 1.0, 0.05, 0.05f, true},
        {-2, 0.4, 1.0, 0.4, 0.4f, false},
    };
    for (const auto& c : cases) {
        // Each row expects its material at index 0, so the table has to be empty again.
        SetUp();
        BlockBuilder model;
        gco_block* block = model.block();
        int face = add_face(block);
        add_colour_attribute(block->items, face, 100, 0x102030);
        // The value -2 stands for an attribute that is not added, which differs from adding one
        // with value 0.
        if (c.shininess > -1) set_material_attribute(block->items, face, 0, c.shininess, 99991005);
        if (c.opacity > -1) set_material_attribute(block->items, face, 0, c.opacity, 99991006);
        std::string log;
        JtkMaterial* material = nullptr;
        int index = -1;
        {
            // The capture covers just this call, so the line about transparency can only come from
            // this row. The text is copied out before the capture ends.
            ProgressCapture capture;
            create_entity_material_zir(block->items, face, &material, 0, &index);
            log = capture.text();
        }
        ASSERT_EQ(0, index);
        EXPECT_DOUBLE_EQ(c.stored_shine, material_table_entry(0)->shininess);
        EXPECT_DOUBLE_EQ(c.stored_opacity, material_table_entry(0)->opacity);
        ASSERT_NE(nullptr, material);
        EXPECT_FLOAT_EQ((float)c.stored_shine, material->shininess());
        EXPECT_FLOAT_EQ(c.jt_alpha, material->diffuse().rgba[3]);
        EXPECT_EQ(c.transparent_line, log.find("Some data is transparent - adjusted to aid viewing !") != std::string::npos);
        TearDown();
    }
}

TEST_F(StructureTables, OpacityAloneMakesNoMaterial)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int face = add_face(block);
    // The face has an opacity but no colour. Without a colour there is nothing to build a material
    // from, so no entry is made and the index is -1.
    set_material_attribute(block->items, face, 0, 0.5, 99991006);
    EXPECT_EQ(-1, get_entity_material_index(block->items, face, 0));
    EXPECT_EQ(0, material_table_count());
}

TEST_F(StructureTables, MaterialEntityWithoutOpacityKeepsTheToolkitDefaults)
{
    BlockBuilder model;
    gco_block* block = model.block();
    // The colour is the only thing the material entity states; opacity and shininess are left out
    // on purpose.
    double rgb[3] = {0.25, 0.5, 0.75};
    material_parameter* diffuse = create_material_parameter(3601, 'k', 99991002, "DIFFUSE", 'd', 3, rgb);
    ASSERT_NE(nullptr, diffuse);
    material_parameter* render[1] = {diffuse};
    material* record = create_material(3501, "paint", "", 0, 0, nullptr, 1, render);
    // The parameter is freed before the material is used, so the material must hold its own copy
    // of it.
    free_material_parameter(&diffuse);
    ASSERT_NE(nullptr, record);
    int material_id = add_entry(block, GCO_MATERIAL, record, 'n');
    int face = add_face(block);
    // The face names its material by the position of the material entry in the block.
    add_int_attribute(block->items, face, 60010, "MATERIAL_REF", material_id);

    JtkMaterial* jt = nullptr;
    int index = -1;
    create_entity_material_zir(block->items, face, &jt, 0, &index);
    ASSERT_EQ(0, index);
    const material_entry* entry = material_table_entry(0);
    EXPECT_STREQ("paint", entry->name);
    EXPECT_DOUBLE_EQ(0.5, entry->base[1]);
    // In the table -1 means that the value was not given. It must not reach the JT material, which
    // keeps its alpha of 1 and shininess of 15.
    EXPECT_DOUBLE_EQ(-1, entry->opacity);
    EXPECT_DOUBLE_EQ(-1, entry->shininess);
    ASSERT_NE(nullptr, jt);
    EXPECT_FLOAT_EQ(0.75f, jt->diffuse().rgba[2]);
    EXPECT_FLOAT_EQ(1.0f, jt->diffuse().rgba[3]);
    EXPECT_FLOAT_EQ(15.0f, jt->shininess());
}

// ---- material-mapping file -------------------------------------------------------------

TEST_F(StructureTables, MaterialMappingFileEndToEnd)
{
    fs::path dir = temp_dir();
    write_text(dir / "db.xml",
               "<?xml version=\"1.0\"?>\n"
               "<AdvancedMaterialDB Version=\"2\">\n"
               "  <MaterialMapping Application=\"catia v5\">\n"
               "    <Mapping GUMID=\"G1\">Steel</Mapping>\n"
               "    <Mapping GUMID=\"G1\">Iron</Mapping>\n"
               "    <Mapping gumid=\"G9\">Lead</Mapping>\n"
               "    <Group><Mapping GUMID=\"G2\">\nCopper\n</Mapping></Group>\n"
               "  </MaterialMapping>\n"
               "  <MaterialMapping Application=\"Other\">\n"
               "    <Mapping GUMID=\"G3\">Gold</Mapping>\n"
               "  </MaterialMapping>\n"
               "</AdvancedMaterialDB>\n");
    // The file writes the application as "catia v5", so its section is chosen without regard to
    // case.
    GumidMap map((dir / "db.xml").c_str(), "CATIA V5");
    ASSERT_EQ(1, ParseGumidXml(&map));
    // Material names match in either case too. Iron is not found because G1 already belongs to
    // Steel, and Gold because its section is for another application. Copper is found inside a
    // group, but only with its line breaks, as the text is not trimmed.
    const struct {
        const char* name;
        const char* gumid;  // null: not found
    } cases[] = {
        {"Steel", "G1"}, {"STEEL", "G1"}, {"Iron", nullptr}, {"Gold", nullptr},
        {"Copper", nullptr}, {"\nCopper\n", "G2"}, {"Lead", "G1"},
    };
    // "Lead" sits under a lower-case gumid attribute: the GUMID in force (G1) takes it, but
    // G1 keeps its first name, so Lead has no GUMID of its own.
    for (const auto& c : cases) {
        std::string log;
        char* found = nullptr;
        {
            ProgressCapture capture;
            found = lookup_gumid(&map, c.name);
            log = capture.text();
        }
        if (std::string(c.name) == "Lead") {
            EXPECT_EQ(nullptr, found);
        } else if (c.gumid) {
            ASSERT_NE(nullptr, found) << c.name;
            EXPECT_STREQ(c.gumid, found);
        } else {
            EXPECT_EQ(nullptr, found) << c.name;
            // A failed lookup has to name the material in the log, so that the user can see which
            // mapping is absent.
            EXPECT_NE(std::string::npos, log.find(std::string("Failed to find GUMID for Material \"") + c.name))
                << log;
        }
        // The string returned by lookup_gumid() belongs to the caller. For names that were not
        // found this frees a null pointer, which does nothing.
        std::free(found);
    }
}

TEST_F(StructureTables, MaterialMappingFileLoadsNoExternalEntity)
{
    fs::path dir = temp_dir();
    // The file really exists, so if the entity were loaded its text would turn up in the map.
    write_text(dir / "secret.txt", "Secret");
    write_text(dir / "db.xml",
               "<?xml version=\"1.0\"?>\n"
               "<!DOCTYPE AdvancedMaterialDB [<!ENTITY leak SYSTEM \"file://" + (dir / "secret.txt").string() +
                   "\">]>\n"
                   "<AdvancedMaterialDB><MaterialMapping Application=\"CATIA V5\">"
                   "<Mapping GUMID=\"G1\">&leak;</Mapping></MaterialMapping></AdvancedMaterialDB>\n");
    GumidMap map((dir / "db.xml").c_str(), "CATIA V5");
    {
        ProgressCapture capture;
        // The result is not checked: the parser may refuse the file or leave the entity empty, as
        // long as the text of the other file does not get in.
        ParseGumidXml(&map);
    }
    // The GUMID may have no value at all, and strstr must not be given a null pointer. Both a
    // missing value and one without the text come out as null here.
    EXPECT_EQ(nullptr, map.gumids.getValue("G1") ? std::strstr(map.gumids.getValue("G1"), "Secret") : nullptr);
}

TEST_F(StructureTables, UnreadableMappingFileLeavesTheMapEmpty)
{
    fs::path dir = temp_dir();
    // Neither element is closed, so the file is not well-formed XML.
    write_text(dir / "bad.xml", "<AdvancedMaterialDB><MaterialMapping>");
    GumidMap map((dir / "bad.xml").c_str(), "CATIA V5");
    std::string log;
    {
        ProgressCapture capture;
        EXPECT_EQ(0, ParseGumidXml(&map));
        log = capture.text();
    }
    // After a parse error the map holds nothing, so a caller that ignores the result finds no
    // mappings rather than some of them.
    EXPECT_EQ(0, map.gumids.getCount());
    EXPECT_NE(std::string::npos, log.find("XML Parse Unexpected Exception !")) << log;
    GumidMap missing((dir / "missing.xml").c_str(), "CATIA V5");
    {
        ProgressCapture capture;
        EXPECT_EQ(0, ParseGumidXml(&missing));
    }
    EXPECT_EQ(0, missing.gumids.getCount());
    // A map without a path is refused in the same way as one whose file is missing.
    GumidMap none(nullptr, "CATIA V5");
    EXPECT_EQ(0, ParseGumidXml(&none));
}

// ---- JT file names ---------------------------------------------------------------------

// The node file stem is the exporter's: one name in its folder.
TEST_F(StructureTables, PartNodeFileStemsStayOneName)
{
    // Each separator and the colon become an underscore, so "../../escape" turns into
    // ".._.._escape". The dots may stay, because without separators they are just part of a name.
    // A bare ".." would still mean the parent folder and becomes "_", and an empty name becomes
    // "unnamed".
    const struct {
        const char* node_name;
        const char* stem;
    } cases[] = {{"bolt", "bolt"}, {"../../escape", ".._.._escape"}, {"a\\b:c", "a_b_c"}, {"..", "_"}, {"", "unnamed"}};
    for (const auto& c : cases) EXPECT_EQ(part_node_file_stem(c.node_name), c.stem) << c.node_name;
}

TEST_F(StructureTables, ReferencedFileNamesOfAStructureOnlyRun)
{
    // In a structure-only run the leaf parts are not written here, so each node must refer to a JT
    // file by a name worked out from its attributes.
    assembly_only = 1;
    const struct {
        const char* tess_path;   // null: unset
        std::vector<std::pair<const char*, const char*>> attributes;
        // TAG gives a path below "./". EXT_REF_PART is put below ZIR_TESS_PATH and its extension
        // is replaced. REFASSYNAME is cut to its base name and beats MPARTNAME in whichever order
        // they come. With none of these the node name is used, without ".jt".
        const char* file_name;
    } cases[] = {
        {nullptr, {{"TAG", "web"}}, "./web.jt"},
        {"/data", {{"EXT_REF_PART", "sub/part.ipt"}}, "/data/sub/part.jt"},
        {nullptr, {{"REFASSYNAME", "c:/x/bolt.ipt"}, {"MPARTNAME", "nut"}}, "bolt.jt"},
        {nullptr, {{"MPARTNAME", "nut"}, {"REFASSYNAME", "c:/x/bolt.ipt"}}, "bolt.jt"},
        {nullptr, {{"OTHER", "x"}}, "node"},
        // A name of the document never climbs out of the folder it is put in.
        {nullptr, {{"TAG", "../../web"}}, "./_/_/web.jt"},
        {nullptr, {{"MPARTNAME", "..\\sub\\..\\nut"}}, "./_\\sub\\_\\nut.jt"},
        {"/data", {{"EXT_REF_PART", "../../part.ipt"}}, "/data/_/_/part.jt"},
        {nullptr, {{"TAG", "..web/...x"}}, "./..web/...x.jt"},
    };
    for (const auto& c : cases) {
        // The variable outlives a row, so rows without a path must remove what an earlier row set.
        if (c.tess_path) setenv("ZIR_TESS_PATH", c.tess_path, 1);
        else unsetenv("ZIR_TESS_PATH");
        BlockBuilder model;
        // The detail has no name of its own, so the file name can come only from the attributes or
        // from the node name passed below.
        int detail = model.detail(nullptr, {});
        for (const auto& a : c.attributes) model.add_text(detail, a.first, a.second);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("node"));
        part->ref();
        setJtFilename(model.items(), detail, "node", part, nullptr);
        EXPECT_EQ(c.file_name, part->getJtFileName().str());
        part->unref();
    }
}

TEST_F(StructureTables, LibraryInstanceNumbersFollowFirstUse)
{
    // The number follows the order in which ids are first asked for and not the id itself: 7 gets
    // 1, 12 gets 2, and 7 keeps its 1 when asked again.
    EXPECT_EQ(1, get_library_part_instance_id(7));
    EXPECT_EQ(2, get_library_part_instance_id(12));
    EXPECT_EQ(1, get_library_part_instance_id(7));
}

TEST_F(StructureTables, LibraryPartsFileRecordsEachInputOnce)
{
    fs::path dir = temp_dir();
    fs::path library = dir / "library.txt";
    set_text_setting(&library_file, library.c_str());
    create_part_lib = 1;
    // The second folder is empty, so the recorded JT paths lie directly in the output folder.
    reuse_set_output_layout((dir / "out").c_str(), "", 3, 0);
    const struct {
        // Both rows record the same input twice. Without instances the second call adds nothing;
        // with instances it adds another pair whose JT name has "_1" appended.
        int instances;
        std::string expected;
    } cases[] = {
        {0, "bolt.ipt\n" + (dir / "out").string() + "/bolt.jt\n"},
        {1, "bolt.ipt\n" + (dir / "out").string() + "/bolt.jt\nbolt.ipt\n" + (dir / "out").string() + "/bolt_1.jt\n"},
    };
    for (const auto& c : cases) {
        // Recording appends to the file, so the pairs of the first row would otherwise still be
        // there.
        fs::remove(library);
        // Inputs already recorded are remembered between calls, which is what keeps the second
        // call silent. The second row must start without that memory.
        reset_leaf_part_writer();
        lib_instances = c.instances;
        BlockBuilder model;
        int detail = model.detail("bolt", {});
        // Only "bolt.ipt" reaches the library file. The folder is cut off at the backslashes, to
        // fit the lookup by file name.
        model.add_text(detail, "REFASSYNAME", "c:\\parts\\bolt.ipt");
        int ditto = model.ditto_at(detail, 0, 0, 0, 'n');
        record_library_part(model.block(), ditto, detail, "bolt");
        record_library_part(model.block(), ditto, detail, "bolt");
        EXPECT_EQ(c.expected, read_text(library));
    }
    // The output layout and the library setting are not covered by the fixture's TearDown().
    reuse_set_output_layout(nullptr, nullptr, 3, 0);
    set_text_setting(&library_file, nullptr);
}

}  // namespace

namespace {

// A body of one region, one shell and two faces whose ids are the he_ids given.
int body_face_he_ids[2] = {0, 0};
// Stands in for the kernel when the faces of a body are asked for. It reads body_face_he_ids at
// the moment of the call, so the test must fill them in before anything builds the topology.
JtkBrep* two_face_body(int, int* error, void*)
{
    *error = 0;
    JtkBrep* brep = JtkEntityFactory::createBrep(-1);
    JtkRegion* region = JtkEntityFactory::createRegion(-1);
    JtkShell* shell = JtkEntityFactory::createShell(-1);
    for (int he_id : body_face_he_ids) shell->addFace(JtkEntityFactory::createFace(he_id));
    region->addShell(shell);
    brep->addRegion(region);
    return brep;
}

TEST_F(StructureTables, BodyFacesTakeTheirFaceOrSolidMaterial)
{
    BlockBuilder model;
    gco_block* block = model.block();
    // One solid with two faces: one gets a colour of its own, the other has to fall back on the
    // colour of the solid.
    int solid = add_solid(block, {2});
    const brep* record = static_cast<const brep*>(block->items[solid].data);
    int coloured_face = record->faceid[0], plain_face = record->faceid[1];
    set_material_attribute(block->items, coloured_face, 100, 0x00ff00, 99991001);   // an ambient colour
    add_colour_attribute(block->items, solid, 100, 0xff0000);
    add_entry(block, GCO_MATERIAL, create_material(-1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr), 'n');
    add_entry(block, GCO_DIMENSION2, nullptr, 'n');
    // The ids are what ties a body face to its face entry. They are made unique before they are
    // copied below, since copies taken earlier could differ from the final ones.
    make_he_ids_unique(block->items, block->count);
    body_face_he_ids[0] = block->items[coloured_face].he_id;
    body_face_he_ids[1] = block->items[plain_face].he_id;

    JtkKernelHooks hooks;
    hooks.xt_body_topology = two_face_body;
    jtk_set_kernel_hooks(&hooks);
    JtkPart* part = JtkEntityFactory::createPart(JtkString("p"));
    part->ref();
    // Any number will do, as two_face_body() builds the same body whatever it is given.
    part->setXTBody(42);
    {
        ProgressCapture capture;
        addBodyMaterial(block, part);
    }
    // Asked once, the kernel hook gives one body; its faces come back in the order of
    // body_face_he_ids, the coloured one first.
    ASSERT_EQ(1u, part->xtTopologies().size());
    JtkShell* shell = part->xtTopologies()[0]->getRegion(0)->getShell(0);
    JtkMaterial* first = shell->getFace(0)->getMaterial();
    JtkMaterial* second = shell->getFace(1)->getMaterial();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // The two checks look at different colours on purpose: ambient green can come only from the
    // face, diffuse red only from the solid.
    EXPECT_FLOAT_EQ(1.0f, first->ambient().rgba[1]);    // the face's own ambient green
    EXPECT_FLOAT_EQ(1.0f, second->diffuse().rgba[0]);   // the solid's red
    // The hooks apply to the whole process and this object is local to the test, so they are taken
    // out again before it ends.
    jtk_set_kernel_hooks(nullptr);
    // The fixture does not release the solid table, so the test does it after the material pass.
    free_solid_table();
    part->unref();
}

}  // namespace

namespace {

TEST_F(StructureTables, NodeFileNamesByExporterStructure)
{
    // One file per part puts the name below the given folder, a full shatter uses the bare name,
    // and a monolithic file leaves the part without a name because everything is in one file.
    const struct {
        int structure;
        const char* file_name;
    } cases[] = {{JtkPER_PART, "out/bolt.jt"}, {JtkFULL_SHATTER, "bolt.jt"}, {JtkMONOLITHIC, ""}};
    // Only the address matters here: it serves as the export data that must not be null.
    int context = 1;
    for (const auto& c : cases) {
        JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
        exporter->ref();
        exporter->setOption(c.structure);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"));
        part->ref();
        set_node_jt_file_name(part, "out", "bolt", &context, exporter);
        EXPECT_EQ(c.file_name, part->getJtFileName().str());
        // A folder and name different from the first call are used, so that a name set by mistake
        // would show up.
        set_node_jt_file_name(part, "x", "y", nullptr, exporter);   // no export data: nothing
        EXPECT_EQ(c.file_name, part->getJtFileName().str());
        part->unref();
        exporter->unref();
    }
}

TEST_F(StructureTables, SubTreeExportedAsOneFile)
{
    fs::path dir = temp_dir();
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    // The exporter starts in the mode that splits a model into many files, the opposite of what
    // the sub-tree export is to produce.
    exporter->setOption(JtkFULL_SHATTER);
    JtkPart* part = JtkEntityFactory::createPart(JtkString("bolt"));
    part->ref();
    int context = 1;
    {
        ProgressCapture capture;
        export_sub_tree_as_jt(part, (dir / "bolt.jt").c_str(), "bolt", &context, exporter, "bolt");
    }
    EXPECT_TRUE(fs::exists(dir / "bolt.jt"));
    int structure = 0;
    // The exporter is shared with the rest of the run, so after the single file is written its
    // structure option must again be what the caller had set.
    exporter->getOption(JT_QUERY_STRUCTURE, structure);
    EXPECT_EQ(JtkFULL_SHATTER, structure);
    part->unref();
    exporter->unref();
}

TEST_F(StructureTables, HybridReferencesNeedTheirName)
{
    hybrid_jt = 1;
    // The second row gives the type before the name, which brings the error line and no file name
    // although the name follows. Only the row of type "jt" also enters the part in the table; a
    // name without a type sets just the file name.
    const struct {
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* file_name;
        bool error_line;
        bool tabled;
    } cases[] = {
        {{{"REFASSYNAME", "/parts/bolt.jt"}, {"REFASSYTYPE", "jt"}}, "/parts/bolt.jt", false, true},
        {{{"REFASSYTYPE", "ipt"}, {"REFASSYNAME", "/parts/bolt.ipt"}}, "", true, false},
        {{{"REFASSYNAME", "/parts/nut.ipt"}}, "/parts/nut.ipt", false, false},
    };
    for (const auto& c : cases) {
        BlockBuilder model;
        int detail = model.detail(nullptr, {});
        for (const auto& a : c.attributes) model.add_text(detail, a.first, a.second);
        JtkPart* part = JtkEntityFactory::createPart(JtkString("node"));
        part->ref();
        // Each row has a new table, as all the parts are called "node" and an entry from an
        // earlier row would be found again.
        JtkPartTable* table = JtkEntityFactory::createPartTable();
        table->ref();
        std::string log;
        {
            ProgressCapture capture;
            setJtFilename(model.items(), detail, "node", part, table);
            log = capture.text();
        }
        EXPECT_EQ(c.file_name, part->getJtFileName().str());
        EXPECT_EQ(c.error_line, log.find("Expected REFASSYNAME in GCO ID") != std::string::npos) << log;
        EXPECT_EQ(c.tabled, table->findNode(part->getName()) != nullptr);
        table->unref();
        part->unref();
    }
    // The fixture does not reset this flag, and later tests would take the hybrid path in
    // setJtFilename().
    hybrid_jt = 0;
}

}  // namespace

namespace {

TEST_F(StructureTables, DeeplyNestedMappingFileIsWalkedWhole)
{
    // The depth lines looked for at the end are debug output, so they have to be switched on
    // before parsing.
    debug_on = 1;
    std::string xml = "<AdvancedMaterialDB><MaterialMapping Application=\"CATIA V5\">";
    const int depth = 60;   // beyond any fixed indentation room
    for (int k = 0; k < depth; ++k) xml += "<Level>";
    xml += "<Mapping GUMID=\"DEEP\">Deep</Mapping>";
    for (int k = 0; k < depth; ++k) xml += "</Level>";
    xml += "</MaterialMapping></AdvancedMaterialDB>";
    fs::path file = temp_dir() / "deep.xml";
    write_text(file, xml);
    GumidMap map(file.c_str(), "CATIA V5");
    std::string log;
    {
        ProgressCapture capture;
        ASSERT_EQ(1, ParseGumidXml(&map));
        log = capture.text();
    }
    EXPECT_STREQ("Deep", map.gumids.getValue("DEEP"));
    // Counting the root as depth 0, MaterialMapping is 1, the 60 levels are 2 to 61 and the
    // Mapping element is 62. Each depth indents by four spaces, so the line starts with 248 of
    // them; a shortened indentation would not match.
    std::string deepest = std::string((size_t)(depth + 2) * 4, ' ') + "Process Node at depth " + std::to_string(depth + 2);
    EXPECT_NE(std::string::npos, log.find(deepest));
}

}  // namespace
