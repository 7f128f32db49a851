/*
 * Builds boundary solids from pipe primitives and holds them against closed-form volumes and
 * areas, expected entity counts and refusal messages. A test adds centre-line curves to a
 * PipeModel in local coordinates; the model places them in space, stores them in its block and
 * collects their ids, and build then hands the record to the psol builder. Curves therefore have
 * to be added before build. Two roads are exercised: surfaces of revolution for a two-point string
 * or for arcs, and psurface walls for pcurves, several strings or a string of more points, where
 * the wall only follows the centre line within a tolerance.
 */
#include "prim/pipe_brep.h"
#include "prim/psol_dispatch.h"

#include "facets/face_facets.h"
#include "model/ogl_fsurf.h"
#include "model/settings.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const double pi = 4.0 * std::atan(1.0);
const double r2 = 1.0 / std::sqrt(2.0);

// The caller's block with the centre-line curves and a pipe record over them.
struct PipeModel : PrimBlock {
    Place pl;
    // Block indices of the curves in centre-line order. The record points straight into this
    // vector, so it has to outlive the build.
    std::vector<int32_t> ids;
    ppipe rec{};

    // The base is constructed before rec, so it is handed only the address here and the fields are
    // filled in the body. An inner radius of 0, or one equal to the outer radius, gives a pipe
    // with a single wall.
    PipeModel(const Place& p, double ro, double ri, double tol = 0.01) : PrimBlock(PSOL_PIPE, &rec, 23), pl(p)
    {
        rec.param1 = ro;
        rec.param2 = ri;
        rec.param3 = tol;
    }
    int add(int type, void* data)
    {
        // The qualifier is needed because this add hides the base's; without it the call would
        // recurse without end.
        ids.push_back(PrimBlock::add(type, data));
        return ids.back();
    }
    // Takes a flat list of x, y, z triples, so {0, 0, 0, 3, 4, 0} is a string of two points and
    // length 5.
    int string_of(const std::vector<double>& local)
    {
        std::vector<double> g;
        for (size_t i = 0; i < local.size(); i += 3) {
            double q[3];
            pl.point(&local[i], q);
            g.insert(g.end(), q, q + 3);
        }
        return add(GCO_STRING, create_string(STRING_OP_ARRAY, (int)g.size() / 3, g.data(), STRING_OP_END));
    }
    // Local poles (x, y, z, w) and stored knots.
    int pcurve_of(int degree, const std::vector<double>& pw, const std::vector<double>& knots, char form = 'n')
    {
        std::vector<double> g;
        int rational = 0;
        for (size_t i = 0; i < pw.size(); i += 4) {
            double q[3];
            pl.point(&pw[i], q);
            // The poles are stored relative to the curve's origin (1, -2, 0), so subtracting it
            // here and passing it below puts the curve back at the placed points. This exercises
            // an origin that is not zero.
            g.insert(g.end(), {q[0] - 1.0, q[1] + 2.0, q[2], pw[i + 3]});
            // One weight other than 1 makes the whole curve rational.
            rational |= pw[i + 3] != 1.0;
        }
        // The parameter range runs from the first knot to the last. Knots follow the convention of
        // n + degree - 1 values: three poles of degree 2 take four, such as {0, 0, 1, 1}. Form 's'
        // comes with an empty list, hence the guard.
        const double origin[3] = {1.0, -2.0, 0.0}, ext[2] = {knots.empty() ? 0.0 : knots.front(),
                                                             knots.empty() ? 0.0 : knots.back()};
        const int n = (int)pw.size() / 4;
        pcurve* c = form == 's' ? create_pcurve(700, degree, n, g.data())
                                : create_pcurve(PCURVE_NURBS, degree, n, g.data(), knots.data(), origin, 0, ext, 0,
                                                rational, 0, 0, 0);
        // The short creator takes no origin, and the poles above are already relative to one, so
        // it has to be set afterwards or the curve would lie displaced by (-1, 2, 0).
        if (form == 's')
            for (int k = 0; k < 3; ++k) c->origin[k] = origin[k];
        return add(GCO_PCURVE, c);
    }
    // An arc of radius R about the local origin in the local xy plane from a0 to a1.
    int arc_of(double R, double a0, double a1, double cx = 0.0)
    {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        double gx[3], gy[3], gz[3], c[3];
        const double lc[3] = {cx, 0, 0};
        pl.vec(x, gx);
        pl.vec(y, gy);
        pl.vec(z, gz);
        pl.point(lc, c);
        double m[9];
        // The columns of m are the placed local axes.
        for (int i = 0; i < 3; ++i) m[3 * i] = gx[i], m[3 * i + 1] = gy[i], m[3 * i + 2] = gz[i];
        double v[3];
        // The conic wants its centre in its own rotated frame, so the global centre is projected
        // on each column of m. Multiplying m by v gives the global centre back, because the axes
        // are orthonormal.
        for (int j = 0; j < 3; ++j) v[j] = c[0] * m[j] + c[1] * m[3 + j] + c[2] * m[6 + j];
        return add(GCO_CONIC, create_conic(CONIC_ARC, v, R, a0, a1, m));
    }
    int build(ArrayHolder& out)
    {
        // Set just before the build and not in add, since a later push_back may move the vector's
        // storage and leave rec.curves dangling.
        rec.ncurves = (int32_t)ids.size();
        rec.curves = ids.data();
        return build_psol(&out.items, &out.count);
    }
};

struct PipeCase {
    const char* name;
    std::function<void(PipeModel&)> centre;
    double ro, ri;
    // Expected number of entities. With one wall it is 14 per segment plus 11, so 25 for one
    // segment and 39 for two; with two walls it is 28 per segment plus 17, so 45 and 73.
    int count;
    double volume;     // closed form
    double rel;        // relative volume tolerance (exact roads 1e-9)
    int surface_type;  // of slot 3
};

const double cubic_quarter_len = 0.0;  // unused marker

TEST(Pipe, ClosedSolidsOfClosedFormVolume)
{
    (void)cubic_quarter_len;
    const double ro = 0.5, ri = 0.3;
    const double ring = pi * (ro * ro - ri * ri);
    // Each volume is the cross-section times the length of the centre line, which also holds for a
    // bent pipe because the section's centroid lies on that line. Two arcs of 120 degrees at
    // radius 4 have length 4 * 4 * pi / 3, and the string through (1, 1, 1) to (3, 3, 3) has
    // length 3 * sqrt(3).
    const std::vector<PipeCase> cases = {
        {"straight two-point string, one wall", [](PipeModel& m) { m.string_of({0, 0, 0, 0, 0, 10}); }, ro, 0.0, 25,
         pi * ro * ro * 10, 1e-9, GCO_SREVOLUTION},
        {"straight two-point string, two walls", [](PipeModel& m) { m.string_of({0, 0, 0, 3, 4, 0}); }, ro, ri, 45,
         ring * 5, 1e-9, GCO_SREVOLUTION},
        {"quarter arc, one wall", [](PipeModel& m) { m.arc_of(4, 0, pi / 2); }, ro, 0.0, 25,
         pi * ro * ro * 4 * pi / 2, 1e-9, GCO_SREVOLUTION},
        {"two arcs of 120 degrees, two walls", [](PipeModel& m) {
             m.arc_of(4, 0.3, 0.3 + 2 * pi / 3);
             m.arc_of(4, 0.3 + 2 * pi / 3, 0.3 + 4 * pi / 3);
         }, ro, ri, 2 * 34 + 5, ring * 4 * 4 * pi / 3, 1e-9, GCO_SREVOLUTION},
        {"inner radius equal to the outer one: one wall", [](PipeModel& m) { m.arc_of(4, 0, 1.0); }, ro, ro, 25,
         pi * ro * ro * 4, 1e-9, GCO_SREVOLUTION},
        {"straight pcurve", [](PipeModel& m) { m.pcurve_of(1, {0, 0, 0, 1, 6, 8, 0, 1}, {0, 1}); }, ro, ri, 45,
         ring * 10, 1e-9, GCO_PSURFACE},
        {"two collinear strings become pcurves", [](PipeModel& m) {
             m.string_of({0, 0, 0, 0, 2, 0});
             m.string_of({0, 2, 0, 0, 5, 0});
         }, ro, 0.0, 2 * 14 + 6 + 5, pi * ro * ro * 5, 1e-9, GCO_PSURFACE},
        {"string of three collinear points", [](PipeModel& m) { m.string_of({0, 0, 0, 1, 1, 1, 3, 3, 3}); }, ro, 0.0,
         2 * 14 + 6 + 5, pi * ro * ro * 3 * std::sqrt(3.0), 1e-9, GCO_PSURFACE},
    };
    // Each case runs at the identity and at a general placement, so an error that cancels for
    // axis-aligned input still shows.
    for (const Place* p : {&identity, &general})
        for (const PipeCase& c : cases) {
            SCOPED_TRACE(c.name);
            PipeModel m(*p, c.ro, c.ri);
            c.centre(m);
            ArrayHolder out;
            ASSERT_EQ(m.build(out), 0);
            EXPECT_EQ(out.count, c.count);
            // The solid carries the id of the primitive it was made from.
            EXPECT_EQ(out.items[0].he_id, 23);
            EXPECT_EQ(out.items[3].header->type, c.surface_type);
            // A real bore, with 0 < ri < ro, runs through the solid from end to end and makes it
            // genus 1. Equal radii leave one wall and a solid cylinder, genus 0.
            const int genus = c.ri > 0 && c.ri < c.ro ? 1 : 0;
            EXPECT_EQ(closed_solid_fault(out.items, out.count, genus, 10.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            EXPECT_NEAR(vol, c.volume, c.rel * c.volume);
        }
}

TEST(Pipe, TwoHalfTurnArcsCloseIntoARing)
{
    const double R = 4, r = 0.5;
    for (const Place* p : {&identity, &general}) {
        PipeModel m(*p, r, 0.0);
        m.arc_of(R, 0, pi);
        m.arc_of(R, pi, 2 * pi);
        ArrayHolder out;
        ASSERT_EQ(m.build(out), 0);
        // Two segments at 14 entities each plus the solid itself. The ends meet, so the 11 extra
        // entities of an open one-wall pipe shrink to 1.
        EXPECT_EQ(out.count, 29);
        const brep* b = static_cast<brep*>(out.items[0].data);
        EXPECT_EQ(b->nshells, 1);
        EXPECT_EQ(b->nfaces[0], 4);
        // No plane may occur, because a closed ring has no end caps. Entry 0 is skipped as it is
        // the solid.
        for (int i = 1; i < out.count; ++i) EXPECT_NE(out.items[i].header->type, GCO_PLANE);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 1, 10.0), "");
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        // Torus formulas: section pi * r^2, or circumference 2 * pi * r, times the centre circle's
        // length 2 * pi * R.
        EXPECT_NEAR(vol, 2 * pi * pi * R * r * r, 1e-9 * vol);
        EXPECT_NEAR(area, 4 * pi * pi * R * r, 1e-9 * area);
    }
    // With two walls the ring is a torus with a torus-shaped void: two shells.
    PipeModel m(general, r, 0.2);
    m.arc_of(R, 0, pi);
    m.arc_of(R, pi, 2 * pi);
    ArrayHolder out;
    ASSERT_EQ(m.build(out), 0);
    const brep* b = static_cast<brep*>(out.items[0].data);
    // The inner wall touches the outer one nowhere once the caps are gone, so it forms a shell of
    // its own with two faces for each of the two arcs.
    EXPECT_EQ(b->nshells, 2);
    EXPECT_EQ(b->nfaces[0], 4);
    EXPECT_EQ(b->nfaces[1], 4);
}

// Length of curve entity id by 64-point Gauss rules over 200 pieces of its parameter.
double curve_length(gco_data* block, int id)
{
    static const double xg[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    static const double wg[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    const int pieces = 400;
    double len = 0.0;
    for (int p = 0; p < pieces; ++p)
        for (int g = 0; g < 4; ++g) {
            // Moves the node from [-1, 1] into piece p of the unit range. The weights sum to 2, so
            // the factor 0.5 / pieces below makes all of them together add up to 1.
            const double t = (p + 0.5 + 0.5 * xg[g]) / pieces;
            double d[6];
            eval_gco_curve_derivs(block, id, 1, &t, 1, d);
            // Entries 3 to 5 of d are the first derivative, whose length is the speed along the
            // curve.
            len += 0.5 * wg[g] / pieces * std::sqrt(d[3] * d[3] + d[4] * d[4] + d[5] * d[5]);
        }
    return len;  // by the normalised parameter: derivatives are by the native one, scaled below
}

// Largest |distance from the centre line - radius| over samples of the outer wall's faces.
double wall_deviation(gco_data* items, int n, gco_data* block, const std::vector<int32_t>& ids, double r)
{
    // The centre line is sampled into a polyline. On the quarter circle of radius 5 a step is
    // about 0.002 long, so a chord leaves the arc by roughly 1e-7, far below the smallest
    // tolerance tested.
    std::vector<double> centre;
    for (int32_t id : ids)
        for (int i = 0; i <= 4000; ++i) {
            const double t = i / 4000.0;
            double q[3];
            eval_gco_curve(block, id, 1, &t, 1, q);
            centre.insert(centre.end(), q, q + 3);
        }
    double worst = 0.0;
    // Each segment has two outer faces, each covering half a turn, and their surfaces sit at slots
    // 3, 5, 7 and so on.
    for (int f = 0; f < 2 * n; ++f) {
        const int surf = 3 + 2 * f;
        const psurface* s = static_cast<psurface*>(items[surf].data);
        // The last knot, at index ncols + degree_u - 2, ends the range along the pipe; v runs from
        // 0 to pi around the half turn.
        const double T = s->uknots[s->ncols + s->degree_u - 2];
        for (int a = 0; a <= 12; ++a)
            for (int b = 0; b <= 6; ++b) {
                const double uv[2] = {T * a / 12.0, pi * b / 6.0};
                double p[3];
                eval_gco_surface_points(items, surf, 1, uv, p);
                double best = 1e300;
                for (size_t k = 0; k + 3 < centre.size(); k += 3) {
                    // Distance to the chord from sample k to k + 1.
                    const double* a0 = &centre[k];
                    const double* a1 = &centre[k + 3];
                    double d[3], w[3];
                    for (int c = 0; c < 3; ++c) d[c] = a1[c] - a0[c], w[c] = p[c] - a0[c];
                    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    // Two curves that join repeat their common point, which gives a chord of zero
                    // length; t = 0 then measures to that point and avoids a division by zero.
                    double t = dd > 0 ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd : 0.0;
                    // Keeps the foot of the perpendicular on the chord, so that beyond its ends
                    // the distance is taken to the nearer end point.
                    t = std::max(0.0, std::min(1.0, t));
                    double e = 0.0;
                    for (int c = 0; c < 3; ++c) e += (w[c] - t * d[c]) * (w[c] - t * d[c]);
                    best = std::min(best, e);
                }
                // best holds a squared distance, so the root is taken once per surface point and
                // not once per chord.
                worst = std::max(worst, std::fabs(std::sqrt(best) - r));
            }
    }
    return worst;
}

TEST(Pipe, CurvedSegmentRoadFollowsTheCentreLineWithinItsTolerance)
{
    // A planar cubic of three spans, and a quarter circle of radius 5 stored as a rational
    // quadratic pcurve: the wall stays at its radius up to a deviation that falls with the
    // pipe tolerance, and the volume approaches pi r^2 times the centre line's length.
    const double r = 0.4;
    struct Curve {
        const char* name;
        std::function<void(PipeModel&)> make;
        double length;  // 0: measured
    };
    const std::vector<Curve> curves = {
        {"cubic of three spans", [](PipeModel& m) {
             // Six poles of degree 3 take 6 + 3 - 1 = 8 knots, and the distinct values 0, 1, 2, 3
             // bound the three spans.
             m.pcurve_of(3, {0, 0, 0, 1, 3, 2, 0, 1, 6, -2, 0, 1, 9, 1, 0, 1, 12, 0, 0, 1, 14, 3, 0, 1},
                         {0, 0, 0, 1, 2, 3, 3, 3});
         }, 0.0},
        {"rational quarter circle", [](PipeModel& m) {
             // The middle weight r2 is the cosine of half the 90 degree turn, which makes the
             // quadratic an exact circular arc of length 5 * pi / 2.
             m.pcurve_of(2, {5, 0, 0, 1, 5, 5, 0, r2, 0, 5, 0, 1}, {0, 0, 1, 1});
         }, 5 * pi / 2},
    };
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        // Starts huge so the first tolerance passes; after that each tighter tolerance has to give
        // a strictly smaller deviation.
        double previous = 1e300;
        for (double tol : {0.05, 0.005, 0.0005}) {
            PipeModel m(general, r, 0.0, tol);
            c.make(m);
            double len = c.length;
            if (len == 0.0) {
                const pcurve* pc = static_cast<pcurve*>(m.block[m.ids[0]].data);
                // curve_length integrates over the unit range but with derivatives by the native
                // parameter, so the result is scaled by the knot range. For the cubic that is
                // knots[7] - knots[0] = 3.
                len = curve_length(m.block.data(), m.ids[0]) * (pc->knots[pc->npoints + pc->degree - 2] - pc->knots[0]);
            }
            ArrayHolder out;
            ASSERT_EQ(m.build(out), 0);
            // Inverts the one-wall entity count of 14 per segment plus 11, so 39 entities mean two
            // segments.
            const int n = (out.count - 5 - 6) / 14;
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
            const double dev = wall_deviation(out.items, n, m.block.data(), m.ids, r);
            std::printf("pipe %s, tolerance %g: %d segments, wall deviation %.3g\n", c.name, tol, n, dev);
            EXPECT_LT(dev, previous);
            EXPECT_LT(dev, 4 * tol);
            previous = dev;
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            // A radius off by 4 * tol changes the section in proportion to 4 * tol / r, so the
            // permitted relative error shrinks with the tolerance: at 0.0005 and r = 0.4 it is
            // 0.005.
            EXPECT_NEAR(vol, pi * r * r * len, 4 * tol / r * pi * r * r * len);
        }
    }
}

TEST(Pipe, UniformFormCentreLineUsesItsImpliedKnots)
{
    // The same cubic as form 's' and as form 'n' with the clamped uniform knots: one solid.
    const std::vector<double> poles = {0, 0, 0, 1, 3, 2, 0, 1, 6, -2, 0, 1, 9, 1, 0, 1, 12, 0, 0, 1};
    PipeModel a(general, 0.3, 0.0, 0.01), b(general, 0.3, 0.0, 0.01);
    a.pcurve_of(3, poles, {}, 's');
    // Five poles of degree 3 have two spans and 5 + 3 - 1 = 7 knots. These are the values the
    // builder has to derive by itself for form 's', which is given none.
    b.pcurve_of(3, poles, {0, 0, 0, 1, 2, 2, 2});
    ArrayHolder oa, ob;
    ASSERT_EQ(a.build(oa), 0);
    ASSERT_EQ(b.build(ob), 0);
    ASSERT_EQ(oa.count, ob.count);
    double va, vb, aa, ab;
    solid_volume_area(oa.items, oa.count, &va, &aa);
    solid_volume_area(ob.items, ob.count, &vb, &ab);
    EXPECT_NEAR(va, vb, 1e-9 * vb);
}

struct PipeRefusal {
    const char* name;
    std::function<void(PipeModel&)> setup;
    // Searched for as a part of the captured text, so a row may give just the portion it depends
    // on.
    const char* message;
};

TEST(Pipe, RefusedRecords)
{
    const std::vector<PipeRefusal> cases = {
        {"no centre line", [](PipeModel&) {}, "Pipe primitive without centre-line curves\n"},
        {"zero tolerance on the segment road", [](PipeModel& m) {
             m.rec.param3 = 0.0;
             m.pcurve_of(1, {0, 0, 0, 1, 6, 8, 0, 1}, {0, 1});
         }, "Pipe primitive tolerance 0.000000 is not positive\n"},
        {"negative tolerance", [](PipeModel& m) {
             m.rec.param3 = -1.0;
             m.string_of({0, 0, 0, 1, 0, 0, 1, 1, 0});
         }, "Pipe primitive tolerance -1.000000 is not positive\n"},
        {"zero radius", [](PipeModel& m) {
             m.rec.param1 = 0.0;
             m.string_of({0, 0, 0, 1, 0, 0});
         }, "Pipe primitive radius 0.000000 is not positive\n"},
        {"not a number radius", [](PipeModel& m) {
             // How a NaN is printed differs between C libraries, so this row matches only the end
             // of the message. A check written as radius <= 0 would let a NaN through.
             m.rec.param1 = std::nan("");
             m.string_of({0, 0, 0, 1, 0, 0});
         }, "is not positive\n"},
        {"ellipse", [](PipeModel& m) {
             const double v[3] = {0, 0, 0}, o[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             m.add(GCO_CONIC, create_conic(CONIC_ELLIPSE, v, 0.0, 3.0, 2.0, 0.0, 1.0, o));
         }, "Pipe centre line conic 1 is not a circular arc\n"},
        {"string and arc", [](PipeModel& m) {
             // The string ends at (4, 0, 0) heading along y, exactly where and how the arc starts,
             // so it is the mix of curve types that is refused and not a gap or a kink.
             m.string_of({4, -3, 0, 4, 0, 0});
             m.arc_of(4, 0, 1);
         }, "Error - unsupported curve for split contour - type 2\n"},
        {"first arc of radius 0", [](PipeModel& m) { m.arc_of(0.0, 0, 1); },
         "Error in calculating pipe starting plane\n"},
        {"dead curve", [](PipeModel& m) {
             m.string_of({0, 0, 0, 1, 0, 0});
             // The string is the first curve added and has index 1. Its data stays in place; the
             // id alone marks it dead.
             m.block[1].he_id = GCO_DEAD_DELETED;
         }, "Pipe centre line curve 1 is missing\n"},
        {"curve id outside the block's ids", [](PipeModel& m) {
             m.string_of({0, 0, 0, 1, 0, 0});
             // Takes effect because build passes ids to the record only after setup has run.
             m.ids[0] = -7;
         }, "Pipe centre line curve -7 is missing\n"},
    };
    for (const PipeRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        PipeModel m(general, 0.5, 0.0);
        c.setup(m);
        // Capturing begins after setup, so the text holds only what the build reports.
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(m.build(out), -1);
        // A refused build must hand nothing back to the caller.
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
}

TEST(Pipe, StringsOfASeveralCurveCentreLineBecomePcurvesInTheBlock)
{
    PipeModel m(general, 0.5, 0.0);
    m.string_of({0, 0, 0, 0, 2, 0});
    // Centred at (2, 0) with radius 2, the arc starts at angle pi, which is the string's first
    // point (0, 0).
    m.arc_of(2, pi, 1.5 * pi, 2.0);
    ProgressCapture capture;
    ArrayHolder out;
    EXPECT_EQ(m.build(out), -1);
    // The build is refused, yet the string in the caller's block has already been replaced by a
    // pcurve with two poles. Callers cannot count on their curves being unchanged after a failure.
    EXPECT_EQ(m.block[1].header->type, GCO_PCURVE);
    EXPECT_EQ(static_cast<pcurve*>(m.block[1].data)->npoints, 2);
}

TEST(Pipe, AllocationFailuresReleaseEverything)
{
    // Covers three centre lines whose builds differ: a rational pcurve, a two-point string and a
    // closed ring of arcs. All have a bore, so the inner wall's allocations are included.
    for (int road = 0; road < 3; ++road) {
        PipeModel m(general, 0.5, 0.2, 0.05);
        if (road == 0) m.pcurve_of(2, {5, 0, 0, 1, 5, 5, 0, r2, 0, 5, 0, 1}, {0, 0, 1, 1});
        if (road == 1) m.string_of({0, 0, 0, 0, 2, 0});
        if (road == 2) {
            m.arc_of(3, 0, pi);
            m.arc_of(3, pi, 2 * pi);
        }
        const int failures = prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(out); }, 20000);
        // A floor on the number of failures, so the test cannot pass by reaching only a handful of
        // allocations.
        EXPECT_GT(failures, 40);
    }
}
// A pipe primitive facetted through the facet generator with this builder installed: the
// triangles enclose the pipe's volume within what the chord tolerance allows.
TEST(Pipe, FacetsOfAPipeEncloseItsVolume)
{
    const double ro = 0.5, length = 10.0;
    PipeModel m(identity, ro, 0.0);
    m.string_of({0, 0, 0, 0, 0, length});
    // build is not called in this test, so the curve list is filled in by hand.
    m.rec.ncurves = (int32_t)m.ids.size();
    m.rec.curves = m.ids.data();
    // The psol takes entry 0 of the caller's block while the facet generator reads it.
    m.block[0] = m.entry;
    gco_block b = {m.block.data(), (int)m.block.size(), (int)m.block.size(), -1};
    set_ogl_pipe_brep_builder(create_ppipe_brep);
    // The tolerance and the builder hook are global. Both are put back below, and the call in
    // between is checked with EXPECT because a failing ASSERT would leave the test before they are
    // restored.
    const double saved_tol = facet_tol;
    facet_tol = 0.001;
    ogl_fsurf r;
    init_ogl_fsurf(&r);
    EXPECT_EQ(create_pipe_ogl_fsurf(&b, 0, &r), 0);
    facet_tol = saved_tol;
    set_ogl_pipe_brep_builder(nullptr);
    // Entry 0 was a copy with the same pointers as m.entry; emptying it ends that sharing before m
    // is destroyed.
    m.block[0] = gco_data{};
    ASSERT_GT(r.nfacets, 0);
    // Volume by the divergence theorem over the triangles.
    double volume = 0;
    for (int f = 0; f < r.nfacets; ++f) {
        const int32_t* loop = r.facets[f].loops;
        ASSERT_NE(loop, nullptr);
        // loop[0] is the number of corners and the point indices follow it. A loop of four gives
        // the triangles 1, 2, 3 and 1, 3, 4.
        for (int k = 2; k < loop[0]; ++k) {   // a fan over the facet's loop
            const double* a = r.points + 3 * loop[1];
            const double* p = r.points + 3 * loop[k];
            const double* c = r.points + 3 * loop[k + 1];
            // Signed volume of the tetrahedron between the triangle and the origin. The parts
            // outside the solid cancel only if all facets are oriented alike; the common sign is
            // dropped below.
            volume += (a[0] * (p[1] * c[2] - p[2] * c[1]) - a[1] * (p[0] * c[2] - p[2] * c[0]) +
                       a[2] * (p[0] * c[1] - p[1] * c[0])) / 6.0;
        }
    }
    const double exact = pi * ro * ro * length, area = 2 * pi * ro * length + 2 * pi * ro * ro;
    // Moving the surface by at most the chord tolerance 0.001 changes the volume by about the area
    // times that: 32.99 * 0.001 = 0.033 on a volume of 7.854.
    EXPECT_NEAR(std::fabs(volume), exact, area * 0.001);
    free_ogl_fsurf(&r);
}

}  // namespace
