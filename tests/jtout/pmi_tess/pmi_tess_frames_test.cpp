// The exported text frames as another program uses them: a note, optional generic attributes,
// two output lists, createPolylines.
#include "jtout/pmi/pmi_tess_frames.h"

#include "model/generic_containers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Output {
    std::vector<int> ends;
    std::vector<float> points;
};

Output stroke(const PMIAttrNote& note, const PMIAttrGeneric* attributes = nullptr, int* result = nullptr)
{
    Generic_Short_Buffer ends;
    Generic_Float_Buffer points;
    PMITessNoteFrame_GCO frame(note, attributes);
    PMITessFrame_GCO& base = frame;   // through the base class, as the interface is virtual
    const int r = base.createPolylines(ends, points);
    if (result) *result = r;
    Output out;
    for (int i = 0; i < ends.getCount(); ++i) out.ends.push_back(ends.get(i));
    for (int i = 0; i < points.getCount(); ++i) out.points.push_back(points.get(i));
    return out;
}

PMIAttrNote note_of(const char* text, float height = 1, float width = 1, int justification = 3, int circular = 0)
{
    return PMIAttrNote{height, width, 0, justification, circular, text};
}

const float k_tol = 1e-5f;

TEST(TessFrames, NullAndEmptyTexts)
{
    int result = 0;
    Output none = stroke(note_of(nullptr), nullptr, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(none.ends.empty());
    Output empty = stroke(note_of(""), nullptr, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(empty.ends, std::vector<int>{0});
    EXPECT_TRUE(empty.points.empty());
}

TEST(TessFrames, SingleCharactersStrokeToTheFontsPolylines)
{
    struct Case {
        const char* text;
        std::vector<int> ends;
        std::vector<float> points;   // at x0 0.2, y0 0, h 1, w 1
    };
    const std::vector<Case> cases = {
        {"I", {0, 2}, {0.454545f + 0.2f, 1, 0.454545f + 0.2f, 0.0454545f}},
        {"A", {0, 2, 4, 6},
         {0.654545f, 1, 0.2909091f, 0.0454545f, 0.654545f, 1, 1.018182f, 0.0454545f, 0.427273f, 0.363636f,
          0.881818f, 0.363636f}},
        {"1", {0, 4}, {0.472727f, 0.818182f, 0.563636f, 0.863636f, 0.7f, 1, 0.7f, 0.0454545f}},
        {"<F\x09>T", {0, 2, 4}, {0.336364f, 0.954545f, 0.972727f, 0.954545f, 0.654545f, 0.954545f, 0.654545f, 0}},
    };
    for (const Case& c : cases) {
        const Output out = stroke(note_of(c.text));
        EXPECT_EQ(out.ends, c.ends) << c.text;
        ASSERT_EQ(out.points.size(), c.points.size()) << c.text;
        for (size_t i = 0; i < c.points.size(); ++i) EXPECT_NEAR(out.points[i], c.points[i], k_tol) << c.text << i;
    }
}

TEST(TessFrames, PenAdvancesByTheGlyphWidthPlusAGap)
{
    // "AI": A spans 0.0909 .. 0.818182; I starts 0.818182 + 0.2 further on.
    const Output out = stroke(note_of("AI"));
    EXPECT_EQ(out.ends, (std::vector<int>{0, 2, 4, 6, 8}));
    ASSERT_EQ(out.points.size(), 16u);
    EXPECT_NEAR(out.points[12], 0.2f + 0.818182f + 0.2f + 0.454545f, k_tol);
    // Height and width scale y and x.
    const Output big = stroke(note_of("I", 2, 3));
    EXPECT_NEAR(big.points[0], (0.454545f + 0.2f) * 6, 1e-4);
    EXPECT_NEAR(big.points[1], 2, k_tol);
}

TEST(TessFrames, SpacesAdvanceByTheirFont)
{
    // Font 1: w/h + 0.2 = 1.2 (w = 2 h: 2.2); font 9: 0.2.
    struct Case {
        const char* text;
        float width;
        float x;   // x of the I after the space
    };
    const Case cases[] = {{" I", 1, 0.2f + 1.2f + 0.454545f}, {" I", 2, (0.2f + 2.2f + 0.454545f) * 2},
                          {"<F\x09> I", 1, 0.2f + 0.2f + 0.454545f}};
    for (const Case& c : cases) {
        const Output out = stroke(note_of(c.text, 1, c.width));
        ASSERT_EQ(out.points.size(), 4u) << c.text;
        EXPECT_NEAR(out.points[0], c.x, 1e-4) << c.text;
    }
}

TEST(TessFrames, LineFeedsMoveDownAndBack)
{
    // Two lines, rectangular frame: L = 0.5, H = h = 1, n = 2: D = 1 - 1 = 0, g = (0 - 2) / 1 < 0,
    // g = (1 - 2) / 1 = -1, L = -1, y0 = -(h / H) = -1; the second line at y0 - 1 - L = -1.
    const Output out = stroke(note_of("I\nI"));
    ASSERT_EQ(out.points.size(), 8u);
    EXPECT_NEAR(out.points[1], -1 + 1, k_tol);
    EXPECT_NEAR(out.points[5], -1 + 1, k_tol);
    EXPECT_NEAR(out.points[4], 0.2f + 0.454545f, k_tol);   // back at x0
    // A frame tall enough: FRAME_HEIGHT 10, h 1, L 0.5: D = 10 - 1 = 9, g = (9 - 2) = 7, L = 7,
    // y0 = -0.1; the second line 8 lower.
    const PMIAttrEntry entries[] = {{"FRAME_HEIGHT", "10", nullptr}};
    const PMIAttrGeneric attributes{entries, 1};
    const Output tall = stroke(note_of("I\nI"), &attributes);
    EXPECT_NEAR(tall.points[1], -0.1f + 1, k_tol);
    EXPECT_NEAR(tall.points[5], -0.1f - 8 + 1, 1e-4);
}

TEST(TessFrames, Justification)
{
    // One line of m = 2 characters; FRAME_WIDTH 10 with h 1: right x0 = 10 - 2 = 8; left 0.2;
    // centred 5 - 1 = 4 (for 0 and 2).
    const PMIAttrEntry entries[] = {{"FRAME_WIDTH", "10", nullptr}};
    const PMIAttrGeneric attributes{entries, 1};
    const int justification[][2] = {{1, 8}, {3, 0}, {0, 4}, {2, 4}};
    for (const auto& j : justification) {
        const Output out = stroke(note_of("II", 1, 1, j[0]), &attributes);
        const float x0 = j[0] == 3 ? 0.2f : (float)j[1];
        EXPECT_NEAR(out.points[0], x0 + 0.454545f, 1e-4) << j[0];
    }
}

TEST(TessFrames, CircularFrameUsesTheChordOrTheFullDiameter)
{
    // Three lines, longest m = 4, h = 1, R = 1: m h = 4 >= 2 R: D = 2 R - 2 L h = 1; g = (1 - 3) / 2 < 0,
    // g = (H - 3 h) / 2 = -1, L = -1, y0 = D / (2 h) - 1 = -0.5; x0 = -(4 / 2) = -2.
    const Output out = stroke(note_of("IIII\nI\nI", 1, 1, 0, 1));
    ASSERT_EQ(out.points.size(), 24u);
    EXPECT_NEAR(out.points[0], -2 + 0.454545f, k_tol);
    EXPECT_NEAR(out.points[1], -0.5f + 1, k_tol);
    EXPECT_NEAR(out.points[16], -2 + 0.454545f, k_tol);   // line 2 back at x0
    EXPECT_NEAR(out.points[17], -0.5f + 1, k_tol);        // y - 1 - L = y
    // A wide circle (FRAME_RADIUS 5), m = 1, two lines: D = 2 sqrt(25 - 0.25) - 1.
    const PMIAttrEntry entries[] = {{"FRAME_RADIUS", "5", nullptr}};
    const PMIAttrGeneric attributes{entries, 1};
    const Output wide = stroke(note_of("I\nI", 1, 1, 0, 1), &attributes);
    const double D = 2 * std::sqrt(25 - 0.25) - 1;
    EXPECT_NEAR(wide.points[1], D / 2 - 1 + 1, 1e-4);
    const double g = D - 2;
    EXPECT_NEAR(wide.points[5], D / 2 - 1 - 1 - g + 1, 1e-4);
}

TEST(TessFrames, EncircledCharacterAndStatisticalSymbol)
{
    // "<c>I": the 12-gon at the pen (13 points), then I scaled 0.7 and raised 0.25 at x + 0.2.
    const Output circled = stroke(note_of("<c>I"));
    EXPECT_EQ(circled.ends, (std::vector<int>{0, 13, 15}));
    EXPECT_NEAR(circled.points[0], 0.2f + 0.568182f, k_tol);
    EXPECT_NEAR(circled.points[1], 0.977273f, k_tol);
    EXPECT_NEAR(circled.points[26], 0.7f * 0.454545f - 0.15f + 0.4f, k_tol);
    EXPECT_NEAR(circled.points[27], 0.7f * 1 - 0.15f + 0.25f, k_tol);
    // "<F\x09><s>S": the frame of 7 points at x + 0.5, then S and T of font 9.
    const Output statistical = stroke(note_of("<F\x09><s>S"));
    ASSERT_GE(statistical.ends.size(), 2u);
    EXPECT_EQ(statistical.ends[1], 7);
    EXPECT_NEAR(statistical.points[0], 0.2f + 0.5f, k_tol);
    EXPECT_NEAR(statistical.points[1], 0.4f, k_tol);
    EXPECT_GT(statistical.ends.size(), 3u);   // S and T followed
    // The markup applies once: "<F\x09>TT" draws the second T in font 1 (baseline 1/22 higher).
    const Output once = stroke(note_of("<F\x09>TT"));
    ASSERT_EQ(once.points.size(), 16u);
    EXPECT_NEAR(once.points[7], 0, k_tol);
    EXPECT_NEAR(once.points[15], 0.0454545f, k_tol);
}

TEST(TessFrames, BytesWithoutAGlyphAreSkipped)
{
    const Output out = stroke(note_of("I\xC3\xA9I"));
    EXPECT_EQ(out.ends, (std::vector<int>{0, 2, 4}));
}

TEST(TessFrames, RotationOnlyForAngledTextOutsideTheView)
{
    const PMIAttrEntry turned[] = {{"ORIENTATION", "ANGLE", nullptr}, {"TEXT_ANGLE", "1.5707963267948966", nullptr}};
    const PMIAttrGeneric a{turned, 2};
    const Output out = stroke(note_of("I"), &a);
    // (X, Y) = (0.654545, 1) turned by 90 degrees: X' = Y, Y' = -X.
    EXPECT_NEAR(out.points[0], 1, 1e-5);
    EXPECT_NEAR(out.points[1], -0.654545f, 1e-5);
    const PMIAttrEntry view[] = {{"ORIENTATION", "VERTICAL", nullptr}, {"ORIENTATION_REF", "VIEW", nullptr},
                                 {"TEXT_ANGLE", "1", nullptr}};
    const PMIAttrGeneric b{view, 3};
    EXPECT_NEAR(stroke(note_of("I"), &b).points[0], 0.654545f, k_tol);
}

TEST(TessFrames, AppendsToWhatTheListsHold)
{
    Generic_Short_Buffer ends;
    Generic_Float_Buffer points;
    ends.add(0);
    ends.add(5);
    const PMIAttrNote note = note_of("I");
    PMITessNoteFrame_GCO frame(note);
    PMITessNoteFrame_GCO copy(frame);
    EXPECT_EQ(copy.createPolylines(ends, points), 1);
    EXPECT_EQ(ends.getCount(), 3);
    EXPECT_EQ(ends.get(2), 7);
}

TEST(TessFrames, TextsBeyondTheSixteenBitEndCountsAreRefusedWhole)
{
    // 0 ("8" strokes 19 points) x 2000 = 38000 points: more than 32767.
    const std::string long_text(2000, '8');
    Generic_Short_Buffer ends;
    Generic_Float_Buffer points;
    const PMIAttrNote note = note_of(long_text.c_str());
    PMITessNoteFrame_GCO frame(note);
    EXPECT_EQ(frame.createPolylines(ends, points), -1);
    EXPECT_EQ(ends.getCount(), 1);   // the leading 0 only
    EXPECT_EQ(points.getCount(), 0);
    // Just below the limit every count stays positive and rising.
    const std::string fits(1700, '8');   // 32300 points
    const PMIAttrNote small = note_of(fits.c_str());
    Generic_Short_Buffer e2;
    Generic_Float_Buffer p2;
    EXPECT_EQ(PMITessNoteFrame_GCO(small).createPolylines(e2, p2), 1);
    EXPECT_EQ(e2.get(e2.getCount() - 1), 1700 * 19);
    EXPECT_EQ(p2.getCount(), 1700 * 19 * 2);
}

TEST(TessFrames, GcoCharactersToUnicode)
{
    const int table[][2] = {{65, 65}, {32, 9633}, {131, 8960}, {160, 8982}, {-125, 8960}, {196, 916}, {197, 9633}, {0, 9633}};
    for (const auto& row : table) EXPECT_EQ(map_gco_char_to_unicode(row[0]), row[1]) << row[0];
}

} // namespace
