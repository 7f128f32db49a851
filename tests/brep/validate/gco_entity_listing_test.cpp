// The translator's entity listing on small blocks: the table of the sheet-solid fixture, an
// emptied block, and the once-per-run BOM listing.
#include "brep/validate/gco_entity_listing.h"

#include "model/brep_fixture.h"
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

// Closes the heading and also the whole table, so a full listing holds it twice. It must stay
// defined above HEAD, whose initialiser appends it: globals in one file are constructed in order
// of definition.
const std::string RULE = "  -----------  -------  ----------  -----------\n";
const std::string HEAD = " \n"
                         "  List of gco entities :-\n"
                         "  -----------------------\n"
                         "  Type         Total    Standalone  Subordinate\n" +
                         RULE;

// Each test fills the block, runs the listing through list() and checks two outputs: the captured
// stdout, compared exactly, and the text from written(), searched for single lines. The run flags
// are reset before and after each test because the once-per-run work would otherwise depend on
// which tests ran earlier.
class GcoListing : public ProgressFixture {
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        unsetenv("LIST_ENTITIES");
        reset_listing_run_flags();
        main_status = 0;
    }
    void TearDown() override
    {
        free_gco_block(&block);
        // Reset here because the BOM test sets it and does not put it back itself.
        generate_bom_property = 0;
        reset_listing_run_flags();
        ProgressFixture::TearDown();
    }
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
    // The Total column adds up to the same number: 1+3+1+1+3+3+1+1+1+1 = 16, so each entry of the
    // fixture is counted in one row and the listing keeps the block.
    EXPECT_EQ(block.count, 16);
    // The LIST copy of the Dittos row carries a blank before its line end.
    EXPECT_NE(written().find("  Dittos        1        1        \n"), std::string::npos) << written();
}

TEST_F(GcoListing, BlockWithNothingCountedIsEmptied)
{
    increase_gco_block_size(&block, 1);
    put_fixture_entry(&block, 0, GCO_DESIGN, create_design(-1), 'n');
    // The count is set by hand after the entry is placed. The block then holds one design entry,
    // which gets no row in the table, and the listing brings the count back to 0.
    block.count = 1;
    EXPECT_EQ(list(), HEAD + "  No entities found\n" + RULE + "  \n");
    EXPECT_EQ(block.count, 0);
    EXPECT_NE(written().find("No entities found\n"), std::string::npos);
}

TEST_F(GcoListing, BomPropertiesAreAddedOncePerRun)
{
    build_brep_fixture(&block, 0);
    generate_bom_property = 1;
    list();
    // The second listing is the point of the test: if it added the properties again, the loop
    // below would find 4 lines instead of 2.
    list();
    int bom_lines = 0;
    const attributes* list_of_first = block.items[0].attributes;
    for (int k = 0; list_of_first && k < list_of_first->count; k++)
        if (list_of_first->items[k].key == 20200114) bom_lines++;
    // One part line for the fixture's detail and the input line.
    EXPECT_EQ(bom_lines, 2);
}

TEST_F(GcoListing, OptionsRideOnTheListingInOrder)
{
    build_brep_fixture(&block, 0);
    add_colour_attribute(block.items, 0, 1, 3);   // the point's COLOUR
    entity_colour[0] = 0;
    // With these three values set, the listing replaces the point's colour 3 of system 1 by value
    // 255 of system 100, as checked below.
    entity_colour[1] = 0;
    entity_colour[2] = 255;
    reset_entity_colour_check();
    analyse = 1;
    analyse_tol = -1;
    units_factor = 1.0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("gco_listing_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::string listing_path = (folder / "attrs.txt").string();
    // The global needs a heap copy of its own, released with free at the end of the test.
    attributes_file = strdup(listing_path.c_str());

    list();

    int colour_system = 0, colour_value = 0;
    EXPECT_EQ(get_colour_attribute(block.items, 0, &colour_system, &colour_value), 0);
    EXPECT_EQ(colour_system, 100);
    EXPECT_EQ(colour_value, 255);
    // The analysis tolerance defaults to .001 mm and is kept.
    EXPECT_DOUBLE_EQ(analyse_tol, .001);
    const std::string progress = written();
    // The search runs backwards to find the rule below the rows, not the one in the heading. A
    // missing rule gives npos, the largest size_t, so the comparison below fails. A missing units
    // line would pass it, hence the assertion before it.
    size_t table_end = progress.rfind("  -----------  -------  ----------  -----------\n");
    size_t units = progress.find("#AMSG99 Part units are in mms\n");
    ASSERT_NE(units, std::string::npos) << progress;
    EXPECT_GT(units, table_end);
    EXPECT_TRUE(std::filesystem::exists(listing_path));

    std::free(attributes_file);
    attributes_file = nullptr;
    analyse = 0;
    analyse_tol = -1;
    // TearDown does not restore the colour, analysis and file globals, so the test does it before
    // the next one runs.
    entity_colour[0] = entity_colour[1] = entity_colour[2] = -1;
    reset_entity_colour_check();
    std::filesystem::remove_all(folder);
}

TEST_F(GcoListing, AnEmptyBlockStillGetsItsAnalysisLine)
{
    analyse = 1;
    analyse_tol = .5;
    units_factor = 25.4;
    // The block is still as constructed, with null items and count 0. The exact match also shows
    // that the units line goes to written() and not to stdout; factor 25.4 gives inches where 1.0
    // gave mms.
    EXPECT_EQ(list(), HEAD + "  No entities found\n" + RULE + "  \n");
    EXPECT_NE(written().find("#AMSG99 Part units are in inches\n"), std::string::npos) << written();
    analyse = 0;
    analyse_tol = -1;
    units_factor = 1.0;
}
