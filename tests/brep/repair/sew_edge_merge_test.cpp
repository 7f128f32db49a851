// Edge merge and merge selection of the sewing on pairs of free edges between two vertices: the
// pair test against the distance of the curves, the choice of the simpler curve, the refusal
// that leaves everything as it was, closed circles either way, and the curve copy's errors.
#include "brep/repair/sew_edge_merge.h"
#include "brep/repair/sew_merge_select.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/geom_test_support.h"
#include "model/record_lifecycle.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// A cubic pcurve along the x axis from (0, 0, 0) to (10, 0, 0) with n control points, its
// interior ones lifted by `lift` in y (lift 0: a straight line).
pcurve* line_pcurve(int n, double lift, bool reversed = false)
{
    std::vector<double> poles;
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 * i / (n - 1);
        poles.insert(poles.end(), {reversed ? 10 - x : x, (i == 0 || i == n - 1) ? 0 : lift, 0, 1});
    }
    std::vector<double> knots;
    for (int i = 0; i < 3; ++i) knots.push_back(0);
    for (int i = 1; i < n - 3; ++i) knots.push_back(i);
    for (int i = 0; i < 3; ++i) knots.push_back(n - 3);
    return make_nurbs(3, poles, knots, 0);
}

// Two plane faces, each bounded by one free edge between the vertices (0,0,0) and (10,0,0)
// (a loop of one use suffices for the merge): A on curve a, B on curve b, B's ends given.
struct edge_pair {
    int v0, v1, a, b, fa, fb, body;
};

edge_pair build_pair(RepairModel& m, int type_a, void* a, int type_b, void* b, bool b_reversed)
{
    edge_pair p;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    p.v0 = m.add_vertex(0, 0, 0), p.v1 = m.add_vertex(10, 0, 0);
    p.a = m.add_edge(type_a, a, p.v0, p.v1);
    p.b = b_reversed ? m.add_edge(type_b, b, p.v1, p.v0) : m.add_edge(type_b, b, p.v0, p.v1);
    p.fa = m.add_face(plane, {{{p.a, 1}}});
    p.fb = m.add_face(plane, {{{p.b, -1}}});
    p.body = m.add_solid({p.fa, p.fb});
    return p;
}

string* bent_string(double bulge, bool reversed)
{
    return reversed ? make_string({10, 0, 0, 5, bulge, 0, 0, 0, 0}) : make_string({0, 0, 0, 5, bulge, 0, 10, 0, 0});
}

}  // namespace

TEST(CheckSewEdgePair, MergesCurvesWithinTheTolerance)
{
    const double tol = .1;
    struct pair_case {
        const char* name;
        double bulge;
        bool reversed;
        int result;
    };
    const pair_case cases[] = {
        {"half a tolerance apart", .5 * tol, false, 1},
        {"half a tolerance apart, B reversed", .5 * tol, true, 1},
        {"two tolerances apart in the middle", 2 * tol, false, 0},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        const edge_pair p = build_pair(m, GCO_STRING, make_string({0, 0, 0, 10, 0, 0}), GCO_STRING,
                                       bent_string(c.bulge, c.reversed), c.reversed);
        const int pair[2] = {p.a, p.b};
        double offset = -1;
        EXPECT_EQ(check_sew_edge_pair(m.entries(), pair, tol, &offset), c.result);
        // A's samples lie at most the bulge from B's curve, and near it around the middle.
        EXPECT_LE(offset, c.bulge * (1 + 1e-9));
        EXPECT_GE(offset, .9 * c.bulge);
    }
}

TEST(CheckSewEdgePair, OpposingTangentsAtAnEndAreNoPair)
{
    // B leaves (0,0,0) backwards and turns round: its end tangent there opposes A's.
    RepairModel m;
    const double tol = .1;
    const edge_pair p = build_pair(m, GCO_STRING, make_string({0, 0, 0, 10, 0, 0}), GCO_STRING,
                                   make_string({0, 0, 0, -.05, .02, 0, 10, 0, 0}), false);
    const int pair[2] = {p.a, p.b};
    double offset = 0;
    EXPECT_EQ(check_sew_edge_pair(m.entries(), pair, tol, &offset), 1008);
}

TEST(CopySimplerEdgeCurve, SimplerCurveOfTheTwoIsKept)
{
    struct choice_case {
        const char* name;
        int a_points, b_type, b_points;
        bool reversed;
        bool takes_b;
    };
    const choice_case cases[] = {
        {"string replaces a cubic", 8, GCO_STRING, 0, false, true},
        {"reversed string replaces a cubic, turned", 8, GCO_STRING, 0, true, true},
        {"cubic of fewer points replaces one of more", 8, GCO_PCURVE, 6, false, true},
        {"reversed cubic of fewer points, turned", 8, GCO_PCURVE, 6, true, true},
        {"cubic of as many points leaves A", 8, GCO_PCURVE, 8, false, false},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        void* b = c.b_type == GCO_STRING ? (void*)bent_string(0, c.reversed) : (void*)line_pcurve(c.b_points, .0, c.reversed);
        const edge_pair p = build_pair(m, GCO_PCURVE, line_pcurve(c.a_points, 0), c.b_type, b, c.reversed);
        const int pair[2] = {p.a, p.b}, dirs[2] = {1, c.reversed ? -1 : 1};
        const int ca = m.edge_of(p.a)->curvid;
        copy_simpler_edge_curve(m.entries(), pair, dirs);
        ASSERT_EQ(m.type_of(ca), c.takes_b ? c.b_type : GCO_PCURVE);
        // A's curve still runs from A's start vertex to its end vertex.
        double ends[6];
        const double t01[2] = {0, 1};
        ASSERT_EQ(eval_gco_curve(m.entries(), ca, 2, t01, 1, ends), 0);
        EXPECT_NEAR(ends[0], 0, 1e-9);
        EXPECT_NEAR(ends[3], 10, 1e-9);
        if (c.b_type == GCO_PCURVE && c.takes_b) {
            EXPECT_EQ(m.record<pcurve>(ca)->npoints, c.b_points);
        }
    }
}

TEST(MergeSewEdges, SharedEdgeTakesBothFacesAndTheOtherEdgeIsFreed)
{
    RepairModel m;
    const double tol = .1;
    const edge_pair p = build_pair(m, GCO_STRING, make_string({0, 0, 0, 10, 0, 0}), GCO_STRING,
                                   make_string({10, 0, 0, 0, 0, 0}), true);
    const int b_curve = m.edge_of(p.b)->curvid;
    const int pair[2] = {p.a, p.b}, dirs[2] = {1, -1};
    ASSERT_EQ(merge_sew_edges(m.entries(), pair, dirs, 0, tol), 0);
    const edge* a = m.edge_of(p.a);
    EXPECT_EQ(a->nface, 2);
    EXPECT_EQ(a->faceid[1], p.fb);
    EXPECT_EQ(m.face_of(p.fb)->edgeptr[0], p.a);
    EXPECT_EQ(m.face_of(p.fb)->direction[0], 1);   // -1 in B's sense, against A
    for (int id : {p.b, b_curve}) {
        EXPECT_EQ(m.block.items[id].he_id, -999);
        EXPECT_EQ(m.block.items[id].header, nullptr);
    }
    for (int v : {p.v0, p.v1}) {
        const vertex* r = m.vertex_of(v);
        EXPECT_EQ(std::vector<int>(r->edgelist, r->edgelist + r->ncurves), std::vector<int>{p.a});
    }
}

TEST(MergeSewEdges, VertexNotListingTheSecondEdgeRefusesWithNothingChanged)
{
    RepairModel m;
    const edge_pair p = build_pair(m, GCO_STRING, make_string({0, 0, 0, 10, 0, 0}), GCO_STRING,
                                   make_string({0, 0, 0, 10, 0, 0}), false);
    m.vertex_of(p.v1)->ncurves = 1;   // lists A only
    m.vertex_of(p.v1)->edgelist[0] = p.a;
    const std::string before = block_state(m);
    const int pair[2] = {p.a, p.b}, dirs[2] = {1, 1};
    EXPECT_EQ(merge_sew_edges(m.entries(), pair, dirs, 0, .1), 1008);
    EXPECT_EQ(block_state(m), before);
}

TEST(MergeClosedSewEdges, CirclesRunningEitherWayMergeAndThreeAreRefused)
{
    const double tol = .1;
    for (int count : {2, 3}) {
        for (bool opposite : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (opposite ? " circles, opposite" : " circles, same way"));
            RepairModel m;
            const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
            const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
            const int vertex_id = m.add_vertex(5, 0, 0);
            std::vector<int> edges, faces;
            for (int k = 0; k < count; ++k) {
                const double centre[3] = {0, 0, 0}, down[3] = {0, 0, -1};
                conic* c = (opposite && k == 1) ? make_arc(centre, 5, 0, 2 * M_PI, nullptr, down)
                                                : make_arc(centre, 5, 0, 2 * M_PI);
                edges.push_back(m.add_edge(GCO_CONIC, c, vertex_id, vertex_id));
                faces.push_back(m.add_face(plane, {{{edges.back(), 1}}}));
            }
            m.add_solid(faces);
            const std::string before = block_state(m);
            const int rc = merge_closed_sew_edges(m.entries(), edges.data(), count, tol);
            if (count == 3) {
                EXPECT_EQ(rc, 1008);
                EXPECT_EQ(block_state(m), before);
                continue;
            }
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(m.edge_of(edges[0])->nface, 2);
            EXPECT_EQ(m.block.items[edges[1]].he_id, -999);
            EXPECT_EQ(m.face_of(faces[1])->edgeptr[0], edges[0]);
            EXPECT_EQ(m.face_of(faces[1])->direction[0], opposite ? -1 : 1);
        }
    }
}

TEST(CopyCurve, OtherTypesGiveNullAndTheLibraryError)
{
    plane* p = create_plane(0);
    testing::internal::CaptureStdout();
    void* copy = copy_curve((void**)&p, GCO_PLANE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy, nullptr);
    EXPECT_NE(out.find("copy_curve"), std::string::npos);
    free_flat_record(&p);
}

TEST(MergeSewEdgeGroup, FourMatchingEdgesPairBySideOfTheirFaces)
{
    // Four fins round the x axis share the straight edge (0,0,0)-(10,0,0), each with an edge of
    // its own; fin k lies on the side (0, cos a_k, sin a_k). The first fin (a = 0) pairs with
    // the fin whose side is nearest its own (20 degrees), the other two with each other.
    RepairModel m;
    const double tol = .1, degrees[4] = {0, 170, 20, 190};
    const int v0 = m.add_vertex(0, 0, 0), v1 = m.add_vertex(10, 0, 0);
    std::vector<int> edges, faces;
    for (double deg : degrees) {
        const double a = deg * M_PI / 180;
        const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, side[3] = {0, std::cos(a), std::sin(a)};
        const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, -std::sin(a), std::cos(a), 0.0, org, x, side));
        edges.push_back(m.add_edge(GCO_STRING, make_string({0, 0, 0, 10, 0, 0}), v0, v1));
        faces.push_back(m.add_face(plane, {{{edges.back(), 1}}}));
    }
    m.add_solid(faces);
    const int dirs[4] = {1, 1, 1, 1};
    ASSERT_EQ(merge_sew_edge_group(m.entries(), edges.data(), dirs, 4, tol), 0);
    const int pairs[2][2] = {{0, 2}, {1, 3}};
    for (const auto& p : pairs) {
        const edge* kept = m.edge_of(edges[p[0]]);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->nface, 2);
        EXPECT_EQ(std::multiset<int>({kept->faceid[0], kept->faceid[1]}), std::multiset<int>({faces[p[0]], faces[p[1]]}));
        EXPECT_EQ(m.block.items[edges[p[1]]].he_id, -999);
        EXPECT_EQ(m.face_of(faces[p[1]])->edgeptr[0], edges[p[0]]);
    }
}
