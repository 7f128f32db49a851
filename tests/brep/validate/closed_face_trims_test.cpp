#include "brep/validate/closed_face_trims.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/face_fixtures.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double TRIM_W45 = 0.7071067811865476;
const double TRIM_RADIUS = 2.0, TRIM_HEIGHT = 3.0;

// A cylinder of radius 2 about z, 0 <= z <= 3, as a psurface closed in u: a full rational
// quadratic circle of four pieces (u 0..4, the seam at u = 0) swept linearly in v (0..1).
psurface* closed_cylinder_psurface()
{
    const double circle[9][3] = {{1, 0, 1}, {1, 1, TRIM_W45}, {0, 1, 1}, {-1, 1, TRIM_W45}, {-1, 0, 1},
                                 {-1, -1, TRIM_W45}, {0, -1, 1}, {1, -1, TRIM_W45}, {1, 0, 1}};
    std::vector<double> poles;
    for (int row = 0; row < 2; ++row)
        for (const auto& p : circle) poles.insert(poles.end(), {TRIM_RADIUS * p[0], TRIM_RADIUS * p[1], row * TRIM_HEIGHT, p[2]});
    return make_psurface('n', 2, 1, 9, 2, poles, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 1}, 1);
}

// A face of one rectangular loop u0..u1 x v0..v1 on surface s.
int trim_box_face(TestBlock& block, int s, double u0, double u1, double v0 = 0.0, double v1 = 1.0)
{
    return block.add(GCO_FACE, make_uv_face(s, {uv_polygon({u0, v0, u1, v0, u1, v1, u0, v1})}));
}

struct closed_trim_case {
    std::string name;
    double face_u0, face_u1;
    bool trimmed;
    double start, end;        // the surface's u range after the call
    double shift;             // how far the face's uv curves moved in u
};

}  // namespace

TEST(ClosedFaceTrims, PsurfaceClosedInUIsCutToTheFaceWithItsMargin)
{
    // Range 0..4: the margin is 0.04, the end band e 0.2.
    const closed_trim_case cases[] = {
        {"middle 40 %", 1.2, 2.8, true, 1.16, 2.84, 0.0},
        {"straddles the seam", -0.5, 0.5, false, 0.0, 4.0, 0.0},
        {"95 % wide", 0.1, 3.9, false, 0.0, 4.0, 0.0},
        {"starts within 5 %", 0.1, 2.8, true, 0.0, 2.84, 0.0},
        {"one period below", -2.8, -1.2, true, 1.16, 2.84, 4.0},
        {"one period above", 5.2, 6.8, true, 1.16, 2.84, -4.0},
    };
    for (const closed_trim_case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock block;
        PsurfacePtr original(closed_cylinder_psurface());
        const int s = block.add(GCO_PSURFACE, closed_cylinder_psurface());
        const int f = trim_box_face(block, s, c.face_u0, c.face_u1);
        ASSERT_EQ(trim_closed_face_surface(block.entries(), f), 0);
        EXPECT_EQ(face_surface_was_trimmed(), c.trimmed ? 1 : 0);
        psurface* cut = static_cast<psurface*>(block.entries()[s].data);
        double range[4];
        get_surface_param_range(block.entries(), s, range);
        EXPECT_NEAR(range[0], c.start, 1e-12);
        EXPECT_NEAR(range[2], c.end, 1e-12);
        EXPECT_NEAR(range[1], 0.0, 1e-15);
        EXPECT_NEAR(range[3], 1.0, 1e-15);
        const face* fr = static_cast<face*>(block.entries()[f].data);
        EXPECT_NEAR(uv_start(fr->curvelist[0], 0), c.face_u0 + c.shift, 1e-12);
        if (!c.trimmed) {
            EXPECT_EQ(cut->ncols, 9);
            continue;
        }
        EXPECT_EQ(cut->uclosed, 0);
        EXPECT_EQ(cut->form, 'n');
        EXPECT_NEAR(cut->uknots[0], c.start, 1e-12);
        // The kept part has the old parameters and the old points, all on the cylinder.
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 2; ++j) {
                const double uv[2] = {c.start + (c.end - c.start) * i / 8, 0.5 * j};
                double a[3], b[3];
                ASSERT_EQ(eval_psurface_points(original.get(), 1, uv, a), 0);
                ASSERT_EQ(eval_psurface_points(cut, 1, uv, b), 0);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], a[k], 1e-12 * TRIM_RADIUS);
                EXPECT_NEAR(std::hypot(b[0], b[1]), TRIM_RADIUS, 1e-12 * TRIM_RADIUS);
                EXPECT_NEAR(b[2], TRIM_HEIGHT * uv[1], 1e-12 * TRIM_HEIGHT);
            }
    }
}

TEST(ClosedFaceTrims, OpenDirectionsAreCutOnlyWhereThereIsRoom)
{
    // v is open: a face over v 0.3..0.6 cuts v to 0.29..0.61; u, closed and straddled, stays.
    TestBlock block;
    const int s = block.add(GCO_PSURFACE, closed_cylinder_psurface());
    const int f = trim_box_face(block, s, -0.5, 0.5, 0.3, 0.6);
    ASSERT_EQ(trim_closed_face_surface(block.entries(), f), 0);
    EXPECT_EQ(face_surface_was_trimmed(), 1);
    double range[4];
    get_surface_param_range(block.entries(), s, range);
    const double expected[4] = {0.0, 0.29, 4.0, 0.61};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(range[k], expected[k], 1e-12) << k;
    const psurface* cut = static_cast<psurface*>(block.entries()[s].data);
    const double uv[2] = {0.5, 0.45};
    double p[3];
    ASSERT_EQ(eval_psurface_points(cut, 1, uv, p), 0);
    EXPECT_NEAR(p[2], 0.45 * TRIM_HEIGHT, 1e-12);
}

TEST(ClosedFaceTrims, ClosedPassLeavesOtherSurfacesAndKeepsTheCurvelist)
{
    TestBlock block;
    // An open bilinear psurface: nothing to do for the closed-surface pass.
    const int open = block.add(GCO_PSURFACE, make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                                           {0, 1}, {0, 1}, 0));
    const int f_open = trim_box_face(block, open, 0.2, 0.4, 0.2, 0.4);
    ASSERT_EQ(trim_closed_face_surfaces(block.entries(), f_open), 0);
    EXPECT_EQ(static_cast<psurface*>(block.entries()[open].data)->ncols, 2);

    const int closed = block.add(GCO_PSURFACE, closed_cylinder_psurface());
    const int f = trim_box_face(block, closed, 1.2, 2.8);
    ASSERT_EQ(trim_closed_face_surfaces(block.entries(), f), 0);
    double range[4];
    get_surface_param_range(block.entries(), closed, range);
    EXPECT_NEAR(range[0], 1.16, 1e-12);
    EXPECT_NEAR(range[2], 2.84, 1e-12);
    // The face's own curves stay (they were not built by the pass).
    const face* fr = static_cast<face*>(block.entries()[f].data);
    for (int k = 0; k < 4; ++k) EXPECT_NE(fr->curvelist[k], nullptr);
}

TEST(ClosedFaceTrims, AnalyticSurfacesAreLeftAlone)
{
    // A face on the closed torus: the trim of an analytic surface changes nothing.
    TestBlock block;
    const double o[3] = {0, 0, 0};
    const int t = block.add(GCO_TORUS, create_torus(TORUS_SHORT, 3.0, 1.0, o));
    const int f = trim_box_face(block, t, 1.0, 2.0, 1.0, 2.0);
    ASSERT_EQ(trim_closed_face_surface(block.entries(), f), 0);
    double range[4];
    get_surface_param_range(block.entries(), t, range);
    EXPECT_NEAR(range[2] - range[0], 2 * PI, 1e-12);
}

// A closed octagonal prism as a clamped uniform quadratic B-spline (form 's', no stored knots):
// 9 poles per row, the last equal to the first, u 0..7; rows at z 0 and 3.
psurface* closed_uniform_psurface()
{
    std::vector<double> poles;
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 9; ++k)
            poles.insert(poles.end(), {TRIM_RADIUS * std::cos(k * PI / 4), TRIM_RADIUS * std::sin(k * PI / 4), row * TRIM_HEIGHT, 1});
    return make_psurface('s', 2, 1, 9, 2, poles, {}, {}, 0);
}

TEST(ClosedFaceTrims, UniformFormGetsExplicitKnotsCarryingTheOldParameters)
{
    // Range 0..7, margin 0.07: a face over u 2.07..4.93 cuts at the knots 2 and 5, where the
    // net stays uniform; the trimmed surface then needs stored knots starting at 2.
    TestBlock block;
    PsurfacePtr original(closed_uniform_psurface());
    const int s = block.add(GCO_PSURFACE, closed_uniform_psurface());
    const int f = trim_box_face(block, s, 2.07, 4.93);
    ASSERT_EQ(trim_closed_face_surface(block.entries(), f), 0);
    ASSERT_EQ(face_surface_was_trimmed(), 1);
    const psurface* cut = static_cast<psurface*>(block.entries()[s].data);
    ASSERT_EQ(cut->form, 'n');
    ASSERT_NE(cut->uknots, nullptr);
    EXPECT_NEAR(cut->uknots[0], 2.0, 1e-12);
    EXPECT_NEAR(cut->uknots[cut->ncols + cut->degree_u - 2], 5.0, 1e-12);
    EXPECT_EQ(cut->uclosed, 0);
    for (int i = 0; i <= 6; ++i) {
        const double uv[2] = {2.0 + 0.5 * i, 0.25};
        double a[3], b[3];
        ASSERT_EQ(eval_psurface_points(original.get(), 1, uv, a), 0);
        ASSERT_EQ(eval_psurface_points(cut, 1, uv, b), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], a[k], 1e-12 * TRIM_RADIUS);
    }
}

TEST(ClosedFaceTrims, AllocationFailuresGiveMinusOneAndLeakNothing)
{
    // Every allocation of the cut and of the knots made to fail in turn: the call reports -1
    // (never a crash or a leak under the sanitizers) until the allocations run out.
    bool failed_once = false, succeeded = false;
    for (long k = 0; k < 200 && !succeeded; ++k) {
        TestBlock block;
        const int s = block.add(GCO_PSURFACE, closed_uniform_psurface());
        const int f = trim_box_face(block, s, 2.07, 4.93);
        gco_fail_alloc_after(k);
        const int r = trim_closed_face_surface(block.entries(), f);
        gco_fail_alloc_after(-1);
        ASSERT_TRUE(r == 0 || r == -1);
        failed_once |= r == -1;
        succeeded = r == 0 && face_surface_was_trimmed() == 1;
    }
    EXPECT_TRUE(failed_once);
    EXPECT_TRUE(succeeded);
}
