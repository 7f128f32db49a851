// Spot and line welds in the toolkit's model: frame, directions, properties and the polylines
// against closed forms.
#include "jtout/pmi/pmi_welds.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Holds one weld record in slot 1 of a small test block, which the writer reads by index. Tests
// fill the record's arrays and attributes first, then call write() and inspect the calls recorded
// on the resulting entity.
class Welds : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        saved_units = units_factor;
        // With a factor of 1 the expected coordinates equal the input values.
        units_factor = 1;
        record = create_dimension2(DIM2_CREATE_DEFAULT);
        // Type 15 is written as a spot weld; the line weld test changes it to 26. That works after
        // block.set because the block refers to this same record.
        record->dim_type = 15;
        block.set(1, GCO_DIMENSION2, record);
    }
    void TearDown() override
    {
        units_factor = saved_units;
        part->unref();
        JtkEntityFactory::fini();
    }
    // Point, normal and approach arrays of `n` values each.
    void set_values(int n, std::vector<double> p, std::vector<double> normal, std::vector<double> approach)
    {
        record->nvals = n;
        // The three arrays share one length, and calloc zeroes whatever the given vectors do not
        // fill. A path of 12 values thus leaves nine zeros behind a three-value normal.
        record->value = static_cast<double*>(std::calloc((size_t)n, sizeof(double)));
        record->lower_tol_value = static_cast<double*>(std::calloc((size_t)n, sizeof(double)));
        record->upper_tol_value = static_cast<double*>(std::calloc((size_t)n, sizeof(double)));
        for (int k = 0; k < n && k < (int)p.size(); ++k) record->value[k] = p[k];
        for (int k = 0; k < n && k < (int)normal.size(); ++k) record->lower_tol_value[k] = normal[k];
        for (int k = 0; k < n && k < (int)approach.size(); ++k) record->upper_tol_value[k] = approach[k];
    }
    attribute text_attribute(int key, const char* name, const char* text)
    {
        attribute a{};
        a.key = key;
        a.value_type = 't';
        // The structure was zeroed above, so copying at most size - 1 characters always leaves the
        // name terminated.
        std::strncpy(a.name, name, sizeof a.name - 1);
        a.nvalues = 1;
        // Growing a deque at its end does not move its elements, so the value pointers of
        // attributes built earlier stay valid.
        values.emplace_back(1);
        // The text is borrowed, not copied, so pass a string literal or something else that
        // outlives the attribute.
        values.back()[0].t = const_cast<char*>(text);
        a.values = values.back().data();
        return a;
    }
    attribute int_attribute(const char* name, std::vector<int> v)
    {
        attribute a{};
        a.key = 6000;
        a.value_type = 'i';
        std::strncpy(a.name, name, sizeof a.name - 1);
        a.nvalues = (int16_t)v.size();
        values.emplace_back(v.size());
        for (size_t k = 0; k < v.size(); ++k) values.back()[k].i = v[k];
        a.values = values.back().data();
        return a;
    }
    void set_attributes(std::vector<attribute> a)
    {
        // The vector is stored first because the list points into it. A second call replaces the
        // earlier attributes while the address of list stays the same.
        items = std::move(a);
        list.count = (int16_t)items.size();
        list.items = items.data();
        block.items[1].attributes = &list;
    }
    JtkPMIWeld* write()
    {
        put_pmi_weld(part, block.items.data(), 1);
        // Searches from the end so that the newest weld is found, and the cast skips generic
        // entities of another class.
        for (int i = part->numPMI(JtkPMI_GENERIC) - 1; i >= 0; --i)
            if (auto* w = dynamic_cast<JtkPMIWeld*>(part->getPMI(i, JtkPMI_GENERIC))) return w;
        return nullptr;
    }
    // The polylines: index entries and 3-D points.
    static void polylines(const JtkPMIWeld* w, std::vector<int>* index, std::vector<double>* points, std::vector<int>* styles)
    {
        // The recorded numbers hold the index count at position 1, the index entries from 3, then
        // four style numbers, then the coordinates. With 12 index entries the styles start at 15
        // and the points at 19.
        const JtkPMICall* c = w->findCall("setVisualPolylines");
        // A failed assertion leaves only this helper, and needs a void return type, hence the
        // output pointers.
        ASSERT_NE(c, nullptr);
        const int n = (int)c->numbers[1];
        index->assign(c->numbers.begin() + 3, c->numbers.begin() + 3 + n);
        styles->assign(c->numbers.begin() + 3 + n, c->numbers.begin() + 7 + n);
        points->assign(c->numbers.begin() + 7 + n, c->numbers.end());
    }
    JtkPart* part = nullptr;
    dimension2* record = nullptr;
    pmi_test_block block{2};
    std::deque<std::vector<attribute_value>> values;
    std::vector<attribute> items;
    attributes list{};
    double saved_units = 1;
};

TEST_F(Welds, ZeroDirectionsTakeTheDefaultsAndDrawNoReferenceLines)
{
    // The defaults checked below equal the directions that the reference line test passes
    // explicitly, yet that test gets lines and this one none. A zero direction is filled in for
    // the weld's frame but is not drawn.
    set_values(3, {1, 2, 3}, {0, 0, 0}, {0, 0, 0});
    pmi_id_counter = 10;
    JtkPMIWeld* w = write();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getPMIType(), JtkPMI_SPOT_WELD);
    EXPECT_EQ(w->getId(), 11);
    EXPECT_EQ(w->findCall("setNormalDirection")->numbers, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(w->findCall("setApproachDirection")->numbers, (std::vector<double>{1, 0, 0}));
    // The clamping direction is A x N: (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
    EXPECT_EQ(w->findCall("setClampingDirection")->numbers, (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(w->findCall("setPosition")->numbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(w->findCall("setVisualPolylines"), nullptr);   // no name, no text, no geometry
    EXPECT_EQ(w->getProcessText(0)->getTextHeight(), 3.5);
}

TEST_F(Welds, ShortValueArraysAreReadOnlyAsFarAsTheyGo)
{
    // One value each: the point's x only; nothing past the arrays is read.
    set_values(1, {5}, {0}, {0});
    JtkPMIWeld* w = write();
    EXPECT_EQ(w->findCall("setPosition")->numbers, (std::vector<double>{5, 0, 0}));
    EXPECT_EQ(w->findCall("setNormalDirection")->numbers, (std::vector<double>{0, 0, 1}));
}

TEST_F(Welds, ReferenceLinesArrowheadsAndTheSymbolCircle)
{
    set_values(3, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    record->picture_number = 110;
    set_attributes({text_attribute(1001, "NAME", "W12")});
    JtkPMIWeld* w = write();
    std::vector<int> index, styles;
    std::vector<double> p;
    polylines(w, &index, &p, &styles);
    // Lines of length 4 h = 14 along +N and -N, then a three-segment arrowhead at each line's end.
    ASSERT_GE(index.size(), 10u);
    // Two lines and two arrowheads of three segments make eight polylines of two points each. The
    // index stores where each polyline starts, so it runs 0, 2, 4 and so on to 16, where the
    // circle begins.
    for (int s = 0; s <= 8; ++s) EXPECT_EQ(index[s], 2 * s);
    EXPECT_EQ((std::vector<double>(p.begin(), p.begin() + 6)), (std::vector<double>{0, 0, 0, 0, 0, 14}));
    EXPECT_EQ((std::vector<double>(p.begin() + 6, p.begin() + 12)), (std::vector<double>{0, 0, 0, 0, 0, -14}));
    // The arrowheads: from each end back towards P by h = 3.5, spread by tan(6.366) h along C.
    for (int head = 0; head < 2; ++head) {
        const double end = head == 0 ? 14 : -14, back = head == 0 ? 14 - 3.5 : -14 + 3.5;
        // A segment takes six numbers. The first arrowhead follows the two lines at segment 2,
        // offset 12, and the second starts at segment 5, offset 30.
        const double* first = p.data() + 6 * (2 + 3 * head);
        EXPECT_NEAR(first[2], end, 1e-12) << head;
        EXPECT_NEAR(first[5], back, 1e-12) << head;
        // The tangent takes radians and is about 0.083 here, so the spread is about 0.29 at height
        // 3.5. It lies along y because the clamping direction is (0, -1, 0).
        EXPECT_NEAR(std::fabs(first[4]), std::tan(6.366) * 3.5, 1e-12) << head;
    }
    // The symbol circle of diameter h: 47 points (at least 46 segments) around P.
    EXPECT_EQ(index[9], 16 + 47);
    // Skips the 16 points of the eight segments, three numbers each. The radius of 1.75 is half
    // the height.
    const double* circle = p.data() + 3 * 16;
    for (int i = 0; i < 47; ++i)
        EXPECT_NEAR(std::hypot(circle[3 * i], circle[3 * i + 1]), 1.75, 1e-5);
    // The process text W12 starts after the symbol: the entries up to its start get style 4, the text 8.
    EXPECT_EQ(w->getName().str(), "W12");
    EXPECT_EQ(styles[1], 4);
    EXPECT_EQ(styles[3], 8);
    // The first style number is a position in the index, not a point number. Eight segments, the
    // circle and the glyph line fill entries 0 to 9, so the text starts at entry 10, which holds
    // point 65.
    EXPECT_EQ(index[(size_t)styles[0]], 16 + 47 + 2);   // symbol glyph of code 110: one line of 2 points
}

TEST_F(Welds, SideSelectedSymbolDrawsOneSideAndTheDiameterRings)
{
    set_values(3, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    record->picture_number = 132;
    // With this symbol code and KFLAG 0 the line along +N is left out. The diameter arrives as
    // text and is converted to a number.
    set_attributes({int_attribute("KFLAG", {0}), text_attribute(7000, "DIAMETER", "4")});
    JtkPMIWeld* w = write();
    EXPECT_EQ(w->findCall("setDiameter")->numbers[0], 4);
    std::vector<int> index, styles;
    std::vector<double> p;
    polylines(w, &index, &p, &styles);
    // Only the line along -N with its arrowhead, then the rings.
    EXPECT_EQ((std::vector<double>(p.begin(), p.begin() + 6)), (std::vector<double>{0, 0, 0, 0, 0, -14}));
    std::vector<double> xs, ys;
    const double centre[2] = {0, 0};
    // Only the returned point counts are used, to find where each ring starts. The coordinates in
    // xs and ys are not compared.
    const int big = make_weld_ring_segments(3, centre, &xs, &ys);
    const int small = make_weld_ring_segments(2, centre, &xs, &ys);
    // One line and three arrowhead segments at six numbers each, so the rings start at offset 24.
    const size_t ring_start = 6 * 4;   // after four segments
    for (int i = 0; i < 5; ++i) {
        // Five rings of radius 3 come first, stepping from z = 0 down to -1, then five of radius 2
        // going up from 0 to 1. The second group therefore starts after five whole rings of the
        // larger point count.
        const double* first = p.data() + ring_start + 3 * (size_t)big * i;
        EXPECT_NEAR(first[0], 3, 1e-12);
        EXPECT_NEAR(first[2], -0.25 * i, 1e-12);
        const double* second = p.data() + ring_start + 3 * (size_t)big * 5 + 3 * (size_t)small * i;
        EXPECT_NEAR(second[0], 2, 1e-12);
        EXPECT_NEAR(second[2], 0.25 * i, 1e-12);
    }
    // A ring is stored as separate two-point segments, so it adds half its point count in
    // polylines. The final 1 is the closing index entry.
    EXPECT_EQ(index.size(), (size_t)(4 + 5 * big / 2 + 5 * small / 2 + 1));   // no text: nothing more
}

TEST_F(Welds, LineWeldPath)
{
    record->dim_type = 26;
    // Twelve values are four points of three coordinates. The array length also sizes the normal
    // and approach arrays, of which the first three values are given.
    set_values(12, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, {0, 0, 1}, {1, 0, 0});
    JtkPMIWeld* w = write();
    EXPECT_EQ(w->getPMIType(), JtkPMI_LINE_WELD);
    JtkString key, value;
    int type = 0;
    bool width = false;
    for (int i = 0; i < w->numProperties(); ++i) {
        w->getAttrProperty(i, key, value, type);
        if (key.str() == "PMIGeometryWidth") width = value.str() == "2" && type == 1;
    }
    EXPECT_TRUE(width);
    std::vector<int> index, styles;
    std::vector<double> p;
    polylines(w, &index, &p, &styles);
    // Two reference lines with arrowheads (8 segments), then three path segments.
    ASSERT_EQ(index.size(), 12u);
    // Three segments of two points make 18 numbers at the very end. Inner points appear twice, as
    // the end of one segment and the start of the next, and the last point is not joined back to
    // the first.
    const std::vector<double> path(p.end() - 18, p.end());
    EXPECT_EQ(path, (std::vector<double>{0, 0, 0, 10, 0, 0, 10, 0, 0, 10, 10, 0, 10, 10, 0, 0, 10, 0}));
}

TEST_F(Welds, NamesAndAttributeProperties)
{
    set_values(3, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // Eight attributes go in and six properties come out: NAME and OTHER are left out. The name
    // joins the text of key 1001 and the process type with a hyphen. MY_PATH_X keeps its
    // underscores, while PROCESS_TYPE is written with a space.
    set_attributes({text_attribute(1001, "NAME", "W12"), text_attribute(7000, "PROCESS_TYPE", "21"),
                    int_attribute("SHAPE_DEFINITION", {61}), int_attribute("THICKNESS_COUNT", {3}),
                    int_attribute("COLOUR", {1, 0x0000FF}), text_attribute(7000, "TAG", ""),
                    text_attribute(7000, "MY_PATH_X", "p"), text_attribute(7000, "OTHER", "o")});
    EXPECT_EQ(make_weld_name(&list), "W12-21");
    JtkPMIWeld* w = write();
    EXPECT_EQ(w->getName().str(), "W12-21");
    EXPECT_EQ(w->getProcessText(0)->getItemString(0).str(), "W12-21");
    // A bare entity gets the attribute properties alone, so its list can be compared whole. The
    // weld also carries geometry properties.
    JtkPMIEntity* probe = JtkEntityFactory::createPMI(136, part);
    put_weld_attribute_properties(&list, probe);
    // Every attribute property of an entity as (key, value), in order.
    auto properties_of = [](JtkPMIEntity* entity) {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < entity->numProperties(); ++i) {
            JtkString k, v;
            int t = 0;
            entity->getAttrProperty(i, k, v, t);
            out.emplace_back(k.str(), v.str());
        }
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> got = properties_of(probe);
    // Shape code 61 is replaced by its description and the count 3 becomes T3. The colour comes
    // from the second value with its bytes reversed: 0x0000FF is written as 0x00FF0000.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PROCESS TYPE", "21"}, {"SHAPE DEFINITION", "Hemi-cylinder inwards material"}, {"THICKNESS COUNT", "T3"},
        {"PMIGeometryColor", "0x00FF0000"}, {"WELD REFERENCE", " "}, {"MY_PATH_X", "p"}};
    EXPECT_EQ(got, expected);
    // The weld itself carries them too, after its geometry properties.
    const std::vector<std::pair<std::string, std::string>> on_weld = properties_of(w);
    // Finds the first expected pair and then requires the rest to follow without a gap. The length
    // check keeps the copied range inside the vector.
    auto first = std::find(on_weld.begin(), on_weld.end(), expected.front());
    ASSERT_NE(first, on_weld.end());
    ASSERT_GE(on_weld.end() - first, (long)expected.size());
    const std::vector<std::pair<std::string, std::string>> following(first, first + (long)expected.size());
    EXPECT_EQ(following, expected);
    EXPECT_EQ(items[2].values[0].i, 61);   // the attribute keeps its value
    // Shape code 7 has no description, so the number itself is written as text.
    set_attributes({int_attribute("SHAPE_DEFINITION", {7}), text_attribute(1001, "NAME", "W")});
    EXPECT_EQ(make_weld_name(&list), "");
    JtkPMIEntity* second = JtkEntityFactory::createPMI(136, part);
    put_weld_attribute_properties(&list, second);
    JtkString k, v;
    int t = 0;
    second->getAttrProperty(0, k, v, t);
    EXPECT_EQ(v.str(), "7");
}

TEST_F(Welds, ArrowheadAndRingClosedForms)
{
    const double base[3] = {1, 1, 1};
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double out[18];
    int count = 0;
    // Direction -1 and length 2 put the back edge at x = 1 - 2 = -1, spread by 2t, about 0.166, to
    // either side in y. The outline runs from the tip to one corner, across to the other and back
    // to the tip: three segments, so a count of 6 points.
    make_weld_arrowhead(base, axes, -1, 2, out, &count);
    EXPECT_EQ(count, 6);
    const double t = std::tan(6.366);
    EXPECT_NEAR(t, 0.0830, 1e-4);
    const double expected[18] = {1, 1, 1, -1, 1 + 2 * t, 1, -1, 1 + 2 * t, 1, -1, 1 - 2 * t, 1, -1, 1 - 2 * t, 1, 1, 1, 1};
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(out[i], expected[i], 1e-12);
    make_weld_arrowhead(base, axes, 1, 0, out, &count);
    // With length 0 replaced by 3 and direction +1, the second point lies at x = 1 + 3.
    EXPECT_NEAR(out[3], 4, 1e-12);   // length 3 when not positive
    std::vector<double> xs, ys;
    const double centre[2] = {1, 2};
    const int n = make_weld_ring_segments(10, centre, &xs, &ys);
    // For radius 10 the full turn divided by atan(0.1) is about 63.04, cut to 63 segments and thus
    // 126 points. The count is always even.
    EXPECT_EQ(n, 2 * (int)(2 * M_PI / std::atan(0.1)));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::hypot(xs[i] - 1, ys[i] - 2), 10, 1e-9);
    // The last segment ends on the first point even though the division was rounded down, so the
    // ring has no gap.
    EXPECT_NEAR(xs[n - 1], xs[0], 1e-9);
    EXPECT_NEAR(ys[n - 1], ys[0], 1e-9);
}

TEST_F(Welds, SymbolTable)
{
    // Picture codes come in blocks with gaps, while glyph indices run on without them: 121 maps to
    // 7 and 125 to 11, and the next block starts at 131 with 12. Codes outside the blocks, such as
    // 99 and 143, give -1.
    const int codes[][2] = {{100, 0}, {101, 1}, {110, 2}, {114, 6}, {121, 7}, {125, 11}, {131, 12}, {142, 23},
                            {151, 24}, {155, 28}, {161, 29}, {162, 30}, {171, 31}, {173, 33}, {200, 34}, {201, 35},
                            {211, 36}, {252, 41}, {341, 46}, {99, -1}, {143, -1}};
    for (const auto& c : codes) EXPECT_EQ(get_weld_glyph_index(c[0]), c[1]) << c[0];
    int n = 0;
    const int* ends = nullptr;
    const double* points = nullptr;
    ASSERT_TRUE(get_weld_glyph(0, &n, &ends, &points));
    // Three entries describe two lines, since the list has one more entry than lines. The eight
    // numbers below are the end points of two crossing diagonals, each about 0.5 from the centre.
    EXPECT_EQ(n, 3);
    const double diagonal[8] = {-0.3535, 0.3535, 0.3535, -0.3535, -0.3535, -0.3535, 0.3535, 0.3535};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(points[i], diagonal[i]);
    // These glyphs exist but draw nothing: the call succeeds and the single entry means no lines.
    for (int empty : {1, 21, 22}) {
        ASSERT_TRUE(get_weld_glyph(empty, &n, &ends, &points));
        EXPECT_EQ(n, 1);
    }
    // Index 46, reached by code 341, is the last glyph, so 47 is refused.
    EXPECT_FALSE(get_weld_glyph(47, &n, &ends, &points));
    EXPECT_TRUE(is_side_selected_weld_symbol(251));
    EXPECT_FALSE(is_side_selected_weld_symbol(250));
}

} // namespace
