/*
 * Checks the solids made from plane contours: prisms swept between two end planes and pyramids
 * raised from a base loop to an apex. SweepModel owns the curves and the chain of contour
 * structures that the prism record points to; its tests add curves, call contour, then sweep, and
 * only then alter single fields before build. PyramidModel borrows the same block and curve makers
 * but appends a record of its own for each build. Results are judged by slot numbers,
 * closed_solid_fault and closed-form volumes, refusals by -1, an empty result and the captured
 * message. Two tests call the splitting and projecting helpers directly.
 */
#include "prim/contour_pieces.h"
#include "prim/linear_sweep_brep.h"
#include "prim/psol_dispatch.h"
#include "prim/pyramid_brep.h"

#include "geom/eval/base/curve_eval.h"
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
#include <cstring>
#include <memory>
#include <vector>

namespace {

const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0), r6 = 1.0 / std::sqrt(6.0);


// The caller's block with the contour curves, and a prism record over them.
struct SweepModel : PrimBlock {
    Place place;
    // These containers form a chain of raw pointers: rec to def, def to sol_ptrs, those to sols,
    // then sol_doms, doms and the id lists in dom_ids. The model must outlive a build, and a copy
    // of it would still point into the original.
    std::vector<std::vector<int32_t>> dom_ids;
    std::vector<cont_dom> doms;
    std::vector<std::vector<cont_dom*>> sol_doms;
    std::vector<cont_sol> sols;
    std::vector<cont_sol*> sol_ptrs;
    cont_def def{};
    plswp rec{};

    explicit SweepModel(const Place& p) : PrimBlock(PSOL_PRISM, &rec, 5), place(p) { header.layer = 2; }
    // A string through local (x, y) points of the contour plane z = 0.
    int string_2d(const std::vector<double>& xy) { return add_plane_string(*this, place, xy); }
    // Takes x, y pairs in the contour plane and gives each pole weight 1. The knot vector must
    // hold poles + degree - 1 values, for example five for four poles of degree 2.
    int pcurve_2d(int degree, const std::vector<double>& xy, const std::vector<double>& knots)
    {
        std::vector<double> pts;
        for (size_t i = 0; i < xy.size(); i += 2) {
            const double l[3] = {xy[i], xy[i + 1], 0};
            double g[3];
            place.point(l, g);
            pts.insert(pts.end(), g, g + 3);
            pts.push_back(1.0);
        }
        // The curve's range runs from the first knot to the last, so the whole curve is used.
        const double origin[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
        return add(GCO_PCURVE, create_pcurve(PCURVE_NURBS, degree, (int)xy.size() / 2, pts.data(), knots.data(), origin,
                                             0, ext, 0, 0, 0, 0, 1));
    }
    // Contour solids as lists of domains as lists of curve ids.
    void contour(const std::vector<std::vector<std::vector<int32_t>>>& solids)
    {
        // Each container is filled completely before addresses into it are taken, since growing it
        // later would move its elements. The lists are appended to and never cleared, so contour
        // is to be called once per model.
        for (auto& s : solids)
            for (auto& d : s) dom_ids.push_back(d);
        doms.resize(dom_ids.size());
        size_t k = 0;
        for (auto& s : solids) {
            sol_doms.emplace_back();
            // k runs on through the domains of successive solids, while j starts again for each
            // solid.
            for (size_t j = 0; j < s.size(); ++j, ++k) {
                doms[k] = cont_dom{(int32_t)dom_ids[k].size(), dom_ids[k].data(), nullptr, nullptr};
                sol_doms.back().push_back(&doms[k]);
            }
        }
        for (auto& d : sol_doms) sols.push_back(cont_sol{(int32_t)d.size(), d.data(), 1});
        for (auto& s : sols) sol_ptrs.push_back(&s);
        def.nsolids = (int32_t)sols.size();
        def.solids = sol_ptrs.data();
        // The contour plane is the local plane z = 0, with its normal along local +z.
        frame(0, def.matrix);
        rec.contour = &def;
    }
    // Frame of the plane z = h, optionally tilted: u = (1, 0, slope) normalised.
    void frame(double h, double* out, double slope = 0.0, double flip = 1.0) const
    {
        // Writes nine numbers: the origin, then u, then v. The plane is z = h + slope * x, and the
        // z component of u x v has the sign of flip, so flip = -1 turns the normal round without
        // moving the plane.
        const double o[3] = {0, 0, h};
        const double l = std::sqrt(1 + slope * slope);
        const double u[3] = {1 / l, 0, slope / l}, v[3] = {0, flip, 0};
        place.point(o, out);
        place.vec(u, out + 3);
        place.vec(v, out + 6);
    }
    // Sets both ways of bounding the sweep so that they agree: the distances d1 and d2, and level
    // planes at d times the vector's z. Mode 1 sweeps by distance and mode 0 between the planes. A
    // test that wants another plane must overwrite the matrix after this call.
    void sweep(const double* local_v, int mode, double d1, double d2)
    {
        place.vec(local_v, rec.vector);
        rec.option1 = mode;
        rec.param1 = d1;
        rec.param2 = d2;
        const double z[3] = {0, 0, 1};
        // With the vector (0, 0, -1) and d2 = 3 the second plane lies at z = -3. Its normal still
        // points along +z, whichever way the sweep runs.
        double h1 = d1 * local_v[2], h2 = d2 * local_v[2];
        (void)z;
        frame(h1, rec.matrix1);
        frame(h2, rec.matrix2);
    }
    int build(ArrayHolder& out)
    {
        return build_psol(&out.items, &out.count);
    }
};

// Closed square of side a with one string of five points, counter-clockwise.
std::vector<double> square(double a) { return {0, 0, a, 0, a, a, 0, a, 0, 0}; }

TEST(LinearSweep, SquareOfFourLinesByDistance)
{
    for (const Place* p : {&identity, &general}) {
        SweepModel m(*p);
        const int a = m.string_2d({0, 0, 2, 0}), b = m.string_2d({2, 0, 2, 2}), c = m.string_2d({2, 2, 0, 2}),
                  d = m.string_2d({0, 2, 0, 0});
        m.contour({{{a, b, c, d}}});
        const double v[3] = {0, 0, 1};
        m.sweep(v, 1, 0.0, 10.0);
        ArrayHolder out;
        ASSERT_EQ(m.build(out), 0);
        // A prism over n pieces takes 10n + 5 slots, here 10 * 4 + 5.
        ASSERT_EQ(out.count, 45);
        EXPECT_EQ(out.items[0].he_id, 0);
        EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
        const face* cap = static_cast<face*>(out.items[2].data);
        // Edge 13 is in both lists: the cap and the first side share one edge entity. Edges 21 and
        // 22 are the uprights of that side and 17 is its edge on the other cap.
        const int32_t want_cap[4] = {13, 14, 15, 16}, want_side[4] = {13, 22, 17, 21};
        const face* side = static_cast<face*>(out.items[6].data);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(cap->edgeptr[i], want_cap[i]);
            EXPECT_EQ(side->edgeptr[i], want_side[i]);
        }
        // Surfaces and faces alternate, so the side surfaces are at slots 5, 7, 9 and 11, each
        // followed by its face.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out.items[5 + 2 * k].header->type, GCO_TCYLINDER);
        double vol, area;
        solid_volume_area(out.items, out.count, &vol, &area);
        EXPECT_NEAR(vol, 40.0, 40e-9);
        // Two caps of 2 * 2 and four sides of 2 * 10 give 8 + 80.
        EXPECT_NEAR(area, 8.0 + 80.0, 88e-9);
    }
}

// One sweep and its expected result. The slope counts only in mode 0, and the hole flag is looked
// at only when pcurve is false.
struct SweepCase {
    const char* name;
    int mode;
    double d1, d2;
    double slope;     // tilt of the end plane (plane-bounded)
    bool hole;
    bool pcurve;
    // 10 slots for each contour piece and 5 more: 45 for the square, 75 with the three pieces of
    // the hole, 35 for the parabola cap.
    int slots;
    // Under a tilted plane the volume is the area times the height at the centroid. For the square
    // with hole that is 16 * (5 + 0.5 * 2) - 2 * (5 + 0.5 * 5/3) = 96 - 11.67 = 84.33. The
    // parabola cap has its centroid at x = 0, so its tilt adds nothing.
    double volume;    // closed form
};

TEST(LinearSweep, ContoursWithHolesAndPcurves)
{
    // Outer: the square [0, 4]^2 as one five-point string (4 pieces); hole: the triangle
    // (1, 1), (1, 3), (3, 1) clockwise (3 pieces); pcurve contour: the parabola cap
    // y = 1 - x^2 as a two-span quadratic back to (-1, 0) and the base line (3 pieces).
    const SweepCase cases[] = {
        {"square by distance", 1, 1.0, 4.0, 0, false, false, 45, 16 * 3},
        {"square with hole by distance", 1, -2.0, 3.0, 0, true, false, 75, (16 - 2) * 5},
        {"square with hole between planes", 0, 0, 5.0, 0.5, true, false, 75, 16 * (5 + 0.5 * 2) - 2 * (5 + 0.5 * 5.0 / 3)},
        {"parabola by distance", 1, 0.0, 2.0, 0, false, true, 35, 4.0 / 3 * 2},
        {"parabola between planes", 0, 0, 2.0, 0.25, false, true, 35, 4.0 / 3 * 2 + 0.0},
    };
    for (const Place* p : {&identity, &general}) {
        for (const SweepCase& c : cases) {
            SCOPED_TRACE(c.name);
            SweepModel m(*p);
            if (c.pcurve) {
                const int line = m.string_2d({-1, 0, 1, 0});
                // The spans meet at t = 0.5, midway between the two inner poles, which is the top
                // (0, 1). The arc runs from right to left, so with the base line it closes a
                // counter-clockwise loop.
                const int arc = m.pcurve_2d(2, {1, 0, 0.5, 1, -0.5, 1, -1, 0}, {0, 0, 0.5, 1, 1});
                m.contour({{{line, arc}}});
            } else if (c.hole) {
                const int outer = m.string_2d(square(4));
                const int hole = m.string_2d({1, 1, 1, 3, 3, 1, 1, 1});
                m.contour({{{outer}, {hole}}});
            } else {
                m.contour({{{m.string_2d(square(4))}}});
            }
            const double v[3] = {0, 0, 1};
            m.sweep(v, c.mode, c.d1, c.d2);
            // Has to follow sweep, which has just written a level plane into matrix2.
            if (c.mode == 0) m.frame(c.d2, m.rec.matrix2, c.slope);
            ArrayHolder out;
            ASSERT_EQ(m.build(out), 0);
            ASSERT_EQ(out.count, c.slots);
            // The hole goes right through the solid, so the check is given 1 instead of 0.
            EXPECT_EQ(closed_solid_fault(out.items, out.count, c.hole ? 1 : 0, 10.0), "");
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            EXPECT_NEAR(vol, c.volume, 1e-9 * c.volume);
        }
    }
}

// Sweeping against the contour normal makes the builder rewrite the caller's record: the two
// planes change places and the mode becomes 0, while vector and distances stay.
TEST(LinearSweep, SweepAgainstContourNormalExchangesPlanes)
{
    SweepModel m(general);
    m.contour({{{m.string_2d(square(2))}}});
    const double v[3] = {0, 0, -1};
    m.sweep(v, 1, 0.0, 3.0);  // planes at z = 0 and z = -3
    // Copied before the build, because the build itself changes m.rec.
    const plswp before = m.rec;
    ArrayHolder out;
    ASSERT_EQ(m.build(out), 0);
    EXPECT_EQ(m.rec.option1, 0);
    EXPECT_EQ(std::memcmp(m.rec.matrix1, before.matrix2, sizeof before.matrix1), 0);
    EXPECT_EQ(std::memcmp(m.rec.matrix2, before.matrix1, sizeof before.matrix2), 0);
    EXPECT_EQ(std::memcmp(m.rec.vector, before.vector, sizeof before.vector), 0);
    EXPECT_EQ(m.rec.param1, before.param1);
    EXPECT_EQ(m.rec.param2, before.param2);
    // The sides come out as general surfaces here, not as the GCO_TCYLINDER entities of a sweep
    // along the normal.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out.items[5 + 2 * k].header->type, GCO_PSURFACE);
    EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
    double vol, area;
    solid_volume_area(out.items, out.count, &vol, &area);
    EXPECT_NEAR(vol, 12.0, 12e-9);
    // A second build from the changed record changes nothing more.
    const plswp after = m.rec;
    ArrayHolder again;
    ASSERT_EQ(m.build(again), 0);
    EXPECT_EQ(std::memcmp(&after, &m.rec, sizeof after), 0);
}

TEST(LinearSweep, TwoContourSolidsOneAfterAnother)
{
    SweepModel m(general);
    const int a = m.string_2d(square(1));
    // A triangle, so the second solid has three pieces and takes 35 slots after the 45 of the
    // first.
    const int b = m.string_2d({3, 0, 5, 0, 5, 1, 3, 0});
    m.contour({{{a}}, {{b}}});
    const double v[3] = {0, 0, 1};
    m.sweep(v, 1, 0.0, 2.0);
    ArrayHolder out;
    ASSERT_EQ(m.build(out), 0);
    ASSERT_EQ(out.count, 10 * 4 + 10 * 3 + 10);
    EXPECT_EQ(out.items[45].header->type, GCO_BREP_CLOSED);
    const brep* second = static_cast<brep*>(out.items[45].data);
    // Ids stored in the second solid count from the start of the whole array, not from the solid's
    // own first slot, so none may be below 45.
    for (int k = 0; k < second->nfaces[0]; ++k) {
        EXPECT_GE(second->faceid[k], 45);
        const face* f = static_cast<face*>(out.items[second->faceid[k]].data);
        EXPECT_EQ(f->solid, 45);
        // Faces 0 and 1 are the caps, which have only three edges here. The four-edge check is
        // therefore limited to the sides, from k = 2 on.
        for (int i = 0; i < 4 && k >= 2; ++i) EXPECT_GE(f->edgeptr[i], 45);
    }
}

TEST(LinearSweep, RefusedInput)
{
    // The number in what selects one change to an otherwise valid model, so each message can be
    // tied to a single cause.
    struct Row {
        const char* name;
        int what;
        const char* message;
    } rows[] = {
        {"conic contour", 0, "Error - unsupported curve for split contour - type 2\n"},
        {"sweep parallel to plane", 1, "Error in linear sweep - sweep vector is parallel to plane\n"},
        {"planes off the distances", 2, "Error in linear sweep - end plane does not match the sweep distances\n"},
        {"end plane facing inwards", 3, "Error in linear sweep - end plane normal not along the sweep\n"},
        {"no contour solids", 4, "Error in linear sweep - no contour solids\n"},
        {"zero sweep", 5, "Error in linear sweep - sweep of zero length\n"},
        {"clockwise outer loop", 6, "Error in linear sweep - contour loop 1 runs the wrong way\n"},
        {"counter-clockwise hole", 7, "Error in linear sweep - contour loop 2 runs the wrong way\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SweepModel m(general);
        if (r.what == 0) {
            // A full circle of radius 1 is a sound closed loop, so the curve's type is the only
            // ground for refusing it.
            const double c[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            const int arc = m.add(GCO_CONIC, create_conic(CONIC_ARC, c, 1.0, 0.0, 6.283185307179586, orient));
            m.contour({{{arc}}});
        } else if (r.what == 6) {
            m.contour({{{m.string_2d({0, 0, 0, 2, 2, 2, 2, 0, 0, 0})}}});
        } else if (r.what == 7) {
            // The hole runs (1, 1), (3, 1), (1, 3), the same way round as the outer square, where
            // a hole has to run the opposite way.
            m.contour({{{m.string_2d(square(4))}, {m.string_2d({1, 1, 3, 1, 1, 3, 1, 1})}}});
        } else {
            m.contour({{{m.string_2d(square(2))}}});
        }
        const double v[3] = {0, 0, 1};
        m.sweep(v, 1, 0.0, 2.0);
        if (r.what == 1) {
            // Switches to plane bounds and turns the vector along local x, which lies in the
            // contour plane, so the sweep would never leave it.
            m.rec.option1 = 0;
            const double side[3] = {1, 0, 0};
            m.place.vec(side, m.rec.vector);
        }
        // The distances still say 2 while the plane is put at z = 3.
        if (r.what == 2) m.frame(3.0, m.rec.matrix2);
        if (r.what == 3) m.frame(2.0, m.rec.matrix2, 0.0, -1.0);
        if (r.what == 4) m.def.nsolids = 0;
        // Both distances are now 0. The end plane stays at z = 2, yet the message expected is the
        // one about the length.
        if (r.what == 5) m.rec.param2 = 0.0;
        // Taken after the changes above, so the comparison below sees only what the build does.
        const plswp before = m.rec;
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(m.build(out), -1);
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(r.message), std::string::npos) << capture.text();
        // A refused build must leave the caller's record byte for byte as it was; rows 2 and 3 are
        // not compared.
        if (r.what != 3 && r.what != 2) {
            EXPECT_EQ(std::memcmp(&before, &m.rec, sizeof before), 0);
        }
    }
}

TEST(ContourPieces, PiecesOfStringsAndPcurves)
{
    SweepModel m(general);
    const int five = m.string_2d({0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
    const int cubic = m.pcurve_2d(3, {0, 0, 1, 1, 2, -1, 3, 1, 4, 0}, {0, 0, 0, 0.5, 1, 1, 1});
    // The knots give three spans, 0 to 0.5, one of 1e-9 and the rest up to 1; the middle one
    // yields no piece.
    const int tiny = m.pcurve_2d(3, {0, 0, 1, 1, 2, -1, 3, 1, 4, 0, 5, 1}, {0, 0, 0, 0.5, 0.5 + 1e-9, 1, 1, 1});
    const int32_t ids[3] = {five, cubic, tiny};
    int n = 0, per[3] = {};
    pcurve** pieces = nullptr;
    ASSERT_EQ(split_contour_curves(3, ids, m.block.data(), &n, per, &pieces), 0);
    EXPECT_EQ(n, 4 + 2 + 2);
    EXPECT_EQ(per[0], 4);
    EXPECT_EQ(per[1], 2);
    EXPECT_EQ(per[2], 2);  // the span of 1e-9 gives none
    // Each span of the cubic becomes a curve of its own with knots running from 0 to 1, whatever
    // part of the old range it covered. Pieces follow the order of the ids, so the cubic's two
    // stand at 4 and 5, after the string's four.
    const double want_knots[6] = {0, 0, 0, 1, 1, 1};
    for (int k = 4; k < 6; ++k) {
        EXPECT_EQ(pieces[k]->degree, 3);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(pieces[k]->knots[i], want_knots[i]);
    }
    // The pieces belong to the caller, who frees them with the same count that the split returned.
    free_contour_pieces(&pieces, n);
}

TEST(ContourPieces, PointsMoveAlongTheVectorOntoThePlane)
{
    const double o[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, r2, r2}, dir[3] = {0, 0, 1};
    // Two points of three coordinates each, overwritten in place by the call.
    double pts[6] = {1, 2, 3, 5, -1, 7};
    ASSERT_EQ(project_points_along_vector(pts, 2, dir, o, u, v), 0);
    EXPECT_EQ(pts[2], 3.0);  // already on the plane
    EXPECT_NEAR(pts[5], 0.0, 1e-14);  // the plane z = y + 1 at y = -1
    ProgressCapture capture;
    // Passing u twice leaves the plane without a normal.
    EXPECT_EQ(project_points_along_vector(pts, 2, dir, o, u, u), -1);
    // The x axis is the plane's own u direction, so moving along it never reaches the plane.
    const double along[3] = {1, 0, 0};
    EXPECT_EQ(project_points_along_vector(pts, 2, along, o, u, v), -1);
    // The whole text is compared, so each of the two failures must report exactly one line, in
    // this order.
    EXPECT_EQ(capture.text(),
              "Error in linear sweep - plane is not defined\nError in linear sweep - sweep vector is parallel to plane\n");
}

TEST(LinearSweep, AllocationFailuresReleaseEverything)
{
    SweepModel m(general);
    const int outer = m.string_2d(square(4));
    const int hole = m.string_2d({1, 1, 1, 3, 3, 1, 1, 1});
    m.contour({{{outer}, {hole}}});
    const double v[3] = {0, 0, 1};
    m.sweep(v, 0, 0.0, 2.0);
    const int failures = prim_build_allocation_failures([&](ArrayHolder& out) { return m.build(out); }, 4000);
    // 75 is the slot count of this solid with its 4 + 3 pieces, so there must be more failures
    // than slots.
    EXPECT_GT(failures, 75);
}

// A pyramid record over curves of the model's block, base in the local plane z = 0.
struct PyramidModel {
    // Supplies the block, the placement and the curve makers; its own prism record is not built
    // here.
    SweepModel m;
    std::vector<int32_t> ids;
    prmd rec{};
    psol record{};
    entity_header header{};
    gco_data entry{};
    explicit PyramidModel(const Place& p) : m(p) {}
    int build(const std::vector<int32_t>& curves, const double* local_apex, ArrayHolder& out)
    {
        // Kept in the member because rec.curves points at these ids while the build runs.
        ids = curves;
        rec.ncurves = (int32_t)ids.size();
        rec.curves = ids.data();
        m.frame(0.0, rec.matrix);
        m.place.point(local_apex, rec.apex);
        record.type = GCO_PSOL;
        record.prim_type = PSOL_PYRAMID;
        record.sub = &rec;
        header.type = GCO_PSOL;
        header.layer = 1;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        entry.he_id = 9;
        entry.header = &header;
        entry.data = &record;
        // The record goes behind the curves, whose ids are indices and stay valid. Adding it can
        // move the block's storage, so the data pointer is taken only afterwards.
        m.block.push_back(entry);
        const int id = (int)m.block.size() - 1;
        const int rc = create_psol_brep(m.block.data(), id, &out.items, &out.count);
        // The entry points at members of this object, so it is cleared and removed whether the
        // build succeeded or not. The block is then as before, and build can be called again.
        m.block.back() = gco_data{};
        m.block.pop_back();
        return rc;
    }
};

TEST(Pyramid, ClosedSolidsWithClosedFormVolume)
{
    // The apex is in local coordinates. n is the number of base curves, and area that of the base,
    // 4/3 for the parabola cap.
    struct Row {
        const char* name;
        int base;  // 0 four lines, 1 one five-point string, 2 line and two-span parabola, 3 trimmed line
        double apex[3];
        int n;
        double area;
    } rows[] = {
        {"four lines, apex above", 0, {0.5, 0.5, 1}, 4, 1.0},
        {"four lines, apex below", 0, {0.5, 0.5, -1}, 4, 1.0},
        {"four lines, apex off-centre", 0, {3, -2, 2.5}, 4, 1.0},
        {"one closed string", 1, {0.2, 0.7, 3}, 1, 1.0},
        {"parabola base, apex above", 2, {0, 0.5, 2}, 2, 4.0 / 3},
        {"parabola base, apex below", 2, {1, 0, -1.5}, 2, 4.0 / 3},
    };
    for (const Place* p : {&identity, &general})
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            PyramidModel pm(*p);
            std::vector<int32_t> curves;
            if (r.base == 0)
                curves = {pm.m.string_2d({0, 0, 1, 0}), pm.m.string_2d({1, 0, 1, 1}), pm.m.string_2d({1, 1, 0, 1}),
                          pm.m.string_2d({0, 1, 0, 0})};
            else if (r.base == 1)
                curves = {pm.m.string_2d(square(1))};
            else
                curves = {pm.m.string_2d({-1, 0, 1, 0}), pm.m.pcurve_2d(2, {1, 0, 0.5, 1, -0.5, 1, -1, 0}, {0, 0, 0.5, 1, 1})};
            ArrayHolder out;
            ASSERT_EQ(pm.build(curves, r.apex, out), 0);
            // 7 slots for each base curve and 4 more: 32 for four lines, 11 for one string, 18 for
            // line and parabola.
            ASSERT_EQ(out.count, 7 * r.n + 4);
            EXPECT_EQ(out.items[0].he_id, 0);
            EXPECT_EQ(closed_solid_fault(out.items, out.count, 0, 10.0), "");
            // With the apex below the base plane the senses of the base face and of the sides are
            // both reversed, so that the faces still point outwards.
            const int s = r.apex[2] < 0 ? -1 : 1;
            EXPECT_EQ(static_cast<face*>(out.items[2].data)->dirn, -s);
            for (int c = 0; c < r.n; ++c) EXPECT_EQ(static_cast<face*>(out.items[2 * c + 4].data)->dirn, s);
            double vol, area;
            solid_volume_area(out.items, out.count, &vol, &area);
            // A third of base area times height. Moving the apex sideways changes nothing: the
            // off-centre row gives 1 * 2.5 / 3.
            const double want = r.area * std::fabs(r.apex[2]) / 3;
            EXPECT_NEAR(vol, want, 1e-9 * want);
        }
}

TEST(Pyramid, SquareBaseLayout)
{
    PyramidModel pm(identity);
    const double apex[3] = {0.5, 0.5, 1};
    ArrayHolder out;
    ASSERT_EQ(pm.build({pm.m.string_2d({0, 0, 1, 0}), pm.m.string_2d({1, 0, 1, 1}), pm.m.string_2d({1, 1, 0, 1}),
                        pm.m.string_2d({0, 1, 0, 0})},
                       apex, out),
              0);
    ASSERT_EQ(out.count, 32);
    const face* side = static_cast<face*>(out.items[4].data);
    // The side runs along base edge 11, up edge 16 and back down edge 15, hence the -1. The 0 in
    // third place is where the side shrinks to the apex and has no edge.
    const int32_t want[4] = {11, 16, 0, 15}, senses[4] = {1, 1, 1, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(side->edgeptr[i], want[i]);
        EXPECT_EQ(side->direction[i], senses[i]);
    }
    // Slot 27 is the apex, where four sloping edges meet; a corner of the base has only three.
    EXPECT_EQ(static_cast<vertex*>(out.items[27].data)->ncurves, 4);
}

TEST(Pyramid, RefusedBases)
{
    struct Row {
        const char* name;
        int what;
        const char* message;
    } rows[] = {
        {"conic base curve", 0, "Unsupported curve type 2 for pyramid\n"},
        {"apex in the base plane", 1, "Pyramid apex lies in its base plane\n"},
        {"clockwise base loop", 2, "Pyramid base loop does not run counter-clockwise about its plane normal\n"},
        {"string of two sections", 3, "Pyramid base string needs one section of two or more points\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PyramidModel pm(general);
        std::vector<int32_t> curves;
        double apex[3] = {0.5, 0.5, 2};
        if (r.what == 0) {
            const double c[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            curves = {pm.m.add(GCO_CONIC, create_conic(CONIC_ARC, c, 1.0, 0.0, 6.283185307179586, orient))};
        } else if (r.what == 2) {
            curves = {pm.m.string_2d({0, 0, 0, 1, 1, 1, 1, 0, 0, 0})};
        } else if (r.what == 3) {
            // Two sections of two points each; the second starts at pts + 3, the point where the
            // first ends.
            const double pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            curves = {pm.m.add(GCO_STRING, create_string(STRING_OP_ARRAY, 2, pts, STRING_OP_ARRAY, 2, pts + 3,
                                                         STRING_OP_END))};
        } else {
            curves = {pm.m.string_2d(square(1))};
        }
        if (r.what == 1) apex[2] = 0.0;
        // The base curves of the caller's block stay as they were.
        std::vector<std::vector<double>> before;
        // Samples both ends of each base curve before the build, so that a change made to the
        // caller's curves while refusing them would show.
        for (int32_t id : curves) {
            double ends[2][3];
            const double t[2] = {0.0, 1.0};
            eval_gco_curve(pm.m.block.data(), id, 2, t, 1, &ends[0][0]);
            before.emplace_back(&ends[0][0], &ends[0][0] + 6);
        }
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(pm.build(curves, apex, out), -1);
        // The values must match exactly, not within a tolerance. The conic row is left out of this
        // comparison.
        for (size_t i = 0; i < curves.size() && r.what != 0; ++i) {
            double ends[2][3];
            const double t[2] = {0.0, 1.0};
            eval_gco_curve(pm.m.block.data(), curves[i], 2, t, 1, &ends[0][0]);
            EXPECT_EQ(std::vector<double>(&ends[0][0], &ends[0][0] + 6), before[i]);
        }
        EXPECT_EQ(out.items, nullptr);
        EXPECT_NE(capture.text().find(r.message), std::string::npos) << capture.text();
    }
}

TEST(Pyramid, AllocationFailuresReleaseEverything)
{
    PyramidModel pm(general);
    std::vector<int32_t> curves = {pm.m.string_2d({-1, 0, 1, 0}),
                                   pm.m.pcurve_2d(2, {1, 0, 0.5, 1, -0.5, 1, -1, 0}, {0, 0, 0.5, 1, 1})};
    const double apex[3] = {0, 0.3, 2};
    // Each try appends and removes its own pyramid record, so the block has the same size at the
    // start of every one.
    const int failures = prim_build_allocation_failures([&](ArrayHolder& out) { return pm.build(curves, apex, out); }, 4000);
    // 18 is the slot count of a pyramid over two base curves, 7 * 2 + 4.
    EXPECT_GT(failures, 18);
}

}  // namespace
