#include "prim/offset_psurface.h"
#include "prim/psol_references.h"
#include "prim/offset_solid_brep.h"

#include "geom/eval/base/surface_eval.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "prim_fixture.h"
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

const double pi = 4.0 * std::atan(1.0);

struct OffsetModel : PrimBlock {
    pofst rec{};
    OffsetModel() : PrimBlock(PSOL_OFFSET, &rec, 14) {}
    int build(int sheet, double d1, double d2, ArrayHolder& out)
    {
        rec.option1 = sheet;
        rec.param1 = d1;
        rec.param2 = d2;
        return build_psol(&out.items, &out.count);
    }
};

// Bezier-patch knots of np patches of degree deg over 0 .. np (stored form).
std::vector<double> patch_knots(int np, int deg)
{
    std::vector<double> k;
    for (int b = 0; b <= np; ++b)
        for (int m = 0; m < deg; ++m) k.push_back(b);
    return k;
}

// A w x h rectangle of the placement's plane z = 0 as nu x nv poles of degrees du, dv.
psurface* plane_sheet(const Place& pl, double w, double h, int du, int dv, int nu, int nv)
{
    std::vector<double> poles;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double l[3] = {w * i / (nu - 1), h * j / (nv - 1), 0};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], 1.0});
        }
    const std::vector<double> ku = patch_knots((nu - 1) / du, du), kv = patch_knots((nv - 1) / dv, dv);
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, du, dv, nu, nv, poles.data(), 0.0, ku.data(), kv.data(), origin, 0, 0, 0,
                           0, 0, 0, 1);
}

// A cylinder patch of radius r about the local z axis from angle 0 over np arcs of angle
// step (exact rational quadratics) and length len; the arcs run along u, or along v when
// along_v is set.
psurface* cylinder_sheet(const Place& pl, double r, int np, double step, double len, bool along_v)
{
    const int na = 2 * np + 1;
    const double wm = std::cos(step / 2);
    std::vector<double> poles;
    const int nu = along_v ? 2 : na, nv = along_v ? na : 2;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const int a = along_v ? j : i, h = along_v ? i : j;
            const double ang = a * step / 2, rr = a % 2 ? r / wm : r;
            const double l[3] = {rr * std::cos(ang), rr * std::sin(ang), h * len};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], a % 2 ? wm : 1.0});
        }
    const std::vector<double> ka = patch_knots(np, 2), kl = {0, 1};
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, along_v ? 1 : 2, along_v ? 2 : 1, nu, nv, poles.data(), 0.0,
                           along_v ? kl.data() : ka.data(), along_v ? ka.data() : kl.data(), origin, 0, 0, 1, 0, 0, 0,
                           0);
}

// Distance of a model point from the placement's local z axis.
double axis_distance(const Place& pl, const double* g)
{
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = g[k] - pl.o[k];
    double along = 0;
    for (int k = 0; k < 3; ++k) along += d[k] * pl.e[2][k];
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (d[k] - along * pl.e[2][k]) * (d[k] - along * pl.e[2][k]);
    return std::sqrt(s);
}

TEST(OffsetPrimitive, PlaneSheetsBecomeSlabsOfAreaTimesThickness)
{
    struct Case {
        int du, dv, nu, nv, slots;
        double d1, d2;
    };
    // Single bicubic patch (45 slots); 2 x 3 patches of degree (1, 2); distances with a zero
    // first, of opposite signs, and both tiny.
    const Case cases[] = {{3, 3, 4, 4, 45, 0.0, 0.5}, {3, 3, 4, 4, 45, -0.25, 0.75}, {1, 2, 3, 7, 14 * 6 + 14 * 2 + 14 * 3 + 3, -1.0, 2.0},
                          {1, 2, 3, 7, 14 * 6 + 14 * 2 + 14 * 3 + 3, 0.5, 0.0004 + 0.5}, {2, 1, 5, 2, 14 * 2 + 14 * 2 + 14 + 3, 0.0002, 0.0009}};
    const double w = 3.0, h = 2.0;
    for (const Place* p : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.du << " " << c.dv << " " << c.d1 << " " << c.d2);
            OffsetModel m;
            const int s = m.add(GCO_PSURFACE, plane_sheet(*p, w, h, c.du, c.dv, c.nu, c.nv));
            const char state = m.block[s].header->state;
            ArrayHolder out;
            ASSERT_EQ(m.build(s, c.d1, c.d2, out), 0);
            ASSERT_EQ(out.count, c.slots);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 5.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            // A distance below .001 stands for the sheet itself.
            // (a second distance below .001 too only when the first is not).
            const double t1 = std::fabs(c.d1) < .001 ? 0.0 : c.d1;
            const double t2 = std::fabs(c.d1) >= .001 && std::fabs(c.d2) < .001 ? 0.0 : c.d2;
            EXPECT_NEAR(vol, w * h * (t2 - t1), 1e-9);
            EXPECT_EQ(m.block[s].header->state, state);
        }
}

TEST(OffsetPrimitive, CylinderSheetsBecomeShellSectors)
{
    const double r = 2.0, len = 3.0;
    struct Case {
        int np;
        double step;
        bool along_v, closed;
        double d1, d2;
    };
    // Quarter turn in two arcs; full turns closed in u and in v (where the normal points at
    // the axis, so that a positive distance shrinks the radius).
    const Case cases[] = {{2, pi / 4, false, false, 0.0, 0.5},   {2, pi / 4, false, false, -0.5, 0.25},
                          {8, pi / 4, false, true, -0.25, 0.25}, {8, pi / 4, true, true, 0.0, 0.4},
                          {12, pi / 6, false, true, 0.1, 0.3}};
    for (const Place* p : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.np << " " << c.along_v << " " << c.d1 << " " << c.d2);
            OffsetModel m;
            const int s = m.add(GCO_PSURFACE, cylinder_sheet(*p, r, c.np, c.step, len, c.along_v));
            ArrayHolder out;
            ASSERT_EQ(m.build(s, c.d1, c.d2, out), 0);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, c.closed ? 1 : 0, 5.0), "");
            const double sgn = c.along_v ? -1.0 : 1.0, r1 = r + sgn * c.d1, r2 = r + sgn * c.d2;
            const double a = c.np * c.step;
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            const double want = a / 2 * std::fabs(r2 * r2 - r1 * r1) * len;
            // Each offset surface lies within 1e-3 of its radius (a loose bound: the offsets of
            // these rational arcs are exact but for the seams' 1e-5 sample inset); a sheet at
            // distance 0 is exact.
            const double dev1 = std::fabs(c.d1) < .001 ? 0.0 : 1e-3 * r1, dev2 = 1e-3 * r2;
            EXPECT_NEAR(vol, want, a * len * (r1 * dev1 + r2 * dev2));
            // Vertices are interpolation points: exactly at their offset radius.
            for (int k = 0; k < out.count; ++k)
                if (out.items[k].header->type == GCO_VERTEX) {
                    const double d = axis_distance(*p, static_cast<vertex*>(out.items[k].data)->org);
                    EXPECT_TRUE(std::fabs(d - r1) < 1e-9 || std::fabs(d - r2) < 1e-9) << d;
                }
        }
}

TEST(OffsetPrimitive, OffsetSurfaceLiesAtItsDistanceInsideThePatches)
{
    // Quarter cylinder in two arcs: the offset is the rational arc of radius r + d but for the
    // second patch's sample inset of 1e-5 of its span, well below 1e-6 of the radius.
    const double r = 2.0, d = 0.5;
    psurface* base = cylinder_sheet(identity, r, 2, pi / 4, 1.0, false);
    psurface* off = nullptr;
    ASSERT_EQ(offset_psurface_by_distance(base, d, &off), 0);
    double worst = 0;
    for (int i = 0; i <= 20; ++i) {
        const double uv[2] = {2.0 * i / 20, 0.5};
        double pt[3];
        ASSERT_EQ(eval_psurface_points(off, 1, uv, pt), 0);
        worst = std::max(worst, std::fabs(std::hypot(pt[0], pt[1]) - (r + d)));
    }
    EXPECT_LT(worst, 1e-6 * (r + d));
    free_psurface(&off);
    free_psurface(&base);
}

TEST(OffsetPrimitive, UnreadableSheetsAreRefused)
{
    {
        // A plane entity is no sheet of an offset solid.
        OffsetModel m;
        const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        const int s = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, o, u, v));
        ProgressCapture cap;
        ArrayHolder out;
        EXPECT_EQ(m.build(s, 0.0, 1.0, out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_EQ(cap.text(), "Error - cannot create offset solid from type 22\n");
    }
    {
        // A cubic whose interior knot is simple is no set of Bezier patches: refused, and the
        // sheet stands as an entity of its own.
        std::vector<double> poles;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) poles.insert(poles.end(), {double(i), double(j), 0.0, 1.0});
        const double ku[7] = {0, 0, 0, 1, 2, 2, 2}, kv[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0};
        OffsetModel m;
        const int s = m.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, 3, 3, 5, 4, poles.data(), 0.0, ku, kv, origin,
                                                          0, 0, 0, 0, 0, 0, 0));
        ProgressCapture cap;
        ArrayHolder out;
        EXPECT_EQ(m.build(s, 0.0, 1.0, out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_EQ(m.block[s].header->state, 'n');
        EXPECT_EQ(cap.text(), "Error - offset surface primitive base is not made of Bezier patches\nSurface gco id " +
                                  std::to_string(s) + "\n");
    }
}

TEST(OffsetPrimitive, AllocationFailuresGiveNoArray)
{
    OffsetModel m;
    const int s = m.add(GCO_PSURFACE, plane_sheet(general, 2.0, 1.0, 2, 1, 5, 2));
    EXPECT_GT(prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(s, -0.5, 0.5, out); }, 4000), 20);
}

}  // namespace

namespace {

// Loops of straight uv lines through corner lists; a corner list entry with a midpoint
// (joint) gives one degree-1 curve of three poles whose middle knot is a joint.
struct UvLoop {
    std::vector<std::array<double, 2>> corners;
    int joint_after = -1;  // corner whose outgoing side has a joint in its middle
};

face* uv_face(int surfid, const std::vector<UvLoop>& loops)
{
    std::vector<int32_t> sizes, edges, senses;
    std::vector<pcurve*> uv;
    int id = 1;
    for (const UvLoop& l : loops) {
        const size_t m = l.corners.size();
        for (size_t k = 0; k < m; ++k) {
            const auto& a = l.corners[k];
            const auto& b = l.corners[(k + 1) % m];
            if ((int)k == l.joint_after) {
                const double pts[12] = {a[0], a[1], 0, 1, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0, 1, b[0], b[1], 0, 1};
                const double knots[3] = {0, 1, 2}, origin[3] = {0, 0, 0}, ext[2] = {0, 2};
                uv.push_back(create_pcurve(PCURVE_NURBS, 1, 3, pts, knots, origin, 0, ext, 0, 0, 0, 0, 1));
            } else {
                uv.push_back(create_uv_boundary_line(a[0], a[1], b[0], b[1], 0, 1));
            }
            edges.push_back(id++);
            senses.push_back(1);
        }
        sizes.push_back((int32_t)m);
    }
    return create_prim_face(-1, surfid, (int)loops.size(), sizes.data(), edges.data(), senses.data(), uv.data(), 1);
}

TEST(OffsetPrimitive, FacesBecomeSlabsWithOneWallPerBoundaryPiece)
{
    const UvLoop outer{{{0, 0}, {3, 0}, {3, 2}, {0, 2}}};
    const UvLoop jointed{{{0, 0}, {3, 0}, {3, 2}, {0, 2}}, 0};
    const UvLoop hole{{{1, .5}, {1, 1.5}, {2, 1.5}, {2, .5}}};
    struct Case {
        std::vector<UvLoop> loops;
        int slots, genus;
        double area, d1, d2;
    };
    const Case cases[] = {{{outer}, 45, 0, 6.0, 0.0, 5.0},
                          {{outer}, 45, 0, 6.0, -0.5, 0.25},
                          {{jointed}, 55, 0, 6.0, 0.0, 1.0},
                          {{outer, hole}, 85, 1, 5.0, 0.25, 1.0}};
    for (const Place* p : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.slots << " " << c.d1 << " " << c.d2);
            OffsetModel m;
            double o[3], u[3], v[3], nrm[3];
            const double lo[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
            p->point(lo, o), p->vec(ex, u), p->vec(ey, v), p->vec(ez, nrm);
            const double dd = -(nrm[0] * o[0] + nrm[1] * o[1] + nrm[2] * o[2]);
            const int pl = m.add(GCO_PLANE, create_plane(PLANE_FRAME, nrm[0], nrm[1], nrm[2], dd, o, u, v));
            const int fc = m.add(GCO_FACE, uv_face(pl, c.loops));
            ArrayHolder out;
            ASSERT_EQ(m.build(fc, c.d1, c.d2, out), 0);
            ASSERT_EQ(out.count, c.slots);
            EXPECT_EQ(out.items[1].he_id, pl);
            EXPECT_EQ(out.items[2].he_id, fc);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, c.genus, 5.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            EXPECT_NEAR(vol, c.area * (c.d2 - c.d1), 1e-9);
            // The first offset plane sits at the first distance along the normal.
            const plane* p1 = static_cast<const plane*>(out.items[1].data);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p1->org[k], o[k] + c.d1 * nrm[k], 1e-12);
        }
}

TEST(OffsetPrimitive, PsurfaceFaceBecomesASlab)
{
    OffsetModel m;
    const int s = m.add(GCO_PSURFACE, plane_sheet(general, 3.0, 2.0, 3, 3, 4, 4));
    const int fc = m.add(GCO_FACE, uv_face(s, {UvLoop{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}}));
    ArrayHolder out;
    ASSERT_EQ(m.build(fc, -0.5, 0.5, out), 0);
    ASSERT_EQ(out.count, 45);
    EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 5.0), "");
    double vol, area;
    solid_volume_area(out.items, out.count, &vol, &area);
    EXPECT_NEAR(vol, 6.0, 1e-6);
}

TEST(OffsetPrimitive, FacesOnOtherSurfacesAreRefused)
{
    OffsetModel m;
    const int c = m.add(GCO_PCURVE, create_uv_boundary_line(0, 0, 1, 0, 0, 0));
    const int fc = m.add(GCO_FACE, uv_face(c, {UvLoop{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}}));
    ProgressCapture cap;
    ArrayHolder out;
    EXPECT_EQ(m.build(fc, 0.0, 1.0, out), -1);
    EXPECT_EQ(out.items, nullptr);
    EXPECT_EQ(cap.text(), "Error - cannot create offset solid from face on surface type 6\n");
}

}  // namespace

namespace {

// A face on the plane z = 0 (identity axes) whose loop is given by its uv curves.
struct PlaneFaceModel : OffsetModel {
    int plane_id = 0, face_id = 0;
    explicit PlaneFaceModel(std::vector<pcurve*> uv, std::vector<int32_t> edges)
    {
        const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        plane_id = add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, o, u, v));
        const int32_t sizes[1] = {(int32_t)uv.size()};
        std::vector<int32_t> senses(uv.size(), 1);
        face_id = add(GCO_FACE, create_prim_face(-1, plane_id, 1, sizes, edges.data(), senses.data(), uv.data(), 1));
    }
};

pcurve* uv_polyline(const std::vector<std::array<double, 2>>& p)
{
    std::vector<double> pts, knots;
    for (size_t k = 0; k < p.size(); ++k) {
        pts.insert(pts.end(), {p[k][0], p[k][1], 0, 1});
        knots.push_back((double)k);
    }
    const double origin[3] = {0, 0, 0}, ext[2] = {0, (double)p.size() - 1};
    return create_pcurve(PCURVE_NURBS, 1, (int)p.size(), pts.data(), knots.data(), origin, 0, ext, 0, 0, 0, 0, 1);
}

TEST(OffsetPrimitive, FaceBoundaryPiecesOfNoLengthMakeNoWalls)
{
    // The bottom side has a middle segment .001 long (joints closer than .003): it is dropped,
    // leaving two pieces on that side.
    {
        PlaneFaceModel m({uv_polyline({{0, 0}, {1.5, 0}, {1.501, 0}, {3, 0}}), create_uv_boundary_line(3, 0, 3, 2, 0, 1),
                          create_uv_boundary_line(3, 2, 0, 2, 0, 1), create_uv_boundary_line(0, 2, 0, 0, 0, 1)},
                         {1, 2, 3, 4});
        ArrayHolder out;
        ASSERT_EQ(m.build(m.face_id, 0.0, 1.0, out), 0);
        EXPECT_EQ(out.count, 55);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 5.0), "");
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        EXPECT_NEAR(vol, 6.0, 1e-9);
    }
    // A degenerate edge use (edge id 0) at the loop's end gets no wall: the last counted piece
    // ends at the loop's first vertex.
    {
        PlaneFaceModel m({create_uv_boundary_line(0, 0, 3, 0, 0, 1), create_uv_boundary_line(3, 0, 3, 2, 0, 1),
                          create_uv_boundary_line(3, 2, 0, 2, 0, 1), create_uv_boundary_line(0, 2, 0, 0, 0, 1),
                          create_uv_boundary_line(0, 0, 0, 0, 0, 1)},
                         {1, 2, 3, 4, 0});
        ArrayHolder out;
        ASSERT_EQ(m.build(m.face_id, 0.0, 1.0, out), 0);
        EXPECT_EQ(out.count, 45);
        const edge* last = static_cast<const edge*>(out.items[2 * 4 + 5 + 3].data);
        EXPECT_EQ(last->vertid[1], 8 * 4 + 5);
    }
}

TEST(OffsetPrimitive, FailedOffsetOfAFaceSurfaceLeavesTheFaceStandingAlone)
{
    std::vector<double> poles;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) poles.insert(poles.end(), {double(i), double(j), 0.0, 1.0});
    const double ku[7] = {0, 0, 0, 1, 2, 2, 2}, kv[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0};
    OffsetModel m;
    const int s = m.add(GCO_PSURFACE, create_psurface(PSURFACE_NURBS, 3, 3, 5, 4, poles.data(), 0.0, ku, kv, origin, 0,
                                                      0, 0, 0, 0, 0, 0));
    const int fc = m.add(GCO_FACE, uv_face(s, {UvLoop{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}}));
    ProgressCapture cap;
    ArrayHolder out;
    EXPECT_EQ(m.build(fc, -1.0, 1.0, out), -1);
    EXPECT_EQ(out.items, nullptr);
    EXPECT_EQ(m.block[fc].header->state, 'n');
    EXPECT_EQ(cap.text(), "Error - offset surface primitive base is not made of Bezier patches\nSurface gco id " +
                              std::to_string(fc) + "\n");
}

}  // namespace

namespace {

TEST(OffsetPrimitive, SheetIdsOutsideTheBlockAreRefused)
{
    OffsetModel m;
    m.rec.option1 = 1000;
    m.block.push_back(m.entry);
    gco_block block{m.block.data(), (int32_t)m.block.size(), (int32_t)m.block.size(), 0};
    const int psol_id = (int)m.block.size() - 1;
    ProgressCapture capture;
    ArrayHolder out;
    EXPECT_EQ(create_psol_brep_in_block(&block, psol_id, &out.items, &out.count), -1);
    EXPECT_EQ(capture.text(), "Primitive solid 1 names entity 1000 outside the block\n");
    m.block.back() = gco_data{};
    m.block.pop_back();
}

}  // namespace

namespace {

// The sphere of radius r about the placement's origin over longitudes 0 .. np x step (u, np
// exact rational arcs) and latitudes -45 .. 45 degrees (v, one exact rational arc): the
// tensor product of the two arcs, weights multiplied.
psurface* sphere_zone_sheet(const Place& pl, double r, int np, double step)
{
    const double wl = std::sqrt(0.5), wa = std::cos(step / 2);
    // Meridian poles: distance from the axis, height, weight.
    const double mer[3][3] = {{r * wl, -r * wl, 1}, {r / wl, 0, wl}, {r * wl, r * wl, 1}};
    std::vector<double> poles;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= 2 * np; ++i) {
            const double ang = i * step / 2, rr = i % 2 ? mer[j][0] / wa : mer[j][0];
            const double l[3] = {rr * std::cos(ang), rr * std::sin(ang), mer[j][1]};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], mer[j][2] * (i % 2 ? wa : 1.0)});
        }
    const std::vector<double> ku = patch_knots(np, 2), kv = patch_knots(1, 2);
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, 2, 2, 2 * np + 1, 3, poles.data(), 0.0, ku.data(), kv.data(), origin, 0, 0,
                           1, 0, 0, 0, 0);
}

// A w x h rectangle of the placement's plane z = 0 as one biquadratic patch whose middle
// poles carry weights other than 1 (a rational parameterisation of a flat patch).
psurface* weighted_plane_sheet(const Place& pl, double w, double h)
{
    std::vector<double> poles;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double l[3] = {w * i / 2, h * j / 2, 0};
            double g[3];
            pl.point(l, g);
            poles.insert(poles.end(), {g[0], g[1], g[2], (i == 1 ? 2.5 : 1.0) * (j == 1 ? 0.5 : 1.0)});
        }
    const std::vector<double> k = patch_knots(1, 2);
    const double origin[3] = {0, 0, 0};
    return create_psurface(PSURFACE_NURBS, 2, 2, 3, 3, poles.data(), 0.0, k.data(), k.data(), origin, 0, 0, 1, 0, 0,
                           0, 1);
}

double point_distance(const Place& pl, const double* g)
{
    double s = 0;
    for (int k = 0; k < 3; ++k) s += (g[k] - pl.o[k]) * (g[k] - pl.o[k]);
    return std::sqrt(s);
}

// Offsets of rational patches are the exact rational surfaces: slabs of a single quarter-turn
// cylinder patch, of sphere zones and of a weighted flat patch have the closed-form volume and
// area within 1e-7 relative, and every offset surface lies at its distance inside the patches.
TEST(OffsetPrimitive, RationalPatchesGiveExactShells)
{
    const double r = 2.0, len = 1.5, w = 3.0, h = 2.0;
    enum Kind { CYLINDER, SPHERE, FLAT };
    struct Case {
        Kind kind;
        int np;        // arcs in u
        double d1, d2;
    };
    // A single 90-degree arc (the patch once 3 % short), three 30-degree arcs, sphere zones in
    // one and two longitude arcs, shells on both sides of the sheet, the weighted flat patch.
    const Case cases[] = {{CYLINDER, 1, 0.0, 0.5},  {CYLINDER, 1, -0.5, 0.25}, {CYLINDER, 3, 0.25, 0.75},
                          {SPHERE, 1, 0.0, 0.5},    {SPHERE, 2, -0.4, 0.3},    {SPHERE, 1, 0.2, 0.6},
                          {FLAT, 1, 0.0, 0.5},      {FLAT, 1, -0.3, 0.2}};
    const double quarter = pi / 2, lat = pi / 4, solid_angle = quarter * 2 * std::sin(lat);
    for (const Place* p : {&identity, &general})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.kind << " " << c.np << " " << c.d1 << " " << c.d2);
            auto sheet = [&]() {
                return c.kind == CYLINDER ? cylinder_sheet(*p, r, c.np, quarter / c.np, len, false)
                       : c.kind == SPHERE ? sphere_zone_sheet(*p, r, c.np, quarter / c.np)
                                          : weighted_plane_sheet(*p, w, h);
            };
            OffsetModel m;
            const int s = m.add(GCO_PSURFACE, sheet());
            ArrayHolder out;
            ASSERT_EQ(m.build(s, c.d1, c.d2, out), 0);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 5.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            const double r1 = r + c.d1, r2 = r + c.d2, t = c.d2 - c.d1;
            double want_vol, want_area;
            if (c.kind == CYLINDER) {
                want_vol = quarter / 2 * (r2 * r2 - r1 * r1) * len;
                want_area = quarter * len * (r1 + r2) + quarter * (r2 * r2 - r1 * r1) + 2 * len * t;
            } else if (c.kind == SPHERE) {
                // Two meridian walls (sectors of 90 degrees) and two cone walls at +-45 degrees.
                want_vol = solid_angle * (r2 * r2 * r2 - r1 * r1 * r1) / 3;
                want_area = solid_angle * (r1 * r1 + r2 * r2) + 2 * lat * (r2 * r2 - r1 * r1) +
                            quarter * std::cos(lat) * (r2 * r2 - r1 * r1);
            } else {
                want_vol = w * h * t;
                want_area = 2 * w * h + 2 * (w + h) * t;
            }
            EXPECT_NEAR(vol, want_vol, 1e-7 * want_vol);
            EXPECT_NEAR(area, want_area, 1e-7 * want_area);

            // Each offset surface alone, sampled inside and across its patches.
            for (double d : {c.d1, c.d2}) {
                if (d == 0.0) continue;
                psurface* base = sheet();
                psurface* off = nullptr;
                ASSERT_EQ(offset_psurface_by_distance(base, d, &off), 0);
                double worst = 0;
                for (int i = 0; i <= 16; ++i)
                    for (int j = 0; j <= 8; ++j) {
                        const double uv[2] = {double(c.np) * i / 16, double(j) / 8};
                        double pt[3], b[3];
                        ASSERT_EQ(eval_psurface_points(off, 1, uv, pt), 0);
                        ASSERT_EQ(eval_psurface_points(base, 1, uv, b), 0);
                        const double dev = c.kind == CYLINDER ? axis_distance(*p, pt) - (r + d)
                                           : c.kind == SPHERE ? point_distance(*p, pt) - (r + d)
                                                              : [&] {
                                                                    double n = 0;
                                                                    for (int k = 0; k < 3; ++k) n += (pt[k] - b[k]) * p->e[2][k];
                                                                    return n - d;
                                                                }();
                        worst = std::max(worst, std::fabs(dev));
                    }
                // Exact for one patch; across several, each patch after the first is sampled from
                // 1e-5 of its span past the seam but takes the seam's point as its first, which
                // bends it by about 1e-6 of the radius.
                EXPECT_LT(worst, c.np == 1 ? 1e-9 : 1e-6 * (r + std::fabs(d))) << d;
                free_psurface(&off);
                free_psurface(&base);
            }
        }
}

// Distance 0 on a rational patch gives the base back: same poles and weights.
TEST(OffsetPrimitive, ZeroDistanceKeepsARationalPatch)
{
    psurface* base = sphere_zone_sheet(general, 2.0, 1, pi / 2);
    psurface* off = nullptr;
    ASSERT_EQ(offset_psurface_by_distance(base, 0.0, &off), 0);
    for (int r = 0; r < base->nrows; ++r)
        for (int c = 0; c < base->ncols; ++c) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(off->rows[r][c][k] + off->origin[k], base->rows[r][c][k] + base->origin[k], 1e-12);
            EXPECT_NEAR(off->rows[r][c][3], base->rows[r][c][3], 1e-12);
        }
    free_psurface(&off);
    free_psurface(&base);
}

}  // namespace
