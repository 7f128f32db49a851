// The listing's services: entity counters by type, the dimension2 box of the model extent
// walk against its closed-form corners, and the degenerate-point split of whole solids.
#include "brep/validate/brep_face_fixture.h"
#include "brep/validate/listing_services.h"
#include "brep/validate/plate_fixture.h"
#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/ranges/entity_extents.h"
#include "geom/eval/ranges/extent_boxes.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Adds at least one entity per row group and compares the totals that one pass over the block
// leaves in the counters. A row is not simply the count of one entity type: a single GCO_XHATCH is
// added but xhatches must reach 6, and a single GCO_TEXT but texts must reach 3.
TEST(EntityCounters, EachTypeCountsWhereTheListingShowsIt)
{
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    const double line[6] = {0, 0, 0, 1, 0, 0};
    const double three[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    // Two strings that differ only in their point count: with 2 points the entity belongs to
    // single_lines, with 3 to strings.
    const int single = m.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, line, 304));
    const int polyline = m.add(GCO_STRING, create_string(STRING_OP_ARRAY, 3, three, 304));
    const int arc = m.add(GCO_CONIC, sphere_meridian(1, 0, 0, 1));
    conic* ellipse_record = sphere_meridian(1, 0, 0, 1);
    // Both conics come from the same call, so the form letter alone decides that this one counts
    // under conics and the other under arcs.
    ellipse_record->form = 'e';
    const int ellipse = m.add(GCO_CONIC, ellipse_record);
    struct Dim { int dim_type; int id; };
    Dim dims[] = {{9, -1}, {10, -1}, {3, -1}, {16, -1}, {12, -1}};
    for (Dim& d : dims) {
        dimension2* record = create_dimension2(0);
        record->dim_type = d.dim_type;
        d.id = m.add(GCO_DIMENSION2, record);
    }
    // The entries from here on carry no data, so their rows can be met from the entity type alone.
    // Two dittos are needed to show the order of the list.
    const int first_ditto = m.add(GCO_DITTO, nullptr);
    const int second_ditto = m.add(GCO_DITTO, nullptr);
    const int others[] = {m.add(GCO_PCURVE, nullptr), m.add(GCO_XHATCH, nullptr), m.add(GCO_TEXT, nullptr),
                          m.add(GCO_SPHERE, nullptr), m.add(GCO_BREP_OPEN, nullptr), m.add(GCO_DETAIL, nullptr)};
    entity_type_counters c = {};
    // The counters add up across calls, so they must start at zero; the ditto list also has to
    // start null, since its last link is checked below.
    for (int id = 0; id < m.block.count; id++) count_entity_by_type(m.entries(), id, &c);
    (void)single; (void)polyline; (void)arc; (void)ellipse; (void)others;
    struct Row { const char* name; int32_t value; int32_t expected; };
    const Row rows[] = {
        {"points", c.points, 1},       {"single lines", c.single_lines, 1}, {"strings", c.strings, 1},
        {"arcs", c.arcs, 1},           {"conics", c.conics, 1},             {"curves", c.curves, 3},
        {"texts", c.texts, 3},         {"dimensions", c.dimensions, 2},     {"other", c.other_dimension2s, 1},
        {"xhatches", c.xhatches, 6},   {"dittos", c.dittos, 2},             {"spheres", c.spheres, 1},
        {"open", c.open_breps, 1},     {"closed", c.closed_breps, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
    ASSERT_NE(c.ditto_list, nullptr);
    EXPECT_EQ(c.ditto_list->gco_id, second_ditto);   // newest first
    ASSERT_NE(c.ditto_list->next, nullptr);
    EXPECT_EQ(c.ditto_list->next->gco_id, first_ditto);
    EXPECT_EQ(c.ditto_list->next->next, nullptr);
    // The list is allocated while counting and belongs to the counters. Freeing must also reset
    // the head, so that no stale pointer stays in the struct.
    free_entity_type_counters(&c);
    EXPECT_EQ(c.ditto_list, nullptr);
}

// Runs one string through each justification. The text is 4 * .5 = 2 wide and 1 high, so 'c' moves
// the box left by 1 and 'r' by 2, while 'm' moves it down by .5 and 't' by 1.
TEST(Dimension2GraphicsExtent, StringCornersFollowTheJustification)
{
    // Four characters of width .5 and height 1 at (2, 3), base angle 0: L = (2, 0), U = (0, 1).
    struct Case { char h, v; double box[4]; };
    // The four box values are x min, y min, x max, y max; the extent array holds three minima and
    // then three maxima, hence the shifted indices in the checks.
    const Case cases[] = {
        {'l', 'b', {2, 3, 4, 4}},
        {'l', 't', {2, 2, 4, 3}},
        {'c', 'b', {1, 3, 3, 4}},
        {'c', 'm', {1, 2.5, 3, 3.5}},
        {'r', 'b', {0, 3, 2, 4}},
        {'r', 'm', {0, 2.5, 2, 3.5}},
        {'x', 'b', {2, 3, 2, 3}},   // an unknown letter gives the origin only
    };
    for (const Case& c : cases) {
        // Only the character count is given and the text pointer is null: the width has to come
        // from the count times the character width.
        dimension2_string chars = {4, nullptr};
        dimension2_stxt s = {};
        s.string = &chars;
        s.origin_in_use = 1;
        s.origin[0] = 2;
        s.origin[1] = 3;
        s.params.width = .5;
        s.params.height = 1;
        dimension2_stxt* strings[1] = {&s};
        Gco_char_block2 block = {};
        block.nstxt = 1;
        block.stxt = strings;
        block.origin[0] = 2;
        block.origin[1] = 3;
        // The justification letters are set on the block, whereas the character width and height
        // are set on the string, so the extent needs both parameter sets.
        block.params.justification = c.h;
        block.params.vjustification = c.v;
        Gco_char_block2* blocks[1] = {&block};
        dimension2 d = {};
        d.ntext = 1;
        d.text = blocks;
        double box[6];
        // The box must be emptied first, because the call only widens it. The 'x' case shows this:
        // its box is the single point (2, 3) and does not reach back to (0, 0).
        clear_extents(box);
        add_dimension2_graphics_extent(&d, box);
        const std::string label = std::string(1, c.h) + c.v;
        EXPECT_NEAR(box[0], c.box[0], 1e-12) << label;
        EXPECT_NEAR(box[1], c.box[1], 1e-12) << label;
        EXPECT_NEAR(box[3], c.box[2], 1e-12) << label;
        EXPECT_NEAR(box[4], c.box[3], 1e-12) << label;
        EXPECT_EQ(box[2], 0.0) << label;
        EXPECT_EQ(box[5], 0.0) << label;
    }
}

// Each side of the expected box comes from a different item, so a missed or wrongly included one
// shows up in a particular coordinate.
TEST(Dimension2GraphicsExtent, OriginsVisibleGraphicsAndSymbols)
{
    // A text block at (1, 1, 5) whose string has no origin in use, a visible line
    // (-1, -2)-(0, 0), an invisible one far away, a quarter arc of radius 1 about (10, 0) and a
    // visible symbol at (0, 7) beside an invisible one.
    dimension2_string chars = {40, nullptr};
    // origin_in_use stays 0 here, so the string must add nothing: its origin at x = 100 or its 40
    // characters of width 1 would push x max well beyond the expected 11.
    dimension2_stxt s = {};
    s.string = &chars;
    s.origin[0] = 100;
    s.params.width = 1;
    s.params.height = 1;
    dimension2_stxt* strings[1] = {&s};
    Gco_char_block2 block = {};
    block.nstxt = 1;
    block.stxt = strings;
    block.origin[0] = block.origin[1] = 1;
    block.origin[2] = 5;
    block.params.justification = 'l';
    block.params.vjustification = 'b';
    Gco_char_block2* blocks[1] = {&block};
    dimension2_graphic shown = {}, hidden = {}, arc = {};
    shown.sub_type = 0;
    shown.visible = 'y';
    shown.dim_graphics.dim_line = {{-1, -2}, {0, 0}};
    hidden.sub_type = 0;
    hidden.visible = 'n';
    hidden.dim_graphics.dim_line = {{100, 100}, {200, 200}};
    arc.sub_type = 1;
    arc.visible = 'y';
    // The arc runs from (11, 0) to (10, 1), so it supplies x max 11. Its full circle would reach
    // down only to y = -1, which the line's -2 already covers.
    arc.dim_graphics.dim_arc = {{10, 0}, 1, 0, M_PI / 2};
    dimension2_graphic* graphics[3] = {&shown, &hidden, &arc};
    dimension2_symbol mark = {}, unseen = {};
    mark.visible = 'y';
    mark.position[0] = 0;
    mark.position[1] = 7;
    unseen.visible = 'n';
    unseen.position[0] = -50;
    dimension2_symbol* symbols[2] = {&mark, &unseen};
    dimension2 d = {};
    d.ntext = 1;
    d.text = blocks;
    d.ngraphics = 3;
    d.graphics = graphics;
    d.nsymbols = 2;
    d.term_symbols = symbols;
    double box[6];
    clear_extents(box);
    add_dimension2_graphics_extent(&d, box);
    // The line gives -1 and -2, the arc 11, the symbol 7 and the text block's origin the z of 5.
    // The hidden line would have given 200 and the unseen symbol -50.
    const double expected[6] = {-1, -2, 0, 11, 7, 5};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(box[k], expected[k], 1e-12) << k;
}

TEST(SolidDegenerateSplit, SphereMeridiansSplitAtThePoleOthersStayWhole)
{
    // A sphere face bounded by a meridian over the north pole and a chord back: one split,
    // with the block full beforehand so that it must grow.
    SolidBlock m;
    m.add(GCO_POINT, nullptr);
    int f = -1;
    const int solid = add_pole_sphere_solid(m, &f, nullptr);
    while (m.block.count < m.block.capacity) m.add(GCO_POINT, nullptr);
    // The block is now exactly full, so the first entity the split adds forces it to grow;
    // pointers into the items taken before the call would not be reliable after it.
    const int before = m.block.count;
    EXPECT_EQ(split_solid_edges_at_degenerate_points(&m.block, solid), 1);
    // One split appends three entries, and the last of them is the new vertex. It must lie at the
    // pole, z = 1 on the unit sphere.
    ASSERT_EQ(m.block.count, before + 3);
    const double* pole = m.vertex_of(before + 2)->org;
    EXPECT_NEAR(pole[2], 1.0, 1e-7);
    // The loop had two edge uses, the meridian and the chord; cutting the meridian in two makes
    // three.
    EXPECT_EQ(m.face_of(f)->nedges[0], 3);
    // Not a solid, or a dead one: -1.
    EXPECT_EQ(split_solid_edges_at_degenerate_points(&m.block, f), -1);
    // Only he_id changes; the type and data of the entry stay, so the refusal has to come from
    // this mark.
    m.block.items[solid].he_id = -1;
    EXPECT_EQ(split_solid_edges_at_degenerate_points(&m.block, solid), -1);
}

// Every face of the plate lies on a plane, so there is no degenerate point to split at, and the
// result must be 0 rather than the -1 of a refused entity.
TEST(SolidDegenerateSplit, ASolidOnPlanesIsLeftAsItWas)
{
    PlateModel m;
    const plate_ids ids = m.build_plate(PLATE_BLIND_HOLE, 4);
    // The capacity is compared as well as the count, so growing the block before knowing that a
    // split is needed would also fail.
    const int count = m.block.count, capacity = m.block.capacity;
    EXPECT_EQ(split_solid_edges_at_degenerate_points(&m.block, ids.solid), 0);
    EXPECT_EQ(m.block.count, count);
    EXPECT_EQ(m.block.capacity, capacity);
}

}  // namespace
