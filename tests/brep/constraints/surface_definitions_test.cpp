// Surface definitions and prefix steps: generator shapes, the fallback plane of a generator
// parallel to its axis, reconciled directions written back as unit axes, planes moved onto
// their definition with exact frames, and a frame that cannot be formed leaving the plane
// untouched.
#include "brep/constraints/surface_definitions.h"

#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Checks how a surface's defining planes and directions are read from it and later written back.
// The surface tests put one surface in a block, let a definition function fill the arrays of this
// holder, and in most cases overwrite those numbers by hand to play the part of a reconciliation.
// The matching prefix function then changes the stored surface, which is read back through its
// block index. For swept and revolved surfaces the shape code from the definition call must be
// handed on to the prefix call. The holder starts zeroed, so its destructor can free arrays that
// were never filled.
struct Definition {
    surface_definition d{};
    ~Definition()
    {
        std::free(d.planes);
        std::free(d.lines);
        std::free(d.reserved);
        std::free(d.directions);
    }
};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(SurfaceDefinitions, PcurveShapes)
{
    double out[4];
    // Control points come as x, y, z and a weight, here all 1. These three lie on one line, so the
    // result is 2 and the output starts with the unit direction.
    pcurve* line = make_nurbs(2, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1}, {0, 0, 1, 1}, 0);
    EXPECT_EQ(classify_pcurve_shape(line, 1e-6, out), 2);
    EXPECT_NEAR(out[0], 1 / std::sqrt(3.0), 1e-12);
    const double org[3] = {0, 0, 5};
    pcurve* flat = make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0, org);
    EXPECT_EQ(classify_pcurve_shape(flat, 1e-6, out), 1);
    EXPECT_NEAR(std::fabs(out[2]), 1.0, 1e-12);
    // The sign of the normal is left open, so the offset is compared through it: normal z of 1
    // gives -5, and -1 gives 5.
    EXPECT_NEAR(out[3], -5.0 * out[2], 1e-12);   // the plane z = 5
    // The first three control points lie in z = 0 and the fourth at z = 1, so neither a line nor a
    // plane holds them all.
    pcurve* twisted = make_nurbs(3, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, 0);
    EXPECT_EQ(classify_pcurve_shape(twisted, 1e-6, out), 0);
    // Both control points coincide, which leaves no direction to report and gives -1 instead of a
    // shape.
    pcurve* point = make_nurbs(1, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 1}, 0);
    EXPECT_EQ(classify_pcurve_shape(point, 1e-6, out), -1);
    for (pcurve* c : {line, flat, twisted, point}) free_pcurve(&c);
}

TEST(SurfaceDefinitions, GeneratorParallelToTheAxisGetsThePlaneThroughBoth)
{
    TestBlock b;
    const double a1[3] = {0, 0, 10}, g0[3] = {2, 0, 0}, g1[3] = {2, 0, 5};
    const int s = b.add(9, fixture_srev(O, a1, 3, fixture_line(g0, g1)));
    Definition def;
    int shape = -1;
    ASSERT_EQ(srev_surface_definition(b.entries(), s, 1e-6, &def.d, &shape), 0);
    ASSERT_EQ(def.d.nplanes, 1);
    // The direction is the axis scaled from length 10 to 1, still pointing from its start to its
    // end.
    ASSERT_EQ(def.d.ndirections, 1);
    // Normal square to both the axis and the offset of the generator: the y axis.
    EXPECT_NEAR(std::fabs(def.d.planes[1]), 1.0, 1e-12);
    EXPECT_NEAR(def.d.planes[3], 0.0, 1e-12);
    EXPECT_NEAR(def.d.directions[2], 1.0, 1e-12);
}

TEST(SurfaceDefinitions, ReconciledDirectionBecomesAUnitAxis)
{
    TestBlock b;
    // The axis is 7 long on purpose: after the prefix its second point must lie 1 from the first,
    // so the old length cannot pass unnoticed.
    const double a0[3] = {1, 1, 0}, a1[3] = {1, 1, 7}, g0[3] = {3, 1, 0}, g1[3] = {4, 1, 5};
    const int s = b.add(9, fixture_srev(a0, a1, 3, fixture_line(g0, g1)));
    Definition def;
    int shape = 0;
    ASSERT_EQ(srev_surface_definition(b.entries(), s, 1e-6, &def.d, &shape), 0);
    // The reconciliation turned the direction slightly.
    const double t = 1e-4;
    def.d.directions[0] = std::sin(t);
    def.d.directions[2] = std::cos(t);
    ASSERT_EQ(apply_srev_axis_prefix(b.entries(), s, 1e-6, &def.d, shape), 0);
    const srevolution* r = (const srevolution*)b.entries()[s].data;
    const double* p0 = r->axis->sections[0].points[0];
    const double* p1 = r->axis->sections[0].points[1];
    // A tolerance of zero means the axis start has to stay exactly where it was; only the second
    // point moves.
    EXPECT_NEAR(p0[0], 1.0, 0.0);
    EXPECT_NEAR(p0[2], 0.0, 0.0);
    EXPECT_NEAR(p1[0] - p0[0], std::sin(t), 1e-15);
    EXPECT_NEAR(p1[2] - p0[2], std::cos(t), 1e-15);
}

TEST(SurfaceDefinitions, NonPlanarPcurveGeneratorIsLeftAlone)
{
    TestBlock b;
    const double a1[3] = {0, 0, 10};
    pcurve* g = make_nurbs(3, {2, 0, 0, 1, 3, 1, 1, 1, 2, 2, 2, 1, 1, 0, 3, 1}, {0, 0, 0, 1, 1, 1}, 0);
    const int s = b.add(9, fixture_srev(O, a1, 6, g));
    Definition def;
    int shape = -1;
    // Finding no plane is not an error here: the call still returns 0, and the plane count and
    // shape 0 carry the news.
    ASSERT_EQ(srev_surface_definition(b.entries(), s, 1e-6, &def.d, &shape), 0);
    EXPECT_EQ(def.d.nplanes, 0);
    EXPECT_EQ(shape, 0);
    // Shape 0 makes the prefix refuse with -1. The axis end staying at z = 10 shows that it was
    // not rewritten to unit length first.
    EXPECT_EQ(apply_srev_axis_prefix(b.entries(), s, 1e-6, &def.d, shape), -1);
    const srevolution* r = (const srevolution*)b.entries()[s].data;
    EXPECT_EQ(r->axis->sections[0].points[1][2], 10.0);
}

TEST(SurfaceDefinitions, StraightTcylGeneratorGetsOnePlaneAndNoDirection)
{
    TestBlock b;
    // The generator ends sit at z = .001 and -.001, so landing on z = 0 takes a change of its
    // slope and not just a shift.
    const double g0[3] = {0, 0, 0.001}, g1[3] = {1, 0, -0.001};
    const int t = b.add(8, fixture_tcyl(3, fixture_line(g0, g1), Y, 0, 1));
    Definition def;
    int shape = -1;
    ASSERT_EQ(tcyl_surface_definition(b.entries(), t, 1e-6, &def.d, &shape), 0);
    EXPECT_EQ(def.d.nplanes, 1);
    EXPECT_EQ(def.d.ndirections, 0);
    // Reconciled plane z = 0: the generator and the directrix move onto it.
    def.d.planes[0] = 0, def.d.planes[1] = 0, def.d.planes[2] = 1, def.d.planes[3] = 0;
    ASSERT_EQ(apply_tcyl_vector_prefix(b.entries(), t, 1e-6, &def.d, shape), 0);
    const tcylinder* r = (const tcylinder*)b.entries()[t].data;
    const string* g = (const string*)r->generator->curve;
    const string* d = (const string*)r->directrix->curve;
    // A surface point is a generator point plus a directrix point, so only the sum of their
    // heights is fixed. The two checks together also force both curves to run level, whichever of
    // them carries the offset.
    for (int e = 0; e < 2; e++) {
        EXPECT_NEAR(g->sections[0].points[e][2] + d->sections[0].points[0][2], 0.0, 1e-15);
        EXPECT_NEAR(d->sections[0].points[e][2] + g->sections[0].points[0][2], 0.0, 1e-15);
    }
    // The directrix keeps its direction.
    EXPECT_NEAR(d->sections[0].points[1][1] - d->sections[0].points[0][1], 1.0, 1e-15);
}

TEST(SurfaceDefinitions, PlanePrefixMovesTheOriginAndMakesTheFrameExact)
{
    TestBlock b;
    const double o[3] = {1, 2, 3};
    // The u vector leans 1e-4 out of z = 3 and is slightly longer than 1, so it has to be both
    // flattened and rescaled. The origin already satisfies 1 * 3 - 3 = 0, so its height stays 3.
    const double u[3] = {1, 0, 1e-4}, v[3] = {0, 1, 0};
    plane* raw = fixture_plane(o, u, v);
    const int p = b.add(22, raw);
    Definition def;
    ASSERT_EQ(plane_surface_definition(b.entries(), p, 1e-6, &def.d), 0);
    ASSERT_EQ(def.d.nplanes, 1);
    // Reconciled: the plane z = 3.
    def.d.planes[0] = 0, def.d.planes[1] = 0, def.d.planes[2] = 1, def.d.planes[3] = -3.0;
    ASSERT_EQ(apply_plane_prefix(b.entries(), p, &def.d), 0);
    const plane* r = (const plane*)b.entries()[p].data;
    // The plane coefficients must arrive exactly as given, while the origin and frame are computed
    // and may differ by rounding.
    EXPECT_EQ(r->c, 1.0);
    EXPECT_EQ(r->d, -3.0);
    EXPECT_NEAR(r->org[2], 3.0, 1e-15);
    EXPECT_NEAR(dot(r->uvec, r->vvec), 0.0, 1e-15);
    EXPECT_NEAR(dot(r->uvec, r->uvec), 1.0, 1e-15);
    EXPECT_NEAR(dot(r->vvec, r->vvec), 1.0, 1e-15);
    EXPECT_NEAR(r->uvec[2], 0.0, 1e-15);
    EXPECT_NEAR(r->vvec[2], 0.0, 1e-15);
}

TEST(SurfaceDefinitions, PlanePrefixThatCannotFormAFrameChangesNothing)
{
    TestBlock b;
    const int p = b.add(22, fixture_plane(O, X, Y));
    Definition def;
    ASSERT_EQ(plane_surface_definition(b.entries(), p, 1e-6, &def.d), 0);
    // A normal along the plane's u vector: no frame can be formed from it.
    def.d.planes[0] = 1, def.d.planes[1] = 0, def.d.planes[2] = 0, def.d.planes[3] = -4;
    EXPECT_EQ(apply_plane_prefix(b.entries(), p, &def.d), -1);
    const plane* r = (const plane*)b.entries()[p].data;
    // The refused plane was x = 4. Old values in the coefficients, origin and u vector show that
    // the failure left no half-written record.
    EXPECT_EQ(r->a, 0.0);
    EXPECT_EQ(r->c, 1.0);
    EXPECT_EQ(r->d, 0.0);
    EXPECT_EQ(r->org[0], 0.0);
    EXPECT_EQ(r->uvec[0], 1.0);
    (void)Z;
}

} // namespace
