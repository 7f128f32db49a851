// The entity colour option on small entries: facet colours, the COLOUR attribute and the
// key-2 colour slot take the packed colour; an invalid colour is reported once and changes
// nothing.
#include "model/entity_colours.h"

#include "model/colours.h"
#include "model/fsol_records.h"
#include "model/listing_fixture.h"
#include "model/settings.h"

#include <gtest/gtest.h>

namespace {

// The colour under test sits in the global entity_colour array and the invalid-colour report is
// given only once, so both are reset before and after each test. Otherwise an earlier test could
// swallow the message a later one expects.
class EntityColours : public ListingFixture {
protected:
    void SetUp() override
    {
        ListingFixture::SetUp();
        reset_entity_colour_check();
    }
    void TearDown() override
    {
        // The three components outlive the fixture, so they go back to -1, which the second test
        // shows to be an invalid component that leaves entities unchanged.
        entity_colour[0] = entity_colour[1] = entity_colour[2] = -1;
        reset_entity_colour_check();
        ListingFixture::TearDown();
    }
};

}  // namespace

TEST_F(EntityColours, RedTurnsFacetsAndColourAttributesToThePackedValue)
{
    entity_colour[0] = 255;
    entity_colour[1] = 0;
    entity_colour[2] = 0;
    fsol_facet facets[2] = {};
    fsol solid = {};
    solid.type = GCO_FSOL;
    solid.nfacets = 2;
    solid.facets = facets;
    int solid_id = add(GCO_FSOL, 'n', &solid);
    // Starts from system 1 and value 7, so that both halves of the attribute are seen to change.
    add_colour_attribute(items.data(), solid_id, 1, 7);
    int plain_id = add(GCO_POINT, 'n');
    add_int_attribute(items.data(), plain_id, 99, "OTHER", 1);
    // Eight distinct values make it visible which slot is overwritten: the last one changes and
    // its neighbour keeps 7.
    const int eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    add_int_arr_attribute_k_u(items.data(), plain_id, 2, "FIXED", 8, eight, ATTR_UNKNOWN);

    EXPECT_EQ(change_entity_colours(items.data(), solid_id), 0);
    EXPECT_EQ(change_entity_colours(items.data(), plain_id), 0);

    // Red takes the highest of the three bytes: 255 * 65536 + 0 * 256 + 0 = 16711680.
    EXPECT_EQ(facets[0].colour, 16711680);
    EXPECT_EQ(facets[1].colour, 16711680);
    int colour_system = 0, colour_value = 0;
    ASSERT_EQ(get_colour_attribute(items.data(), solid_id, &colour_system, &colour_value), 0);
    EXPECT_EQ(colour_system, 100);
    EXPECT_EQ(colour_value, 16711680);
    // No COLOUR attribute is added where there was none; the key-2 record's eighth value changes.
    EXPECT_EQ(get_colour_attribute(items.data(), plain_id, &colour_system, &colour_value), -1);
    // OTHER was added first, so the key-2 record is at index 1.
    EXPECT_EQ(items[plain_id].attributes->items[1].values[7].i, 16711680);
    EXPECT_EQ(items[plain_id].attributes->items[1].values[6].i, 7);
    EXPECT_NE(written().find("INFO : colour change [255 0 0] applied to entities\n"), std::string::npos);
}

TEST_F(EntityColours, InvalidColourIsReportedOnceAndChangesNothing)
{
    entity_colour[0] = -1;
    entity_colour[1] = 0;
    entity_colour[2] = 0;
    fsol_facet facets[1] = {};
    facets[0].colour = 5;
    fsol solid = {};
    solid.nfacets = 1;
    solid.facets = facets;
    int id = add(GCO_FSOL, 'n', &solid);
    EXPECT_EQ(change_entity_colours(items.data(), id), 0);
    EXPECT_EQ(change_entity_colours(items.data(), id), 0);
    EXPECT_EQ(facets[0].colour, 5);
    // Comparing the whole text, not searching in it, proves that the second call added no further
    // message.
    EXPECT_EQ(written(), "INFO : NO colour change applied to entities\n"
                         "     :    Invalid RGB values supplied [-1 0 0]\n");
}
