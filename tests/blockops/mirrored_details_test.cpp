/*
 * Checks the pass that moves mirroring and scaling out of ditto matrices and into copied details,
 * so that the remaining instances are rigid. The tests record where the points stand in the world,
 * run the pass, and compare the positions again, since the geometry and the matrix must change
 * together. world_points does this by following dittos through nested details, and factor_of tells
 * whether a ditto still mirrors or scales. Names, sharing of copies, failing allocations and
 * references between copied entities are checked on top of that.
 */
#include "blockops/mirrored_details.h"
#include "geom/eval/base/vector_ops.h"
#include "blockops/transform_matrix.h"
#include "blockops_test_support.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/gco_alloc.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

int add_detail(TestBlock& b, std::vector<int32_t> members, const char* tag)
{
    int id = b.add(GCO_DETAIL, create_detail(DETAIL_MEMBERS, static_cast<int>(members.size()), members.data()), 'g');
    add_tag_attribute(b.items(), id, tag);
    return id;
}

// The rows hold nine matrix values followed by three offsets; a shorter list is padded with zeros,
// so nine values alone mean no offset.
int add_ditto(TestBlock& b, int detail_id, std::vector<double> rows, double scale, char state = 'n')
{
    rows.resize(12, 0.0);
    return b.add(GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, scale, rows.data()), state);
}

const std::vector<double> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// World positions of every point reached through the standalone dittos, sorted.
std::vector<std::array<double, 3>> world_points(gco_block& b)
{
    std::vector<std::array<double, 3>> out;
    // m maps the coordinates of the detail to the world. A nested ditto's own matrix is composed
    // behind m before the walk descends, so a point is mapped once by the whole chain. The
    // recursion relies on details not containing themselves.
    std::function<void(int, const double*)> walk = [&](int detail_id, const double* m) {
        const detail* d = static_cast<const detail*>(b.items[detail_id].data);
        for (int k = 0; k < d->num_ents; ++k) {
            const gco_data& e = b.items[d->items[k]];
            if (!e.header || !e.data) continue;
            if (e.header->type == GCO_POINT) {
                const point* p = static_cast<const point*>(e.data);
                const double xyz[3] = {p->x, p->y, p->z};
                std::array<double, 3> w;
                map_point(std::vector<double>(m, m + 12), xyz, w.data());
                out.push_back(w);
            } else if (e.header->type == GCO_DITTO) {
                double inner[12], composed[12];
                ditto_instance_matrix(static_cast<const ditto*>(e.data), inner);
                compose_transforms(m, inner, composed);
                walk(static_cast<const ditto*>(e.data)->detail_id, composed);
            }
        }
    };
    for (int i = 0; i < b.count; ++i) {
        const gco_data& e = b.items[i];
        // Dittos inside details are reached by the walk, so starting from them too would count
        // their points twice. A negative he_id marks a removed entry, which places nothing.
        if (!e.header || e.header->type != GCO_DITTO || e.header->state != 'n' || !e.data || e.he_id < 0) continue;
        double m[12];
        ditto_instance_matrix(static_cast<const ditto*>(e.data), m);
        walk(static_cast<const ditto*>(e.data)->detail_id, m);
    }
    // Sorting makes the comparison independent of the order of entries, which copying changes.
    std::sort(out.begin(), out.end());
    return out;
}

void expect_same(const std::vector<std::array<double, 3>>& a, const std::vector<std::array<double, 3>>& b)
{
    // The sizes must match before the loop may index both lists.
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[k][j], b[k][j], 1e-9) << "point " << k;
}

std::string tag_of(TestBlock& b, int id)
{
    char tag[256] = "";
    get_tag_attribute(b.items(), id, tag, sizeof tag);
    return tag;
}

// The determinant carries the sign of a mirror and the separate scale carries the size: a mirror
// at scale 1 gives -1, the identity at scale 2 gives 2. A result of 1 means the ditto neither
// mirrors nor scales.
double factor_of(const ditto* d)
{
    double det;
    calc_matrix3_determinant(d->transform, &det);
    return det * d->scale;
}

}  // namespace

// A mirroring ditto gets a point-reflected copy named "-mirrored" and a rigid matrix; every
// point stays where the instance put it, and the unused source detail is removed.
TEST(MakeMirroredScaledDetails, MirrorGetsReflectedCopy)
{
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 3.0), 'g');
    int d = add_detail(b, {p}, "bolt");
    int dt = add_ditto(b, d, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}, 1.0);
    auto before = world_points(b.block);
    ProgressCapture capture;
    ASSERT_EQ(make_mirrored_scaled_details(&b.block), 0);
    const ditto* r = b.rec<ditto>(dt);
    EXPECT_NE(r->detail_id, d);
    // Reflecting the copy through the origin negates the matrix: diag(-1, 1, 1) becomes diag(1,
    // -1, -1), a half turn about x. The point (1, 2, 3) stood at (9, 2, 3); its copy (-1, -2, -3)
    // turned and shifted by 10 stands there as well.
    EXPECT_DOUBLE_EQ(r->transform[0], 1.0);
    EXPECT_DOUBLE_EQ(r->transform[4], -1.0);
    EXPECT_DOUBLE_EQ(r->transform[8], -1.0);
    EXPECT_DOUBLE_EQ(r->scale, 1.0);
    EXPECT_EQ(tag_of(b, r->detail_id), "bolt-mirrored");
    expect_same(world_points(b.block), before);
    EXPECT_NE(capture.text().find("Orphan detail " + std::to_string(d) + " removed\n"), std::string::npos);
    EXPECT_EQ(b.items()[d].he_id, -1);
}

// The first scaled copy keeps the name and marks the source with DETAIL_SCALE; a second
// scale is named with its factor.
TEST(MakeMirroredScaledDetails, ScaledCopiesAreNamedByFactor)
{
    struct Case {
        double second;
        const char* name;
    } cases[] = {{0.5, "nut-scale0.5"}, {0.4999992, "nut-scale0.5"}, {10.0, "nut-scale10."}};
    // The name carries a rounded factor, so 0.4999992 reads the same as 0.5, and a whole factor
    // keeps its decimal point, as in "10.".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TestBlock b;
        int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0), 'g');
        int d = add_detail(b, {p}, "nut");
        int first = add_ditto(b, d, identity, 2.0);
        int second = add_ditto(b, d, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0}, c.second);
        auto before = world_points(b.block);
        ProgressCapture capture;
        ASSERT_EQ(make_mirrored_scaled_details(&b.block), 0);
        EXPECT_EQ(tag_of(b, b.rec<ditto>(first)->detail_id), "nut");
        EXPECT_EQ(tag_of(b, b.rec<ditto>(second)->detail_id), c.name);
        // The source, used by neither ditto any more, is gone.
        EXPECT_EQ(b.items()[d].he_id, -1);
        // The scale now lives in the copies: at factor 2 the point (1, 0, 0) is stored as (2, 0,
        // 0) and its ditto places it at factor 1.
        for (int id : {first, second}) EXPECT_NEAR(factor_of(b.rec<ditto>(id)), 1.0, 1e-12);
        expect_same(world_points(b.block), before);
    }
}

TEST(MakeMirroredScaledDetails, CopiesAreSharedWithinTolerance)
{
    struct Case {
        double a, b;
        bool shared;
    } cases[] = {{2.0, 2.000001, true}, {2.0, 2.0001, false}};
    // A difference of 0.000001 still shares one copy, while 0.0001 calls for a second one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        TestBlock b;
        int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0), 'g');
        int d = add_detail(b, {p}, "pin");
        int first = add_ditto(b, d, identity, c.a);
        int second = add_ditto(b, d, identity, c.b);
        ProgressCapture capture;
        ASSERT_EQ(make_mirrored_scaled_details(&b.block), 0);
        EXPECT_EQ(b.rec<ditto>(first)->detail_id == b.rec<ditto>(second)->detail_id, c.shared);
    }
}

TEST(MakeMirroredScaledDetails, NearUnitFactorsAndEmptyBlocksAreLeftAlone)
{
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 0.0, 0.0), 'g');
    int d = add_detail(b, {p}, "pin");
    // The factor is off by 0.000005, which counts as 1: no copy is made, so the entry count and
    // the ditto's detail stay as they were.
    int dt = add_ditto(b, d, identity, 1.000005);
    int count = b.block.count;
    EXPECT_EQ(make_mirrored_scaled_details(&b.block), 0);
    EXPECT_EQ(b.block.count, count);
    EXPECT_EQ(b.rec<ditto>(dt)->detail_id, d);
    TestBlock empty;
    empty.add(GCO_POINT, create_point(-1));
    EXPECT_EQ(make_mirrored_scaled_details(&empty.block), 0);
}

// A mirrored ditto inside a mirrored copy needs no copy of its own: its rows turn proper.
// Every point of the nested structure stays in place.
TEST(MakeMirroredScaledDetails, MirrorInsideMirrorIsMultiUse)
{
    TestBlock b;
    int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 0.0), 'g');
    int inner = add_detail(b, {p}, "washer");
    int nested = add_ditto(b, inner, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0}, 1.0, 'g');
    int q = b.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 0.0, 7.0), 'g');
    int outer = add_detail(b, {nested, q}, "hinge");
    // Follow the washer's point (1, 2, 0): the nested mirror puts it at (2, 2, 0) and this one at
    // (2, -2, 0). The outer copy's reflection negates the nested rows to diag(1, -1, -1), whose
    // determinant is already 1, so the washer can be used as it is.
    add_ditto(b, outer, {1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0}, 1.0);
    auto before = world_points(b.block);
    ProgressCapture capture;
    ASSERT_EQ(make_mirrored_scaled_details(&b.block), 0);
    EXPECT_NE(capture.text().find("Multi use => det"), std::string::npos) << capture.text();
    expect_same(world_points(b.block), before);
    for (int i = 0; i < b.block.count; ++i) {
        const gco_data& e = b.block.items[i];
        // Removed entries may keep an old matrix, so they are left out of the check.
        if (e.header && e.header->type == GCO_DITTO && e.data && e.he_id >= 0) {
            EXPECT_NEAR(factor_of(static_cast<const ditto*>(e.data)), 1.0, 1e-12) << "ditto " << i;
        }
    }
}

// Every allocation of the pass fails in turn: whatever the pass managed, every point still
// stands where its instances put it.
TEST(MakeMirroredScaledDetails, AllocationFailuresKeepEveryPlacement)
{
    // The hinge is placed once mirrored and once at scale 2, so the washer nested in it at scale 3
    // is reached with factors -3 and 6. One pass thus has to copy on both levels.
    auto build = [](TestBlock& b) {
        int p = b.add(GCO_POINT, create_point(POINT_XYZ, 1.0, 2.0, 3.0), 'g');
        int inner = add_detail(b, {p}, "washer");
        int nested = add_ditto(b, inner, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0}, 3.0, 'g');
        int q = b.add(GCO_POINT, create_point(POINT_XYZ, 0.0, 0.0, 7.0), 'g');
        int outer = add_detail(b, {nested, q}, "hinge");
        add_ditto(b, outer, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}, 1.0);
        add_ditto(b, outer, identity, 2.0);
    };
    ProgressCapture capture;
    testing::internal::CaptureStdout();   // the library error lines of the failures
    int failures = 0;
    for (int k = 0; k < 600; ++k) {
        TestBlock b;
        build(b);
        auto before = world_points(b.block);
        // Armed after the build and the first measurement, so the count covers allocations of the
        // pass alone.
        gco_fail_alloc_after(k);
        int result = make_mirrored_scaled_details(&b.block);
        void* probe = gco_malloc(1);   // null while the armed failure was never reached
        gco_fail_alloc_after(-1);
        std::free(probe);
        SCOPED_TRACE(k);
        // The result code is not checked in a failing round; what must hold is that a ditto and
        // its detail were changed together or not at all.
        expect_same(world_points(b.block), before);
        if (!probe) {
            EXPECT_EQ(result, 0);
            break;
        }
        ++failures;
    }
    // Guards against an empty sweep: if the pass made no allocations, the first round would end
    // the loop without testing a failure.
    EXPECT_GT(failures, 10);
    testing::internal::GetCapturedStdout();
}

// A view and the dimension it shows, both in the mirrored detail: the copied view shows the
// copied dimension, and that dimension names the copied view.
TEST(MakeMirroredScaledDetails, CopiedViewsShowCopiedPmi)
{
    TestBlock b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    int view = b.add(GCO_VIEW_3D, create_view_3d(3401, "front", o, x, y), 'g');
    int dim = b.add(GCO_DIMENSION2, create_dimension2(0), 'g');
    int32_t one = dim;
    // View and dimension name each other, so whichever is copied first refers to one that has no
    // copy yet. The references can be settled once both new ids are known.
    add_int_arr_attribute_k_u(b.items(), view, 30301, "view_visible_pmi", 1, &one, 'u');
    one = view;
    add_int_arr_attribute_k_u(b.items(), dim, 30301, "view_visible_pmi", 1, &one, 'u');
    int d = add_detail(b, {view, dim}, "plate");
    int dt = add_ditto(b, d, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 1.0);
    ProgressCapture capture;
    ASSERT_EQ(make_mirrored_scaled_details(&b.block), 0);
    const detail* copy = b.rec<detail>(b.rec<ditto>(dt)->detail_id);
    ASSERT_EQ(copy->num_ents, 2);
    // The copy keeps the member order of the source, so the view comes first and the dimension
    // second.
    int new_view = copy->items[0], new_dim = copy->items[1];
    EXPECT_EQ(b.items()[new_view].header->type, GCO_VIEW_3D);
    // An old id here would tie the copy to the source detail's entities.
    EXPECT_EQ(b.items()[new_view].attributes->items[0].values[0].i, new_dim);
    EXPECT_EQ(b.items()[new_dim].attributes->items[0].values[0].i, new_view);
}
