// Free curves and points in JT: arc angles brought to one turn, short conics skipped, form codes,
// line styles from attributes, line strips on the curve, the entities each writer selects, and
// point sets with and without colour and as reference points.
#include "jtout/geometry/jt_wireframe.h"

#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "jtout/geometry/jt_brep_checks.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/colours.h"
#include "model/ogl_fsurf.h"
#include "jtout/geometry/jt_writer_fixture.h"
#include "model/settings.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"

#include <cmath>
#include <string>

namespace {

// Feeds curve, group and point records to the wire, line strip, part and point set writers and
// reads the results back from the toolkit objects. Records go in through add, which returns the
// entry id the writers take and sets the state letter by which they select curves. Each test takes
// a reference on a toolkit object before reading it and drops it afterwards. Options changed on
// the way are put back by the base fixture.
class JtWireTest : public JtWriterTest {
protected:
    int add(int type, void* record, char state = 'n')
    {
        const int id = block.add(type, record);
        block.entries()[id].header->state = state;
        return id;
    }
    // Radius 2 about the origin; the expected end points and the strip radius below depend on
    // both.
    conic* arc(double start, double end) { const double o[3] = {0, 0, 0}; return make_arc(o, 2, start, end); }
    TestBlock block;
};

// Angles in radians as stored in the record, and as the record must hold them after the wire has
// been made.
struct arc_case {
    const char* name;
    double start, end;
    double expected_start, expected_end;
};

// The start angle stays and the end moves. Backwards, 5 to 1 becomes 5 to 1 + 2 pi, about 7.283, a
// sweep of 2.283. From 1 to 9 the sweep of 8 exceeds a full turn, so the end is cut to 1 + 2 pi.
const arc_case ARC_CASES[] = {
    {"within 1e-4 of a full turn", 0, 6.28318, 0, TWO_PI},
    {"backwards", 5, 1, 5, 1 + TWO_PI},
    {"more than a turn", 1, 9, 1, 1 + TWO_PI},
    {"wild", 0, 5000, 0, TWO_PI},
};

TEST_F(JtWireTest, ArcAnglesAreBroughtToOneForwardTurnInTheBlock)
{
    for (const arc_case& c : ARC_CASES) {
        SCOPED_TRACE(c.name);
        const int id = add(GCO_CONIC, arc(c.start, c.end));
        JtkWire* wire = nullptr;
        create_curve_wire(block.entries(), id, &wire);
        ASSERT_NE(nullptr, wire);
        wire->ref();
        // Read from the block after the call, because the writer corrects the angles in the record
        // itself and not just in the curve it writes.
        const conic* k = (const conic*)block.entries()[id].data;
        EXPECT_DOUBLE_EQ(c.expected_start, k->start_angle);
        EXPECT_DOUBLE_EQ(c.expected_end, k->end_angle);
        EXPECT_EQ(id, wire->getId());
        ASSERT_EQ(1, wire->numCurves());
        EXPECT_EQ(2, wire->getCurve(0)->getForm());
        // The written curve runs from the start angle to the end angle on the circle.
        pcurve* back = pcurve_of_jt_curve(wire->getCurve(0));
        // Three coordinates per parameter: ends[0] to ends[2] is the point at t = 0, ends[3] to
        // ends[5] the one at t = 1. The z values are not compared.
        double ends[6];
        const double t[2] = {0, 1};
        eval_pcurve(back, 2, t, 1, ends);
        EXPECT_NEAR(2 * std::cos(c.expected_start), ends[0], 1e-9);
        EXPECT_NEAR(2 * std::sin(c.expected_start), ends[1], 1e-9);
        EXPECT_NEAR(2 * std::cos(c.expected_end), ends[3], 1e-9);
        EXPECT_NEAR(2 * std::sin(c.expected_end), ends[4], 1e-9);
        free_pcurve(&back);
        wire->unref();
    }
}

TEST_F(JtWireTest, ZeroLengthConicsOfEveryFormAreSkipped)
{
    const double o[3] = {0, 0, 0};
    // Each conic has equal start and end parameters, so its length is zero whatever its form.
    conic* conics[] = {arc(1, 1), make_conic('e', o, 0, 3, 1, 0.5, 0.5), make_conic('p', o, 0, 1, 0, 0.2, 0.2),
                       make_conic('h', o, 0, 2, 1, 0.3, 0.3)};
    for (conic* c : conics) {
        const int id = add(GCO_CONIC, c);
        // A non-null dummy that is never dereferenced: finding null afterwards proves that the
        // writer cleared the output for a skipped curve.
        JtkWire* wire = reinterpret_cast<JtkWire*>(1);
        create_curve_wire(block.entries(), id, &wire);
        EXPECT_EQ(nullptr, wire);
        EXPECT_NE(std::string::npos, written().find("Ignoring GCO_ID " + std::to_string(id) + " : Arc length 0.000000"));
    }
}

TEST_F(JtWireTest, FormCodesOfConicsStringsAndPcurves)
{
    const double o[3] = {0, 0, 0};
    // The two strings differ in their number of points: two points (six numbers) are written with
    // form 1, three points with form 0, the code the pcurve gets as well.
    struct form_case {
        int type;
        void* record;
        int form;
    } cases[] = {
        {GCO_CONIC, make_conic('e', o, 0, 3, 1, 0, 1), 3},
        {GCO_CONIC, make_conic('p', o, 0, 1, 0, -1, 1), 4},
        {GCO_CONIC, make_conic('h', o, 0, 2, 1, -1, 1), 5},
        {GCO_STRING, make_string({0, 0, 0, 1, 1, 1}), 1},
        {GCO_STRING, make_string({0, 0, 0, 1, 1, 1, 2, 0, 0}), 0},
        {GCO_PCURVE, make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0), 0},
    };
    for (const form_case& c : cases) {
        const int id = add(c.type, c.record);
        JtkWire* wire = nullptr;
        create_curve_wire(block.entries(), id, &wire);
        ASSERT_NE(nullptr, wire);
        wire->ref();
        EXPECT_EQ(c.form, wire->getCurve(0)->getForm());
        wire->unref();
    }
}

TEST_F(JtWireTest, LineStylesFromAttributesWithMatchingKeyAndName)
{
    const int id = add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    int pattern = -1, width_class = -1;
    float width = -1;
    // With no attributes on the curve the call must still overwrite all three outputs, replacing
    // the -1 values with the defaults 0, 0 and 2.0.
    get_line_style_attributes(block.entries(), id, &pattern, &width_class, &width);
    EXPECT_EQ(0, pattern);
    EXPECT_EQ(0, width_class);
    EXPECT_EQ(2.0f, width);
    add_int_attribute(block.entries(), id, 11111, "LINE_TYPE", 2);
    add_int_attribute(block.entries(), id, 11111, "LINE_TYPE", 7);     // the last one wins
    add_int_attribute(block.entries(), id, 11112, "LINE_WIDTH", 3);
    add_int_attribute(block.entries(), id, 11113, "LINE_TYPE", 4);     // another key: ignored
    // The stored LINE_TYPE is not the pattern itself: 7 comes back as pattern 3. LINE_WIDTH 3
    // gives the width 3.0 and also moves the width class from 0 to 1.
    get_line_style_attributes(block.entries(), id, &pattern, &width_class, &width);
    EXPECT_EQ(3, pattern);
    EXPECT_EQ(1, width_class);
    EXPECT_EQ(3.0f, width);
    JtkWire* wire = nullptr;
    // The wire writer must apply the same three values the query returned.
    create_curve_wire(block.entries(), id, &wire);
    ASSERT_NE(nullptr, wire);
    wire->ref();
    EXPECT_EQ(3, wire->getLinePattern());
    EXPECT_EQ(1, wire->getLineWidthClass());
    EXPECT_EQ(3.0f, wire->getLineWidth());
    wire->unref();
}

TEST_F(JtWireTest, LineStripOfAnArcLiesOnTheCircleInTheCurvesColour)
{
    const int id = add(GCO_CONIC, arc(0, PI));
    add_colour_attribute(block.entries(), id, 100, 0x00FF00);
    JtkLineStripSet* set = nullptr;
    create_curve_line_strip_set(block.entries(), id, &set);
    ASSERT_NE(nullptr, set);
    set->ref();
    ASSERT_EQ(1, set->numPrimitives());
    const int n = set->primEnd(0) - set->primStart(0);
    // Two vertices would both lie on the circle and pass the radius check while drawing just the
    // diameter, so a real subdivision is asked for.
    EXPECT_GT(n, 2);
    for (int v = 0; v < n; ++v) {
        const float* p = set->vertex(v);
        EXPECT_NEAR(2.0, std::hypot(p[0], p[1]), 1e-6);
    }
    // Red is the high byte of the colour value, so 0x00FF00 must come back as red 0.0 and green
    // 1.0.
    EXPECT_EQ(0.0f, set->primColour(0, 0)[0]);
    EXPECT_EQ(1.0f, set->primColour(0, 0)[1]);
    EXPECT_NE(-1.0, facet_tol);
    set->unref();
}

TEST_F(JtWireTest, WritersSelectLiveCurvesByState)
{
    const int standalone = add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    const int member = add(GCO_STRING, make_string({0, 0, 0, 0, 1, 0}), 'g');
    const int dead = add(GCO_STRING, make_string({0, 0, 0, 0, 0, 1}));
    // A he_id of 0 marks the entry as dead; none of the three writers below may pick it up,
    // although the group still lists it.
    block.entries()[dead].he_id = 0;
    add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    detail* group = (detail*)calloc(1, sizeof(detail));
    group->type = GCO_GROUP;
    group->num_ents = 3;
    group->items = (int32_t*)calloc(3, sizeof(int32_t));
    group->items[0] = standalone;
    group->items[1] = member;
    group->items[2] = dead;
    const int group_id = add(GCO_GROUP, group);
    // The count is one past the highest id, so the scan reaches the group entry too.
    const int count = group_id + 1;
    int status = -1;

    // Scanning the whole block takes the curve in state 'n' and leaves the one in state 'g' to its
    // group.
    JtkPart* part = create_part_for_wireframe(block.entries(), count, "wires", &status);
    ASSERT_NE(nullptr, part);
    part->ref();
    EXPECT_EQ(0, status);
    ASSERT_NE(nullptr, part->getBrep());
    ASSERT_EQ(1, part->getBrep()->numWires());
    EXPECT_EQ(standalone, part->getBrep()->getWire(0)->getId());
    part->unref();

    JtkBrep* brep = JtkEntityFactory::createBrep(-1);
    brep->ref();
    // Given the group, the choice is reversed: the 'g' member becomes a wire, while the 'n' curve
    // is left out even though the group lists it.
    add_curves_as_wires(block.entries(), group_id, 0, &status, brep);
    ASSERT_EQ(1, brep->numWires());
    EXPECT_EQ(member, brep->getWire(0)->getId());
    brep->unref();

    // With wires switched off the curves go out as poly shapes, so the part has no B-rep. Here the
    // state does not matter and both live members are written.
    brep_wire = 0;
    part = create_part_for_curve(block.entries(), group_id, "group", &status);
    ASSERT_NE(nullptr, part);
    part->ref();
    EXPECT_EQ(nullptr, part->getBrep());
    EXPECT_EQ(2, part->numPolyShapes(0));   // both live members
    part->unref();
    // The group was allocated in this test, so it is freed here, items before the record that
    // points to them. The entry is then cleared so that the block does not meet the freed record.
    free(group->items);
    free(group);
    block.entries()[group_id].data = nullptr;
}

TEST_F(JtWireTest, PointSetsCarryColourOnlyWhenAPointHasOne)
{
    const int plain = add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    JtkPointSet* set = create_point_set_of_block(block.entries(), plain + 1, nullptr);
    ASSERT_NE(nullptr, set);
    set->ref();
    EXPECT_FALSE(set->hasColourBinding());
    EXPECT_EQ(1, set->numPrimitives());
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(set->vertex(0), set->vertex(0) + 3));
    set->unref();

    const int red = add(GCO_POINT, create_point(100, 4.0, 5.0, 6.0));
    add_colour_attribute(block.entries(), red, 100, 0xFF0000);
    set = create_point_set_of_block(block.entries(), red + 1, nullptr);
    // The block now holds both points, in entry order. Once one of them has a colour the whole set
    // carries colours, and the plain point is given black.
    ASSERT_NE(nullptr, set);
    set->ref();
    EXPECT_TRUE(set->hasColourBinding());
    ASSERT_EQ(2, set->numPrimitives());
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(set->primColour(0, 0), set->primColour(0, 0) + 3));
    EXPECT_EQ((std::vector<float>{1, 0, 0}), std::vector<float>(set->primColour(1, 0), set->primColour(1, 0) + 3));
    set->unref();
}

TEST_F(JtWireTest, ReferencePointsCarryTheirGcoId)
{
    // Fills the block far enough for entry 12 to be a point.
    for (int id = 0; id <= 12; ++id) add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    // With this option the vertex holds the entry id in all three coordinates in place of the
    // point's own 1, 2, 3.
    create_point_as_ref_point = 1;
    JtkPointSet* set = JtkEntityFactory::createPointSet(0, 0);
    set->ref();
    add_point_to_point_set(block.entries(), 12, set);
    EXPECT_EQ((std::vector<float>{12, 12, 12}), std::vector<float>(set->vertex(0), set->vertex(0) + 3));
    set->unref();
}

}  // namespace
