// Classification of a face on a tabulated cylinder: one smooth edge to each neighbour of every
// kind, and the constraint type, iso type and values of the decision table for each.
#include "brep/constraints/constraint_classification.h"

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"
#include "brep/fitting/surface_fixtures.h"
#include "geom/eval/geom_test_support.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "trace_capture.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Neighbour {
    const char* name;
    int type;        // surface entity type
    void* record;    // taken over
    int this_code, other_code;
    double this_value, other_value;
    double vertex[3];   // where the edge's one vertex sits
};

// A face on S with one closed edge to each neighbour face; tables in the order given (face 0 is
// S's face, face i its i-th neighbour; edge and vertex i - 1 between them).
struct Star {
    TestBlock block;
    std::vector<int> surfaces, face_ids;
    std::vector<edge_data> edges;
    std::vector<vertex_data> vertices;
    std::vector<face_data> faces;
    std::vector<std::vector<int32_t>> face_edges, vertex_surfs, vertex_edges, vertex_codes;
    std::vector<std::vector<double>> vertex_gaps;
    face_constraint_set set{};

    Star(int type, void* record, std::vector<Neighbour>& ns)
    {
        block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));   // id 0 stands for no entity
        surfaces.push_back(block.add(type, record));
        for (Neighbour& n : ns) surfaces.push_back(block.add(n.type, n.record));
        const int m = (int)ns.size();
        // Ids follow the order of adding: faces, then per edge its vertex, curve and edge.
        const int first_face = (int)surfaces.back() + 1, first_edge_block = first_face + m + 1;
        auto edge_id = [&](int i) { return first_edge_block + 3 * i + 2; };
        std::vector<int> centre_uses;
        for (int i = 0; i < m; i++) centre_uses.push_back(edge_id(i));
        face_ids.push_back(add_face(surfaces[0], centre_uses));
        for (int i = 0; i < m; i++) face_ids.push_back(add_face(surfaces[i + 1], {edge_id(i)}));
        EXPECT_EQ(face_ids.back(), first_face + m);
        for (int i = 0; i < m; i++) {
            const int32_t list[1] = {edge_id(i)};
            const int v = block.add(GCO_VERTEX, create_vertex(VERTEX_EDGES, ns[i].vertex, 0, 1, list));
            const int curve = block.add(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
            const int32_t fids[2] = {face_ids[0], face_ids[i + 1]}, vids[2] = {v, v};
            EXPECT_EQ(block.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 2, fids, vids)), edge_id(i));
            edges.push_back(edge_data{edge_id(i), {i, i}, {surfaces[0], surfaces[i + 1]}, 0,
                                      {ns[i].this_code, ns[i].other_code}, {ns[i].this_value, ns[i].other_value},
                                      {0, 0}, 0});
            vertex_surfs.push_back({surfaces[0], surfaces[i + 1]});
            vertex_gaps.push_back({0, 0});
            vertex_codes.push_back({0, 0});
            vertex_edges.push_back({i, i});
            vertex_data d{};
            d.vertex_id = v;
            d.nsurf = 2;
            vertices.push_back(d);
        }
        for (size_t i = 0; i < vertices.size(); i++) {
            vertices[i].surf_ids = vertex_surfs[i].data();
            vertices[i].surf_gaps = vertex_gaps[i].data();
            vertices[i].surf_codes = vertex_codes[i].data();
            vertices[i].edges = vertex_edges[i].data();
        }
        face_edges.push_back({});
        for (int i = 0; i < m; i++) face_edges[0].push_back(i);
        for (int i = 0; i < m; i++) face_edges.push_back({i});
        for (size_t f = 0; f < face_ids.size(); f++)
            faces.push_back(face_data{face_ids[f], (int32_t)face_edges[f].size(), face_edges[f].data()});
        set.surf_gco_id = surfaces[0];
    }
    ~Star()
    {
        std::free(set.constraints);
        std::free(set.beforelist);
        std::free(set.afterlist);
    }
    int add_face(int surface, const std::vector<int>& uses)
    {
        face* f = create_face(FACE_ARRAYS, 0, surface, 1, (int)uses.size(), 1);
        f->nedges[0] = (int)uses.size();
        for (size_t i = 0; i < uses.size(); i++) {
            f->edgeptr[i] = uses[i];
            f->direction[i] = 1;
        }
        return block.add(GCO_FACE, f);
    }
};

TEST(TcylClassification, EachNeighbourKindGetsItsTableRow)
{
    // S: the flat sheet y = 0 over x 0..1 (u 0..1) swept along z over 0..10.
    const double s0[3] = {0, 0, 0}, s1[3] = {1, 0, 0};
    tcylinder* s = fixture_tcyl(GCO_STRING, fixture_line(s0, s1), Z, 0, 10);
    // A straight pcurve generator from (1, -1, 0) to (1, 1, 0) swept along z: it crosses S's
    // end ruling at its middle (u .5), its ends lie neither on S's plane nor on S's rulings.
    pcurve* across = make_nurbs(1, {1, -1, 0, 1, 1, 1, 0, 1}, {0, 1}, 0);
    // A cylinder of radius 1 about the line y = 50 along x: far from S's plane.
    const double a0[3] = {0, 50, 0}, a1[3] = {10, 50, 0}, g0[3] = {0, 51, 0}, g1[3] = {10, 51, 0};
    const double at[3] = {.25, 0, 3};
    // The neighbour sheet's directrix runs twice as far along z: the same generator over
    // another extent (its bounds alone do not move the surface).
    const double Z2[3] = {0, 0, 2};
    std::vector<Neighbour> ns = {
        {"psurface beside a u side", GCO_PSURFACE,
         make_psurface('n', 1, 1, 2, 2, {0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1}, {0, 1}, {0, 1}, 0), 1, 3, .0, .7,
         {0, 0, 0}},
        {"the same sheet over another extent", GCO_TCYLINDER, fixture_tcyl(GCO_STRING, fixture_line(s0, s1), Z2, 0, 20),
         2, 1, 1.0, .0, {1, 0, 0}},
        {"a curved sheet through S's end ruling", GCO_TCYLINDER, fixture_tcyl(GCO_PCURVE, across, Z, 0, 10), 2, 5, 1.0,
         .5, {1, 0, 0}},
        {"plane along a u side", GCO_PLANE, fixture_plane(O, X, Z), 1, 0, .0, .0, {0, 0, 0}},
        {"plane along a v side", GCO_PLANE, fixture_plane(O, X, Y), 3, 0, .0, .0, {0, 0, 0}},
        {"plane along an inner edge", GCO_PLANE, fixture_plane(O, X, Z), 0, 0, .0, .0, {at[0], at[1], at[2]}},
        {"cylinder entity", GCO_CYLINDER, fixture_cylinder(O, Z, 1), 1, 1, .0, .0, {0, 0, 0}},
        {"surface of revolution far away", GCO_SREVOLUTION,
         fixture_srev(a0, a1, GCO_STRING, fixture_line(g0, g1)), 1, 1, .0, .0, {0, 0, 0}},
    };
    struct Want {
        unsigned type, iso;
        double value1, value2;
    };
    const Want want[] = {
        {6, 1, .0, .7},   // psurface, t = 1: this value, other value
        {2, 1, 1.0, .0},  // match_tcyl_pair 2 (another extent), t = 1
        {6, 1, 1.0, .5},  // pair 0 (other generator kind), offset 0, common ruling at (1, .5): 5
        {6, 1, .0, .0},   // plane, t = 1
        {6, 0, .0, .0},   // plane, t = 2: type 6 with iso 0 and the trace
        {6, 1, .25, .0},  // plane, t = 0: the rulings lie in it, u of the edge's vertex
        {0, 0, .0, .0},   // cylinder entity
        {0, 0, .0, .0},   // no match with the surface of revolution
    };
    Star m(GCO_TCYLINDER, s, ns);
    std::vector<int> group = {0};
    group.resize(ns.size() + 1);
    int count = 1;
    std::string text = capture_fix_trace([&] {
        EXPECT_EQ(classify_tcyl_constraints(m.block.entries(), m.face_ids[0], 1e-4, &m.set, m.edges.data(),
                                            m.vertices.data(), m.faces.data(), (int)m.faces.size(), m.faces[0],
                                            group.data(), &count),
                  0);
    });
    ASSERT_EQ(m.set.fconstraint, (int)ns.size());
    EXPECT_EQ(m.set.nconstraint, (int)ns.size());
    EXPECT_EQ(count, (int)ns.size() + 1);
    for (size_t i = 0; i < ns.size(); i++) {
        SCOPED_TRACE(ns[i].name);
        const surface_constraint& c = m.set.constraints[i];
        EXPECT_EQ(c.surf_gco_id, m.surfaces[i + 1]);
        EXPECT_EQ(c.face_id, (int)i + 1);
        EXPECT_EQ(c.type, want[i].type);
        if (want[i].type == 0) continue;
        EXPECT_EQ(c.iso_type, want[i].iso);
        EXPECT_NEAR(c.value1, want[i].value1, 1e-9);
        EXPECT_NEAR(c.value2, want[i].value2, 1e-9);
    }
    EXPECT_NE(text.find("Error in tcyl-plane fpedge\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error in match of tcyl and srev\n"), std::string::npos) << text;
}

}  // namespace
