/*
 * Builds small blocks of points, details and dittos in memory, explodes them, and compares the
 * entities that remain with positions worked out separately from the same matrices. State 'g'
 * marks an entity that belongs to another and 'n' one that stands alone, and the explosion starts
 * from the standalone dittos. Members have to be added before the detail that lists them, and the
 * detail before its dittos, because records refer to each other by the ids that adding returns.
 * Further tests cover the copying of one detail into a block of its own, the transform of a whole
 * block, and what is left after a failed allocation.
 */
#include "blockops/detail_explosion.h"
#include "blockops/transform_matrix.h"
#include "blockops_test_support.h"

#include "geom/eval/ranges/entity_extents.h"
#include "geom/eval/ranges/extent_boxes.h"
#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/brep_fixture.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The squares 1/9, 4/9 and 4/9 add up to 1, as rotation_matrix needs a unit axis: a longer or
// shorter one would give a matrix that is no rotation.
const double axis_a[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
const double axis_z[3] = {0, 0, 1};

// The default state 'g' makes the point a member, so standalone_points does not count it until an
// explosion has produced standalone copies.
int add_point(TestBlock& b, double x, double y, double z, char state = 'g')
{
    return b.add(GCO_POINT, create_point(POINT_XYZ, x, y, z), state);
}

int add_detail(TestBlock& b, std::vector<int32_t> members, char state = 'g')
{
    return b.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, static_cast<int>(members.size()), members.data()), state);
}

// The scale is held apart from the matrix. The expected places in these tests multiply the first
// nine entries by it and leave the translation in the last three as it is.
int add_ditto(TestBlock& b, int detail_id, const std::vector<double>& m, char state = 'n', double scale = 1.0)
{
    return b.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, scale, m.data()), state);
}

// Live entities of the block by type.
std::map<int, int> count_types(gco_block& b)
{
    // Indexing the map with a type that was not found yields 0, so callers can compare absent
    // types with 0 directly. Slots without a header, without a record or with a negative he_id
    // count as deleted.
    std::map<int, int> counts;
    for (int i = 0; i < b.count; ++i)
        if (b.items[i].header && b.items[i].he_id >= 0 && b.items[i].data) counts[b.items[i].header->type]++;
    return counts;
}

// Standalone points of the block, sorted.
std::vector<std::array<double, 3>> standalone_points(gco_block& b)
{
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < b.count; ++i) {
        const gco_data& e = b.items[i];
        // A member still held by a detail has state 'g' and is passed over, so a point that was
        // not exploded cannot pass for a placed instance.
        if (!e.header || e.header->type != GCO_POINT || e.header->state != 'n' || !e.data || e.he_id < 0) continue;
        const point* p = static_cast<const point*>(e.data);
        out.push_back({p->x, p->y, p->z});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first list must arrive sorted, since just the expected one is sorted here. Points are paired
// by their place in that order, so expected points that share an x need it to be exactly equal; a
// rounding difference could pair them crosswise.
void expect_same_points(std::vector<std::array<double, 3>> got, std::vector<std::array<double, 3>> want)
{
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[k][j], want[k][j], 1e-9) << "point " << k;
}

std::array<double, 3> mapped(const std::vector<double>& m, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    std::array<double, 3> out;
    map_point(m, p, out.data());
    return out;
}

// Row convention: the first nine entries are the images of the axes, here the identity, and the
// last three the move.
std::vector<double> translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
}

}  // namespace

TEST(ExplodeGcoBlockDetails, BlockWithoutStandaloneDittosIsUntouched)
{
    TestBlock b;
    int p = add_point(b, 1, 2, 3);
    int d = add_detail(b, {p});
    // State 'g' is what this test turns on: the ditto is there but does not stand alone, so the
    // explosion has nothing to start from and must still report success.
    add_ditto(b, d, translation(1, 0, 0), 'g');
    int count = b.block.count;
    EXPECT_EQ(explode_gco_block_details(&b.block), 0);
    EXPECT_EQ(b.block.count, count);
    EXPECT_EQ(b.rec<point>(p)->x, 1.0);
}

// A detail used by three dittos is copied for the first two and transformed in place at the
// third; every instance lands at its closed-form place and nothing is left of the structure.
TEST(ExplodeGcoBlockDetails, SharedDetailYieldsEveryInstance)
{
    TestBlock b;
    int p = add_point(b, 1, 0, 0);
    int q = add_point(b, 0, 2, 0);
    int d = add_detail(b, {p, q});
    const double t[3] = {5, -1, 2};
    // The last placement can be followed by hand: a quarter turn about z takes (1, 0, 0) to (0, 1,
    // 0) and the move gives (5, 0, 2), while (0, 2, 0) ends at (3, -1, 2).
    std::vector<std::vector<double>> placements{translation(10, 0, 0), rotation_matrix(axis_a, 33, 1.0, t),
                                                rotation_matrix(axis_z, 90, 1.0, t)};
    std::vector<std::array<double, 3>> want;
    for (const auto& m : placements) {
        add_ditto(b, d, m);
        want.push_back(mapped(m, 1, 0, 0));
        want.push_back(mapped(m, 0, 2, 0));
    }
    ASSERT_EQ(explode_gco_block_details(&b.block), 0);
    expect_same_points(standalone_points(b.block), want);
    std::map<int, int> types = count_types(b.block);
    EXPECT_EQ(types[GCO_DITTO], 0);
    EXPECT_EQ(types[GCO_DETAIL], 0);
    // Three instances of two points make 6. The block also held 6 entities before, two points, a
    // detail and three dittos, so this number means something only together with the type counts
    // above: no emptied slot is left behind.
    EXPECT_EQ(b.block.count, 6);
}

// A scaled ditto passes its scale to the entities and keeps a mirror's determinant.
TEST(ExplodeGcoBlockDetails, ScaledAndMirroredInstancesMoveTheirSolid)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 0);
    // The fixture's own ditto (5, 6, 7) and a mirrored, scaled one share the detail.
    std::vector<double> mirror{-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    // Scale 2 turns the diagonal -1, 1, 1 into -2, 2, 2. The determinant becomes -8, and its
    // negative sign must survive the scaling.
    add_ditto(b, ids.detail, mirror, 'n', 2.0);
    std::map<int, int> before = count_types(b.block);
    ASSERT_EQ(explode_gco_block_details(&b.block), 0);
    std::map<int, int> after = count_types(b.block);
    // Two dittos share the detail, so the solid must end up there twice, with its own set of
    // faces, edges and vertices for each instance.
    for (int type : {GCO_VERTEX, GCO_EDGE, GCO_FACE, GCO_STRING, GCO_PLANE, GCO_BREP_OPEN})
        EXPECT_EQ(after[type], 2 * before[type]) << "type " << type;
    EXPECT_EQ(after[GCO_DETAIL], 0);
    // The vertices belong to their solid and do not stand alone, so they are gathered by type
    // whatever their state.
    std::vector<std::array<double, 3>> vertices;
    for (int i = 0; i < b.block.count; ++i)
        if (b.block.items[i].header && b.block.items[i].header->type == GCO_VERTEX) {
            const vertex* v = b.rec<vertex>(i);
            vertices.push_back({v->org[0], v->org[1], v->org[2]});
        }
    const std::vector<double> shift = translation(5, 6, 7);
    std::vector<double> scaled_mirror = mirror;
    // The scale acts on the nine linear entries but not on the move: (1, 0, 0) goes to (-2, 0, 1),
    // not to (-2, 0, 2).
    for (int k = 0; k < 9; ++k) scaled_mirror[k] *= 2.0;
    std::vector<std::array<double, 3>> want;
    for (auto c : {std::array<double, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) {
        want.push_back(mapped(shift, c[0], c[1], c[2]));
        want.push_back(mapped(scaled_mirror, c[0], c[1], c[2]));
    }
    std::sort(vertices.begin(), vertices.end());
    expect_same_points(vertices, want);
}

// Nested dittos whose detail is shared are resolved inside the outer detail first; with the
// outer detail used twice every one of the six placements is kept, and the block's extents
// after the explosion equal the extents seen through the instances before it.
TEST(ExplodeGcoBlockDetails, NestedSharedDetailsLoseNothing)
{
    TestBlock b;
    int e_point = add_point(b, 1, 2, 3);
    int inner = add_detail(b, {e_point});
    const double t[3] = {0, 0, 50};
    std::vector<double> e1 = translation(100, 0, 0), e2 = rotation_matrix(axis_a, 60, 1.0, t);
    // Both inner dittos are members of the outer detail and get state 'g'; as standalone ones they
    // would count as two further instances.
    int d1 = add_ditto(b, inner, e1, 'g');
    int d2 = add_ditto(b, inner, e2, 'g');
    int corner = add_point(b, 0, 0, 0);
    int outer = add_detail(b, {d1, d2, corner});
    const double t2[3] = {0, 1000, 0};
    std::vector<double> o1 = rotation_matrix(axis_z, 30, 1.0, t2), o2 = translation(-7, 0, 0);
    int s1 = add_ditto(b, outer, o1);
    int s2 = add_ditto(b, outer, o2, 'n', 2.0);
    std::vector<double> o2_scaled = o2;
    for (int k = 0; k < 9; ++k) o2_scaled[k] *= 2.0;

    double before[6];
    clear_extents(before);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Both calls widen the same box, which is why it is cleared first. The explosion removes the
    // dittos, so this measurement has to come before it.
    add_ditto_extent(b.items(), s1, identity, before);
    add_ditto_extent(b.items(), s2, identity, before);

    std::vector<std::array<double, 3>> want;
    for (const auto* o : {&o1, &o2_scaled}) {
        for (const auto* e : {&e1, &e2}) {
            double m[12];
            // The inner placement acts first and the outer one second. For e1 inside the scaled
            // o2, (1, 2, 3) moves to (101, 2, 3), doubles to (202, 4, 6) and ends at (195, 4, 6).
            compose_transforms(o->data(), e->data(), m);
            want.push_back(mapped(std::vector<double>(m, m + 12), 1, 2, 3));
        }
        want.push_back(mapped(*o, 0, 0, 0));
    }
    ASSERT_EQ(explode_gco_block_details(&b.block), 0);
    expect_same_points(standalone_points(b.block), want);
    double after[6];
    get_block_extents(b.items(), b.block.count, 'm', 0, after);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(after[k], before[k], 1e-9) << "extent " << k;
    EXPECT_EQ(count_types(b.block)[GCO_DITTO], 0);
}

TEST(ExplodeGcoBlockDetails, InstanceColourReachesEveryEntity)
{
    TestBlock b;
    int p = add_point(b, 1, 0, 0);
    int d = add_detail(b, {p});
    int red = add_ditto(b, d, translation(1, 0, 0));
    int blue = add_ditto(b, d, translation(2, 0, 0));
    set_colour_attribute(b.items(), red, 100, 0xFF0000);
    set_colour_attribute(b.items(), blue, 100, 0x0000FF);
    ASSERT_EQ(explode_gco_block_details(&b.block), 0);
    int seen = 0;
    for (int i = 0; i < b.block.count; ++i) {
        if (!b.block.items[i].header || b.block.items[i].header->type != GCO_POINT) continue;
        int system = 0, colour = 0;
        ASSERT_EQ(get_colour_attribute(b.items(), i, &system, &colour), 0);
        // The x coordinate tells which ditto a point came from: 1 + 1 = 2 for red and 1 + 2 = 3
        // for blue. These sums are exact in doubles, so == is enough.
        EXPECT_EQ(colour, b.rec<point>(i)->x == 2.0 ? 0xFF0000 : 0x0000FF);
        ++seen;
    }
    EXPECT_EQ(seen, 2);
}

// A shared detail holding a cross hatch, or a detail record as a member, is copied like any
// other: both instances are kept.
TEST(ExplodeGcoBlockDetails, SharedDetailWithCrossHatchOrDetailMemberKeepsEveryInstance)
{
    for (bool nested_record : {false, true}) {
        SCOPED_TRACE(nested_record ? "detail member" : "cross hatch");
        TestBlock b;
        int p = add_point(b, 1, 0, 0);
        // In the nested case the extra member is a detail listed directly, without a ditto, and it
        // brings a point of its own at (0, 3, 0).
        int extra = nested_record ? add_detail(b, {add_point(b, 0, 3, 0)}) : b.add(GCO_XHATCH, create_xhatch(-1), 'g');
        int d = add_detail(b, {p, extra});
        add_ditto(b, d, translation(10, 0, 0));
        add_ditto(b, d, translation(20, 0, 0));
        ProgressCapture capture;
        EXPECT_EQ(explode_gco_block_details(&b.block), 0);
        std::string out = capture.text();
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        std::map<int, int> types = count_types(b.block);
        EXPECT_EQ(types[GCO_DITTO], 0);
        // The member detail is content here and not structure to be dissolved, so it must survive
        // once per instance, just as the cross hatch does.
        EXPECT_EQ(types[nested_record ? GCO_DETAIL : GCO_XHATCH], 2);
        std::vector<std::array<double, 3>> want{{11, 0, 0}, {21, 0, 0}};
        if (nested_record) want.insert(want.end(), {{10, 3, 0}, {20, 3, 0}});
        std::vector<std::array<double, 3>> got;
        // Points are taken whatever their state, because one held by a surviving member detail
        // need not stand alone and standalone_points would miss it.
        for (int i = 0; i < b.block.count; ++i)
            if (b.block.items[i].header && b.block.items[i].header->type == GCO_POINT) {
                const point* q = b.rec<point>(i);
                got.push_back({q->x, q->y, q->z});
            }
        std::sort(got.begin(), got.end());
        expect_same_points(got, want);
    }
}

TEST(CopyDetailBlock, ClosureRenumberedWithSubordinateStates)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 3);
    gco_block out{nullptr, 0, 0, 0};
    ASSERT_EQ(copy_detail_block(b.items(), ids.detail, &out), 0);
    // The detail, the point and the solid's 12 entities (plane, 3 curves, 3 vertices, 3 edges,
    // the face, the solid).
    EXPECT_EQ(out.count, 1 + 1 + 12);
    EXPECT_EQ(out.source_system, -1);
    // Slot 0 is kept for the detail: it has a header but no record, and he_id -1 marks it as
    // deleted. The copied entities therefore start at 1.
    EXPECT_EQ(out.items[0].data, nullptr);
    EXPECT_EQ(out.items[0].header->state, 'g');
    EXPECT_EQ(out.items[0].he_id, -1);
    int standalone = 0;
    for (int i = 1; i < out.count; ++i)
        if (out.items[i].header->state == 'n') ++standalone;
    EXPECT_EQ(standalone, 2);   // the point and the solid
    EXPECT_EQ(out.items[1].header->type, GCO_POINT);
    // The slots follow the order of dependence: point 1, plane 2, curves 3 to 5, vertices 6 to 8,
    // edges 9 to 11, face 12, solid 13. The ids inside the face must be the new ones, hence
    // surface 2 and the negated vertex 6.
    const face* f = static_cast<const face*>(out.items[12].data);
    EXPECT_EQ(out.items[12].header->type, GCO_FACE);
    EXPECT_EQ(f->surfid, 2);
    EXPECT_EQ(f->edgeptr[3], -6);   // the vertex loop on the first vertex
    free_gco_block(&out);
}

// Every allocation of the copy fails in turn: the copy reports -1 with the output empty and
// nothing leaked, until it succeeds whole.
TEST(CopyDetailBlock, AllocationFailuresLeaveNothingBehind)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 0);
    ProgressCapture capture;
    int failures = sweep_allocation_failures([&] {
        gco_block out{nullptr, 0, 0, 0};
        int result = copy_detail_block(b.items(), ids.detail, &out);
        bool ok = result == 0;
        if (!ok) {
            EXPECT_EQ(out.items, nullptr);
            EXPECT_EQ(out.count, 0);
        }
        // Runs after failures too: an output emptied by a failed copy must be fit for freeing.
        free_gco_block(&out);
        return ok;
    });
    EXPECT_GT(failures, 10);
}

// Under allocation failures the explosion keeps every instance it could not place: points
// placed plus the points still reachable through a standalone ditto always make all of them.
TEST(ExplodeGcoBlockDetails, AllocationFailuresKeepEveryInstance)
{
    auto build = [](TestBlock& b) {
        int p = add_point(b, 1, 0, 0);
        int q = add_point(b, 0, 1, 0);
        int d = add_detail(b, {p, q});
        for (int k = 0; k < 3; ++k) add_ditto(b, d, translation(10.0 * k, 0, 0));
    };
    ProgressCapture capture;
    int failures = 0;
    // The failure moves one allocation further in each round. The loop ends at the first k that
    // the explosion does not reach, and 400 bounds it.
    for (int k = 0; k < 400; ++k) {
        TestBlock b;
        build(b);   // built before the failure is armed
        gco_fail_alloc_after(k);
        int result = explode_gco_block_details(&b.block);
        // If the explosion already used up the failure, this allocation succeeds and the round
        // counts as a failing one. If it returns null, the explosion ran undisturbed and must have
        // placed everything.
        void* probe = gco_malloc(1);   // null while the armed failure was never reached
        gco_fail_alloc_after(-1);
        std::free(probe);
        int placed = static_cast<int>(standalone_points(b.block).size());
        int pending = 0;
        for (int i = 0; i < b.block.count; ++i) {
            const gco_data& e = b.block.items[i];
            if (!e.header || e.header->type != GCO_DITTO || e.header->state != 'n' || !e.data || e.he_id < 0) continue;
            int d = static_cast<const ditto*>(e.data)->detail_id;
            // A remaining ditto still stands for the members of its detail, so that detail must
            // keep its record. With one ditto placed and two left, 2 + 2 * 2 = 6.
            pending += static_cast<const detail*>(b.block.items[d].data)->num_ents;
        }
        EXPECT_EQ(placed + pending, 6) << "failing allocation " << k;
        if (!probe) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(pending, 0);
            break;
        }
        ++failures;
    }
    EXPECT_GT(failures, 3);
}

TEST(TransformDetailMembers, RefusesAnythingButADetail)
{
    TestBlock b;
    int p = add_point(b, 1, 0, 0);
    std::vector<double> m = translation(1, 1, 1);
    EXPECT_EQ(transform_detail_members(b.items(), p, m.data()), -1);
}

TEST(TransformGcoBlock, MotionAttributesComposeWithTheTransform)
{
    TestBlock b;
    int d = add_detail(b, {});
    int dt = add_ditto(b, d, translation(0, 0, 0));
    std::vector<double> motion = rotation_matrix(axis_a, 20, 1.0, std::vector<double>{1, 2, 3}.data());
    // The attribute holds 13 values: a leading number that is no part of the matrix and must stay
    // 7, then the twelve entries of the motion, which is why the comparison reads at k + 1.
    std::vector<double> values{7};
    values.insert(values.end(), motion.begin(), motion.end());
    add_double_arr_attribute_k_u(b.items(), dt, 44445, "swing", 13, values.data(), 'u');
    std::vector<double> m = rotation_matrix(axis_z, 45, 2.0, std::vector<double>{4, 0, 0}.data());
    transform_gco_block(&b.block, m.data());
    const attribute& a = b.items()[dt].attributes->items[0];
    EXPECT_EQ(a.values[0].d, 7.0);
    double want[12];
    // The stored motion acts first and the block's transform after it; the other order would give
    // a different matrix.
    compose_transforms(m.data(), motion.data(), want);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(a.values[k + 1].d, want[k], 1e-12);
}
