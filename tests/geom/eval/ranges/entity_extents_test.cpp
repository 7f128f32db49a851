#include "geom/eval/ranges/entity_extents.h"

#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/assembly_records.h"
#include "model/gco_alloc.h"
#include "model/progress_fixture.h"

#include <gtest/gtest.h>

namespace {
void expect_box(const double* box, double x0, double y0, double z0, double x1, double y1, double z1)
{
    const double e[6] = {x0, y0, z0, x1, y1, z1};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], e[k], 1e-12) << k;
}
}

TEST(EntityExtents, ConicsByTheirExtremePoints)
{
    // A full circle's box is its square; a quarter arc from 0 to pi/2 is its corner square;
    // a tilted ellipse reaches its analytic extremes.
    const double c[3] = {1, 2, 3};
    double box[6];
    conic* circle = make_conic('a', c, 0, 2, 0, 0, 2 * PI);
    clear_extents(box);
    add_conic_extent(circle, box);
    expect_box(box, -1, 0, 3, 3, 4, 3);
    free_conic(&circle);
    conic* quarter = make_conic('a', c, 0, 2, 0, 0, PI / 2);
    clear_extents(box);
    add_conic_extent(quarter, box);
    expect_box(box, 1, 2, 3, 3, 4, 3);
    free_conic(&quarter);

    const double zero[3] = {0, 0, 0};
    const double s2 = std::sqrt(0.5), xa[3] = {s2, 0, s2}, na[3] = {-s2, 0, s2};
    double orient[9];
    const double ya[3] = {0, 1, 0};
    for (int i = 0; i < 3; i++) {
        orient[3 * i] = xa[i];
        orient[3 * i + 1] = ya[i];
        orient[3 * i + 2] = na[i];
    }
    conic* ell = create_conic(CONIC_ELLIPSE, zero, 0.0, 4.0, 1.0, 0.0, 2 * PI, orient);
    clear_extents(box);
    add_conic_extent(ell, box);
    // Model point (4 cos t / sqrt 2, sin t, 4 cos t / sqrt 2): x and z reach 2 sqrt 2, y 1.
    expect_box(box, -4 * s2, -1, -4 * s2, 4 * s2, 1, 4 * s2);
    free_conic(&ell);
}

TEST(EntityExtents, BlockWalkFiltersEntries)
{
    TestBlock block;
    int p1 = block.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 3.0));
    int pc = block.add(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 5, 0, 0, 1}, {0, 1}, 0));
    ((pcurve*)block.entries()[pc].data)->origin[1] = -4;
    int sub = block.add(GCO_POINT, create_point(POINT_XYZ, 100.0, 0.0, 0.0));
    block.entries()[sub].header->state = 'g';
    int dead = block.add(GCO_POINT, create_point(POINT_XYZ, -100.0, 0.0, 0.0));
    block.entries()[dead].he_id = -999;
    int excluded = block.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 50.0, 0.0));
    ASSERT_EQ(add_int_attribute(block.entries(), excluded, EXTENTS_EXCLUDE_KEY, "EXCLUDE", 1), 0);
    double box[6];
    get_entity_extents(block.entries(), 0, 5, 'm', 0, 1, box);
    expect_box(box, 0, -4, 0, 5, 2, 3);
    get_block_extents(block.entries(), 5, 'm', 0, box);
    EXPECT_EQ(box[4], 50.0);   // the exclusion is off for the whole block
    (void)p1;
    // Nothing in the range: -1 .. 1 on every axis.
    get_entity_extents(block.entries(), 2, 4, 'm', 0, 0, box);
    expect_box(box, -1, -1, -1, 1, 1, 1);
    get_entity_extents(block.entries(), 0, 5, 'd', 0, 0, box);
    expect_box(box, -1, -1, -1, 1, 1, 1);
}

TEST(EntityExtents, DimensionArcsAndLines)
{
    // One visible arc from 0 to pi/2 of radius 1 at the origin and one hidden line.
    dimension* d = create_dimension(DIMENSION_CREATE, 1.0, 0, 1, 0, 1, 0, 0, 0, 0, 'y', 'y', 'y', 'y', 2, 2, 2,
                                    '.', 'n', "", 'n', "", "", 0, 'y', 1.0, 1.0, 0, 0.0, 0.0, 'n');
    ASSERT_NE(d, nullptr);
    d->dimarc[0]->radius = 1.0;
    d->dimarc[0]->end_angle = PI / 2;
    d->dimline[0]->visible = 'n';
    d->dimline[0]->end[0] = 50;
    double box[6];
    clear_extents(box);
    add_dimension_extent(d, box);
    expect_box(box, 0, 0, 0, 1, 1, 0);
    free_dimension(&d);
}

namespace {

// A dimension2 with one text block (identity plane at height 5) holding one four-character
// string of height 2 and character width 1.5 at (10, 20).
dimension2* make_dimension2_fixture(char just, char vjust, double base_angle)
{
    dimension2* d = create_dimension2(DIM2_CREATE_EMPTY);
    d->ntext = 1;
    d->text = (Gco_char_block2**)gco_calloc(1, sizeof(Gco_char_block2*));
    Gco_char_block2* b = create_dimension2_text(0);
    d->text[0] = b;
    b->origin[2] = 5.0;
    for (int k = 0; k < 3; k++)
        b->orient[k][k] = 1.0;
    b->params.justification = just;
    b->params.vjustification = vjust;
    b->params.base_angle = base_angle;
    b->nstxt = 1;
    b->stxt = (dimension2_stxt**)gco_calloc(1, sizeof(dimension2_stxt*));
    dimension2_stxt* s = create_dimension2_stxt(0);
    b->stxt[0] = s;
    s->string->nchars = 4;
    s->origin_in_use = 1;
    s->origin[0] = 10.0;
    s->origin[1] = 20.0;
    s->params.height = 2.0;
    s->params.width = 1.5;
    return d;
}

dimension2_graphic* add_graphic(dimension2* d, int sub_type, char visible)
{
    d->graphics = (dimension2_graphic**)gco_realloc(d->graphics, sizeof(dimension2_graphic*) * (d->ngraphics + 1));
    dimension2_graphic* g = (dimension2_graphic*)gco_calloc(1, sizeof(dimension2_graphic));
    g->sub_type = sub_type;
    g->visible = visible;
    d->graphics[d->ngraphics++] = g;
    return g;
}

} // namespace

TEST(EntityExtents, Dimension2TextRectangles)
{
    // The string is 6 long and 2 high; the box is its rectangle placed on the origin by the
    // justification letters, at the block's height.
    struct Case {
        char just, vjust;
        double angle;
        double x0, y0, x1, y1;
    };
    const Case cases[] = {
        {'l', 'b', 0, 10, 20, 16, 22},
        {'l', 'm', 0, 10, 19, 16, 21},
        {'l', 't', 0, 10, 18, 16, 20},
        {'c', 'b', 0, 7, 20, 13, 22},
        {'c', 'm', 0, 7, 19, 13, 21},
        {'c', 't', 0, 7, 18, 13, 20},
        {'r', 'b', 0, 4, 20, 10, 22},
        {'r', 'm', 0, 4, 19, 10, 21},
        {'r', 't', 0, 4, 18, 10, 20},
        // Turned a quarter: the text runs up from the origin, its height to the left.
        {'l', 'b', PI / 2, 8, 20, 10, 26},
        {'c', 'm', PI / 2, 9, 17, 11, 23},
        // Unknown letters: the origin only.
        {'x', 'b', 0, 10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        dimension2* d = make_dimension2_fixture(c.just, c.vjust, c.angle);
        double box[6];
        init_extents_empty(box);
        add_dimension2_extent(d, box);
        SCOPED_TRACE(std::string(1, c.just) + c.vjust);
        expect_box(box, c.x0, c.y0, 5, c.x1, c.y1, 5);
        free_dimension2(&d);
    }
}

TEST(EntityExtents, Dimension2SymbolsAndGraphics)
{
    dimension2* d = make_dimension2_fixture('l', 'b', 0);
    d->text[0]->stxt[0]->origin_in_use = 0;   // the string no longer counts
    // The plane: x stays, y goes to z, z to -y (rows of a quarter turn about x).
    double (*r)[3] = d->text[0]->orient;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i][j] = 0.0;
    r[0][0] = 1.0;
    r[1][2] = -1.0;
    r[2][1] = 1.0;
    d->nsymbols = 2;
    d->term_symbols = (dimension2_symbol**)gco_calloc(2, sizeof(dimension2_symbol*));
    for (int i = 0; i < 2; i++)
        d->term_symbols[i] = (dimension2_symbol*)gco_calloc(1, sizeof(dimension2_symbol));
    d->term_symbols[0]->visible = 'y';
    d->term_symbols[0]->position[0] = -3;
    d->term_symbols[0]->position[1] = 4;
    d->term_symbols[1]->visible = 'n';
    d->term_symbols[1]->position[0] = 100;
    dimension2_graphic* line = add_graphic(d, DIM2_GRAPHIC_LINE, 'y');
    line->dim_graphics.dim_line.start[0] = 1;
    line->dim_graphics.dim_line.start[1] = 2;
    line->dim_graphics.dim_line.end[0] = 3;
    line->dim_graphics.dim_line.end[1] = 7;
    dimension2_graphic* arc = add_graphic(d, DIM2_GRAPHIC_ARC, 'y');
    arc->dim_graphics.dim_arc.radius = 2;
    arc->dim_graphics.dim_arc.start_angle = 0;
    arc->dim_graphics.dim_arc.end_angle = 2 * PI;
    dimension2_graphic* hidden = add_graphic(d, DIM2_GRAPHIC_LINE, 'n');
    hidden->dim_graphics.dim_line.end[0] = 500;

    // Points (x, y) at height 5 map to (x, -5, y): the line (1, -5, 2) .. (3, -5, 7), the
    // circle of radius 2 in x and z; the symbol stays in the drawing plane at (-3, 4, 5).
    double box[6];
    init_extents_empty(box);
    add_dimension2_extent(d, box);
    expect_box(box, -3, -5, -2, 3, 4, 7);

    // Rendered: the symbol goes, the graphics stay.
    d->sub_type = DIM2_RENDERED_SUB_TYPE;
    init_extents_empty(box);
    add_dimension2_extent(d, box);
    expect_box(box, -2, -5, -2, 3, -5, 7);
    free_dimension2(&d);
}

TEST(EntityExtents, Dimension2WithoutTextAndInTheBlockWalk)
{
    // No text block: graphics lie in the model's xy plane.
    dimension2* d = create_dimension2(DIM2_CREATE_EMPTY);
    dimension2_graphic* line = add_graphic(d, DIM2_GRAPHIC_LINE, 'y');
    line->dim_graphics.dim_line.start[0] = -1;
    line->dim_graphics.dim_line.end[1] = 4;
    TestBlock block;
    block.add(GCO_DIMENSION2, d);
    double box[6];
    get_block_extents(block.entries(), 1, 'm', 0, box);
    expect_box(box, -1, 0, 0, 0, 4, 0);
}

TEST(EntityExtents, EmptyBoxAndPcurveControlPoints)
{
    double box[6];
    init_extents_empty(box);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(box[k], 1.7976931348623157e308);
        EXPECT_EQ(box[3 + k], -1.7976931348623157e308);
    }
    // One pole: a box of zero size at the pole plus the origin.
    const double origin[3] = {10, 20, 30};
    pcurve* c = make_nurbs(1, {1, 2, 3, 0.5}, {0.0}, 1, origin);
    ASSERT_NE(c, nullptr);
    add_pcurve_extent2(c, box);
    expect_box(box, 11, 22, 33, 11, 22, 33);
    free_pcurve(&c);
}

namespace {

class CyclicExtents : public ProgressFixture {};

// Member list of a detail or group record, to point members at entries made later.
int* members_of(TestBlock& block, int id)
{
    return ((detail*)block.entries()[id].data)->items;
}

} // namespace

TEST_F(CyclicExtents, SelfContainingDetailsAndGroupsGiveWhatIsReachableAndAreReportedOnce)
{
    const double at_origin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const double up_10[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0};
    const double right_100[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    struct Case {
        const char* what;
        int kind;  // 0 detail placing itself, 1 group holding itself, 2 two details placing each other
        double box[6];
    } cases[] = {
        // The point (1, 2, 0) once, at the top-level placement; the repeat adds nothing.
        {"detail placing itself", 0, {1, 2, 0, 1, 2, 0}},
        {"group holding itself", 1, {5, 5, 5, 5, 5, 5}},
        // A at (100, 0, 0) holds (0, 0, 0) and B at (0, 10, 0), which holds (1, 1, 1) and A again.
        {"two details placing each other", 2, {100, 0, 0, 101, 11, 1}},
    };
    for (const Case& c : cases) {
        TestBlock block;
        int count = 0;  // entries in the block
        if (c.kind == 0) {
            int point = block.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 0.0));
            int members[2] = {point, point};
            int self = block.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 2, members));
            int inner = block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, self, 1.0, up_10));
            members_of(block, self)[1] = inner;
            count = block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, self, 1.0, at_origin)) + 1;
            for (int id : {point, self, inner}) block.entries()[id].header->state = 'g';
        } else if (c.kind == 1) {
            int point = block.add(GCO_POINT, create_point(POINT_XYZ, 5.0, 5.0, 5.0));
            int members[2] = {point, point};
            int group = block.add(GCO_GROUP, create_detail(GROUP_MEMBERS, 2, members));
            members_of(block, group)[1] = group;
            block.entries()[point].header->state = 'g';
            count = group + 1;
        } else {
            int origin = block.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 0.0, 0.0));
            int corner = block.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 1.0, 1.0));
            int a_members[2] = {origin, origin}, b_members[2] = {corner, corner};
            int a = block.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 2, a_members));
            int b = block.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, 2, b_members));
            int a_places_b = block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, b, 1.0, up_10));
            int b_places_a = block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, a, 1.0, at_origin));
            members_of(block, a)[1] = a_places_b;
            members_of(block, b)[1] = b_places_a;
            block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, a, 1.0, right_100));
            // Two top-level uses of the cycle: still one report.
            count = block.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, a, 1.0, right_100)) + 1;
            for (int id : {origin, corner, a, b, a_places_b, b_places_a}) block.entries()[id].header->state = 'g';
        }
        std::string before = written();
        double box[6];
        get_block_extents(block.entries(), count, 'm', 0, box);
        expect_box(box, c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
        std::string report = written().substr(before.size());
        size_t first = report.find("contains itself through its dittos or groups - its extents are taken once\n");
        EXPECT_NE(first, std::string::npos) << c.what << ": " << report;
        EXPECT_EQ(report.find("contains itself", first + 1), std::string::npos) << c.what << ": " << report;
    }
}
