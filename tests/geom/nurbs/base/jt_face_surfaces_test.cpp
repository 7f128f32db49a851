/*
 * Checks two surface preparations: giving a uniform or Bezier psurface explicit knots, and
 * replacing the plane under a face by a bilinear psurface over the face's uv box. For the first, a
 * twin surface is left in its old form and both are evaluated at the same parameters, which shows
 * that the shape did not move. For the second, a fixture builds a face from uv line curves, and
 * points of the plane are compared with points of the patch after a shift of parameters. Refused
 * calls must leave the surface in its old form or the outputs null.
 */
#include "geom/nurbs/base/jt_face_surfaces.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/nurbs_test_support.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A psurface of form 's' or 'z' with poles on a smooth graph, weights varying when rational.
psurface* make_uniform_surface(int mode, int du, int dv, int ncols, int nrows, bool rational)
{
    std::vector<double> poles;
    // Poles go in row by row with the column index running fastest, so ncols belongs to u and
    // nrows to v. Rational weights cycle through 1, 1.25 and 1.5 with (r + c) % 3.
    for (int r = 0; r < nrows; r++)
        for (int c = 0; c < ncols; c++)
            poles.insert(poles.end(), {double(c), double(r), 0.1 * c * c - 0.2 * r * c,
                                       rational ? 1.0 + 0.25 * ((r + c) % 3) : 1.0});
    psurface* s = create_psurface(mode, du, dv, ncols, nrows, poles.data(), 0.0);
    s->rational = rational ? 1 : 0;
    // Set by hand so the test can see the flags return to 0 once the surface has explicit knots.
    s->uniform_u = 1;
    s->uniform_v = 1;
    return s;
}

// One shape and the knots it should receive. A direction with n poles and degree p stores n + p -
// 1 knots, and the length of each expected vector decides how many are read back.
struct knot_case {
    int mode, du, dv, ncols, nrows;
    bool rational;
    std::vector<double> uknots, vknots;
};

TEST(FillPsurfaceUniformKnots, KnotsAttachedShapeAndWeightsKept)
{
    // Five poles of degree 2 have three spans, so the knots are 0 0 1 2 3 3, each end value stored
    // as many times as the degree. A Bezier direction has a single span: degree 3 gives 0 0 0 1 1
    // 1.
    const knot_case cases[] = {
        {PSURFACE_BEZIER, 3, 2, 4, 3, false, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}},
        {PSURFACE_UNIFORM, 2, 1, 5, 3, false, {0, 0, 1, 2, 3, 3}, {0, 1, 2}},
        // A rational surface keeps its weights and rational flag.
        {PSURFACE_UNIFORM, 2, 2, 4, 4, true, {0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}},
        {PSURFACE_BEZIER, 2, 2, 3, 3, true, {0, 0, 1, 1}, {0, 0, 1, 1}},
    };
    for (const knot_case& kc : cases) {
        psurface* s = make_uniform_surface(kc.mode, kc.du, kc.dv, kc.ncols, kc.nrows, kc.rational);
        psurface* before = make_uniform_surface(kc.mode, kc.du, kc.dv, kc.ncols, kc.nrows, kc.rational);
        ASSERT_EQ(fill_psurface_uniform_knots(s), 0);
        EXPECT_EQ(s->form, 'n');
        EXPECT_EQ(s->uniform_u, 0);
        EXPECT_EQ(s->uniform_v, 0);
        EXPECT_EQ(s->rational, kc.rational ? 1 : 0);
        EXPECT_EQ(std::vector<double>(s->uknots, s->uknots + kc.uknots.size()), kc.uknots);
        EXPECT_EQ(std::vector<double>(s->vknots, s->vknots + kc.vknots.size()), kc.vknots);
        for (int i = 0; i <= 6; i++)
            for (int j = 0; j <= 6; j++) {
                // A direction with n poles of degree p runs from 0 to n - p, so the seven samples
                // reach both ends. For 5 columns at degree 2, u goes 0, 0.5, 1 and so on up to 3.
                double uv[2] = {i / 6.0 * (kc.ncols - kc.du), j / 6.0 * (kc.nrows - kc.dv)};
                double a[3], b[3];
                ASSERT_EQ(eval_psurface_points(before, 1, uv, a), 0);
                ASSERT_EQ(eval_psurface_points(s, 1, uv, b), 0);
                EXPECT_TRUE(near_point(a, b, 10.0)) << kc.mode << " " << uv[0] << " " << uv[1];
            }
        free_psurface(&before);
        free_psurface(&s);
    }
}

TEST(FillPsurfaceUniformKnots, NurbsFormUntouchedAndBadRecordRefused)
{
    psurface* s = make_uniform_surface(PSURFACE_BEZIER, 2, 2, 3, 3, false);
    ASSERT_EQ(fill_psurface_uniform_knots(s), 0);
    // Kept so the test can tell that a second call on a surface already in form 'n' leaves its
    // knot array in place.
    double* uknots = s->uknots;
    ASSERT_EQ(fill_psurface_uniform_knots(s), 0);
    EXPECT_EQ(s->uknots, uknots);
    free_psurface(&s);

    s = make_uniform_surface(PSURFACE_UNIFORM, 2, 2, 3, 3, true);
    s->rows[1][1][3] = 0.0;   // a zero weight
    EXPECT_EQ(fill_psurface_uniform_knots(s), -1);
    EXPECT_EQ(s->form, 's');
    EXPECT_EQ(s->uknots, nullptr);
    // The weight is put right first, so the next refusal can only come from the degree: 3 with 3
    // columns.
    s->rows[1][1][3] = 1.0;
    s->degree_u = 3;           // degree not below the pole count
    EXPECT_EQ(fill_psurface_uniform_knots(s), -1);
    EXPECT_EQ(s->form, 's');
    free_psurface(&s);
    EXPECT_EQ(fill_psurface_uniform_knots(nullptr), -1);
}

TEST(FillPsurfaceUniformKnots, AllocationFailureLeavesTheSurface)
{
    // The setting goes from 0 to 1 to move the failure to a later allocation. In both rounds both
    // knot pointers must stay null, so the surface is not left with knots in one direction only.
    for (long n = 0; n < 2; n++) {
        psurface* s = make_uniform_surface(PSURFACE_UNIFORM, 2, 2, 4, 3, false);
        gco_fail_alloc_after(n);
        EXPECT_EQ(fill_psurface_uniform_knots(s), -1);
        gco_fail_alloc_after(-1);
        EXPECT_EQ(s->form, 's');
        EXPECT_EQ(s->uknots, nullptr);
        EXPECT_EQ(s->vknots, nullptr);
        free_psurface(&s);
    }
}

// A face of one domain whose uv curves are line pcurves through the given uv points (closed).
struct face_fixture {
    // The face holds raw pointers into the vectors below. They stay good only while those vectors
    // are neither resized nor destroyed, so the face must not outlive the fixture, and a copied
    // fixture's face would still point at the first one's arrays.
    face f{};
    std::vector<pcurve*> curves;
    std::vector<int32_t> nedges, edges, dirs;
    explicit face_fixture(const std::vector<std::array<double, 2>>& uv)
    {
        for (size_t i = 0; i < uv.size(); i++) {
            const auto& a = uv[i];
            // The modulo joins the last point back to the first. Two points therefore give two
            // opposite curves over the same segment.
            const auto& b = uv[(i + 1) % uv.size()];
            double pts[8] = {a[0], a[1], 0, 1, b[0], b[1], 0, 1};
            curves.push_back(create_pcurve(PCURVE_BEZIER, 1, 2, pts));
            edges.push_back((int)i + 1);
            dirs.push_back(1);
        }
        nedges.push_back((int)uv.size());
        f.type = 25;
        f.ndom = 1;
        f.nedges = nedges.data();
        f.edgeptr = edges.data();
        f.direction = dirs.data();
        f.curvelist = curves.data();
    }
    ~face_fixture()
    {
        for (pcurve*& c : curves)
            if (c)
                free_pcurve(&c);
    }
};

plane tilted_plane()
{
    plane p{};
    p.type = 22;
    double n[3];
    tilted_frame(p.uvec, p.vvec, n);
    p.a = n[0], p.b = n[1], p.c = n[2];
    const double org[3] = {4.0, -1.0, 2.5};
    for (int k = 0; k < 3; k++)
        p.org[k] = org[k];
    // Chosen so that ax + by + cz + d is zero at org, which keeps the equation and the origin
    // point on the same plane.
    p.d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return p;
}

struct plane_case {
    std::vector<std::array<double, 2>> uv;
    double umin, umax, vmin, vmax;   // expected old ranges
};

TEST(ConvertPlaneFaceToPsurface, BilinearPatchOverTheFaceBox)
{
    // A box side shorter than 0.01 is widened upwards from its minimum, so the patch has no zero
    // side. Points with v from 1 to 1.004 give the range 1 to 1.01.
    const plane_case cases[] = {
        {{{10, 5}, {20, 5}, {20, 6}, {10, 6}}, 10, 20, 5, 6},
        {{{-3, 2}, {1, 2}}, -3, 1, 2, 2.01},               // all on v = 2
        {{{1, 1}, {1, 1.004}, {1.002, 1}}, 1, 1.01, 1, 1.01},
    };
    plane p = tilted_plane();
    for (const plane_case& pc : cases) {
        face_fixture ff(pc.uv);
        int nu = 0, nv = 0;
        double *old_u = nullptr, *new_u = nullptr, *old_v = nullptr, *new_v = nullptr;
        psurface* s = nullptr;
        ASSERT_EQ(convert_plane_face_to_psurface(&p, &ff.f, &nu, &old_u, &new_u, &nv, &old_v,
                                                 &new_v, &s), 0);
        EXPECT_EQ(nu, 2);
        EXPECT_EQ(nv, 2);
        EXPECT_DOUBLE_EQ(old_u[0], pc.umin);
        EXPECT_DOUBLE_EQ(old_u[1], pc.umax);
        EXPECT_DOUBLE_EQ(old_v[0], pc.vmin);
        EXPECT_DOUBLE_EQ(old_v[1], pc.vmax);
        // The new ranges start at 0 and keep their length, so old and new parameters differ by a
        // shift alone: u from -3 to 1 becomes 0 to 4.
        EXPECT_EQ(new_u[0], 0.0);
        EXPECT_DOUBLE_EQ(new_u[1], pc.umax - pc.umin);
        EXPECT_EQ(new_v[0], 0.0);
        EXPECT_DOUBLE_EQ(new_v[1], pc.vmax - pc.vmin);
        EXPECT_EQ(s->form, 'n');
        EXPECT_EQ(s->degree_u, 1);
        EXPECT_EQ(s->ncols, 2);
        EXPECT_EQ(s->nrows, 2);
        EXPECT_EQ(s->rational, 0);
        // Two poles of degree 1 store just two knots, so index 1 is the end of the range.
        EXPECT_EQ(s->uknots[0], 0.0);
        EXPECT_DOUBLE_EQ(s->uknots[1], pc.umax - pc.umin);
        EXPECT_DOUBLE_EQ(s->vknots[1], pc.vmax - pc.vmin);
        // The patch origin must sit at the low corner of the box, not at the plane's own org. In
        // the first case that is the plane point at (10, 5).
        double corner[2] = {pc.umin, pc.vmin}, at[3];
        eval_plane_points(&p, 1, corner, at);
        EXPECT_TRUE(near_point(s->origin, at, 30.0));
        // Every face point (u, v) lies at (u - umin, v - vmin) on the new surface.
        for (int i = 0; i <= 4; i++)
            for (int j = 0; j <= 4; j++) {
                double u = pc.umin + (pc.umax - pc.umin) * i / 4, v = pc.vmin + (pc.vmax - pc.vmin) * j / 4;
                double uv[2] = {u, v}, moved[2] = {u - pc.umin, v - pc.vmin}, a[3], b[3];
                eval_plane_points(&p, 1, uv, a);
                ASSERT_EQ(eval_psurface_points(s, 1, moved, b), 0);
                EXPECT_TRUE(near_point(a, b, 30.0));
            }
        // The four range arrays belong to the caller and go to std::free; the surface has its own
        // release call.
        std::free(old_u);
        std::free(new_u);
        std::free(old_v);
        std::free(new_v);
        free_psurface(&s);
    }
}

TEST(ConvertPlaneFaceToPsurface, FaceWithoutUvCurvesRefused)
{
    face_fixture ff({{0, 0}, {1, 0}, {1, 1}});
    // The face's curvelist points at this same vector, so the face sees the entries change too.
    // The fixture's destructor skips entries that are null.
    for (pcurve*& c : ff.curves)
        free_pcurve(&c);
    plane p = tilted_plane();
    int nu = 0, nv = 0;
    double *old_u = nullptr, *new_u = nullptr, *old_v = nullptr, *new_v = nullptr;
    psurface* s = nullptr;
    EXPECT_EQ(convert_plane_face_to_psurface(&p, &ff.f, &nu, &old_u, &new_u, &nv, &old_v, &new_v, &s), -1);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(old_u, nullptr);
}

} // namespace
