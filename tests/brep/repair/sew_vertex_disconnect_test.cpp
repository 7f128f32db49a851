// Vertex disconnection of the sewing: a cube's vertices are one fan each and stay; two cubes
// that share one corner vertex get a vertex each; the loop walk's neighbours at a vertex.
#include "brep/repair/sew_vertex_disconnect.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/repair/sew_common.h"
#include "model/topology_records.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

TEST(DisconnectSewVertices, CubeVerticesAreOneFanEach)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10, CUBE_PLANES);
    const std::string before = block_state(m);
    int cursor = 1;
    ASSERT_EQ(disconnect_sew_vertices(&m.block, 8, c.vertices, &cursor), 0);
    EXPECT_EQ(block_state(m), before);
}

TEST(DisconnectSewVertices, CubesTouchingAtACornerGetAVertexEach)
{
    RepairModel m;
    const cube_ids a = build_cube(m, 10, CUBE_PLANES);
    const cube_ids b = build_cube(m, 10, CUBE_PLANES);
    // Cube b moved to start at a's far corner, its corner vertex 0 replaced by a's vertex 7.
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 3; ++i) m.vertex_of(b.vertices[k])->org[i] += 10;
    const int shared = a.vertices[7], gone = b.vertices[0];
    vertex* sv = m.vertex_of(shared);
    const vertex* gv = m.vertex_of(gone);
    std::vector<int> b_edges(gv->edgelist, gv->edgelist + gv->ncurves);
    std::vector<int> a_edges(sv->edgelist, sv->edgelist + sv->ncurves);
    sv->edgelist = (int32_t*)realloc(sv->edgelist, sizeof(int32_t) * (sv->ncurves + b_edges.size()));
    for (int e : b_edges) {
        sv->edgelist[sv->ncurves++] = e;
        edge* r = m.edge_of(e);
        for (int k = 0; k < 2; ++k)
            if (r->vertid[k] == gone) r->vertid[k] = shared;
    }
    sew_free_slot(m.entries(), gone);
    const int count = m.block.count;
    int cursor = 1;
    ProgressCapture capture;
    sew_trace_flag = 1;
    const int rc = disconnect_sew_vertices(&m.block, 1, &shared, &cursor);
    sew_trace_flag = 0;
    ASSERT_EQ(rc, 0);
    // The freed slot is reused for the new vertex, which takes the first fan (cube a's edges).
    EXPECT_EQ(m.block.count, count);
    ASSERT_EQ(m.type_of(gone), GCO_VERTEX);
    const vertex* w = m.vertex_of(gone);
    std::vector<int> w_edges(w->edgelist, w->edgelist + w->ncurves);
    std::vector<int> v_edges(m.vertex_of(shared)->edgelist, m.vertex_of(shared)->edgelist + m.vertex_of(shared)->ncurves);
    std::sort(w_edges.begin(), w_edges.end());
    std::sort(v_edges.begin(), v_edges.end());
    std::sort(a_edges.begin(), a_edges.end());
    std::sort(b_edges.begin(), b_edges.end());
    EXPECT_EQ(w_edges, a_edges);
    EXPECT_EQ(v_edges, b_edges);
    for (int e : a_edges) EXPECT_TRUE(m.edge_of(e)->vertid[0] == gone || m.edge_of(e)->vertid[1] == gone);
    for (int e : b_edges) EXPECT_TRUE(m.edge_of(e)->vertid[0] == shared || m.edge_of(e)->vertid[1] == shared);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->org[i], 10);
    const std::string text = capture.text();
    EXPECT_NE(text.find("Vertex disconnect from " + std::to_string(shared) + " - new vertex " + std::to_string(gone) +
                        " \n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Vertex disconnect from", text.find("Vertex disconnect from") + 1), std::string::npos);
}

TEST(FindLoopEdgeAtVertex, NeighboursBeforeAndAfterTheUse)
{
    // Cube face 0 (x = 0) runs 0 -> 4 -> 6 -> 2 -> 0 about -x; at vertex 0 the use of edge 0-4
    // starts, so its neighbour is the entry before it (2-0), and the reverse.
    RepairModel m;
    const cube_ids c = build_cube(m, 10, CUBE_PLANES);
    const face* f = m.face_of(c.faces[0]);
    for (int k = 0; k < 4; ++k) {
        const int x = f->edgeptr[k], prev = f->edgeptr[(k + 3) % 4], next = f->edgeptr[(k + 1) % 4];
        const edge* e = m.edge_of(x);
        const int start = f->direction[k] > 0 ? e->vertid[0] : e->vertid[1];
        const int end = f->direction[k] > 0 ? e->vertid[1] : e->vertid[0];
        int y = 0;
        ASSERT_EQ(find_loop_edge_at_vertex(m.entries(), c.faces[0], x, start, 0, 0, &y), 0);
        EXPECT_EQ(y, prev);
        ASSERT_EQ(find_loop_edge_at_vertex(m.entries(), c.faces[0], x, end, 0, 0, &y), 0);
        EXPECT_EQ(y, next);
    }
    int y = 0;
    EXPECT_EQ(find_loop_edge_at_vertex(m.entries(), c.faces[0], c.edges[0], c.vertices[7], 0, 0, &y), -1);
}
