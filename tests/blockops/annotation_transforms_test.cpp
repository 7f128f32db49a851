/*
 * Checks in-place transforms of dimension, hatch and dimension2 records, and of a bare direction
 * angle. The record tests fill a record, add it to a TestBlock to get its id, apply a matrix of 12
 * values and read the result through the pointer they kept. In these matrices values 0 to 8 hold
 * the images of the x, y and z axes, three values per axis, and 9 to 11 the translation, so a
 * point maps to x*m[0..2] + y*m[3..5] + z*m[6..8] + m[9..11].
 */
#include "blockops/annotation_transforms.h"
#include "blockops_test_support.h"

#include "model/annotation_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/gco_alloc.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

const double two_pi = 6.283185307179586;

dimension2_graphic* new_graphic(int sub_type)
{
    auto* g = static_cast<dimension2_graphic*>(gco_calloc(1, sizeof(dimension2_graphic)));
    g->sub_type = sub_type;
    return g;
}

}  // namespace

TEST(TransformDimensionEntity, AnglesNormaliseAndTextsMoveIn2D)
{
    // These angles are in degrees and fold into a half turn: 200 - 180 = 20 and 370 - 360 = 10,
    // while 179.5 is close enough to 180 to come out as 0. An angle already in range, 45, stays.
    struct Case {
        double angle, want;
    } cases[] = {{179.5, 0}, {200, 20}, {370, 10}, {45, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TestBlock b;
        dimension* d = create_dimension(-1, 0);
        d->dim_angle = c.angle;
        d->proj_angle = c.angle;
        d->text[0] = create_text(500, 0, 10, 5, 0, 'l', 'b', 'y', 'n', 1, 0, 0, 1, 1.0, 1, 0, 1, "f");
        d->text[1] = create_text(500, 0, 0, 0, 0, 'l', 'b', 'y', 'n', 1, 0, 0, 1, 7.0, 1, 0, 1, "f");
        int id = b.add(GCO_DIMENSION, d);
        const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
        EXPECT_EQ(transform_dimension_entity(m, &b.items()[id]), 0);
        EXPECT_DOUBLE_EQ(d->dim_angle, c.want);
        EXPECT_DOUBLE_EQ(d->proj_angle, c.want);
        EXPECT_DOUBLE_EQ(d->text[0]->origin[0], 11);
        EXPECT_DOUBLE_EQ(d->text[0]->origin[1], 7);
        EXPECT_DOUBLE_EQ(d->text[0]->params.base_angle, 1.0);
        // Text angles are in radians and wrap at a full turn instead: 7.0 becomes about 0.717,
        // while 1.0 above is left alone.
        EXPECT_DOUBLE_EQ(d->text[1]->params.base_angle, 7.0 - two_pi);
    }
}

// The hatch angle is in degrees: a quarter turn about z adds -90 degrees, and arcs scale.
TEST(TransformXhatchEntity, QuarterTurnAddsDegreesAndArcsScale)
{
    TestBlock b;
    xhatch* x = create_xhatch(-1);
    x->angle = 120;
    x->ngraphics = 1;
    x->graphics = static_cast<dimension2_graphic**>(gco_calloc(1, sizeof(dimension2_graphic*)));
    x->graphics[0] = new_graphic(DIM2_GRAPHIC_ARC);
    x->graphics[0]->dim_graphics.dim_arc = dimension2_arc_geometry{{1, 2}, 3, 0.25, 1.5};
    int id = b.add(GCO_XHATCH, x);
    // A quarter turn and a scale of 2 in one matrix. The arc centre (1, 2) goes to 1*(0, 2) +
    // 2*(-2, 0) = (-4, 2) and the radius from 3 to 6.
    const double turn[12] = {0, 2, 0, -2, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(transform_xhatch_entity(turn, &b.items()[id]), 0);
    EXPECT_NEAR(x->angle, 30.0, 1e-12);
    const dimension2_arc_geometry& arc = x->graphics[0]->dim_graphics.dim_arc;
    EXPECT_DOUBLE_EQ(arc.origin[0], -4);
    EXPECT_DOUBLE_EQ(arc.origin[1], 2);
    EXPECT_DOUBLE_EQ(arc.radius, 6);
    // The turn shows in the hatch angle, 120 - 90 = 30, but the arc's own start and end angles
    // keep their values.
    EXPECT_DOUBLE_EQ(arc.start_angle, 0.25);
    EXPECT_DOUBLE_EQ(arc.end_angle, 1.5);
}

// A model-space dimension2 under a rigid transform moves only its first text block; in
// drawing space under a scale 2 its symbols and string sizes double.
TEST(TransformDimension2Entity, PlainAndScaledAnnotations)
{
    for (char space : {'m', 'd'}) {
        SCOPED_TRACE(space);
        TestBlock b;
        dimension2* d = create_dimension2(0);
        d->ntext = 2;
        d->text = static_cast<Gco_char_block2**>(gco_calloc(2, sizeof(Gco_char_block2*)));
        for (int k = 0; k < 2; ++k) {
            d->text[k] = create_dimension2_text(0);
            for (int i = 0; i < 3; ++i) d->text[k]->orient[i][i] = 1.0;
            d->text[k]->origin[0] = 1.0;
        }
        d->text[0]->nstxt = 1;
        d->text[0]->stxt = static_cast<dimension2_stxt**>(gco_calloc(1, sizeof(dimension2_stxt*)));
        d->text[0]->stxt[0] = create_dimension2_stxt(0);
        d->text[0]->stxt[0]->params.height = 2.5;
        d->nsymbols = 1;
        d->term_symbols = static_cast<dimension2_symbol**>(gco_calloc(1, sizeof(dimension2_symbol*)));
        d->term_symbols[0] = static_cast<dimension2_symbol*>(gco_calloc(1, sizeof(dimension2_symbol)));
        d->term_symbols[0]->length = 4;
        d->term_symbols[0]->diam = 1;
        int id = b.add(GCO_DIMENSION2, d);
        b.items()[id].header->space_flag = space;
        double f = space == 'm' ? 1.0 : 2.0;
        const double m[12] = {f, 0, 0, 0, f, 0, 0, 0, f, 5, 0, 0};
        EXPECT_EQ(transform_dimension2_entity(m, b.items(), id), 0);
        EXPECT_DOUBLE_EQ(d->text[0]->origin[0], f * 1.0 + 5);
        // In model space the second block stays at 1; in drawing space it follows the first, to
        // 2*1 + 5 = 7.
        EXPECT_DOUBLE_EQ(d->text[1]->origin[0], space == 'm' ? 1.0 : 7.0);
        EXPECT_DOUBLE_EQ(d->term_symbols[0]->length, 4 * f);
        EXPECT_DOUBLE_EQ(d->term_symbols[0]->diam, f);
        EXPECT_DOUBLE_EQ(d->text[0]->stxt[0]->params.height, 2.5 * f);
        EXPECT_EQ(d->text[0]->orientation_relative_to, 2);
    }
}

TEST(TransformDirectionAngle, QuarterTurnAndMirror)
{
    // The translation of 9, 9 must have no effect, because a direction has no position: 30 degrees
    // simply becomes 120.
    const double turn[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 9, 9, 0};
    double a = 30;
    transform_direction_angle(turn, &a);
    EXPECT_NEAR(a, 120, 1e-9);
    const double mirror[12] = {1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0};
    // Negating y turns 30 degrees into -30, which is reported as 330 rather than as a negative
    // angle.
    a = 30;
    transform_direction_angle(mirror, &a);
    EXPECT_NEAR(a, 330, 1e-9);
}
