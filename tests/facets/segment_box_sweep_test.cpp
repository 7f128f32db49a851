#include "facets/boundary_crossing_cure.h"
#include "facets/boundary_polygons.h"
#include "facets/segment_box_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Points of the regular star polygon {p/q} on the unit circle: point i at angle 2 pi i q / p.
// For p and q without common divisor it has p (q - 1) crossings, each of two segments.
std::vector<double> sweep_star(int p, int q)
{
    std::vector<double> pts;
    for (int i = 0; i < p; ++i) {
        const double a = 2 * M_PI * i * q / p;
        pts.insert(pts.end(), {std::cos(a), std::sin(a)});
    }
    return pts;
}

// n points round the unit circle, with points `swap` and `swap + 1` exchanged when swap >= 0:
// the chords from swap - 1 and swap then cross once.
std::vector<double> sweep_circle(int n, int swap)
{
    std::vector<double> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        pts.insert(pts.end(), {std::cos(a), std::sin(a)});
    }
    if (swap >= 0) {
        std::swap(pts[2 * swap], pts[2 * swap + 2]);
        std::swap(pts[2 * swap + 1], pts[2 * swap + 3]);
    }
    return pts;
}

std::vector<double> sweep_closed(std::vector<double> pts)
{
    pts.insert(pts.end(), {pts[0], pts[1]});
    return pts;
}

int sweep_polygon_crossings(const std::vector<double>& P, int* first = nullptr, int* second = nullptr)
{
    int a = -1, b = -1, k = -1;
    double x[2];
    const int r = find_polygon_self_intersections(P.data(), int(P.size() / 2), &a, &b, &k, x);
    if (first) *first = a;
    if (second) *second = b;
    return r;
}

}  // namespace

TEST(SegmentBoxSweep, MeetsEveryPairWhoseBoxesOverlap)
{
    // A square's sides: each meets its two neighbours at the corners, never the opposite side.
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    std::set<std::pair<int, int>> met;
    EXPECT_EQ(sweep_overlapping_segments(square.data(), 4, 4, [&](int a, int b) {
                  met.insert({a, b});
                  return true;
              }),
              0);
    EXPECT_EQ(met, (std::set<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
    // Segments with a coordinate that is not finite meet nothing.
    const std::vector<double> bad = {0, 0, 1, NAN, 1, 1, 0, 1};
    met.clear();
    sweep_overlapping_segments(bad.data(), 4, 4, [&](int a, int b) {
        met.insert({a, b});
        return true;
    });
    EXPECT_EQ(met, (std::set<std::pair<int, int>>{{2, 3}}));
    // Every segment of a fan through one point meets every other: the sweep gives up.
    std::vector<double> fan;
    for (int i = 0; i < 4000; ++i) fan.insert(fan.end(), {0, 0, 1, 1.0 + i});
    EXPECT_EQ(sweep_overlapping_segments(fan.data(), int(fan.size() / 2), int(fan.size() / 2), [](int, int) { return true; }),
              -1);
}

TEST(SegmentBoxSweep, PolygonCrossingsOfStarPolygons)
{
    // first_partner: the first segment that segment 0 (from point 0 to point q on the circle)
    // crosses, the first whose ends lie on either side of that chord.
    struct row {
        int p, q, count, first_partner;
    };
    for (const row& r : std::vector<row>{{5, 2, 5, 2}, {7, 2, 7, 3}, {7, 3, 14, 2}, {9, 4, 27, 2}, {11, 5, 44, 2}}) {
        const std::string name = "{" + std::to_string(r.p) + "/" + std::to_string(r.q) + "}";
        EXPECT_EQ(sweep_polygon_crossings(sweep_closed(sweep_star(r.p, r.q))), r.count) << name;
        int a = -5, b = -5;
        EXPECT_EQ(find_loop_crossing(sweep_star(r.p, r.q).data(), r.p, &a, &b), -1) << name;
        EXPECT_EQ(a, 0) << name;
        EXPECT_EQ(b, r.first_partner) << name;
    }
    // More than 100 crossings: the search stops at 100, which is enough to know no single
    // crossing can be cured.
    EXPECT_EQ(sweep_polygon_crossings(sweep_closed(sweep_star(51, 4))), 100);
}

TEST(SegmentBoxSweep, LongBoundariesAreSearchedQuickly)
{
    // A pass over all pairs of these 100000 segments would take a minute.
    const int n = 100000;
    EXPECT_EQ(sweep_polygon_crossings(sweep_closed(sweep_circle(n, -1))), 0);
    int a = -1, b = -1;
    EXPECT_EQ(sweep_polygon_crossings(sweep_closed(sweep_circle(n, 1000)), &a, &b), 1);
    EXPECT_EQ(a, 999);
    EXPECT_EQ(b, 1001);
    EXPECT_EQ(find_loop_crossing(sweep_circle(n, -1).data(), n, &a, &b), 0);
    EXPECT_EQ(find_loop_crossing(sweep_circle(n, n - 2).data(), n, &a, &b), -1);
    EXPECT_EQ(a, n - 3);
    EXPECT_EQ(b, n - 1);
}

TEST(SegmentBoxSweep, HostileBoundaryGivesUpWithoutACure)
{
    // A fan of spikes whose segments all overlap in their boxes and cross nowhere but at the
    // shared apex: the search gives up (-1) rather than test every pair.
    std::vector<double> P;
    for (int i = 0; i < 4000; ++i) P.insert(P.end(), {0, 0, 1, 1 + i * 1e-3, 1, 1 + i * 1e-3 + 5e-4});
    P.insert(P.end(), {0, 0});
    EXPECT_EQ(sweep_polygon_crossings(P), -1);
}
