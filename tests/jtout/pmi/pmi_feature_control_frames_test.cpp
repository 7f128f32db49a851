// Feature control frames read from their text rows, field by field in the toolkit's model.
#include "jtout/pmi/pmi_feature_control_frames.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

namespace {

// Feeds rows of symbol codes and characters to put_pmi_feature_control_frame and checks the
// compartments, datums, modifiers and free texts it records on the frame. SetUp creates the frame
// on a new part and places a record with dim_type 10 in slot 2 of the block; a test adds strings
// in the order characteristic, tolerance, datums, calls fill() and reads the calls back. Each
// string carries a line number, which separates the rows of a composite frame. The two global
// settings are saved in SetUp and restored in TearDown, so a test changes them only after SetUp.
class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        frame = dynamic_cast<JtkPMIFeatureControlFrame*>(JtkEntityFactory::createPMI(127, part));
        record = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
        record->dim_type = 10;
        block.set(2, 37, record);
        saved_units = units_factor;
        saved_extended = extended_pmi;
        units_factor = 1;
        extended_pmi = 1;
    }
    void TearDown() override
    {
        units_factor = saved_units;
        extended_pmi = saved_extended;
        free_dimension2(&record);
        // Emptied because the block's destructor frees entries of type 37, and this record is
        // already gone.
        block.set(2, 0, nullptr);
        part->unref();
        JtkEntityFactory::fini();
    }
    // Collects the calls of one name in recording order, for checks on how often a call was made
    // or on more than one of them. The result is a copy.
    std::vector<JtkPMICall> calls(const char* op) const
    {
        std::vector<JtkPMICall> out;
        for (const auto& c : frame->calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    // Index 1 is the entry being written and index 2 the record linked to it, which is where SetUp
    // put the texts.
    void fill() { put_pmi_feature_control_frame(part, block.items.data(), 1, 2, nullptr); }
    pmi_test_block block{3};
    JtkPart* part = nullptr;
    JtkPMIFeatureControlFrame* frame = nullptr;
    dimension2* record = nullptr;
    double saved_units = 1;
    int saved_extended = 1;
};

TEST_F(Frames, PositionWithDiameterZoneModifierAndThreeDatums)
{
    // The tolerance string becomes 131, the characters of 0.05, then 167. Code 131 in front yields
    // zone shape 0, the two decimals yield precision 2, and 167 behind the number yields modifier
    // 1.
    std::vector<int> tolerance = {131};
    for (int c : ascii_codes("0.05")) tolerance.push_back(c);
    tolerance.push_back(167);
    add_text_block(record, {make_code_stxt({160}), make_code_stxt(tolerance), make_code_stxt(ascii_codes("A")),
                            make_code_stxt({'B', 168}), make_code_stxt(ascii_codes("C"))});
    fill();
    EXPECT_EQ(frame->findCall("setCharacteristic")->numbers[0], 3);
    EXPECT_EQ(calls("addToleranceCompartment").size(), 1u);
    EXPECT_EQ(frame->findCall("setToleranceCompartmentValue")->texts[0], "0.05");
    EXPECT_EQ(frame->findCall("setToleranceCompartmentPrecision")->numbers, (std::vector<double>{0, 2}));
    EXPECT_EQ(frame->findCall("setToleranceCompartmentZoneShape")->numbers, (std::vector<double>{0, 0}));
    EXPECT_EQ(frame->findCall("setToleranceCompartmentModifier")->numbers, (std::vector<double>{0, 1}));
    EXPECT_EQ(frame->findCall("setUnits")->numbers[0], 1);
    const auto labels = calls("setToleranceCompartmentDatumLabel");
    ASSERT_EQ(labels.size(), 3u);
    const char* expected[] = {"A", "B", "C"};
    for (int g = 0; g < 3; ++g) {
        // The first number is the compartment and the second the position of the datum in the row,
        // so A, B and C are 0, 1 and 2.
        EXPECT_EQ(labels[g].numbers, (std::vector<double>{0, (double)g, 0}));
        EXPECT_EQ(labels[g].texts[0], expected[g]);
    }
    // Only B carries a modifier: compartment 0, datum 1, and code 168 gives the closing 2. The
    // code is cut from the label, which stays "B".
    EXPECT_EQ(frame->findCall("setToleranceCompartmentDatumModifier")->numbers, (std::vector<double>{0, 1, 0, 2}));
    EXPECT_EQ(calls("addToleranceCompartmentDatum").size(), 3u);
}

TEST_F(Frames, CharacteristicsOfTheSymbolCodes)
{
    // The codes 151 to 164 map one to one onto 0 to 13 but not in order, so the mapping cannot be
    // replaced by a subtraction.
    const int table[][2] = {{151, 13}, {152, 11}, {153, 12}, {154, 6}, {155, 0}, {156, 5}, {157, 8},
                            {158, 2},  {159, 9},  {160, 3},  {161, 10}, {162, 7}, {163, 1}, {164, 4}};
    for (const auto& row : table) EXPECT_EQ(pmi_characteristic_of_code(row[0]), row[1]);
    EXPECT_EQ(pmi_characteristic_of_code(150), -1);
    // The lookup answers -1 for a code it does not know, and this checks that the -1 is not passed
    // on to the frame.
    add_text_block(record, {make_code_stxt({'X'}), make_code_stxt(ascii_codes("0.1"))});
    fill();
    EXPECT_EQ(frame->findCall("setCharacteristic")->numbers[0], 3);   // unknown symbol keeps 3
}

TEST_F(Frames, ValueScaledByOtherPartUnits)
{
    struct Case {
        double factor;
        const char* text;
        int units;
    };
    // A factor of 25.4 or 1000 is expressed through the units, 2 or 0, and leaves the text alone.
    // The factor 10 has no such unit here, so the number itself is scaled: 0.05 * 10 is written as
    // "0.50", keeping the two decimals of the source text.
    const Case cases[] = {{10, "0.50", 1}, {25.4, "0.05", 2}, {1000, "0.05", 0}, {1, "0.05", 1}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        units_factor = c.factor;
        add_text_block(record, {make_code_stxt({152}), make_code_stxt(ascii_codes("0.05"))});
        fill();
        EXPECT_EQ(frame->findCall("setToleranceCompartmentValue")->texts[0], c.text) << c.factor;
        EXPECT_EQ(frame->findCall("setToleranceCompartmentPrecision")->numbers[1], 2);
        EXPECT_EQ(frame->findCall("setUnits")->numbers[0], c.units) << c.factor;
    }
}

TEST_F(Frames, ZoneShapesModifiersProjectedAndUnequal)
{
    struct Case {
        std::vector<int> codes;
        const char* op;
        std::vector<double> numbers;
        const char* text;   // expected text, or null
    };
    // Position matters as well as the code: 131 after 'S' gives zone shape 1, while 131 alone gave
    // 0 in the position test. The digits after 170 and 188 are kept as written, so "2,5" keeps its
    // comma.
    const std::vector<Case> cases = {
        {{'S', 131, '1'}, "setToleranceCompartmentZoneShape", {0, 1}, nullptr},
        {{150, '1'}, "setToleranceCompartmentZoneShape", {0, 2}, nullptr},
        {{'1', 168}, "setToleranceCompartmentModifier", {0, 2}, nullptr},
        {{'1', 169}, "setToleranceCompartmentModifier", {0, 0}, nullptr},
        {{'1', 170, '2', ',', '5'}, "setToleranceCompartmentProjectedValue", {0}, "2,5"},
        {{'1', 188, '3', '.', '2'}, "setToleranceCompartmentUnequalValue", {0}, "3.2"},
        {{'1', 173}, "addToleranceCompartmentStatistical", {0}, nullptr},
        {{'1', 174}, "setToleranceCompartmentTangentPlane", {0, 1}, nullptr},
        {{'1', 175}, "addToleranceCompartmentFreeState", {0}, nullptr},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        add_text_block(record, {make_code_stxt({154}), make_code_stxt(c.codes)});
        fill();
        const JtkPMICall* call = frame->findCall(c.op);
        // Must be an ASSERT, since the next line reads through the pointer.
        ASSERT_NE(call, nullptr) << c.op;
        EXPECT_EQ(call->numbers, c.numbers) << c.op;
        if (c.text) {
            EXPECT_EQ(call->texts[0], c.text);
        }
    }
    // The projected flag after 170 and the unequal display.
    TearDown();
    SetUp();
    // Code 188 follows 170 at once, so there are no digits to take as the projected value. The
    // flag is still set, but no value call is made.
    add_text_block(record, {make_code_stxt({154}), make_code_stxt({'1', 170, 188})});
    fill();
    EXPECT_EQ(frame->findCall("setToleranceCompartmentProjected")->numbers, (std::vector<double>{0, 1}));
    EXPECT_EQ(frame->findCall("setToleranceCompartmentProjectedValue"), nullptr);   // empty run
    EXPECT_EQ(frame->findCall("setToleranceCompartmentUnequalDisplay")->numbers, (std::vector<double>{0, 0}));
}

TEST_F(Frames, CompositeRowsAndFreeTexts)
{
    dimension2_stxt* above = make_code_stxt(ascii_codes("2X"), 0);
    dimension2_stxt* below1 = make_code_stxt(ascii_codes("NOTE 1"), 3);
    dimension2_stxt* same = make_code_stxt(ascii_codes("ALL"), 1);
    add_text_block(record, {make_code_stxt({160}, 1), make_code_stxt(ascii_codes("0.1"), 1),
                            make_code_stxt(ascii_codes("A"), 1), make_code_stxt({160}, 2),
                            make_code_stxt(ascii_codes("0.05"), 2), make_code_stxt(ascii_codes("NOTTEXT"), 2)});
    add_text_block(record, {above, below1, same, make_code_stxt(ascii_codes("X4")), make_code_stxt(ascii_codes("X5"))});
    fill();
    EXPECT_EQ(calls("addToleranceCompartment").size(), 2u);
    // "NOTTEXT" on row 2 is datum A of the second compartment: its capitals.
    const auto labels = calls("setToleranceCompartmentDatumLabel");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].numbers, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(labels[1].texts[0], "NOTTEXT");
    // Four free texts at most, placed by line against the characteristic line (2).
    const auto positions = calls("setFCFTextPosition");
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[0].numbers, (std::vector<double>{0, 1}));
    EXPECT_EQ(positions[1].numbers, (std::vector<double>{1, 2}));
    EXPECT_EQ(positions[2].numbers, (std::vector<double>{2, 1}));
    EXPECT_EQ(calls("addFCFText").size(), 4u);
}

TEST_F(Frames, NoLinkedRecordFillsNothing)
{
    add_text_block(record, {make_code_stxt({160}), make_code_stxt(ascii_codes("0.1"))});
    // Here the record's own slot 2 is the entry and the link is 0. The texts are present in the
    // block, yet nothing may be written, because they are reached only through the link.
    put_pmi_feature_control_frame(part, block.items.data(), 2, 0, nullptr);
    EXPECT_TRUE(frame->calls().empty());
}

TEST_F(Frames, InchUnitsOfTheValueFormat)
{
    // units_factor is 1, which gives units 1 in the scaling test, so the 2 expected here comes
    // from this string.
    std::strcpy(record->appearance->first_value->units, "in");
    add_text_block(record, {make_code_stxt({160}), make_code_stxt(ascii_codes("0.1"))});
    fill();
    EXPECT_EQ(frame->findCall("setUnits")->numbers[0], 2);
}

} // namespace
