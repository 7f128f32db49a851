// Document properties: one attribute per property, its value type by the variant type, and
// the failures that skip a property, drop the list or end the read.
#include "reader/document_properties.h"

#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/settings.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/reader_state.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using DocumentProperties = ReaderFixture;

// The property attributes (key 0) of the DESIGN entity.
std::vector<const attribute*> property_attributes(const gco_block& block) {
    std::vector<const attribute*> out;
    // The DESIGN entity is taken to be item 0 of the block. Its attribute list can be null, which
    // the loop condition turns into an empty result. The pointers returned point into the block
    // and are valid only until the next free_gco_block.
    const attributes* list = block.items[0].attributes;
    for (int k = 0; list && k < list->count; k++)
        if (list->items[k].key == 0) out.push_back(&list->items[k]);
    return out;
}

// Pastes the argument unescaped between the brackets of the properties array of a single set named
// "Custom". One object, or several separated by commas, therefore works, but the text must already
// be valid JSON.
std::string part_with_properties(const std::string& properties_json) {
    return R"({"type": "part", "property_sets": [{"name": "Custom", "properties": [)" + properties_json + "]}]}";
}

struct variant_case {
    const char* name;
    const char* property_json;   // one property named "P"
    // Doubles as the switch for the kind of check: 0 means the read must succeed yet leave no
    // attribute, and any other letter selects which member of the value is compared.
    char value_type;             // 0: no attribute
    double number;               // expected numeric value ('s', 'i', 'f', 'd')
    const char* text;            // expected text ('t')
};

const variant_case VARIANT_CASES[] = {
    {"I2", R"({"name": "P", "type": "I2", "value": -12})", 's', -12, nullptr},
    {"I4", R"({"name": "P", "type": "I4", "value": 70000})", 'i', 70000, nullptr},
    // Stored as the float nearest to 0.1, not as the double 0.1.
    {"R4", R"({"name": "P", "type": "R4", "value": 0.1})", 'f', static_cast<double>(0.1f), nullptr},
    {"R8", R"({"name": "P", "type": "R8", "value": 2.5e-7})", 'd', 2.5e-7, nullptr},
    {"CY", R"({"name": "P", "type": "CY", "value": 1234.5678})", 'd', 1234.5678, nullptr},
    {"DATE", R"({"name": "P", "type": "DATE", "value": "2024-03-01 12:30:05"})", 't', 0, "2024-03-01 12:30:05"},
    {"BSTR", R"({"name": "P", "type": "BSTR", "value": "Stahl \u00e4"})", 't', 0, "Stahl \xc3\xa4"},
    {"BSTR empty", R"({"name": "P", "type": "BSTR", "value": ""})", 0, 0, nullptr},
    {"BOOL true", R"({"name": "P", "type": "BOOL", "value": true})", 't', 0, "Yes"},
    {"BOOL false", R"({"name": "P", "type": "BOOL", "value": false})", 't', 0, "No"},
    {"EMPTY", R"({"name": "P", "type": "EMPTY"})", 0, 0, nullptr},
    {"other type", R"({"name": "P", "type": 20})", 0, 0, nullptr},
};

TEST_F(DocumentProperties, EachVariantTypeGivesItsAttribute) {
    for (const variant_case& c : VARIANT_CASES) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's block and the file name p.ipt, so the previous result and
        // the loaded documents are dropped before the next file is written and read.
        free_gco_block(&block);
        apprentice_clear_documents();
        std::string path = write_file("p.ipt", part_with_properties(c.property_json));
        ASSERT_EQ(read(path), RD_OK);
        std::vector<const attribute*> found = property_attributes(block);
        if (!c.value_type) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        // Must be an ASSERT, since found[0] is used right after and would not exist in an empty
        // vector.
        ASSERT_EQ(found.size(), 1u);
        const attribute& a = *found[0];
        EXPECT_STREQ(a.name, "P");
        EXPECT_EQ(a.unknown_flag, ATTR_UNKNOWN);
        EXPECT_EQ(a.nvalues, 1);
        // Stops the test on a mismatch, because the switch below picks the value member by the
        // expected type, and for 't' it follows a pointer.
        ASSERT_EQ(a.value_type, c.value_type);
        switch (c.value_type) {
        case 's': EXPECT_EQ(a.values[0].s, c.number); break;
        case 'i': EXPECT_EQ(a.values[0].i, c.number); break;
        // Compares with the float 0.1 widened to double, written out as a literal instead of
        // c.number. This fits the single R4 row; another R4 value in the table would need its own
        // expectation here.
        case 'f': EXPECT_EQ(static_cast<double>(a.values[0].f), 0.10000000149011612); break;
        case 'd': EXPECT_EQ(a.values[0].d, c.number); break;
        case 't': EXPECT_STREQ(a.values[0].t, c.text); break;
        }
    }
}

// Four properties go in and two come out. The 100-character name is kept but cut to 79 characters,
// whereas the 200-character name and the empty one lose their property entirely. The
// 1500-character text is kept and cut to 1000.
TEST_F(DocumentProperties, NamesAndTextsAreBounded) {
    std::string name_100(100, 'n'), name_200(200, 'x'), long_text(1500, 't');
    std::string path = write_file(
        "p.ipt", part_with_properties(R"({"name": ")" + name_100 + R"(", "type": "I4", "value": 1},
                                         {"name": ")" + name_200 + R"(", "type": "I4", "value": 2},
                                         {"name": "", "type": "I4", "value": 3},
                                         {"name": "long", "type": "BSTR", "value": ")" + long_text + R"("})"));
    ASSERT_EQ(read(path), RD_OK);
    std::vector<const attribute*> found = property_attributes(block);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(std::string(found[0]->name), name_100.substr(0, 79));
    EXPECT_EQ(std::string(found[1]->values[0].t), long_text.substr(0, 1000));
}

TEST_F(DocumentProperties, SetsAndPropertiesKeepTheirOrder) {
    std::string path = write_file("p.ipt", R"({"type": "part", "property_sets": [
        {"name": "A", "properties": [{"name": "Title", "type": "BSTR", "value": "a1"},
                                     {"name": "Mass", "type": "R8", "value": 2}]},
        {"name": "B", "properties": [{"name": "Title", "type": "BSTR", "value": "b1"}]}]})");
    ASSERT_EQ(read(path), RD_OK);
    std::vector<const attribute*> found = property_attributes(block);
    // Title occurs in both sets and gives two attributes: equal names are neither merged nor
    // overwritten, and the sets follow each other in document order.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_STREQ(found[0]->values[0].t, "a1");
    EXPECT_STREQ(found[1]->name, "Mass");
    EXPECT_STREQ(found[2]->values[0].t, "b1");
}

struct property_failure {
    const char* name;
    const char* document_json;
    int attributes_left;        // property attributes on the DESIGN entity
    const char* progress_text;
    const char* console_text;   // null: not checked
};

// The counts tell skipping from dropping. When the count of set T fails, the attribute already
// read from set S is lost too, so 0 remain. When the value of "a" fails, only "a" is skipped and
// "b" is still stored, so 1 remains.
const property_failure PROPERTY_FAILURES[] = {
    {"no property sets",
     R"({"type": "part", "faults": {"PropertySets": "fail"},
         "property_sets": [{"name": "S", "properties": [{"name": "a", "type": "I4", "value": 1}]}]})",
     0, "Failed to get the Property Sets from the document.\n", nullptr},
    {"set count fails",
     R"({"type": "part", "property_sets": [
         {"name": "S", "properties": [{"name": "a", "type": "I4", "value": 1}]},
         {"name": "T", "faults": {"PropertySet.Count": "fail"}, "properties": []}]})",
     0, "Warning: pPropSet->GetCount() call failed\n", "Warning: pPropSet->GetCount() call failed\n"},
    {"value fails",
     R"({"type": "part", "property_sets": [{"name": "S", "properties": [
         {"name": "a", "type": "I4", "value": 1, "faults": {"Property.Value": "fail"}},
         {"name": "b", "type": "I4", "value": 2}]}]})",
     1, "Failed to get a Property Value for a\n", nullptr},
    {"property fails",
     R"({"type": "part", "property_sets": [{"name": "S", "faults": {"PropertySet.Item": "fail"},
         "properties": [{"name": "a", "type": "I4", "value": 1}]}]})",
     0, "Failed to get Property[0]\n", "Failed to get Property[0]\n"},
};

TEST_F(DocumentProperties, FailuresSkipOrDropWithTheirMessage) {
    for (const property_failure& c : PROPERTY_FAILURES) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        // Emptied for each case, otherwise a message left by an earlier case could satisfy the
        // search below.
        console_text.clear();
        std::string path = write_file("p.ipt", c.document_json);
        ASSERT_EQ(read(path), RD_OK);
        EXPECT_EQ(property_attributes(block).size(), static_cast<size_t>(c.attributes_left));
        // A property failure does not cost the entity itself: the read still returns RD_OK with
        // the DESIGN entity in first place.
        EXPECT_EQ(block.items[0].header->type, GCO_DESIGN);
        EXPECT_NE(progress().find(c.progress_text), std::string::npos) << progress();
        if (c.console_text) {
            EXPECT_NE(console().find(c.console_text), std::string::npos) << console();
        }
    }
    EXPECT_EQ(read_warning_count, 1);
}

TEST_F(DocumentProperties, FailedSetItemSkipsTheSet) {
    std::string path = write_file("p.ipt", R"({"type": "part", "property_sets": [{"name": "S", "properties": []}]})");
    // Here the fault is set on the member through a call instead of in the JSON, and it has to be
    // in place before the read. The set is empty, so no property message can interfere.
    apprentice_set_fault(MEMBER_PROPERTY_SETS_ITEM, APPRENTICE_FAULT_FAIL);
    ASSERT_EQ(read(path), RD_OK);
    EXPECT_NE(console().find("Failed to get PropertySet[0]\n"), std::string::npos);
    EXPECT_NE(progress().find("Failed to get PropertySet[0]\n"), std::string::npos);
}

// Unlike the failures above, which are reported while the read returns RD_OK, a failing
// Property.Name, PropertySet.DisplayName or PropertySets.Count leaves the reader as a com_error.
TEST_F(DocumentProperties, RaisingCallsEndTheRead) {
    const char* documents[] = {
        R"({"type": "part", "property_sets": [{"name": "S", "properties": [
            {"name": "a", "type": "I4", "value": 1, "faults": {"Property.Name": "fail"}}]}]})",
        R"({"type": "part", "property_sets": [{"name": "S", "faults": {"PropertySet.DisplayName": "fail"}}]})",
        R"({"type": "part", "faults": {"PropertySets.Count": "fail"}})"};
    for (const char* json : documents) {
        SCOPED_TRACE(json);
        // From the second round on, this releases a block whose read was ended by an exception, so
        // a partly filled block must still be fit to free.
        free_gco_block(&block);
        apprentice_clear_documents();
        std::string path = write_file("p.ipt", json);
        testing::internal::CaptureStdout();
        // Calls the reader directly so that the exception arrives here. EXPECT rather than ASSERT
        // lets the line below run even on failure; GoogleTest allows just one stdout capture at a
        // time, so it must end before the next round.
        EXPECT_THROW(RD_read_INVENTOR(path.c_str(), &block, "base", 1), com_error);
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(DocumentProperties, DebugListingHoldsTheLastDocument) {
    std::string path = write_file("p.ipt", part_with_properties(R"({"name": "Flag", "type": "BOOL", "value": true},
                                                                   {"name": "Count", "type": "I2", "value": 7})"));
    // Kept in a named string because the global debug path stores only the raw pointer, which has
    // to stay valid throughout the read.
    std::string listing_path = (folder / "proplist.txt").string();
    const char* saved_path = property_list_debug_path;
    property_list_debug_path = listing_path.c_str();
    setenv("QNC_DEBUG", "1", 1);
    ASSERT_EQ(read(path), RD_OK);
    unsetenv("QNC_DEBUG");
    property_list_debug_path = saved_path;
    std::ifstream listing(listing_path);
    ASSERT_TRUE(listing);
    std::stringstream text;
    text << listing.rdbuf();
    // Compares the whole file, so spacing counts, including the blank before the line break after
    // each name. The BOOL is listed as Yes, the same text its attribute gets.
    EXPECT_EQ(text.str(),
              "PropertySet DisplayName = Custom\n"
              "  Property name = Flag \n           type = BOOL\n          value = Yes\n"
              "  Property name = Count \n           type = I2\n          value = 7\n");
}

}  // namespace
