// Tabulated cylinders that meet along one ruling: two flat sheets whose generator ends lie on a
// common ruling, and a flat sheet whose rulings lie in a plane along an edge.
#include "brep/fitting/surface_match.h"

#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "surface_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

tcylinder* sheet(const double* g0, const double* g1, const double* dir)
{
    return fixture_tcyl(GCO_STRING, fixture_line(g0, g1), dir, 0, 10);
}

TEST(MatchTcylCommonRuling, GeneratorPointsOnOneRulingGiveFive)
{
    // a: the sheet y = 0 from x = 0 to 1 swept along z; its generator end (u = 1) is (1, 0, 0).
    const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0};
    const double minus_z[3] = {0, 0, -1}, slant[3] = {0, .6, .8};
    struct Case {
        const char* name;
        double b0[3], b1[3];
        const double* dir;
        double ub;
        double tol;
        int want;
    };
    const Case cases[] = {
        {"b starts on a's end ruling", {1, 0, 0}, {1, 1, 0}, Z, 0, 1e-6, 5},
        {"b's generator higher up the same ruling", {1, 0, 3}, {1, 1, 3}, Z, 0, 1e-6, 5},
        {"b's end on the ruling, b swept the other way", {1, 1, 0}, {1, 0, 0}, minus_z, 1, 1e-6, 5},
        {"b's point .25 off the ruling, tolerance .25 (strict)", {1, .25, 0}, {1, 1, 0}, Z, 0, .25, 0},
        {"b's point .2 off the ruling, tolerance .25", {1, .2, 0}, {1, 1, 0}, Z, 0, .25, 5},
        {"directions not parallel", {1, 0, 0}, {1, 1, 0}, slant, 0, 1e-6, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tcylinder* a = sheet(a0, a1, Z);
        tcylinder* b = sheet(k.b0, k.b1, k.dir);
        EXPECT_EQ(match_tcyl_common_ruling(a, b, k.tol, 1.0, k.ub), k.want);
        free_tcylinder(&a);
        free_tcylinder(&b);
    }
}

// A flat sheet along x (generator (0, 0, 0)-(2, 0, 0), u 0..1) swept along dir, a plane and
// the two vertices of the edge between them in a block.
struct SheetAndPlane {
    TestBlock b;
    tcylinder* t = nullptr;
    plane* pl = nullptr;
    int v0 = -1, v1 = -1;
    SheetAndPlane(const double* dir, const double* p0, const double* p1, const double* uvec, const double* vvec)
    {
        const double g0[3] = {0, 0, 0}, g1[3] = {2, 0, 0};
        t = fixture_tcyl(GCO_STRING, fixture_line(g0, g1), dir, 0, 10);
        b.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
        pl = fixture_plane(O, uvec, vvec);
        b.add(GCO_PLANE, pl);   // the block frees it
        const int32_t none[1] = {0};
        v0 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p0, 0, 0, none));
        v1 = b.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p1, 0, 0, none));
    }
    ~SheetAndPlane() { free_tcylinder(&t); }
};

TEST(MatchTcylPlane, RulingsInThePlaneGiveTheMeanGeneratorParameter)
{
    // Sweep directions leaning from z towards y by k = sin a: the rulings leave the plane y = 0
    // by v k at height v. Vertices on the sheet at (u .25, v) and (u .75, v): x = .5 and 1.5.
    struct Case {
        const char* name;
        double k;        // |d . n|
        double v;        // the vertices' height along the sweep
        double tol;
        int want;
    };
    const Case cases[] = {
        {"rulings in the plane", 0, 7, 1e-6, 1},
        {"k .0009: no distance test", .0009, 7, 1e-6, 1},
        {"k .003, rulings within tol of the plane at the vertices", .003, .2, 1e-3, 1},
        {"k .003, rulings beyond tol at the vertices", .003, 1, 1e-3, 0},
        {"k .006", .006, .01, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double c = std::sqrt(1 - k.k * k.k);
        const double dir[3] = {0, k.k, c};
        const double p0[3] = {.5, k.v * k.k, k.v * c}, p1[3] = {1.5, k.v * k.k, k.v * c};
        SheetAndPlane m(dir, p0, p1, X, Z);   // the plane y = 0
        double u = -7;
        EXPECT_EQ(match_tcyl_plane(m.t, m.pl, k.tol, m.b.entries(), m.v0, m.v1, &u), k.want);
        if (k.want == 1) {
            EXPECT_NEAR(u, .5, 1e-9);
        }
    }
}

TEST(MatchTcylPlane, PlaneWithoutNormalOrIdsThatAreNoVertices)
{
    const double p0[3] = {.5, 0, 1}, p1[3] = {1.5, 0, 1};
    {
        SheetAndPlane m(Z, p0, p1, X, X);   // u and v vectors give no normal
        double u = -7;
        EXPECT_EQ(match_tcyl_plane(m.t, m.pl, 1e-6, m.b.entries(), m.v0, m.v1, &u), -1);
        EXPECT_EQ(u, -7);
    }
    {
        SheetAndPlane m(Z, p0, p1, X, Z);
        double u = -7;
        EXPECT_EQ(match_tcyl_plane(m.t, m.pl, 1e-6, m.b.entries(), m.v0, 0, &u), 0);
        EXPECT_EQ(match_tcyl_plane(m.t, m.pl, 1e-6, m.b.entries(), -1, m.v1, &u), 0);
        EXPECT_EQ(u, -7);
    }
}

}  // namespace
