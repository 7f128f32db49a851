/*
 * Checks how text blocks of a dimension2 are turned into PMI notes, datum feature symbols and
 * datum targets. Each test builds a dimension2, places it in a one-entry table, creates the PMI
 * entity in the part and then calls the matching put function. The result is read back from the
 * setter calls the toolkit entity recorded. The entity has to exist before the put function runs,
 * because that function fills an entity and does not create one. The fixture holds the part and
 * fixes the global settings the fillers depend on.
 */
#include "jtout/pmi/pmi_notes.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

namespace {

class Fillers : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        // The old values are taken before the fixed ones are set, so TearDown can restore what
        // other tests expect.
        saved_extended = extended_pmi;
        saved_semantic = semantic_pmi;
        saved_units = units_factor;
        extended_pmi = 1;
        semantic_pmi = 0;
        units_factor = 1;
    }
    void TearDown() override
    {
        extended_pmi = saved_extended;
        semantic_pmi = saved_semantic;
        units_factor = saved_units;
        part->unref();
        JtkEntityFactory::fini();
    }
    JtkPart* part = nullptr;
    int saved_extended = 1, saved_semantic = 0;
    double saved_units = 1;
};

TEST_F(Fillers, NoteItemsBreakBetweenLines)
{
    pmi_test_block b(1);
    dimension2* d = create_dimension2(-2);
    d->dim_type = 9;
    dimension2_stxt* first = make_code_stxt(ascii_codes("AB"), 1);
    first->params.colour = 0x0A0B0C;
    first->params.height = 3.5;
    // The first two texts share the number 1 and the third has 2, so the items cover a change of
    // line as well as a change of text within one.
    add_text_block(d, {first, make_code_stxt(ascii_codes("C<"), 1), make_code_stxt({131, '5'}, 2)});
    b.set(0, 37, d);
    auto* note = static_cast<JtkPMINote*>(JtkEntityFactory::createPMI(136, part));
    note->setId(3);
    // The counter equals the note's own id, so a return value of 3 shows that filling the note
    // used up no further id.
    pmi_id_counter = 3;
    EXPECT_EQ(put_pmi_note(part, b.items.data(), 0, 0, nullptr), 3);
    // Two texts: the items, then an empty one (the last recorded text is slot 1).
    ASSERT_NE(note->findCall("addText"), nullptr);
    EXPECT_EQ(note->findCall("addText")->numbers, (std::vector<double>{1}));
    EXPECT_EQ(note->findCall("setIdentifier")->texts, (std::vector<std::string>{"note identifier"}));
    EXPECT_EQ(note->findCall("setRevision")->texts, (std::vector<std::string>{"note revision ..."}));
    EXPECT_EQ(note->findCall("setFont")->texts, (std::vector<std::string>{""}));
}

TEST_F(Fillers, DatumFeatureSymbolTakesTheLastLabel)
{
    pmi_test_block b(1);
    dimension2* d = create_dimension2(-2);
    d->dim_type = 11;
    // The last text holds just the code 128 and does not count as a label, so B, the last one that
    // does, replaces A.
    add_text_block(d, {make_code_stxt({'A'}), make_code_stxt({'B'}), make_code_stxt({128})});
    b.set(0, 37, d);
    auto* symbol = static_cast<JtkPMIDatumFeatureSymbol*>(JtkEntityFactory::createPMI(128, part));
    put_pmi_datum_feature_symbol(part, b.items.data(), 0, 0, nullptr);
    EXPECT_EQ(symbol->findCall("setLabel")->texts, (std::vector<std::string>{"B"}));
    EXPECT_EQ(symbol->findCall("setIndividuallyApplied")->numbers, (std::vector<double>{1}));
}

TEST_F(Fillers, DatumTargetLabelIndexAndSize)
{
    // A negative diameter means that setDiameter must not be called.
    struct Case {
        std::vector<int> label, size;
        std::string expect_label;
        int index, type;
        double diameter;
    };
    // The label is the first letter and the index is made of the digits, even when letters stand
    // between them: A1B2 gives A and 12. Without digits the index is 0. A size starting with code
    // 131 gives type 3 and a diameter, 10 here; other sizes give type 4 and no diameter.
    const Case cases[] = {
        {ascii_codes("A12"), {131, '1', '0'}, "A", 12, 3, 10},
        {ascii_codes("A1B2"), ascii_codes("10 x 20"), "A", 12, 4, -1},
        {ascii_codes("B"), ascii_codes("5"), "B", 0, 4, -1},
    };
    for (const auto& c : cases) {
        pmi_test_block b(1);
        dimension2* d = create_dimension2(-2);
        d->dim_type = 12;
        add_text_block(d, {make_code_stxt(c.size, 1), make_code_stxt(c.label, 2)});
        b.set(0, 37, d);
        // Each case adds another target to the same part, and the checks read the one just
        // created.
        auto* target = static_cast<JtkPMIDatumTarget*>(JtkEntityFactory::createPMI(129, part));
        put_pmi_datum_target(part, b.items.data(), 0, 0, nullptr);
        EXPECT_EQ(target->findCall("setLabel")->texts, (std::vector<std::string>{c.expect_label}));
        EXPECT_EQ(target->findCall("setIndex")->numbers, (std::vector<double>{(double)c.index}));
        EXPECT_EQ(target->findCall("setType")->numbers, (std::vector<double>{(double)c.type}));
        if (c.diameter >= 0) {
            ASSERT_NE(target->findCall("setDiameter"), nullptr);
            EXPECT_EQ(target->findCall("setDiameter")->numbers, (std::vector<double>{c.diameter}));
        } else {
            EXPECT_EQ(target->findCall("setDiameter"), nullptr);
        }
    }
}

TEST_F(Fillers, NothingToFillWithoutTheEntity)
{
    pmi_test_block b(1);
    dimension2* d = create_dimension2(-2);
    d->dim_type = 12;
    add_text_block(d, {make_code_stxt({'A'}, 2)});
    b.set(0, 37, d);
    // With no entity in the part, the counter must come back unchanged and no entity may appear.
    pmi_id_counter = 9;
    EXPECT_EQ(put_pmi_datum_target(part, b.items.data(), 0, 0, nullptr), 9);
    EXPECT_EQ(part->numPMI(), 0);
}

} // namespace
