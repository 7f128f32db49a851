// Vertex gaps, edge curve lengths by curve type against closed forms and a fine numerical
// integral.
#include "brep/repair/solid_gaps.h"

#include "brep/fitting/fix_tables.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The tables of one solid, released on every exit.
using GapTables = FixTables;

// free_record takes the record's type beside its pointer, so strings and conics need separate
// deleters.
struct StringDeleter {
    void operator()(string* s) const { free_record(GCO_STRING, s); }
};
struct ConicDeleter {
    void operator()(conic* c) const { free_record(GCO_CONIC, c); }
};

} // namespace

// Only the vertex record moves and the planes stay, so its distances to the three surfaces are
// .003, 0 and 0. Slot 0 is expected to hold the largest of them, one gap for the whole vertex.
TEST(VertexGaps, SurfaceGapOfAMovedCornerGoesIntoSlotZeroOnly)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    GapTables t(m, c.solid);
    ASSERT_EQ(t.build, 0);
    const int i = t.vertex_index(c.vertices[0]);
    ASSERT_GE(i, 0);
    vertex_data& d = t.vertices[(size_t)i];
    ASSERT_EQ(d.nsurf, 3);
    // The corner drops .003 below the plane z = 0 and stays on x = 0 and y = 0.
    m.vertex_of(c.vertices[0])->org[2] = -.003;
    // Slots 1 and 2 start with different nonzero values, so a write to either fails the exact
    // comparisons below.
    d.surf_gaps[0] = 0;
    d.surf_gaps[1] = .002;
    d.surf_gaps[2] = .001;
    EXPECT_EQ(measure_vertex_surface_gaps(&m.block, t.nverts, t.vertices.data()), 0);
    EXPECT_NEAR(d.surf_gaps[0], .003, 1e-12);
    EXPECT_EQ(d.surf_gaps[1], .002);
    EXPECT_EQ(d.surf_gaps[2], .001);
}

// Here every slot has its own gap, measured to the edge in d.edges[j]. The edge curves stay in
// place when the vertex moves, so only the x and y edges end up .004 away.
TEST(VertexGaps, EdgeGapsOfAMovedCornerAndSlotsWithoutEdge)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 1.0, CUBE_PLANES);
    GapTables t(m, c.solid);
    ASSERT_EQ(t.build, 0);
    const int i = t.vertex_index(c.vertices[0]);
    ASSERT_GE(i, 0);
    vertex_data& d = t.vertices[(size_t)i];
    ASSERT_EQ(d.nsurf, 3);
    // Lifted .004 off the x and y edges (to (0, 0, .004)), which stays on the z edge.
    m.vertex_of(c.vertices[0])->org[2] = .004;
    // The order of edges in the slots is not assumed. The z edge is known by its other end, whose
    // z is 1 against 0 for the other two, so .5 separates them.
    int z_slot = -1;
    for (int j = 0; j < d.nsurf; ++j) {
        ASSERT_GE(d.edges[j], 0);
        const edge* e = m.edge_of(t.edges[(size_t)d.edges[j]].edge_id);
        const double* far = m.vertex_of(e->vertid[0] == c.vertices[0] ? e->vertid[1] : e->vertid[0])->org;
        if (far[2] > .5) z_slot = j;
    }
    ASSERT_GE(z_slot, 0);
    // The next slot, wrapping round, belongs to the x or y edge: with z_slot 2 it is slot 0, and
    // slot 1 remains to read .004. Without an edge (-1) the slot must keep its .25, far from any
    // gap measured here.
    const int kept = (z_slot + 1) % 3;
    d.edges[kept] = -1;
    d.surf_gaps[kept] = .25;
    EXPECT_EQ(measure_vertex_edge_gaps(&m.block, t.nverts, t.nedges, t.vertices.data(), t.edges.data()), 0);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        if (j == kept) EXPECT_EQ(d.surf_gaps[j], .25);
        else if (j == z_slot) EXPECT_NEAR(d.surf_gaps[j], 0, 1e-9);
        else EXPECT_NEAR(d.surf_gaps[j], .004, 1e-9);
    }
}

TEST(EdgeCurveLength, StringsBetweenParameters)
{
    std::unique_ptr<string, StringDeleter> s(make_string({0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0}));
    std::unique_ptr<string, StringDeleter> two(make_string({0, 0, 0, 3, 4, 0}));
    struct Case {
        const char* name;
        const string* curve;
        double t0, t1, want;
    };
    // The whole part of a parameter picks the segment and the fraction runs linearly along it.
    // From .5 to 2.5 takes half of the first unit segment, all of the second and half of the
    // third: .5 + 1 + .5 = 2. On the two-point string of length 5, .2 to .6 gives .4 * 5 = 2.
    const Case cases[] = {
        {"whole string", s.get(), 0, 3, 3},
        {"half to half", s.get(), .5, 2.5, 2},
        {"inside one segment", s.get(), 1.2, 1.8, .6},
        {"on a corner to inside", s.get(), 1, 2.5, 1.5},
        {"two points, whole", two.get(), 0, 1, 5},
        {"two points, part", two.get(), .2, .6, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double t[2] = {k.t0, k.t1};
        double length = -1;
        ASSERT_EQ(string_length_between(k.curve, t, &length), 0);
        EXPECT_NEAR(length, k.want, 1e-12);
    }
}

TEST(EdgeCurveLength, ConicsAgainstClosedFormsAndAFineIntegral)
{
    const double o[3] = {0, 0, 0};
    const double r = 2.5, a = 3.0, b = 1.0;
    std::unique_ptr<conic, ConicDeleter> arc(make_arc(o, r, 0, TWO_PI));
    std::unique_ptr<conic, ConicDeleter> ellipse(make_conic('e', o, 0, a, b, 0, TWO_PI));
    // The ellipse length by a fine midpoint sum of |dP/dt| = sqrt(a^2 sin^2 t + b^2 cos^2 t).
    auto ellipse_length = [&](double t0, double t1) {
        const int n = 200000;
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            const double t = t0 + (t1 - t0) * (k + .5) / n;
            sum += std::sqrt(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
        }
        return sum * (t1 - t0) / n;
    };
    struct Case {
        const char* name;
        const conic* curve;
        double t0, t1, want, tol;
    };
    const Case cases[] = {
        {"full circle", arc.get(), 0, TWO_PI, TWO_PI * r, 1e-12},
        {"quarter arc", arc.get(), .5, .5 + PI / 2, PI / 2 * r, 1e-12},
        {"whole ellipse", ellipse.get(), 0, TWO_PI, ellipse_length(0, TWO_PI), 1e-4},
        {"ellipse arc of 1.0", ellipse.get(), .3, 1.3, ellipse_length(.3, 1.3), 1e-4},
        {"short ellipse arc of .05", ellipse.get(), 1.0, 1.05, ellipse_length(1.0, 1.05), 1e-4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double t[2] = {k.t0, k.t1};
        double length = -1;
        ASSERT_EQ(conic_length_between(k.curve, t, &length), 0);
        // The tolerance is relative to the wanted length: the short ellipse arc, about .131 long,
        // may be off by only about 1.3e-5.
        EXPECT_NEAR(length, k.want, k.tol * k.want);
    }
}

TEST(EdgeCurveLength, EdgesOfTheSolidAndOtherCurveTypes)
{
    RepairModel m;
    const double o[3] = {0, 0, 0};
    const double r = 1.5;
    const int v = m.add_vertex(r, 0, 0);
    // One vertex serves as both ends, so their distance is 0 and the expected 2 pi * 1.5 can only
    // come from following the curve.
    const int circle = m.add_edge(GCO_CONIC, make_arc(o, r, 0, TWO_PI), v, v);
    const int line = m.add_line_edge(m.add_vertex(0, 0, 0), m.add_vertex(3, 4, 0));
    double length = -1;
    ASSERT_EQ(measure_edge_curve_length(&m.block, circle, &length), 0);
    EXPECT_NEAR(length, TWO_PI * r, 1e-9);
    ASSERT_EQ(measure_edge_curve_length(&m.block, line, &length), 0);
    EXPECT_NEAR(length, 5, 1e-9);
    // Not an edge; an id outside the block.
    EXPECT_EQ(measure_edge_curve_length(&m.block, v, &length), -1);
    EXPECT_EQ(measure_edge_curve_length(&m.block, 100000, &length), -1);
}
