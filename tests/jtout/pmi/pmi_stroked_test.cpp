/*
 * Runs hand-built dimension2 records through the stroked PMI writer and compares what it leaves on
 * the part's entities. The entity tests put a record into a pmi_test_block, call put_stroked_pmi
 * and look up the recorded calls; read_polylines turns the flat number list of setVisualPolylines
 * back into starts, groups and points. The id counter, units factor, file version, polygon mode
 * and list of split entities are globals, so the fixture sets them before each test and cleans up
 * afterwards. The kind table and the arc sampling are checked by direct calls, with no entity
 * written.
 */
#include "jtout/pmi/pmi_stroked.h"

#include "jtout/pmi/pmi_fixtures.h"
#include "jtout/pmi/pmi_ids.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The polylines recorded on an entity.
struct polylines {
    // Index of the first point of each polyline, closed by the total point count, so n polylines
    // give n + 1 entries: {0, 3, 5, 7} is three polylines of 3, 2 and 2 points.
    std::vector<int> starts;
    // Two numbers for each group: one group gives {2, 0}, two groups give {2, 0, 3, 8}.
    std::vector<int> groups;
    // Flat x, y, z triples in model coordinates.
    std::vector<double> points;
};

// The call's numbers hold the count of starts at index 1 and the count of group numbers at index
// 2; both lists follow from index 3, and the rest is coordinates. Starts and groups are appended,
// so out must be empty on entry. The result is false when the entity has no polylines call.
bool read_polylines(const JtkPMIEntity* e, polylines* out)
{
    const JtkPMICall* call = e->findCall("setVisualPolylines");
    if (!call) return false;
    const auto& v = call->numbers;
    const int n_index = (int)v[1], n_styles = (int)v[2];
    size_t k = 3;
    for (int i = 0; i < n_index; ++i) out->starts.push_back((int)v[k++]);
    for (int i = 0; i < n_styles; ++i) out->groups.push_back((int)v[k++]);
    out->points.assign(v.begin() + (long)k, v.end());
    return true;
}

class StrokedPmi : public ::testing::Test {
protected:
    void SetUp() override
    {
        JtkEntityFactory::init();
        part = JtkEntityFactory::createPart("p");
        part->ref();
        saved_counter = pmi_id_counter;
        saved_units = units_factor;
        saved_version = pmi_jt_file_version;
        saved_polygons = pmi_polygons;
        units_factor = 1.0;
        // The writer steps the counter before it gives out an id, so the first entity of a test
        // gets 11, while a generated name still carries the old value, as in Note_10.
        pmi_id_counter = 10;
        pmi_jt_file_version = 18;
        pmi_polygons = 1;
        // Entries left by an earlier test would upset the count of split entities.
        free_split_pmi_list();
    }
    void TearDown() override
    {
        free_split_pmi_list();
        pmi_id_counter = saved_counter;
        units_factor = saved_units;
        pmi_jt_file_version = saved_version;
        pmi_polygons = saved_polygons;
        part->unref();
        JtkEntityFactory::fini();
    }
    // A dimension2 with one text block (origin, axes x = (0,1,0), y = (-1,0,0), z = (0,0,1)).
    dimension2* make_record(pmi_test_block& b, int id, int dim_type, double height = 2.5, int colour = 0x102030)
    {
        dimension2* d = create_dimension2(-2);
        d->dim_type = dim_type;
        dimension2_stxt* s = make_code_stxt({'A'});
        s->params.height = height;
        s->params.colour = colour;
        Gco_char_block2* block = add_text_block(d, {s});
        block->origin[0] = 1;
        block->origin[1] = 2;
        block->origin[2] = 3;
        // The axes are the columns of the matrix: column 0 is x = (0, 1, 0) and column 1 is y =
        // (-1, 0, 0). Swapping rows and columns would turn the text the other way.
        const double orient[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
        std::memcpy(block->orient, orient, sizeof orient);
        b.set(id, 37, d);
        return d;
    }
    JtkPart* part = nullptr;
    int saved_counter = 0, saved_version = 0, saved_polygons = 0;
    double saved_units = 1;
};

TEST(StrokedPmiType, KindsMapToTypeIds)
{
    // Kinds 5 and 13 and the out-of-range values -1 and 40 show that 136 is also the fallback, so
    // an odd dim_type still gives a valid type id.
    const int cases[][2] = {{0, 124}, {1, 124}, {2, 124}, {24, 124}, {8, 142}, {9, 136}, {23, 136}, {27, 136},
                            {10, 127}, {11, 128}, {12, 129}, {14, 126}, {15, 130}, {25, 131}, {26, 131},
                            {31, 158}, {5, 136},  {13, 136}, {-1, 136}, {40, 136}};
    for (const auto& c : cases) EXPECT_EQ(get_stroked_pmi_type(c[0]), c[1]) << "dim_type " << c[0];
}

TEST_F(StrokedPmi, EntityCarriesNameFrameHeightAndColours)
{
    pmi_test_block b(1);
    dimension2* d = make_record(b, 0, 0);
    add_graphic(d, 0, 0, {0, 0, 1, 0});
    EXPECT_EQ(put_stroked_pmi(part, &b.block, 0), 11);
    ASSERT_EQ(part->numPMI(), 1);
    JtkPMIEntity* e = part->getPMI(0);
    EXPECT_EQ(e->getPMIType(), 124);
    EXPECT_EQ(e->getId(), 11);
    EXPECT_EQ(e->getName().str(), "Note_10");
    // Frame without the frame attribute: origin 0 and the text axes.
    EXPECT_EQ(e->findCall("setVisualFrame")->numbers, (std::vector<double>{0, 0, 0, 0, 1, 0, -1, 0, 0}));
    EXPECT_EQ(e->findCall("setVisualTextHeight")->numbers, (std::vector<double>{2.5}));
    JtkString key, value;
    int type = 0;
    ASSERT_EQ(e->numProperties(), 2);
    e->getAttrProperty(0, key, value, type);
    EXPECT_EQ(key.str(), "PMITextForegroundColor");
    // The colour 0x102030 is written low byte first: 30, 20, 10 after a leading 00.
    EXPECT_EQ(value.str(), "0x00302010");
    e->getAttrProperty(1, key, value, type);
    EXPECT_EQ(key.str(), "PMIGeometryColor");
    EXPECT_EQ(value.str(), "0x00302010");
    // The line from (0,0) to (1,0) in the plane: D + a x + b y with D = 1 x + 2 y + 3 z = (-2, 1, 3).
    polylines p;
    ASSERT_TRUE(read_polylines(e, &p));
    EXPECT_EQ(p.starts, (std::vector<int>{0, 2}));
    EXPECT_EQ(p.groups, (std::vector<int>{2, 0}));
    // The end point adds one x axis (0, 1, 0) to D, which gives (-2, 2, 3).
    EXPECT_EQ(p.points, (std::vector<double>{-2, 1, 3, -2, 2, 3}));
}

TEST_F(StrokedPmi, ZeroHeightNameAttributeAndNoText)
{
    pmi_test_block b(2);
    make_record(b, 0, 5, 0.0);
    char name[] = "Callout";
    attribute a{};
    // A text value under key 1001 replaces the name built from the counter.
    a.key = 1001;
    a.value_type = 't';
    a.nvalues = 1;
    attribute_value v{};
    v.t = name;
    a.values = &v;
    attributes list{1, &a};
    b.items[0].attributes = &list;
    EXPECT_EQ(put_stroked_pmi(part, &b.block, 0), 11);
    JtkPMIEntity* e = part->getPMI(0);
    EXPECT_EQ(e->getPMIType(), 136);   // kind 5 is written as a note
    EXPECT_EQ(e->getName().str(), "Callout");
    // A text height of 0 is replaced by 1.75.
    EXPECT_EQ(e->findCall("setVisualTextHeight")->numbers, (std::vector<double>{1.75}));
    // The record has text but no graphics, so no polylines call is made at all.
    EXPECT_EQ(e->findCall("setVisualPolylines"), nullptr);
    // The attribute list is a local declared after b and is destroyed before it, so the entry
    // drops the pointer first.
    b.items[0].attributes = nullptr;

    dimension2* empty = create_dimension2(-2);
    b.set(1, 37, empty);
    // A record without text adds no entity and uses up no id: the return value is still the last
    // id given out, 11.
    EXPECT_EQ(put_stroked_pmi(part, &b.block, 1), 11);
    EXPECT_EQ(part->numPMI(), 1);
}

TEST_F(StrokedPmi, FrameAttributeGivesTheFrame)
{
    pmi_test_block b(1);
    make_record(b, 0, 9);
    attribute a{};
    a.key = 444445;
    a.value_type = 'd';
    a.nvalues = 8;
    attribute_value values[8];
    // The x point lies 3 units from the origin and the y point 2 units, yet the expected frame
    // points are each one unit away, so the attribute gives directions and not lengths. The origin
    // is 1 x + 1 y + 3 z = (-1, 1, 3); the block's own plane offset (1, 2) is not added.
    const double raw[8] = {1, 1, 4, 1, 1, 3, 0, 0};
    for (int k = 0; k < 8; ++k) values[k].d = raw[k];
    a.values = values;
    attributes list{1, &a};
    b.items[0].attributes = &list;
    put_stroked_pmi(part, &b.block, 0);
    // Points in the plane at height 3: origin (1,1), x towards (4,1), y towards (1,3).
    // Model: a x + b y + 3 z with x = (0,1,0), y = (-1,0,0).
    EXPECT_EQ(part->getPMI(0)->findCall("setVisualFrame")->numbers,
              (std::vector<double>{-1, 1, 3, -1, 2, 3, -2, 1, 3}));
    b.items[0].attributes = nullptr;
}

TEST_F(StrokedPmi, TouchingLinesFormOnePolyline)
{
    pmi_test_block b(1);
    dimension2* d = make_record(b, 0, 9);
    add_graphic(d, 0, 0, {0, 0, 1, 0});
    add_graphic(d, 0, 0, {1, 0, 1, 1});
    add_graphic(d, 0, 0, {5, 5, 6, 5});
    // The line with the NaN is left out and also ends the running polyline: the next line starts
    // at (6, 5), where the last good one ended, but is not joined to it.
    add_graphic(d, 0, 0, {std::numeric_limits<double>::quiet_NaN(), 5, 6, 5});
    add_graphic(d, 0, 0, {6, 5, 7, 5});
    add_graphic(d, 14, 0, {0, 0, 9, 9});   // a type no pass writes
    // Messages printed by the writer are kept out of the test log and are not checked.
    testing::internal::CaptureStdout();
    put_stroked_pmi(part, &b.block, 0);
    testing::internal::GetCapturedStdout();
    polylines p;
    ASSERT_TRUE(read_polylines(part->getPMI(0), &p));
    // 3 points, then 2, then after the NaN line a new polyline of 2.
    EXPECT_EQ(p.starts, (std::vector<int>{0, 3, 5, 7}));
    EXPECT_EQ(p.points.size(), 21u);
}

TEST_F(StrokedPmi, PassesOrderGraphicsByType)
{
    pmi_test_block b(1);
    dimension2* d = make_record(b, 0, 9);
    // With the origin at 0 and identity axes, plane coordinates equal model coordinates.
    d->text[0]->origin[0] = d->text[0]->origin[1] = d->text[0]->origin[2] = 0;
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(d->text[0]->orient, identity, sizeof identity);
    // The late graphic is added first, so the expected order can only come from the passes and not
    // from the order in the record.
    add_graphic(d, 12, 0, {0, 0, 0, 1});   // rendered text: written in a late pass
    add_graphic(d, 2, 0, {5, 0, 5, 1});    // leader: the first pass
    put_stroked_pmi(part, &b.block, 0);
    polylines p;
    ASSERT_TRUE(read_polylines(part->getPMI(0), &p));
    EXPECT_EQ(p.points, (std::vector<double>{5, 0, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0}));
    // The rendered-text polylines form their own group from the second start on.
    EXPECT_EQ(p.starts, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(p.groups, (std::vector<int>{2, 0, 3, 8}));
}

TEST_F(StrokedPmi, ArcPointsLieOnTheCircle)
{
    struct Case {
        double radius, a0, a1, expect_start, expect_end;
    };
    const double d2r = M_PI / 180.0;
    // An end angle below the start is raised by a full turn: from 180 to -90 degrees runs on to
    // 270.
    const Case cases[] = {
        {10, 0, M_PI / 2, 0, M_PI / 2},
        {5, -10 * d2r, 10 * d2r, 350 * d2r, 370 * d2r},   // through 0 once
        {2, M_PI, -M_PI / 2, M_PI, 1.5 * M_PI},
    };
    for (const auto& c : cases) {
        dimension2* d = create_dimension2(-2);
        // Arc coordinates are the centre x and y, the radius, the start angle and the end angle,
        // in radians.
        add_graphic(d, 0, 1, {3, 4, c.radius, c.a0, c.a1});
        std::vector<double> xs, ys;
        arc_to_polyline_points(&xs, &ys, d, 0);
        // The step shrinks as the radius grows. For radius 10 it is atan(0.1), about 0.0997, so a
        // quarter circle holds 15 whole steps: 16 stepped points and the end point make 17, which
        // is n + 2.
        const double step = std::atan(1.0 / c.radius);
        const int n = (int)(std::fabs(c.expect_end - c.expect_start) / step);
        ASSERT_EQ((int)xs.size(), n + 2) << "radius " << c.radius;
        for (size_t k = 0; k < xs.size(); ++k) {
            EXPECT_NEAR(std::hypot(xs[k] - 3, ys[k] - 4), c.radius, 1e-9);
            // The last point is taken at the exact end angle, as the whole steps usually stop
            // short of it.
            const double a = k < (size_t)n + 1 ? c.expect_start + (double)k * step : c.expect_end;
            EXPECT_NEAR(xs[k], 3 + c.radius * std::cos(a), 1e-9);
            EXPECT_NEAR(ys[k], 4 + c.radius * std::sin(a), 1e-9);
        }
        free_dimension2(&d);
    }
}

TEST_F(StrokedPmi, LargeGraphicsAreSplitOverEntities)
{
    pmi_test_block b(1);
    dimension2* d = make_record(b, 0, 9);
    // Neighbouring lines share no point, so nothing is joined: 8000 lines give 16000 points or
    // 48000 coordinates, more than the 21000 allowed in one entity below.
    for (int i = 0; i < 8000; ++i) add_graphic(d, 0, 0, {(double)i, 0, (double)i, 1});
    testing::internal::CaptureStdout();
    const int last = put_stroked_pmi(part, &b.block, 0);
    testing::internal::GetCapturedStdout();
    const int n = part->numPMI();
    ASSERT_GE(n, 2);
    EXPECT_EQ(last, 10 + n);
    // Every entity but the last is in the split list, with the record's entry index and its own
    // id; the id of the last is the return value.
    EXPECT_EQ(get_split_pmi_count(), n - 1);
    size_t total_points = 0;
    for (int k = 0; k < n; ++k) {
        JtkPMIEntity* e = part->getPMI(k);
        EXPECT_EQ(e->getId(), 11 + k);
        // The parts of a split record share one name, although each takes a new id from the
        // counter.
        EXPECT_EQ(e->getName().str(), "Note_10");
        polylines p;
        ASSERT_TRUE(read_polylines(e, &p));
        EXPECT_LE(p.points.size(), 21000u);
        total_points += p.points.size() / 3;
        if (k < n - 1) {
            int gco = -1, pmi = -1;
            get_split_pmi(k, &gco, &pmi);
            EXPECT_EQ(gco, 0);
            EXPECT_EQ(pmi, 11 + k);
        }
    }
    EXPECT_EQ(total_points, 16000u);   // no line lost
}

} // namespace
