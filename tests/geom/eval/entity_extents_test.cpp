#include "geom/eval/entity_extents.h"

#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/dimension_records.h"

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
