/*
 * Sweeps planar contours about an axis in their plane and checks the solids against Pappus: volume
 * equals the swept angle times the integral of |x| over the area. A model class owns the curves
 * and the nested contour structures, so a test adds curves, calls contour(), may mark the profile
 * open, and then calls build(). Closed contours give rings or ring sectors, while open profiles
 * are closed against the axis. Most cases run in an identity and a general placement. Further
 * tests cover backward sweeps, end snapping, several contours in one result, refusals and
 * allocation failures.
 */
#include "prim/rotational_sweep.h"

#include "geom/eval/base/curve_eval.h"
#include "model/curve_records.h"
#include "model/feature_records.h"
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
// The cosine of 45 degrees, which is the middle pole's weight when a rational quadratic draws a
// quarter circle.
const double r2 = 1.0 / std::sqrt(2.0);

// Contours in the local xy plane of a placement, turned about the local y axis through the
// local origin: the radial direction is local x.
struct SweepRevModel : PrimBlock {
    Place place;
    // The record passed to the base class by address. It points at def, and def at the vectors
    // below, so a copied model would still refer to the original's storage.
    prswp rec{};
    std::vector<std::vector<int32_t>> ids;
    std::vector<std::vector<std::vector<int32_t>>> solids;  // per contour solid, its domains
    // This vector and the three after it are the storage behind the raw pointers in def, each
    // level pointing into the one before. Resizing one after contour() has run would leave
    // dangling pointers.
    std::vector<cont_dom> doms;
    std::vector<std::vector<cont_dom*>> dom_ptrs;
    std::vector<cont_sol> sols;
    std::vector<cont_sol*> sol_ptrs;
    cont_def def{};

    explicit SweepRevModel(const Place& p) : PrimBlock(PSOL_VASE, &rec, 30), place(p)
    {
        const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        // def.matrix takes three triples in order: the origin, the x axis and the y axis of the
        // contour plane.
        place.point(o, def.matrix);
        place.vec(x, def.matrix + 3);
        place.vec(y, def.matrix + 6);
        place.point(o, rec.point1);
        // point2 receives a direction, not a second point on the axis, hence vec() and not
        // point().
        place.vec(y, rec.point2);
        rec.contour = &def;
    }
    int string_xy(const std::vector<double>& xy) { return add_plane_string(*this, place, xy); }
    // Arc of radius rho about local (cx, cy) from angle a0 to a1, counter-clockwise in the plane.
    int arc_xy(double cx, double cy, double rho, double a0, double a1, double minor = 0.0)
    {
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, lc[3] = {cx, cy, 0};
        double gx[3], gy[3], gz[3], c[3], m[9], v[3];
        place.vec(x, gx);
        place.vec(y, gy);
        place.vec(z, gz);
        place.point(lc, c);
        // The local axes become the columns of m, so a local vector times m gives its global
        // components.
        for (int i = 0; i < 3; ++i) m[3 * i] = gx[i], m[3 * i + 1] = gy[i], m[3 * i + 2] = gz[i];
        // Multiplies by the transpose of m, which expresses the centre along the arc's own axes:
        // v[0] is the dot product of c and gx. With the identity placement v equals c.
        for (int j = 0; j < 3; ++j) v[j] = c[0] * m[j] + c[1] * m[3 + j] + c[2] * m[6 + j];
        // A positive minor radius turns the arc into an ellipse with rho as its major radius. The
        // sweep refuses ellipses, so this branch serves a refusal case.
        if (minor > 0) return add(GCO_CONIC, create_conic(CONIC_ELLIPSE, v, 0.0, rho, minor, a0, a1, m));
        return add(GCO_CONIC, create_conic(CONIC_ARC, v, rho, a0, a1, m));
    }
    // A pcurve of local (x, y, w) poles and stored knots.
    int pcurve_xy(int degree, const std::vector<double>& xyw, const std::vector<double>& knots)
    {
        std::vector<double> g;
        int rational = 0;
        // The input comes in triples, so 15 numbers make 5 poles.
        for (size_t i = 0; i < xyw.size(); i += 3) {
            const double l[3] = {xyw[i], xyw[i + 1], 0};
            double q[3];
            place.point(l, q);
            // The weight is stored next to the placed coordinates, which are not multiplied by it.
            g.insert(g.end(), {q[0], q[1], q[2], xyw[i + 2]});
            // One weight other than 1 is enough to mark the whole curve rational.
            rational |= xyw[i + 2] != 1.0;
        }
        const double origin[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
        return add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, degree, (int)xyw.size() / 3, g.data(), knots.data(), origin,
                                             0, ext, 0, rational, 0, 0, 0));
    }
    // Turns nested lists of curve ids into the linked structures that def expects. Call it once
    // for each model, since the pointer lists are appended to and never cleared.
    void contour(const std::vector<std::vector<std::vector<int32_t>>>& s)
    {
        solids = s;
        size_t total = 0;
        for (auto& so : solids) total += so.size();
        // Sized once for the total before any address is taken; growing it inside the loop could
        // move the elements that dom_ptrs already refers to.
        doms.resize(total);
        size_t k = 0;
        for (auto& so : solids) {
            dom_ptrs.emplace_back();
            for (auto& d : so) {
                // The id list is borrowed from solids, which is why the argument was copied into a
                // member first.
                doms[k] = cont_dom{(int32_t)d.size(), d.data(), nullptr, nullptr};
                dom_ptrs.back().push_back(&doms[k++]);
            }
        }
        // The last value is option1. It starts as 1 for a closed contour, and tests with an open
        // profile set it to 0 afterwards.
        for (auto& d : dom_ptrs) sols.push_back(cont_sol{(int32_t)d.size(), d.data(), 1});
        // A separate pass, because push_back on sols may move its elements while it is still
        // growing.
        for (auto& s2 : sols) sol_ptrs.push_back(&s2);
        def.nsolids = (int32_t)sols.size();
        def.solids = sol_ptrs.data();
    }
    // Angles are in radians, and a1 below a0 sweeps backwards.
    int build(double a0, double a1, ArrayHolder& out)
    {
        rec.param1 = a0;
        rec.param2 = a1;
        return build_psol(&out.items, &out.count);
    }
};

// Rectangle [x0, x1] x [y0, y1] as four strings, counter-clockwise.
std::vector<int32_t> rectangle(SweepRevModel& m, double x0, double x1, double y0, double y1)
{
    // Elements of a braced list are evaluated left to right, so the four strings enter the block
    // in the order in which they follow each other round the rectangle.
    return {m.string_xy({x0, y0, x1, y0}), m.string_xy({x1, y0, x1, y1}), m.string_xy({x1, y1, x0, y1}),
            m.string_xy({x0, y1, x0, y0})};
}

struct RevCase {
    const char* name;
    std::function<std::vector<int32_t>(SweepRevModel&)> contour;
    double a0, a1;
    int count;
    double area_moment;  // integral of |x| over the contour: the volume per radian
    int genus;
};

TEST(RotationalSweep, ClosedContoursByPappus)
{
    const double rect = 0.5 * (9.0 - 4.0);  // [2, 3] x [0, 1]: integral of x dA = (9 - 4) / 2
    const double disc = pi * 4.0;           // unit disc about x = 4
    const double full = 2 * pi;
    // The counts depend on the number n of contour curves: 14n + 1 for a full turn, 17n + 5 for
    // more than half a turn and 10n + 5 up to and including half. The rectangle with n = 4 gives
    // 57, 73 and 45, and two arcs give 29, 39 and 25.
    const std::vector<RevCase> cases = {
        {"rectangle, full turn", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, 0.3, 0.3 + full, 57,
         rect, 1},
        {"rectangle, just under a full turn", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, 0.0,
         full - .0099, 57, rect, 1},
        {"rectangle, three quarters", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, 0.2,
         0.2 + 1.5 * pi, 73, rect, 0},
        {"rectangle, exactly half a turn", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, -0.5, pi - 0.5,
         45, rect, 0},
        {"rectangle, a quarter", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, 0.0, pi / 2, 45, rect, 0},
        {"rectangle on the negative side", [](SweepRevModel& m) { return rectangle(m, -3, -2, 0, 1); }, 0.0, 1.0, 45,
         rect, 0},
        {"rectangle swept backwards, a quarter", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); }, pi / 2,
         0.0, 45, rect, 0},
        {"rectangle swept backwards, three quarters", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); },
         0.2 + 1.5 * pi, 0.2, 73, rect, 0},
        {"rectangle swept backwards, a full turn", [](SweepRevModel& m) { return rectangle(m, 2, 3, 0, 1); },
         0.3 + full, 0.3, 57, rect, 1},
        {"circle of two arcs, full turn", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.arc_xy(4, 0, 1, 0, pi), m.arc_xy(4, 0, 1, pi, 2 * pi)};
         }, 0.0, full, 29, disc, 1},
        {"circle of two arcs, two thirds", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.arc_xy(4, 0, 1, 0, pi), m.arc_xy(4, 0, 1, pi, 2 * pi)};
         }, 0.0, 4 * pi / 3, 39, disc, 0},
        {"circle of two rational pcurves", [](SweepRevModel& m) {
             // Each half circle joins two quarter arcs: degree 2, 5 poles and 6 stored knots, two
             // fewer than the usual 5 + 2 + 1 = 8.
             return std::vector<int32_t>{
                 m.pcurve_xy(2, {5, 0, 1, 5, 1, r2, 4, 1, 1, 3, 1, r2, 3, 0, 1}, {0, 0, 1, 1, 2, 2}),
                 m.pcurve_xy(2, {3, 0, 1, 3, -1, r2, 4, -1, 1, 5, -1, r2, 5, 0, 1}, {0, 0, 1, 1, 2, 2})};
         }, 0.0, 1.0, 25, disc, 0},
        {"half disc: a string and one arc", [](SweepRevModel& m) {
             // Half the disc has area pi / 2 with its centroid at x = 4, which gives the 2 pi
             // below.
             return std::vector<int32_t>{m.string_xy({3, 0, 5, 0}), m.arc_xy(4, 0, 1, 0, pi)};
         }, 0.0, full, 29, 2 * pi, 1},
    };
    for (const Place* p : {&identity, &general})
        for (const RevCase& c : cases) {
            SCOPED_TRACE(c.name);
            SweepRevModel m(*p);
            m.contour({{c.contour(m)}});
            ArrayHolder out;
            ASSERT_EQ(m.build(c.a0, c.a1, out), 0);
            EXPECT_EQ(out.count, c.count);
            EXPECT_EQ(out.items[0].he_id, 30);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, c.genus, 10.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            const double sweep = std::fabs(c.a1 - c.a0);
            // A sweep within .01 of a full turn is closed into a ring, so the case that stops
            // .0099 short must have the volume of the whole turn.
            const double angle = std::fabs(sweep - full) < .01 ? full : sweep;
            EXPECT_NEAR(vol, angle * c.area_moment, 1e-8 * angle * c.area_moment);
        }
}

struct PartialCase {
    const char* name;
    std::function<std::vector<int32_t>(SweepRevModel&)> profile;
    double sweep;
    int count;
    double full_volume;  // over a full turn
};

TEST(RotationalSweep, OpenProfilesByPappus)
{
    // For a full turn of n curves the count is 14n - 3 when both ends lie on the axis, and each
    // end off the axis adds 7: the sphere has 11, the cone 18, the cylinder 25. In partial turns
    // an end off the axis counts like one more curve. With k such curves the count is 10k + 5 up
    // to half a turn and 17k + 2 beyond, so the single line with k = 3 gives 35 and 53.
    const std::vector<PartialCase> cases = {
        {"half circle between two poles, a full turn: a sphere", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.arc_xy(0, 0, 2, -pi / 2, pi / 2)};
         }, 2 * pi, 11, 32 * pi / 3},
        {"line parallel to the axis, a full turn: a cylinder", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 3})};
         }, 2 * pi, 25, 12 * pi},
        {"line to the axis, a full turn: a cone", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 0, 3})};
         }, 2 * pi, 18, 4 * pi},
        {"line ending .24 from the axis is snapped onto it", [](SweepRevModel& m) {
             // The expected volume is that of the exact cone, 4 pi, so the end at x = 0.24 must
             // really be moved to the axis and not merely be tolerated.
             return std::vector<int32_t>{m.string_xy({2, 0, 0.24, 3})};
         }, 2 * pi, 18, 4 * pi},
        {"from the axis to the axis through two corners, a full turn", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({0, 0, 2, 0}), m.string_xy({2, 0, 2, 1}), m.string_xy({2, 1, 0, 1})};
         }, 2 * pi, 3 * 14 - 3, 4 * pi},
        {"cylinder then frustum, a full turn", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 1}), m.string_xy({2, 1, 1, 2})};
         }, 2 * pi, 2 * 14 + 14 - 3, 4 * pi + 7 * pi / 3},
        {"line parallel to the axis, a quarter", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 3})};
         }, pi / 2, 35, 12 * pi},
        {"line parallel to the axis, three quarters", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 3})};
         }, 1.5 * pi, 53, 12 * pi},
        {"line parallel to the axis, exactly a half turn", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 3})};
         }, pi, 35, 12 * pi},
        {"line on the negative side", [](SweepRevModel& m) {
             // Runs downwards because the axis now lies on the other side; an upward line here
             // would make the closed outline clockwise.
             return std::vector<int32_t>{m.string_xy({-2, 3, -2, 0})};
         }, 1.0, 35, 12 * pi},
        {"half circle between poles, a quarter sphere", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.arc_xy(0, 0, 2, -pi / 2, pi / 2)};
         }, pi / 2, 15, 32 * pi / 3},
        {"half circle between poles, a quarter sphere swept backwards", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.arc_xy(0, 0, 2, -pi / 2, pi / 2)};
         }, -pi / 2, 15, 32 * pi / 3},
        {"line parallel to the axis, a full turn swept backwards", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 3})};
         }, -2 * pi, 25, 12 * pi},
        {"two curves between poles, three quarters", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({0, 0, 2, 0}), m.string_xy({2, 0, 0, 3})};
         }, 1.5 * pi, 36, 4 * pi},
        {"cylinder then frustum, two thirds", [](SweepRevModel& m) {
             return std::vector<int32_t>{m.string_xy({2, 0, 2, 1}), m.string_xy({2, 1, 1, 2})};
         }, 4 * pi / 3, 17 * 4 + 2, 4 * pi + 7 * pi / 3},
    };
    for (const Place* p : {&identity, &general})
        for (const PartialCase& c : cases) {
            SCOPED_TRACE(c.name);
            SweepRevModel m(*p);
            const std::vector<int32_t> ids = c.profile(m);
            m.contour({{ids}});
            // Must follow contour(), which sets the flag to 1. def reaches this element by
            // pointer, so the change is seen by the build.
            m.sols[0].option1 = 0;
            ArrayHolder out;
            ASSERT_EQ(m.build(0.4, 0.4 + c.sweep, out), 0);
            EXPECT_EQ(out.count, c.count);
            // The profile is closed against the axis, so even a full turn leaves no hole and the
            // genus stays 0.
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            // full_volume belongs to 2 pi, so it is scaled by the size of the sweep: a quarter of
            // the cylinder's 12 pi is 3 pi, whichever way it turns.
            const double want = c.full_volume * std::fabs(c.sweep) / (2 * pi);
            EXPECT_NEAR(vol, want, 1e-8 * want);
        }
}

// The corners of the solid's vertices, in array order.
static std::vector<double> vertex_points(const ArrayHolder& out)
{
    std::vector<double> points;
    for (int i = 0; i < out.count; ++i)
        if (out.items[i].header && out.items[i].header->type == GCO_VERTEX && out.items[i].data) {
            const double* o = static_cast<const vertex*>(out.items[i].data)->org;
            points.insert(points.end(), o, o + 3);
        }
    return points;
}

TEST(RotationalSweep, SweepBackwardsCoversTheSameAnglesAsTheSweepForwards)
{
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open profile" : "closed contour");
        ArrayHolder forward, backward;
        for (ArrayHolder* out : {&forward, &backward}) {
            // Each direction gets a fresh model, so nothing the first build may write into its
            // curves can affect the second.
            SweepRevModel m(general);
            m.contour({{open ? std::vector<int32_t>{m.string_xy({2, 0, 2, 3})} : rectangle(m, 2, 3, 0, 1)}});
            if (open) m.sols[0].option1 = 0;
            ASSERT_EQ(out == &forward ? m.build(0.3, 1.4, *out) : m.build(1.4, 0.3, *out), 0);
        }
        // The points are compared slot by slot, so the backward sweep must produce the same
        // vertices in the same order, not just the same shape.
        const std::vector<double> a = vertex_points(forward), b = vertex_points(backward);
        ASSERT_EQ(a.size(), b.size());
        // Two empty lists would agree and prove nothing.
        ASSERT_FALSE(a.empty());
        for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
    }
}

TEST(RotationalSweep, SnappedProfileEndIsWrittenIntoTheCallersCurve)
{
    SweepRevModel m(general);
    const int line = m.string_xy({2, 0, 0.24, 3});
    m.contour({{{line}}});
    m.sols[0].option1 = 0;
    ArrayHolder out;
    ASSERT_EQ(m.build(0.0, 2 * pi, out), 0);
    // Reads the input string, not the result. The local end (0.24, 3) must have become (0, 3)
    // there, so another build from this model would start from the snapped curve.
    const string* st = static_cast<string*>(m.block[line].data);
    double want[3];
    const double l[3] = {0, 3, 0};
    m.place.point(l, want);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(st->sections[0].points[1][k], want[k], 1e-12);
}

TEST(RotationalSweep, SeveralContourSolidsOneBlockAfterAnother)
{
    SweepRevModel m(general);
    const auto first = rectangle(m, 2, 3, 0, 1);
    const auto hole = rectangle(m, 6, 7, 0, 1);
    const auto outer = rectangle(m, 5, 8, -1, 2);
    const auto second = rectangle(m, 10, 12, 0, 1);
    // Three contour solids, of which the middle one has two domains: an outer rectangle and a
    // hole. It is skipped with a message, while the other two are built into one array.
    m.contour({{first}, {outer, hole}, {second}});
    ProgressCapture capture;
    ArrayHolder out;
    ASSERT_EQ(m.build(0.0, 2 * pi, out), 0);
    EXPECT_NE(capture.text().find("Rotational sweep contour solid 1 with 2 domains skipped\n"), std::string::npos);
    ASSERT_EQ(out.count, 2 * 57);
    EXPECT_EQ(out.items[0].he_id, 30);
    EXPECT_EQ(out.items[57].header->type, GCO_BREP_CLOSED);
    // The ids are 30 for contour solid 0 and 32 for contour solid 2, so the skipped one leaves a
    // gap at 31.
    EXPECT_EQ(out.items[57].he_id, 32);
    const brep* b = static_cast<brep*>(out.items[57].data);
    // Ids within the second solid are shifted by the 57 slots of the first, so 59 is its own slot
    // 2.
    EXPECT_EQ(b->faceid[0], 59);
    // An id below 57 would tie an edge of the second solid to the curves, vertices or faces of the
    // first.
    for (int i = 58; i < 114; ++i) {
        if (out.items[i].header->type != GCO_EDGE) continue;
        const edge* e = static_cast<edge*>(out.items[i].data);
        EXPECT_GE(e->curvid, 57);
        EXPECT_GE(e->vertid[0], 57);
        EXPECT_GE(e->faceid[1], 57);
    }
}

struct RevRefusal {
    const char* name;
    std::function<void(SweepRevModel&)> setup;
    // End angle of the sweep, which starts at 0 in these cases, so this is also the signed sweep.
    double a1;
    const char* message;
};

TEST(RotationalSweep, RefusedContours)
{
    // The limits mirror the accepted cases: .0099 short of a full turn is built, .0101 beyond it
    // is refused. The printed angle is a magnitude, 6.283185 + 0.0101 = 6.293285, for the backward
    // sweep too.
    const std::vector<RevRefusal> cases = {
        {"ellipse in the contour", [](SweepRevModel& m) {
             m.contour({{{m.string_xy({3, 0, 5, 0}), m.arc_xy(4, 0, 1, 0, pi, 0.5)}}});
         }, 1.0, "Unsupported srev generator type 2\n"},
        {"clockwise contour", [](SweepRevModel& m) {
             m.contour({{{m.string_xy({2, 0, 2, 1, 3, 1, 3, 0, 2, 0})}}});
         }, 1.0, "Rotational sweep contour runs clockwise about its plane normal\n"},
        {"no contour solid", [](SweepRevModel& m) { m.contour({}); }, 1.0,
         "Rotational sweep without contour solids\n"},
        {"only a contour with a hole", [](SweepRevModel& m) {
             const auto outer = rectangle(m, 5, 8, -1, 2);
             const auto hole = rectangle(m, 6, 7, 0, 1);
             m.contour({{outer, hole}});
         }, 1.0, "Rotational sweep without a usable contour solid\n"},
        {"a domain without curves", [](SweepRevModel& m) { m.contour({{{}}}); }, 1.0,
         "Rotational sweep contour solid 0 without curves\n"},
        {"zero sweep", [](SweepRevModel& m) { m.contour({{rectangle(m, 2, 3, 0, 1)}}); }, 0.0,
         "Rotational sweep angle 0.000000 is not positive\n"},
        {"sweep backwards just over a full turn", [](SweepRevModel& m) { m.contour({{rectangle(m, 2, 3, 0, 1)}}); },
         -(2 * pi + .0101), "Rotational sweep angle 6.293285 is more than a full turn\n"},
        {"sweep just over a full turn", [](SweepRevModel& m) { m.contour({{rectangle(m, 2, 3, 0, 1)}}); },
         2 * pi + .0101, "Rotational sweep angle 6.293285 is more than a full turn\n"},
        {"open profile swept many turns", [](SweepRevModel& m) {
             // Only the end of the message is matched, which leaves the printed form of this huge
             // angle open.
             m.contour({{{m.string_xy({2, 0, 2, 3})}}});
             m.sols[0].option1 = 0;
         }, 3.4e10, "is more than a full turn\n"},
        {"axis off the contour plane", [](SweepRevModel& m) {
             m.contour({{rectangle(m, 2, 3, 0, 1)}});
             // The local z axis is the normal of the contour plane, so the contour cannot be
             // turned about it as a radial profile.
             const double z[3] = {0, 0, 1};
             m.place.vec(z, m.rec.point2);
         }, 1.0, "Rotational sweep axis or contour plane is not usable\n"},
        {"open profile of zero sweep", [](SweepRevModel& m) {
             m.contour({{{m.string_xy({0, 0, 2, 0, 2, 1, 0, 1})}}});
             m.sols[0].option1 = 0;
         }, 0.0, "Rotational sweep angle 0.000000 is not positive\n"},
        {"open profile running clockwise", [](SweepRevModel& m) {
             m.contour({{{m.string_xy({2, 3, 2, 0})}}});
             m.sols[0].option1 = 0;
         }, 2 * pi, "Rotational sweep contour runs clockwise about its plane normal\n"},
    };
    for (const RevRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        SweepRevModel m(general);
        c.setup(m);
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(m.build(0.0, c.a1, out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << capture.text();
    }
}

TEST(RotationalSweep, AllocationFailuresReleaseEverything)
{
    // One angle for each way of building: a full turn, more than half a turn and less than half.
    for (double sweep : {2 * pi, 1.5 * pi, 1.0}) {
        SweepRevModel m(general);
        m.contour({{{m.string_xy({3, 0, 5, 0}), m.arc_xy(4, 0, 1, 0, pi)}}});
        EXPECT_GT(prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(0.0, sweep, out); }, 8000),
                  30);
        // The open profile goes through the same sweep because it is closed against the axis
        // instead of by its own curves. Its end at x = 0 already lies on the axis, and option1 is
        // cleared once before the repeated builds.
        SweepRevModel open(general);
        open.contour({{{open.string_xy({2, 0, 2, 1}), open.string_xy({2, 1, 0, 2})}}});
        open.sols[0].option1 = 0;
        EXPECT_GT(
            prim_build_allocation_failures([&](ArrayHolder& out) { return open.build(0.0, sweep, out); }, 8000), 30);
    }
}

}  // namespace
