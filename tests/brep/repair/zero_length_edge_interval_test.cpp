// The zero-length edge pass on a closed cube, where no end vertex of the tiny edge has exactly
// two surfaces: the edge is a candidate only when its curve interval cannot be found (the
// interval then read as (0, -1)); an edge whose interval is found stays.
#include "brep/repair/short_edge_removal.h"

#include "brep/repair/fix_tables_fixture.h"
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
        const int tiny = cube_edge_between(c, 6, 7);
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

        FixTables t(m, c.solid);
        ASSERT_EQ(t.build, 0);
        for (const vertex_data& v : t.vertices) ASSERT_EQ(v.nsurf, 3) << v.vertex_id;

        EXPECT_EQ(delete_zero_length_edges(&m.block, 1e-4, &t.nedges, &t.nverts, t.nfaces, t.vertices.data(),
                                           t.edges.data(), t.faces, t.edge_list, t.vertex_list),
                  0);
        EXPECT_EQ(t.nedges, composite ? 11 : 12);
        EXPECT_EQ(t.nverts, composite ? 7 : 8);
        EXPECT_EQ(m.live(tiny), !composite);
        EXPECT_EQ(std::find(t.edge_list, t.edge_list + t.nedges, tiny) != t.edge_list + t.nedges, !composite);
        EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
    }
}
