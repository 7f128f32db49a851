// A closed solid whose reader gave every edge its own end vertices (coincident at each corner):
// the solid road joins the corners and makes one solid of the exact volume. (The face road
// cannot take such a solid: the face separation refuses loops whose uses do not meet at one
// vertex.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "brep/validate/plate_fixture.h"
#include "model/topology_records.h"
#include "psbody/ps_solid_body.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

// Every edge of the solid gets two new vertices of its own at its ends' places.
void give_edges_their_own_vertices(SolidBlock& m, int solid_id)
{
    const brep* b = m.solid_of(solid_id);
    std::vector<int> edges;
    for (int k = 0; k < b->nfaces[0]; ++k) {
        const face* f = m.face_of(b->faceid[k]);
        for (int u = 0; u < f->nedges[0]; ++u)
            if (f->edgeptr[u] > 0 && std::find(edges.begin(), edges.end(), f->edgeptr[u]) == edges.end())
                edges.push_back(f->edgeptr[u]);
    }
    for (int e : edges) {
        for (int j = 0; j < 2; ++j) {
            const double* p = m.vertex_of(m.edge_of(e)->vertid[j])->org;
            const int v = m.add_vertex(p[0], p[1], p[2]);
            vertex* nv = m.vertex_of(v);
            nv->solid = solid_id;
            nv->edgelist = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
            nv->edgelist[0] = e;
            nv->ncurves = 1;
            m.edge_of(e)->vertid[j] = v;
        }
    }
}

TEST(SplitCorners, SolidRoadJoinsTheCornersIntoOneExactSolid)
{
    reset_body_builder_state();
    PlateModel m;
    const plate_ids ids = m.build_plate(PLATE_PLAIN, 4);
    give_edges_their_own_vertices(m, ids.solid);
    int body = -1;
    ASSERT_EQ(create_solid_body_ps(m.entries(), ids.solid, &body), 0);
    ASSERT_GT(body, 0);
    EXPECT_EQ(kernel_body_type(body), 5601);
    EXPECT_EQ(kernel_check_faults(body), 0);
    double area = 0, volume = 0;
    kernel_mass(body, &area, &volume);
    const double v = PLATE_WIDTH * PLATE_DEPTH * PLATE_HEIGHT;
    const double a = 2 * (PLATE_WIDTH * PLATE_DEPTH + PLATE_WIDTH * PLATE_HEIGHT + PLATE_DEPTH * PLATE_HEIGHT);
    EXPECT_NEAR(std::fabs(volume) * 1e9, v, 1e-6 * v);
    EXPECT_NEAR(area * 1e6, a, 1e-6 * a);
}

}  // namespace
