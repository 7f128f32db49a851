// Removing an edge's use from a face's loops: outer loops shrink, an inner loop of one use goes.
#include "brep/validate/face_loop_edits.h"

#include "brep/repair/repair_solid_fixture.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

TEST(RemoveEdgeFromFaceLoops, UsesMoveDownAndEmptyLoopsGo)
{
    RepairModel m;
    const cube_ids c = build_cube(m, 10.0, CUBE_PLANES);
    const int inner = m.add_line_edge(m.add_vertex(4, 4, 0), m.add_vertex(5, 5, 0));
    add_one_use_domain(m, c.faces[4], inner, -1);
    face* f = m.record<face>(c.faces[4]);
    // Saved before the call, because the removal shifts later uses down in place and these slots
    // then hold other edges.
    const int second = f->edgeptr[1], third = f->edgeptr[2], third_dir = f->direction[2];

    ASSERT_EQ(remove_edge_from_face_loops(f, second), 0);
    EXPECT_EQ(f->ndom, 2);
    EXPECT_EQ(f->nedges[0], 3);
    EXPECT_EQ(f->edgeptr[1], third);
    EXPECT_EQ(f->direction[1], third_dir);
    // Loops lie end to end in one array, so when the outer loop drops from four uses to three, the
    // inner use slides from slot 4 to slot 3.
    EXPECT_EQ(f->edgeptr[3], inner);
    ASSERT_EQ(remove_edge_from_face_loops(f, inner), 0);
    EXPECT_EQ(f->ndom, 1);
    // Both edges are already gone, so a repeated removal reports -1, as a null face does.
    EXPECT_EQ(remove_edge_from_face_loops(f, inner), -1);
    EXPECT_EQ(remove_edge_from_face_loops(f, second), -1);
    EXPECT_EQ(remove_edge_from_face_loops(nullptr, second), -1);
}
