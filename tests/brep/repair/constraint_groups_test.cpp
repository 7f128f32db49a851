// The constraint phase of the solid fix on cubes: classification rebuilt without doubling, the
// fix-needed test, and the group outcome traces.
#include "brep/repair/constraint_groups.h"

#include "brep/fitting/constraint_records.h"
#include "brep/repair/fix_tables_fixture.h"
#include "brep/repair/repair_solid_fixture.h"
#include "model/model_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ClassifyFaceConstraints, ASecondClassificationRebuildsTheSetWithoutDoublingOrLeaking)
{
    // The classifier gives every set its arrays; classifying a face again releases the first
    // ones (the leak checker sees any that stay) and does not double the constraints.
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    FixTables t(m, ids.solid);
    ASSERT_EQ(t.build, 0);
    std::vector<face_constraint_set> sets(t.nfaces);
    std::vector<int> group(t.nfaces, -1);
    for (int i = 0; i < t.nfaces; i++) sets[i].surf_gco_id = m.face_of(t.faces[i].face_id)->surfid;
    int count = 1;
    group[0] = 0;
    classify_face_constraints(&m.block, t.faces[0].face_id, 1e-6, &sets[0], t.edges.data(), t.vertices.data(),
                              t.faces, t.nfaces, t.faces[0], group.data(), &count);
    const int first_n = sets[0].nconstraint, first_count = count;
    EXPECT_NE(sets[0].constraints, nullptr);
    classify_face_constraints(&m.block, t.faces[0].face_id, 1e-6, &sets[0], t.edges.data(), t.vertices.data(),
                              t.faces, t.nfaces, t.faces[0], group.data(), &count);
    EXPECT_EQ(sets[0].nconstraint, first_n);
    EXPECT_EQ(sets[0].nbefore + sets[0].nafter, 0);
    EXPECT_EQ(count, first_count);
    EXPECT_EQ(sets[0].surf_gco_id, m.face_of(t.faces[0].face_id)->surfid);
    face_constraint_set* all = sets.data();
    for (int i = 0; i < t.nfaces; i++) {
        std::free(all[i].constraints);
        std::free(all[i].beforelist);
        std::free(all[i].afterlist);
    }
}

TEST(CheckGroupConstraints, AnyConstrainedEdgeOrVertexOutOfToleranceNeedsAFix)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    FixTables t(m, ids.solid);
    ASSERT_EQ(t.build, 0);
    // Face 0 constrained to the surface across its first edge; a vertex constraint on face 1.
    const int e0 = t.faces[0].edge_index[0];
    const int own = m.face_of(t.faces[0].face_id)->surfid;
    const int other = t.edges[e0].surf_id[0] == own ? t.edges[e0].surf_id[1] : t.edges[e0].surf_id[0];
    surface_constraint c0{}, c1{};
    c0.type = CONSTRAINT_SAME_AXIS;
    c0.surf_gco_id = other;
    c1.type = CONSTRAINT_VERTEX;
    c1.face_id = t.edges[t.faces[1].edge_index[0]].vert_index[1];
    std::vector<face_constraint_set> sets(t.nfaces);
    for (int i = 0; i < t.nfaces; i++) sets[i].surf_gco_id = m.face_of(t.faces[i].face_id)->surfid;
    sets[0].nconstraint = sets[0].fconstraint = 1;
    sets[0].constraints = &c0;
    sets[1].nconstraint = sets[1].pconstraint = 1;
    sets[1].constraints = &c1;
    const int group[2] = {0, 1};
    auto check = [&]() {
        return check_group_constraints(sets.data(), t.faces, t.edges.data(), t.vertices.data(), 2, group, 1e-6);
    };
    EXPECT_EQ(check(), 0);
    struct Case {
        int field;   // 0, 1 the curve gaps, 2 the surface gap
        double value;
        int expected;
    };
    for (const Case& c : {Case{0, 2e-6, 1}, Case{1, 2e-6, 1}, Case{2, 2e-6, 1}, Case{2, 5e-7, 0}}) {
        const edge_data saved = t.edges[e0];
        if (c.field < 2) t.edges[e0].curve_gap[c.field] = c.value;
        else t.edges[e0].surf_gap = c.value;
        EXPECT_EQ(check(), c.expected) << c.field;
        t.edges[e0] = saved;
    }
    // The end vertex of that edge off one of the two surfaces, or off another surface.
    vertex_data& v = t.vertices[t.edges[e0].vert_index[0]];
    for (int s = 0; s < v.nsurf; s++) {
        const double saved = v.surf_gaps[s];
        v.surf_gaps[s] = 5e-6;
        const bool named = v.surf_ids[s] == own || v.surf_ids[s] == other;
        // Any gap of the vertex of the vertex constraint counts; that vertex may be this one.
        const bool vertex_constraint = t.edges[e0].vert_index[0] == c1.face_id;
        EXPECT_EQ(check(), named || vertex_constraint ? 1 : 0) << s;
        v.surf_gaps[s] = saved;
    }
    vertex_data& w = t.vertices[c1.face_id];
    w.surf_gaps[w.nsurf - 1] = 5e-6;
    EXPECT_EQ(check(), 1);
}

TEST(SolveFaceConstraintGroups, AGroupOfOneIsNeitherTestedNorSolved)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    m.vertex_of(ids.vertices[7])->org[2] += 1e-3;
    FixTables t(m, ids.solid);
    const std::string before = block_state(m);
    ProgressCapture capture;
    {
        FixTraceScope trace(1);
        EXPECT_EQ(solve_face_constraint_groups(&m.block, 1e-3, 1e-6, t.edges.data(), t.vertices.data(), t.faces, t.nfaces), 0);
    }
    EXPECT_EQ(block_state(m), before);
    // No tangent edge: no face has a constraint, every group has one member.
    EXPECT_EQ(capture.text(), "");
    // Without the flag nothing is printed.
    ProgressCapture quiet;
    FixTraceScope off(0);
    EXPECT_EQ(solve_face_constraint_groups(&m.block, 1e-3, 1e-6, t.edges.data(), t.vertices.data(), t.faces, t.nfaces), 0);
    EXPECT_EQ(quiet.text(), "");
}

TEST(SolveFaceConstraintGroups, AllocationFailuresLeaveTheBlockAndGiveNonZero)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 1.0, CUBE_PLANES);
    FixTables t(m, ids.solid);
    const std::string before = block_state(m);
    for (int k = 0; k < 4; k++) {
        gco_fail_alloc_after(k);
        const int r = solve_face_constraint_groups(&m.block, 1e-3, 1e-6, t.edges.data(), t.vertices.data(), t.faces, t.nfaces);
        gco_fail_alloc_after(-1);
        EXPECT_EQ(r, -1) << k;
        EXPECT_EQ(block_state(m), before);
    }
}

}  // namespace
