// Pinch repair of a figure-of-eight face: both crossing edges are split at the crossing and the
// two new vertices become one; the lobes turn opposite ways, so the face is not split.
#include "brep/repair/pinch_repair.h"

#include "brep/repair/face_self_intersection.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/loop_walk.h"
#include "model/attributes.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <cmath>
#include <set>

TEST(FixPinchedFace, FigureOfEightGetsOneVertexAtTheCrossing)
{
    RepairModel m;
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = m.add(GCO_PLANE, create_plane(PLANE_FRAME, 0.0, 0.0, 1.0, 0.0, org, x, y));
    const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(2, 2, 0), c = m.add_vertex(2, 0, 0), d = m.add_vertex(0, 2, 0);
    const int ab = m.add_line_edge(a, b), bc = m.add_line_edge(b, c), cd = m.add_line_edge(c, d), da = m.add_line_edge(d, a);
    const int f = m.add_face(plane, {{{ab, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
    m.add_solid({f});
    ASSERT_EQ(fix_pinched_face(&m.block, f, .01), 0);
    const face* fr = m.face_of(f);
    ASSERT_EQ(face_use_count(fr), 6);
    // Every vertex at (1, 1) is one vertex, shared by four edge ends.
    std::set<int> at_crossing;
    for (int k = 0; k < 6; ++k) {
        const edge* e = m.edge_of(fr->edgeptr[k]);
        for (int v : e->vertid) {
            const double* p = m.vertex_of(v)->org;
            if (std::fabs(p[0] - 1) < 1e-6 && std::fabs(p[1] - 1) < 1e-6) at_crossing.insert(v);
        }
    }
    EXPECT_EQ(at_crossing.size(), 1u);
    int position = -1;
    EXPECT_EQ(find_attribute(m.entries(), f, FACE_SELF_INTERSECT_KEY, &position), -1);
}
