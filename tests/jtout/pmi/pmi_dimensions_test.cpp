// Dimensions and surface finish filled from dimension2 fixtures, field by field.
#include "jtout/pmi/pmi_dimensions.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

namespace {

// Runs put_pmi_dimension and put_pmi_surface_finish on a dimension2 record built in memory and
// checks the calls recorded on the toolkit's entities. SetUp hangs a dimension and a surface
// finish on a new part, puts the record in slot 1 of a small block and sets four global settings
// to 1. A test then adds texts, values or graphics, runs the writer and reads the result from dim
// or finish; the writer is handed only the part, so its output must land on those entities. Tests
// with several runs call TearDown and SetUp themselves, in that order.
class Dimensions : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        dim = dynamic_cast<JtkPMIDimension*>(JtkEntityFactory::createPMI(124, part));
        finish = dynamic_cast<JtkPMISurfaceFinish*>(JtkEntityFactory::createPMI(126, part));
        record = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
        block.set(1, GCO_DIMENSION2, record);
        // These settings are globals shared with other tests, so they are saved before the next
        // lines overwrite them, and TearDown puts them back.
        saved = {units_factor, pmi_scale, pmi_semantic_attr_mapping, extended_pmi};
        units_factor = 1;
        pmi_scale = 1;
        pmi_semantic_attr_mapping = 1;
        extended_pmi = 1;
    }
    void TearDown() override
    {
        units_factor = saved.units;
        pmi_scale = saved.scale;
        pmi_semantic_attr_mapping = saved.mapping;
        extended_pmi = saved.extended;
        free_dimension2(&record);
        // The destructor of pmi_test_block frees the data of entries still marked as dimension2
        // records. This record has just been freed, so leaving the slot filled would free it
        // twice.
        block.set(1, 0, nullptr);
        part->unref();
        JtkEntityFactory::fini();
    }
    void fill_dimension() { put_pmi_dimension(part, block.items.data(), 1, 0, nullptr); }
    int count(const JtkPMIEntity* e, const char* op) const
    {
        int n = 0;
        for (const auto& c : e->calls()) n += c.op == op;
        return n;
    }
    JtkPart* part = nullptr;
    JtkPMIDimension* dim = nullptr;
    JtkPMISurfaceFinish* finish = nullptr;
    dimension2* record = nullptr;
    pmi_test_block block{2};
    struct {
        double units;
        int scale, mapping, extended;
    } saved{};
};

TEST_F(Dimensions, ValueScaledByInchUnitsWhenScalingIsOn)
{
    struct Case {
        int scale;
        double value;
    };
    // The first TearDown closes the fixture the framework opened, and the last SetUp is closed by
    // the framework. The value 2.0 in inches becomes 2.0 * 25.4 = 50.8 with pmi_scale 1 and stays
    // 2.0 with pmi_scale 0.
    for (const Case& c : {Case{1, 50.8}, Case{0, 2.0}}) {
        TearDown();
        SetUp();
        pmi_scale = c.scale;
        std::strcpy(record->appearance->first_value->units, "IN");
        set_first_values(record, 2.0, 0.1, 0.1);
        add_text_block(record, {make_code_stxt(ascii_codes("2.0"))});
        fill_dimension();
        EXPECT_NEAR(dim->findCall("setValue")->numbers[0], c.value, 1e-12);
        EXPECT_EQ(dim->findCall("setType")->numbers[0], 1);   // linear
        EXPECT_EQ(dim->findCall("setAttachmentType")->numbers[0], 2);
    }
}

TEST_F(Dimensions, DeltasOnlyFromTolerancesOrInTheAlternativeMode)
{
    add_text_block(record, {make_code_stxt(ascii_codes("12.5"))});
    fill_dimension();
    EXPECT_EQ(dim->findCall("setLowerDelta"), nullptr);
    EXPECT_EQ(dim->findCall("setUpperDelta"), nullptr);
    EXPECT_EQ(dim->findCall("setValue")->numbers[0], 12.5);   // from the text
    TearDown();
    SetUp();
    // Settings have to be changed after SetUp, which resets them to 1. In this mode both deltas
    // are written although the record was given no tolerances.
    pmi_semantic_attr_mapping = 0;
    units_factor = 2;
    add_text_block(record, {make_code_stxt(ascii_codes("1"))});
    fill_dimension();
    EXPECT_DOUBLE_EQ(dim->findCall("setLowerDelta")->numbers[0], -0.2);
    EXPECT_DOUBLE_EQ(dim->findCall("setUpperDelta")->numbers[0], -0.2);
}

TEST_F(Dimensions, ToleranceDisplay)
{
    struct Case {
        int type;
        double lower, upper;
        int alternative;
        int d, z;
    };
    // The outcome depends on the type, on whether the tolerances are equal, and on the mode. For
    // type 3, equal tolerances 0.1 and 0.1 give display 4, the unequal pair 0.1 and 0.2 gives 1,
    // and the same pair in the alternative mode gives 3.
    const Case cases[] = {{3, 0.1, 0.1, 0, 4, 0}, {3, 0.1, 0.2, 0, 1, 0}, {3, 0.1, 0.2, 1, 3, 0}, {5, 0.1, 0.2, 0, 4, 0},
                          {7, 0.1, 0.1, 0, 1, 0}, {9, 0, 0, 0, 1, 1},     {0, 0, 0, 0, -1, 0},    {13, 0, 0, 1, 4, 0},
                          {1, 0.1, 0.1, 1, 0, 0}, {4, 0.1, 0.3, 1, 5, 0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The flag is inverted here: the alternative mode is the one with
        // pmi_semantic_attr_mapping at 0.
        pmi_semantic_attr_mapping = c.alternative ? 0 : 1;
        record->appearance->first_value->tolerance_type = c.type;
        set_first_values(record, 10, c.lower, c.upper);
        add_text_block(record, {make_code_stxt(ascii_codes("10"))});
        fill_dimension();
        EXPECT_EQ(dim->findCall("setToleranceDisplay")->numbers[0], c.d) << c.type << " " << c.alternative;
        EXPECT_EQ(dim->findCall("setZeroToleranceDisplay")->numbers[0], c.z) << c.type;
    }
    // dim now belongs to the last row, type 4, so this check covers that row alone.
    EXPECT_EQ(dim->findCall("setBasic")->numbers[0], 0);
}

TEST_F(Dimensions, AtMostFourPrimaryTextsAndNoTextForDualSuffix)
{
    // Six blocks, T0 with text type 1 and T1 to T5 with type 4, go past the limit of four. Only
    // the number is checked, not which blocks were kept.
    for (int i = 0; i < 6; ++i) add_text_block(record, {make_code_stxt(ascii_codes("T" + std::to_string(i)))})->text_type = i == 0 ? 1 : 4;
    fill_dimension();
    EXPECT_EQ(count(dim, "addDimensionText"), 4);
    TearDown();
    SetUp();
    add_text_block(record, {make_code_stxt(ascii_codes("S"))})->text_type = 15;
    // Two strings in one block do not make two texts: the three blocks here yield one dimension
    // text and one dual text in total.
    add_text_block(record, {make_code_stxt(ascii_codes("10")), make_code_stxt(ascii_codes("mm"))})->text_type = 1;
    add_text_block(record, {make_code_stxt(ascii_codes("D"))})->text_type = 12;
    fill_dimension();
    EXPECT_EQ(count(dim, "addDimensionText"), 1);
    EXPECT_EQ(count(dim, "addDualDimensionText"), 1);
}

TEST_F(Dimensions, DualToleranceTexts)
{
    dimension2_value_format dual{};
    dimension2_value_format first{};
    first.decimal_separator = '.';
    // The precision and the zero suppression come from the dual format, but the separator comes
    // from the first one, as the comma case shows.
    dual.toler_precision = 3;
    dual.suppress_trailing_zeros = 'n';
    EXPECT_EQ(format_dual_tolerance(0.25, &dual, &first), "0.250");
    dual.suppress_trailing_zeros = 'y';
    EXPECT_EQ(format_dual_tolerance(0.25, &dual, &first), "0.25");
    dual.suppress_trailing_zeros = 'n';
    first.decimal_separator = ',';
    EXPECT_EQ(format_dual_tolerance(0.25, &dual, &first), "0,250");
}

TEST_F(Dimensions, LeadersFromTheExtensionLines)
{
    add_text_block(record, {make_code_stxt(ascii_codes("10"))});
    dimension2_graphic* line = add_graphic(record, 0, 0, {0, 5, 10, 5});
    // The extension lines below keep font 0 from calloc, so the line type 6 expected for the
    // leader comes from font 1 of this dimension line.
    line->line_density = 2;
    line->line_font = 1;
    line->colour = -1;
    add_graphic(record, 1, 0, {0, 0, 0, 6})->colour = -1;
    add_graphic(record, 1, 0, {10, 0, 10, 6})->colour = -1;
    add_graphic(record, 1, 0, {20, 0, 20, 6})->colour = -1;   // a third: no leader
    fill_dimension();
    EXPECT_EQ(dim->numLeaders(), 2);
    // The leading 1 is the leader index, so this is the second extension line; its start point
    // (10, 0) becomes the terminator, with z 0.
    EXPECT_EQ(dim->findCall("setLeaderTerminator")->numbers, (std::vector<double>{1, 10, 0, 0}));
    EXPECT_EQ(dim->findCall("setLeaderLineThickness")->numbers, (std::vector<double>{1, 1}));
    EXPECT_EQ(dim->findCall("setLeaderLineType")->numbers, (std::vector<double>{1, 6}));
    EXPECT_EQ(dim->findCall("setLeaderStubLength")->numbers, (std::vector<double>{1, 5}));
    EXPECT_EQ(dim->findCall("setLeaderExtensionLineGap")->numbers, (std::vector<double>{1, 2}));
}

TEST_F(Dimensions, SurfaceFinishTypeModifierTextsAndLay)
{
    record->dim_type = 14;
    record->sub_type = 12;
    std::vector<dimension2_stxt*> strings;
    // The place of a string in the block decides its role: the first one is read as the maximum
    // roughness and the sixth as the roughness spacing.
    for (const char* t : {"3.2", "1.6", "0.5", "W", "0.8", "S", "=X"}) strings.push_back(make_code_stxt(ascii_codes(t)));
    add_text_block(record, strings);
    put_pmi_surface_finish(part, block.items.data(), 1, 0, nullptr);
    EXPECT_EQ(finish->findCall("setType")->numbers[0], 1);
    EXPECT_EQ(finish->findCall("setModifier")->numbers[0], 1);
    EXPECT_EQ(finish->findCall("setAllAround")->numbers[0], 0);
    EXPECT_EQ(finish->findCall("setMaxRoughness")->texts[0], "3.2");
    EXPECT_EQ(finish->findCall("setRoughnessSpacing")->texts[0], "S");
    EXPECT_EQ(finish->findCall("setLay")->numbers[0], 0);
    EXPECT_EQ(finish->findCall("setStandard")->numbers[0], 2);
    EXPECT_EQ(finish->findCall("setZeroToleranceDisplay")->numbers[0], 3);
}

} // namespace
