// Leaders and text properties of annotations, checked call by call in the toolkit's model.
#include "jtout/pmi/pmi_annotation_helpers.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/attributes.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Calls put_pmi_leaders and set_pmi_text_properties directly on a note and a dimension2 record and
// checks what they record on the note. No block is needed, as both functions take the record
// itself. SetUp builds an empty record with dim_type 9; a test adds a text block first, since
// without a string nothing is written, then leader lines as graphics of type 2 and, where needed,
// a terminator symbol or an attribute list. Loops over cases call TearDown and SetUp, so that
// calls from one case do not show up in the next.
class Leaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        note = dynamic_cast<JtkPMINote*>(JtkEntityFactory::createPMI(136, part));
        record = create_dimension2(DIM2_CREATE_DEFAULT);
        record->dim_type = 9;
        saved_semantic = semantic_pmi;
    }
    void TearDown() override
    {
        semantic_pmi = saved_semantic;
        free_dimension2(&record);
        part->unref();
        JtkEntityFactory::fini();
    }
    // The calls of that name in order.
    std::vector<JtkPMICall> calls(const char* op) const
    {
        std::vector<JtkPMICall> out;
        for (const auto& c : note->calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    JtkPart* part = nullptr;
    JtkPMINote* note = nullptr;
    dimension2* record = nullptr;
    int saved_semantic = 0;
};

TEST_F(Leaders, NoTextBlockOrStringSetsNothing)
{
    put_pmi_leaders(note, record);
    set_pmi_text_properties(note, record, nullptr);
    EXPECT_TRUE(note->calls().empty());
    // A block without strings counts as no text, so even the attachment type is left out. With a
    // string but no leader line it would be written as 8.
    add_text_block(record, {});
    put_pmi_leaders(note, record);
    EXPECT_TRUE(note->calls().empty());
}

TEST_F(Leaders, OneLeaderLineGivesOneLeaderWithStubZero)
{
    Gco_char_block2* block = add_text_block(record, {make_code_stxt(ascii_codes("A"))});
    block->origin[2] = 2;
    // The start point (1, 2) of the line becomes the terminator, and its z is taken from the block
    // origin, which gives leader 0 at (1, 2, 2).
    dimension2_graphic* g = add_graphic(record, 2, 0, {1, 2, 7, 8});
    g->colour = -1;
    g->line_density = 2;
    g->line_font = 2;
    put_pmi_leaders(note, record);
    EXPECT_EQ(note->numLeaders(), 1);
    ASSERT_NE(note->findCall("setLeaderTerminator"), nullptr);
    EXPECT_EQ(note->findCall("setLeaderTerminator")->numbers, (std::vector<double>{0, 1, 2, 2}));
    EXPECT_EQ(note->findCall("setLeaderColour"), nullptr);   // negative colour
    // The thickness is one less than the density, 2 giving 1, and the line type follows the font
    // table, where font 2 gives 5.
    EXPECT_EQ(note->findCall("setLeaderLineThickness")->numbers[1], 1);
    EXPECT_EQ(note->findCall("setLeaderLineType")->numbers[1], 5);
    // The record has no terminator symbol, so this angle and the length 3.5 are the defaults.
    EXPECT_NEAR(note->findCall("setLeaderArrowAngle")->numbers[1], 0.5235867, 1e-12);
    EXPECT_EQ(note->findCall("setLeaderArrowLength")->numbers[1], 3.5);
    EXPECT_EQ(note->findCall("setLeaderStubLength")->numbers, (std::vector<double>{0, 0}));
    EXPECT_EQ(note->findCall("setAttachmentType")->numbers[0], 3);
    // Text x (0 + 0 + width 0 / 2) is not right of the leader's end x 7: direction 1.
    EXPECT_EQ(note->findCall("setLeaderStubDirection")->numbers, (std::vector<double>{0, 1}));
}

TEST_F(Leaders, ThreeLinesMakeTwoLeadersAndTheThirdIsTheStubOfLeaderZero)
{
    dimension2_stxt* s = make_code_stxt(ascii_codes("A"));
    s->params.width = 40;
    add_text_block(record, {s});
    add_graphic(record, 2, 0, {0, 0, 1, 1});
    add_graphic(record, 2, 0, {5, 5, 6, 6});
    // The third line adds no leader of its own. Its length, from the steps 3 and 4 the root of 9 +
    // 16 = 5, becomes the stub length of leader 0.
    add_graphic(record, 2, 0, {10, 0, 13, 4});   // length 5
    add_graphic(record, 1, 0, {0, 0, 100, 0});   // an extension line: not a leader
    put_pmi_leaders(note, record);
    EXPECT_EQ(note->numLeaders(), 2);
    const auto stubs = calls("setLeaderStubLength");
    ASSERT_EQ(stubs.size(), 1u);
    EXPECT_EQ(stubs[0].numbers[0], 0);
    EXPECT_DOUBLE_EQ(stubs[0].numbers[1], 5);
    // Text x 20 lies right of the last leader's end x 13: direction 0.
    EXPECT_EQ(note->findCall("setLeaderStubDirection")->numbers, (std::vector<double>{0, 0}));
}

TEST_F(Leaders, NoLeaderLineGivesAttachmentEight)
{
    add_text_block(record, {make_code_stxt(ascii_codes("A"))});
    // A graphic of type 0 is not a leader line, so the record counts as having none, and the
    // attachment type becomes 8 instead of the 3 given with a leader.
    add_graphic(record, 0, 0, {0, 0, 1, 1});
    put_pmi_leaders(note, record);
    EXPECT_EQ(note->numLeaders(), 0);
    EXPECT_EQ(note->findCall("setAttachmentType")->numbers[0], 8);
}

TEST_F(Leaders, ArrowsFromTheTerminatorSymbols)
{
    struct Case {
        int type, sub_type, arrow;   // arrow -1: no call
    };
    // The arrow depends on type and sub_type together: type 1 gives 1, 0 or 2 for the sub types 1,
    // 2 and 3. For sub type 7 no arrow type is written, but the angle, length and style calls are
    // still expected.
    const Case cases[] = {{5, 0, 19}, {1, 1, 1}, {1, 2, 0}, {1, 3, 2}, {1, 7, -1}, {2, 0, 3}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        add_text_block(record, {make_code_stxt(ascii_codes("A"))});
        add_graphic(record, 2, 0, {0, 0, 1, 1});
        add_graphic(record, 2, 0, {0, 0, 2, 2});
        // This third line makes the stub, so there are two leaders for a single symbol. Leader 0
        // gets the symbol and leader 1 shows the defaults.
        add_graphic(record, 2, 0, {0, 0, 3, 3});
        record->nsymbols = 1;
        record->term_symbols = static_cast<dimension2_symbol**>(std::calloc(1, sizeof(dimension2_symbol*)));
        // Zeroed memory, so that fields not set below start at 0.
        auto* sym = static_cast<dimension2_symbol*>(std::calloc(1, sizeof(dimension2_symbol)));
        record->term_symbols[0] = sym;
        sym->type = c.type;
        sym->sub_type = c.sub_type;
        sym->length = 4;
        sym->diam = 2;
        sym->symbol_in = 1;
        sym->colour = 0x0000FF;
        sym->line_font = 4;
        sym->line_density = 3;
        put_pmi_leaders(note, record);
        const auto types = calls("setLeaderArrowType");
        if (c.arrow < 0) {
            EXPECT_TRUE(types.empty());
        } else {
            ASSERT_EQ(types.size(), 1u);
            EXPECT_EQ(types[0].numbers, (std::vector<double>{0, (double)c.arrow}));
        }
        const auto angles = calls("setLeaderArrowAngle");
        ASSERT_EQ(angles.size(), 2u);   // both leaders
        // The opening angle is twice the angle whose tangent is half the diameter over the length:
        // 1 / 4 here, the same as 2 / 8, so about 0.49 radians.
        EXPECT_DOUBLE_EQ(angles[0].numbers[1], 2 * std::atan2(2.0, 8.0));
        EXPECT_EQ(calls("setLeaderArrowLength")[0].numbers[1], 4);
        EXPECT_NEAR(angles[1].numbers[1], 0.5235867, 1e-12);   // leader 1 has no symbol
        EXPECT_EQ(note->findCall("setLeaderArrowPlacement")->numbers, (std::vector<double>{0, 0}));
        // The symbol's own style is used, by the same rules as for lines: font 4 gives line type 7
        // and density 3 gives thickness 2.
        EXPECT_EQ(note->findCall("setLeaderArrowLineType")->numbers[1], 7);
        EXPECT_EQ(note->findCall("setLeaderArrowLineThickness")->numbers[1], 2);
        ASSERT_EQ(note->findCall("setLeaderArrowColour")->texts.size(), 1u);
        // Only the prefix is compared, so this does not fix the order of the colour digits that
        // follow.
        EXPECT_EQ(note->findCall("setLeaderArrowColour")->texts[0].substr(0, 4), "0x00");
    }
}

TEST_F(Leaders, LineTypesOfTheLineFonts)
{
    // Fonts -1, 0 and 8 share line type 0, fonts 1 to 7 each have their own, and 9 lies outside
    // the table and gives -1.
    const int fonts[][2] = {{-1, 0}, {0, 0}, {8, 0}, {1, 6}, {2, 5}, {3, 4}, {4, 7}, {5, 2}, {6, 1}, {7, 3}, {9, -1}};
    for (const auto& f : fonts) EXPECT_EQ(pmi_line_type_of_font(f[0]), f[1]) << f[0];
}

TEST_F(Leaders, TextPropertiesOfTheFirstString)
{
    // The expected numbers follow from these fields: the aspect is height over width, 5 / 4 =
    // 1.25, the line factor is 1 + 0.5 and the space factor 1 + 0.25. Density 3 gives thickness 2.
    dimension2_stxt* s = make_code_stxt(ascii_codes("A"));
    s->params.height = 5;
    s->params.width = 4;
    s->params.line_spacing = 0.5;
    s->params.inter_char_spacing = 0.25;
    s->params.text_density = 3;
    s->params.colour = 0;
    s->origin[0] = 1;
    s->origin[1] = 2;
    Gco_char_block2* block = add_text_block(record, {s});
    block->origin[0] = 10;
    block->origin[1] = 20;
    block->origin[2] = 3;
    block->params.justification = 'r';
    // Without an attribute list the text direction falls back to the x axis and no visual frame is
    // written.
    set_pmi_text_properties(note, record, nullptr);
    EXPECT_EQ(note->findCall("setTextAspect")->numbers[0], 1.25);
    EXPECT_EQ(note->findCall("setTextHeight")->numbers[0], 5);
    EXPECT_EQ(note->findCall("setLineFactor")->numbers[0], 1.5);
    EXPECT_EQ(note->findCall("setSpaceFactor")->numbers[0], 1.25);
    EXPECT_EQ(note->findCall("setTextColour")->texts[0], "0x00000000");
    EXPECT_EQ(note->findCall("setTextColour")->vis, 0);
    EXPECT_EQ(note->findCall("setTextThickness")->numbers[0], 2);
    EXPECT_EQ(note->findCall("setJustification")->numbers[0], 0);
    // A note keeps the block origin: (10 + 1, 20 + 2, 3).
    EXPECT_EQ(note->findCall("setTextOrigin")->numbers, (std::vector<double>{11, 22, 3}));
    EXPECT_EQ(note->findCall("setTextDirection")->numbers, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(note->findCall("setVisualFrame"), nullptr);

    // A datum target: block origin dropped, factors 1.
    TearDown();
    SetUp();
    record->dim_type = 12;
    dimension2_stxt* t = make_code_stxt(ascii_codes("A"));
    t->origin[0] = 1;
    t->params.line_spacing = 0.5;
    // block must be assigned again, because the block it pointed to went away with the first
    // record in TearDown.
    block = add_text_block(record, {t});
    block->origin[0] = 10;
    set_pmi_text_properties(note, record, nullptr);
    EXPECT_EQ(note->findCall("setLineFactor")->numbers[0], 1);
    EXPECT_EQ(note->findCall("setSpaceFactor")->numbers[0], 1);
    EXPECT_EQ(note->findCall("setTextOrigin")->numbers, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(note->findCall("setTextAspect"), nullptr);   // no width: no aspect
}

TEST_F(Leaders, TextDirectionFromTheFrameAttribute)
{
    struct Case {
        double angle;
        double dx, dy;
    };
    // An angle of 0 is kept as the direction (1, 0), while 0.5 is expected turned by half a
    // circle, so both components come out negative, about (-0.88, -0.48).
    const Case cases[] = {{0, 1, 0}, {0.5, std::cos(0.5 + M_PI), std::sin(0.5 + M_PI)}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        add_text_block(record, {make_code_stxt(ascii_codes("A"))});
        // The third and fourth values hold the direction. The first two and the last two are the
        // points (0, 0) and (4, 2), whose half difference moves the text origin.
        double values[8] = {0, 0, std::cos(c.angle), std::sin(c.angle), 0, 1, 4, 2};
        attributes list{};
        attribute a{};
        a.key = 444445;
        a.value_type = 'd';
        a.nvalues = 8;
        // The values, the attribute and the list live on the stack and are not attached to the
        // record, so they only have to last until the call below returns and TearDown does not
        // free them.
        attribute_value v[8];
        for (int i = 0; i < 8; ++i) v[i].d = values[i];
        a.values = v;
        list.count = 1;
        list.items = &a;
        set_pmi_text_properties(note, record, &list);
        const JtkPMICall* d = note->findCall("setTextDirection");
        ASSERT_NE(d, nullptr);
        EXPECT_NEAR(d->numbers[0], c.dx, 1e-12);
        EXPECT_NEAR(d->numbers[1], c.dy, 1e-12);
        // Offset half of (a7 - a1, a8 - a2) = (2, 1).
        EXPECT_EQ(note->findCall("setTextOrigin")->numbers, (std::vector<double>{2, 1, 0}));
    }
}

} // namespace
