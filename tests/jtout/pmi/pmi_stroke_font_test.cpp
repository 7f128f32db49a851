// The built-in stroke font: its layout and the stroking of one glyph into a PMI entity's lists.
#include "jtout/pmi/pmi_stroke_font.h"

#include "model/generic_containers.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fonts 1 to 9 hold 96 glyphs each, for codes 32 to 127, stored one font after another. The index
// is (font - 1) * 96 + code - 32: 'A' in font 1 gives 65 - 32 = 33, and the last glyph is 863, so
// 864 is the first index refused.
TEST(StrokeFont, LayoutOfTheNineFonts)
{
    EXPECT_EQ(stroke_glyph_index(1, 32), 0);
    EXPECT_EQ(stroke_glyph_index(1, 'A'), 33);
    EXPECT_EQ(stroke_glyph_index(9, 127), 8 * 96 + 95);
    EXPECT_EQ(stroke_glyph_index(0, 'A'), -1);
    EXPECT_EQ(stroke_glyph_index(10, 'A'), -1);
    EXPECT_EQ(stroke_glyph_index(1, 31), -1);
    EXPECT_EQ(stroke_glyph_index(1, 128), -1);
    stroke_glyph g{};
    EXPECT_FALSE(get_stroke_glyph(864, &g));
    for (int font = 1; font <= 9; ++font)
        for (int code = 32; code <= 127; ++code) {
            ASSERT_TRUE(get_stroke_glyph(stroke_glyph_index(font, code), &g));
            ASSERT_GE(g.n_ends, 1);
            EXPECT_EQ(g.ends[0], 0);
            // The ends are running point counts starting at 0, so neighbours differ by the points
            // of one stroke, and a stroke needs at least two. A blank glyph has just the leading
            // 0.
            for (int k = 1; k < g.n_ends; ++k) EXPECT_GE(g.ends[k] - g.ends[k - 1], 2) << font << " " << code;
            const bool blank = code == 32 || code == 127;
            EXPECT_EQ(g.n_ends == 1, blank) << font << " " << code;
        }
    // Font 1 "A" and font 9 "T" as the exported frames document them.
    get_stroke_glyph(stroke_glyph_index(1, 'A'), &g);
    ASSERT_EQ(g.n_ends, 4);
    // Four ends mean three strokes of two points, stored as x, y pairs. The extent is the largest
    // x among them, 0.818182.
    const double a[] = {0.454545, 1, 0.0909091, 0.0454545, 0.454545, 1, 0.818182, 0.0454545, 0.227273, 0.363636, 0.681818, 0.363636};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(g.points[i], a[i], 1e-6);
    EXPECT_NEAR(stroke_glyph_extent(g), 0.818182, 1e-6);
    get_stroke_glyph(stroke_glyph_index(9, 'T'), &g);
    const double t[] = {0.136364, 0.954545, 0.772727, 0.954545, 0.454545, 0.954545, 0.454545, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(g.points[i], t[i], 1e-6);
}

// Supplies an entity whose properties a test can set before stroking, since they decide whether
// the glyph is turned.
class Glyphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        entity = JtkEntityFactory::createPMI(136, part);
    }
    void TearDown() override
    {
        part->unref();
        JtkEntityFactory::fini();
    }
    JtkPart* part = nullptr;
    JtkPMIEntity* entity = nullptr;
};

TEST_F(Glyphs, EndsContinueTheIndexListAndPointsScaleBySize)
{
    Generic_Int_List index;
    Generic_Float_Buffer points;
    // The list already ends at 4 points from earlier strokes. The single stroke of 'I' has two
    // points, so the appended end is 4 + 2 = 6.
    index.add(0);
    index.add(4);
    double pen = 1;
    EXPECT_EQ(stroke_pmi_glyph(entity, 'I', 1, &pen, 2, &index, &points, 0.5, 1), 1);
    EXPECT_EQ(index.getCount(), 3);
    EXPECT_EQ(index.getItem(2), 6);
    ASSERT_EQ(points.getCount(), 4);
    // The pen and the vertical offset are added before scaling: x = (0.454545 + 1) * 2 = 2.90909
    // and y = (1 + 0.5) * 2 = 3.
    EXPECT_NEAR(points.get(0), (0.454545 + 1) * 2, 1e-5);
    EXPECT_NEAR(points.get(1), (1 + 0.5) * 2, 1e-5);
    // The pen moves in unscaled units by the glyph's extent plus a gap of 0.2. A space has no
    // extent and moves it by 1 plus the same gap.
    EXPECT_NEAR(pen, 1 + 0.454545 + 0.2, 1e-6);
    double space_pen = 0;
    EXPECT_EQ(stroke_pmi_glyph(entity, ' ', 1, &space_pen, 2, &index, &points, 0, 1), 1);
    EXPECT_DOUBLE_EQ(space_pen, 1.2);
    // Code 200 lies beyond 127, so there is no glyph and the result is 0.
    EXPECT_EQ(stroke_pmi_glyph(entity, 200, 1, &space_pen, 2, &index, &points, 0, 1), 0);
}

TEST_F(Glyphs, TurnedByTheTextAngleOfAnAngledEntity)
{
    entity->addAttrProperty(JtkString("ORIENTATION"), JtkString("VERTICAL"));
    // The angle is in radians, a quarter turn, which takes the first point (0.454545, 1) to (1,
    // -0.454545).
    entity->addAttrProperty(JtkString("TEXT_ANGLE"), JtkString("1.5707963267948966"));
    Generic_Int_List index;
    Generic_Float_Buffer points;
    double pen = 0;
    stroke_pmi_glyph(entity, 'I', 1, &pen, 1, &index, &points, 0, 1);
    EXPECT_NEAR(points.get(0), 1, 1e-6);            // X' = X cos + Y sin = Y
    EXPECT_NEAR(points.get(1), -0.454545, 1e-6);    // Y' = -X sin + Y cos = -X
    // A SCREEN reference cancels the turn although the angle is still set. A new buffer and a pen
    // back at 0 make the first point comparable.
    entity->addAttrProperty(JtkString("ORIENTATION_REF"), JtkString("SCREEN"));
    Generic_Float_Buffer flat;
    pen = 0;
    stroke_pmi_glyph(entity, 'I', 1, &pen, 1, &index, &flat, 0, 1);
    EXPECT_NEAR(flat.get(0), 0.454545, 1e-6);
}

} // namespace
