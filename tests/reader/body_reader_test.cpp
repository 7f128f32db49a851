// Bodies read from document descriptions: each surface and curve kind becomes its gco record
// with the frames, angles, knots and senses the closed forms give; faces, loops, shared
// edges, vertex loops, shells and colours come through as the body reader builds them.
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "platform/apprentice/apprentice_document.h"
#include "platform/apprentice/apprentice_members.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "reader/body_reader.h"
#include "reader/read_sequence.h"
#include "reader/reader_fixture.h"
#include "reader/reader_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double kTol = 1e-12;
const double kTurn = 6.283185307179586;

// A part with one body of one shell of the given faces; `vertices`, `edges` and `faces` are
// JSON list contents.
std::string part_json(const std::string& vertices, const std::string& edges, const std::string& faces,
                      const std::string& shells = "", const std::string& extra = "") {
    const std::string shell_list = shells.empty() ? R"([{"faces": [0]}])" : shells;
    return R"({"type": "part", )" + extra + R"("bodies": [{"name": "B", "vertices": [)" + vertices +
           R"(], "edges": [)" + edges + R"(], "faces": [)" + faces + R"(], "shells": )" + shell_list + "}]}";
}

// The unit square in the z = 0 plane: four vertices and four line edges, run anticlockwise.
const char* kSquareVertices = "[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]";
const char* kSquareEdges =
    R"({"curve": {"kind": 101, "data": [0, 0, 0, 1, 0, 0]}, "start": 0, "stop": 1},
       {"curve": {"kind": 101, "data": [1, 0, 0, 0, 1, 0]}, "start": 1, "stop": 2},
       {"curve": {"kind": 101, "data": [1, 1, 0, -1, 0, 0]}, "start": 2, "stop": 3},
       {"curve": {"kind": 101, "data": [0, 1, 0, 0, -1, 0]}, "start": 3, "stop": 0})";
const char* kSquareLoop = R"([[{"edge": 0}, {"edge": 1}, {"edge": 2}, {"edge": 3}]])";

std::string face_json(const std::string& surface, const std::string& loops = kSquareLoop,
                      const std::string& more = "") {
    return R"({"surface": )" + surface + R"(, "box": [0, 0, 1, 1], "loops": )" + loops + more + "}";
}

using BodyReader = ReaderFixture;

// The first live entity of a type.
template <class Record> const Record* first_record(const gco_block& block, int type) {
    std::vector<int> ids = live_entities(block, type);
    return ids.empty() ? nullptr : static_cast<const Record*>(block.items[ids[0]].data);
}

void expect_vector(const double* actual, std::initializer_list<double> expected, const char* what) {
    int i = 0;
    for (double e : expected) EXPECT_NEAR(actual[i++], e, kTol) << what << " component " << i - 1;
}

TEST_F(BodyReader, PlaneWithNormalAlongXUsesTheSecondFrame) {
    std::string path = write_file(
        "plane.ipt", part_json(kSquareVertices, kSquareEdges, face_json(R"({"kind": 2, "data": [2, 0, 0, 1, 0, 0]})")));
    ASSERT_EQ(read(path), RD_OK);
    const plane* p = first_record<plane>(block, GCO_PLANE);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->a, 1.0, kTol);
    EXPECT_NEAR(p->d, -2.0, kTol);
    expect_vector(p->uvec, {0, 0, -1}, "uvec");
    expect_vector(p->vvec, {0, 1, 0}, "vvec");
    EXPECT_NE(progress().find("Inventor face surface of type plane read - gco id 1\n"), std::string::npos);
}

struct surface_case {
    const char* name;
    const char* surface;
    int type;
};

TEST_F(BodyReader, SurfaceKindsBecomeTheirRecords) {
    const surface_case cases[] = {
        {"cylinder", R"({"kind": 1, "data": [0, 0, 0, 0, 0, 2, 3, 0, 1, 0]})", GCO_CYLINDER},
        {"cone", R"({"kind": 3, "data": [0, 0, 0, 0, 0, 1, 2, 0.5, 0, 1, 0, 0]})", GCO_CONE},
        {"sphere", R"({"kind": 4, "data": [1, 2, 3, 4, 1, 0, 0, 0, 0, 1]})", GCO_SPHERE},
        {"torus", R"({"kind": 5, "data": [0, 0, 0, 0, 0, 1, 5, 1, 1, 0, 0]})", GCO_TORUS},
        {"elliptic cylinder", R"({"kind": 7, "data": [0, 0, 0, 0, 0, 3, 2, 0, 0, 0.5]})", GCO_TCYLINDER},
    };
    for (const surface_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        std::string path = write_file(std::string(c.name) + ".ipt",
                                      part_json(kSquareVertices, kSquareEdges, face_json(c.surface)));
        ASSERT_EQ(read(path), RD_OK);
        ASSERT_EQ(read_entities(block, c.type).size(), 1u);
        const void* record = block.items[read_entities(block, c.type)[0]].data;
        switch (c.type) {
        case GCO_CYLINDER: {
            const cylinder* s = static_cast<const cylinder*>(record);
            EXPECT_NEAR(s->radius, 3.0, kTol);
            expect_vector(s->axis, {0, 0, 1}, "axis");
            // The reference axis points along the evaluator's normal at (0, 0): along X.
            expect_vector(s->ref_axis, {0, 1, 0}, "ref_axis");
            break;
        }
        case GCO_CONE: {
            // The flag is unset: the cone angle is negative.
            const cone* s = static_cast<const cone*>(record);
            EXPECT_NEAR(s->cone_angle, -0.5, kTol);
            EXPECT_NEAR(s->radius, 2.0, kTol);
            expect_vector(s->ref_axis, {1, 0, 0}, "ref_axis");
            break;
        }
        case GCO_SPHERE: {
            const sphere* s = static_cast<const sphere*>(record);
            EXPECT_NEAR(s->radius, 4.0, kTol);
            expect_vector(s->point, {1, 2, 3}, "centre");
            expect_vector(s->axis, {0, 0, 1}, "axis");
            expect_vector(s->ref_axis, {1, 0, 0}, "ref_axis");
            break;
        }
        case GCO_TORUS: {
            const torus* s = static_cast<const torus*>(record);
            EXPECT_NEAR(s->major_radius, 5.0, kTol);
            EXPECT_NEAR(s->minor_radius, 1.0, kTol);
            expect_vector(s->axis, {0, 0, 1}, "axis");
            // Smallest component of the axis at x: X = (0, A.z, -A.y) made perpendicular.
            expect_vector(s->ref_axis, {0, 1, 0}, "ref_axis");
            EXPECT_EQ(block.items[live_entities(block, c.type)[0]].header->layer, 1);
            break;
        }
        case GCO_TCYLINDER: {
            const tcylinder* s = static_cast<const tcylinder*>(record);
            EXPECT_NEAR(s->low_bound, 0.0, kTol);
            EXPECT_NEAR(s->high_bound, 3.0, kTol);
            const conic* g = static_cast<const conic*>(s->generator->curve);
            EXPECT_EQ(g->form, 'e');
            EXPECT_NEAR(g->hmajor, 2.0, kTol);
            EXPECT_NEAR(g->hminor, 1.0, kTol);
            EXPECT_NEAR(g->end_angle, kTurn, kTol);
            break;
        }
        default: break;
        }
    }
}

TEST_F(BodyReader, BsplineSurfaceStoresItsInnerKnots) {
    // Orders 4 x 3, poles 4 x 3: full knot vectors of 8 and 6 values.
    std::string data = "4, 3, 4, 3, 8, 6, 1";
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            data += ", " + std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(i * j + 1);
    data += ", 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 2, 2, 2";
    for (int k = 0; k < 12; k++) data += k == 5 ? ", 2" : ", 1";
    std::string path = write_file(
        "bs.ipt", part_json(kSquareVertices, kSquareEdges, face_json(R"({"kind": 6, "data": [)" + data + "]}")));
    ASSERT_EQ(read(path), RD_OK);
    const psurface* s = first_record<psurface>(block, GCO_PSURFACE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->degree_u, 3);
    EXPECT_EQ(s->degree_v, 2);
    EXPECT_EQ(s->ncols, 4);
    EXPECT_EQ(s->nrows, 3);
    EXPECT_EQ(s->rational, 1);
    const double u_knots[] = {0, 0, 0, 1, 1, 1}, v_knots[] = {0, 0, 2, 2};
    for (int k = 0; k < 6; k++) EXPECT_EQ(s->uknots[k], u_knots[k]) << k;
    for (int k = 0; k < 4; k++) EXPECT_EQ(s->vknots[k], v_knots[k]) << k;
    // Origin the first pole; pole (i, j) at row j, column i, relative to it, with its weight.
    expect_vector(s->origin, {0, 0, 1}, "origin");
    expect_vector(s->rows[2][3], {3, 2, 6}, "pole (3, 2)");
    EXPECT_EQ(s->rows[2][1][3], 2.0);   // the weight of pole (1, 2), listed at 1 x 3 + 2 = 5
    EXPECT_EQ(s->rows[1][1][3], 1.0);
}

TEST_F(BodyReader, UnknownSurfaceKindFailsTheFace) {
    std::string path = write_file("odd.ipt", part_json(kSquareVertices, kSquareEdges,
                                                       face_json(R"({"kind": 42, "data": []})")));
    ASSERT_EQ(read(path), RD_OK);
    EXPECT_NE(progress().find("Failed to read surface. Type unknown\n"), std::string::npos);
    EXPECT_NE(progress().find("face not created\n"), std::string::npos);
    EXPECT_TRUE(live_entities(block, GCO_FACE).empty());
    // The shell's only face failed: an open solid without faces, replaced by the single-face
    // solids of its faces (none), so its entry dies.
    const std::vector<int> replaced = replaced_solids(block);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(block.items[replaced[0]].header->type, GCO_BREP_OPEN);
    EXPECT_TRUE(live_entities(block, GCO_BREP_OPEN).empty());
}

TEST_F(BodyReader, SharedEdgeLinksBothFaces) {
    // Two squares side by side sharing the edge x = 1.
    const char* vertices = "[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [2, 0, 0], [2, 1, 0]";
    const char* edges =
        R"({"curve": {"kind": 101, "data": [0, 0, 0, 1, 0, 0]}, "start": 0, "stop": 1},
           {"curve": {"kind": 101, "data": [1, 0, 0, 0, 1, 0]}, "start": 1, "stop": 2},
           {"curve": {"kind": 101, "data": [1, 1, 0, -1, 0, 0]}, "start": 2, "stop": 3},
           {"curve": {"kind": 101, "data": [0, 1, 0, 0, -1, 0]}, "start": 3, "stop": 0},
           {"curve": {"kind": 101, "data": [1, 0, 0, 1, 0, 0]}, "start": 1, "stop": 4},
           {"curve": {"kind": 101, "data": [2, 0, 0, 0, 1, 0]}, "start": 4, "stop": 5},
           {"curve": {"kind": 101, "data": [2, 1, 0, -1, 0, 0]}, "start": 5, "stop": 2})";
    const std::string plane = R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})";
    const std::string faces =
        face_json(plane) + ", " +
        face_json(plane, R"([[{"edge": 4}, {"edge": 5}, {"edge": 6}, {"edge": 1, "opposed": true}]])");
    std::string path = write_file("two.ipt", part_json(vertices, edges, faces, R"([{"faces": [0, 1]}])"));
    ASSERT_EQ(read(path), RD_OK);
    std::vector<int> face_ids = read_entities(block, GCO_FACE);
    ASSERT_EQ(face_ids.size(), 2u);
    std::vector<int> edge_ids = read_entities(block, GCO_EDGE);
    EXPECT_EQ(edge_ids.size(), 7u);
    int shared = 0;
    for (int id : edge_ids) {
        const edge* e = static_cast<const edge*>(block.items[id].data);
        if (e->nface != 2) continue;
        shared++;
        EXPECT_EQ(e->faceid[0], face_ids[0]);
        EXPECT_EQ(e->faceid[1], face_ids[1]);
    }
    EXPECT_EQ(shared, 1);
    const face* second = static_cast<const face*>(block.items[face_ids[1]].data);
    EXPECT_EQ(second->direction[3], -1);
    // Both faces and every vertex of them belong to the solid; the corners met from both faces
    // are one vertex each, six in all.
    const int solid = first_solid_entry(block);
    for (int id : face_ids) EXPECT_EQ(static_cast<const face*>(block.items[id].data)->solid, solid);
    const std::vector<int> vertex_ids = read_entities(block, GCO_VERTEX);
    EXPECT_EQ(vertex_ids.size(), 6u);
    for (int id : vertex_ids) EXPECT_EQ(static_cast<const vertex*>(block.items[id].data)->solid, solid);
    // A flat sheet is no closed solid: single-face solids take its place.
    EXPECT_EQ(replaced_solids(block), std::vector<int>{solid});
    EXPECT_EQ(live_entities(block, GCO_BREP_OPEN).size(), 2u);
}

TEST_F(BodyReader, VoidShellsAreSkippedAndOuterShellsEachMakeASolid) {
    const std::string plane = R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})";
    const std::string faces = face_json(plane) + ", " + face_json(plane) + ", " + face_json(plane);
    std::string path = write_file("shells.ipt", part_json(kSquareVertices, kSquareEdges, faces,
                                                          R"([{"faces": [0]}, {"void": true, "faces": [1]},
                                                              {"faces": [2]}])"));
    ASSERT_EQ(read(path), RD_OK);
    EXPECT_NE(progress().find("Solid has 2 Outer Shells and 1 Void Shells\n"), std::string::npos);
    // Each outer shell made a solid (a lone square, so each is replaced by its single-face solid).
    EXPECT_EQ(replaced_solids(block).size(), 2u);
    EXPECT_EQ(live_entities(block, GCO_BREP_OPEN).size(), 2u);
    // Each solid has its own edge map: the shared square gives each its own four edges.
    std::vector<std::vector<int>> edges_of_solid;
    for (int solid : replaced_solids(block)) {
        const brep* b = static_cast<const brep*>(block.items[solid].data);
        ASSERT_EQ(b->nfaces[0], 1);
        const face* f = static_cast<const face*>(block.items[b->faceid[0]].data);
        edges_of_solid.emplace_back(f->edgeptr, f->edgeptr + f->nedges[0]);
        EXPECT_EQ(edges_of_solid.back().size(), 4u);
    }
    for (int e : edges_of_solid[0])
        EXPECT_EQ(std::count(edges_of_solid[1].begin(), edges_of_solid[1].end(), e), 0) << e;
}

TEST_F(BodyReader, FaceWithoutLoopsIsRefused) {
    std::string path = write_file("noloop.ipt", part_json(kSquareVertices, kSquareEdges,
                                                          face_json(R"({"kind": 4, "data": [0, 0, 0, 1]})", "[]")));
    ASSERT_EQ(read(path), RD_OK);
    EXPECT_NE(progress().find("face has no loops - could be a torus/sphere\n"), std::string::npos);
    EXPECT_TRUE(live_entities(block, GCO_FACE).empty());
    // The sphere stays behind as a standalone entity.
    ASSERT_EQ(live_entities(block, GCO_SPHERE).size(), 1u);
    EXPECT_EQ(block.items[live_entities(block, GCO_SPHERE)[0]].header->state, 'n');
}

// A disc on the plane z = 0 bounded by one full circle of radius 2 about the z axis.
std::string disc_json(const std::string& circle_extra = "") {
    return part_json("[2, 0, 0]",
                     R"({"curve": {"kind": 102, "data": [0, 0, 0, 0, 0, 1, 2]}, "start": 0, "stop": 0)" + circle_extra +
                         "}",
                     face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})", R"([[{"edge": 0}]])"));
}

TEST_F(BodyReader, ClosedCircleEdgeHasOneVertexAndAFullArc) {
    ASSERT_EQ(read(write_file("disc.ipt", disc_json())), RD_OK);
    const conic* c = first_record<conic>(block, GCO_CONIC);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->form, 'a');
    EXPECT_NEAR(c->hmajor, 2.0, kTol);
    EXPECT_NEAR(c->start_angle, 0.0, kTol);
    EXPECT_NEAR(c->end_angle, kTurn, kTol);
    std::vector<int> vertices = read_entities(block, GCO_VERTEX);
    ASSERT_EQ(vertices.size(), 1u);
    const vertex* v = static_cast<const vertex*>(block.items[vertices[0]].data);
    EXPECT_EQ(v->ncurves, 2);
    const edge* e = first_record<edge>(block, GCO_EDGE);
    EXPECT_EQ(e->vertid[0], e->vertid[1]);
    EXPECT_EQ(e->vertid[0], vertices[0]);
}

TEST_F(BodyReader, ReversedCircleRunsTheOtherWayWithAWarning) {
    // A quarter arc from (2, 0, 0) to (0, 2, 0); reversed, it runs clockwise about z: the
    // negated y axis makes the end three quarters of a turn away.
    std::string path = write_file(
        "arc.ipt",
        part_json("[2, 0, 0], [0, 2, 0]",
                  R"({"curve": {"kind": 102, "data": [0, 0, 0, 0, 0, 1, 2]}, "start": 0, "stop": 1, "reversed": true},
                     {"curve": {"kind": 101, "data": [0, 2, 0, 1, -1, 0]}, "start": 1, "stop": 0})",
                  face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})",
                            R"([[{"edge": 0}, {"edge": 1}]])")));
    ASSERT_EQ(read(path), RD_OK);
    const conic* c = first_record<conic>(block, GCO_CONIC);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->end_angle, 1.5 * M_PI, 1e-9);
    EXPECT_NEAR(c->orient[1][1], -1.0, kTol);   // local y axis (column 1) is -y
    EXPECT_NE(progress().find("Warning - circle edge - param reversed flag set\n"), std::string::npos);
}

TEST_F(BodyReader, EllipseAndBsplineEdgesKeepTheirParameters) {
    // An ellipse about z with semi-axes 4 and 2, closed; a cubic B-spline of 5 poles (9 knots).
    std::string bspline = "4, 5, 9, 0, 0, 0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2";
    std::string path = write_file(
        "curves.ipt",
        part_json("[4, 0, 0], [0, 0, 0], [4, 0, 0]",
                  R"({"curve": {"kind": 103, "data": [0, 0, 0, 0, 0, 1, 4, 0, 0, 0.5]}, "start": 0, "stop": 0},
                     {"curve": {"kind": 104, "data": [)" + bspline + R"(]}, "start": 1, "stop": 2})",
                  face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})",
                            R"([[{"edge": 0}], [{"edge": 1}]])")));
    ASSERT_EQ(read(path), RD_OK);
    const conic* c = first_record<conic>(block, GCO_CONIC);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->form, 'e');
    EXPECT_NEAR(c->hmajor, 4.0, kTol);
    EXPECT_NEAR(c->hminor, 2.0, kTol);
    EXPECT_NEAR(c->start_angle, 0.0, kTol);
    EXPECT_NEAR(c->end_angle, kTurn, kTol);
    const pcurve* p = first_record<pcurve>(block, GCO_PCURVE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->degree, 3);
    EXPECT_EQ(p->npoints, 5);
    const double inner[] = {0, 0, 0, 1, 2, 2, 2};
    for (int k = 0; k < 7; k++) EXPECT_EQ(p->knots[k], inner[k]) << k;
    // Cut to its vertices, which are the curve's own ends: knot[3] .. knot[5].
    EXPECT_NEAR(p->extents[0], 0.0, 1e-9);
    EXPECT_NEAR(p->extents[1], 2.0, 1e-9);
    EXPECT_EQ(block.items[live_entities(block, GCO_PCURVE)[0]].header->layer, 1);
}

struct point_edge_case {
    const char* name;
    const char* stop;          // stop point of the edge of unknown kind
    const char* expected_line; // in the progress file
};

TEST_F(BodyReader, UnknownCurveKindIsAPointOnlyWhenItsEndsMeet) {
    const point_edge_case cases[] = {
        {"ends meet", "[0.0005, 0, 0]", "point created, gco_id 2\n"},
        {"ends apart", "[1, 0, 0]", "unknown WAS NOT created, gco_id 2\n"},
    };
    for (const point_edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        debug_on = 1;
        std::string path = write_file(
            std::string(c.name) + ".ipt",
            part_json(std::string("[0, 0, 0], ") + c.stop, R"({"curve": {"kind": 999, "data": []}, "start": 0, "stop": 1})",
                      face_json(R"({"kind": 3, "data": [0, 0, 0, 0, 0, 1, 1, 0.5, 1]})", R"([[{"edge": 0}]])")));
        ASSERT_EQ(read(path), RD_OK);
        EXPECT_NE(progress().find(c.expected_line), std::string::npos) << progress();
    }
}

TEST_F(BodyReader, VertexLoopKeepsItsVertexAndAPointInALongerLoopIsDropped) {
    // A cone face whose second loop is its apex; a square face with a point edge among its lines.
    const char* vertices = "[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 5]";
    std::string edges = std::string(kSquareEdges) + R"(, {"curve": {"kind": 100, "data": [0, 0, 5]}, "start": 4, "stop": 4})";
    const std::string faces =
        face_json(R"({"kind": 3, "data": [0, 0, 0, 0, 0, 1, 1, 0.2, 0]})", R"([[{"edge": 4}]])") + ", " +
        face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})",
                  R"([[{"edge": 0}, {"edge": 1}, {"edge": 4}, {"edge": 2}, {"edge": 3}]])");
    // The square is read first, so the point edge is not yet known when it meets it.
    std::string path = write_file("apex.ipt", part_json(vertices, edges, faces, R"([{"faces": [1, 0]}])"));
    ASSERT_EQ(read(path), RD_OK);
    std::vector<int> face_ids = read_entities(block, GCO_FACE);
    ASSERT_EQ(face_ids.size(), 2u);
    const face* apex = static_cast<const face*>(block.items[face_ids[1]].data);
    ASSERT_EQ(apex->nedges[0], 1);
    ASSERT_LT(apex->edgeptr[0], 0);
    EXPECT_EQ(block.items[-apex->edgeptr[0]].header->type, GCO_VERTEX);
    const face* square = static_cast<const face*>(block.items[face_ids[0]].data);
    EXPECT_EQ(square->nedges[0], 4);
    EXPECT_NE(progress().find("Redundant vertex loop removed from Face ID"), std::string::npos);
    EXPECT_EQ(read_warning_count, 1);
}

TEST_F(BodyReader, SeamListedOnceGetsItsSecondUse) {
    // A cylinder band of radius 1 between z = 0 and z = 2: bottom circle, the seam once, the
    // top circle against its direction.
    const char* vertices = "[1, 0, 0], [1, 0, 2]";
    const char* edges =
        R"({"curve": {"kind": 102, "data": [0, 0, 0, 0, 0, 1, 1]}, "start": 0, "stop": 0},
           {"curve": {"kind": 101, "data": [1, 0, 0, 0, 0, 1]}, "start": 0, "stop": 1},
           {"curve": {"kind": 102, "data": [0, 0, 2, 0, 0, 1, 1]}, "start": 1, "stop": 1})";
    const std::string band =
        face_json(R"({"kind": 1, "data": [0, 0, 0, 0, 0, 1, 1, 1, 0, 0]})",
                  R"([[{"edge": 0}, {"edge": 1}, {"edge": 2, "opposed": true}]])");
    ASSERT_EQ(read(write_file("band.ipt", part_json(vertices, edges, band))), RD_OK);
    const int face_id = live_entities(block, GCO_FACE).at(0);
    face* f = static_cast<face*>(block.items[face_id].data);
    ASSERT_EQ(f->nedges[0], 3);
    // The loop's corners as one vertex each (as merged corners are): the seam joins the
    // bottom circle's vertex to the top circle's.
    int seam = 0;
    edge* bottom = nullptr;
    edge* top = nullptr;
    for (int k = 0; k < 3; k++) {
        edge* e = static_cast<edge*>(block.items[f->edgeptr[k]].data);
        if (block.items[e->curvid].header->type == GCO_STRING) {
            seam = f->edgeptr[k];
            continue;
        }
        const vertex* v = static_cast<const vertex*>(block.items[e->vertid[0]].data);
        (v->org[2] < 1.0 ? bottom : top) = e;
    }
    ASSERT_TRUE(seam > 0 && bottom && top);
    edge* seam_edge = static_cast<edge*>(block.items[seam].data);
    seam_edge->vertid[0] = bottom->vertid[0];
    seam_edge->vertid[1] = top->vertid[0];
    ASSERT_EQ(add_seam_second_uses_inv(&block, face_id), 0);
    f = static_cast<face*>(block.items[face_id].data);
    ASSERT_EQ(f->nedges[0], 4);
    int uses = 0, sense_sum = 0;
    for (int k = 0; k < 4; k++)
        if (f->edgeptr[k] == seam) uses++, sense_sum += f->direction[k];
    EXPECT_EQ(uses, 2);
    EXPECT_EQ(sense_sum, 0);
    EXPECT_EQ(seam_edge->nface, 2);
    EXPECT_EQ(seam_edge->faceid[0], face_id);
    EXPECT_EQ(seam_edge->faceid[1], face_id);
}

// Colour attribute values of one key on an entity: {100, colour} or {} when absent.
std::vector<double> colour_values(const gco_block& block, int id, int key) {
    const attributes* list = block.items[id].attributes;
    std::vector<double> values;
    for (int k = 0; list && k < list->count; k++) {
        const attribute& a = list->items[k];
        if (a.key != key) continue;
        for (int v = 0; v < a.nvalues; v++) values.push_back(a.value_type == 'i' ? a.values[v].i : a.values[v].d);
        break;
    }
    return values;
}

const char* kStyles =
    R"("render_styles": [{"name": "red", "ambient": [10, 20, 30], "diffuse": [255, 0, 0], "specular": [1, 2, 3],
                          "emissive": [0, 0, 9], "shininess": 0.25, "opacity": 0.75},
                         {"name": "doc", "diffuse": [0, 0, 255]}], "active_render_style": "doc", )";

TEST_F(BodyReader, FaceColoursComeFromTheFaceStyleOrTheDocument) {
    for (int disabled = 0; disabled < 2; disabled++) {
        SCOPED_TRACE(disabled);
        free_gco_block(&block);
        apprentice_clear_documents();
        disable_face_colours = disabled;
        std::string path = write_file(
            "red" + std::to_string(disabled) + ".ipt",
            part_json(kSquareVertices, kSquareEdges,
                      face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})", kSquareLoop,
                                R"(, "render_style": "red")"),
                      "", kStyles));
        ASSERT_EQ(read(path), RD_OK);
        const int face_id = read_entities(block, GCO_FACE).at(0);
        const int solid_id = first_solid_entry(block);
        if (!disabled) {
            EXPECT_EQ(colour_values(block, face_id, 99991001), (std::vector<double>{100, 10 * 65536 + 20 * 256 + 30}));
            EXPECT_EQ(colour_values(block, face_id, 99991002), (std::vector<double>{100, 16711680}));
            EXPECT_EQ(colour_values(block, face_id, 1002), (std::vector<double>{100, 16711680}));
            EXPECT_EQ(colour_values(block, face_id, 99991005), (std::vector<double>{100, 0.25}));
            EXPECT_EQ(colour_values(block, face_id, 99991006), (std::vector<double>{100, 0.75}));
        } else {
            EXPECT_EQ(colour_values(block, face_id, 99991002), (std::vector<double>{100, 255}));
        }
        // The solid takes the style of the face last visited.
        EXPECT_EQ(colour_values(block, solid_id, 99991002), colour_values(block, face_id, 99991002));
    }
    disable_face_colours = 0;
}

TEST_F(BodyReader, ColourAttributeIsAddedOncePerKey) {
    std::string path = write_file("plain.ipt", part_json(kSquareVertices, kSquareEdges,
                                                         face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1]})"),
                                                         "", kStyles));
    ASSERT_EQ(read(path), RD_OK);
    const int face_id = live_entities(block, GCO_FACE).at(0);
    const int before = block.items[face_id].attributes->count;
    EXPECT_EQ(add_face_colour_attribute_inv(&block, face_id, 100, 77, COLOUR_KIND_DIFFUSE), -2);
    EXPECT_EQ(add_face_colour_attribute_inv(&block, face_id, 100, 0.5, COLOUR_KIND_OPACITY), -2);
    EXPECT_EQ(block.items[face_id].attributes->count, before);
    EXPECT_EQ(colour_values(block, face_id, 99991002), (std::vector<double>{100, 255}));
}

TEST_F(BodyReader, MissingRenderStylesLeaveNoColours) {
    std::string path = write_file("bare.ipt", part_json(kSquareVertices, kSquareEdges,
                                                        face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1]})")));
    ASSERT_EQ(read(path), RD_OK);
    const int face_id = live_entities(block, GCO_FACE).at(0);
    EXPECT_TRUE(colour_values(block, face_id, 99991002).empty());
    EXPECT_NE(progress().find("INFO: Failed to obtain Render Style - No face Colour found for GCO_ID"), std::string::npos);
}

}  // namespace

namespace {

struct body_fault_case {
    const char* name;
    DISPID member;
    int fault;
    int expected_result;
    const char* progress_text;   // expected in the progress file
    int faces;                   // live faces read by the walk
    int replaced;                // solids replaced by single-face solids (their entries dead)
};

using BodyReaderFaults = ReaderFixture;

TEST_F(BodyReaderFaults, ServerFailuresInTheBodyWalk) {
    const body_fault_case cases[] = {
        {"bodies cannot be listed", MEMBER_DEFINITION_SURFACE_BODIES, APPRENTICE_FAULT_FAIL, RD_OK,
         "RD_component_body_INV error occured\n", 0, 0},
        {"shells cannot be listed", MEMBER_BODY_SHELLS, APPRENTICE_FAULT_FAIL, RD_FAILED,
         "System error - RD_brep_INVENTOR\n", 0, 0},
        {"edge kind cannot be had", MEMBER_EDGE_CURVE_TYPE, APPRENTICE_FAULT_FAIL, RD_OK,
         "Edge 0 not read correctly\n", 0, 1},
        {"surface kind cannot be had", MEMBER_FACE_SURFACE_TYPE, APPRENTICE_FAULT_FAIL, RD_OK,
         "Failed to read surface. Type unknown\n", 0, 1},
        {"document style raises", MEMBER_DOCUMENT_ACTIVE_RENDER_STYLE, APPRENTICE_FAULT_RAISE, RD_OK,
         "Face colours not available\n", 1, 0},
    };
    for (const body_fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        apprentice_clear_faults();
        std::string path = write_file("fault.ipt", part_json(kSquareVertices, kSquareEdges,
                                                             face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1]})")));
        apprentice_set_fault(c.member, c.fault);
        debug_on = 1;
        EXPECT_EQ(read(path), c.expected_result);
        apprentice_clear_faults();
        EXPECT_NE(progress().find(c.progress_text), std::string::npos) << progress();
        EXPECT_EQ((int)read_entities(block, GCO_FACE).size(), c.faces);
        EXPECT_EQ((int)replaced_solids(block).size(), c.replaced);
    }
}

}  // namespace

namespace {

struct orientation_case {
    const char* name;
    bool reversed;          // the face's parameter-reversed flag
    bool clockwise;         // the loop runs clockwise about the plane's normal
    int dirn;               // the face's dirn afterwards
    const char* line;       // in the progress file
};

using FaceOrientation = ReaderFixture;

TEST_F(FaceOrientation, LoopAreaDecidesAPlanarFace) {
    const char* clockwise_loop =
        R"([[{"edge": 3, "opposed": true}, {"edge": 2, "opposed": true}, {"edge": 1, "opposed": true},
             {"edge": 0, "opposed": true}]])";
    const orientation_case cases[] = {
        {"senses agree, loop anticlockwise", false, false, 1, "Face & Surface directions coincide\n"},
        {"senses agree, loop clockwise", false, true, -1, "Check_face_dirn - face needs to be reversed\n"},
        {"senses opposite, loop clockwise", true, true, -1, "Check_face_dirn - face reversed\n"},
        {"senses opposite, loop anticlockwise", true, false, 1,
         "Check_face_dirn-Warning - face direction reverse flag area"},
    };
    for (const orientation_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        debug_on = 1;
        const std::string more = std::string(R"(, "reversed": )") + (c.reversed ? "true" : "false");
        std::string path = write_file(
            "flat.ipt", part_json(kSquareVertices, kSquareEdges,
                                  face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})",
                                            c.clockwise ? clockwise_loop : kSquareLoop, more)));
        ASSERT_EQ(read(path), RD_OK);
        const int face_id = live_entities(block, GCO_FACE).at(0);
        const face* f = static_cast<const face*>(block.items[face_id].data);
        EXPECT_EQ(f->dirn, c.dirn);
        EXPECT_EQ(block.items[face_id].he_id, face_id);
        EXPECT_NE(progress().find(c.line), std::string::npos) << progress();
        // Every use has its uv curve; a reversed face has its senses negated and its loop
        // order reversed, so that it runs anticlockwise in the plane's parameters again.
        for (int k = 0; k < 4; k++) EXPECT_NE(f->curvelist[k], nullptr);
        EXPECT_EQ(f->direction[0], (c.clockwise ? -1 : 1) * c.dirn);
    }
}

// A B-spline face read with its senses opposite and its loop anticlockwise in its parameters
// (so its uv area does not decide): a psurface recognised as a sphere is reversed like an
// analytic sphere; a saddle, which no analytic surface matches, keeps its direction.
TEST_F(FaceOrientation, BsplineFaceFollowsTheSurfaceItIsRecognisedAs) {
    const double c = std::sqrt(0.5);
    // The band of the unit sphere between latitudes -45 and 45 degrees over a quarter turn
    // of longitude: u a quarter circle from X to Y, v a 90-degree meridian arc; rational
    // quadratic both ways, pole (i, j) listed at 3 i + j, weights likewise.
    const double ring[3][3] = {{1, 0, 1}, {1, 1, c}, {0, 1, 1}};
    const double meridian[3][3] = {{c, -c, 1}, {2 * c, 0, c}, {c, c, 1}};
    std::string band = "3, 3, 3, 3, 6, 6, 1", weights;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            band += ", " + std::to_string(meridian[j][0] * ring[i][0]) + ", " +
                    std::to_string(meridian[j][0] * ring[i][1]) + ", " + std::to_string(meridian[j][1]);
            weights += ", " + std::to_string(ring[i][2] * meridian[j][2]);
        }
    band += ", 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1" + weights;
    const std::string cs = std::to_string(c);
    const std::string band_vertices = "[" + cs + ", 0, -" + cs + "], [0, " + cs + ", -" + cs + "], [0, " + cs +
                                      ", " + cs + "], [" + cs + ", 0, " + cs + "]";
    // East along the lower parallel, up the meridian at Y, west along the upper parallel and
    // down the meridian at X: anticlockwise in (u, v).
    const std::string band_edges =
        R"({"curve": {"kind": 102, "data": [0, 0, -)" + cs + R"(, 0, 0, 1, )" + cs + R"(]}, "start": 0, "stop": 1},
           {"curve": {"kind": 102, "data": [0, 0, 0, 1, 0, 0, 1]}, "start": 1, "stop": 2},
           {"curve": {"kind": 102, "data": [0, 0, )" + cs + R"(, 0, 0, -1, )" + cs + R"(]}, "start": 2, "stop": 3},
           {"curve": {"kind": 102, "data": [0, 0, 0, 0, 1, 0, 1]}, "start": 3, "stop": 0})";
    // The saddle z = x y over the unit square, bilinear: its four sides are lines.
    const std::string saddle = "2, 2, 2, 2, 4, 4, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1";
    const char* saddle_vertices = "[0, 0, 0], [1, 0, 0], [1, 1, 1], [0, 1, 0]";
    const char* saddle_edges =
        R"({"curve": {"kind": 101, "data": [0, 0, 0, 1, 0, 0]}, "start": 0, "stop": 1},
           {"curve": {"kind": 101, "data": [1, 0, 0, 0, 1, 1]}, "start": 1, "stop": 2},
           {"curve": {"kind": 101, "data": [1, 1, 1, -1, 0, -1]}, "start": 2, "stop": 3},
           {"curve": {"kind": 101, "data": [0, 1, 0, 0, -1, 0]}, "start": 3, "stop": 0})";
    struct recognition_case {
        const char* name;
        std::string surface, vertices, edges;
        int dirn;
        bool reversed_line;
    };
    const recognition_case cases[] = {
        {"sphere band", band, band_vertices, band_edges, -1, true},
        {"saddle", saddle, saddle_vertices, saddle_edges, 1, false},
    };
    for (const recognition_case& c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&block);
        apprentice_clear_documents();
        debug_on = 1;
        const size_t before = progress().size();
        std::string path = write_file("bs.ipt", part_json(c.vertices, c.edges,
                                                          face_json(R"({"kind": 6, "data": [)" + c.surface + "]}",
                                                                    kSquareLoop, R"(, "reversed": true)")));
        ASSERT_EQ(read(path), RD_OK);
        ASSERT_EQ(read_entities(block, GCO_PSURFACE).size(), 1u) << progress();
        const std::vector<int> faces = read_entities(block, GCO_FACE);
        ASSERT_EQ(faces.size(), 1u) << progress();
        const face* f = static_cast<const face*>(block.items[faces[0]].data);
        EXPECT_EQ(f->dirn, c.dirn) << progress();
        const std::string lines = progress().substr(before);
        EXPECT_EQ(lines.find("Check_face_dirn - psurface face reversed\n") != std::string::npos, c.reversed_line)
            << lines;
    }
}

// A face on the spindle of a self-intersecting torus (major 1, minor 5 about z), near where the
// spindle meets the axis: its points find feet on the outer part of the torus within that
// part's range too, a few millimetres away. The face is the quarter turn of the spindle
// between the parallels of radii .5 and 1.5, where the server's tube angle v has
// 1 + 5 cos v = -.5 and -1.5 (the points lie across the axis from their longitude u).
TEST_F(FaceOrientation, FaceOnTheSpindleOfATorusTakesTheLemon) {
    const double major = 1, minor = 5;
    const double v1 = std::acos((-0.5 - major) / minor), v2 = std::acos((-1.5 - major) / minor);
    const double z1 = minor * std::sin(v1), z2 = minor * std::sin(v2);
    auto text = [](double x) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", x);
        return std::string(number);
    };
    // Corners A (u 0, v1), B (u pi/2, v1), C (u pi/2, v2), D (u 0, v2).
    const std::string vertices = "[-0.5, 0, " + text(z1) + "], [0, -0.5, " + text(z1) + "], [0, -1.5, " + text(z2) +
                                 "], [-1.5, 0, " + text(z2) + "]";
    // The parallels run anticlockwise about z; the meridians, on the tube circles about the
    // tube centres (0, 1, 0) and (1, 0, 0), towards growing v.
    const std::string edges =
        R"({"curve": {"kind": 102, "data": [0, 0, )" + text(z1) + R"(, 0, 0, 1, 0.5]}, "start": 0, "stop": 1},
           {"curve": {"kind": 102, "data": [0, 1, 0, 1, 0, 0, 5]}, "start": 1, "stop": 2},
           {"curve": {"kind": 102, "data": [0, 0, )" + text(z2) + R"(, 0, 0, 1, 1.5]}, "start": 3, "stop": 2},
           {"curve": {"kind": 102, "data": [1, 0, 0, 0, -1, 0, 5]}, "start": 0, "stop": 3})";
    const std::string face_text = R"({"surface": {"kind": 5, "data": [0, 0, 0, 0, 0, 1, 1, 5, 1, 0, 0]}, "box": [0, )" +
                                  text(v1) + ", " + text(M_PI / 2) + ", " + text(v2) +
                                  R"(], "loops": [[{"edge": 0}, {"edge": 1}, {"edge": 2, "opposed": true},
                                                   {"edge": 3, "opposed": true}]]})";
    ASSERT_EQ(read(write_file("lemon.ipt", part_json(vertices, edges, face_text))), RD_OK);
    const int face_id = read_entities(block, GCO_FACE).at(0);
    const face* f = static_cast<const face*>(block.items[face_id].data);
    const torus* t = static_cast<const torus*>(block.items[f->surfid].data);
    EXPECT_NEAR(t->major_radius, -major, kTol);
    // The corners lie on the gco surface.
    for (int id : read_entities(block, GCO_VERTEX)) {
        const double* p = static_cast<const vertex*>(block.items[id].data)->org;
        double foot[9], uv[2] = {0, 0};
        ASSERT_EQ(invert_point_on_gco_surface(p, block.items, f->surfid, 1e-10, 0, 1, foot, uv), 0);
        EXPECT_NEAR(std::hypot(foot[0] - p[0], foot[1] - p[1], foot[2] - p[2]), 0.0, 1e-9) << "vertex " << id;
    }
    // The face's normal (the gco surface's, turned by dirn) is the server's: the u derivative
    // crossed with the v derivative, at the middle of the face.
    const double u = M_PI / 4, v = (v1 + v2) / 2, rho = major + minor * std::cos(v);
    const double middle[3] = {rho * std::cos(u), rho * std::sin(u), minor * std::sin(v)};
    const double du[3] = {-rho * std::sin(u), rho * std::cos(u), 0};
    const double dv[3] = {-minor * std::sin(v) * std::cos(u), -minor * std::sin(v) * std::sin(u), minor * std::cos(v)};
    const double server_normal[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2],
                                     du[0] * dv[1] - du[1] * dv[0]};
    double foot[9], uv[2] = {0, 0}, d[9];
    ASSERT_EQ(invert_point_on_gco_surface(middle, block.items, f->surfid, 1e-10, 0, 1, foot, uv), 0);
    EXPECT_NEAR(std::hypot(foot[0] - middle[0], foot[1] - middle[1], foot[2] - middle[2]), 0.0, 1e-9);
    ASSERT_EQ(eval_surface_point_derivs(block.items, f->surfid, 1, uv, d), 0);
    const double gco_normal[3] = {d[4] * d[8] - d[5] * d[7], d[5] * d[6] - d[3] * d[8], d[3] * d[7] - d[4] * d[6]};
    const double agreement = f->dirn * (gco_normal[0] * server_normal[0] + gco_normal[1] * server_normal[1] +
                                        gco_normal[2] * server_normal[2]);
    EXPECT_GT(agreement, 0.0);
}

}  // namespace

namespace {

using BodyReaderPoles = ReaderFixture;

// A hemisphere (x >= 0) of the unit sphere bounded by the great circle in the y-z plane: the
// circle runs through both poles, so the reader splits it there into three arcs with a vertex
// at each pole, and the face gets its uv curves.
TEST_F(BodyReaderPoles, EdgeThroughBothPolesIsSplitAtThem) {
    const double h = M_PI / 2;
    std::string face_text = R"({"surface": {"kind": 4, "data": [0, 0, 0, 1]}, "box": [)" + std::to_string(-h) + ", " +
                       std::to_string(-h) + ", " + std::to_string(h) + ", " + std::to_string(h) +
                       R"(], "loops": [[{"edge": 0}]]})";
    std::string path = write_file(
        "hemi.ipt",
        part_json("[0, 1, 0]", R"({"curve": {"kind": 102, "data": [0, 0, 0, 1, 0, 0, 1]}, "start": 0, "stop": 0})", face_text));
    ASSERT_EQ(read(path), RD_OK);
    const std::vector<int> faces = read_entities(block, GCO_FACE);
    ASSERT_EQ(faces.size(), 1u);
    const face* f = static_cast<const face*>(block.items[faces[0]].data);
    ASSERT_EQ(f->ndom, 1);
    ASSERT_EQ(f->nedges[0], 3);
    // The arcs make up the whole circle, 2 pi long, and every use has its uv curve.
    double total = 0;
    for (int k = 0; k < 3; k++) {
        const edge* e = static_cast<const edge*>(block.items[f->edgeptr[k]].data);
        double length = 0;
        ASSERT_EQ(calc_gco_curve_length(block.items, e->curvid, &length), 0);
        total += length;
        ASSERT_NE(f->curvelist, nullptr);
        EXPECT_NE(f->curvelist[k], nullptr) << k;
    }
    EXPECT_NEAR(total, 2 * M_PI, 1e-9);
    // The arcs' vertices: the circle's own start and one at each pole.
    std::vector<int> vertex_ids;
    for (int k = 0; k < 3; k++)
        for (int v : static_cast<const edge*>(block.items[f->edgeptr[k]].data)->vertid)
            if (std::find(vertex_ids.begin(), vertex_ids.end(), v) == vertex_ids.end()) vertex_ids.push_back(v);
    ASSERT_EQ(vertex_ids.size(), 3u);
    int at_poles = 0;
    for (int id : vertex_ids) {
        const double* p = static_cast<const vertex*>(block.items[id].data)->org;
        if (std::hypot(p[0], p[1]) < 1e-9 && std::fabs(std::fabs(p[2]) - 1) < 1e-9) at_poles++;
    }
    EXPECT_EQ(at_poles, 2);
}

TEST_F(BodyReaderPoles, VertexLoopOnAPlaneIsRemoved) {
    // The unit square with a point inside listed as a loop of its own: a plane has no pole.
    const std::string vertices = std::string(kSquareVertices) + ", [0.5, 0.5, 0]";
    const std::string edges =
        std::string(kSquareEdges) + R"(, {"curve": {"kind": 100, "data": [0.5, 0.5, 0]}, "start": 4, "stop": 4})";
    const std::string loops = R"([[{"edge": 0}, {"edge": 1}, {"edge": 2}, {"edge": 3}], [{"edge": 4}]])";
    ASSERT_EQ(read(write_file("dot.ipt", part_json(vertices, edges,
                                                  face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})", loops)))),
              RD_OK);
    const std::vector<int> faces = read_entities(block, GCO_FACE);
    ASSERT_EQ(faces.size(), 1u);
    const face* f = static_cast<const face*>(block.items[faces[0]].data);
    EXPECT_EQ(f->ndom, 1);
    EXPECT_EQ(f->nedges[0], 4);
}

TEST_F(BodyReaderPoles, BsplineEdgeIsCutToItsVertices) {
    // A straight degree-1 B-spline from (0,0,0) to (4,0,0) on knots 0 .. 1, bounded by vertices
    // at x = 1 and x = 3: its range is cut to half its length, ending at the vertices.
    const std::string edges = R"({"curve": {"kind": 104, "data": [2, 2, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1]}, "start": 0, "stop": 1},
                                 {"curve": {"kind": 101, "data": [3, 0, 0, -1, 0, 0]}, "start": 1, "stop": 0})";
    ASSERT_EQ(read(write_file("cut.ipt", part_json("[1, 0, 0], [3, 0, 0]", edges,
                                                  face_json(R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})",
                                                            R"([[{"edge": 0}, {"edge": 1}]])")))),
              RD_OK);
    const std::vector<int> curves = read_entities(block, GCO_PCURVE);
    ASSERT_EQ(curves.size(), 1u) << progress();
    double t[2] = {0, 0}, ends[6];
    ASSERT_EQ(get_gco_curve_extents(block.items, curves[0], &t[0], &t[1]), 0);
    ASSERT_EQ(eval_gco_curve(block.items, curves[0], 2, t, 0, ends), 0);
    expect_vector(ends, {1, 0, 0}, "start");
    expect_vector(ends + 3, {3, 0, 0}, "end");
    EXPECT_NEAR(t[1] - t[0], 0.5, 1e-9);
}

}  // namespace

// A body none of whose faces can be read (faces without edges on a plane, as a cube of edge 0
// arrives) is not dropped without a word: the loss names the body and its document and counts
// as a read error; a sound body beside it says nothing of the kind.
TEST_F(BodyReader, ABodyWhoseFacesCannotBeReadIsNamed) {
    const std::string plane = R"({"kind": 2, "data": [0, 0, 0, 0, 0, 1, 1, 0, 0]})";
    const struct {
        const char* what;
        std::string loops;
        bool lost;
    } cases[] = {
        {"a face without edges", "[]", true},
        {"a square face", kSquareLoop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        free_gco_block(&block);
        apprentice_clear_documents();
        reader_status = 0;
        const std::string path = write_file(std::string(c.lost ? "lost" : "kept") + ".ipt",
                                            part_json(kSquareVertices, kSquareEdges, face_json(plane, c.loops)));
        ASSERT_EQ(read(path), RD_OK);
        const std::string line = "Error: Body 1 of " + path + ": none of its faces could be read - body omitted\n";
        EXPECT_EQ(progress().find(line) != std::string::npos, c.lost) << progress();
        EXPECT_EQ(reader_status, c.lost ? 1 : 0);
    }
}
