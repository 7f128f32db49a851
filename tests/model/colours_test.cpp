/*
 * Checks the conversion of a colour system and value into red, green and blue fractions plus a
 * named code, and the storing of such a pair as an attribute of an entry. The conversion tests
 * share one helper that presets the outputs, so a value left alone can be told from black. System
 * 0 is compared with a literal table, system 1 with formulas and system 100 with packed bytes,
 * while system 2 serves as the unsupported case. The attribute test takes one entry through
 * missing, added, refused and replaced, then turns to an entry whose attribute holds another value
 * type.
 */
#include "model/colours.h"
#include "model/attributes.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Rgb { double r, g, b; int code; };

// The preset -9 lies outside the range 0 to 1 of a colour fraction, so it cannot be confused with
// a converted value.
Rgb convert(int system, int value)
{
    Rgb c{-9, -9, -9, 0};
    c.code = colour_to_rgb(system, value, &c.r, &c.g, &c.b);
    return c;
}

}  // namespace

TEST(ColourToRgb, IndexedPaletteTable)
{
    // Every entry of the indexed palette with its named code.
    const Rgb table[66] = {
        {0, 0, 0, -1},
        {1, 1, 1, 10}, {0, 0, 1, 13}, {1, 1, 1, 10}, {0.7451, 0.7451, 0.7451, 0}, {1, 0, 0, 11},
        {0, 0, 1, 13}, {0, 1, 0, 12}, {1, 0, 1, 0}, {1, 1, 0, 14}, {0, 1, 1, 0},
        {0.784, 0, 0, 0}, {0.569, 0, 0, 0}, {0, 0, 0.784, 0}, {0, 0, 0.569, 0}, {1, 0, 0.784, 0},
        {1, 0, 0.569, 0}, {0.784, 0, 1, 0}, {0.784, 0, 0.784, 0}, {0.784, 0, 0.569, 0}, {0.569, 0, 1, 0},
        {0.569, 0, 0.784, 0}, {0.569, 0, 0.569, 0}, {0.784, 1, 0, 0}, {0.569, 1, 0, 0}, {0, 1, 0.784, 0},
        {0, 1, 0.569, 0}, {1, 0.96, 0.7, 0}, {1, 1, 0.569, 0}, {0.784, 1, 1, 0}, {0.784, 1, 0.784, 0},
        {0.784, 1, 0.569, 0}, {0.569, 1, 1, 0}, {0.569, 1, 0.784, 0}, {0.569, 1, 0.569, 0}, {1, 0.784, 1, 0},
        {1, 0.784, 0.784, 0}, {1, 0.784, 0.569, 0}, {1, 0.784, 0, 0}, {0.784, 0.784, 1, 0}, {0.784, 0.784, 0.784, 0},
        {0.784, 0.784, 0.569, 0}, {0.784, 0.784, 0, 0}, {0.569, 0.784, 1, 0}, {0.569, 0.784, 0.784, 0},
        {0.569, 0.784, 0.569, 0}, {0.569, 0.784, 0, 0}, {0, 0.784, 1, 0}, {0, 0.784, 0.784, 0},
        {0, 0.784, 0.569, 0}, {0, 0.784, 0, 0}, {1, 0.569, 1, 0}, {1, 0.569, 0.784, 0}, {1, 0.569, 0.569, 0},
        {1, 0.569, 0, 0}, {0.784, 0.569, 1, 0}, {0.784, 0.569, 0.784, 0}, {0.784, 0.569, 0.569, 0},
        {0.784, 0.569, 0, 0}, {0.569, 0.569, 1, 0}, {0.569, 0.569, 0.784, 0}, {0.569, 0.569, 0, 0},
        {0, 0.569, 1, 0}, {0, 0.569, 0.784, 0}, {0, 0.569, 0.569, 0}, {0, 0.569, 0, 0},
    };
    // Exact comparison is meant here: palette entries are plain decimal constants, with no
    // arithmetic that could round them. The code belongs to the palette entry and not to the
    // colour alone: magenta at index 8 has code 0, while packed magenta has 15.
    for (int i = 0; i <= 65; ++i) {
        Rgb c = convert(0, i);
        EXPECT_EQ(c.code, table[i].code) << i;
        EXPECT_EQ(c.r, table[i].r) << i;
        EXPECT_EQ(c.g, table[i].g) << i;
        EXPECT_EQ(c.b, table[i].b) << i;
    }
    // 66 is the first index behind the palette. Outside values give black with code 0, whereas
    // index 0 gives black with code -1; untouched outputs would sum to -27.
    for (int outside : {66, 1000, -1}) {
        Rgb c = convert(0, outside);
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(c.r + c.g + c.b, 0.0);
    }
}

TEST(ColourToRgb, GradedPaletteClosedForms)
{
    // Seven ramps of 15 steps cover 6 to 110, then one of 7 steps and one of 8 follow. Index 8 is
    // step 3 of the first ramp, so r = g = 3/30 = 0.1 and b = 3/15 = 0.2; index 117 gives g = 7/8
    // and b = 7/20.
    for (int i = 6; i <= 125; ++i) {
        double r = 0, g = 0, b = 0;
        if (i <= 20) { r = g = (i - 5) / 30.0; b = (i - 5) / 15.0; }
        else if (i <= 35) r = (i - 20) / 15.0;
        else if (i <= 50) g = (i - 35) / 15.0;
        else if (i <= 65) b = (i - 50) / 15.0;
        else if (i <= 80) r = g = (i - 65) / 15.0;
        else if (i <= 95) r = b = (i - 80) / 15.0;
        else if (i <= 110) { g = (i - 95) / 30.0; b = (i - 95) / 15.0; }
        else if (i <= 117) { g = (i - 110) / 8.0; b = (i - 110) / 20.0; }
        else { r = g = (i - 117) / 24.0; b = (i - 117) / 8.0; }
        Rgb c = convert(1, i);
        EXPECT_EQ(c.code, 0) << i;
        // These values are computed, so a difference of a few last bits is allowed, unlike in the
        // indexed palette.
        EXPECT_DOUBLE_EQ(c.r, r) << i;
        EXPECT_DOUBLE_EQ(c.g, g) << i;
        EXPECT_DOUBLE_EQ(c.b, b) << i;
    }
    const Rgb primaries[6] = {{0, 0, 0, -1}, {1, 1, 1, 10}, {1, 0, 0, 11}, {0, 1, 0, 12}, {0, 0, 1, 13}, {1, 1, 0, 14}};
    for (int i = 0; i <= 5; ++i) {
        Rgb c = convert(1, i);
        EXPECT_EQ(c.code, primaries[i].code);
        EXPECT_EQ(c.r, primaries[i].r);
        EXPECT_EQ(c.b, primaries[i].b);
    }
    // Literal results for the end of the first ramp, 15/30 and 15/15, tie the formulas above to
    // fixed numbers.
    Rgb twenty = convert(1, 20);
    EXPECT_DOUBLE_EQ(twenty.r, 0.5);
    EXPECT_DOUBLE_EQ(twenty.b, 1.0);
    Rgb beyond = convert(1, 126);
    EXPECT_EQ(beyond.r + beyond.g + beyond.b, 0.0);
}

TEST(ColourToRgb, PackedValuesAndNamedCodes)
{
    struct Case { int r, g, b, code; };
    // A named code needs an exact match: 254, 0, 0 is nearly red and still gets 0. Black is 17
    // here, not -1 as in the palettes.
    const Case cases[] = {
        {255, 255, 255, 10}, {255, 0, 0, 11}, {0, 255, 0, 12}, {0, 0, 255, 13}, {255, 255, 0, 14},
        {255, 0, 255, 15}, {0, 255, 255, 16}, {0, 0, 0, 17}, {18, 52, 86, 0}, {254, 0, 0, 0},
    };
    for (const Case& k : cases) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 18, 52, 86 packs to
        // 0x123456.
        int packed = (k.r << 16) | (k.g << 8) | k.b;
        int r, g, b;
        unpack_rgb_colour(packed, &r, &g, &b);
        EXPECT_EQ(r, k.r);
        EXPECT_EQ(g, k.g);
        EXPECT_EQ(b, k.b);
        Rgb c = convert(100, packed);
        EXPECT_EQ(c.code, k.code);
        EXPECT_DOUBLE_EQ(c.r, k.r / 255.0);
        EXPECT_DOUBLE_EQ(c.g, k.g / 255.0);
        EXPECT_DOUBLE_EQ(c.b, k.b / 255.0);
    }
}

TEST(ColourToRgb, UnsupportedSystemWarns)
{
    ProgressCapture capture;
    Rgb c = convert(2, 5);
    // Index 0 of both palettes also returns -1, so only the untouched outputs and the warning mark
    // the system as unsupported.
    EXPECT_EQ(c.code, -1);
    EXPECT_EQ(c.r, -9);   // untouched
    EXPECT_NE(capture.text().find("Warning - colour system currently unsupported\n"), std::string::npos);
}

TEST(ColourAttribute, AddSetAndGet)
{
    gco_data items[2] = {};
    int system = -1, value = -1;
    EXPECT_EQ(get_colour_attribute(items, 0, &system, &value), -1);
    EXPECT_EQ(add_colour_attribute(items, 0, 100, 0xFF00FF), 0);
    // Adding never overwrites: a second COLOUR is refused with -2, while setting replaces the
    // value in place and the count stays at 1.
    EXPECT_EQ(add_colour_attribute(items, 0, 0, 3), -2);
    EXPECT_EQ(set_colour_attribute(items, 0, 0, 7), 0);
    EXPECT_EQ(get_colour_attribute(items, 0, &system, &value), 0);
    EXPECT_EQ(system, 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(items[0].attributes->count, 1);
    EXPECT_EQ(items[0].attributes->items[0].unknown_flag, ATTR_UNKNOWN);
    EXPECT_STREQ(items[0].attributes->items[0].name, "COLOUR");

    // A COLOUR of another value type is neither read nor overwritten, and blocks adding.
    add_double_attribute(items, 1, ATTR_KEY_COLOUR, "COLOUR", 3.0);
    EXPECT_EQ(add_colour_attribute(items, 1, 0, 1), -2);
    EXPECT_EQ(set_colour_attribute(items, 1, 0, 1), -2);
    EXPECT_EQ(get_colour_attribute(items, 1, &system, &value), -1);
    EXPECT_EQ(get_colour_attribute(items, -1, &system, &value), -1);
    // The entries are on the stack but their attribute blocks are allocated, so they are released
    // by hand.
    for (gco_data& e : items) free_attributes(&e.attributes);
}
