// Drawing sheets: DWF exports named from the base path, one drawing entity per sheet with the
// DRG attributes the code maps give, and the cases that leave attributes out.
#include "reader/drawing_sheets.h"

#include "model/attributes.h"
#include "model/drawing_records.h"
#include "model/gco_entries.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"

#include <cmath>
#include <filesystem>

namespace {

using DrawingSheets = ReaderFixture;

// Value of the first attribute named `name` ('i' as a number, 'd' as is); NAN when absent.
double drg_value(const gco_block& block, int id, const char* name) {
    int k = attribute_index(block, id, name);
    // NAN equals nothing, itself included, so an EXPECT_EQ on an absent attribute fails instead of
    // passing as 0, which is a real code for paper size and orientation.
    if (k < 0) return NAN;
    const attribute& a = block.items[id].attributes->items[k];
    return a.value_type == 'i' ? a.values[0].i : a.values[0].d;
}

// Absence needs its own check because drg_value's NAN cannot be matched with EXPECT_EQ.
bool has(const gco_block& block, int id, const char* name) { return attribute_index(block, id, name) >= 0; }

TEST(DrawingCodeMaps, EveryServerValueAndTheOthers) {
    // The last two rows are the codes just below and just above the mapped range 11268 to 11275;
    // both fall back to 9.
    const int units[][2] = {{11268, 2}, {11269, 1}, {11270, 3}, {11271, 0}, {11272, 5},
                            {11273, 6}, {11274, 7}, {11275, 8}, {11267, 9}, {11276, 9}};
    for (const auto& row : units) EXPECT_EQ(map_length_units(row[0]), row[1]) << row[0];
    EXPECT_EQ(map_paper_orientation(10242), 1);
    EXPECT_EQ(map_paper_orientation(10243), 0);
    EXPECT_EQ(map_paper_orientation(10244), 2);
    // 9985 and 9998 lie just outside the mapped range and fall back to 12. 9986 gives 11, the size
    // of the custom sheets in the tests below.
    const int sizes[][2] = {{9986, 11}, {9987, 5}, {9988, 6}, {9989, 7}, {9990, 8}, {9991, 9}, {9992, 10},
                            {9993, 0},  {9994, 1}, {9995, 2}, {9996, 3}, {9997, 4}, {9985, 12}, {9998, 12}};
    for (const auto& row : sizes) EXPECT_EQ(map_paper_size(row[0]), row[1]) << row[0];
}

TEST(DrawingSheetList, OutOfRangeAccessorsGiveTheEmptyValues) {
    drawing_sheet_list list;
    // An entry without a name is dropped and takes no index, so the next add lands at index 0.
    list.add(nullptr, 1, 2, 3, 4.0, 5.0);
    list.add("s_1.dwf", 1, 11, 2, 0.1, 0.2);
    ASSERT_EQ(list.count(), 1);
    EXPECT_STREQ(list.name(0), "s_1.dwf");
    // 0.1 loses digits when held as a float, so comparing with the double 0.1 would fail.
    EXPECT_EQ(list.height(0), static_cast<double>(0.1f));   // single precision
    // With one entry stored, index 1 is the first past the end and -1 the first below the start.
    EXPECT_EQ(list.name(1), nullptr);
    EXPECT_EQ(list.orientation(-1), -1);
    EXPECT_EQ(list.paper_size(1), -1);
    EXPECT_EQ(list.length_units(1), -1);
    EXPECT_EQ(list.width(1), 0.0);
}

TEST_F(DrawingSheets, SheetsBecomeDrawingEntitiesAndDwfFiles) {
    std::string path = write_file("plan.idw", R"({"type": "drawing", "length_units": 11270, "sheets": [
        {"name": "Sheet:1", "paper_size": 9993, "orientation": 10242},
        {"name": "Sheet:2", "paper_size": 9986, "orientation": 10243, "width": 42.5, "height": 29.7},
        {"name": "Sheet:3", "paper_size": 9990, "orientation": 10242}]})");
    ASSERT_EQ(read(path), RD_OK);
    // Stops the test here on a wrong count, since the loop below indexes items 1 to 3.
    ASSERT_EQ(block.count, 4);   // DESIGN, then one entity per sheet
    EXPECT_EQ(block.items[0].header->type, GCO_DESIGN);
    std::string base = (folder / "out").string();
    for (int sheet = 1; sheet <= 3; sheet++) {
        SCOPED_TRACE(sheet);
        // File numbers start at 1 and match the entity index, because DESIGN takes entry 0.
        std::string dwf = base + "_" + std::to_string(sheet) + ".dwf";
        EXPECT_TRUE(std::filesystem::exists(dwf));
        const gco_data& entry = block.items[sheet];
        EXPECT_EQ(entry.header->type, GCO_DRAWING);
        EXPECT_EQ(entry.header->flag_a, 'n');
        EXPECT_EQ(entry.header->state, 'n');
        EXPECT_EQ(entry.he_id, 0);
        EXPECT_STREQ(static_cast<const drawing*>(entry.data)->name, dwf.c_str());
    }
    EXPECT_EQ(drg_value(block, 1, "DRG_PAPER_SIZE"), 0);
    EXPECT_EQ(drg_value(block, 1, "DRG_PAPER_ORIENTATION"), 1);
    // The document's 11270 maps to 3, which a sheet without a custom size takes over.
    EXPECT_EQ(drg_value(block, 1, "DRG_LENGTH_UNITS"), 3);
    EXPECT_FALSE(has(block, 1, "DRG_CUSTOM_HEIGHT"));
    // The custom sheet: size 11, single-precision sizes and units 2 whatever the document's.
    EXPECT_EQ(drg_value(block, 2, "DRG_PAPER_SIZE"), 11);
    EXPECT_EQ(drg_value(block, 2, "DRG_PAPER_ORIENTATION"), 0);
    EXPECT_EQ(drg_value(block, 2, "DRG_CUSTOM_HEIGHT"), static_cast<double>(29.7f));
    EXPECT_EQ(drg_value(block, 2, "DRG_CUSTOM_WIDTH"), static_cast<double>(42.5f));
    EXPECT_EQ(drg_value(block, 2, "DRG_LENGTH_UNITS"), 2);
    EXPECT_EQ(drg_value(block, 3, "DRG_PAPER_SIZE"), 8);
    EXPECT_FALSE(has(block, 3, "DRG_CUSTOM_WIDTH"));
    // The file number counts from 1 but the sheet number in the message from 0, so the second
    // sheet shows as _2.dwf and [1].
    EXPECT_NE(progress().find("inventor drawing [" + base + "_2.dwf] sheet [1]\n"), std::string::npos);
}

TEST_F(DrawingSheets, ValuesOutsideTheMapsLeaveTheirAttributeOut) {
    // None of these codes is in a map: units 5 gives 9, paper size 1 gives 12, and orientation 7
    // gives no attribute.
    std::string path = write_file("plan.idw", R"({"type": "drawing", "length_units": 5, "sheets": [
        {"name": "Sheet:1", "paper_size": 1, "orientation": 7}]})");
    ASSERT_EQ(read(path), RD_OK);
    ASSERT_EQ(block.count, 2);
    EXPECT_FALSE(has(block, 1, "DRG_PAPER_ORIENTATION"));
    EXPECT_FALSE(has(block, 1, "DRG_PAPER_SIZE"));
    // The units fallback 9 is still written as an attribute, whereas the paper size fallback 12 is
    // only reported in the progress text.
    EXPECT_EQ(drg_value(block, 1, "DRG_LENGTH_UNITS"), 9);
    EXPECT_NE(progress().find("inventor drawing paper size [12]\n"), std::string::npos);
}

TEST_F(DrawingSheets, UnreadableUnitsOrSheets) {
    std::string path = write_file("plan.idw", R"({"type": "drawing", "faults": {"LengthUnits": "fail"}, "sheets": [
        {"name": "Sheet:1", "paper_size": 9993},
        {"name": "Sheet:2", "paper_size": 9986, "width": 10, "height": 20},
        {"name": "Sheet:3", "faults": {"ExportObject": "fail"}}]})");
    ASSERT_EQ(read(path), RD_OK);
    // A failed export drops only its own sheet; the read still returns RD_OK and keeps the other
    // two.
    ASSERT_EQ(block.count, 3);   // the third sheet is left out
    EXPECT_FALSE(has(block, 1, "DRG_LENGTH_UNITS"));
    // Custom sheets use the fixed units 2, so the failing LengthUnits does not affect them.
    EXPECT_EQ(drg_value(block, 2, "DRG_LENGTH_UNITS"), 2);

    // No sheets collection: only the DESIGN entity.
    free_gco_block(&block);
    // Set only after the first read, which needed the sheets.
    apprentice_set_fault(MEMBER_DRAWING_SHEETS, APPRENTICE_FAULT_FAIL);
    ASSERT_EQ(read(path), RD_OK);
    EXPECT_EQ(block.count, 1);
}

TEST(DrawingAttributes, RefusedKeysAndValues) {
    gco_data items[1] = {};
    items[0].he_id = 0;
    EXPECT_EQ(set_drawing_int_attribute(items, 0, 22000, 12), -1);
    EXPECT_EQ(set_drawing_int_attribute(items, 0, 22001, 2), -1);
    EXPECT_EQ(set_drawing_int_attribute(items, 0, 22006, 1), -1);
    EXPECT_EQ(set_drawing_real_attribute(items, 0, 22000, 1.0), -1);
    // Refused calls must not even create the attribute list, so the first accepted value becomes
    // item 0.
    EXPECT_EQ(items[0].attributes, nullptr);
    EXPECT_EQ(set_drawing_int_attribute(items, 0, 22005, 3), 0);
    EXPECT_EQ(set_drawing_real_attribute(items, 0, 22007, 1.5), 0);
    ASSERT_NE(items[0].attributes, nullptr);
    // Attributes keep the order of the calls: key 22005 first, then 22007.
    EXPECT_STREQ(items[0].attributes->items[0].name, "DRG_SHEET_COUNT");
    EXPECT_STREQ(items[0].attributes->items[1].name, "DRG_CUSTOM_WIDTH");
    // The entry itself is on the stack, so only its attribute list is freed.
    free_attributes(&items[0].attributes);
}

}  // namespace
