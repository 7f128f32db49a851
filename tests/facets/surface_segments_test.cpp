/*
 * Checks the grids that the surface segment calculators choose for faces, judging them by measured
 * distance, by exact counts or by known positions. Small helpers build a surface record, add it to
 * a TestBlock and return its entry id; a block made by block_on then carries that id into the
 * calculator, which fills uvals and vvals. The main test evaluates the real surface between grid
 * values and compares its distance from the chords with the tolerance. Other tests call the lower
 * steps directly: merging distributions, snapping a generator to the axis and extending a closed
 * surface by a period. Grids that were filled are handed to release at the end of a pass.
 */
#include "facets/facet_settings.h"
#include "facets/facet_work_records.h"
#include "facets/surface_segments.h"

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/geom_test_support.h"
#include "geom/eval/psurface_fixtures.h"
#include "model/curve_records.h"
#include "model/ogl_fsurf.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

const double ZERO[3] = {0, 0, 0};
// A circle with this normal lies in the xz plane, which contains the z axis that add_srev turns
// about, so it can serve as the tube section of a torus.
const double NORMAL_Y[3] = {0, -1, 0};
const double X_DIR[3] = {1, 0, 0};

// One surface block on the surface entry, without loops.
ogl_surface_block block_on(int surface_id, int type)
{
    // Value initialisation leaves counts at zero and pointers null; the plane tests rely on this
    // when they expect no grid.
    ogl_surface_block b{};
    b.surface_id = surface_id;
    b.surface_type = type;
    return b;
}

// The free routine is given a calloc'd block, while b is a local variable of the test, so the
// struct is copied to the heap first. The copy is shallow: b still holds the same array pointers
// afterwards and must not be read or released again.
void release(ogl_surface_block& b)
{
    ogl_surface_block* copy = static_cast<ogl_surface_block*>(std::calloc(1, sizeof(ogl_surface_block)));
    *copy = b;
    free_ogl_surface_blocks(copy, nullptr, 1, 0);
}

// Largest distance of the exact surface from the straight chords between neighbouring grid
// lines of one direction, along every grid line and mid line of the other direction.
double largest_sag(gco_data* entries, int id, const ogl_surface_block& b, int direction)
{
    const double* along = direction == 1 ? b.uvals : b.vvals;
    int nalong = direction == 1 ? b.nuvals : b.nvvals;
    const double* across = direction == 1 ? b.vvals : b.uvals;
    int nacross = direction == 1 ? b.nvvals : b.nuvals;
    double worst = 0.0;
    // Even j are grid lines and odd j the lines halfway between them: 3 values across give 5
    // lines. The last j is even, so across[j / 2 + 1] stays inside the array.
    for (int j = 0; j < 2 * nacross - 1; ++j) {
        double c = j % 2 == 0 ? across[j / 2] : 0.5 * (across[j / 2] + across[j / 2 + 1]);
        for (int i = 0; i + 1 < nalong; ++i) {
            double uv[2 * 11];
            for (int k = 0; k <= 10; ++k) {
                double a = along[i] + (along[i + 1] - along[i]) * k / 10.0;
                // Points are stored as u, v pairs, so the running value goes into slot 0 for
                // direction 1 and slot 1 for direction 2.
                uv[2 * k + (direction == 1 ? 0 : 1)] = a;
                uv[2 * k + (direction == 1 ? 1 : 0)] = c;
            }
            double p[3 * 11];
            EXPECT_EQ(eval_gco_surface_points(entries, id, 11, uv, p), 0);
            // The chord runs from sample 0 to sample 10, which starts at p + 30. Those two lie on
            // it by construction, so only the nine samples between them are measured.
            for (int k = 1; k < 10; ++k) {
                double foot[3], t, dist;
                project_point_to_line(p, p + 30, p + 3 * k, 3, foot, &t, &dist);
                if (dist > worst) worst = dist;
            }
        }
    }
    return worst;
}

struct grid_case {
    std::string name;
    // Called once the loop has a fresh TestBlock, so the cases do not share entries.
    std::function<int(TestBlock&)> make;   // returns the surface entry
    int type;
    double tol;
    int straight;          // 0 none, 1 u, 2 v: the direction that must get its two ends
    // Read only when straight is 1 or 2.
    double ends[2];        // the two end values of the straight direction
};

// Takes over gcurve: it is freed as soon as the generator has been made, so the caller must not
// use it again. The axis runs along z from the origin, and start and end are sweep angles in
// radians.
int add_srev(TestBlock& block, int gtype, void* gcurve, double start, double end)
{
    string* axis = make_string({0, 0, 0, 0, 0, 5});
    generator* g = make_generator(gtype, gcurve);
    free_record(gtype, gcurve);
    srevolution* s = create_srevolution(SREVOLUTION_CURVES, start, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return block.add(GCO_SREVOLUTION, s);
}

// Frees circle after building the surface, so it must be a conic the caller gives up. The curve is
// swept along z, and low and high come back as the two v ends in the main test.
int add_tcyl(TestBlock& block, void* circle, double low, double high)
{
    string* dir = make_string({0, 0, 0, 0, 0, 4});
    tcylinder* t = create_tcylinder(TCYLINDER_CURVES, low, high, GCO_STRING, &dir, GCO_CONIC, &circle);
    free_string(&dir);
    conic* c = static_cast<conic*>(circle);
    free_conic(&c);
    return block.add(GCO_TCYLINDER, t);
}

// Frees both curves, so c1 and c2 must be separate records even when they have the same shape.
int add_rsurf(TestBlock& block, int jdir, int t1, void* c1, int t2, void* c2, double vs, double ve)
{
    generator* g1 = make_generator(t1, c1);
    generator* g2 = make_generator(t2, c2);
    free_record(t1, c1);
    free_record(t2, c2);
    string* corners = make_string({0, 0, 0, 1, 1, 1});
    rsurface* s = create_rsurface(RSURFACE_CURVES, jdir, 0, vs, ve, &corners, &g1, &g2);
    free_string(&corners);
    free_generator(&g1);
    free_generator(&g2);
    return block.add(GCO_RSURFACE, s);
}

}  // namespace

TEST(SurfaceSegments, ChordsBetweenGridLinesStayWithinTheTolerance)
{
    using namespace psurface_fixtures;
    const double tube_centre[3] = {3, 0, 0};
    const std::vector<grid_case> cases = {
        {"srev cylinder r 2", [](TestBlock& b) { return add_srev(b, GCO_STRING, make_string({2, 0, 0, 2, 0, 3}), 0, 2 * PI); },
         GCO_SREVOLUTION, 0.01, 1, {0, 1}},
        {"srev cylinder coarse", [](TestBlock& b) { return add_srev(b, GCO_STRING, make_string({5, 0, 1, 5, 0, 2}), 0.5, 2.5); },
         GCO_SREVOLUTION, 0.2, 1, {0, 1}},
        {"srev torus", [&](TestBlock& b) { return add_srev(b, GCO_CONIC, make_arc(tube_centre, 1.0, 0, 2 * PI, X_DIR, NORMAL_Y), 0, 2 * PI); },
         GCO_SREVOLUTION, 0.005, 0, {0, 0}},
        {"srev half torus arc", [&](TestBlock& b) { return add_srev(b, GCO_CONIC, make_arc(tube_centre, 1.0, 0, PI, X_DIR, NORMAL_Y), 0, PI / 2); },
         GCO_SREVOLUTION, 0.05, 0, {0, 0}},
        {"tcylinder circle", [&](TestBlock& b) { return add_tcyl(b, make_arc(ZERO, 3.0, 0, 2 * PI), 0.0, 2.0); },
         GCO_TCYLINDER, 0.01, 2, {0.0, 2.0}},
        {"tcylinder arc", [&](TestBlock& b) { return add_tcyl(b, make_arc(ZERO, 0.5, 1.0, 2.0), -1.0, 3.0); },
         GCO_TCYLINDER, 0.001, 2, {-1.0, 3.0}},
        {"psurface closed cylinder, C0 lines", [](TestBlock& b) { return b.add(GCO_PSURFACE, make_cylinder_patch(4, 2.0, 3.0)); },
         GCO_PSURFACE, 0.01, 2, {0.0, 1.0}},
        {"psurface half cylinder", [](TestBlock& b) { return b.add(GCO_PSURFACE, make_cylinder_patch(2, 10.0, 1.0)); },
         GCO_PSURFACE, 0.05, 2, {0.0, 1.0}},
        {"psurface closed sphere", [](TestBlock& b) { return b.add(GCO_PSURFACE, make_sphere(4.0)); },
         GCO_PSURFACE, 0.02, 0, {0, 0}},
        {"rsurface between arcs", [](TestBlock& b) {
             const double up[3] = {0, 0, 2};
             return add_rsurf(b, 0, GCO_CONIC, make_arc(ZERO, 2.0, 0, PI), GCO_CONIC, make_arc(up, 2.0, 0, PI), 0.0, 1.0); },
         GCO_RSURFACE, 0.01, 2, {0.0, 1.0}},
        {"rsurface joined end to start", [](TestBlock& b) {
             const double up[3] = {0, 0, 2};
             return add_rsurf(b, 1, GCO_CONIC, make_arc(ZERO, 3.0, 0, PI / 2), GCO_CONIC, make_arc(up, 3.0, 0, PI / 2), 0.0, 1.0); },
         GCO_RSURFACE, 0.002, 2, {0.0, 1.0}},
    };
    for (const grid_case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBlock block;
        int id = c.make(block);
        // Must come before the assignment to facet_tol, so that the value it keeps is the one from
        // before this case.
        facet_tol_restore keep;
        facet_tol = c.tol;
        ogl_surface_block b = block_on(id, c.type);
        ASSERT_EQ(calc_face_surface_segments(block.entries(), 0, &b, c.tol), 0);
        ASSERT_GE(b.nuvals, 2);
        ASSERT_GE(b.nvvals, 2);
        for (int i = 1; i < b.nuvals; ++i) EXPECT_LT(b.uvals[i - 1], b.uvals[i]);
        // Unlike u, v may run downwards; only a step of zero width is refused.
        for (int i = 1; i < b.nvvals; ++i) EXPECT_NE(b.vvals[i - 1], b.vvals[i]);
        if (c.straight == 1) {
            ASSERT_EQ(b.nuvals, 2);
            EXPECT_DOUBLE_EQ(b.uvals[0], c.ends[0]);
            EXPECT_DOUBLE_EQ(b.uvals[1], c.ends[1]);
        }
        if (c.straight == 2) {
            ASSERT_EQ(b.nvvals, 2);
            EXPECT_DOUBLE_EQ(b.vvals[0], c.ends[0]);
            EXPECT_DOUBLE_EQ(b.vvals[1], c.ends[1]);
        }
        for (int dir = 1; dir <= 2; ++dir) {
            // The straight direction was already pinned to its two end values above, so only
            // curved directions are measured against the tolerance.
            if (dir == c.straight) continue;
            EXPECT_LE(largest_sag(block.entries(), id, b, dir), c.tol * (1 + 1e-9)) << "direction " << dir;
        }
        release(b);
    }
}

TEST(SurfaceSegments, RevolutionSweepStepsFollowTheRadius)
{
    // A generator closer to the axis than the tolerance takes the largest step,
    // 3.14159 / 6: a full turn gives 13 steps, a quarter turn 4.
    struct row {
        double radius, tol, sweep;
        int nv;
    };
    // A chord over angle a sags by r * (1 - cos(a / 2)), so the step for radius 10 and tolerance
    // 0.01 is 2 * acos(0.999), about 0.0895. A half turn then takes 35.1 steps, rounded up to 36,
    // hence 37 values. In the last row the same formula gives 2.09, above the largest step, so the
    // limit decides and the count is 14 again.
    const row rows[] = {
        {0.001, 0.01, 2 * PI, 14},
        {0.001, 0.01, PI / 2, 5},
        {10.0, 0.01, PI, int(std::ceil(PI / (2 * std::acos(1 - 0.01 / 10.0)))) + 1},
        {1.0, 0.5, 2 * PI, 14},
    };
    for (const row& r : rows) {
        TestBlock block;
        int id = add_srev(block, GCO_STRING, make_string({r.radius, 0, 0, r.radius, 0, 1}), 0, r.sweep);
        ogl_surface_block b = block_on(id, GCO_SREVOLUTION);
        ASSERT_EQ(calc_srevolution_segments(block.entries(), 0, &b, r.tol), 0);
        EXPECT_EQ(b.nvvals, r.nv) << r.radius << " " << r.sweep;
        EXPECT_DOUBLE_EQ(b.vvals[0], 0.0);
        EXPECT_DOUBLE_EQ(b.vvals[b.nvvals - 1], r.sweep);
        // Rounding the count up must shrink the steps evenly rather than leave a short last one:
        // 13 steps over a full turn are about 0.483 each.
        for (int j = 1; j < b.nvvals; ++j)
            EXPECT_NEAR(b.vvals[j] - b.vvals[j - 1], r.sweep / (r.nv - 1), 1e-12);
        release(b);
    }
}

TEST(SurfaceSegments, PlanesGetNoGrid)
{
    TestBlock block;
    int id = block.add(GCO_PLANE, create_plane(-1));
    ogl_surface_block b = block_on(id, GCO_PLANE);
    EXPECT_EQ(calc_face_surface_segments(block.entries(), 0, &b, 0.01), 0);
    // No release is needed here, since the block still has no arrays.
    EXPECT_EQ(b.nuvals, 0);
    EXPECT_EQ(b.uvals, nullptr);
}

TEST(SurfaceSegments, MergedDistributionsKeepTheBusiestCount)
{
    double s[21], acc[21];
    // The accumulator starts at zero because each merge keeps the larger of the old and new
    // running counts.
    for (int i = 0; i <= 20; ++i) {
        s[i] = 0.05 * i;
        acc[i] = 0.0;
    }
    // A linear distribution of 4 segments forward, and one of 7 segments, 6 of them in its
    // first half, run backwards: counted from the table's start it needs 1 segment over its
    // last half, then 6 more.
    const double t[3] = {0.0, 0.5, 1.0}, four[3] = {0.0, 2.0, 4.0}, seven[3] = {0.0, 6.0, 7.0};
    merge_segment_distribution(s, acc, 2, t, four, 1);
    merge_segment_distribution(s, acc, 2, t, seven, -1);
    for (int i = 0; i < 20; ++i) {
        // The two counts cross at s = 0.625: at 0.6 the forward one leads with 2.4 against 2.2, at
        // 0.65 the backward one with 2.8 against 2.6.
        double forward = 4.0 * s[i];
        double backward = s[i] <= 0.5 ? 2.0 * s[i] : 1.0 + 12.0 * (s[i] - 0.5);
        EXPECT_NEAR(acc[i], std::max(forward, backward), 1e-12) << i;
        if (i > 0) {
            EXPECT_GE(acc[i], acc[i - 1]);
        }
    }
    EXPECT_DOUBLE_EQ(acc[20], 7.0);
}

TEST(SurfaceSegments, SnapMovesTheNearerGeneratorEndOntoTheAxis)
{
    TestBlock block;
    // A cone generator from (2, 0, 0) to (0.1, 0, 1.9): its line meets the z axis at (0, 0, 2).
    int id = add_srev(block, GCO_STRING, make_string({2, 0, 0, 0.1, 0, 1.9}), 0, 2 * PI);
    srevolution* s = static_cast<srevolution*>(block.entries()[id].data);
    ASSERT_EQ(snap_srev_generator_to_axis(s), 0);
    const string* g = static_cast<const string*>(s->generator->curve);
    EXPECT_VEC3_NEAR(g->sections[0].points[0], 2, 0, 0);
    EXPECT_NEAR(g->sections[0].points[1][0], 0.0, 1e-12);
    EXPECT_NEAR(g->sections[0].points[1][1], 0.0, 1e-12);
    // The end slides along its own line, on which x + z = 2, so z becomes 2.0; merely setting x to
    // zero would have left it at 1.9.
    EXPECT_NEAR(g->sections[0].points[1][2], 2.0, 1e-12);

    // An arc generator is refused with -1.
    int arc = add_srev(block, GCO_CONIC, make_arc(ZERO, 1.0, 0, PI), 0, PI);
    EXPECT_EQ(snap_srev_generator_to_axis(static_cast<srevolution*>(block.entries()[arc].data)), -1);
}

TEST(SurfaceSegments, ClosedPsurfaceGainsOnePeriod)
{
    using namespace psurface_fixtures;
    for (int sense : {1, -1}) {
        PsurfacePtr s(make_cylinder_patch(4, 1.0, 1.0));
        int n = s->ncols;
        // Copied beforehand because the call changes the surface in place and the old end knots
        // are needed for comparison.
        std::vector<double> knots(s->uknots, s->uknots + n + s->degree_u - 1);
        ASSERT_EQ(extend_closed_psurface_period(s.get(), 1, sense), 0);
        // The two turns share the column at the seam, so 9 columns would become 17.
        ASSERT_EQ(s->ncols, 2 * n - 1);
        // The surface keeps its points on the cylinder, one turn further on either side.
        const double P = 4.0;
        // One turn spans 4 in u. Sense 1 appends a turn, giving 0 to 8; sense -1 puts it in front,
        // giving -4 to 4.
        double lo = sense > 0 ? 0.0 : -P, hi = sense > 0 ? 2 * P : P;
        EXPECT_DOUBLE_EQ(s->uknots[0], sense > 0 ? knots[0] : knots[0] - P);
        EXPECT_DOUBLE_EQ(s->uknots[2 * n - 1 + s->degree_u - 2], sense > 0 ? knots.back() + P : knots.back());
        for (int k = 0; k <= 16; ++k) {
            double uv[2] = {lo + (hi - lo) * k / 16.0, 0.5}, p[3];
            ASSERT_EQ(eval_psurface_points(s.get(), 1, uv, p), 0);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
            double a = uv[0] * PI / 2;   // quarter turn per knot: the angle is exact at knots
            // Samples are 0.5 apart, so every second one falls on a knot and has its position
            // checked; the others are held only to the radius.
            if (std::fabs(uv[0] - std::round(uv[0])) < 1e-12) {
                EXPECT_NEAR(p[0], std::cos(a), 1e-12);
                EXPECT_NEAR(p[1], std::sin(a), 1e-12);
            }
        }
        // A half cylinder does not close, so the call must fail and leave its 5 columns as they
        // were.
        PsurfacePtr open(make_cylinder_patch(2, 1.0, 1.0));
        EXPECT_EQ(extend_closed_psurface_period(open.get(), 1, sense), -1);
        EXPECT_EQ(open->ncols, 5);
    }
}

// A block whose face kept no edge use: its edge list (allocated, one slot, never filled) is not
// read. The slot holds an id far past the block's entries, as a fresh allocation may.
TEST(SurfaceSegments, BlockWithoutEdgeUsesReadsNoEdge)
{
    TestBlock block;
    int id = block.add(GCO_PLANE, create_plane(-1));
    ogl_surface_block b = block_on(id, GCO_PLANE);
    // One loop with zero edge uses. These arrays live on the stack, so this block must not be
    // passed to release.
    int32_t nedges[1] = {0};
    int32_t edge_list[2] = {1 << 30, 1 << 30};
    b.nbounds = 1;
    b.nedges = nedges;
    b.edge_list = edge_list;
    EXPECT_EQ(calc_face_surface_segments(block.entries(), 0, &b, 0.01), 0);
    EXPECT_EQ(b.nuvals, 0);
}
