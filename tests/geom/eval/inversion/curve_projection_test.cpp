// Point projection onto curve entities and conic records with a caller tolerance: closed-form
// feet on arcs, strings and pcurves, round trips and normal offsets on every conic form through
// both entries, and the refusals that write nothing.
#include "geom/eval/inversion/curve_projection.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The centre is off the origin in x, y and z, so an angle or foot computed without subtracting it
// fails the checks.
const double CPT_CENTRE[3] = {1, -2, 3};

double cpt_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

TEST(ProjectPointToGcoCurve, ArcGivesTheRadialFootAndItsAngleWhateverTheTolerance)
{
    TestBlock block;
    const int arc = block.add(GCO_CONIC, make_arc(CPT_CENTRE, 2.0, 0.5, 2.5));
    // The record behind the same entity lets the entry that takes a bare conic be compared with
    // the one that looks it up in the block.
    const conic* record = (const conic*)block.entries()[arc].data;
    // The results are held to 1e-12 even when the tolerance passed in is 10, so the test passes
    // only if the tolerance does not loosen the answer for an arc.
    for (double tol : {1e-12, 1e-3, 10.0}) {
        for (double a : {0.5, 1.0, 1.7, 2.5}) {
            SCOPED_TRACE(testing::Message() << "tol " << tol << " angle " << a);
            // On the arc: distance 0 and the angle; 3 from the centre and 1 above its plane:
            // the foot at radius 2 at the same angle, distance sqrt(2).
            const double on[3] = {CPT_CENTRE[0] + 2 * std::cos(a), CPT_CENTRE[1] + 2 * std::sin(a), CPT_CENTRE[2]};
            const double off[3] = {CPT_CENTRE[0] + 3 * std::cos(a), CPT_CENTRE[1] + 3 * std::sin(a), CPT_CENTRE[2] + 1};
            // The angles lie in 0.5..2.5 and a distance is not negative, so -1 left in either
            // output fails the checks that follow.
            double foot[3], param = -1, dist = -1;
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), arc, on, tol, foot, &param, &dist), 0);
            EXPECT_NEAR(dist, 0, 1e-12);
            EXPECT_NEAR(param, a, 1e-12);
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), arc, off, tol, foot, &param, &dist), 0);
            EXPECT_VEC3_NEAR(foot, on[0], on[1], on[2]);
            EXPECT_NEAR(param, a, 1e-12);
            EXPECT_NEAR(dist, std::sqrt(2.0), 1e-12);
            ASSERT_EQ(invert_point_on_conic_tol(record, off, tol, foot, &param, &dist), 0);
            EXPECT_NEAR(param, a, 1e-12);
            EXPECT_NEAR(dist, std::sqrt(2.0), 1e-12);
        }
    }
}

TEST(ProjectPointToGcoCurve, EveryConicFormRoundTripsAndOffsetsAlongTheNormal)
{
    const double vtx[3] = {0.5, -1.0, 0.25};
    struct Case {
        char form;
        double a, b, s, e;
    };
    const Case cases[] = {
        {'e', 3.0, 1.5, 0.0, 2 * PI},
        {'e', 3.0, 1.5, 0.3, 2.0},
        {'h', 2.0, 1.0, -1.0, 1.2},
        {'p', 0.8, 0.0, -2.0, 3.0},
    };
    // A point .05 off the curve along its in-plane normal and .1 above its plane: the foot is
    // the curve point, the distance sqrt(.05^2 + .1^2) (well inside every radius of curvature).
    const double off = 0.05, up = 0.1;
    for (const Case& cs : cases) {
        // Each case gets its own block, which frees the conic at the end of the pass; c must not
        // be used beyond that.
        TestBlock block;
        const int id = block.add(GCO_CONIC, make_conic(cs.form, vtx, 0.4, cs.a, cs.b, cs.s, cs.e));
        const conic* c = (const conic*)block.entries()[id].data;
        for (int k = 0; k <= 6; k++) {
            // Seven parameters, both ends included. On the full ellipse k = 0 and k = 6 give the
            // same point up to rounding, yet the checks expect the parameter 0 for one and 2 pi
            // for the other.
            const double t = cs.s + k * (cs.e - cs.s) / 6;
            SCOPED_TRACE(testing::Message() << cs.form << " t " << t);
            // The point goes to cd[0..2] and the derivative to cd[3..5], so cd can itself be
            // passed as the point to project.
            double cd[6];
            eval_conic_points_derivs(c, 1, &t, 0, cd);
            const double tl = std::hypot(cd[3], cd[4]);
            // The unit tangent turned left by 90 degrees is the in-plane normal: a tangent (0, 2)
            // has tl = 2 and shifts the point by (-0.05, 0). The z component plays no part in tl
            // because the conic lies in a plane of constant z.
            const double q[3] = {cd[0] - off * cd[4] / tl, cd[1] + off * cd[3] / tl, cd[2] + up};
            double foot[3], param = 0, dist = -1;
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), id, cd, 1e-10, foot, &param, &dist), 0);
            EXPECT_LT(dist, 1e-7);
            EXPECT_NEAR(param, t, 1e-6);
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), id, q, 1e-10, foot, &param, &dist), 0);
            EXPECT_NEAR(param, t, 1e-6);
            EXPECT_LT(cpt_dist(foot, cd), 1e-6);
            // The distance is stationary at the foot, so a parameter error of 1e-6 changes it only
            // by the order of its square. That is why it can be held to 1e-9 while the parameter
            // is held to 1e-6.
            EXPECT_NEAR(dist, std::hypot(off, up), 1e-9);
            ASSERT_EQ(invert_point_on_conic_tol(c, q, 1e-10, foot, &param, &dist), 0);
            EXPECT_NEAR(param, t, 1e-6);
            EXPECT_NEAR(dist, std::hypot(off, up), 1e-9);
        }
    }
}

TEST(ProjectPointToGcoCurve, StringsAndPcurvesGiveTheClosedFormFoot)
{
    TestBlock block;
    // The line from (0, 0, 0) to (4, 0, 0) as a string and as a degree-1 pcurve on 0..1.
    const int str = block.add(GCO_STRING, make_string({0, 0, 0, 4, 0, 0}));
    // Poles are x, y, z, weight. The stored knot vector has poles + degree - 1 values, two fewer
    // than the textbook clamped form: 2 here, and 4 for the quadratic below.
    const int line = block.add(GCO_PCURVE, make_nurbs(1, {0, 0, 0, 1, 4, 0, 0, 1}, {0, 1}, 0));
    // The parabola (2t, 4t(1 - t), 0) as a quadratic pcurve on 0..1.
    const int arch = block.add(GCO_PCURVE, make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0));
    struct Case {
        const char* name;
        double p[3], foot[3], param, dist;
    };
    // On both curves the parameter is x / 4, so one table serves the two: (1, 3, 4) has its foot
    // at x = 1, parameter 1/4 and distance sqrt(9 + 16) = 5, and x = 5 gives 1.25.
    const Case cases[] = {
        {"above the middle", {1, 3, 4}, {1, 0, 0}, .25, 5},
        {"on the line", {3, 0, 0}, {3, 0, 0}, .75, 0},
        // Past an end of a one-segment line the inversions extrapolate along the line.
        {"beyond the end", {5, 0, 1}, {5, 0, 0}, 1.25, 1},
        {"before the start", {-3, 4, 0}, {-3, 0, 0}, -.75, 4},
    };
    for (int id : {str, line}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (id == str ? "string " : "pcurve ") << k.name);
            double foot[3], param = -1, dist = -1;
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), id, k.p, 1e-9, foot, &param, &dist), 0);
            EXPECT_VEC3_NEAR(foot, k.foot[0], k.foot[1], k.foot[2]);
            EXPECT_NEAR(param, k.param, 1e-9);
            EXPECT_NEAR(dist, k.dist, 1e-9);
        }
    }
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(t);
        const double on[3] = {2 * t, 4 * t * (1 - t), 0};
        // Along the normal (4 (1 - 2t), -2, 0) / |...| by .1 on the convex side and 1 above.
        const double nx = 4 * (1 - 2 * t), ny = -2, nl = std::hypot(nx, ny);
        // Subtracting the normal moves the point outwards: at t = 0.5 the normal is (0, -2), so
        // the apex (1, 1) goes to (1, 1.1). The arch bends away from that side, so no other point
        // of it is as near, and the foot stays at t.
        const double off[3] = {on[0] - .1 * nx / nl, on[1] - .1 * ny / nl, 1};
        double foot[3], param = -1, dist = -1;
        ASSERT_EQ(project_point_to_gco_curve(block.entries(), arch, on, 1e-10, foot, &param, &dist), 0);
        EXPECT_NEAR(param, t, 1e-7);
        EXPECT_LT(dist, 1e-8);
        // At t = 0 and 1 the foot of the offset point would lie exactly on an end of the range, so
        // only the on-curve projection is checked there.
        if (t > 0 && t < 1) {
            ASSERT_EQ(project_point_to_gco_curve(block.entries(), arch, off, 1e-10, foot, &param, &dist), 0);
            EXPECT_NEAR(param, t, 1e-7);
            EXPECT_VEC3_NEAR(foot, on[0], on[1], on[2]);
            EXPECT_NEAR(dist, std::hypot(.1, 1.0), 1e-8);
        }
    }
}

TEST(ProjectPointToGcoCurve, OtherEntitiesAndConicFormsAreRefusedWithoutWriting)
{
    TestBlock block;
    const int arc = block.add(GCO_CONIC, make_arc(CPT_CENTRE, 1.0, 0, PI));
    // The composite's single member is an arc that could be projected onto by itself, so the
    // refusal comes from the composite's own type.
    const int32_t members[1] = {arc}, senses[1] = {1}, data[1] = {0};
    const int comp = block.add(GCO_COMP_CRV, create_comp_crv(COMP_CRV_MEMBERS, 1, members, senses, data, 0, 0.0));
    const int pl = block.add(GCO_PLANE, create_plane(-1));
    conic* bad = make_arc(CPT_CENTRE, 1.0, 0, PI);
    bad->form = 'x';
    // The block frees the record from here on, so the test must not; bad stays valid for the
    // direct call at the end because the block lives until then.
    const int bad_id = block.add(GCO_CONIC, bad);
    // For the unaltered arc of radius 1 this point has a plain answer, angle pi / 2 and distance
    // 2, so the point itself gives no cause for refusal.
    const double q[3] = {CPT_CENTRE[0], CPT_CENTRE[1] + 3, CPT_CENTRE[2]};
    for (int id : {comp, pl, bad_id}) {
        SCOPED_TRACE(id);
        // The outputs are reset for each entity and compared exactly afterwards, so a partial
        // write before the -1 return shows up, even if an earlier entity was refused properly.
        double foot[3] = {7, 7, 7}, param = 7, dist = 7;
        EXPECT_EQ(project_point_to_gco_curve(block.entries(), id, q, 1e-6, foot, &param, &dist), -1);
        EXPECT_VEC3_NEAR(foot, 7, 7, 7);
        EXPECT_EQ(param, 7);
        EXPECT_EQ(dist, 7);
    }
    double foot[3] = {7, 7, 7}, param = 7, dist = 7;
    // This entry receives no entity type, so here the refusal has to come from the unknown form
    // letter in the record.
    EXPECT_EQ(invert_point_on_conic_tol(bad, q, 1e-6, foot, &param, &dist), -1);
    EXPECT_VEC3_NEAR(foot, 7, 7, 7);
    EXPECT_EQ(param, 7);
    EXPECT_EQ(dist, 7);
}
