/*
 * Checks uniform scaling of a block in place, together with the mass property and group state
 * helpers that go with it. Tests build small blocks in which state 'n' marks a standalone entity
 * and 'g' one subordinate to a detail or group, scale them and read the records back. The main
 * rule under test is that an entity is scaled once however many ways it can be reached: as
 * standalone, as a detail member or through nested groups. Lengths and positions grow by the
 * factor, while rotations and a ditto's own scale do not.
 */
#include "blockops/block_scaling.h"
#include "blockops/mass_properties.h"
#include "blockops_test_support.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/brep_fixture.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

namespace {

// The type also selects the form number of the record, so a group needs GCO_GROUP passed here;
// changing the entry's type alone would leave a detail form.
int add_detail(TestBlock& b, std::vector<int32_t> members, char state = 'g', int type = GCO_DETAIL)
{
    return b.add(type, create_detail(type == GCO_GROUP ? GROUP_MEMBERS : DETAIL_MEMBERS, static_cast<int>(members.size()),
                                     members.data()),
                 state);
}

}  // namespace

TEST(ScaleGcoBlock, StandaloneStringEndScales)
{
    TestBlock b;
    int s = b.add(GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 304));
    EXPECT_EQ(scale_gco_block(&b.block, 25.4), 0);
    EXPECT_DOUBLE_EQ(b.rec<string>(s)->sections[0].points[1][0], 25.4);
}

TEST(ScaleGcoBlock, DittoKeepsScaleAndRotationAndMotionItsRotation)
{
    TestBlock b;
    int d = add_detail(b, {});
    // Rotation in values 0 to 8, then a translation of 10 along x.
    const double turn[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0};
    int dt = b.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, d, 2.0, turn));
    // The motion has one leading value, then nine for the rotation, then the translation, so its
    // offsets sit at 10 to 12.
    double motion[13] = {3, 0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    add_double_arr_attribute_k_u(b.items(), dt, MOTION_ATTRIBUTE_KEY, "m", 13, motion, 'u');
    EXPECT_EQ(scale_gco_block(&b.block, 0.5), 0);
    ditto* r = b.rec<ditto>(dt);
    // The placement moves from 10 to 5, but the scale of 2.0 stays: the detail's members are
    // scaled themselves, and changing this factor as well would apply 0.5 twice.
    EXPECT_DOUBLE_EQ(r->transform[9], 5.0);
    EXPECT_DOUBLE_EQ(r->scale, 2.0);
    EXPECT_DOUBLE_EQ(r->transform[1], 1.0);
    const attribute& a = b.items()[dt].attributes->items[0];
    // The first ten values, the leading 3 and the rotation, must come back untouched.
    for (int k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(a.values[k].d, motion[k]);
    EXPECT_DOUBLE_EQ(a.values[10].d, 5.0);
    EXPECT_DOUBLE_EQ(a.values[12].d, 15.0);
}

TEST(ScaleGcoBlock, DetailMassValuesScaleByPowers)
{
    TestBlock b;
    int d = add_detail(b, {});
    // These are the volume and area of a cube of edge 2, followed by a centre. Doubling the edge
    // to 4 gives 64 = 8 * 2^3 and 96 = 24 * 2^2, and the centre's coordinates double.
    const double v[5] = {8, 24, 1, 1, 1};
    add_double_array_attribute(b.items(), d, ATTR_KEY_MPROPS, "MPROPS", 5, v);
    EXPECT_EQ(scale_gco_block(&b.block, 2.0), 0);
    double got[5];
    ASSERT_EQ(get_mass_properties_attr(b.items(), d, got), 0);
    const double want[5] = {64, 96, 2, 2, 2};
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(got[k], want[k]);
}

TEST(ScaleGcoBlock, GroupMembersScaleOnceAndCloseAsSubordinates)
{
    TestBlock b;
    int s = b.add(GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 304), 'g');
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 1.0, 1.0), 'g');
    int inner = add_detail(b, {p}, 'g', GCO_GROUP);
    // The string is listed twice and the point sits one group deeper. A walk that scaled at each
    // visit would leave the string's end at 9 instead of 3.
    add_detail(b, {s, inner, s}, 'n', GCO_GROUP);
    EXPECT_EQ(scale_gco_block(&b.block, 3.0), 0);
    EXPECT_DOUBLE_EQ(b.rec<string>(s)->sections[0].points[1][0], 3.0);
    EXPECT_DOUBLE_EQ(b.rec<point>(p)->z, 3.0);
    // Whatever the scaling does on the way, the members must end in state 'g'.
    EXPECT_EQ(b.items()[s].header->state, 'g');
    EXPECT_EQ(b.items()[p].header->state, 'g');
}

// A detail member made standalone (as a part export does) is scaled once, not twice.
TEST(ScaleGcoBlock, StandaloneDetailMemberScalesOnce)
{
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 3.0), 'n');
    int q = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0), 'g');
    add_detail(b, {p, q});
    EXPECT_EQ(scale_gco_block(&b.block, 10.0), 0);
    // Scaling p both as a standalone entity and as a member would give 300.
    EXPECT_DOUBLE_EQ(b.rec<point>(p)->z, 30.0);
    EXPECT_DOUBLE_EQ(b.rec<point>(q)->x, 10.0);
}

TEST(ScaleGcoBlock, StandaloneDrawingCountsOneFailure)
{
    TestBlock b;
    b.add(GCO_DRAWING, create_drawing(-1));
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0));
    // The drawing makes the call return -1, yet the pass goes on: the point added after it is
    // still scaled from 1 to 2. A failing result therefore does not mean an unchanged block.
    EXPECT_EQ(scale_gco_block(&b.block, 2.0), -1);
    EXPECT_DOUBLE_EQ(b.rec<point>(p)->x, 2.0);
}

TEST(SetGroupMemberState, KeepsTopologyAndRefusesBadInput)
{
    TestBlock b;
    int f = b.add(GCO_FACE, create_face(0), 'g');
    int p = b.add(GCO_POINT, create_point(-1), 'g');
    int solid = b.add(GCO_BREP_CLOSED, create_bsolid(0), 'g');
    int g = add_detail(b, {f, p, solid}, 'n', GCO_GROUP);
    // Two refusals: a state that is not accepted, then an entity that is not a group.
    EXPECT_EQ(set_group_member_state(b.items(), g, 'x'), -1);
    EXPECT_EQ(set_group_member_state(b.items(), p, 'n'), -1);
    // The variable is set around this one call and removed right after, since the environment is
    // shared by later tests in the process.
    setenv("QN_TGROUP_OFF", "1", 1);
    EXPECT_EQ(set_group_member_state(b.items(), g, 'n'), 0);
    unsetenv("QN_TGROUP_OFF");
    // The face and the closed solid keep 'g' although the call succeeds; of the three members,
    // just the point becomes 'n'.
    EXPECT_EQ(b.items()[f].header->state, 'g');
    EXPECT_EQ(b.items()[p].header->state, 'n');
    EXPECT_EQ(b.items()[solid].header->state, 'g');
}

TEST(SumDetailMassProperties, VolumeWeightedCentre)
{
    TestBlock b;
    int a = b.add(GCO_BREP_CLOSED, create_bsolid(0), 'g');
    int c = b.add(GCO_BREP_CLOSED, create_bsolid(0), 'g');
    int open = b.add(GCO_BREP_OPEN, create_bsolid(0), 'g');
    const double va[5] = {1, 2, 0, 0, 0}, vc[5] = {3, 5, 4, 0, 0}, vo[5] = {100, 100, 100, 0, 0};
    set_mprops_attribute(b.items(), a, va, 5);
    set_mprops_attribute(b.items(), c, vc, 5);
    set_mprops_attribute(b.items(), open, vo, 5);
    int d = add_detail(b, {a, c, open});
    double v[5];
    ASSERT_EQ(sum_detail_mass_properties(&b.block, d, v), 0);
    // Volumes add to 1 + 3 = 4 and areas to 2 + 5 = 7. The centre's x is weighted by volume: (1*0
    // + 3*4) / 4 = 3. The open body's values of 100 must not enter the sums.
    EXPECT_DOUBLE_EQ(v[0], 4);
    EXPECT_DOUBLE_EQ(v[1], 7);
    EXPECT_DOUBLE_EQ(v[2], 3);
    int only_open = add_detail(b, {open});
    // With no closed solid among the members there is nothing to sum, and the call fails instead
    // of returning zeros.
    EXPECT_EQ(sum_detail_mass_properties(&b.block, only_open, v), -1);
}

TEST(GetMassPropertiesAttr, OnlyAssemblyEntitiesWithFiveDoubles)
{
    TestBlock b;
    int d = add_detail(b, {});
    const double dt_values[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int dt = b.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, d, 1.0, dt_values));
    int p = b.add(GCO_POINT, create_point(-1));
    const double five[5] = {1, 2, 3, 4, 5};
    for (int id : {dt, p}) add_double_array_attribute(b.items(), id, ATTR_KEY_MPROPS, "MPROPS", 5, five);
    double v[5];
    ASSERT_EQ(get_mass_properties_attr(b.items(), dt, v), 0);
    EXPECT_DOUBLE_EQ(v[4], 5);
    // The point carries the same five values but is not an assembly entity, so it fails by type;
    // the detail has the right type but no attribute.
    EXPECT_EQ(get_mass_properties_attr(b.items(), p, v), -1);
    EXPECT_EQ(get_mass_properties_attr(b.items(), d, v), -1);
}

// The triangular sheet of the fixture, scaled by s inside its detail: its edges' lengths
// grow by s, the area its vertices span by s^2, and every subordinate entity moves once.
TEST(ScaleGcoBlock, SolidLengthsAndAreasScaleBySAndSSquared)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 0);
    const double s = 3.0;
    b.rec<point>(ids.point)->x = 1.0;
    EXPECT_EQ(scale_gco_block(&b.block, s), 0);
    const vertex* v[3];
    for (int k = 0; k < 3; ++k) v[k] = b.rec<vertex>(ids.vertex0 + k);
    double u[3], w[3];
    // Two sides of the triangle from vertex 0; half the length of their cross product is the area,
    // which grows from 0.5 to 0.5 * 9 = 4.5.
    for (int j = 0; j < 3; ++j) u[j] = v[1]->org[j] - v[0]->org[j], w[j] = v[2]->org[j] - v[0]->org[j];
    double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double area = 0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    EXPECT_DOUBLE_EQ(area, 0.5 * s * s);
    for (int k = 0; k < 3; ++k) {
        const string* c = b.rec<string>(ids.curve0 + k);
        double d2 = 0;
        for (int j = 0; j < 3; ++j) {
            double diff = c->sections[0].points[1][j] - c->sections[0].points[0][j];
            d2 += diff * diff;
        }
        // Edge 1 is the long side of a right triangle with unit legs, so its length goes from
        // sqrt(2) to about 4.243 and the other two go from 1 to 3.
        EXPECT_NEAR(std::sqrt(d2), s * (k == 1 ? std::sqrt(2.0) : 1.0), 1e-12) << "edge " << k;
    }
    // The standalone point is also a detail member and a group member: scaled once.
    EXPECT_DOUBLE_EQ(b.rec<point>(ids.point)->x, s);
    // The ditto's x offset grows from 5 to 15 along with the detail it places.
    EXPECT_DOUBLE_EQ(b.rec<ditto>(ids.ditto)->transform[9], 5.0 * s);
}
