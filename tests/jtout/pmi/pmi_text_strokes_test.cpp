#include "jtout/pmi/pmi_text_strokes.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_stroke_font.h"
#include "jtout/pmi/pmi_stroked.h"
#include "jtout/pmi/pmi_ids.h"
#include "model/settings.h"
#include "platform/jtk/jt_pmi_segment.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A glyph's polylines as the layout should place them: points (gx + pen, gy) x height plus the
// string's start (x0, y0) in the block plane; the pen moves on by the glyph's width + 0.2.
struct expected_text {
    std::vector<int> ends{0};
    std::vector<double> plane;  // x, y
};

double place_glyphs(const std::string& text, double x0, double y0, double h, double pen, expected_text* out)
{
    for (unsigned char c : text) {
        stroke_glyph g{};
        if (!get_stroke_glyph(stroke_glyph_index(1, c), &g)) {
            pen += 1.2;  // a character without a glyph leaves a blank
            continue;
        }
        const int n = g.n_ends > 0 ? g.ends[g.n_ends - 1] : 0;
        const int base = out->ends.back();
        for (int k = 1; k < g.n_ends; ++k) out->ends.push_back(base + g.ends[k]);
        for (int i = 0; i < n; ++i) {
            out->plane.push_back(x0 + (g.points[2 * i] + pen) * h);
            out->plane.push_back(y0 + g.points[2 * i + 1] * h);
        }
        pen += (c == ' ' ? 1.0 : stroke_glyph_extent(g)) + 0.2;
    }
    return pen;
}

// The recorded stroked texts of an entity.
struct stroked_text {
    std::string text;
    int font = 0;
    double origin[3] = {0, 0, 0};
    std::vector<int> ends;
    std::vector<double> points;  // x, y, z
};

std::vector<stroked_text> stroked_texts(const JtkPMIEntity* e)
{
    std::vector<stroked_text> out;
    for (const JtkPMICall& c : e->calls()) {
        if (c.op != "addVisualTextStrokes") continue;
        stroked_text t;
        t.text = c.texts.at(0);
        t.font = (int)c.numbers[0];
        for (int k = 0; k < 3; ++k) t.origin[k] = c.numbers[1 + k];
        const size_t n_ends = (size_t)c.numbers[4];
        for (size_t k = 0; k < n_ends; ++k) t.ends.push_back((int)c.numbers[5 + k]);
        t.points.assign(c.numbers.begin() + 5 + (long)n_ends, c.numbers.end());
        out.push_back(t);
    }
    return out;
}

class PmiTextStrokes : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        note = dynamic_cast<JtkPMIVisualEntity*>(JtkEntityFactory::createPMI(JtkPMI_NOTE, part));
        ASSERT_NE(nullptr, note);
        // The entity's frame: the block plane below, its origin at (0, 0, 3).
        const double origin[3] = {0, 0, 3}, x_point[3] = {0, 1, 3}, y_point[3] = {-1, 0, 3};
        note->setVisualFrame(origin, x_point, y_point);
    }
    void TearDown() override
    {
        part->unref();
        JtkEntityFactory::fini();
    }
    // A record of one block at block coordinates (1, 2, 3) whose axes are x = (0, 1, 0),
    // y = (-1, 0, 0), z = (0, 0, 1): its origin lies at (-2, 1, 3) in the model.
    dimension2* make_record(const std::vector<dimension2_stxt*>& strings)
    {
        record = create_dimension2(-2);
        record->dim_type = 9;
        Gco_char_block2* block = add_text_block(record, strings);
        block->origin[0] = 1;
        block->origin[1] = 2;
        block->origin[2] = 3;
        const double orient[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
        std::memcpy(block->orient, orient, sizeof orient);
        return record;
    }
    // The model point of block-plane point (u, v) of make_record's block.
    static void model_point(double u, double v, double* p)
    {
        p[0] = -2 - v;
        p[1] = 1 + u;
        p[2] = 3;
    }
    JtkPart* part = nullptr;
    JtkPMIVisualEntity* note = nullptr;
    dimension2* record = nullptr;
    ~PmiTextStrokes() override { free_dimension2(&record); }
};

dimension2_stxt* string_of(const std::string& text, int line, double height)
{
    dimension2_stxt* s = make_code_stxt(ascii_codes(text), line);
    s->params.height = height;
    return s;
}

// Strings of one block: the characters' strokes lie where the font puts them, scaled by each
// string's height, after one another on a line, lines stacked by the line spacing, at a
// string's own origin when it has one, with a blank for a character without a glyph.
TEST_F(PmiTextStrokes, GlyphsArePlacedByOriginHeightLineAndDirection)
{
    struct layout_case {
        const char* name;
        std::vector<dimension2_stxt*> strings;
        std::string text;
        std::function<void(expected_text*)> expect;
    };
    dimension2_stxt* own_origin = string_of("AB", 1, 2);
    own_origin->origin_in_use = 1;
    own_origin->origin[0] = 5;
    own_origin->origin[1] = 1;
    dimension2_stxt* spaced = string_of("B", 3, 2);
    spaced->params.line_spacing = 1.0;
    dimension2_stxt* symbol = make_code_stxt({'A', 130, 'B'}, 1);
    symbol->params.height = 2;
    std::vector<layout_case> cases;
    cases.push_back({"one string", {string_of("AB", 1, 2.5)}, "AB",
                     [](expected_text* e) { place_glyphs("AB", 0, 0, 2.5, 0, e); }});
    cases.push_back({"two strings on a line", {string_of("A", 1, 2), string_of("B", 1, 4)}, "AB",
                     [](expected_text* e) {
                         const double pen = place_glyphs("A", 0, 0, 2, 0, e);
                         place_glyphs("B", 0, 0, 4, pen * 2 / 4, e);
                     }});
    cases.push_back({"second line at the default spacing, third at its own", {string_of("A", 1, 2), string_of("C", 2, 2), spaced},
                     "A/nC/nB", [](expected_text* e) {
                         place_glyphs("A", 0, 0, 2, 0, e);
                         place_glyphs("C", 0, -1.5 * 2, 2, 0, e);
                         place_glyphs("B", 0, -2 * 2.0 * 2, 2, 0, e);
                     }});
    cases.push_back({"own origin", {own_origin}, "AB", [](expected_text* e) { place_glyphs("AB", 5, 1, 2, 0, e); }});
    cases.push_back({"symbol without a glyph", {symbol}, "", [](expected_text* e) {
                         const double pen = place_glyphs("A", 0, 0, 2, 0, e);
                         place_glyphs("B", 0, 0, 2, pen + 1.2, e);
                     }});
    for (layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        free_dimension2(&record);
        make_record(c.strings);
        EXPECT_EQ(1, put_pmi_text_strokes(note, record));
        const std::vector<stroked_text> texts = stroked_texts(note);
        ASSERT_EQ(1u, texts.size());
        if (!c.text.empty()) {
            EXPECT_EQ(c.text, texts[0].text);
        }
        EXPECT_EQ(1, texts[0].font);
        double o[3];
        model_point(0, 0, o);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(o[k], texts[0].origin[k]);
        expected_text e;
        c.expect(&e);
        EXPECT_EQ(e.ends, texts[0].ends);
        ASSERT_EQ(e.plane.size() / 2 * 3, texts[0].points.size());
        for (size_t i = 0; i < e.plane.size() / 2; ++i) {
            double p[3];
            model_point(e.plane[2 * i], e.plane[2 * i + 1], p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], texts[0].points[3 * i + k], 1e-5) << "point " << i;
        }
    }
}

// In the PMI segment's records the text carries its string, font, the strokes in the entity's
// frame and a box (insertion point, right, bottom, left, top) around them; a record whose
// graphics already hold its rendered text, or whose block lies nowhere, is not stroked.
TEST_F(PmiTextStrokes, TheSegmentTextHoldsTheStrokesInTheFrameAndABoxAroundThem)
{
    make_record({string_of("AB", 1, 2)});
    ASSERT_EQ(1, put_pmi_text_strokes(note, record));
    JtPMIData pmi;
    std::vector<std::string> notes;
    jt_pmi_from_node(part, pmi, &notes);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(1u, pmi.notes.size());
    const JtPMI2D& d = pmi.notes[0].data;
    ASSERT_EQ(1u, d.texts.size());
    const JtPMIText2D& t = d.texts[0];
    EXPECT_EQ("AB", *pmi.string_at(t.string_id));
    EXPECT_EQ(1, t.font);
    expected_text e;
    place_glyphs("AB", 0, 0, 2, 0, &e);
    // The frame's origin (0, 0, 3) and axes are those of the block, whose origin lies at block
    // coordinates (1, 2): plane points move by (1, 2) in the frame.
    ASSERT_EQ(e.plane.size(), t.coords.size());
    for (size_t i = 0; i < e.plane.size(); ++i) EXPECT_NEAR(e.plane[i] + (i % 2 == 0 ? 1 : 2), t.coords[i], 1e-5);
    // Segment indices are the polylines' end counts.
    ASSERT_EQ(e.ends.size(), t.segments.size());
    for (size_t i = 0; i < e.ends.size(); ++i) EXPECT_EQ(e.ends[i], t.segments[i]);
    EXPECT_FLOAT_EQ(1.f, t.box[0]);
    EXPECT_FLOAT_EQ(2.f, t.box[1]);
    float right = -1e9f, bottom = 1e9f, left = 1e9f, top = -1e9f;
    for (size_t i = 0; i < t.coords.size(); i += 2) {
        right = std::max(right, t.coords[i]);
        left = std::min(left, t.coords[i]);
        bottom = std::min(bottom, t.coords[i + 1]);
        top = std::max(top, t.coords[i + 1]);
    }
    EXPECT_FLOAT_EQ(right, t.box[2]);
    EXPECT_FLOAT_EQ(bottom, t.box[3]);
    EXPECT_FLOAT_EQ(left, t.box[4]);
    EXPECT_FLOAT_EQ(top, t.box[5]);
    // The box is about two characters wide and one high.
    EXPECT_GT(right - left, 2.f);
    EXPECT_LT(right - left, 2 * 2.f);
    EXPECT_GT(top - bottom, 0.8f * 2);

    free_dimension2(&record);
    make_record({string_of("AB", 1, 2)});
    add_graphic(record, 12, DIM2_GRAPHIC_LINE, {0, 0, 1, 1});
    EXPECT_EQ(0, put_pmi_text_strokes(note, record));
    // A block placed by a non-finite number is not drawn.
    free_dimension2(&record);
    make_record({string_of("AB", 1, 2)});
    record->text[0]->origin[1] = std::nan("");
    EXPECT_EQ(0, put_pmi_text_strokes(note, record));
}

// Number of strokes the built-in font draws for a text (characters without a glyph draw none).
size_t stroke_count(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text) {
        stroke_glyph g{};
        if (get_stroke_glyph(stroke_glyph_index(1, c), &g)) n += (size_t)(g.n_ends - 1);
    }
    return n;
}

// Every annotation kind written through the stroked writer carries its strings as drawn texts of
// its own list: datum feature labels, datum target labels with their index (and the target's
// size line), surface finish values, one text per block of a note.
TEST_F(PmiTextStrokes, EveryKindCarriesItsStringsAsDrawnTexts)
{
    struct kind_case {
        const char* name;
        int dim_type;
        std::vector<std::vector<std::pair<std::string, int>>> blocks;  // strings (text, line) per block
        std::vector<const char*> texts;                                  // expected text per block
        std::function<const std::vector<JtPMI2D>(const JtPMIData&)> list;
    };
    auto notes_of = [](const JtPMIData& p) {
        std::vector<JtPMI2D> v;
        for (const JtPMINoteRecord& n : p.notes) v.push_back(n.data);
        return v;
    };
    const std::vector<kind_case> cases = {
        {"datum feature symbol", 11, {{{"A", 1}}}, {"A"}, [](const JtPMIData& p) { return p.datum_feature_symbols; }},
        {"datum target", 12, {{{"10", 1}, {"A1", 2}}}, {"10/nA1"}, [](const JtPMIData& p) { return p.datum_targets; }},
        {"surface finish", 14, {{{"3.2", 1}, {"1.6", 2}}}, {"3.2/n1.6"},
         [](const JtPMIData& p) { return p.surface_finishes; }},
        {"note of two blocks", 9, {{{"FIRST", 1}}, {{"SECOND", 1}}}, {"FIRST", "SECOND"}, notes_of},
        {"dimension", 1, {{{"25", 1}}}, {"25"}, [](const JtPMIData& p) { return p.dimensions; }},
    };
    const double saved_units = units_factor;
    const int saved_counter = pmi_id_counter;
    units_factor = 1.0;
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        pmi_test_block b(1);
        dimension2* d = create_dimension2(-2);
        d->dim_type = c.dim_type;
        for (const auto& strings : c.blocks) {
            std::vector<dimension2_stxt*> list;
            for (const auto& s : strings) list.push_back(string_of(s.first, s.second, 2));
            add_text_block(d, list);
        }
        add_graphic(d, 0, DIM2_GRAPHIC_LINE, {0, 0, 10, 0});
        b.set(0, 37, d);
        put_stroked_pmi(part, &b.block, 0);
        JtPMIData pmi;
        jt_pmi_from_node(part, pmi, nullptr);
        // The fixture's own note comes first in the note list.
        const std::vector<JtPMI2D> list = c.list(pmi);
        ASSERT_EQ(c.dim_type == 9 ? 2u : 1u, list.size());
        ASSERT_EQ(c.texts.size(), list.back().texts.size());
        for (size_t k = 0; k < c.texts.size(); ++k) {
            const JtPMIText2D& t = list.back().texts[k];
            EXPECT_EQ(c.texts[k], *pmi.string_at(t.string_id));
            std::string drawn;
            for (const auto& s : c.blocks[k]) drawn += s.first;
            EXPECT_EQ(stroke_count(drawn) + 1, t.segments.size());
        }
    }
    units_factor = saved_units;
    pmi_id_counter = saved_counter;
}

} // namespace
