// The zero-length edge pass on a closed cube, where no end vertex of the tiny edge has exactly
// two surfaces: the edge is a candidate only when its curve interval cannot be found (the
// interval then read as (0, -1)); an edge whose interval is found stays.
#include "brep/repair/short_edge_removal.h"

#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/topology_check.h"
#include "geom/eval/geom_test_support.h"
#include "model/assembly_records.h"
#include "model/gco_entries.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

TEST(DeleteZeroLengthEdgesInterval, OnlyAnEdgeWithoutAnIntervalGoesWhereNoVertexHasTwoSurfaces)
{
    for (bool composite : {false, true}) {
        SCOPED_TRACE(composite ? "composite curve: no interval" : "string: interval found");
        RepairModel m;
        const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
        // Edge 6-7 (along x at y = z = 10) shrinks to .001: vertex 7 moves next to vertex 6.
        int tiny = -1;
        for (int k = 0; k < 12; k++) {
            int a, b;
            cube_edge_pair(k, &a, &b);
            if (a == 6 && b == 7) tiny = c.edges[k];
        }
        ASSERT_GE(tiny, 0);
        m.record<vertex>(c.vertices[7])->org[0] = .001;
        edge* te = m.record<edge>(tiny);
        free_entity_data(m.block.items, te->curvid);
        m.block.items[te->curvid].data = make_string({0, 10, 10, .001, 10, 10});
        if (composite) {
            // The edge's curve becomes a composite curve of that one string.
            int32_t members[1] = {te->curvid}, senses[1] = {1}, data[1] = {0};
            te->curvid = m.add(GCO_COMP_CRV, create_comp_crv(COMP_CRV_MEMBERS, 1, members, senses, data, 0, 0.0));
        }

        int nfaces = 0, nedges = 0, nverts = 0;
        int32_t *edge_list = nullptr, *vertex_list = nullptr;
        face_data* faces = nullptr;
        ASSERT_EQ(build_solid_entity_lists(&m.block, c.solid, &nfaces, &nedges, &nverts, &edge_list, &vertex_list,
                                           &faces),
                  0);
        std::vector<edge_data> edges(nedges);
        std::vector<vertex_data> vertices(nverts);
        build_edge_data(&m.block, nedges, edge_list, edges.data());
        build_vertex_data(&m.block, nverts, vertex_list, vertices.data());
        link_vertex_edge_data(&m.block, nverts, nedges, vertices.data(), edges.data());
        for (const vertex_data& v : vertices) ASSERT_EQ(v.nsurf, 3) << v.vertex_id;

        EXPECT_EQ(delete_zero_length_edges(&m.block, 1e-4, &nedges, &nverts, nfaces, vertices.data(), edges.data(),
                                           faces, edge_list, vertex_list),
                  0);
        EXPECT_EQ(nedges, composite ? 11 : 12);
        EXPECT_EQ(nverts, composite ? 7 : 8);
        EXPECT_EQ(m.live(tiny), !composite);
        EXPECT_EQ(std::find(edge_list, edge_list + nedges, tiny) != edge_list + nedges, !composite);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
        release_vertex_data(vertices.data(), nverts);
        free_face_data_list(&faces, nfaces);
        std::free(edge_list);
        std::free(vertex_list);
    }
}
