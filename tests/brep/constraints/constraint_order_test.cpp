// Ordering of hand-built constraint groups: the precedence primitives, rule 1, the pair rules
// of a tabulated cylinder between two matching neighbours, rule 2, deletion, the stall limit
// of a group that never completes, psurfaces placed last; fillet blocks unified to one radius;
// vertex constraints of an all-sharp vertex of four planes.
#include "brep/constraints/constraint_order.h"
#include "brep/constraints/fillet_blocks.h"
#include "brep/constraints/vertex_constraints.h"
#include "constraint_group_fixture.h"

#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "trace_capture.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {



// A face missing from the order keeps index -1 and gives false, so an absent face fails just like
// one placed too late. If a face occurs twice, its last position counts.
bool before_in_order(const std::vector<int>& order, int a, int b)
{
    int ia = -1, ib = -1;
    for (int i = 0; i < (int)order.size(); i++) {
        if (order[i] == a) ia = i;
        if (order[i] == b) ib = i;
    }
    return ia >= 0 && ib >= 0 && ia < ib;
}

// Every recorded relation is respected by the order.
void expect_order_respects_lists(Group& g, const std::vector<int>& order)
{
    // Only the before lists are read here. A predecessor that was left out of the order fails too,
    // as before_in_order wants both faces present.
    for (int f : order)
        for (int i = 0; i < g.sets[f].nbefore; i++)
            EXPECT_TRUE(before_in_order(order, g.sets[f].beforelist[i], f)) << g.sets[f].beforelist[i] << " before " << f;
}

// Builds the chain a, b, c and asks for the relations it must refuse: a face after itself, a
// repeat, and the one that would close the loop. A refusal returns -1 and leaves the lists alone,
// which the counts of one entry on each side of a and b confirm.
TEST(ConstraintOrder, AddConstraintAfterRefusesCyclesAndRepeats)
{
    Group g;
    const int a = plane_face(g), b = plane_face(g, 1), c = plane_face(g, 2);
    face_constraint_set* s = g.data();
    EXPECT_EQ(add_constraint_after(s, a, a), -1);
    EXPECT_EQ(add_constraint_after(s, a, b), 0);
    EXPECT_EQ(add_constraint_after(s, a, b), -1);   // a already before b
    EXPECT_EQ(add_constraint_after(s, b, c), 0);
    EXPECT_EQ(add_constraint_after(s, c, a), -1);   // would close a -> b -> c -> a
    EXPECT_EQ(s[b].nbefore, 1);
    EXPECT_EQ(s[b].beforelist[0], a);
    EXPECT_EQ(s[a].nafter, 1);
    EXPECT_EQ(s[a].afterlist[0], b);
    // Starts at neither 0 nor 1, so the first check can only pass if the call wrote its answer.
    int flag = -1;
    // No list links a and c directly; the answer 1 has to come from walking c's before list to b
    // and from there to a.
    is_constraint_predecessor(s, a, c, &flag);
    EXPECT_EQ(flag, 1);
    is_constraint_predecessor(s, c, a, &flag);
    EXPECT_EQ(flag, 0);
    // A cycle recorded without the test still ends the walk.
    append_before_entry(&s[a], c);
    // With c now in a's before list the three faces form a loop. The walk from a goes to c and
    // then finds b there.
    is_constraint_predecessor(s, b, a, &flag);
    EXPECT_EQ(flag, 1);
    const int d = plane_face(g, 3);
    // Adding a face pushes onto the sets vector, which may move its storage, so the raw pointer
    // has to be fetched again before it is used.
    s = g.data();
    // d has no relations, so the search from a meets only c, b and a again. It has to notice the
    // faces already seen and end with 0.
    is_constraint_predecessor(s, d, a, &flag);
    EXPECT_EQ(flag, 0);
}

// add_face sizes its arrays with the argument 2, so forty followers of one face push its after
// list far beyond that. The entries must also survive the growth in the order they were appended.
TEST(ConstraintOrder, AppendsGrowTheListsInsteadOfWritingPastThem)
{
    Group g;
    const int a = plane_face(g);
    std::vector<int> others;
    for (int i = 0; i < 40; i++) others.push_back(plane_face(g, i + 1));
    // Taken only after the last face is added, since a later push could leave it pointing at freed
    // storage.
    face_constraint_set* s = g.data();
    for (int o : others) ASSERT_EQ(add_constraint_after(s, a, o), 0);
    EXPECT_EQ(s[a].nafter, 40);
    EXPECT_GE(s[a].capacity, 40);
    for (int i = 0; i < 40; i++) EXPECT_EQ(s[a].afterlist[i], others[i]);
}

// Each face has one face constraint, and a single relation settles both: b before a gives a one
// before entry and b one after entry. Each then has as many list entries as constraints, and both
// can be placed.
TEST(ConstraintOrder, RuleOneAndPlacement)
{
    Group g;
    const int a = plane_face(g), b = plane_face(g, 1);
    g.link(a, b, CONSTRAINT_V_ISO);
    g.link(b, a, CONSTRAINT_V_ISO);
    const int group[2] = {a, b};
    int order[2] = {-1, -1};
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(order_constraint_group(g.block.entries(), nullptr, nullptr, nullptr, g.data(), group, 2, 1e-4, order), 0);
    });
    // a follows b (rule 1 on the first face visited); b is then complete.
    EXPECT_EQ(order[0], b);
    EXPECT_EQ(order[1], a);
    // The trace prints set indexes: a is 0 and b is 1, so this is the relation that puts a after
    // b.
    EXPECT_NE(text.find("constraint 1 - 0 is after 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Solution order -"), std::string::npos);
}

// A line of length 1 along x at the given y, swept along Z. Callers vary only y0, which gives flat
// strips with parallel generators, so neighbours differ in nothing but their offset.
tcylinder* line_tcyl(double x0, double y0)
{
    const double g0[3] = {x0, y0, 0}, g1[3] = {x0 + 1, y0, 0};
    return fixture_tcyl(3, fixture_line(g0, g1), Z, 0, 1);
}

// f has two open constraints of the same type, and it must land between the two partners. Without
// a relation between them the first one linked goes ahead: a, f, b. When b already precedes a the
// result has to be b, f, a, because putting f after a and before b would close the loop a, f, b,
// a.
TEST(ConstraintOrder, RuleEightPlacesTheFaceBetweenItsPartners)
{
    for (int pre = 0; pre < 2; pre++) {
        Group g;
        const int f = g.add_face(8, line_tcyl(0, 0));
        const int a = g.add_face(8, line_tcyl(0, 1));
        const int b = g.add_face(8, line_tcyl(0, 2));
        g.link(f, a, CONSTRAINT_U_ISO, 1);
        g.link(f, b, CONSTRAINT_U_ISO, 1);
        if (pre) {
            ASSERT_EQ(add_constraint_after(g.data(), b, a), 0);   // b already precedes a
        }
        // Rules are applied to f alone, so the relations checked below come from this one call
        // and, for the partners, from the optional one above.
        apply_constraint_order_rules(g.block.entries(), g.data(), f, 8, 1e-4, ORDER_MODE_NORMAL);
        face_constraint_set* s = g.data();
        const int first = pre ? b : a, last = pre ? a : b;
        ASSERT_EQ(s[f].nbefore, 1) << pre;
        EXPECT_EQ(s[f].beforelist[0], first);
        ASSERT_EQ(s[f].nafter, 1);
        EXPECT_EQ(s[f].afterlist[0], last);
    }
}

// Same three strips as for the matching pair, but the two open constraints differ in type, so in
// normal mode there is no ground for choosing which partner goes first and f stays without
// relations.
TEST(ConstraintOrder, OpenPairOfMixedTypesRecordsNothing)
{
    Group g;
    const int f = g.add_face(8, line_tcyl(0, 0));
    const int a = g.add_face(8, line_tcyl(0, 1));
    const int b = g.add_face(8, line_tcyl(0, 2));
    g.link(f, a, CONSTRAINT_U_ISO, 1);
    g.link(f, b, CONSTRAINT_PARALLEL_AXIS, 1);
    apply_constraint_order_rules(g.block.entries(), g.data(), f, 8, 1e-4, ORDER_MODE_NORMAL);
    // The sum covers both directions: f was put neither after nor before a partner.
    EXPECT_EQ(g.sets[f].nbefore + g.sets[f].nafter, 0);
    // A stalled group: the face follows its first open constraint's face.
    apply_constraint_order_rules(g.block.entries(), g.data(), f, 8, 1e-4, ORDER_MODE_STALLED);
    // The stalled call adds a single before entry, a, which was linked first; b is not put into
    // the before list along with it.
    ASSERT_EQ(g.sets[f].nbefore, 1);
    EXPECT_EQ(g.sets[f].beforelist[0], a);
}

// Two constraints of one type, one of them settled beforehand. As k already stands in f's after
// list, h is the only open partner left and f is put after it.
TEST(ConstraintOrder, RuleTwoAndGoverningConstraintInTheBeforeList)
{
    Group g;
    const int f = plane_face(g), h = plane_face(g, 1), k = plane_face(g, 2);
    g.link(f, h, CONSTRAINT_V_ISO);
    g.link(f, k, CONSTRAINT_V_ISO);
    ASSERT_EQ(add_constraint_after(g.data(), f, k), 0);   // k already after f: not open
    apply_constraint_order_rules(g.block.entries(), g.data(), f, 22, 1e-4, ORDER_MODE_NORMAL);
    ASSERT_EQ(g.sets[f].nbefore, 1);
    EXPECT_EQ(g.sets[f].beforelist[0], h);

    // A governing (type 1) constraint whose face is already before stops the scan.
    Group s2;
    // Laid out like the first half with one settled and one open partner, except that the settled
    // one is governing and stands before the face instead of after it.
    const int f2 = plane_face(s2), gov = plane_face(s2, 1), open1 = plane_face(s2, 2);
    s2.link(f2, gov, CONSTRAINT_SAME_SURFACE);
    s2.link(f2, open1, CONSTRAINT_V_ISO);
    ASSERT_EQ(add_constraint_after(s2.data(), gov, f2), 0);
    apply_constraint_order_rules(s2.block.entries(), s2.data(), f2, 22, 1e-4, ORDER_MODE_NORMAL);
    // The one before entry is gov, recorded by hand above. Had the scan gone on, open1 would have
    // been the only open partner, as h was, and would have added a second relation.
    EXPECT_EQ(s2.sets[f2].nbefore, 1);
    EXPECT_EQ(s2.sets[f2].nafter, 0);
}

// Deletion drops a face constraint whose face stands in neither list. The link to a goes and the
// one to b stays, so the face constraints fall from 2 to 1 and the total from 4 to 3, while the
// vertex constraints close up by one place without changing their order.
TEST(ConstraintOrder, DeletionKeepsVertexConstraintsInOrder)
{
    Group g;
    const int f = plane_face(g), a = plane_face(g, 1), b = plane_face(g, 2);
    g.link(f, a, CONSTRAINT_V_ISO);
    g.link(f, b, CONSTRAINT_U_ISO);
    g.vertex_constraint(f, 7, 700);
    g.vertex_constraint(f, 8, 800);
    // Puts b into f's before list, which is what protects its constraint from deletion.
    ASSERT_EQ(add_constraint_after(g.data(), b, f), 0);   // b ordered, a not
    const int group[1] = {f};
    std::string text = capture_fix_trace([&] { delete_unordered_constraints(g.data(), group, 1); });
    const face_constraint_set& s = g.sets[f];
    EXPECT_EQ(s.fconstraint, 1);
    // Both counts have to fall together: fconstraint marks where the vertex constraints begin, and
    // nconstraint where the list ends.
    EXPECT_EQ(s.nconstraint, 3);
    EXPECT_EQ(s.constraints[0].face_id, b);
    EXPECT_EQ(s.constraints[1].type, (uint32_t)CONSTRAINT_VERTEX);
    EXPECT_EQ(s.constraints[1].surf_gco_id, 700);
    EXPECT_EQ(s.constraints[2].surf_gco_id, 800);
    EXPECT_NE(text.find("Face 0 constraints not fully ordered - total 2, nbefore 1 nafter 0"), std::string::npos) << text;
    // Face 1 is a, so the deleted entry is the V_ISO link and not the U_ISO link to b.
    EXPECT_NE(text.find("   deleted type 5 with face 1 between surface"), std::string::npos);
    EXPECT_NE(text.find("Constraints deleted for 1 faces"), std::string::npos);
}

// f ends up with three constraints that all name h, but a pair of faces can be related only once,
// as repeats are refused. Its lists therefore hold one entry against three constraints, f never
// counts as complete, and the ordering has to give up with an error instead of looping.
TEST(ConstraintOrder, GroupThatNeverCompletesFailsWithItsTrace)
{
    Group g;
    const int f = plane_face(g), h = plane_face(g, 1);
    // Two constraints naming h, h already after f once: rule 1 finds nothing to record and
    // deletion keeps both (h stands in the after list).
    g.link(f, h, CONSTRAINT_V_ISO);
    g.link(f, h, CONSTRAINT_V_ISO);
    g.link(h, f, CONSTRAINT_V_ISO);
    ASSERT_EQ(add_constraint_after(g.data(), f, h), 0);
    append_after_entry(&g.sets[f], h);   // nafter 2 would complete f: take it back below
    // Lowering the count is enough to drop the entry, since nafter says how much of the list is in
    // use.
    g.sets[f].nafter = 1;
    g.link(f, h, CONSTRAINT_V_ISO);      // three constraints, one list entry
    const int group[2] = {f, h};
    // Left unset on purpose: the call is expected to fail, and only its result and its trace are
    // looked at.
    int order[2];
    int result = 0;
    std::string text = capture_fix_trace([&] {
        result = order_constraint_group(g.block.entries(), nullptr, nullptr, nullptr, g.data(), group, 2, 1e-4, order);
    });
    EXPECT_EQ(result, -1);
    EXPECT_NE(text.find("Error - no order definition for constraint processing"), std::string::npos) << text;
    EXPECT_NE(text.find("\nface 0 constraint 0 surf gco_id"), std::string::npos);
    EXPECT_NE(text.find("fconstraint 3     "), std::string::npos);
    // Deletion ran (at the seventh stalled pass) but had nothing it may remove.
    EXPECT_EQ(g.sets[f].fconstraint, 3);
}

// No face has a constraint, so all five are complete from the start and only the surface type
// decides. The planes 1, 3 and 4 come first and the psurfaces 0 and 2 follow, each kind keeping
// the order it has in the group.
TEST(ConstraintOrder, PsurfacesGoLast)
{
    Group g;
    auto psurf = [] {
        // A flat patch of degree 1 by 1 over the unit square, its four corners given as x, y, z
        // and weight 1. Each call makes a new record because add_face takes it over.
        return make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}, {0, 1}, {0, 1}, 0);
    };
    const int p1 = g.add_face(7, psurf());
    const int x = plane_face(g);
    const int p2 = g.add_face(7, psurf());
    const int y = plane_face(g, 1), z = plane_face(g, 2);
    const int group[5] = {p1, x, p2, y, z};
    int order[5];
    ASSERT_EQ(order_constraint_group(g.block.entries(), nullptr, nullptr, nullptr, g.data(), group, 5, 1e-4, order), 0);
    const int expected[5] = {x, y, z, p1, p2};
    for (int i = 0; i < 5; i++) EXPECT_EQ(order[i], expected[i]);
}

TEST(ConstraintOrder, ChainOfGoverningConstraintsIsRespected)
{
    // Three coaxial cylinders joined by same-surface constraints and a cap plane.
    Group g;
    // The generator runs parallel to the axis at x = 2, so each call gives a cylinder of radius 2
    // between the two heights. The three calls stack them from z = 0 to 3, where the cap lies.
    auto cyl = [](double z0, double z1) {
        const double a1[3] = {0, 0, 10}, g0[3] = {2, 0, z0}, g1[3] = {2, 0, z1};
        return fixture_srev(O, a1, 3, fixture_line(g0, g1));
    };
    const int c0 = g.add_face(9, cyl(0, 1)), c1 = g.add_face(9, cyl(1, 2)), c2 = g.add_face(9, cyl(2, 3));
    const int cap = plane_face(g, 3);
    g.link(c0, c1, CONSTRAINT_COMMON_AXIS, 1);
    g.link(c1, c0, CONSTRAINT_COMMON_AXIS, 1);
    g.link(c1, c2, CONSTRAINT_COMMON_AXIS, 1);
    g.link(c2, c1, CONSTRAINT_COMMON_AXIS, 1);
    g.link(c2, cap, CONSTRAINT_V_ISO, 1);
    g.link(cap, c2, CONSTRAINT_V_ISO);
    const int group[4] = {c0, c1, c2, cap};
    std::vector<int> order(4, -1);
    ASSERT_EQ(order_constraint_group(g.block.entries(), nullptr, nullptr, nullptr, g.data(), group, 4, 1e-4, order.data()), 0);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Shows that the order is a permutation, with no face missing or placed twice. The set indexes
    // are 0 to 3 because the faces were added in that order. The exact sequence is left open; only
    // the relations between faces are checked next.
    EXPECT_EQ(sorted, std::vector<int>({0, 1, 2, 3}));
    expect_order_respects_lists(g, order);
    // Completeness rule: one list entry per face constraint. The links number 1, 2, 2 and 1 for
    // c0, c1, c2 and cap, six in all, and three relations cover them, each counted once as before
    // and once as after.
    for (int f : group) EXPECT_EQ(g.sets[f].nbefore + g.sets[f].nafter, g.sets[f].fconstraint) << f;
}


// Starts from radii 1.0, 0.995, 1.004 and 1.2 and expects the first three to end at 1.0. The two
// near ones are off by 0.5 % and 0.4 %, while the last is 20 % away and must keep its radius
// although it is linked to a in the same way as b.
TEST(FilletBlocks, BlockEndsWithOneRadius)
{
    Group g;
    const int a = g.add_face(9, arc_srev(1.0, 0));
    const int b = g.add_face(9, arc_srev(0.995, 3));     // within 1 % of c
    const double a1[3] = {0, 0, 10}, g0[3] = {1.004, 0, 0}, g1[3] = {1.004, 0, 5};
    const int l = g.add_face(9, fixture_srev(O, a1, 3, fixture_line(g0, g1)));   // cylinder of radius 1.004
    const int far = g.add_face(9, arc_srev(1.2, 6));     // not near: stays out of the block
    g.link(a, b, CONSTRAINT_SAME_SURFACE, 2);
    g.link(a, l, CONSTRAINT_FILLET, 1);
    g.link(a, far, CONSTRAINT_SAME_SURFACE, 2);
    g.link(l, a, CONSTRAINT_FILLET, 1, 0.05);
    g.link(b, a, CONSTRAINT_SAME_SURFACE, 2);
    const int group[4] = {a, b, l, far};
    std::string text = capture_fix_trace([&] { EXPECT_EQ(order_fillet_block_constraints(g.block.entries(), g.data(), group, 4, 1e-4), 0); });
    // Reads the record as it stands now, so it shows changes made by the call. The generator must
    // be an arc: a, b and far qualify, but l has a line generator, and the cast to a conic would
    // misread it.
    auto radius_of = [&](int f) {
        const srevolution* s = (const srevolution*)g.block.entries()[g.sets[f].surf_gco_id].data;
        return ((const conic*)s->generator->curve)->hmajor;
    };
    EXPECT_EQ(radius_of(a), 1.0);
    EXPECT_EQ(radius_of(b), 1.0);
    EXPECT_EQ(radius_of(far), 1.2);
    EXPECT_NE(text.find("Fillet corner srev radius 0.995000000 to 1.000000000"), std::string::npos) << text;
    // The blend's generator start (value1 < 0.1) lies at distance c from the axis.
    const srevolution* ls = (const srevolution*)g.block.entries()[g.sets[l].surf_gco_id].data;
    // A line has no radius field, so the cylinder's radius is measured instead, as the distance of
    // the line's first point from the axis. It was 1.004 when the face was built.
    const string* line = (const string*)ls->generator->curve;
    double foot[3], t, d;
    double p0[3] = {line->sections[0].points[0][0], line->sections[0].points[0][1], line->sections[0].points[0][2]};
    ASSERT_EQ(invert_point_on_string(ls->axis, p0, foot, &t, &d), 0);
    EXPECT_NEAR(d, 1.0, 1e-12);
    // The blend is solved before the corner (rule 10d).
    int flag = 0;
    is_constraint_predecessor(g.data(), l, a, &flag);
    EXPECT_EQ(flag, 1);
}

// The face has a fillet link, but its generator is a line and not an arc, so it cannot seed a
// block. That is no error: the call returns 0 and records no relation.
TEST(FilletBlocks, LineGeneratorStartsNoBlockAndInsertedPairsKeepVertexConstraints)
{
    Group g;
    const double a1[3] = {0, 0, 10}, g0[3] = {1, 0, 0}, g1[3] = {1, 0, 5};
    const int l = g.add_face(9, fixture_srev(O, a1, 3, fixture_line(g0, g1)));
    const int p = plane_face(g);
    g.link(l, p, CONSTRAINT_FILLET, 1);
    const int group[2] = {l, p};
    EXPECT_EQ(order_fillet_block(g.block.entries(), g.data(), l, 2, 1e-4), 0);
    EXPECT_EQ(g.sets[l].nbefore + g.sets[l].nafter, 0);

    // A type-13 pair inserted into a set with vertex constraints keeps them behind it.
    Group h;
    // One face constraint and two vertex constraints come first. The inserted one must take index
    // 1, behind the existing face constraint, and move the vertex constraints to 2 and 3.
    const int f = plane_face(h), q = plane_face(h, 1);
    h.link(f, q, CONSTRAINT_V_ISO);
    h.vertex_constraint(f, 3, 300);
    h.vertex_constraint(f, 4, 400);
    ASSERT_EQ(insert_constraint_pair(h.data(), f, q, CONSTRAINT_PERPENDICULAR_CAP), 0);
    const face_constraint_set& s = h.sets[f];
    EXPECT_EQ(s.fconstraint, 2);
    EXPECT_EQ(s.nconstraint, 4);
    EXPECT_EQ(s.constraints[1].type, (uint32_t)CONSTRAINT_PERPENDICULAR_CAP);
    EXPECT_EQ(s.constraints[1].face_id, q);
    EXPECT_EQ(s.constraints[2].surf_gco_id, 300);
    EXPECT_EQ(s.constraints[3].surf_gco_id, 400);
    // The pair is mutual: q receives the matching constraint that names f. q had none before, so
    // its last face constraint is the new one.
    EXPECT_EQ(h.sets[q].constraints[h.sets[q].fconstraint - 1].face_id, f);
    (void)group;
}

// Four planes meeting at the origin along sharp edges, two of them parallel (the same plane
// z = 0 twice). Vertex table entry 0; the edges' table entries are all sharp.
TEST(VertexConstraints, FourPlanesTwoParallelGiveThreeFixedFaces)
{
    // The planes have normals along x, y, z and z again. The first three fix the vertex as their
    // common point; the fourth repeats a direction, so it adds nothing and has to be made to pass
    // through the point found.
    Group g;
    const int px = g.add_face(22, fixture_plane(O, Y, Z));
    const int py = g.add_face(22, fixture_plane(O, Z, X));
    const int pz = g.add_face(22, fixture_plane(O, X, Y));
    const int pz2 = g.add_face(22, fixture_plane(O, X, Y));
    vertex* v = (vertex*)std::calloc(1, sizeof(vertex));
    v->type = 23;
    v->ncurves = 4;
    v->edgelist = (int32_t*)std::calloc(4, sizeof(int32_t));
    const int vid = g.block.add(23, v);
    std::vector<edge_data> edges(4);
    for (int i = 0; i < 4; i++) edges[i] = edge_data{100 + i, {0, 0}, {-1, -1}, 2, {0, 0}, {0, 0}, {0, 0}, 0};
    // The surface ids, the group and the edge indexes all list the faces in the same order, px,
    // py, pz, pz2.
    int32_t surf_ids[4] = {g.sets[px].surf_gco_id, g.sets[py].surf_gco_id, g.sets[pz].surf_gco_id, g.sets[pz2].surf_gco_id};
    double gaps[4] = {0, 0, 0, 0};
    int32_t codes[4] = {0, 0, 0, 0}, edge_index[4] = {0, 1, 2, 3};
    vertex_data vd{vid, 4, surf_ids, gaps, codes, edge_index, 0, 0, 0, 0, 0, 0, 0};
    // Each set gets its vertex constraint before the evaluation, which rewrites these entries in
    // place. As the sets have no face constraints, it is at index 0 in each.
    for (int f : {px, py, pz, pz2}) g.vertex_constraint(f, 0, vid);
    const int group[4] = {px, py, pz, pz2};
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(eval_vertex_constraints(g.block.entries(), nullptr, edges.data(), &vd, g.data(), group, 4), 0);
    });
    EXPECT_EQ(vd.ctype, -4);
    // The references are set indexes and not surface ids: faces 0, 1 and 2, the same numbers the
    // trace prints.
    EXPECT_EQ(vd.fix_ref1, px);
    EXPECT_EQ(vd.fix_ref2, py);
    EXPECT_EQ(vd.fix_ref3, pz);
    // The surplus plane's entry changes from a vertex constraint to a point constraint, while the
    // three fixing faces keep the vertex type.
    EXPECT_EQ(g.sets[pz2].constraints[0].type, (uint32_t)CONSTRAINT_POINT);
    EXPECT_EQ(g.sets[pz2].constraints[0].iso_type, 3u);
    for (int f : {px, py, pz}) {
        EXPECT_EQ(g.sets[f].constraints[0].type, (uint32_t)CONSTRAINT_VERTEX);
        EXPECT_EQ(g.sets[f].constraints[0].iso_type, 3u);
        // The faces that determine the point have to be solved before the face that is held to it.
        int flag = 0;
        is_constraint_predecessor(g.data(), f, pz2, &flag);
        EXPECT_EQ(flag, 1);
    }
    EXPECT_NE(text.find("3pt vertex 4 to use faces 0 1 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("face 3 constrained to vertex 4, existing n8 0\n"), std::string::npos) << text;
}

} // namespace

namespace {

// A vertex at the origin where two tangent planes z = 0 meet along the x axis (the smooth edge),
// a plane x = 0 crossing that edge square and a plane y = z containing it.
TEST(VertexConstraints, OneSmoothEdgePicksTheSquareCrossingFace)
{
    // All four planes pass through the origin. Only c crosses the smooth edge, so the edge's curve
    // and c together determine the vertex, and d, which contains the edge, is the face left to be
    // held to that point.
    Group g;
    const int a = g.add_face(22, fixture_plane(O, X, Y));
    const int b = g.add_face(22, fixture_plane(O, X, Y));
    const int c = g.add_face(22, fixture_plane(O, Y, Z));
    const double yz[3] = {0, std::sqrt(0.5), std::sqrt(0.5)};
    const int d = g.add_face(22, fixture_plane(O, X, yz));
    // Runs along the x axis from -1 to 1, so it passes through the vertex and meets the plane x =
    // 0 there.
    const int curve = g.block.add(3, make_string({-1, 0, 0, 1, 0, 0}));
    vertex* v = (vertex*)std::calloc(1, sizeof(vertex));
    v->type = 23;
    v->ncurves = 4;
    v->edgelist = (int32_t*)std::calloc(4, sizeof(int32_t));
    const int vid = g.block.add(23, v);
    const int32_t fids[2] = {-1, -1}, vids[2] = {vid, vid};
    // The vertex must be in the block first, since the edge refers to it by id at both ends. This
    // is the only edge with an entity of its own; the sharp ones below carry -1.
    const int smooth_edge = g.block.add(24, create_edge(EDGE_IDS, curve, 0, fids, vids));
    auto surf = [&](int f) { return g.sets[f].surf_gco_id; };
    // The edges form a ring around the vertex: a to b, b to c, c to d, d to a. The first has code
    // 0 for smooth, the others 2 for sharp.
    std::vector<edge_data> edges = {
        edge_data{smooth_edge, {0, 0}, {surf(a), surf(b)}, 0, {0, 0}, {0, 0}, {0, 0}, 0},
        edge_data{-1, {0, 0}, {surf(b), surf(c)}, 2, {0, 0}, {0, 0}, {0, 0}, 0},
        edge_data{-1, {0, 0}, {surf(c), surf(d)}, 2, {0, 0}, {0, 0}, {0, 0}, 0},
        edge_data{-1, {0, 0}, {surf(d), surf(a)}, 2, {0, 0}, {0, 0}, {0, 0}, 0},
    };
    int32_t surf_ids[4] = {surf(a), surf(b), surf(c), surf(d)};
    double gaps[4] = {0, 0, 0, 0};
    int32_t codes[4] = {0, 0, 0, 0}, edge_index[4] = {0, 1, 2, 3};
    vertex_data vd{vid, 4, surf_ids, gaps, codes, edge_index, 0, 0, 0, 0, 0, 0, 0};
    for (int f : {a, b, c, d}) g.vertex_constraint(f, 0, vid);
    const int group[4] = {a, b, c, d};
    ASSERT_EQ(eval_vertex_constraints(g.block.entries(), nullptr, edges.data(), &vd, g.data(), group, 4), 0);
    // The two tangent planes and the crossing plane keep their vertex constraints, now with
    // iso_type 1 where the three-plane case gives 3, and all of them come before d.
    for (int f : {a, b, c}) {
        EXPECT_EQ(g.sets[f].constraints[0].type, (uint32_t)CONSTRAINT_VERTEX) << f;
        EXPECT_EQ(g.sets[f].constraints[0].iso_type, 1u);
        int flag = 0;
        is_constraint_predecessor(g.data(), f, d, &flag);
        EXPECT_EQ(flag, 1);
    }
    const surface_constraint& p = g.sets[d].constraints[0];
    EXPECT_EQ(p.type, (uint32_t)CONSTRAINT_POINT);
    EXPECT_EQ(p.iso_type, 1u);
    // The value fields are doubles but carry entity ids here: the smooth edge's curve, then the
    // surface crossing it. The point for d is thus given by reference to those two.
    EXPECT_EQ(p.value1, (double)curve);
    EXPECT_EQ(p.value2, (double)surf(c));
    EXPECT_EQ(vd.ctype, 0);   // the level-1 rule leaves the fix state alone
}

} // namespace
