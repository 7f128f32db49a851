// The boundary edges that only one face of a split took: those closing on one vertex within a
// length below the tolerance are deleted as short edges, all others stay.
#include "brep/validate/seam_face_split.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/geom_test_support.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

namespace {

// A unit square on the plane z = 0 whose face has a second loop of the given uses (when any); the solid
// is open (the square's edges have one face).
struct HoledSquare {
    int face = -1, solid = -1;
};

HoledSquare build_holed_square(RepairModel& m, const std::vector<loop_use>& inner)
{
    HoledSquare h;
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(1, 0, 0), c = m.add_vertex(1, 1, 0), d = m.add_vertex(0, 1, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), cd = m.add_line_edge(c, d);
    const int da = m.add_line_edge(d, a);
    std::vector<std::vector<loop_use>> loops = {{{ab, 1}, {bc, 1}, {cd, 1}, {da, 1}}};
    if (!inner.empty()) loops.push_back(inner);
    h.face = m.add_face(m.add(GCO_PLANE, create_plane(-1)), loops);
    h.solid = m.add_solid({h.face});
    m.block.items[h.solid].header->type = GCO_BREP_OPEN;
    m.record<brep>(h.solid)->complet = 1;
    return h;
}

}  // namespace

TEST(SplitClosedEdges, OnlyClosedEdgesShorterThanTheToleranceGo)
{
    const double tol = .01;
    struct Case {
        const char* name;
        int kind;        // 0 full circle on one vertex, 1 two straight edges between two vertices
        double size;     // circle radius, or the distance of the two vertices
        int removed;
    };
    const Case cases[] = {
        {"circle of length .9 tol", 0, .9 * tol / TWO_PI, 1},
        {"circle of length 1.1 tol", 0, 1.1 * tol / TWO_PI, 0},
        {"two short edges between two vertices", 1, .1 * tol, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RepairModel m;
        std::vector<int32_t> ids;
        std::vector<loop_use> inner;
        int vertex_id = -1;
        if (k.kind == 0) {
            const double o[3] = {.5, .5, 0};
            vertex_id = m.add_vertex(.5 + k.size, .5, 0);
            ids.push_back(m.add_edge(GCO_CONIC, make_arc(o, k.size, 0, TWO_PI), vertex_id, vertex_id));
            inner = {{ids[0], -1}};
        } else {
            const int p = m.add_vertex(.5, .5, 0), q = m.add_vertex(.5 + k.size, .5, 0);
            ids.push_back(m.add_line_edge(p, q));
            ids.push_back(m.add_line_edge(q, p));
            inner = {{ids[0], 1}, {ids[1], 1}};
        }
        const HoledSquare h = build_holed_square(m, inner);
        const std::string before = block_state(m);
        EXPECT_EQ(remove_single_use_closed_edges(m.entries(), m.block.count, m.block.capacity, ids.data(),
                                                 (int)ids.size(), tol),
                  k.removed);
        const face* f = m.face_of(h.face);
        ASSERT_NE(f, nullptr);
        if (k.removed) {
            EXPECT_FALSE(m.live(ids[0]));
            EXPECT_EQ(f->ndom, 1);
            EXPECT_EQ(f->nedges[0], 4);
            EXPECT_EQ(check_brep_topology(m.entries(), h.solid), 0);
        } else {
            EXPECT_EQ(block_state(m), before);
        }
    }
}

TEST(SplitClosedEdges, IdsThatAreNoEdgeOfTheBlockAreSkipped)
{
    RepairModel m;
    const HoledSquare h = build_holed_square(m, {});
    const std::string before = block_state(m);
    const int32_t ids[] = {-3, 0, h.face, m.block.count, m.block.count + 40};
    EXPECT_EQ(remove_single_use_closed_edges(m.entries(), m.block.count, m.block.capacity, ids, 5, 1.0), 0);
    EXPECT_EQ(block_state(m), before);
}
