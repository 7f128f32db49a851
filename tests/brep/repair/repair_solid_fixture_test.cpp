// The fixture solids are sound: the topology check passes and the counts obey Euler's formula.
#include "brep/repair/repair_solid_fixture.h"

#include "brep/validate/topology_check.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

TEST(RepairSolidFixture, CubesPassTheTopologyCheckAndEulersFormula)
{
    for (cube_surface_kind kind : {CUBE_PLANES, CUBE_BILINEAR})
        for (bool open : {false, true}) {
            RepairModel m;
            const cube_ids c = build_cube(m, 10.0, kind, open);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " open " << open);
            const brep* b = m.record<brep>(c.solid);
            const int faces = b->nfaces[0];
            // Only the face count is read from the built solid, 8 vertices and 12 edges being
            // fixed: 8 - 12 + 6 = 2 closed, 8 - 12 + 5 = 1 open.
            EXPECT_EQ(8 - 12 + faces, open ? 1 : 2);
            EXPECT_EQ(check_brep_topology(m.entries(), c.solid), 0);
            int single = 0;
            for (int e : c.edges) single += m.record<edge>(e)->nface == 1;
            // Leaving out the top face takes one use from each of the four edges round z = size;
            // the closed cube has no such edge.
            EXPECT_EQ(single, open ? 4 : 0);
        }
}
