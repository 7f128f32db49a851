/*
 * Checks cutting and widening the psurface under a face. One function cuts it at full knots close
 * to the sides of the face, one widens it to cover a box with a small margin, and one cuts it to
 * the knots around a box, or just outside the box where there are none. The direction argument is
 * 1 for u and 2 for v. The tests compare the range that is left, and the shape over it, with an
 * untouched copy of the surface.
 */
#include "geom/nurbs/entities/psurface_knot_trims.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/nurbs/entry_block.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "geom/nurbs/surface_fixtures.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace surface_fixtures;

namespace {

// Cubic in u with triple knots at 1 and 3 over 0 .. 4, linear in v over 0 .. 1.
net knotted_net(std::vector<double> uknots = {0, 0, 0, 1, 1, 1, 3, 3, 3, 4, 4, 4})
{
    net n;
    n.du = 3;
    n.dv = 1;
    n.uknots = uknots;
    n.vknots = {0, 1};
    // The stored knots leave off the outermost one at each end, so 12 knots of degree 3 belong to
    // 12 - 3 + 1 = 10 poles.
    n.ncols = (int)uknots.size() - 3 + 1;
    n.nrows = 2;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < n.ncols; c++)
            n.poles.insert(n.poles.end(), {double(c), 5.0 * r, std::sin(c + r), 1.0});
    return n;
}

// Holds the surface twice: in entry 0 of the block, where the functions under test change it, and
// as original, which they never see. The block releases the first and the destructor the second.
struct fixture {
    EntryBlock block;
    int face_id;
    psurface* original;
    fixture(const net& n, const std::vector<std::array<double, 2>>& uv)
    {
        const int sid = block.add(GCO_PSURFACE, make_psurface(n));
        face_id = block.add_face(sid, uv);
        original = make_psurface(n);
    }
    ~fixture() { free_psurface(&original); }
    // Looked up anew on each call, so it stays right even if a function puts another record into
    // the entry. The surface has entry 0 because it is added before the face.
    psurface* surface() { return (psurface*)block[0].data; }
    void range(double* box) { get_psurface_param_range(surface(), box); }
    // The surface still has its shape over [u0, u1] x [0, 1].
    void expect_same_shape(double u0, double u1)
    {
        for (int i = 0; i <= 10; i++)
            for (int j = 0; j <= 2; j++) {
                // Both surfaces are evaluated at the same uv, so a cut that shifted or rescaled
                // the parameters would fail too, not only one that bent the shape.
                double uv[2] = {u0 + (u1 - u0) * i / 10, j / 2.0}, a[3], b[3];
                ASSERT_EQ(eval_psurface_points(surface(), 1, uv, a), 0);
                ASSERT_EQ(eval_psurface_points(original, 1, uv, b), 0);
                EXPECT_TRUE(near_point(a, b, 10.0)) << uv[0] << " " << uv[1];
            }
    }
};

std::vector<std::array<double, 2>> box_polygon(double u0, double v0, double u1, double v1)
{
    return {{{u0, v0}}, {{u1, v0}}, {{u1, v1}}, {{u0, v1}}};
}

TEST(TrimFacePsurfaceAtKnots, CutAtFullKnotsJustOutsideTheFace)
{
    // A global setting, so it is put back after the loop. A failed ASSERT in expect_same_shape
    // leaves only that helper and does not skip the restoring.
    const int saved = pstolmodel;
    struct snap_case {
        int tolerant;          // pstolmodel
        double u0, u1;         // face u range
        int result;
        double start, end;     // surface u range afterwards
    } cases[] = {
        {3, 1.005, 2.995, 1, 1.0, 3.0},     // within .01 of the triple knots
        {3, 0.95, 3.2, 0, 0.0, 4.0},        // knots farther than .01 inside: nothing
        // Knots .005 inside the face snap to its sides; the cut surface is then widened to the
        // face with a margin of 5e-5 of its extent.
        {3, 0.995, 3.005, 1, 0.995 - 5e-5 * 2.01, 3.005 + 5e-5 * 2.01},
        {0, 0.995, 3.005, 0, 0.0, 4.0},     // no tolerant modelling: only 5e-6 of the range
        {0, 1.005, 2.995, 1, 1.0, 3.0},     // knots outside the face are taken anyway
    };
    for (const snap_case& sc : cases) {
        pstolmodel = sc.tolerant;
        fixture fx(knotted_net(), box_polygon(sc.u0, 0.2, sc.u1, 0.8));
        EXPECT_EQ(trim_face_psurface_at_knots(fx.block.entries(), fx.face_id, 1), sc.result) << sc.u0;
        double box[4];
        fx.range(box);
        // In the widened case the face is 2.01 long in u, so the margin is 5e-5 * 2.01 = 1.005e-4
        // and the range becomes 0.9948995 .. 3.0051005.
        EXPECT_NEAR(box[0], sc.start, 1e-12) << sc.u0;
        EXPECT_NEAR(box[2], sc.end, 1e-12) << sc.u0;
        EXPECT_EQ(box[1], 0.0);
        EXPECT_EQ(box[3], 1.0);
        // After a cut the shape is compared only between the knots 1 and 3, since a strip added
        // beyond them need not follow the original there.
        fx.expect_same_shape(std::max(box[0], sc.result ? 1.0 : 0.0), std::min(box[2], sc.result ? 3.0 : 4.0));
    }
    pstolmodel = saved;
}

TEST(ExtendPsurfaceToBox, WidensOnlyWhereTheBoxReaches)
{
    fixture fx(knotted_net(), box_polygon(0.5, 0.2, 3.5, 0.8));
    const double inside[4] = {0.5, 0.2, 3.5, 0.8};
    // Boxes are given as u0, v0, u1, v1. This one lies inside the surface in both directions, so
    // nothing is done and the range stays exactly 0 .. 4.
    EXPECT_EQ(extend_psurface_to_box(fx.block.entries(), fx.face_id, 1, inside), 0);
    EXPECT_EQ(extend_psurface_to_box(fx.block.entries(), fx.face_id, 2, inside), 0);
    double box[4];
    fx.range(box);
    EXPECT_EQ(box[0], 0.0);
    EXPECT_EQ(box[2], 4.0);

    const double beyond[4] = {0.5, 0.2, 4.2, 0.8};
    EXPECT_EQ(extend_psurface_to_box(fx.block.entries(), fx.face_id, 1, beyond), 1);
    fx.range(box);
    EXPECT_EQ(box[0], 0.0);
    // The box is 4.2 - 0.5 = 3.7 long in u, which gives 4.2 + 0.000185 = 4.200185. The start,
    // which the box does not pass, stays at 0.
    EXPECT_NEAR(box[2], 4.2 + 5e-5 * 3.7, 1e-12);
    fx.expect_same_shape(0.0, 4.0);
}

TEST(TrimPsurfaceRangeAtKnots, CutsToBoundingKnotsOrNearTheBox)
{
    {
        fixture fx(knotted_net(), box_polygon(1.2, 0.2, 2.5, 0.8));
        // Set by hand so that the cut has a flag to clear: a surface reduced to a part of its
        // range no longer counts as closed.
        fx.surface()->uclosed = 1;
        // The start lies just above knot 1 and the end between the knots 1 and 3, so the cut must
        // fall on 1 and 3.
        const double box[4] = {1.0000001, 0.2, 2.5, 0.8};
        EXPECT_EQ(trim_psurface_range_at_knots(fx.block.entries(), fx.face_id, 1, box), 0);
        double range[4];
        fx.range(range);
        EXPECT_NEAR(range[0], 1.0, 1e-12);
        EXPECT_NEAR(range[2], 3.0, 1e-12);
        EXPECT_EQ(fx.surface()->uclosed, 0);
        fx.expect_same_shape(1.0, 3.0);
    }
    {
        // Without interior knots: cut .001 of the box extent outside it.
        fixture fx(knotted_net({0, 0, 0, 4, 4, 4}), box_polygon(1, 0.2, 2, 0.8));
        // The box is 1 long in u, so the cuts fall .001 outside it, at .999 and 2.001.
        const double box[4] = {1.0, 0.2, 2.0, 0.8};
        EXPECT_EQ(trim_psurface_range_at_knots(fx.block.entries(), fx.face_id, 1, box), 0);
        double range[4];
        fx.range(range);
        EXPECT_NEAR(range[0], 0.999, 1e-12);
        EXPECT_NEAR(range[2], 2.001, 1e-12);
        fx.expect_same_shape(0.999, 2.001);
        // Now nothing is left to cut.
        EXPECT_EQ(trim_psurface_range_at_knots(fx.block.entries(), fx.face_id, 1, box), -1);
    }
}

TEST(TrimPsurfaceRangeAtKnots, FaceOnAnotherSurfaceRefused)
{
    EntryBlock block;
    plane* p = create_plane(0);
    const int sid = block.add(GCO_PLANE, p);
    const int fid = block.add_face(sid, box_polygon(0, 0, 1, 1));
    const double box[4] = {0, 0, 1, 1};
    // A face on a plane is refused by all three functions, since they work on psurfaces only.
    EXPECT_EQ(trim_psurface_range_at_knots(block.entries(), fid, 1, box), -1);
    EXPECT_EQ(trim_face_psurface_at_knots(block.entries(), fid, 1), -1);
    EXPECT_EQ(extend_psurface_to_box(block.entries(), fid, 1, box), -1);
    EXPECT_EQ(trim_face_psurface_at_knots(block.entries(), sid, 1), -1);   // not a face
}

} // namespace
