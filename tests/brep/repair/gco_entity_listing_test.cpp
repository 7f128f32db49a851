// The translator's entity listing on small blocks: the table of the sheet-solid fixture, an
// emptied block, and the once-per-run BOM listing.
#include "brep/repair/gco_entity_listing.h"

#include "geom/eval/geom_test_support.h"
#include "model/brep_fixture.h"
#include "model/gco_entries.h"
#include "model/progress_fixture.h"
#include "model/colours.h"
#include "model/entity_colours.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// This has to stay above HEAD, which is built from it: within one source file, such constants are
// initialised in the order of their definition.
const std::string RULE = "  -----------  -------  ----------  -----------\n";
// The adjacent literals join into one before RULE is added, so HEAD already ends with the line
// under the column titles. Tests append their rows, RULE once more and the closing blank line.
const std::string HEAD = " \n"
                         "  List of gco entities :-\n"
                         "  -----------------------\n"
                         "  Type         Total    Standalone  Subordinate\n" +
                         RULE;

// The listing is steered by global settings, so each test has to hand them back. TearDown restores
// only the BOM switch and the once-per-run flags; a test that sets other options puts them back
// itself.
class GcoListing : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        // A value inherited from the shell would otherwise reach the listing and could change the
        // expected text.
        unsetenv("LIST_ENTITIES");
        reset_listing_run_flags();
        main_status = 0;
    }
    void TearDown() override
    {
        free_gco_block(&block);
        generate_bom_property = 0;
        reset_listing_run_flags();
        ProgressFixture::TearDown();
    }
    // Returns only what goes to stdout. The progress stream gets its own copy, which tests read
    // through written(), and the two can differ in blanks.
    std::string list()
    {
        testing::internal::CaptureStdout();
        list_gco_entities(&block);
        return testing::internal::GetCapturedStdout();
    }
    gco_block block{nullptr, 0, 0, 0};
};

}  // namespace

TEST_F(GcoListing, TableOfTheSheetSolidFixture)
{
    build_brep_fixture(&block, 0);
    const std::string rows = "  Points        1        1       \n"
                             "  Lines         3                    3       \n"
                             "  Planes        1                    1       \n"
                             "  Faces         1                    1       \n"
                             "  Edges         3                    3       \n"
                             "  Vertices      3                    3       \n"
                             "  Open solids   1                    1       \n"
                             "  Details       1       \n"
                             "  Dittos        1        1       \n"
                             "  Groups        1        1       \n";
    EXPECT_EQ(list(), HEAD + rows + RULE + "  \n");
    // The totals add up to the whole block: 1+3+1+1+3+3+1+1+1+1 = 16.
    EXPECT_EQ(block.count, 16);
    // The LIST copy of the Dittos row carries a blank before its line end.
    EXPECT_NE(written().find("  Dittos        1        1        \n"), std::string::npos) << written();
}

TEST_F(GcoListing, BlockWithNothingCountedIsEmptied)
{
    // The block starts without an item array, so room has to be made before entry 0 is written.
    increase_gco_block_size(&block, 1);
    // A design entry has no row in the table, so a block holding just this one counts as having no
    // entities.
    put_fixture_entry(&block, 0, GCO_DESIGN, create_design(-1), 'n');
    block.count = 1;
    EXPECT_EQ(list(), HEAD + "  No entities found\n" + RULE + "  \n");
    EXPECT_EQ(block.count, 0);
    EXPECT_NE(written().find("No entities found\n"), std::string::npos);
}

TEST_F(GcoListing, BomPropertiesAreAddedOncePerRun)
{
    build_brep_fixture(&block, 0);
    generate_bom_property = 1;
    // Both calls belong to one run, because the run flags are reset only in SetUp and TearDown.
    list();
    list();
    int bom_lines = 0;
    // Fetched after the listings, which add the attributes. If none were added, the null test in
    // the loop leaves the count at 0 and the expectation fails without a crash.
    const attributes* list_of_first = block.items[0].attributes;
    for (int k = 0; list_of_first && k < list_of_first->count; k++)
        if (list_of_first->items[k].key == 20200114) bom_lines++;
    // One part line for the fixture's detail and the input line.
    EXPECT_EQ(bom_lines, 2);
}

TEST_F(GcoListing, OptionsRideOnTheListingInOrder)
{
    build_brep_fixture(&block, 0);
    // Starts with the pair 1, 3, so the 100, 255 read back below can only come from the listing
    // applying entity_colour.
    add_colour_attribute(block.items, 0, 1, 3);   // the point's COLOUR
    entity_colour[0] = 0;
    entity_colour[1] = 0;
    entity_colour[2] = 255;
    reset_entity_colour_check();
    analyse = 1;
    // A tolerance of -1 stands for unset, which makes the listing fill in its default.
    analyse_tol = -1;
    units_factor = 1.0;
    // The clock ticks in the name keep folders of separate runs apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("gco_listing_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::string listing_path = (folder / "attrs.txt").string();
    // strdup allocates with malloc, hence the std::free at the end of the test.
    attributes_file = strdup(listing_path.c_str());

    list();

    int colour_system = 0, colour_value = 0;
    EXPECT_EQ(get_colour_attribute(block.items, 0, &colour_system, &colour_value), 0);
    EXPECT_EQ(colour_system, 100);
    EXPECT_EQ(colour_value, 255);
    // The analysis tolerance defaults to .001 mm and is kept.
    EXPECT_DOUBLE_EQ(analyse_tol, .001);
    const std::string progress = written();
    // rfind picks the last rule, the one that closes the table, so a larger position for the units
    // line proves it follows the whole table. A missing rule gives npos, the largest value, and
    // fails the comparison.
    size_t table_end = progress.rfind("  -----------  -------  ----------  -----------\n");
    size_t units = progress.find("#AMSG99 Part units are in mms\n");
    ASSERT_NE(units, std::string::npos) << progress;
    EXPECT_GT(units, table_end);
    EXPECT_TRUE(std::filesystem::exists(listing_path));

    std::free(attributes_file);
    attributes_file = nullptr;
    analyse = 0;
    analyse_tol = -1;
    entity_colour[0] = entity_colour[1] = entity_colour[2] = -1;
    reset_entity_colour_check();
    std::filesystem::remove_all(folder);
}

TEST_F(GcoListing, AnEmptyBlockStillGetsItsAnalysisLine)
{
    analyse = 1;
    analyse_tol = .5;
    units_factor = 25.4;
    // The exact match also shows that the analysis line stays out of stdout; it is looked for in
    // the progress text only.
    EXPECT_EQ(list(), HEAD + "  No entities found\n" + RULE + "  \n");
    EXPECT_NE(written().find("#AMSG99 Part units are in inches\n"), std::string::npos) << written();
    analyse = 0;
    analyse_tol = -1;
    units_factor = 1.0;
}

TEST_F(GcoListing, SimplificationListsTheBlockAgainAfterAChange)
{
    // Nothing to simplify in the sheet solid on its plane.
    build_brep_fixture(&block, 0);
    simplify_faces = 3;
    const std::string plain = list();
    EXPECT_NE(plain.find("  No entities have been simplified\n"), std::string::npos) << plain;
    EXPECT_NE(written().find("No entities have been simplified\n"), std::string::npos);
    // The second search starts one character past the first title, so npos means the table was
    // printed once.
    EXPECT_EQ(plain.find("List of gco entities", plain.find("List of gco entities") + 1), std::string::npos);
    free_gco_block(&block);
    // Back to the empty state, so the fixture is built afresh and not on the previous counts.
    block = gco_block{nullptr, 0, 0, 0};

    // The sheet's plane written as a flat psurface becomes a plane again in mode 2, and the
    // block is listed a second time with the simplification switched off meanwhile.
    build_brep_fixture(&block, 0);
    int plane_id = -1;
    for (int id = 0; id < block.count; id++)
        if (block.items[id].header && block.items[id].header->type == GCO_PLANE) plane_id = id;
    ASSERT_GE(plane_id, 0);
    // Four poles of x, y, z and weight: the corners (0,0), (1,0), (0,1) and (1,1) at z = 0, all of
    // weight 1, which makes a flat unit square.
    psurface* flat = make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}, {0, 1}, {0, 1}, 0);
    ASSERT_NE(flat, nullptr);
    // The old record is released while the header still says plane. Data and type are then changed
    // together, since the type tells how the data is to be read, and the block owns the new
    // surface.
    free_entity_data(block.items, plane_id);
    block.items[plane_id].data = flat;
    block.items[plane_id].header->type = GCO_PSURFACE;
    simplify_faces = 2;
    const std::string twice = list();
    EXPECT_NE(twice.find("  Following simplification:-\n"), std::string::npos) << twice;
    // Searching from the simplification heading onwards skips the first table, so a match has to
    // be the second one.
    EXPECT_NE(twice.find("List of gco entities", twice.find("Following simplification")), std::string::npos) << twice;
    EXPECT_EQ(block.items[plane_id].header->type, GCO_PLANE);
    // The setting must come back as 2 although it was off during the second listing.
    EXPECT_EQ(simplify_faces, 2);
    simplify_faces = 0;
}
