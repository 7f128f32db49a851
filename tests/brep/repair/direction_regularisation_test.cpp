// Direction clustering, axis snapping, perpendicular squaring and plane offsets of the surface
// definitions, and the axis squaring of a surface of revolution, against exact results.
#include "brep/repair/direction_regularisation.h"

#include "brep/fitting/constraint_records.h"
#include "brep/constraints/solver_records.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/vector_helpers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Definitions built from plane entries (normal, point) and direction entries, freed on exit.
struct Definitions {
    std::vector<surface_definition> defs;
    ~Definitions()
    {
        for (auto& d : defs) {
            std::free(d.planes);
            std::free(d.lines);
            std::free(d.directions);
        }
    }
    void add_plane(std::vector<double> n, std::vector<double> p)
    {
        surface_definition d{};
        unit(n);
        d.nplanes = 1;
        d.planes = (double*)std::calloc(7, sizeof(double));
        for (int k = 0; k < 3; k++) {
            d.planes[k] = n[k];
            d.planes[4 + k] = p[k];
        }
        d.planes[3] = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
        defs.push_back(d);
    }
    void add_direction(std::vector<double> v)
    {
        surface_definition d{};
        unit(v);
        d.ndirections = 1;
        d.directions = (double*)std::calloc(3, sizeof(double));
        for (int k = 0; k < 3; k++) d.directions[k] = v[k];
        defs.push_back(d);
    }
    static void unit(std::vector<double>& v)
    {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (auto& x : v) x /= l;
    }
    const double* normal(int i) const { return defs[i].planes; }
    double offset(int i) const { return defs[i].planes[3]; }
    const double* direction(int i) const { return defs[i].directions; }
    int run(double t) { return regularise_surface_definitions(defs.data(), (int)defs.size(), t, 1e-12); }
};

const double REG_T = 1e-5;

TEST(RegulariseDefinitions, NearlyParallelNormalsEndExactlyEqualOrOpposite)
{
    struct Case {
        double angle;    // between the two normals
        double flip;     // 1 or -1: the second reversed
        bool merged;
    };
    const Case cases[] = {{2e-5, 1, true}, {2e-5, -1, true}, {4e-5, 1, true}, {1e-3, 1, false}, {1e-3, -1, false}};
    for (const Case& c : cases) {
        Definitions d;
        d.add_plane({1, 0.3, 0.2}, {0, 0, 0});
        // The second normal turned by the angle about an axis perpendicular to the first.
        std::vector<double> a = {1, 0.3, 0.2};
        Definitions::unit(a);
        std::vector<double> q = {-0.3, 1, 0};
        Definitions::unit(q);
        std::vector<double> b(3);
        for (int k = 0; k < 3; k++) b[k] = c.flip * (std::cos(c.angle) * a[k] + std::sin(c.angle) * q[k]);
        d.add_plane(b, {0, 0, 0});
        ASSERT_EQ(d.run(REG_T), 0);
        for (int k = 0; k < 3; k++) {
            if (c.merged) {
                EXPECT_EQ(d.normal(1)[k], c.flip * d.normal(0)[k]) << c.angle << " " << c.flip;
            }
        }
        const double dot = d.normal(0)[0] * d.normal(1)[0] + d.normal(0)[1] * d.normal(1)[1] + d.normal(0)[2] * d.normal(1)[2];
        if (c.merged) {
            // The merged direction lies between the two: the second sweep counts the member
            // again, so the mean ends two thirds of the way from the first.
            double dot_a = 0;
            for (int k = 0; k < 3; k++) dot_a += d.normal(0)[k] * a[k];
            EXPECT_NEAR(std::acos(std::fmin(1.0, dot_a)), 2 * c.angle / 3, 1e-9);
        } else {
            EXPECT_NEAR(dot, c.flip * std::cos(c.angle), 1e-12);
        }
    }
}

TEST(RegulariseDefinitions, NormalsWithinTheZeroLimitSnapOntoAnAxisWithTheirCluster)
{
    Definitions d;
    d.add_plane({1e-11, -5e-11, 1}, {0, 0, 1});
    d.add_plane({2e-6, 1e-6, -1}, {0, 0, 3});      // in the cluster, reversed
    d.add_direction({-1e-6, 2e-6, 1});            // in the cluster
    d.add_plane({1e-7, 0, 1}, {0, 0, 0});          // its own: would join, but the rep is (0,0,1)
    ASSERT_EQ(d.run(REG_T), 0);
    const double* n0 = d.normal(0);
    EXPECT_EQ(n0[0], 0.0);
    EXPECT_EQ(n0[1], 0.0);
    EXPECT_EQ(n0[2], 1.0);
    const double* n1 = d.normal(1);
    EXPECT_EQ(n1[0], 0.0);
    EXPECT_EQ(n1[1], 0.0);
    EXPECT_EQ(n1[2], -1.0);
    EXPECT_EQ(d.offset(1), 3.0);
    EXPECT_EQ(d.direction(2)[0], 0.0);
    EXPECT_EQ(d.direction(2)[2], 1.0);
    EXPECT_EQ(d.normal(3)[2], 1.0);

    // A normal close to an axis but above the zero limit, with no axis direction in its
    // cluster, keeps its direction.
    Definitions lone;
    lone.add_plane({1e-7, 0, 1}, {0, 0, 0});
    ASSERT_EQ(lone.run(REG_T), 0);
    EXPECT_NEAR(lone.normal(0)[0], 1e-7, 1e-15);
    EXPECT_NE(lone.normal(0)[0], 0.0);
}

TEST(RegulariseDefinitions, NearlyPerpendicularDirectionsEndExactlyPerpendicular)
{
    // Along an axis and off it: the one off the axis moves.
    Definitions d;
    d.add_direction({1, 0, 0});
    d.add_direction({3e-6, 1, 0});
    ASSERT_EQ(d.run(REG_T), 0);
    EXPECT_EQ(d.direction(0)[0], 1.0);
    EXPECT_EQ(d.direction(1)[0], 0.0);
    EXPECT_EQ(d.direction(1)[1], 1.0);
    EXPECT_EQ(d.direction(1)[2], 0.0);

    // Both off the axes: the second loses its component along the first.
    Definitions e;
    e.add_direction({1, 1, 0.5});
    std::vector<double> w = {-1, 1, 2e-6};
    e.add_direction(w);
    ASSERT_EQ(e.run(REG_T), 0);
    const double* a = e.direction(0);
    const double* b = e.direction(1);
    EXPECT_NEAR(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0, 1e-15);
    EXPECT_NEAR(a[0], 1 / 1.5, 1e-15);  // the first unchanged
}

TEST(RegulariseDefinitions, ParallelPlanesOfOneClusterShareTheRoundedOffset)
{
    struct Case {
        std::vector<double> offsets;   // points at z = -offset on normals (0, 0, 1)
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{2.3400000004, 2.34}, {2.34, 2.34}},
        {{2.3400000004}, {2.3400000004}},
        {{2.3400000004, 2.3400000008}, {2.3400000006, 2.3400000006}},
        {{2.34, 2.5}, {2.34, 2.5}},
    };
    for (const Case& c : cases) {
        Definitions d;
        for (double o : c.offsets) d.add_plane({0, 0, 1}, {0, 0, -o});
        ASSERT_EQ(d.run(REG_T), 0);
        for (size_t i = 0; i < c.offsets.size(); i++) {
            if (c.expected[i] == 2.34 || c.offsets.size() == 1 || c.expected[i] == 2.5)
                EXPECT_EQ(d.offset((int)i), c.expected[i]) << c.offsets[0];
            else
                EXPECT_NEAR(d.offset((int)i), c.expected[i], 1e-15);
        }
    }
    // A reversed plane of the same cluster takes the offset with its own sign.
    Definitions r;
    r.add_plane({0, 0, 1}, {0, 0, -2.3400000004});
    r.add_plane({0, 0, -1}, {0, 0, -2.34});
    ASSERT_EQ(r.run(REG_T), 0);
    EXPECT_EQ(r.offset(0), 2.34);
    EXPECT_EQ(r.offset(1), -2.34);
}

TEST(RegulariseSrevolution, AnAxisAHairOffACoordinateAxisSnapsOntoIt)
{
    RepairModel m;
    const capped_cylinder_ids ids = build_capped_revolved_cylinder(m, 2.0, 5.0);
    srevolution* s = m.record<srevolution>(ids.side_surface);
    double* A = s->axis->sections[0].points[0];
    double* B = s->axis->sections[0].points[1];
    const double a0[3] = {0, 0, 1e-9}, b0[3] = {1e-9, 0, 5};
    std::memcpy(A, a0, sizeof a0);
    std::memcpy(B, b0, sizeof b0);
    ASSERT_EQ(regularise_srevolution(&m.block, ids.side_surface, 1e-3, 1e-4), 0);
    EXPECT_EQ(A[0], 0.0);
    EXPECT_EQ(A[1], 0.0);
    EXPECT_EQ(A[2], 0.0);
    EXPECT_EQ(B[0], 0.0);
    EXPECT_EQ(B[1], 0.0);
    EXPECT_EQ(B[2], 5.0);
    // The straight generator in the plane y = 0 through the axis stays where it was.
    const string* g = (const string*)s->generator->curve;
    EXPECT_NEAR(g->sections[0].points[0][0], 2.0, 1e-12);
    EXPECT_NEAR(g->sections[0].points[0][1], 0.0, 1e-12);
    EXPECT_NEAR(g->sections[0].points[1][2], 5.0, 1e-12);
    // Another entity is left alone.
    EXPECT_EQ(regularise_srevolution(&m.block, ids.side, 1e-3, 1e-4), 0);
}

// A tabulated cylinder swept along q = (1, 2, 2) / 3 from (1, -1, 2) over length 4, its
// generator the circle of radius R about that point whose normal is q turned by angle a about
// p1 (reversed when flip); or a two-point string generator (kind 1).
struct TiltedTcylinder {
    double q[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, p1[3], p2[3];
    double centre[3] = {1, -1, 2};
    int id = -1;
    TiltedTcylinder(RepairModel& m, double R, double a, bool flip, int kind = 0)
    {
        const double ex[3] = {1, 0, 0};
        unit_cross_product(q, ex, p1, 1e-12);
        unit_cross_product(q, p1, p2, 1e-12);
        double n[3];
        for (int k = 0; k < 3; k++) n[k] = (flip ? -1 : 1) * (std::cos(a) * q[k] + std::sin(a) * p1[k]);
        string* directrix = make_string({centre[0], centre[1], centre[2], centre[0] + 4 * q[0], centre[1] + 4 * q[1],
                                         centre[2] + 4 * q[2]});
        void* generator = kind == 0 ? (void*)make_arc(centre, R, 0, 2 * M_PI, p2, n)
                                    : (void*)make_string({centre[0], centre[1], centre[2], centre[0] + R * p2[0],
                                                          centre[1] + R * p2[1], centre[2] + R * p2[2]});
        tcylinder* tc = create_tcylinder(TCYLINDER_CURVES, 0.0, 1.0, 3, (void*)&directrix, kind == 0 ? 2 : 3,
                                         (void*)&generator);
        free_record(GCO_STRING, directrix);
        free_record(kind == 0 ? GCO_CONIC : GCO_STRING, generator);
        id = m.add(GCO_TCYLINDER, tc);
    }
};

TEST(RegulariseTcylinder, ACircleTiltedLessThanTheToleranceAtItsRimGetsTheDirectrixAsItsNormal)
{
    // T = 1e-3 at radius 2: a tilt of 1e-4 moves the rim by 2e-4 (regularised, on either side
    // of the directrix), 1e-3 by 2e-3 (kept); a string generator is never touched.
    struct Case {
        const char* name;
        double a;
        bool flip;
        int kind;
        bool squared;
    };
    const Case cases[] = {{"small tilt", 1e-4, false, 0, true},
                          {"small tilt, normal against the sweep", 1e-4, true, 0, true},
                          {"tilt moving the rim by more than T", 1e-3, false, 0, false},
                          {"string generator", 1e-4, false, 1, false}};
    const double R = 2, T = 1e-3, t = 1e-4;
    for (const Case& c : cases) {
        RepairModel m;
        TiltedTcylinder s(m, R, c.a, c.flip, c.kind);
        ASSERT_GT(s.id, 0) << c.name;
        tcylinder* tc = m.record<tcylinder>(s.id);
        std::vector<char> before((char*)tc->generator->curve, (char*)tc->generator->curve + (c.kind == 0 ? sizeof(conic) : 0));
        double C0[3], x0[3], y0[3], n0[3];
        if (c.kind == 0) conic_model_frame((conic*)tc->generator->curve, C0, x0, y0, n0);
        EXPECT_EQ(regularise_tcylinder(&m.block, s.id, T, t), 0) << c.name;
        if (c.kind != 0) {
            const string* g = (const string*)tc->generator->curve;
            EXPECT_EQ(g->sections[0].points[1][0], s.centre[0] + R * s.p2[0]) << c.name;
            continue;
        }
        const conic* cn = (const conic*)tc->generator->curve;
        if (!c.squared) {
            EXPECT_EQ(std::memcmp(before.data(), cn, sizeof(conic)), 0) << c.name;
            continue;
        }
        double C[3], x[3], y[3], n[3];
        conic_model_frame(cn, C, x, y, n);
        const double side = c.flip ? -1 : 1;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(n[k], side * s.q[k], 1e-15) << c.name << k;
            EXPECT_NEAR(C[k], s.centre[k], 1e-14) << c.name << k;
        }
        EXPECT_EQ(cn->hmajor, R) << c.name;
        EXPECT_NEAR(x[0] * s.q[0] + x[1] * s.q[1] + x[2] * s.q[2], 0, 1e-15) << c.name;
        // The x axis keeps its place in the circle's plane (it only loses its part along q).
        EXPECT_NEAR(x[0] * x0[0] + x[1] * x0[1] + x[2] * x0[2], 1, 1e-12) << c.name;
    }
    // Another entity is left alone.
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    EXPECT_EQ(regularise_tcylinder(&m.block, ids.surfaces[0], T, t), 0);
}

}  // namespace
