/*
 * Checks the helpers that PMI writers share: finding an entity on a part, choosing units and
 * outlines, and reading the font name and numeric text out of a dimension. The tests build the
 * dimension data by hand, run one helper, and read back either its result or the calls recorded on
 * the entity. Units and outlines also depend on the globals units_factor and semantic_pmi, which
 * the fixture saves and restores around its tests.
 */
#include "jtout/pmi/pmi_annotation_helpers.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

namespace {

class Helpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        saved_units = units_factor;
        saved_semantic = semantic_pmi;
    }
    void TearDown() override
    {
        units_factor = saved_units;
        semantic_pmi = saved_semantic;
        // The part's reference is dropped while the factory still exists, the reverse of the order
        // in SetUp.
        part->unref();
        JtkEntityFactory::fini();
    }
    JtkPart* part = nullptr;
    double saved_units = 1;
    int saved_semantic = 0;
};

TEST_F(Helpers, FindsTheLastEntityOfTheType)
{
    EXPECT_EQ(find_pmi_entity_of_type(part, 136), nullptr);
    JtkPMIEntity* a = JtkEntityFactory::createPMI(136, part);
    JtkEntityFactory::createPMI(124, part);
    // Two entities of type 136 now stand around one of type 124, so a search that stopped at the
    // first match would return a.
    JtkPMIEntity* c = JtkEntityFactory::createPMI(136, part);
    EXPECT_EQ(find_pmi_entity_of_type(part, 136), c);
    (void)a;
    pmi_filler filler;
    init_pmi_filler(&filler, part, 124);
    EXPECT_EQ(filler.part, part);
    ASSERT_NE(filler.entity, nullptr);
    EXPECT_EQ(filler.entity->getPMIType(), 124);
    // The part has no entity of type 127, so the second call must replace the entity left by the
    // first with null.
    init_pmi_filler(&filler, part, 127);
    EXPECT_EQ(filler.entity, nullptr);
}

TEST_F(Helpers, UnitsFromTheValueFormatOrThePartUnits)
{
    struct Case {
        const char* units;
        double factor;
        int code;   // -1: not set
    };
    // A unit text wins over the factor: 25.4 gives code 1 with "MM" but code 2 with an empty text.
    // The last row has neither a known text nor a known factor, so no setUnits call is expected.
    const Case cases[] = {{"MM", 25.4, 1}, {"IN", 1, 2}, {"", 25.4, 2}, {"", 1000, 0}, {"", 1, 1}, {"mm", 10, -1}};
    for (const auto& c : cases) {
        // A new dimension for each row keeps findCall from seeing a call recorded for an earlier
        // row.
        auto* dim = static_cast<JtkPMIDimension*>(JtkEntityFactory::createPMI(124, part));
        dimension2* d = create_dimension2(-2);
        std::strcpy(d->appearance->first_value->units, c.units);
        d->appearance->first_value->decimal_separator = ',';
        units_factor = c.factor;
        testing::internal::CaptureStdout();
        set_pmi_units(dim, d);
        testing::internal::GetCapturedStdout();
        const JtkPMICall* call = dim->findCall("setUnits");
        if (c.code < 0) {
            EXPECT_EQ(call, nullptr) << c.factor;
        } else {
            ASSERT_NE(call, nullptr) << c.units << " " << c.factor;
            EXPECT_EQ(call->numbers, (std::vector<double>{(double)c.code}));
            EXPECT_EQ(call->vis, 0);
        }
        // The separator is checked for the row without units too, so it must be written
        // independently of them.
        EXPECT_EQ(dim->findCall("setCommaAsDecimal")->numbers, (std::vector<double>{1}));
        free_dimension2(&d);
    }
}

TEST_F(Helpers, OutlineTypesAndTheirStyle)
{
    struct Case {
        int frame, semantic, type, vis;
    };
    // Frame type 0 still produces an outline (type 11), while 20 and -1 produce none.
    const Case cases[] = {{0, 1, 11, 0}, {9, 1, 1, 1}, {7, 0, 2, 0}, {16, 0, 20, 1}, {19, 1, 5, 1}, {20, 1, -1, 0},
                          {-1, 1, -1, 0}};
    auto* note = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(136, part));
    for (const auto& c : cases) {
        JtkPMIText* text = note->addText();
        Gco_char_block2* block = create_dimension2_text(0);
        block->frame = static_cast<dimension2_frame*>(std::calloc(1, sizeof(dimension2_frame)));
        block->frame->type = c.frame;
        semantic_pmi = c.semantic;
        put_pmi_text_outline(text, block);
        free_dimension2_text(&block);
        if (c.type < 0) {
            EXPECT_EQ(text->numOutlines(), 0) << "frame " << c.frame;
            continue;
        }
        ASSERT_EQ(text->numOutlines(), 1) << "frame " << c.frame;
        const JtkPMIOutline* outline = text->getOutline(0);
        EXPECT_EQ(outline->findCall("setType")->numbers, (std::vector<double>{(double)c.type}));
        EXPECT_EQ(outline->findCall("setType")->vis, c.vis);
        const JtkPMICall* colour = outline->findCall("setColour");
        // Colour depends on semantic_pmi: frame 9 runs with it on and gets red, frame 7 runs with
        // it off and must have no setColour call.
        if (c.semantic) {
            ASSERT_NE(colour, nullptr);
            EXPECT_EQ(colour->texts, (std::vector<std::string>{"0x00FF0000"}));
            EXPECT_EQ(outline->findCall("setWidth")->numbers, (std::vector<double>{1, 10}));
        } else {
            EXPECT_EQ(colour, nullptr);
        }
    }
}

TEST(FontName, FirstStringOrBlockfont)
{
    dimension2* d = create_dimension2(-2);
    EXPECT_EQ(get_pmi_font_name(d), "blockfont");
    dimension2_stxt* s = make_code_stxt({'A'});
    std::strcpy(s->params.font_name, "ISO3098");
    add_text_block(d, {s});
    EXPECT_EQ(get_pmi_font_name(d), "ISO3098");
    free_dimension2(&d);
}

TEST(ValueText, NumbersFromCodes)
{
    dimension2* d = create_dimension2(-2);
    Gco_char_block2* simple = add_text_block(d, {make_code_stxt({'7'})});
    simple->text_type = 0;
    // Code 131 leaves nothing in the text and the comma becomes a point, so the first string reads
    // "12.5".
    Gco_char_block2* value = add_text_block(d, {make_code_stxt({'1', '2', ',', '5', 131}), make_code_stxt({'R', '5'})});
    value->text_type = 1;
    int numeric = -1;
    EXPECT_EQ(get_dimension2_value_text(d, 1, 0, &numeric), "12.5");
    EXPECT_EQ(numeric, 1);
    // String 1 of block 1 is returned although it is no number; the numeric flag is what tells the
    // caller so.
    EXPECT_EQ(get_dimension2_value_text(d, 1, 1, &numeric), "R5");
    EXPECT_EQ(numeric, 0);
    // All blocks: the value block's last numeric string wins over the simple block.
    EXPECT_EQ(get_dimension2_value_text(d, -1, -1, &numeric), "12.5");
    EXPECT_EQ(numeric, 1);
    // With text type 3 the block no longer counts as a value, so the search falls back to the
    // simple block's "7".
    value->text_type = 3;
    EXPECT_EQ(get_dimension2_value_text(d, -1, -1, &numeric), "7");
    free_dimension2(&d);
    dimension2* none = create_dimension2(-2);
    add_text_block(none, {make_code_stxt({'S', 131, 'x'})});
    // Without a numeric string the result is "0.0" with the flag at 0, which separates it from a
    // real zero.
    EXPECT_EQ(get_dimension2_value_text(none, -1, -1, &numeric), "0.0");
    EXPECT_EQ(numeric, 0);
    free_dimension2(&none);
}

} // namespace
