/*
 * Tests the search for self-crossings in a closed polygon and the cure that removes a small
 * overshoot where two neighbouring boundary uses meet. The fixture makes a plane face in memory
 * with hand-filled edge records, so the cure runs on known points with no facetting before it. The
 * cure edits those records in place, and the test then compares points, counts and end ids. Cured
 * loops are rebuilt as one polygon and given to the crossing search.
 */
#include "facets/boundary_crossing_cure.h"
#include "facets/facet_work_records.h"

#include "brep/validate/brep_face_fixture.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using polyline = std::vector<std::vector<double>>;   // (u, v) per point, in the edge's order

// A square face of four uses whose edge records hold the given side-1 points; the use at
// `reversed_use` runs against its edge (its points are listed in loop order and stored
// backwards).
struct square_face {
    FaceModel m;
    int face_id = -1;
    // The records hold raw pointers into params, uv and ids, so those vectors must not be resized
    // or destroyed while the records are in use.
    std::vector<ogl_edge_record> edges;
    std::vector<std::vector<double>> params, uv;
    std::vector<std::vector<int>> ids;

    // Each side needs at least two points, since the parameter is k / (n - 1); three points give
    // 0, 0.5 and 1. The model edge is a straight string between the end points only, so an
    // overshoot exists in the record and not in the edge.
    square_face(const std::vector<polyline>& loop_points, int reversed_use = -1)
    {
        m.add_surface(GCO_PLANE, create_plane(-1));
        std::vector<edge_use> uses;
        int next_id = 0;
        size_t count = loop_points.size();
        edges.resize(count);
        params.resize(count);
        uv.resize(count);
        ids.resize(count);
        for (size_t i = 0; i < count; ++i) {
            polyline pts = loop_points[i];
            bool reversed = int(i) == reversed_use;
            if (reversed) pts.assign(loop_points[i].rbegin(), loop_points[i].rend());
            const auto& a = pts.front();
            const auto& b = pts.back();
            int e = m.add_edge(GCO_STRING, make_string({a[0], a[1], 0, b[0], b[1], 0}));
            uses.push_back({e, reversed ? -1 : 1});
            int n = int(pts.size());
            for (int k = 0; k < n; ++k) {
                params[i].push_back(double(k) / (n - 1));
                // Ids run on across the records, so a corner has a different id in each of its two
                // uses: with three points per side it is id 2 at the end of the first and id 3 at
                // the start of the second.
                ids[i].push_back(next_id++);
                uv[i].insert(uv[i].end(), {pts[k][0], pts[k][1]});
            }
            uv[i].resize(4 * n, -7.0);   // side 2 unused
        }
        face_id = m.add_face({uses});
        for (size_t i = 0; i < count; ++i) {
            ogl_edge_record& r = edges[i];
            r.npoints = r.target_npoints = int(params[i].size());
            r.params = params[i].data();
            r.point_ids = ids[i].data();
            r.uv = uv[i].data();
            r.face_id[0] = face_id;
            r.face_id[1] = -1;
        }
    }

    // Side-1 points of record i in edge order.
    polyline points(int i) const
    {
        polyline out;
        for (int k = 0; k < edges[i].npoints; ++k) out.push_back({edges[i].uv[2 * k], edges[i].uv[2 * k + 1]});
        return out;
    }

    // The closed polygon of the loop rebuilt from the records.
    std::vector<double> polygon()
    {
        std::vector<double> P;
        const face* f = static_cast<const face*>(m.block.entries()[face_id].data);
        for (size_t i = 0; i < edges.size(); ++i) {
            int n = edges[i].npoints;
            bool fwd = f->direction[i] == 1;
            // Each use leaves out its last point, which is the first point of the next use. A
            // reversed use of three points is read at indices 2 and 1.
            for (int L = 0; L < n - 1; ++L) {
                int e = fwd ? L : n - 1 - L;
                P.insert(P.end(), {edges[i].uv[2 * e], edges[i].uv[2 * e + 1]});
            }
        }
        P.insert(P.end(), {P[0], P[1]});
        return P;
    }
};

int crossings(const std::vector<double>& P)
{
    int a, b, k;
    double x[2];
    return find_polygon_self_intersections(P.data(), int(P.size() / 2), &a, &b, &k, x);
}

}  // namespace

TEST(SegmentCrossings, BruteForcePairs)
{
    struct row {
        std::string name;
        std::vector<double> P;
        int count;
    };
    // A touch inside a segment counts once for each segment that ends there: in the fourth row (1,
    // 0) lies on the first segment and ends two others, so the count is 2. Contact between end
    // points counts as nothing, as at (1, 1) in the last row.
    const std::vector<row> rows = {
        {"square", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 0},
        {"triangle", {0, 0, 1, 0, 0, 1, 0, 0}, 0},
        {"bow tie", {0, 0, 1, 1, 1, 0, 0, 1, 0, 0}, 1},
        {"a point inside another segment: both its segments", {0, 0, 2, 0, 2, 1, 1, 0, 1, -1, 0, -1, 0, 0}, 2},
        {"two loops of a figure", {0, 0, 2, 2, 3, 0, 2, -1, 1, 1, 0, 2, -1, 0, 0, 0}, 2},
        {"corners touching end to end", {0, 0, 1, 0, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 0, 1, 0, 0}, 0},
    };
    for (const row& r : rows) EXPECT_EQ(crossings(r.P), r.count) << r.name;
}

TEST(SingleCrossingCure, OvershootsNextToASharedVertex)
{
    double saved = units_factor;
    units_factor = 1.0;
    struct row {
        std::string name;
        std::vector<polyline> loop;
        int reversed_use;
        std::vector<polyline> expected;   // per record, in edge order (stored order)
    };
    const polyline bottom = {{0, 0}, {0.5, 0}, {1, 0}}, right = {{1, 0}, {1, 0.5}, {1, 1}},
                   top = {{1, 1}, {0.5, 1}, {0, 1}}, left = {{0, 1}, {0, 0.5}, {0, 0}};
    // The overshoot point is about 0.0028 from the corner (0, 1), and the segment leading to it
    // cuts the left side near (0, 0.998). The row that must stay as it is uses ten times that
    // distance, about 0.028.
    const polyline top_over = {{1, 1}, {0.5, 1}, {-0.002, 0.998}, {0, 1}};
    const polyline left_over = {{0, 1}, {0, 0.5}, {0.002, -0.002}, {0, 0}};
    const polyline right_over = {{1, 0}, {0.997, -0.003}, {1, 0.5}, {1, 1}};
    const std::vector<row> rows = {
        {"third and fourth use", {bottom, right, top_over, left}, -1, {bottom, right, top, left}},
        {"third use reversed", {bottom, right, top_over, left}, 2,
         {bottom, right, {{0, 1}, {0.5, 1}, {1, 1}}, left}},
        {"last and first use at the loop start", {bottom, right, top, left_over}, -1, {bottom, right, top, left}},
        {"first and second use", {bottom, right_over, top, left}, -1, {bottom, right, top, left}},
        {"too far from the vertex", {bottom, right, {{1, 1}, {0.5, 1}, {-0.02, 0.98}, {0, 1}}, left}, -1,
         {bottom, right, {{1, 1}, {0.5, 1}, {-0.02, 0.98}, {0, 1}}, left}},
        {"two crossings are left alone", {bottom, right_over, top_over, left}, -1,
         {bottom, right_over, top_over, left}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        square_face sq(r.loop, r.reversed_use);
        // The records point into sq.ids, so the ids must be copied before the cure can change
        // them.
        std::vector<std::vector<int>> ids_before = sq.ids;
        ASSERT_EQ(cure_face_boundary_crossing(sq.m.block.entries(), -1, sq.edges.data()), 0);
        for (size_t i = 0; i < r.expected.size(); ++i) {
            EXPECT_EQ(sq.points(int(i)), r.expected[i]) << "record " << i;
            EXPECT_EQ(sq.edges[i].npoints, sq.edges[i].target_npoints);
            // The end points keep their point ids.
            EXPECT_EQ(sq.edges[i].point_ids[0], ids_before[i].front());
            EXPECT_EQ(sq.edges[i].point_ids[sq.edges[i].npoints - 1], ids_before[i].back());
        }
        // A reversed row lists its expected points in stored order, so comparing it with the loop
        // says nothing about the cure, and reversed_use decides instead. Rows left alone still
        // cross and are not checked.
        bool cured = r.expected != r.loop && r.reversed_use < 0;
        if (cured || r.reversed_use >= 0) {
            EXPECT_EQ(crossings(sq.polygon()), 0);
        }
    }
    units_factor = saved;
}
