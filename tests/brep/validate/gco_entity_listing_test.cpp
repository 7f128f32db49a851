// The translator's entity listing on small blocks: the table of the sheet-solid fixture, an
// emptied block, and the once-per-run BOM listing.
#include "brep/validate/gco_entity_listing.h"

#include "model/brep_fixture.h"
#include "model/progress_fixture.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const std::string RULE = "  -----------  -------  ----------  -----------\n";
const std::string HEAD = " \n"
                         "  List of gco entities :-\n"
                         "  -----------------------\n"
                         "  Type         Total    Standalone  Subordinate\n" +
                         RULE;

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
    EXPECT_EQ(block.count, 16);
    // The LIST copy of the Dittos row carries a blank before its line end.
    EXPECT_NE(written().find("  Dittos        1        1        \n"), std::string::npos) << written();
}

TEST_F(GcoListing, BlockWithNothingCountedIsEmptied)
{
    increase_gco_block_size(&block, 1);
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
    list();
    list();
    int bom_lines = 0;
    const attributes* list_of_first = block.items[0].attributes;
    for (int k = 0; list_of_first && k < list_of_first->count; k++)
        if (list_of_first->items[k].key == 20200114) bom_lines++;
    // One part line for the fixture's detail and the input line.
    EXPECT_EQ(bom_lines, 2);
}
