// Block preparation before the export: the fix phase keeps a solid until its rebuilt faces
// are in place, facetted solids are replaced only by an appended B-rep, root solids are
// grouped into generated parts placed without scale, and the facetted-type switch.
#include "entry_test_support.h"
#include "jt_structure_fixture.h"

#include "jtout/structure/block_preparation.h"
#include "jtout/structure/invalid_solids.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cstdlib>

namespace {

// Runs the passes that repair, convert and regroup solids before export, on blocks built in
// memory. The validation, extraction and conversion services are replaced by fakes, so a test
// decides through extraction_fails and conversion_fails whether a replacement can be made. The
// results are read from the block: a removed entry has he_id -1 but keeps its slot, and new
// entries are appended and listed in the detail that held the old one. Settings, services and
// invalid-solid marks are global, so the fixture sets them up and clears them around each test.
int add_entry(gco_block* block, int type, void* data, char state = 'g')
{
    return add_test_entry(block, type, data, state);
}

// The count is for a single shell. A solid with 3 faces is one that fake_extract can split into
// three.
int add_solid(gco_block* block, int faces, char state = 'g', int type = GCO_BREP_CLOSED)
{
    return add_test_solid(block, {faces}, type, state);
}

// Validation services of a test: every solid fails validation; extraction puts a one-face
// solid per face into the work block (or fails when asked).
bool extraction_fails = false;
// A result other than 0 means the solid failed, whatever its index.
int fake_validate(gco_block*, int)
{
    return 1;
}
// This and the next two fakes report 0 and leave the data untouched, so only validation and
// extraction decide the outcome.
int fake_curvelist(gco_data*, int)
{
    return 0;
}
int fake_curvelist_tol(gco_data*, int, double, int)
{
    return 0;
}
int fake_delete(gco_data*, int)
{
    return 0;
}
// Appends one single-face solid per face of the first shell and leaves the source entry in place.
// When told to fail it returns before adding anything, so the work block is unchanged.
int fake_extract(gco_block* work, int index)
{
    if (extraction_fails) return 1;
    const brep* record = static_cast<const brep*>(work->items[index].data);
    // The face ids are copied first, so the loop does not depend on the record while entries are
    // being added to the block.
    std::vector<int32_t> faces(record->faceid, record->faceid + record->nfaces[0]);
    for (int32_t f : faces) {
        int32_t counts[1] = {1}, ids[1] = {f};
        add_entry(work, GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, counts, ids));
    }
    return 0;
}

class BlockPreparation : public JtStructureTest {
protected:
    void SetUp() override
    {
        JtStructureTest::SetUp();
        clear_invalid_solids();
        extraction_fails = false;
        // The last service, facetted-solid conversion, is left null here; the test that needs it
        // installs its own set.
        brep_validation_services services{fake_validate, fake_curvelist, fake_curvelist_tol, fake_delete,
                                          fake_extract, nullptr};
        set_brep_validation_services(&services);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the fakes and marks go before the base fixture is
        // torn down.
        set_brep_validation_services(nullptr);
        clear_invalid_solids();
        JtStructureTest::TearDown();
    }
};

// Without the fixup setting the pass returns 1, says so in the progress text and leaves even a
// failing solid alone.
TEST_F(BlockPreparation, FixPhaseOmittedByDefault)
{
    BlockBuilder model;
    int solid = add_solid(model.block(), 3);
    int failures = 0;
    ProgressCapture capture;
    EXPECT_EQ(1, fixup_block_solids(model.block(), &failures));
    EXPECT_NE(std::string::npos, capture.text().find("User has selected to omit the fixup phase"));
    EXPECT_GE(model.items()[solid].he_id, 0);
    EXPECT_EQ(0, failures);
}

TEST_F(BlockPreparation, SolidFailingValidationIsReplacedByItsFaces)
{
    fixup = 1;
    collapse_hierarchy = 0;
    BlockBuilder model;
    gco_block* block = model.block();
    int keep = add_solid(block, 1);
    int bad = add_solid(block, 3);
    int holder = model.detail("part", {keep, bad});
    int failures = 0;
    {
        ProgressCapture capture;
        EXPECT_EQ(0, fixup_block_solids(block, &failures));
    }
    EXPECT_EQ(-1, block->items[bad].he_id);
    const detail* record = static_cast<const detail*>(block->items[holder].data);
    // Four members: the kept solid and one new solid for each of the three faces of the bad one.
    ASSERT_EQ(4, record->num_ents);
    // The one-face solid keeps its place, although fake_validate would report it as failing too.
    EXPECT_EQ(keep, record->items[0]);
    for (int m = 1; m < 4; ++m) {
        int id = record->items[m];
        EXPECT_EQ(GCO_BREP_CLOSED, block->items[id].header->type);
        EXPECT_EQ('g', block->items[id].header->state);
        EXPECT_GE(block->items[id].he_id, 0);
        EXPECT_EQ(1, static_cast<const brep*>(block->items[id].data)->nfaces[0]);
    }
    // The mark is stored under the id of the removed solid, not under those of its replacements.
    EXPECT_EQ(1, is_marked_invalid_solid(bad));
    EXPECT_GE(failures, 1);
}

// When extraction fails, the original must survive: still live, still the only member of its
// detail, and with nothing half-made left in the block.
TEST_F(BlockPreparation, SolidStaysWhenNoReplacementCanBeMade)
{
    fixup = 1;
    extraction_fails = true;
    BlockBuilder model;
    gco_block* block = model.block();
    int bad = add_solid(block, 3);
    int holder = model.detail("part", {bad});
    int count_before = block->count;
    int failures = 0;
    std::string log;
    {
        ProgressCapture capture;
        fixup_block_solids(block, &failures);
        // The text is taken inside the scope, because the capture ends with it and the checks come
        // later.
        log = capture.text();
    }
    EXPECT_GE(block->items[bad].he_id, 0);
    EXPECT_EQ(count_before, block->count);
    const detail* record = static_cast<const detail*>(block->items[holder].data);
    ASSERT_EQ(1, record->num_ents);
    EXPECT_EQ(bad, record->items[0]);
    EXPECT_EQ(1, failures);
    // The message names the solid by its id and the detail that holds it by its tag.
    EXPECT_NE(std::string::npos, log.find("Failed to extract solid [" + std::to_string(bad) + "] [part]")) << log;
}

// Facetted-solid conversion of a test: a closed solid of one face, or a failure.
bool conversion_fails = false;
// Hands over a two-entry array holding a solid and its face. The ids count from the start of that
// array: the solid lists face 1, and the face names solid 0. On failure it returns before touching
// entries or count.
int fake_convert(gco_data*, gco_data** entries, int* count)
{
    if (conversion_fails) return 1;
    gco_data* made = static_cast<gco_data*>(std::calloc(2, sizeof(gco_data)));
    int32_t counts[1] = {1}, faces[1] = {1};
    made[0] = gco_data{1, -1, create_entity_header(HEADER_CREATE_FIELDS, GCO_BREP_CLOSED, 0, 'm', 'y', 'y', 'n'),
                       nullptr, nullptr, create_bsolid(BREP_SHELLS, 0, 1, counts, faces)};
    made[1] = gco_data{2, -1, create_entity_header(HEADER_CREATE_FIELDS, GCO_FACE, 0, 'm', 'y', 'y', 'g'), nullptr,
                       nullptr, create_face(0)};
    static_cast<face*>(made[1].data)->solid = 0;
    *entries = made;
    *count = 2;
    return 0;
}

TEST_F(BlockPreparation, FacettedSolidGoesOnlyWhenItsBrepArrived)
{
    const struct {
        bool fails;
        bool removed;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SetUp();
        conversion_fails = c.fails;
        // Installed after SetUp, which would otherwise put back the set without a conversion
        // service.
        brep_validation_services services{fake_validate, fake_curvelist, fake_curvelist_tol, fake_delete,
                                          fake_extract, fake_convert};
        set_brep_validation_services(&services);
        BlockBuilder model;
        gco_block* block = model.block();
        int fsol_id = add_entry(block, GCO_FSOL, create_fsol(-1, 0, 0));
        // The colour is packed with red highest: 200, 100, 50 gives 13132850. The B-rep that
        // replaces the mesh must carry the same value.
        add_colour_attribute(block->items, fsol_id, 100, (200 * 256 + 100) * 256 + 50);
        int holder = model.detail("mesh", {fsol_id});
        {
            ProgressCapture capture;
            convert_block_fsols(block, block->count, -1);
        }
        // The facetted solid is removed exactly when the conversion succeeded; after a failure it
        // stays as the detail's one member.
        EXPECT_EQ(c.removed, block->items[fsol_id].he_id == -1);
        const detail* record = static_cast<const detail*>(block->items[holder].data);
        if (c.removed) {
            ASSERT_EQ(2, record->num_ents);
            int made = record->items[1];
            EXPECT_EQ(GCO_BREP_CLOSED, block->items[made].header->type);
            int system = 0, colour = 0;
            ASSERT_EQ(0, get_colour_attribute(block->items, made, &system, &colour));
            EXPECT_EQ(100, system);
            EXPECT_EQ((200 * 256 + 100) * 256 + 50, colour);
        } else {
            EXPECT_EQ(1, record->num_ents);
        }
        TearDown();
    }
}

// Components may come as fractions or as 0 to 255. 0.5 becomes 127.5 and is cut to 127; 200, 100,
// 50 are taken as they are; 1, 0, 0 counts as fractions, so red becomes 255.
TEST_F(BlockPreparation, RgbColoursArePacked)
{
    const struct {
        double rgb[3];
        int packed;
    } cases[] = {
        {{0.5, 0.5, 0.5}, (127 * 256 + 127) * 256 + 127},
        {{200, 100, 50}, (200 * 256 + 100) * 256 + 50},
        {{1, 0, 0}, 255 * 65536},
    };
    for (const auto& c : cases) {
        BlockBuilder model;
        int p = model.point(0, 0, 0);
        add_rgb_colour(model.block(), p, c.rgb);
        int system = 0, colour = 0;
        ASSERT_EQ(0, get_colour_attribute(model.items(), p, &system, &colour));
        EXPECT_EQ(c.packed, colour);
    }
}

TEST_F(BlockPreparation, RootSolidsGroupedIntoUnscaledGeneratedParts)
{
    // A scale other than 1 is set so that the check below shows the generated dittos do not take
    // it over.
    scale_factor = 1000;
    BlockBuilder model;
    gco_block* block = model.block();
    std::vector<int> solids;
    for (int k = 0; k < 5; ++k) solids.push_back(add_solid(block, 1, 'n'));
    int before = block->count;
    ASSERT_EQ(1, split_master_geom_into_parts(block, "root", 2));
    // Five solids at two per part make three parts, and each part adds a detail and a ditto: 3 x 2
    // = 6 entries.
    ASSERT_EQ(before + 6, block->count);
    const int sizes[3] = {2, 2, 1};
    for (int g = 0; g < 3; ++g) {
        // Detail and ditto alternate, so the third part (g = 2) is at before + 4 and before + 5.
        int detail_id = before + 2 * g, ditto_id = detail_id + 1;
        char* name = dup_tag_attribute(block->items, detail_id);
        ASSERT_NE(nullptr, name);
        EXPECT_STREQ(("root_geom" + std::to_string(g + 1)).c_str(), name);
        // The tag was returned as a fresh copy, which the caller has to free.
        std::free(name);
        EXPECT_EQ(sizes[g], static_cast<const detail*>(block->items[detail_id].data)->num_ents);
        const ditto* placement = static_cast<const ditto*>(block->items[ditto_id].data);
        EXPECT_EQ(detail_id, placement->detail_id);
        EXPECT_DOUBLE_EQ(1.0, placement->scale);
        EXPECT_EQ('n', block->items[ditto_id].header->state);
        EXPECT_EQ('g', block->items[detail_id].header->state);
    }
    for (int s : solids) EXPECT_EQ('g', block->items[s].header->state);
    ProgressCapture capture;
    // A part size of 0 means no splitting, and the call returns 0.
    EXPECT_EQ(0, split_master_geom_into_parts(block, "root", 0));
}

// While switched, closed, open and facetted solids all have the type GCO_FSOL. Switching back must
// still give each B-rep its own former type and leave the real mesh facetted.
TEST_F(BlockPreparation, BrepTypesSwitchToFacettedAndBack)
{
    BlockBuilder model;
    gco_block* block = model.block();
    int closed = add_solid(block, 1);
    int open = add_solid(block, 1, 'g', GCO_BREP_OPEN);
    int mesh = add_entry(block, GCO_FSOL, create_fsol(-1, 0, 0));
    toggle_breps_as_fsols(block, 0);
    EXPECT_EQ(GCO_FSOL, block->items[closed].header->type);
    EXPECT_EQ(GCO_FSOL, block->items[open].header->type);
    toggle_breps_as_fsols(block, 1);
    EXPECT_EQ(GCO_BREP_CLOSED, block->items[closed].header->type);
    EXPECT_EQ(GCO_BREP_OPEN, block->items[open].header->type);
    EXPECT_EQ(GCO_FSOL, block->items[mesh].header->type);
}

}  // namespace
