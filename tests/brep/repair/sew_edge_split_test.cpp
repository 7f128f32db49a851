// T-junction splits of the sewing on a free square face: vertices near its bottom side split it
// in loop order, those near an end or too far stay out; the slot finder's reuse rule and the
// growth of a full block.
#include "brep/repair/sew_edge_split.h"

#include "brep/repair/repair_solid_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct free_square {
    int face;
    std::vector<int> corners, edges;
};

// A square of side 10 in z = 0 whose four line edges are free (one face each).
free_square build_free_square(RepairModel& m)
{
    free_square s;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, u, v));
    s.corners = {m.add_vertex(0, 0, 0), m.add_vertex(10, 0, 0), m.add_vertex(10, 10, 0), m.add_vertex(0, 10, 0)};
    for (int k = 0; k < 4; ++k) s.edges.push_back(m.add_line_edge(s.corners[k], s.corners[(k + 1) % 4]));
    s.face = m.add_face(plane, {{{s.edges[0], 1}, {s.edges[1], 1}, {s.edges[2], 1}, {s.edges[3], 1}}});
    m.add_solid({s.face});
    return s;
}

// The x coordinates of the vertices met walking the loop from its first use (the bottom side)
// while y stays near 0; checks on the way that every use starts where the one before ended.
std::vector<double> bottom_chain(RepairModel& m, int face_id)
{
    const face* f = m.face_of(face_id);
    std::vector<double> xs;
    int previous_end = -1;
    for (int k = 0; k < f->nedges[0]; ++k) {
        const edge* e = m.edge_of(f->edgeptr[k]);
        const int from = f->direction[k] > 0 ? e->vertid[0] : e->vertid[1];
        const int to = f->direction[k] > 0 ? e->vertid[1] : e->vertid[0];
        if (previous_end >= 0) {
            EXPECT_EQ(from, previous_end) << "use " << k;
        }
        previous_end = to;
        EXPECT_EQ(e->nface, 1);
        EXPECT_EQ(e->faceid[0], face_id);
        if (k == 0) xs.push_back(m.vertex_of(from)->org[0]);
        if (std::fabs(m.vertex_of(to)->org[1]) > 1) break;
        xs.push_back(m.vertex_of(to)->org[0]);
    }
    return xs;
}

}  // namespace

TEST(SplitEdgesAtVertices, VerticesOnAFreeEdgeSplitItInOrder)
{
    const double tol = .01;
    struct split_case {
        const char* name;
        std::vector<std::vector<double>> points;   // extra list vertices
        std::vector<double> chain;                 // x along the bottom side afterwards
    };
    const split_case cases[] = {
        {"one vertex .3 tol off the middle", {{5, .3 * tol, 0}}, {0, 5, 10}},
        {"three vertices, the later ones on both parts", {{5, 0, 0}, {2, 0, 0}, {8, 0, 0}}, {0, 2, 5, 8, 10}},
        {"foot closer than tol to an end", {{.5 * tol, 0, 0}}, {0, 10}},
        {"two tol off the side", {{5, 2 * tol, 0}}, {0, 10}},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairModel m;
        free_square s = build_free_square(m);
        std::vector<int> vertices = s.corners;
        for (const auto& p : c.points) vertices.push_back(m.add_vertex(p[0], p[1], p[2]));
        std::vector<int> edge_list(5 * s.edges.size());
        std::copy(s.edges.begin(), s.edges.end(), edge_list.begin());
        int nedges = 4, cursor = 1;
        ASSERT_EQ(split_edges_at_vertices(&m.block, &nedges, edge_list.data(), (int)vertices.size(),
                                          vertices.data(), &cursor, tol),
                  0);
        const int splits = (int)c.chain.size() - 2;
        EXPECT_EQ(nedges, 4 + splits);
        EXPECT_EQ(m.face_of(s.face)->nedges[0], 4 + splits);
        const std::vector<double> chain = bottom_chain(m, s.face);
        ASSERT_EQ(chain.size(), c.chain.size());
        for (size_t k = 0; k < chain.size(); ++k) EXPECT_NEAR(chain[k], c.chain[k], 1e-9) << k;
        for (size_t k = 4; k < vertices.size() && splits > 0; ++k) EXPECT_EQ(m.vertex_of(vertices[k])->ncurves, 2);
    }
}

TEST(FindFreeBlockSlot, ReusesSewingFreedSlotsAndAppendsOtherwise)
{
    gco_data entries[6] = {};
    const int he_ids[6] = {3, -999, -1, 0, 5, -999};
    for (int i = 0; i < 6; ++i) entries[i].he_id = he_ids[i];
    entity_header header{};
    entries[4].header = &header;   // he_id 5 with a header: in use
    int cursor = 0, end = 6, slot = -1;
    std::vector<int> slots;
    for (int k = 0; k < 5; ++k) {
        find_free_block_slot(entries, &cursor, &end, &slot);
        slots.push_back(slot);
    }
    // -999 slots and the header-less he_id 0 slot are reused; -1 (never filled) is not.
    EXPECT_EQ(slots, (std::vector<int>{1, 3, 5, 6, 7}));
    EXPECT_EQ(end, 8);
    EXPECT_EQ(cursor, 8);
}

TEST(SplitEdgesAtVertices, FullBlockGrowsBeforeTheNewEntriesAreWritten)
{
    RepairModel m;
    const double tol = .01;
    free_square s = build_free_square(m);
    std::vector<int> vertices = s.corners;
    vertices.push_back(m.add_vertex(4, 0, 0));
    // Shrink the capacity to the count so that the new slots lie past the array's end.
    m.block.capacity = m.block.count;
    m.block.items = (gco_data*)realloc(m.block.items, sizeof(gco_data) * m.block.capacity);
    const int count = m.block.count, capacity = m.block.capacity;
    std::vector<int> edge_list(20);
    std::copy(s.edges.begin(), s.edges.end(), edge_list.begin());
    int nedges = 4, cursor = 1;
    ASSERT_EQ(split_edges_at_vertices(&m.block, &nedges, edge_list.data(), (int)vertices.size(), vertices.data(),
                                      &cursor, tol),
              0);
    EXPECT_EQ(m.block.count, count + 2);
    EXPECT_EQ(m.block.capacity, capacity + 500);
    EXPECT_EQ(edge_list[4], count);
    EXPECT_EQ(m.type_of(count), GCO_EDGE);
    EXPECT_EQ(m.type_of(count + 1), GCO_STRING);
    for (int i = count + 2; i < m.block.capacity; ++i) EXPECT_EQ(m.block.items[i].he_id, -1);
}
