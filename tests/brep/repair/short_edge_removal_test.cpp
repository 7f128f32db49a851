// Edge collapse on cubes: the loops, vertex links and Euler characteristic afterwards, the
// refusals that leave the block identical, faces of one edge, vertex merges, and the
// zero-length pass keeping the work tables consistent.
#include "brep/repair/short_edge_removal.h"

#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Exercises edge collapse, vertex merging and the zero-length pass on small models. The tests act
// on the block and then judge it in two ways: by which entries are still live and how the
// surviving records link up, or, for a refused call, by comparing block_state text taken before
// and after. An entry counts as live when it has data and a non-negative id. Ids and records
// needed afterwards are copied before the call, because the call may free the entries they came
// from.
bool live(RepairModel& m, int id) { return m.block.items[id].data != nullptr && m.block.items[id].he_id >= 0; }

int live_count(RepairModel& m, int type)
{
    int n = 0;
    // live does not look at the header, so it is tested here before its type is read.
    for (int i = 0; i < m.block.count; i++)
        if (live(m, i) && m.block.items[i].header && m.block.items[i].header->type == type) n++;
    return n;
}

} // namespace

TEST(DeleteShortEdge, CubeEdgeCollapsesIntoTwoTriangles)
{
    for (int k : {0, 5, 11}) {
        SCOPED_TRACE(k);
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
        // A copy, not a pointer: the collapse removes this edge, yet its ends, faces and curve are
        // needed for the checks after it.
        const edge e = *m.record<edge>(c.edges[k]);
        const int curve = e.curvid;
        // The vertex passed in is the one that disappears; the edge's other end is kept and takes
        // over its edges.
        ASSERT_EQ(delete_short_edge(&m.block, c.edges[k], e.vertid[0]), 0);
        EXPECT_FALSE(live(m, c.edges[k]));
        EXPECT_FALSE(live(m, curve));
        EXPECT_FALSE(live(m, e.vertid[0]));
        // The closed cube has 8 - 12 + 6 = 2. The collapse takes away one vertex and one edge and
        // no face, leaving 7 - 11 + 6 = 2.
        EXPECT_EQ(live_count(m, GCO_VERTEX) - live_count(m, GCO_EDGE) + live_count(m, GCO_FACE), 2);
        // The two faces along the edge drop from four edges to three.
        EXPECT_EQ(m.record<face>(e.faceid[0])->nedges[0], 3);
        EXPECT_EQ(m.record<face>(e.faceid[1])->nedges[0], 3);
        // The kept vertex now ends the four other edges of the two corners.
        EXPECT_EQ(m.record<vertex>(e.vertid[1])->ncurves, 4);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
    }
}

TEST(DeleteShortEdge, RefusalsLeaveTheBlockIdentical)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    const std::string before = block_state(m);
    const int not_an_end = c.vertices[7];   // edge 0 runs from vertex 0 to vertex 1
    struct Case {
        int edge_id, vertex_id;
    };
    // In order: a vertex that does not end the edge, a face id in place of an edge, a negative
    // edge id, and a negative vertex id. They can share one model because a refusal must leave it
    // as it was.
    const Case cases[] = {{c.edges[0], not_an_end}, {c.faces[0], c.vertices[0]}, {-3, c.vertices[0]},
                          {c.edges[0], -1}};
    for (const Case& k : cases) {
        EXPECT_EQ(delete_short_edge(&m.block, k.edge_id, k.vertex_id), -1) << k.edge_id << " " << k.vertex_id;
        EXPECT_EQ(block_state(m), before);
    }
    // An edge with an impossible face count.
    m.record<edge>(c.edges[1])->nface = 3;
    // Taken again because setting nface to 3 has itself changed the block, so the earlier text no
    // longer applies.
    const std::string three = block_state(m);
    EXPECT_EQ(delete_short_edge(&m.block, c.edges[1], m.record<edge>(c.edges[1])->vertid[0]), -1);
    EXPECT_EQ(block_state(m), three);
}

TEST(DeleteShortEdge, FaceOfOneClosedEdgeGoesWithItsSolid)
{
    RepairModel m;
    const double centre[3] = {0, 0, 0};
    const int edge_id = m.add_edge(GCO_CONIC, make_arc(centre, 1.0, 0, TWO_PI));
    const int plane_id = m.add(GCO_PLANE, create_plane(-1));
    const int face_id = m.add_face(plane_id, {{{edge_id, 1}}});
    const int solid = m.add_solid({face_id});
    m.block.items[solid].header->type = GCO_BREP_OPEN;
    m.record<brep>(solid)->complet = 1;
    const int v = m.record<edge>(edge_id)->vertid[0];
    // The circle is the whole boundary of its face, and the face is the whole solid, so removing
    // the edge has to carry on upwards through both.
    ASSERT_EQ(delete_short_edge(&m.block, edge_id, v), 0);
    EXPECT_FALSE(live(m, face_id));
    EXPECT_FALSE(live(m, edge_id));
    EXPECT_FALSE(live(m, solid));
}

TEST(MergeCoincidentVertices, WithinToleranceAndOnOneSolidOnly)
{
    struct Case {
        double gap, tol;
        bool same_solid;
        int want;
    };
    // A gap equal to the tolerance merges, and one just above the tolerance is refused. The third
    // pair coincides exactly, so its different solids are the sole ground for refusal.
    const Case cases[] = {{.5, .5, true, 0}, {.5, .4999, true, -1}, {0, 1, false, -1}, {.1, 1, true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.gap << " " << k.tol << " " << k.same_solid);
        RepairModel m;
        const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(k.gap, 0, 0), far = m.add_vertex(5, 0, 0);
        const int e1 = m.add_line_edge(a, far), e2 = m.add_line_edge(b, far);
        for (auto [vid, eid] : {std::pair<int, int>{a, e1}, {b, e2}}) {
            vertex* v = m.record<vertex>(vid);
            // Both vertices start with a list of one edge, so the merged list must read e1, e2:
            // the kept vertex's edge first, then the one taken over.
            v->edgelist = (int32_t*)std::malloc(sizeof(int32_t));
            v->edgelist[0] = eid;
            v->ncurves = 1;
            v->solid = 1;
        }
        if (!k.same_solid) m.record<vertex>(b)->solid = 2;
        const std::string before = block_state(m);
        EXPECT_EQ(merge_coincident_vertices(m.entries(), a, b, k.tol), k.want);
        if (k.want != 0) {
            EXPECT_EQ(block_state(m), before);
            continue;
        }
        EXPECT_FALSE(live(m, b));
        const vertex* v = m.record<vertex>(a);
        ASSERT_EQ(v->ncurves, 2);
        EXPECT_EQ(v->edgelist[0], e1);
        EXPECT_EQ(v->edgelist[1], e2);
        // Edge e2 started at b and has to be redirected to a, since b is gone.
        EXPECT_EQ(m.record<edge>(e2)->vertid[0], a);
    }
    RepairModel m;
    const int a = m.add_vertex(0, 0, 0);
    // Merging a vertex with itself succeeds and needs no tolerance.
    EXPECT_EQ(merge_coincident_vertices(m.entries(), a, a, 0), 0);
}

TEST(DeleteZeroLengthEdges, TinyEdgeOfAnOpenCubeGoesAndTheTablesFollow)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES, true);
    // Edge 6-7 (along x at y = z = 10, a rim edge of the open top) shrinks to .001.
    const int tiny = cube_edge_between(c, 6, 7);
    // A negative result means no such edge was found, and the id is used as an index below.
    ASSERT_GE(tiny, 0);
    vertex* v7 = m.record<vertex>(c.vertices[7]);
    v7->org[0] = .001;
    edge* te = m.record<edge>(tiny);
    string* s = make_string({0, 10, 10, .001, 10, 10});
    // The old curve record is freed and the new one goes into the same entry, so the edge's curvid
    // stays valid.
    free_entity_data(m.block.items, te->curvid);
    m.block.items[te->curvid].data = s;

    // The tables are built after the edge has been shrunk, so they describe the geometry the pass
    // will see.
    FixTables t(m, c.solid);
    ASSERT_EQ(t.build, 0);

    // The call compacts vertex_list in place, while the edge records keep indices into the old
    // order; this copy is what resolves them afterwards.
    const std::vector<int32_t> old_vertices(t.vertex_list, t.vertex_list + t.nverts);
    // Edge and vertex counts are passed by pointer because the pass lowers them, here from 12 to
    // 11 and from 8 to 7. The face count is passed by value.
    EXPECT_EQ(delete_zero_length_edges(&m.block, 1e-4, &t.nedges, &t.nverts, t.nfaces, t.vertices.data(),
                                       t.edges.data(), t.faces, t.edge_list, t.vertex_list),
              0);
    EXPECT_EQ(t.nedges, 11);
    EXPECT_EQ(t.nverts, 7);
    EXPECT_FALSE(live(m, tiny));
    EXPECT_FALSE(live(m, c.vertices[6]));
    // Reaching the end of the shortened list means the id is absent from it.
    EXPECT_EQ(std::find(t.edge_list, t.edge_list + t.nedges, tiny), t.edge_list + t.nedges);
    EXPECT_EQ(std::find(t.vertex_list, t.vertex_list + t.nverts, c.vertices[6]), t.vertex_list + t.nverts);
    EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
    // Every edge record names (by the indices of before the compaction, which are not
    // renumbered) the vertices that end its edge now.
    for (int i = 0; i < t.nedges; i++) {
        const edge* e = m.record<edge>(t.edges[i].edge_id);
        // The edge records and the edge id list must be compacted in step, so that one index
        // serves both.
        EXPECT_EQ(t.edges[i].edge_id, t.edge_list[i]);
        for (int j = 0; j < 2; j++) {
            const int index = t.edges[i].vert_index[j];
            ASSERT_GE(index, 0);
            ASSERT_LT(index, (int)old_vertices.size());
            EXPECT_EQ(old_vertices[index], e->vertid[j]) << "edge " << t.edges[i].edge_id;
        }
    }
    // The face y = 10 lost the edge from its index array.
    EXPECT_EQ(t.faces[3].nedges, 3);
}
