// The vertex fix phase and its fixers on cubes whose vertices were moved off their surfaces:
// the vertices go back to the exact corners and edges, boundary chains are walked once.
#include "brep/repair/vertex_surface_count_fixes.h"

#include "brep/fitting/repair_trace.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/two_surface_vertices.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/model_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "brep/fitting/edge_tolerance.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const double FIX_T = 1e-6;


TEST(FixVerticesBySurfaceCount, CornerVerticesOffTheirThreePlanesGoBackExactly)
{
    struct Case {
        int corner;
        double dx, dy, dz;
    };
    const Case cases[] = {{0, 1e-4, -2e-4, 3e-5}, {7, -1e-3, 1e-3, 1e-3}, {5, 0, 0, 2e-5}};
    for (const Case& c : cases) {
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
        vertex* v = m.vertex_of(ids.vertices[c.corner]);
        const double exact[3] = {v->org[0], v->org[1], v->org[2]};
        v->org[0] += c.dx;
        v->org[1] += c.dy;
        v->org[2] += c.dz;
        FixTables t(m, ids.solid);
        ASSERT_EQ(t.build, 0);
        EXPECT_EQ(fix_vertices_by_surface_count(&m.block, FIX_T, t.nverts, t.vertices.data(), t.edges.data()), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(v->org[k], exact[k], 1e-12) << c.corner;
    }
}

TEST(FixVerticesBySurfaceCount, VerticesWithinATenthOfTheToleranceAreNotTouched)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    vertex* v = m.vertex_of(ids.vertices[3]);
    v->org[2] += FIX_T * .05;
    const double moved[3] = {v->org[0], v->org[1], v->org[2]};
    FixTables t(m, ids.solid);
    fix_vertices_by_surface_count(&m.block, FIX_T, t.nverts, t.vertices.data(), t.edges.data());
    for (int k = 0; k < 3; k++) EXPECT_EQ(v->org[k], moved[k]);

    // Between a tenth of the tolerance and the tolerance: refined onto the corner.
    v->org[2] += FIX_T * .5;
    FixTables u(m, ids.solid);
    fix_vertices_by_surface_count(&m.block, FIX_T, u.nverts, u.vertices.data(), u.edges.data());
    EXPECT_NEAR(v->org[2], 0.0, 1e-12);
}

TEST(FixVertexOnTwoSurfaces, ClosedFormsOfTheTwoSurfaceStep)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    // Two parallel planes 1e-3 apart: nearly tangent, the midpoint of the feet.
    const double o[3] = {0, 0, 1e-3}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int lifted = m.add(GCO_PLANE, create_plane(2500, 0.0, 0.0, 1.0, -1e-3, o, x, y));
    const int point = m.add_vertex(0.3, 0.4, 0.2);
    struct Case {
        int a, b;
        double expected[3];
        int state;
    };
    const Case cases[] = {
        {ids.surfaces[0], ids.surfaces[2], {0, 0, 0.2}, 0},          // x = 0 and y = 0: onto their line
        {ids.surfaces[4], lifted, {0.3, 0.4, 5e-4}, 0},             // parallel: the feet's midpoint
    };
    for (const Case& c : cases) {
        m.vertex_of(point)->org[0] = 0.3;
        m.vertex_of(point)->org[1] = 0.4;
        m.vertex_of(point)->org[2] = 0.2;
        int surfs[2] = {c.a, c.b};
        vertex_data vd{};
        vd.vertex_id = point;
        vd.nsurf = 2;
        vd.surf_ids = surfs;
        int state = -1;
        EXPECT_EQ(fix_vertex_on_two_surfaces(&m.block, vd, 1e-6, &state), 0);
        EXPECT_EQ(state, c.state);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(m.vertex_of(point)->org[k], c.expected[k], 1e-12);
    }
    // Already within t / 2 of both: state 1 and nothing moves.
    m.vertex_of(point)->org[0] = 2e-7;
    m.vertex_of(point)->org[1] = -1e-7;
    int surfs[2] = {ids.surfaces[0], ids.surfaces[2]};
    vertex_data vd{};
    vd.vertex_id = point;
    vd.nsurf = 2;
    vd.surf_ids = surfs;
    int state = 0;
    EXPECT_EQ(fix_vertex_on_two_surfaces(&m.block, vd, 1e-6, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(m.vertex_of(point)->org[0], 2e-7);
}

TEST(VertexOrgS2, OneCallWalksTheWholeOpenRimAndMovesTheBoundaryEdgeEnds)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES, true);
    // The rim: vertices 4 to 7 (z = 1), each on two side planes with three edges.
    const double shift[4][2] = {{1e-4, -2e-4}, {-3e-4, 1e-4}, {2e-4, 2e-4}, {-1e-4, -1e-4}};
    for (int k = 0; k < 4; k++) {
        vertex* v = m.vertex_of(ids.vertices[4 + k]);
        v->org[0] += shift[k][0];
        v->org[1] += shift[k][1];
    }
    FixTables t(m, ids.solid);
    ASSERT_EQ(t.build, 0);
    const int first = t.vertex_index(ids.vertices[4]);
    ProgressCapture capture;
    FixTraceScope trace(1);
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), first, 1e-6), 0);
    for (int k = 0; k < 4; k++) {
        const int id = ids.vertices[4 + k];
        EXPECT_EQ(t.vertices[t.vertex_index(id)].check_mark, 4);
        const vertex* v = m.vertex_of(id);
        EXPECT_NEAR(v->org[0], (double)((4 + k) & 1), 1e-12);
        EXPECT_NEAR(v->org[1], (double)(((4 + k) >> 1) & 1), 1e-12);
        EXPECT_NEAR(v->org[2], 1.0, 1e-12);
    }
    // Every rim edge (a single-face string) ends at its moved vertices.
    for (int e = 0; e < 12; e++) {
        const edge* er = m.edge_of(ids.edges[e]);
        const string* s = m.record<string>(er->curvid);
        const vertex* a = m.vertex_of(er->vertid[0]);
        const vertex* b = m.vertex_of(er->vertid[1]);
        const auto& sec = s->sections[0];
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(sec.points[0][k], a->org[k], 1e-12) << e;
            EXPECT_NEAR(sec.points[sec.npoints - 1][k], b->org[k], 1e-12) << e;
        }
    }
    EXPECT_NE(capture.text().find("vertex_org_s2 vertex " + std::to_string(ids.vertices[4]) + " surfs "),
              std::string::npos);
    // A second call on any vertex of the chain returns at once.
    const std::string before = block_state(m);
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), t.vertex_index(ids.vertices[6]), 1e-6), 0);
    EXPECT_EQ(block_state(m), before);
    // A corner of the bottom (three surfaces) is refused.
    EXPECT_EQ(vertex_org_s2(&m.block, t.vertices.data(), t.edges.data(), t.vertex_index(ids.vertices[0]), 1e-6), -1);
}

// Hand-made vertex records for the fixers: planes, a vertex with its surfaces, edge indices
// and gaps, and edge records naming two surfaces and a class.
struct VertexCase {
    RepairModel m;
    std::vector<int32_t> surfs, codes, eidx;
    std::vector<double> gaps;
    std::vector<edge_data> edges;
    int vertex_id = -1;
    // The plane a x + b y + c z = d, its frame from any perpendicular of its unit normal.
    int plane(double a, double b, double c, double d)
    {
        const double l = std::sqrt(a * a + b * b + c * c);
        const double n[3] = {a / l, b / l, c / l};
        const double o[3] = {n[0] * d / l, n[1] * d / l, n[2] * d / l};
        const double e[3] = {std::fabs(n[0]) < .9 ? 1.0 : 0.0, std::fabs(n[0]) < .9 ? 0.0 : 1.0, 0};
        double u[3] = {e[1] * n[2] - e[2] * n[1], e[2] * n[0] - e[0] * n[2], e[0] * n[1] - e[1] * n[0]};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u) x /= lu;
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        return m.add(GCO_PLANE, create_plane(2500, n[0], n[1], n[2], -d / l, o, u, v));
    }
    void set_vertex(const double* p, int nedges)
    {
        const int32_t none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        vertex_id = m.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, p, 0, nedges, none));
    }
    // An edge record between surfaces a and b; curve (a string from p to q) only when given.
    void edge(int a, int b, int cls, const std::vector<double>& pq = {})
    {
        edge_data e{};
        e.surf_id[0] = a;
        e.surf_id[1] = b;
        e.edge_class = cls;
        if (!pq.empty()) {
            const int c = m.add(GCO_STRING, make_string(pq));
            const int32_t fids[2] = {-1, -1}, vids[2] = {vertex_id, vertex_id};
            e.edge_id = m.add(GCO_EDGE, create_edge(EDGE_IDS, c, 0, fids, vids));
        }
        eidx.push_back((int32_t)edges.size());
        edges.push_back(e);
    }
    vertex_data data()
    {
        codes.assign(surfs.size(), 0);
        gaps.resize(surfs.size(), 0.0);
        while (eidx.size() < surfs.size()) eidx.push_back(-1);
        vertex_data vd{};
        vd.vertex_id = vertex_id;
        vd.nsurf = (int)surfs.size();
        vd.surf_ids = surfs.data();
        vd.surf_codes = codes.data();
        vd.surf_gaps = gaps.data();
        vd.edges = eidx.data();
        return vd;
    }
    double* org() { return m.vertex_of(vertex_id)->org; }
};

TEST(CheckFixVertexOrg2, TheSlideAlongASmoothEdgeIsKeptOnlyWhenNoGapGrows)
{
    // On z = 0 the vertex (0.01, 0.02, 0) slides along the smooth edge's line (x = 0 direction
    // y) onto y = 0 of the sharp edge: (0.01, 0, 0). Measured against z = 0, x = 0 and y = 0
    // the gaps shrink (kept); against z = 0, x = 0 and y = 0.02 they grow (put back exactly,
    // traced); without a smooth edge nothing moves.
    struct Case {
        const char* name;
        double third;   // offset of the vertex's third plane y = third
        bool smooth;
        double expected[3];
        bool reverted;
    };
    const Case cases[] = {{"kept", 0, true, {0.01, 0, 0}, false},
                          {"reverted", 0.02, true, {0.01, 0.02, 0}, true},
                          {"no smooth edge", 0, false, {0.01, 0.02, 0}, false}};
    for (const Case& c : cases) {
        VertexCase v;
        const int pz = v.plane(0, 0, 1, 0), px = v.plane(1, 0, 0, 0), py = v.plane(0, 1, 0, 0);
        const double p[3] = {0.01, 0.02, 0};
        v.set_vertex(p, 2);
        v.surfs = {pz, px, c.third == 0 ? py : v.plane(0, 1, 0, c.third)};
        v.edge(pz, py, EDGE_CLASS_CROSSING, {0, 0, 0, 1, 0, 0});
        v.edge(pz, px, c.smooth ? EDGE_CLASS_TANGENT : EDGE_CLASS_CROSSING, {0, 0, 0, 0, 1, 0});
        ProgressCapture capture;
        FixTraceScope trace(1);
        EXPECT_EQ(check_fix_vertex_org2(&v.m.block, v.data(), v.edges.data(), FIX_T), 0) << c.name;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(v.org()[k], c.expected[k], 1e-12) << c.name << k;
        if (c.reverted) {
            EXPECT_EQ(v.org()[1], 0.02) << c.name;   // the old position itself
        }
        const std::string line =
            "check_fix_vertex_org2 vertex " + std::to_string(v.vertex_id) + " reverted as no improvement\n";
        EXPECT_EQ(capture.text().find(line) != std::string::npos, c.reverted) << c.name << capture.text();
    }
}

TEST(FixVertexOrg3a, TheCommonPointOfTheThreeSurfacesTheCrossingEdgesName)
{
    // Planes z = 0, x = 0, y = 0 and x + y + z = 0.5 around a vertex near (0, 0, 0); the
    // first crossing edge names two surfaces, the next crossing edge sharing one of them the
    // third. Parallel surfaces with feet within t keep the vertex; farther apart they fail.
    enum { PZ, PX, PY, PD, PZ2, PZ_FAR };
    struct Case {
        const char* name;
        std::vector<std::vector<int>> edges;   // surface pair and class of each edge
        int result;
        double expected[3];
    };
    const double q[3] = {1e-4, -2e-4, 3e-4};
    const Case cases[] = {
        {"three axis planes", {{PZ, PX, EDGE_CLASS_CROSSING}, {PX, PY, EDGE_CLASS_CROSSING}}, 0, {0, 0, 0}},
        {"the slanted plane third", {{PZ, PX, EDGE_CLASS_CROSSING}, {PD, PZ, EDGE_CLASS_CROSSING}}, 0, {0, 0.5, 0}},
        {"a mixed edge passed over",
         {{PZ, PX, EDGE_CLASS_CROSSING}, {PX, PD, EDGE_CLASS_MIXED}, {PY, PZ, EDGE_CLASS_CROSSING}}, 0, {0, 0, 0}},
        {"one pair only", {{PZ, PX, EDGE_CLASS_CROSSING}, {PX, PZ, EDGE_CLASS_CROSSING}}, -1, {q[0], q[1], q[2]}},
        {"parallel within t", {{PZ, PX, EDGE_CLASS_CROSSING}, {PX, PZ2, EDGE_CLASS_CROSSING}}, 0, {q[0], q[1], q[2]}},
        {"parallel apart", {{PZ, PX, EDGE_CLASS_CROSSING}, {PX, PZ_FAR, EDGE_CLASS_CROSSING}}, -1, {q[0], q[1], q[2]}},
    };
    for (const Case& c : cases) {
        VertexCase v;
        const int planes[6] = {v.plane(0, 0, 1, 0),        v.plane(1, 0, 0, 0), v.plane(0, 1, 0, 0),
                               v.plane(1, 1, 1, 0.5), v.plane(0, 0, 1, 5e-4),
                               v.plane(0, 0, 1, 0.5)};
        // In the parallel cases the vertex lies between z = 0 and z = 5e-4: all feet within t.
        double p[3] = {q[0], q[1], q[2]};
        v.set_vertex(p, (int)c.edges.size());
        for (const auto& e : c.edges) {
            v.surfs.push_back(planes[e[0]]);
            v.edge(planes[e[0]], planes[e[1]], e[2]);
        }
        EXPECT_EQ(fix_vertex_org3a(&v.m.block, v.data(), v.edges.data(), 1e-3), c.result) << c.name;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(v.org()[k], c.expected[k], 1e-12) << c.name << k;
    }
}

// Five planes through the apex Q of a pentagonal pyramid: normals (cos, sin, 1/2) at angles
// 2 pi k / 5; edges cross between neighbours k, k + 1 (all mixed when mixed).
struct Pentagon {
    VertexCase v;
    double Q[3] = {0.5, -0.25, 2};
    double n[5][3];
    Pentagon(const double* p, bool mixed)
    {
        for (int k = 0; k < 5; k++) {
            const double a = 2 * M_PI * k / 5, l = std::sqrt(1.25);
            n[k][0] = std::cos(a) / l;
            n[k][1] = std::sin(a) / l;
            n[k][2] = 0.5 / l;
            v.surfs.push_back(v.plane(n[k][0], n[k][1], n[k][2], n[k][0] * Q[0] + n[k][1] * Q[1] + n[k][2] * Q[2]));
        }
        v.set_vertex(p, 5);
        for (int k = 0; k < 5; k++)
            v.edge(v.surfs[k], v.surfs[(k + 1) % 5], mixed ? EDGE_CLASS_MIXED : EDGE_CLASS_CROSSING);
    }
};

TEST(FixVertexOrg5, ManySurfacesThroughOnePointGiveThatPointOrTheAveragedFeet)
{
    const double p0[3] = {0.5 + 3e-4, -0.25 - 1e-4, 2 + 2e-4};
    // Crossing edges: every three-surface point is Q, so their mean is Q.
    {
        Pentagon pyr(p0, false);
        ProgressCapture capture;
        FixTraceScope trace(1);
        EXPECT_EQ(fix_vertex_org5(&pyr.v.m.block, pyr.v.data(), pyr.v.edges.data(), 1e-3), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(pyr.v.org()[k], pyr.Q[k], 1e-12) << k;
        EXPECT_NE(capture.text().find("fix_vertex_org5 vertex " + std::to_string(pyr.v.vertex_id) + " initial fix\n"),
                  std::string::npos);
    }
    // No crossing edges: five averaging passes over the feet, each e <- (I - M) e with
    // M = (1/5) sum n n^T and e the offset from Q, kept because the gaps measured in the fifth
    // pass (before its move) are below those of the first.
    {
        Pentagon pyr(p0, true);
        double M[3][3] = {{0}};
        for (int k = 0; k < 5; k++)
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++) M[a][b] += pyr.n[k][a] * pyr.n[k][b] / 5;
        double e[3] = {p0[0] - pyr.Q[0], p0[1] - pyr.Q[1], p0[2] - pyr.Q[2]};
        for (int step = 0; step < 5; step++) {
            double next[3];
            for (int a = 0; a < 3; a++) next[a] = e[a] - (M[a][0] * e[0] + M[a][1] * e[1] + M[a][2] * e[2]);
            for (int a = 0; a < 3; a++) e[a] = next[a];
        }
        EXPECT_EQ(fix_vertex_org5(&pyr.v.m.block, pyr.v.data(), pyr.v.edges.data(), 1e-3), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(pyr.v.org()[k], pyr.Q[k] + e[k], 1e-12) << k;
    }
}

}  // namespace
