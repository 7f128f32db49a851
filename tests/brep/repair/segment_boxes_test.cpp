// The segment box engine against closed forms: piece counts by curve type, crossing and
// parallel straight pieces, approaches beyond a piece's end, and pieces that keep their result.
#include "brep/repair/segment_boxes.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(segment_box_list* l) const { free_edge_segment_boxes(&l); }
};
using ListPtr = std::unique_ptr<segment_box_list, ListDeleter>;

struct CurveDeleter {
    int type;
    void operator()(void* c) const { free_record(type, c); }
};
using CurvePtr = std::unique_ptr<void, CurveDeleter>;

CurvePtr line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return CurvePtr(make_string({x0, y0, z0, x1, y1, z1}), CurveDeleter{GCO_STRING});
}

ListPtr boxes(void* curve, int type)
{
    segment_box_list* l = nullptr;
    EXPECT_EQ(build_edge_segment_boxes(curve, type, &l), 0);
    return ListPtr(l);
}

// Every result on the pieces of the list and their children.
void collect_results(const segment_box_list* l, std::vector<const segment_result*>& out)
{
    if (l == nullptr) return;
    for (int i = 0; i < l->count; ++i) {
        if (l->pieces[i].result) out.push_back(l->pieces[i].result);
        collect_results(l->pieces[i].children, out);
    }
}

} // namespace

TEST(SegmentBoxes, PieceCountsByCurveType)
{
    const double o[3] = {0, 0, 0};
    CurvePtr circle(make_arc(o, 2, 0, TWO_PI), CurveDeleter{GCO_CONIC});
    CurvePtr quarter(make_arc(o, 2, 0, PI / 2), CurveDeleter{GCO_CONIC});
    CurvePtr polyline(make_string({0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0}), CurveDeleter{GCO_STRING});
    EXPECT_EQ(boxes(circle.get(), GCO_CONIC)->count, 7);
    EXPECT_EQ(boxes(quarter.get(), GCO_CONIC)->count, 2);
    ListPtr l = boxes(polyline.get(), GCO_STRING);
    ASSERT_EQ(l->count, 4);
    // A straight piece's box is its chord's.
    const double want[6] = {1, 0, 0, 1, 1, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(l->pieces[1].box[k], want[k]);
    segment_box_list* none = nullptr;
    EXPECT_EQ(build_edge_segment_boxes(circle.get(), 4, &none), -1);
    EXPECT_EQ(none, nullptr);
}

TEST(SegmentBoxes, LongPcurveIsCutCoarser)
{
    // A pcurve whose sample cache holds 1000 breaks along a polyline of 10 mm: eight pieces per
    // millimetre give b = 80, steps of 999 / 80 = 12 breaks, 84 pieces.
    UnitsScope mm(1.0);
    CurvePtr c(make_nurbs(1, {0, 0, 0, 1, 10, 0, 0, 1}, {0, 1}, 0), CurveDeleter{GCO_PCURVE});
    pcurve* pc = (pcurve*)c.get();
    const int n = 1000;
    pc->aux = (pcurve_aux*)std::calloc(1, sizeof(pcurve_aux));
    pc->aux->nsamples = n;
    pc->aux->params = (double*)std::calloc(n, sizeof(double));
    pc->aux->samples = (double*)std::calloc(6 * n, sizeof(double));
    for (int i = 0; i < n; ++i) {
        pc->aux->params[i] = i / (n - 1.0);
        pc->aux->samples[6 * i] = 10.0 * i / (n - 1.0);
        pc->aux->samples[6 * i + 3] = 10;
    }
    ListPtr l = boxes(pc, GCO_PCURVE);
    ASSERT_EQ(l->count, 84);
    EXPECT_EQ(l->pieces[0].t1, pc->aux->params[12]);
    EXPECT_EQ(l->pieces[83].t1, 1.0);
}

TEST(SegmentBoxes, StraightPiecesCrossingAndParallel)
{
    const double tol = .01, whole[2] = {0, 1};
    struct Case {
        const char* name;
        double bx0, by0, bx1, by1;   // B in the plane z = 0; A runs from (-1, 0) to (1, 0)
        int kind;                   // 0 no result
        double width, ax, bx;       // the result's width and the x of its points
    };
    const Case cases[] = {
        {"crossing at x = .3", .3, -1, .3, 1, 1, 0, .3, .3},
        {"crossing at x = -.537", -.537, -1, -.537, 1, 1, 0, -.537, -.537},
        {"parallel at half the tolerance", -1, .005, 1, .005, 2, .005, -1, -1},
        {"parallel at twice the tolerance", -1, .02, 1, .02, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CurvePtr a = line(-1, 0, 0, 1, 0, 0), b = line(k.bx0, k.by0, 0, k.bx1, k.by1, 0);
        ListPtr la = boxes(a.get(), GCO_STRING), lb = boxes(b.get(), GCO_STRING);
        ASSERT_EQ(intersect_segment_box_lists(la.get(), lb.get(), whole, whole, tol), 0);
        std::vector<const segment_result*> found;
        collect_results(la.get(), found);
        if (k.kind == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_FALSE(found.empty());
        const segment_result* r = found[0];
        EXPECT_EQ(r->kind, k.kind);
        EXPECT_EQ(r->reported, -1);
        EXPECT_NEAR(r->width, k.width, 1e-9);
        EXPECT_NEAR(r->point_a[0], k.ax, 1e-7);
        EXPECT_NEAR(r->point_a[1], 0, 1e-12);
        EXPECT_NEAR(r->point_b[0], k.bx, 1e-7);
        EXPECT_NEAR(r->point_b[1], k.by0 == k.by1 ? k.by0 : 0, 1e-7);
        if (k.kind == 1) {
            EXPECT_EQ(found.size(), 1u);
        }
    }
}

TEST(SegmentBoxes, ApproachBeyondThePieceEnd)
{
    // Piece a from (0, 0) to (1, 0); B is a short vertical piece beyond a's end at x = 1 + gap.
    // The feet of both ends lie ahead: kind 3 when the end is within the tolerance.
    const double tol = .01, whole[2] = {0, 1};
    struct Case {
        const char* name;
        double gap;
        int kind;
    };
    const Case cases[] = {{"end within the tolerance", .004, 3}, {"end beyond the tolerance", .03, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CurvePtr a = line(0, 0, 0, 1, 0, 0), b = line(1 + k.gap, -.5, 0, 1 + k.gap, .5, 0);
        ListPtr la = boxes(a.get(), GCO_STRING), lb = boxes(b.get(), GCO_STRING);
        ASSERT_EQ(subdivide_segment_box(la.get(), 0), 0);
        ASSERT_EQ(subdivide_segment_box(lb.get(), 0), 0);
        double ta = 0, tb = 0, pa[3], pb[3], w = 0;
        int kind = -1;
        ASSERT_EQ(intersect_segment_boxes(la->pieces[0].children, 4, lb->pieces[0].children, 2, whole, whole, tol, &ta,
                                          &tb, pa, pb, &w, &kind),
                  0);
        EXPECT_EQ(kind, k.kind);
        if (k.kind == 3) {
            EXPECT_NEAR(ta, 1, 1e-12);
            EXPECT_NEAR(w, k.gap, 1e-9);
        }
    }
}

TEST(SegmentBoxes, APieceWithAResultIsNotComparedAgain)
{
    const double tol = .01, whole[2] = {0, 1};
    CurvePtr a = line(-1, 0, 0, 1, 0, 0), b = line(.3, -1, 0, .3, 1, 0), c = line(.31, -1, 0, .31, 1, 0);
    ListPtr la = boxes(a.get(), GCO_STRING), lb = boxes(b.get(), GCO_STRING), lc = boxes(c.get(), GCO_STRING);
    ASSERT_EQ(intersect_segment_box_lists(la.get(), lb.get(), whole, whole, tol), 0);
    std::vector<const segment_result*> first;
    collect_results(la.get(), first);
    ASSERT_EQ(first.size(), 1u);
    const segment_result kept = *first[0];
    // C crosses A .01 further on, inside the same child piece: that piece keeps B's result.
    ASSERT_EQ(intersect_segment_box_lists(la.get(), lc.get(), whole, whole, tol), 0);
    std::vector<const segment_result*> second;
    collect_results(la.get(), second);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->point_b[0], kept.point_b[0]);
    EXPECT_EQ(second[0]->t_a, kept.t_a);
}

TEST(SegmentBoxes, MayApproach)
{
    // Two parallel pieces side by side may approach; a piece wholly ahead of the other's end
    // tangents, and the other wholly behind its own, may not.
    CurvePtr a = line(0, 0, 0, 1, 0, 0), side = line(0, 1, 0, 1, 1, 0), ahead = line(3, 1, 0, 4, 1, 0);
    ListPtr la = boxes(a.get(), GCO_STRING), ls = boxes(side.get(), GCO_STRING), lh = boxes(ahead.get(), GCO_STRING);
    EXPECT_EQ(segment_boxes_may_approach(la.get(), 0, ls.get(), 0), 1);
    EXPECT_EQ(segment_boxes_may_approach(la.get(), 0, lh.get(), 0), 0);
}

TEST(SegmentBoxes, PcurvesCrossingAndApproaching)
{
    // A: the straight NURBS from (-1, 0) to (1, 0); B: a quadratic through (.3, -1), (.3, 0), (.3, 1)
    // crossing it at (.3, 0); C: the parabola y = .005 + .995 x^2, whose lowest point lies .005
    // above A at x = 0.
    const double tol = .01;
    CurvePtr a(make_nurbs(1, {-1, 0, 0, 1, 1, 0, 0, 1}, {0, 1}, 0), CurveDeleter{GCO_PCURVE});
    CurvePtr b(make_nurbs(2, {.3, -1, 0, 1, .3, 0, 0, 1, .3, 1, 0, 1}, {0, 0, 1, 1}, 0), CurveDeleter{GCO_PCURVE});
    CurvePtr c(make_nurbs(2, {-1, 1, 0, 1, 0, -.99, 0, 1, 1, 1, 0, 1}, {0, 0, 1, 1}, 0), CurveDeleter{GCO_PCURVE});
    const double whole[2] = {0, 1};
    {
        ListPtr la = boxes(a.get(), GCO_PCURVE), lb = boxes(b.get(), GCO_PCURVE);
        ASSERT_EQ(intersect_segment_box_lists(la.get(), lb.get(), whole, whole, tol), 0);
        std::vector<const segment_result*> found;
        collect_results(la.get(), found);
        // Pieces that meet at the crossing each keep it (the face level reports it once).
        ASSERT_FALSE(found.empty());
        for (const segment_result* r : found) {
            EXPECT_EQ(r->kind, 1);
            EXPECT_NEAR(r->point_a[0], .3, 1e-7);
            EXPECT_NEAR(r->point_b[1], 0, 1e-7);
        }
    }
    {
        ListPtr la = boxes(a.get(), GCO_PCURVE), lc = boxes(c.get(), GCO_PCURVE);
        ASSERT_EQ(intersect_segment_box_lists(la.get(), lc.get(), whole, whole, tol), 0);
        std::vector<const segment_result*> found;
        collect_results(la.get(), found);
        ASSERT_FALSE(found.empty());
        double narrowest = 1;
        for (const segment_result* r : found) {
            EXPECT_EQ(r->kind, 2);
            narrowest = std::min(narrowest, r->width);
        }
        EXPECT_NEAR(narrowest, .005, 1e-5);
    }
}
