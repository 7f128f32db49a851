// Classification on a hand-built fillet block: a cylinder side rounded into a flat top by a
// torus-like surface of revolution, with a sharp bottom edge. The constraint types, iso types,
// values and group growth follow the decision tables; the block is then ordered end to end.
#include "brep/constraints/constraint_classification.h"
#include "brep/constraints/constraint_order.h"
#include "brep/constraints/fillet_blocks.h"

#include "brep/fitting/edge_tolerance.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/repair_trace.h"
#include "brep/fitting/surface_fixtures.h"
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
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BlockModel {
    TestBlock block;
    std::vector<face_data> faces;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<std::vector<int32_t>> face_edges, vertex_surfs, vertex_edges;
    std::vector<std::vector<double>> vertex_gaps;
    std::vector<std::vector<int32_t>> vertex_codes;
    std::vector<face_constraint_set> sets;

    BlockModel() { block.add(3, make_string({0, 0, 0, 1, 0, 0})); }   // id 0 stays unused
    ~BlockModel()
    {
        for (face_constraint_set& s : sets) {
            std::free(s.constraints);
            std::free(s.beforelist);
            std::free(s.afterlist);
        }
    }
    int vertex_at(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        const int32_t none[1] = {0};
        return block.add(23, create_vertex(VERTEX_EDGES, p, 0, 0, none));
    }
    // An edge (curve is a placeholder) between v0 and v1 of faces f0, f1 (gco ids).
    int edge_between(int v0, int v1, int f0, int f1)
    {
        const int curve = block.add(3, make_string({0, 0, 0, 1, 0, 0}));
        const int32_t fids[2] = {f0, f1}, vids[2] = {v0, v1};
        return block.add(24, create_edge(EDGE_IDS, curve, f1 >= 0 ? 2 : 1, fids, vids));
    }
    int face_on(int surf, const std::vector<int>& edge_ids)
    {
        face* f = create_face(FACE_ARRAYS, 0, surf, 1, (int)edge_ids.size(), 1);
        f->nedges[0] = (int)edge_ids.size();
        for (size_t i = 0; i < edge_ids.size(); i++) f->edgeptr[i] = edge_ids[i];
        return block.add(25, f);
    }
    face* face_record(int id) { return (face*)block.entries()[id].data; }
    edge* edge_record(int id) { return (edge*)block.entries()[id].data; }
};


// Side: cylinder of radius 2 about z over z 0..5; round: arc of radius 1 centred (1, 0, 5)
// swept about z (meets the side at z = 5 and the top at z = 6); top plane z = 6; bottom z = 0.
struct FilletFixture : BlockModel {
    int side, round, top, bottom;           // surfaces
    int f_side, f_round, f_top, f_bottom;   // faces
    int e1, e2, e3;                         // side/round, round/top, side/bottom
    FilletFixture()
    {
        const double a1[3] = {0, 0, 10}, g0[3] = {2, 0, 0}, g1[3] = {2, 0, 5}, c[3] = {1, 0, 5};
        const double six[3] = {0, 0, 6};
        side = block.add(9, fixture_srev(O, a1, 3, fixture_line(g0, g1)));
        round = block.add(9, fixture_srev(O, a1, 2, make_arc(c, 1.0, 0, M_PI / 2, X, Y)));
        top = block.add(22, fixture_plane(six, X, Y));
        bottom = block.add(22, fixture_plane(O, X, Y));
        const int v_mid = vertex_at(2, 0, 5), v_top = vertex_at(1, 0, 6), v_bot = vertex_at(2, 0, 0);
        // Faces get their edges after the edges exist: ids first.
        f_side = face_on(side, {});
        f_round = face_on(round, {});
        f_top = face_on(top, {});
        f_bottom = face_on(bottom, {});
        e1 = edge_between(v_mid, v_mid, f_side, f_round);
        e2 = edge_between(v_top, v_top, f_round, f_top);
        e3 = edge_between(v_bot, v_bot, f_side, f_bottom);
        set_uses(f_side, {e1, e3});
        set_uses(f_round, {e1, e2});
        set_uses(f_top, {e2});
        set_uses(f_bottom, {e3});
        for (int v : {v_mid, v_top, v_bot}) {
            vertex* vr = (vertex*)block.entries()[v].data;
            vr->ncurves = 1;
            std::free(vr->edgelist);
            vr->edgelist = (int32_t*)std::calloc(1, sizeof(int32_t));
            vr->edgelist[0] = v == v_mid ? e1 : (v == v_top ? e2 : e3);
        }
        // Tables: vertices 0 (mid), 1 (top), 2 (bottom); edges 0..2; faces in this order.
        add_vertex(v_mid, {side, round}, 0);
        add_vertex(v_top, {round, top}, 1);
        add_vertex(v_bot, {side, bottom}, 2);
        edges.push_back(edge_data{e1, {0, 0}, {side, round}, EDGE_CLASS_TANGENT, {2, 1}, {1.0, 0.0}, {0, 0}, 1e-6});
        edges.push_back(edge_data{e2, {1, 1}, {round, top}, EDGE_CLASS_TANGENT, {2, 0}, {M_PI / 2, 0.0}, {0, 0}, 2e-6});
        edges.push_back(edge_data{e3, {2, 2}, {side, bottom}, EDGE_CLASS_CROSSING, {1, 0}, {0.0, 0.0}, {0, 0}, 0});
        face_edges = {{0, 2}, {0, 1}, {1}, {2}};
        const int fids[4] = {f_side, f_round, f_top, f_bottom};
        for (int i = 0; i < 4; i++)
            faces.push_back(face_data{fids[i], (int32_t)face_edges[i].size(), face_edges[i].data()});
        for (int i = 0; i < 4; i++) {
            face_constraint_set s{};
            s.surf_gco_id = face_record(fids[i])->surfid;
            sets.push_back(s);
        }
        for (size_t i = 0; i < vertices.size(); i++) {
            vertices[i].surf_ids = vertex_surfs[i].data();
            vertices[i].surf_gaps = vertex_gaps[i].data();
            vertices[i].surf_codes = vertex_codes[i].data();
            vertices[i].edges = vertex_edges[i].data();
        }
    }
    void set_uses(int f, const std::vector<int>& uses)
    {
        face* old = face_record(f);
        face* n = create_face(FACE_ARRAYS, 0, old->surfid, 1, (int)uses.size(), 1);
        n->nedges[0] = (int)uses.size();
        for (size_t i = 0; i < uses.size(); i++) n->edgeptr[i] = uses[i];
        free_face(&old);
        block.entries()[f].data = n;
    }
    void add_vertex(int id, const std::vector<int>& surfs, int edge_index)
    {
        vertex_surfs.push_back(std::vector<int32_t>(surfs.begin(), surfs.end()));
        vertex_gaps.push_back(std::vector<double>(surfs.size(), 0.0));
        vertex_codes.push_back(std::vector<int32_t>(surfs.size(), 0));
        vertex_edges.push_back({edge_index});
        vertex_data d{};
        d.vertex_id = id;
        d.nsurf = (int)surfs.size();
        vertices.push_back(d);
    }
    int classify(int index, int* group, int* count)
    {
        const int type = block.entries()[sets[index].surf_gco_id].header->type;
        auto fn = type == 9 ? classify_srev_constraints : (type == 22 ? classify_plane_constraints : classify_tcyl_constraints);
        return fn(block.entries(), faces[index].face_id, 1e-4, &sets[index], edges.data(), vertices.data(), faces.data(), 4,
                  faces[index], group, count);
    }
};

TEST(ConstraintClassification, FilletBlockFacesGetTheTableTypes)
{
    FilletFixture m;
    int group[4] = {0, -1, -1, -1}, count = 1;
    std::string text = capture_fix_trace([&] {
        for (int p = 0; p < count; p++) m.classify(group[p], group, &count);
    });
    ASSERT_EQ(count, 3);
    EXPECT_EQ(group[1], 1);
    EXPECT_EQ(group[2], 2);
    // Side: one constraint to the round, a cylinder beside an arc generator on one axis.
    const face_constraint_set& side = m.sets[0];
    ASSERT_EQ(side.fconstraint, 1);
    EXPECT_EQ(side.nconstraint, 1);
    EXPECT_EQ(side.pconstraint, 0);
    EXPECT_EQ(side.constraints[0].type, (uint32_t)CONSTRAINT_FILLET);
    EXPECT_EQ(side.constraints[0].iso_type, 1u);
    EXPECT_EQ(side.constraints[0].face_id, 1);
    EXPECT_EQ(side.constraints[0].surf_gco_id, m.round);
    EXPECT_EQ(side.constraints[0].value1, 1.0);
    EXPECT_EQ(side.constraints[0].value2, 0.0);
    // Round: to the side (fillet) and to the top along one of its circles.
    const face_constraint_set& round = m.sets[1];
    ASSERT_EQ(round.fconstraint, 2);
    EXPECT_EQ(round.constraints[0].type, (uint32_t)CONSTRAINT_FILLET);
    EXPECT_EQ(round.constraints[1].type, (uint32_t)CONSTRAINT_V_ISO);
    EXPECT_EQ(round.constraints[1].iso_type, 1u);
    EXPECT_EQ(round.constraints[1].value1, M_PI / 2);
    EXPECT_EQ(round.constraints[1].value2, 0.0);   // the edge's position in the top face
    EXPECT_EQ(round.constraints[1].org[0], 1.0);
    EXPECT_EQ(round.constraints[1].org[2], 6.0);
    // Top: a u-iso constraint with the neighbour's iso value; value1 stays 0 on a plane.
    const face_constraint_set& top = m.sets[2];
    ASSERT_EQ(top.fconstraint, 1);
    EXPECT_EQ(top.constraints[0].type, (uint32_t)CONSTRAINT_U_ISO);
    EXPECT_EQ(top.constraints[0].iso_type, 0u);
    EXPECT_EQ(top.constraints[0].value1, 0.0);
    EXPECT_EQ(top.constraints[0].value2, M_PI / 2);
    EXPECT_NE(text.find("parallel int type 10 of srev 1 with srev 2 form 2 1 error 0.0000010000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("parallel int type 6 of plane 3 with srev 2 form 0 2 error 0.0000020000\n"), std::string::npos);
    // The bottom meets the side only along a sharp edge: no face constraints.
    int g2[4] = {3, -1, -1, -1}, c2 = 1;
    m.classify(3, g2, &c2);
    EXPECT_EQ(m.sets[3].fconstraint, 0);
    EXPECT_EQ(c2, 1);

    // Ordered end to end: every relation respected, each set complete.
    int order[3] = {-1, -1, -1};
    EXPECT_EQ(order_constraint_group(m.block.entries(), m.faces.data(), m.edges.data(), m.vertices.data(), m.sets.data(),
                                     group, 3, 1e-4, order),
              0);
    for (int f : {0, 1, 2}) EXPECT_EQ(m.sets[f].nbefore + m.sets[f].nafter, m.sets[f].fconstraint) << f;
    int pos[3];
    for (int i = 0; i < 3; i++) pos[order[i]] = i;
    for (int f : {0, 1, 2})
        for (int b = 0; b < m.sets[f].nbefore; b++) EXPECT_LT(pos[m.sets[f].beforelist[b]], pos[f]);
    // The round is solved after both faces it blends.
    EXPECT_EQ(order[2], 1);
}

TEST(ConstraintClassification, RepeatedNeighbourAndSeamGiveOneConstraint)
{
    FilletFixture m;
    // A second smooth edge between the side and the round, and a seam of the side with itself.
    const int vm = m.edge_record(m.e1)->vertid[0];
    const int extra = m.edge_between(vm, vm, m.f_side, m.f_round);
    m.edges.push_back(edge_data{extra, {0, 0}, {m.side, m.round}, EDGE_CLASS_TANGENT, {2, 1}, {1.0, 0.0}, {0, 0}, 0});
    m.edges.push_back(edge_data{extra, {0, 0}, {m.side, m.side}, EDGE_CLASS_TANGENT, {3, 4}, {0.0, 6.28}, {0, 0}, 0});
    m.face_edges[0] = {0, 3, 4, 2};
    m.faces[0].nedges = 4;
    m.faces[0].edge_index = m.face_edges[0].data();
    int group[4] = {0}, count = 1;
    m.classify(0, group, &count);
    EXPECT_EQ(m.sets[0].fconstraint, 1);
    EXPECT_EQ(m.sets[0].constraints[0].surf_gco_id, m.round);
    // Capacity: twice the edge count (no high-valence vertex).
    EXPECT_GE(m.sets[0].capacity, 8);
}

} // namespace
