// Face boundary crossings and pinches: a figure-of-eight face crossing at a known point, a face
// pinched twice between the same two edges, and the shared-end analysis of two strings.
#include "brep/repair/face_self_intersection.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/segment_boxes.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/geom_test_support.h"
#include "model/attributes.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The segment box lists of the face's real edge uses, freed on every exit.
struct FaceLists {
    std::vector<segment_box_list*> lists;
    FaceLists(RepairModel& m, int face_id)
    {
        const face* f = m.face_of(face_id);
        for (int i = 0; i < face_use_count(f); ++i) {
            if (f->edgeptr[i] <= 0) continue;
            const int c = m.edge_of(f->edgeptr[i])->curvid;
            segment_box_list* l = nullptr;
            build_edge_segment_boxes(m.entries()[c].data, m.type_of(c), &l);
            lists.push_back(l);
        }
    }
    ~FaceLists()
    {
        for (segment_box_list*& l : lists) free_edge_segment_boxes(&l);
    }
};

// Values of every attribute of the face with the key.
std::vector<std::vector<double>> face_values(RepairModel& m, int face_id, int key)
{
    std::vector<std::vector<double>> out;
    int position = -1;
    while (find_next_attribute(m.entries(), face_id, key, &position) == 0) {
        std::vector<double> v(16);
        int n = 16;
        get_double_attribute_values(m.entries(), face_id, position, &n, v.data());
        v.resize((size_t)n);
        out.push_back(v);
    }
    return out;
}

// A quadrilateral face through the four points in order, on straight edges (the last closes).
int polygon_face(RepairModel& m, const std::vector<std::vector<double>>& points, std::vector<int>* edges)
{
    std::vector<int> v;
    for (const auto& p : points) v.push_back(m.add_vertex(p[0], p[1], p[2]));
    std::vector<loop_use> loop;
    for (size_t i = 0; i < v.size(); ++i) {
        const int e = m.add_line_edge(v[i], v[(i + 1) % v.size()]);
        edges->push_back(e);
        loop.push_back({e, 1});
    }
    return m.add_face(0, {loop});
}

} // namespace

TEST(FaceSelfIntersection, FigureOfEightCrossesOnce)
{
    RepairModel m;
    std::vector<int> e;
    // A (0, 0), B (2, 2), C (2, 0), D (0, 2): AB and CD cross at (1, 1).
    const int f = polygon_face(m, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, &e);
    const double tol = .01;
    {
        FaceLists l(m, f);
        ASSERT_EQ(find_face_self_intersections(&m.block, f, l.lists.data(), tol), 0);
    }
    auto crossings = face_values(m, f, FACE_SELF_INTERSECT_KEY);
    ASSERT_EQ(crossings.size(), 1u);
    ASSERT_EQ(crossings[0].size(), 5u);
    EXPECT_EQ(crossings[0][0], m.edge_of(e[0])->curvid);
    EXPECT_EQ(crossings[0][1], m.edge_of(e[2])->curvid);
    EXPECT_NEAR(crossings[0][2], 1, 1e-7);
    EXPECT_NEAR(crossings[0][3], 1, 1e-7);
    EXPECT_NEAR(crossings[0][4], 0, 1e-12);
    EXPECT_TRUE(face_values(m, f, FACE_MIN_WIDTH_KEY).empty());
    // A second run finds the same crossing within the tolerance of the first: not recorded again.
    {
        FaceLists l(m, f);
        ASSERT_EQ(find_face_self_intersections(&m.block, f, l.lists.data(), tol), 0);
    }
    EXPECT_EQ(face_values(m, f, FACE_SELF_INTERSECT_KEY).size(), 1u);
}

TEST(FaceSelfIntersection, TwoApproachesKeepTheNarrower)
{
    RepairModel m;
    // Bottom (0, 0)-(10, 0); right side up; the top runs back with dips to .006 at x = 7 and to
    // .003 at x = 3; left side down.
    const int v0 = m.add_vertex(0, 0, 0), v1 = m.add_vertex(10, 0, 0), v2 = m.add_vertex(10, 1, 0),
              v3 = m.add_vertex(0, 1, 0);
    const int bottom = m.add_line_edge(v0, v1), right = m.add_line_edge(v1, v2), left = m.add_line_edge(v3, v0);
    const int top = m.add_edge(GCO_STRING, make_string({10, 1, 0, 7, .006, 0, 5, 1, 0, 3, .003, 0, 0, 1, 0}), v2, v3);
    const int f = m.add_face(0, {{{bottom, 1}, {right, 1}, {top, 1}, {left, 1}}});
    const double tol = .01;
    {
        FaceLists l(m, f);
        ASSERT_EQ(find_face_self_intersections(&m.block, f, l.lists.data(), tol), 0);
    }
    EXPECT_TRUE(face_values(m, f, FACE_SELF_INTERSECT_KEY).empty());
    auto widths = face_values(m, f, FACE_MIN_WIDTH_KEY);
    ASSERT_EQ(widths.size(), 1u);
    ASSERT_EQ(widths[0].size(), 9u);
    EXPECT_EQ(widths[0][0], m.edge_of(bottom)->curvid);
    EXPECT_EQ(widths[0][1], m.edge_of(top)->curvid);
    EXPECT_NEAR(widths[0][2], .003, 1e-5);
    EXPECT_NEAR(widths[0][3], 3, .05);   // on the bottom, below the narrower dip
    EXPECT_NEAR(widths[0][7], .003, 1e-4);
}

TEST(FaceSelfIntersection, SharedEndsOfStrings)
{
    // Two strings leaving (0, 0): A along x, B at a slope of .1 (acute). A's end piece runs to
    // (1, 0), .0995 from B: the separation lies 1.01 tol / .0995 along A's chord.
    const double tol = .01, whole[2] = {0, 1};
    segment_box_list *a = nullptr, *b = nullptr, *c = nullptr;
    string* sa = make_string({0, 0, 0, 1, 0, 0});
    string* sb = make_string({0, 0, 0, 1, .1, 0});
    string* sc = make_string({0, 0, 0, 0, 1, 0});
    ASSERT_EQ(build_edge_segment_boxes(sa, GCO_STRING, &a), 0);
    ASSERT_EQ(build_edge_segment_boxes(sb, GCO_STRING, &b), 0);
    ASSERT_EQ(build_edge_segment_boxes(sc, GCO_STRING, &c), 0);
    double ta = -1, tb = -1;
    int kind = -1;
    ASSERT_EQ(analyse_shared_vertex_ends(a, b, 1, 1, tol, whole, whole, &ta, &tb, &kind), 0);
    EXPECT_EQ(kind, 2);
    const double g = .1 / std::sqrt(1.01);
    EXPECT_NEAR(ta, 1.01 * tol / g, 1e-12);
    // At a right angle the tangent lines meet at the vertex itself: nothing to change.
    ASSERT_EQ(analyse_shared_vertex_ends(a, c, 1, 1, tol, whole, whole, &ta, &tb, &kind), 0);
    EXPECT_EQ(kind, 0);
    // A string that runs along the other all the way.
    double far = 0;
    int kind3 = -1;
    string* sd = make_string({0, 0, 0, 1, .005, 0});
    segment_box_list* d = nullptr;
    ASSERT_EQ(build_edge_segment_boxes(sd, GCO_STRING, &d), 0);
    ASSERT_EQ(find_shared_end_separation(a, d, 1, tol, whole, &far, &tb, &kind3), 0);
    EXPECT_EQ(kind3, 3);
    for (segment_box_list** l : {&a, &b, &c, &d}) free_edge_segment_boxes(l);
    for (string* s : {sa, sb, sc, sd}) free_record(GCO_STRING, s);
}
