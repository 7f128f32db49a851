// Surface pair match tests on records built for each case: conics moved and turned, line
// strings on one line, parallel and crossing, planes with equal, turned and moved frames,
// coaxial surfaces of revolution, tabulated cylinders with equal, opposite and parallel
// directions, psurfaces sharing a boundary or a corner; and psurface boundary rows replaced.
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/surface_match.h"

#include "geom/eval/geom_test_support.h"
#include "geom/eval/base/surface_eval.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "surface_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double TOL = 1e-4;

struct ConicOwner {
    conic* c;
    explicit ConicOwner(conic* k) : c(k) {}
    ~ConicOwner() { free_conic(&c); }
};

TEST(SurfaceMatch, CompareConics)
{
    const double c0[3] = {1, 2, 3};
    ConicOwner a(make_arc(c0, 2.0, 0, 1.5));
    struct Case {
        const char* name;
        double centre[3];
        double radius, start, end;
        const double* x;
        int expected;
    } cases[] = {
        {"identical", {1, 2, 3}, 2.0, 0, 1.5, nullptr, 1},
        {"other sweep", {1, 2, 3}, 2.0, 0.5, 1.5, nullptr, 2},
        {"turned frame", {1, 2, 3}, 2.0, 0, 1.5, Y, 2},
        {"moved along the normal", {1, 2, 7}, 2.0, 0, 1.5, nullptr, 3},
        {"moved along the normal, other sweep", {1, 2, 7}, 2.0, 0.1, 1.5, nullptr, 4},
        // Moved along x - y of a's plane: the summed in-plane component is zero.
        {"moved along the diagonal", {2, 1, 3}, 2.0, 0, 1.5, nullptr, 3},
        {"moved in the plane", {2, 2, 3}, 2.0, 0, 1.5, nullptr, 0},
        {"other radius", {1, 2, 3}, 2.5, 0, 1.5, nullptr, 0},
    };
    for (const Case& k : cases) {
        ConicOwner b(make_arc(k.centre, k.radius, k.start, k.end, k.x));
        EXPECT_EQ(compare_conics(a.c, b.c, TOL), k.expected) << k.name;
    }
    // A conic with the opposite normal is another frame.
    const double down[3] = {0, 0, -1};
    ConicOwner flipped(make_arc(c0, 2.0, 0, 1.5, X, down));
    EXPECT_EQ(compare_conics(a.c, flipped.c, TOL), 2);
}

TEST(SurfaceMatch, CompareStringCurves)
{
    string* a = make_string({0, 0, 0, 1, 0, 0});
    struct Case {
        std::vector<double> pts;
        int expected;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0}, 1},
        {{3, 0, 0, 5, 0, 0}, 2},    // the same infinite line
        {{-1, 0, 0, -4, 0, 0}, 2},  // reversed on the same line
        {{0, 1, 0, 1, 1, 0}, 3},    // parallel
        {{0, 0, 0, 0, 1, 0}, 0},    // crossing
        {{0, 0, 0, 1, 0, 0, 2, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        string* b = make_string(k.pts);
        EXPECT_EQ(compare_string_curves(a, b, TOL), k.expected) << k.pts[3];
        free_string(&b);
    }
    free_string(&a);
}

TEST(SurfaceMatch, ComparePcurves)
{
    const double org[3] = {1, 0, 0};
    pcurve* a = make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0);
    pcurve* same = make_nurbs(2, {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0);
    // The same points with another origin split and shifted knots.
    pcurve* split = make_nurbs(2, {-1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1}, {5, 5, 6, 6}, 0, org);
    pcurve* other = make_nurbs(2, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1}, {0, 0, 1, 1}, 0);
    EXPECT_EQ(compare_pcurves(a, same, TOL), 1);
    EXPECT_EQ(compare_pcurves(a, split, TOL), 2);
    EXPECT_EQ(compare_pcurves(a, other, TOL), 0);
    free_pcurve(&a);
    free_pcurve(&same);
    free_pcurve(&split);
    free_pcurve(&other);
}

TEST(SurfaceMatch, PlanePairs)
{
    plane* a = fixture_plane(O, X, Y);
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double u2[3] = {c, s, 0}, v2[3] = {-s, c, 0}, o2[3] = {0, 0, 2}, o3[3] = {5, 5, 0};
    const double tiny = 1e-3;   // cosine 1 - 5e-7: still parallel at the fixed bound
    const double v4[3] = {0, std::cos(tiny), std::sin(tiny)};
    const double v5[3] = {0, std::cos(0.01), std::sin(0.01)};   // cosine 1 - 5e-5: not parallel
    struct Case {
        plane* b;
        double tol;
        int expected;
    } cases[] = {
        {fixture_plane(O, X, Y), TOL, 1},
        {fixture_plane(O, u2, v2), TOL, 2},
        {fixture_plane(o3, u2, v2), TOL, 2},
        {fixture_plane(o2, X, Y), TOL, 3},
        {fixture_plane(O, X, v4), TOL, 2},
        {fixture_plane(O, X, v5), 1e-3, 0},  // the bound is fixed, not the tolerance
    };
    for (Case& k : cases) {
        EXPECT_EQ(match_plane_pair(a, k.b, k.tol), k.expected);
        free_record(22, k.b);
    }
    free_record(22, a);
}

srevolution* cylinder_srev(double r, double z0, double z1, double start = 0, double end = 2 * M_PI,
                           const double* offset = nullptr)
{
    const double o[3] = {offset ? offset[0] : 0, offset ? offset[1] : 0, 0};
    const double a1[3] = {o[0], o[1], 10};
    const double g0[3] = {o[0] + r, o[1], z0}, g1[3] = {o[0] + r, o[1], z1};
    return fixture_srev(o, a1, 3, fixture_line(g0, g1), start, end);
}

TEST(SurfaceMatch, SurfacesOfRevolution)
{
    srevolution* a = cylinder_srev(2.0, 0, 5);
    double p = -7, q = -7;
    struct Case {
        srevolution* b;
        int expected;
    } cases[] = {
        {cylinder_srev(2.0, 0, 5), 1},
        {cylinder_srev(2.0, 0, 5, 0, M_PI), 2},
        {cylinder_srev(2.0, 0, 5, TOL, 2 * M_PI), 2},   // an angle difference of exactly tol is not strictly within
        {cylinder_srev(2.0, 5, 8), 3},                  // generator on the same line further along: related
        {cylinder_srev(3.0, 0, 5), 4},                  // common axis, another radius
    };
    for (Case& k : cases) {
        EXPECT_EQ(match_srev_pair(a, k.b, TOL, &p, &q), k.expected);
        free_srevolution(&k.b);
    }
    // A generator on another meridian further along: sweeps the same cylinder without being related.
    const double a1[3] = {0, 0, 10}, m0[3] = {0, 2, 5}, m1[3] = {0, 2, 8};
    srevolution* meridian = fixture_srev(O, a1, 3, fixture_line(m0, m1));
    EXPECT_EQ(match_srev_pair(a, meridian, TOL, &p, &q), 14);
    free_srevolution(&meridian);
    const double off[3] = {4, 0, 0};
    srevolution* parallel = cylinder_srev(2.0, 0, 5, 0, 2 * M_PI, off);
    EXPECT_EQ(match_srev_pair(a, parallel, TOL, &p, &q), 4);
    free_srevolution(&parallel);
    // The same axis line with other end points and the same generator: a common axis line.
    const double b0[3] = {0, 0, -3}, b1[3] = {0, 0, 4};
    const double g0[3] = {2, 0, 0}, g1[3] = {2, 0, 5};
    srevolution* shifted_axis = fixture_srev(b0, b1, 3, fixture_line(g0, g1));
    EXPECT_EQ(match_srev_pair(a, shifted_axis, TOL, &p, &q), 3);
    free_srevolution(&shifted_axis);

    double r = 0;
    EXPECT_EQ(get_srev_cylinder_radius(a, TOL, &r), 0);
    EXPECT_NEAR(r, 2.0, 1e-12);
    const double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 10}, k0[3] = {1, 0, 0}, k1[3] = {3, 0, 10};
    srevolution* cone = fixture_srev(c0, c1, 3, fixture_line(k0, k1));
    EXPECT_EQ(get_srev_cylinder_radius(cone, TOL, &r), -1);
    free_srevolution(&cone);
    free_srevolution(&a);
}

TEST(SurfaceMatch, SurfaceOfRevolutionTouchingAPlane)
{
    // A cylinder of radius 2 about z touches the plane x = 2 along the meridian at angle 0.
    srevolution* cyl = cylinder_srev(2.0, 0, 5);
    const double o[3] = {2, 0, 0};
    plane* side = fixture_plane(o, Y, Z);
    double value = -7;
    EXPECT_EQ(match_srev_plane(cyl, side, TOL, &value), 1);
    EXPECT_NEAR(std::remainder(value, 2 * M_PI), 0.0, 1e-6);
    free_record(22, side);
    plane* cut = fixture_plane(O, X, Z);
    EXPECT_EQ(match_srev_plane(cyl, cut, TOL, &value), 0);
    free_record(22, cut);
    free_srevolution(&cyl);
    // A torus-like surface (arc of radius 1 centred 3 from the axis at height 1) touches z = 0.
    const double c[3] = {3, 0, 1};
    const double a1[3] = {0, 0, 1};
    srevolution* ring = fixture_srev(O, a1, 2, make_arc(c, 1.0, -M_PI, M_PI, X, Y));
    plane* floor = fixture_plane(O, X, Y);
    EXPECT_EQ(match_srev_plane(ring, floor, TOL, &value), 2);
    free_record(22, floor);
    free_srevolution(&ring);
}

TEST(SurfaceMatch, TabulatedCylinders)
{
    auto tcyl = [](double x0, const double* dir, double low, double high) {
        const double g0[3] = {x0, 0, 0}, g1[3] = {x0 + (x0 > 2 ? 1 : 0), 1, 0};
        return fixture_tcyl(3, fixture_line(g0, g1), dir, low, high);
    };
    // Equal generators swept along z over the directrix from z0 to z1.
    auto spanning = [](double z0, double z1) {
        const double g0[3] = {0, 0, 0}, g1[3] = {0, 1, 0}, d0[3] = {0, 0, z0}, d1[3] = {0, 0, z1};
        void* generator = fixture_line(g0, g1);
        void* directrix = fixture_line(d0, d1);
        tcylinder* t = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, 3, &directrix, 3, &generator);
        free_record(3, directrix);
        free_record(3, generator);
        return t;
    };
    const double minus_z[3] = {0, 0, -1}, tilted[3] = {0, 1, 1};
    tcylinder* a = tcyl(0, Z, 0, 1);
    tcylinder* five = spanning(0, 5);
    struct Span {
        double z0, z1;
        int expected;
    } spans[] = {{0, 5, 1}, {1, 6, 2}, {0, 6, 2}, {0, 5 + TOL / 2, 1}};
    for (const Span& s : spans) {
        tcylinder* b = spanning(s.z0, s.z1);
        EXPECT_EQ(match_tcyl_pair(five, b, TOL), s.expected) << s.z0 << " .. " << s.z1;
        free_tcylinder(&b);
    }
    free_tcylinder(&five);
    struct Case {
        tcylinder* b;
        int expected;
    } cases[] = {
        {tcyl(0, Z, 0, 1), 1},
        {tcyl(0, minus_z, 0, 1), 3},   // opposite direction, equal generators: never 1 or 2
        {tcyl(5, Z, 0, 1), 4},         // parallel direction, unrelated (crossing) generator
        {tcyl(0, tilted, 0, 1), 0},
    };
    for (Case& k : cases) {
        EXPECT_EQ(match_tcyl_pair(a, k.b, TOL), k.expected);
        free_tcylinder(&k.b);
    }
    free_tcylinder(&a);
}

// A bilinear-by-ncols psurface over [x0, x0 + 1] x [0, 1] at height z; u knots as given.
psurface* flat_psurface(double x0, int ncols, const std::vector<double>& uknots, double y0 = 0)
{
    std::vector<double> poles;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < ncols; c++) {
            const double f = (uknots[c] - uknots[0]) / (uknots.back() - uknots[0]);
            poles.insert(poles.end(), {x0 + f, y0 + r, 0.0, 1.0});
        }
    return make_psurface('n', 1, 1, ncols, 2, poles, uknots, {0, 1}, 0);
}

TEST(SurfaceMatch, PsurfaceBoundaries)
{
    // a's v-maximum row (y = 1) against b's v-minimum row when b sits above a.
    PsurfacePtr a(flat_psurface(0, 3, {0, 0.5, 1}));
    PsurfacePtr above(flat_psurface(0, 3, {0, 0.5, 1}, 1));
    PsurfacePtr above_scaled(flat_psurface(0, 3, {0, 1, 2}, 1));    // proportional knots
    PsurfacePtr above_uneven(flat_psurface(0, 3, {0, 0.2, 1}, 1));  // uneven spacing
    PsurfacePtr corner(flat_psurface(1, 3, {0, 0.5, 1}, 1));        // shares one corner only
    EXPECT_EQ(compare_psurface_boundaries(a.get(), a.get(), 4, 3, TOL), 10);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above_scaled.get(), 4, 3, TOL), 1);
    // Uneven knot spacing moves the middle pole too: the rows no longer agree.
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above_uneven.get(), 4, 3, TOL), 0);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), corner.get(), 4, 3, TOL), 3);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above.get(), 0, 3, TOL), 4);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above.get(), 0, 0, TOL), 0);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above.get(), 4, 5, TOL), 4);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), above.get(), 5, 6, TOL), 0);
}

TEST(SurfaceMatch, UnevenKnotsOnACommonRowGiveTwo)
{
    // The same row of poles; only the knot spacing differs.
    PsurfacePtr a(make_psurface('n', 2, 1, 4, 2,
                                {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1},
                                {0, 0, 1, 2, 2}, {0, 1}, 0));
    PsurfacePtr b(make_psurface('n', 2, 1, 4, 2,
                                {0, 1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 1, 0, 1, 0, 2, 0, 1, 1, 2, 0, 1, 2, 2, 0, 1, 3, 2, 0, 1},
                                {0, 0, 1.6, 2, 2}, {0, 1}, 0));
    EXPECT_EQ(compare_psurface_boundaries(a.get(), b.get(), 4, 3, TOL), 2);
    EXPECT_EQ(compare_psurface_boundaries(a.get(), a.get(), 3, 3, TOL), 10);
}

TEST(PsurfaceRows, CornersAndRowReplacement)
{
    PsurfacePtr s(flat_psurface(0, 3, {0, 0.5, 1}));
    double c[12];
    EXPECT_EQ(get_psurface_corner_points(s.get(), c), 0);
    const double expected[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    for (int i = 0; i < 12; i++) EXPECT_DOUBLE_EQ(c[i], expected[i]);
    // Replacing the last row exactly.
    const double row[9] = {0, 1, 0.5, 0.5, 1.2, 0.5, 1, 1, 0.5}, w[3] = {1, 1, 1};
    ASSERT_EQ(fix_psurf_to_points(s.get(), 4, row, w, 3, nullptr, 0), 0);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(s->rows[1][i][k], row[3 * i + k]);
    // Four points for a row of three without a knot to insert: refused, nothing changed.
    const double four[12] = {0, 0, 9, 0.3, 0, 9, 0.6, 0, 9, 1, 0, 9}, w4[4] = {1, 1, 1, 1};
    EXPECT_EQ(fix_psurf_to_points(s.get(), 3, four, w4, 4, nullptr, 0), -1);
    EXPECT_DOUBLE_EQ(s->rows[0][0][2], 0.0);
}

TEST(PsurfaceRows, KnotInsertionKeepsTheNetsShape)
{
    // A quadratic-by-linear surface; inserting u = 0.25 then writing a row of five points.
    PsurfacePtr s(make_psurface('n', 2, 1, 4, 2,
                                {0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 1, 1, 3, 0, 0, 1, 0, 1, 0, 1, 1, 1, 2, 1, 2, 1, 2, 1, 3, 1, 0, 1},
                                {0, 0, 0.5, 1, 1}, {0, 1}, 0));
    // Insert u = 0.25 into a copy while writing zeros as its new first row of five poles.
    const double knot = 0.25;
    psurface* source = s.get();
    PsurfacePtr probe(copy_psurface(&source));
    ASSERT_EQ(fix_psurf_to_points(probe.get(), 3, std::vector<double>(15, 0.0).data(), std::vector<double>(5, 1.0).data(), 5,
                                  &knot, 1),
              0);
    ASSERT_EQ(probe->ncols, 5);
    // The second row kept its shape: the surface along v = 1 is unchanged.
    std::vector<double> top_uv, top_before(12), top_after(12);
    for (double u : {0.1, 0.3, 0.6, 0.9}) top_uv.insert(top_uv.end(), {u, 1.0});
    ASSERT_EQ(eval_psurface_points(s.get(), 4, top_uv.data(), top_before.data()), 0);
    ASSERT_EQ(eval_psurface_points(probe.get(), 4, top_uv.data(), top_after.data()), 0);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(top_after[i], top_before[i], 1e-12);
    EXPECT_DOUBLE_EQ(probe->uknots[2], 0.25);
    // Five points with no knot for a row of four: refused.
    EXPECT_EQ(fix_psurf_to_points(s.get(), 3, std::vector<double>(15, 0.0).data(), std::vector<double>(5, 1.0).data(), 5,
                                  nullptr, 0),
              -1);
    EXPECT_EQ(s->ncols, 4);
    // Written row: exactly the given points.
    for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(probe->rows[0][i][2], 0.0);
}

} // namespace

namespace {

TEST(SurfaceMatch, TabulatedArcAgainstCylinderOfRevolution)
{
    // The tabulated cylinder sweeps a circle of radius 2 about the z axis along z.
    auto tube = [] { return fixture_tcyl(2, make_arc(O, 2.0, 0, 2 * M_PI), Z, 0, 5); };
    auto srev_cyl = [](double r) {
        const double a1[3] = {0, 0, 10}, g0[3] = {r, 0, 0}, g1[3] = {r, 0, 5};
        return fixture_srev(O, a1, 3, fixture_line(g0, g1));
    };
    struct Case {
        double r;
        int expected;
    } cases[] = {{2.0, 1}, {2.5, 0}};
    for (const Case& k : cases) {
        tcylinder* t = tube();
        srevolution* s = srev_cyl(k.r);
        double p = -7, q = -7;
        EXPECT_EQ(match_tcyl_srev(t, s, 1e-6, &p, &q), k.expected) << k.r;
        free_tcylinder(&t);
        free_srevolution(&s);
    }
}

TEST(SurfaceMatch, FlatTcylTouchingACylinderTcyl)
{
    // A tube of radius 1 about z and a flat sheet x = 1 swept along z: the sheet touches the tube
    // along the ruling at angle 0.
    tcylinder* tube = fixture_tcyl(2, make_arc(O, 1.0, -M_PI, M_PI), Z, 0, 3);
    const double g0[3] = {1, -2, 0}, g1[3] = {1, 2, 0};
    tcylinder* sheet = fixture_tcyl(3, fixture_line(g0, g1), Z, 0, 3);
    EXPECT_EQ(match_tcyl_pair(tube, sheet, 1e-6), 0);
    double p = -7, q = -7;
    EXPECT_EQ(match_tcyl_pair_offset(tube, sheet, 1e-6, &p, &q), 5);
    EXPECT_NEAR(p, 0.0, 1e-12);    // the touching ruling's angle on the tube
    EXPECT_NEAR(q, 0.5, 1e-12);    // halfway along the sheet's generator
    free_tcylinder(&tube);
    free_tcylinder(&sheet);
}

} // namespace
