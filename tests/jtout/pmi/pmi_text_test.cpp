/*
 * Fixes the exact strings made from dimension2 text and values. The first tests take the
 * converters one at a time: GCO codes to display text and to PMI markup, UTF-8 to code points,
 * code points back to GCO codes, and numbers and colours to text. The DisplayText tests then go
 * through get_pmi_display_text, which puts a prefix chosen by dim_type ahead of the strings or of
 * the value with its tolerances. In the expected texts a backslash followed by w, n or u is two
 * plain characters, not an escape.
 */
#include "jtout/pmi/pmi_text.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "model/settings.h"
#include "platform/jtk/jtk_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// "<F" font byte ">" then the text.
std::string font(int n, const std::string& text) { return std::string("<F") + char(n) + ">" + text; }

std::string code_text(int code)
{
    // The longest text expected here, for code 145, is two font runs of five characters, so with
    // its terminator it fits.
    char buffer[16];
    gco_char_to_text(code, buffer);
    return buffer;
}

struct CodeTextCase {
    int code;
    std::string text;
};

TEST(GcoCharToText, CodesGiveTheirMarkup)
{
    // The font number in the markup is a raw byte: font(1, x) holds the byte 1 and not the digit.
    const CodeTextCase cases[] = {
        {65, "A"},
        {10, "\n"},
        {124, "!"},
        {125, "}"},
        {127, "\x7f"},
        {128, "?"},
        {130, font(1, "`")},
        {131, font(1, "|")},
        {132, font(1, "\\")},
        {133, font(9, "w")},
        {139, font(9, "x")},
        {144, font(9, "z")},
        {134, font(8, "c")},
        {149, font(8, "e")},
        {145, font(8, "s") + font(8, "r")},
        {150, font(9, "o")},
        {152, font(9, "c")},
        {164, font(9, "t")},
        {165, font(6, "D")},
        {167, "<c>" + font(9, "M")},
        {188, "<c>" + font(9, "U")},
        {173, font(9, "<s>S")},
        {187, "(c)"},
        {172, "?"},
        {186, "?"},
        {-126, font(1, "`")},   // a negative code is taken plus 256: 130
        {200, "?"},
        {5, "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(code_text(c.code), c.text) << "code " << c.code;
}

// A result of -1 means that the code is to be dropped, yet the buffer is still written: 31 leaves
// a "$" in it and 128 an empty string. Callers must go by the result and not by the text.
struct MarkupCase {
    int code;
    int result;
    std::string text;
};

TEST(GcoCharToPmiMarkup, CodesGiveMarkupOrAreDropped)
{
    const MarkupCase cases[] = {
        {31, -1, "$"},   {60, 0, "$<"},     {62, 0, "$>"},  {36, 0, "$$"},    {65, 0, "A"},
        {130, 0, "<$s>"}, {131, 0, "<O>"},  {132, 0, "<$t>"}, {135, 0, "<%CLINE>"}, {151, 0, "<&1>"},
        {163, 0, "<&13>"}, {164, 0, "<&15>"}, {165, 0, "<&14>"}, {171, 0, "<%PLUS>"}, {172, 0, "<%MINUS>"},
        {200, 0, "<+>"}, {128, -1, ""},    {166, -1, ""},   {177, 0, "\xb1"},  {201, -1, "$"},
        {255, -1, "$"},
    };
    // One buffer serves all cases, so the empty text expected for 128 also shows that a dropped
    // code overwrites what the case before left.
    char buffer[16];
    for (const auto& c : cases) {
        EXPECT_EQ(gco_char_to_pmi_markup(c.code, buffer), c.result) << "code " << c.code;
        EXPECT_EQ(std::string(buffer), c.text) << "code " << c.code;
    }
    const int saved = bsh;
    // With bsh set, code 201 is kept as its own byte 0xc9, where the table above has it dropped.
    // The global is restored for later tests.
    bsh = 1;
    EXPECT_EQ(gco_char_to_pmi_markup(201, buffer), 0);
    EXPECT_EQ(std::string(buffer), "\xc9");
    bsh = saved;
}

TEST(GcoCharsToPmiText, DroppedCodesAreLeftOut)
{
    // 131 gives "<O>", 49 and 48 give "10", and 60 gives its escaped form "$<"; 128 and 5 add
    // nothing, not even a "$".
    const int codes[] = {131, 49, 48, 128, 60, 5};
    EXPECT_EQ(gco_chars_to_pmi_text(codes, 6), "<O>10$<");
    const int dropped[] = {128, 3};
    EXPECT_EQ(gco_chars_to_pmi_text(dropped, 2), "");
}

TEST(MapUnicodeToGcoChar, TableAsciiAndUnknown)
{
    // Unknown code points such as 0x4E2D, and the line feed, become 150. The return value is 0 for
    // them too, so it does not tell a caller that the mapping failed.
    const int cases[][2] = {{65, 65}, {176, 130}, {8960, 131}, {177, 132}, {9013, 133}, {9633, 146},
                            {9418, 188}, {169, 187}, {126, 126}, {0x4E2D, 150}, {10, 150}};
    for (const auto& c : cases) {
        int code = 0;
        EXPECT_EQ(map_unicode_to_gco_char(c[0], &code), 0);
        EXPECT_EQ(code, c[1]) << "code point " << c[0];
    }
}

TEST(Utf8TextToUnicodeCodes, SequencesOfEachLength)
{
    std::vector<int> codes;
    // The two-byte sequence c2 b1 gives 2 x 64 + 49 = 177, and the three-byte sequence e2 8c 80
    // gives 2 x 4096 + 12 x 64 + 0 = 8960.
    utf8_text_to_unicode_codes("A\xc2\xb1\xe2\x8c\x80", &codes);
    EXPECT_EQ(codes, (std::vector<int>{65, 177, 8960}));
    // An invalid lead byte consumes three bytes.
    utf8_text_to_unicode_codes("\xf9xyZ", &codes);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1], 'Z');
    // A sequence cut short by the end of the text stops there.
    utf8_text_to_unicode_codes("a\xe2\x8c", &codes);
    // The unfinished sequence becomes the single code 9633 in place of a value built from the two
    // bytes present.
    EXPECT_EQ(codes, (std::vector<int>{'a', 9633}));
}

TEST(GetStxtUnicodeCodes, GreaterOrEqualBecomesTwoCodes)
{
    dimension2* d = create_dimension2(-2);
    // String 0 starts with the greater-or-equal sign in UTF-8, string 1 holds GCO codes and string
    // 2 is empty UTF-8 text.
    add_text_block(d, {make_utf8_stxt("\xe2\x89\xa5 5"), make_code_stxt({'x'}), make_utf8_stxt("")});
    std::vector<int> codes;
    EXPECT_EQ(get_stxt_unicode_codes(d, 0, 0, &codes), 0);
    EXPECT_EQ(codes, (std::vector<int>{'>', '=', ' ', '5'}));
    EXPECT_EQ(get_stxt_unicode_codes(d, 0, 1, &codes), 0);
    // A string of GCO codes is no error: the result is 0 and the codes of the call before are
    // cleared. The empty UTF-8 string and the index past the end give -1.
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(get_stxt_unicode_codes(d, 0, 2, &codes), -1);
    EXPECT_EQ(get_stxt_unicode_codes(d, 0, 3, &codes), -1);
    free_dimension2(&d);
}

TEST(FormatFixed, Decimals)
{
    EXPECT_EQ(format_fixed(10, 2), "10.00");
    EXPECT_EQ(format_fixed(-9.9, 2), "-9.90");
    EXPECT_EQ(format_fixed(0.25, 0), "0");
}

TEST(PmiColourTexts, BytesLowMiddleHigh)
{
    // The bytes 12 34 56 come out low byte first as 56 34 12, after a leading 00.
    EXPECT_EQ(format_pmi_colour(0x123456), "0x00563412");
    EXPECT_EQ(format_pmi_colour(0x0000FF), "0x00FF0000");
    // Two digits per byte, zero padded (never a blank).
    EXPECT_EQ(format_pmi_item_colour(0x010203), "0x030201");
    EXPECT_EQ(format_pmi_item_colour(0xFF0000), "0x0000ff");
}

// One dimension2 entry (and an optional partner) in a small entry array.
class DisplayText : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_units = units_factor;
        units_factor = 1.0;
        for (auto& h : headers) {
            std::memset(&h, 0, sizeof h);
            h.type = GCO_DIMENSION2;
        }
        for (int i = 0; i < 2; ++i) {
            // Zeroed entries have no attributes, so a record stands alone until link_partner is
            // called.
            std::memset(&entries[i], 0, sizeof entries[i]);
            entries[i].header = &headers[i];
            records[i] = create_dimension2(-2);
            entries[i].data = records[i];
        }
    }
    void TearDown() override
    {
        units_factor = saved_units;
        for (int i = 0; i < 2; ++i) free_dimension2(&records[i]);
        if (partner_attrs.items) {
            delete[] partner_attrs.items[0].values;
            delete[] partner_attrs.items;
        }
    }
    // Gives entry 0 an integer attribute whose value is the index of the partner entry: 1 picks
    // records[1], and -1 means no partner. The arrays made here are freed in TearDown.
    void link_partner(int value)
    {
        partner_attrs.count = 1;
        partner_attrs.items = new attribute[1]();
        attribute& a = partner_attrs.items[0];
        a.key = 30311;
        std::strcpy(a.name, "SEMANTIC_PMI");
        a.value_type = 'i';
        a.nvalues = 1;
        a.values = new attribute_value[1]();
        a.values[0].i = value;
        entries[0].attributes = &partner_attrs;
    }
    // The text passed in stands in the string before the call, which shows whether a kind appends
    // to it or replaces it.
    std::string display(const std::string& before = "")
    {
        JtkString text(before);
        get_pmi_display_text(entries, 0, &text);
        return text.str();
    }
    double saved_units = 1;
    entity_header headers[2];
    gco_data entries[2];
    dimension2* records[2];
    attributes partner_attrs{0, nullptr};
};

TEST_F(DisplayText, NoteLinesBreakOnceAndKeepMarkup)
{
    records[0]->dim_type = 9;
    add_text_block(records[0], {make_code_stxt(ascii_codes("AB"), 1), make_code_stxt({'C', 130}, 3)});
    EXPECT_EQ(display(), "TXT\\wAB\\nC" + font(1, "`"));
}

TEST_F(DisplayText, FirstStringBeyondLineOneStartsWithSeparator)
{
    records[0]->dim_type = 12;
    add_text_block(records[0], {make_code_stxt(ascii_codes("T1"), 2)});
    EXPECT_EQ(display(), "TGT\\w\\nT1");
}

TEST_F(DisplayText, DiameterWithEqualTolerances)
{
    records[0]->dim_type = 1;
    records[0]->appearance->first_value->tolerance_type = 1;
    records[0]->appearance->first_value->linear_precision = 2;
    set_first_values(records[0], 10, 0.1, 0.1);
    // The leading code 131 puts the diameter sign before the value. The digits of the string are
    // not used: "10.00" is the value 10 at precision 2.
    add_text_block(records[0], {make_code_stxt({131, '1', '0'})});
    EXPECT_EQ(display(), "DIM\\w" + font(1, "|") + "10.00\\w" + font(1, "\\") + "0.10");
}

TEST_F(DisplayText, StackedLimitsWithoutValueText)
{
    records[0]->dim_type = 1;
    records[0]->appearance->first_value->tolerance_type = 6;
    records[0]->appearance->first_value->linear_precision = 2;
    set_first_values(records[0], 10, 0.1, 0.1);
    add_text_block(records[0], {make_code_stxt({131, '1', '0'})});
    EXPECT_EQ(display(), "DIM\\w" + font(1, "|") + "\\u10.10\\n-9.90\\u");
}

TEST_F(DisplayText, UnequalTolerancesCarrySigns)
{
    struct Case {
        int type;
        std::string tail;
    };
    // t = 2 (not stacked): first = upper with "+", second = lower with "-".
    // t = 4 (stacked): first = lower with "-", second = upper with "+".
    const Case cases[] = {{2, "20.0\\w+0.2\\w-0.1"}, {4, "20.0\\u-0.1\\n+0.2\\u"}, {3, "20.0\\u+0.2\\n-0.1\\u"}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        records[0]->dim_type = 0;
        records[0]->appearance->first_value->tolerance_type = c.type;
        records[0]->appearance->first_value->linear_precision = 1;
        // The arguments after the record are the value, the lower and the upper tolerance. No text
        // block is added, so the value follows the prefix directly.
        set_first_values(records[0], 20, -0.1, 0.2);
        EXPECT_EQ(display(), "DIM\\w" + c.tail) << "tolerance type " << c.type;
    }
}

TEST_F(DisplayText, DegreeFollowsTheValue)
{
    records[0]->dim_type = 2;
    records[0]->appearance->first_value->tolerance_type = 1;
    records[0]->appearance->first_value->linear_precision = 0;
    set_first_values(records[0], 45, 0, 0);
    // Code 130 stands after the digits here, so its sign follows the value, whereas the diameter
    // sign in the tests above comes before it.
    add_text_block(records[0], {make_code_stxt({'4', '5', 130})});
    EXPECT_EQ(display(), "DIM\\w45" + font(1, "`") + "\\w" + font(1, "\\") + "0");
}

TEST_F(DisplayText, DatumSurfaceFinishAndWeld)
{
    records[0]->dim_type = 11;
    // For a datum only the low byte of a code counts, so 0x142 is read as 0x42, the letter B, and
    // the strings are joined without a separator.
    add_text_block(records[0], {make_code_stxt({'A'}), make_code_stxt({0x142})});
    EXPECT_EQ(display(), "DTM\\wAB");

    records[0]->dim_type = 14;
    records[0]->sub_type = 12;
    // The same two strings are now split by a separator and 0x142 becomes "?". The letters after
    // SRF follow from sub_type, and the text is added after the "X" already there.
    EXPECT_EQ(display("X"), "XSRFMRRN\\wA\\w?");
    records[0]->sub_type = 23;
    EXPECT_EQ(display(), "SRFNMRA\\wA\\w?");
    records[0]->sub_type = 5;
    EXPECT_EQ(display(), "SRFAPAA\\wA\\w?");

    records[0]->dim_type = 15;
    // Kinds 15 and 26 write only the prefix, although the record still has its strings.
    EXPECT_EQ(display("pre"), "preWLD");
    records[0]->dim_type = 26;
    EXPECT_EQ(display(), "WLD");
    records[0]->dim_type = 30;
    // Kind 30 replaces the earlier text, unlike kinds 14 and 15, which append to it.
    EXPECT_EQ(display("pre"), "TXT\\wA\\w?");
}

TEST_F(DisplayText, SemanticPartnerGivesTheText)
{
    records[0]->dim_type = 9;
    add_text_block(records[0], {make_code_stxt(ascii_codes("own"))});
    add_text_block(records[1], {make_code_stxt(ascii_codes("partner"))});
    link_partner(1);
    EXPECT_EQ(display(), "TXT\\wpartner");
    // With the index at -1 the record falls back to its own string.
    partner_attrs.items[0].values[0].i = -1;
    EXPECT_EQ(display(), "TXT\\wown");
}

TEST_F(DisplayText, Utf8StringsAreMapped)
{
    records[0]->dim_type = 10;
    // The literal is split after \x80 because the digit 5 would otherwise be read as part of the
    // hex escape. The less-or-equal sign comes out as the two characters "<=".
    add_text_block(records[0], {make_utf8_stxt("\xe2\x8c\x80" "5 \xe2\x89\xa4")});
    EXPECT_EQ(display(), "FCF\\w" + font(1, "|") + "5 <=");
}

} // namespace
