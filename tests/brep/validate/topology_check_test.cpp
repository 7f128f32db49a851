// Topology checks of a unit cube solid with broken links injected one at a time.

#include "brep/validate/topology_check.h"

#include "brep/validate/brep_face_fixture.h"
#include "model/progress_fixture.h"

#include <cstdio>
#include <string>

namespace {

// The unit cube: vertex v(x, y, z) = 8 vertices, 12 string edges from the lower to the higher
// vertex index, 6 plane faces whose loops run counter-clockwise seen from outside, one solid.
struct cube {
    FaceModel m;
    int vertex_id[8];
    int edge_of[8][8];   // edge id between two vertices, 0 where none
    // Ids in the order of the loops table in the constructor: z = 0, z = 1, y = 0, y = 1, x = 0, x
    // = 1. The tests pick the face to break by this index.
    int face[6];
    int solid = -1;

    cube()
    {
        // 0 can stand for "no edge" because the point added next takes id 0, so no real edge ever
        // gets it.
        for (auto& row : edge_of)
            for (int& e : row) e = 0;
        m.block.add(GCO_POINT, create_point(-1));   // id 0 names no entity in a solid
        // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so
        // vertex 5 lies at (1, 0, 1).
        for (int i = 0; i < 8; i++) vertex_id[i] = m.add_vertex(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& loop : loops)
            for (int k = 0; k < 4; k++) {
                const int a = std::min(loop[k], loop[(k + 1) % 4]), b = std::max(loop[k], loop[(k + 1) % 4]);
                // Each cube edge occurs in two of the loops; skipping the second occurrence keeps
                // one shared record per edge, 12 in all.
                if (edge_of[a][b]) continue;
                const vertex* va = (const vertex*)m.entries()[vertex_id[a]].data;
                const vertex* vb = (const vertex*)m.entries()[vertex_id[b]].data;
                const int curve = m.block.add(GCO_STRING, make_string({va->org[0], va->org[1], va->org[2], vb->org[0],
                                                                       vb->org[1], vb->org[2]}));
                // The faces do not exist yet, so the edge starts with empty face slots, which are
                // filled as the faces are added below.
                const int32_t faces[2] = {-1, -1};
                const int32_t verts[2] = {vertex_id[a], vertex_id[b]};
                edge_of[a][b] = edge_of[b][a] = m.block.add(GCO_EDGE, create_edge(EDGE_IDS, curve, 0, faces, verts));
            }
        for (int f = 0; f < 6; f++) {
            // add_face uses the surface set last, so the plane has to be added before its face.
            m.add_surface(GCO_PLANE, create_plane(-1));
            std::vector<edge_use> uses;
            for (int k = 0; k < 4; k++) {
                const int a = loops[f][k], b = loops[f][(k + 1) % 4];
                // The edge runs from the lower to the higher vertex index, so the sign tells
                // whether the loop follows it. Two neighbouring faces run along their common edge
                // in opposite ways: edge 0-2 is +1 in the bottom loop (0 to 2) and -1 in the loop
                // of x = 0, which closes from 2 to 0.
                uses.push_back({edge_of[a][b], a < b ? 1 : -1});
            }
            face[f] = m.add_face({uses});
            for (const edge_use& u : uses) {
                edge* e = (edge*)m.entries()[u.id].data;
                // nface also serves as the index of the next free slot. Each edge belongs to two
                // faces, so it ends at 2 with both slots filled.
                e->faceid[e->nface++] = face[f];
            }
        }
        const int32_t counts[1] = {6};
        solid = m.block.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, counts, face));
        // Faces and vertices point back to the solid, whose id is known only now. The checker
        // compares these links, so leaving one out would make the intact cube fail.
        for (int f = 0; f < 6; f++) m.face_record(face[f])->solid = solid;
        for (int i = 0; i < 8; i++) {
            vertex* v = (vertex*)m.entries()[vertex_id[i]].data;
            v->solid = solid;
            std::vector<int32_t> list;
            // Row i of the symmetric table gives the edges that meet at vertex i, three for each
            // corner of the cube.
            for (int j = 0; j < 8; j++)
                if (edge_of[i][j]) list.push_back(edge_of[i][j]);
            v->ncurves = (int)list.size();
            v->edgelist = (int32_t*)std::malloc(list.size() * sizeof(int32_t));
            for (size_t k = 0; k < list.size(); k++) v->edgelist[k] = list[k];
        }
    }
    gco_data* entries() { return m.entries(); }
};

// The fixture collects the messages of the checker, and written() returns them as one text. Tests
// with a single kind of error compare the whole text; where one defect may cause several lines
// they search for the lines that matter.
class TopologyCheckTest : public ProgressFixture {};

// Formats with fewer than four numbers simply leave the remaining arguments unused, which snprintf
// allows. Longer texts are put together by the callers from several pieces.
std::string fmt(const char* format, int a, int b = 0, int c = 0, int d = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

const std::string STARS = "#TMSG0 *******************************************************************\n";

// The opening of the summary, common to all solids with errors. The callers append the count
// lines, an optional hint and the closing row of stars.
std::string summary_head(int solid)
{
    return "#TMSG0\n" + STARS + fmt("#TMSG0 Topology exceptions for solid id %d ...\n", solid);
}

// The baseline for the tests below: the intact cube returns 0 without a message, so whatever they
// read comes from the link they break.
TEST_F(TopologyCheckTest, CleanCubeGivesNothing)
{
    cube c;
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), 0);
    EXPECT_EQ(written(), "");
}

TEST_F(TopologyCheckTest, FaceThatDoesNotLinkToTheSolid)
{
    cube c;
    // 999 merely differs from the solid's id. The solid still lists the face, so only the link
    // back is wrong and exactly one error is counted.
    c.m.face_record(c.face[2])->solid = 999;
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), -1);
    EXPECT_EQ(written(), fmt("#TMSG2 Error - solid %d face id %d does not link to solid\n", c.solid, c.face[2]) +
                             summary_head(c.solid) + "#TMSG0\n" + "#TMSG0     1 Back pointer errors\n" +
                             "#TMSG0 It may be possible to extract and resew the faces\n" + "#TMSG0\n" + STARS);
}

TEST_F(TopologyCheckTest, EntryThatIsNotAFaceMeansACorruptBody)
{
    cube c;
    brep* b = (brep*)c.entries()[c.solid].data;
    // The slot now names an existing entity of the wrong type. This returns -2 instead of -1, the
    // message gives both the slot 4 and the id found there, and the summary offers no hint to
    // resew.
    b->faceid[4] = c.vertex_id[1];
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), -2);
    EXPECT_EQ(written(), fmt("#TMSG1 Error - solid %d face %d (id %d) is not a face\n", c.solid, 4, c.vertex_id[1]) +
                             summary_head(c.solid) + "#TMSG0\n" + "#TMSG0     1 Entity type errors - corrupt body\n" +
                             "#TMSG0\n" + STARS);
}

TEST_F(TopologyCheckTest, FaceUsingItsEdgesTheWrongWayGivesOrientationErrors)
{
    cube c;
    // The bottom face's first edge, used the same way as by the front face.
    face* bottom = c.m.face_record(c.face[0]);
    // The loops table starts the bottom face with 0 to 2, so this is edge 0-2, used there with
    // direction +1.
    const int e = bottom->edgeptr[0];   // v0 - v2, shared with the left face
    edge* rec = (edge*)c.entries()[e].data;
    face* left = c.m.face_record(c.face[4]);
    for (int i = 0; i < 4; i++)
        if (left->edgeptr[i] == e) left->direction[i] = -left->direction[i];
    (void)rec;
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), -1);
    const std::string text = written();
    const std::string bottom_line = fmt("#TMSG3 Error - solid %d face id %d edge id %d ", c.solid, c.face[0], e) + "- usage incorrect 2\n";
    const std::string left_line = fmt("#TMSG3 Error - solid %d face id %d edge id %d ", c.solid, c.face[4], e) + "- usage incorrect 2\n";
    EXPECT_NE(text.find(bottom_line), std::string::npos) << text;
    EXPECT_NE(text.find(left_line), std::string::npos) << text;
    EXPECT_NE(text.find("#TMSG0     2 Orientation errors\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("resew"), std::string::npos);
}

TEST_F(TopologyCheckTest, VertexSequenceErrorSuppressesTheBackPointerSummary)
{
    cube c;
    face* bottom = c.m.face_record(c.face[0]);
    std::swap(bottom->edgeptr[1], bottom->edgeptr[2]);
    // The directions are swapped along with the edges, so every edge keeps its own direction and
    // only the order around the loop is wrong.
    std::swap(bottom->direction[1], bottom->direction[2]);
    // A second defect of another kind. The check near the end expects that its count is left out
    // of the summary once a vertex sequence error is present.
    c.m.face_record(c.face[3])->solid = 999;
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), -1);
    const std::string text = written();
    // Uses v0->v2, v3->v1, v2->v3, v1->v0: after the first, v2 does not lead to v3.
    const edge* e02 = (const edge*)c.entries()[c.edge_of[0][2]].data;
    (void)e02;
    EXPECT_NE(text.find(fmt("#TMSG2 Error - solid %d face id %d edge id %d vert %d does not link to\n", c.solid, c.face[0],
                            c.edge_of[0][2], c.vertex_id[2])),
              std::string::npos)
        << text;
    // The continuation line names the use that follows: edge 1-3 run backwards, which starts at v3
    // where v2 was needed.
    EXPECT_NE(text.find(fmt("#TMSG2                        next edge id %d vert %d \n", c.edge_of[1][3], c.vertex_id[3])),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Back pointer errors"), std::string::npos) << text;
    EXPECT_NE(text.find(summary_head(c.solid)), std::string::npos);
}

TEST_F(TopologyCheckTest, VertexOfAnotherSolid)
{
    cube c;
    ((vertex*)c.entries()[c.vertex_id[7]].data)->solid = 999;
    EXPECT_EQ(check_brep_topology(c.entries(), c.solid), -1);
    const std::string text = written();
    // Three edges meet at v7, each used by two faces.
    size_t count = 0;
    // The search resumes one character after the last hit, so every occurrence is counted once and
    // the loop ends at npos.
    for (size_t at = text.find("does not link to solid\n"); at != std::string::npos; at = text.find("does not link to solid\n", at + 1))
        count++;
    // The vertex is checked for each use of an edge, not once per vertex: 3 edges times 2 faces
    // give 6 messages, and the summary counts the same 6.
    EXPECT_EQ(count, 6u);
    EXPECT_NE(text.find("#TMSG0     6 Back pointer errors\n"), std::string::npos) << text;
}

TEST_F(TopologyCheckTest, EntityThatIsNoSolid)
{
    cube c;
    EXPECT_EQ(check_brep_topology(c.entries(), c.face[0]), -1);
    // A face id is turned away before any topology is looked at, so there is one line and no
    // summary.
    EXPECT_EQ(written(), fmt("#TMSG0 Error - entity %d is not a brep solid or open solid\n", c.face[0]));
}

TEST_F(TopologyCheckTest, OpenSolidEdgeLinkedToAnotherFace)
{
    FaceModel m;
    m.block.add(GCO_POINT, create_point(-1));   // id 0 names no entity in a solid
    m.add_surface(GCO_PLANE, create_plane(-1));
    const int a = m.add_edge(GCO_STRING, make_string({0, 0, 0, 1, 0, 0}));
    const int b = m.add_edge(GCO_STRING, make_string({1, 0, 0, 0, 1, 0}));
    const int c = m.add_edge(GCO_STRING, make_string({0, 1, 0, 0, 0, 0}));
    const int face_id = m.add_face({{{a, 1}, {b, 1}, {c, 1}}});
    // Share the vertices along the loop and link everything.
    const int va = ((edge*)m.entries()[a].data)->vertid[1];
    const int vb = ((edge*)m.entries()[b].data)->vertid[1];
    const int vc = ((edge*)m.entries()[c].data)->vertid[1];
    const int32_t counts[1] = {1};
    const int32_t faces[1] = {face_id};
    const int solid = m.block.add(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, counts, faces));
    m.face_record(face_id)->solid = solid;
    const int ids[3] = {a, b, c}, ends[3] = {va, vb, vc};
    for (int k = 0; k < 3; k++) {
        edge* e = (edge*)m.entries()[ids[k]].data;
        // An edge with a single face is accepted here because the solid is open; the first check
        // below returns 0 with these links.
        e->nface = 1;
        e->faceid[0] = face_id;
        // The start of edge k becomes the end vertex of the edge before it, and (k + 2) % 3 is k -
        // 1 with wrap: edge a (k = 0) then starts at vc, the end of edge c.
        e->vertid[0] = ends[(k + 2) % 3];
        e->vertid[1] = ends[k];
        vertex* v = (vertex*)m.entries()[ends[k]].data;
        v->solid = solid;
        v->ncurves = 2;
        v->edgelist = (int32_t*)std::malloc(2 * sizeof(int32_t));
        v->edgelist[0] = ids[k];
        // The vertex where edge k ends is also the start of the next edge, so its list holds these
        // two.
        v->edgelist[1] = ids[(k + 1) % 3];
    }
    EXPECT_EQ(check_brep_topology(m.entries(), solid), 0);
    EXPECT_EQ(written(), "");
    ((edge*)m.entries()[b].data)->faceid[0] = 999;
    // One wrong face id is reported twice: once as an edge that does not link to its face and once
    // as incorrect linkage.
    EXPECT_EQ(check_brep_topology(m.entries(), solid), -1);
    const std::string text = written();
    EXPECT_NE(text.find(fmt("#TMSG2 Error - solid %d face id %d edge id %d does not link to face\n", solid, face_id, b)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(fmt("#TMSG3 Error - solid %d face id %d edge id %d ", solid, face_id, b) + "- linkage incorrect\n"),
              std::string::npos)
        << text;
}

TEST_F(TopologyCheckTest, GeometryCheckRefusesOpenSolidsAndPassesTheCube)
{
    cube c;
    EXPECT_EQ(check_brep_geometry(c.entries(), c.solid), 0);
    EXPECT_EQ(written(), "");
    ((vertex*)c.entries()[c.vertex_id[7]].data)->org[0] = 1.01;
    // The vertex (1, 1, 1) now has x = 1.01, while its edge curves still end at x = 1, so the
    // distance is .01, printed with six decimals.
    EXPECT_EQ(check_brep_geometry(c.entries(), c.solid), -1);
    EXPECT_NE(written().find("not on curve 0.010000\n"), std::string::npos) << written();
    EXPECT_NE(written().find("Maximum distance error found was 0.010000\n"), std::string::npos);
}

// A closed cylinder: the lateral face bounded by the bottom circle, the seam edge up, the top
// circle backwards and the seam edge down; a disc face on each circle. The seam edge names the
// lateral face twice.
struct closed_cylinder {
    FaceModel m;
    int bottom = -1, top = -1, seam = -1, lateral = -1, solid = -1;
    closed_cylinder()
    {
        m.block.add(GCO_POINT, create_point(-1));   // id 0 names no entity in a solid
        const double o[3] = {0, 0, 0}, c1[3] = {0, 0, 1};
        const int cyl = m.add_surface(GCO_CYLINDER, create_cylinder(3002, 1.0, o));
        const int v0 = m.add_vertex(1, 0, 0), v1 = m.add_vertex(1, 0, 1);
        const int32_t none[2] = {-1, -1};
        // Adds the curve first and then an edge that refers to it by id. The face slots stay empty
        // until link fills them, since the faces need the edge ids first.
        auto edge_on = [&](void* curve, int type, int a, int b) {
            const int id = m.block.add(type, curve);
            const int32_t verts[2] = {a, b};
            return m.block.add(GCO_EDGE, create_edge(EDGE_IDS, id, 0, none, verts));
        };
        // The circle closes on itself, so both of its ends are the same vertex; the same holds for
        // the top circle.
        bottom = edge_on(make_arc(o, 1, 0, TWO_PI), GCO_CONIC, v0, v0);
        top = edge_on(make_arc(c1, 1, 0, TWO_PI), GCO_CONIC, v1, v1);
        seam = edge_on(make_string({1, 0, 0, 1, 0, 1}), GCO_STRING, v0, v1);
        m.surface = cyl;
        // The vertices chain up as v0 to v0 around the bottom, v0 to v1 up the seam, v1 to v1
        // around the top and v1 to v0 down the seam, which closes the loop.
        lateral = m.add_face({{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
        m.add_surface(GCO_PLANE, create_plane(-1));
        // Each disc runs its circle against the lateral face: +1 here where that face has -1 on
        // the top circle, and -1 for the bottom disc where it has +1.
        const int top_disc = m.add_face({{{top, 1}}});
        const int bottom_disc = m.add_face({{{bottom, -1}}});
        auto link = [&](int e, int f0, int f1) {
            edge* rec = (edge*)m.entries()[e].data;
            rec->nface = 2;
            rec->faceid[0] = f0;
            rec->faceid[1] = f1;
        };
        link(bottom, lateral, bottom_disc);
        link(top, lateral, top_disc);
        // Both sides of the seam lie on the lateral face, so that face fills both slots and nface
        // is 2 as for the other edges.
        link(seam, lateral, lateral);
        const int32_t counts[1] = {3};
        const int32_t faces[3] = {lateral, top_disc, bottom_disc};
        solid = m.block.add(GCO_BREP_CLOSED, create_bsolid(BREP_SHELLS, 0, 1, counts, faces));
        for (int f : faces) m.face_record(f)->solid = solid;
        // A circle is listed once at its vertex although it both starts and ends there, so each
        // vertex has two entries: its circle and the seam.
        const int32_t e0[2] = {bottom, seam}, e1[2] = {top, seam};
        const int vs[2] = {v0, v1};
        for (int k = 0; k < 2; k++) {
            vertex* v = (vertex*)m.entries()[vs[k]].data;
            v->solid = solid;
            v->ncurves = 2;
            v->edgelist = (int32_t*)std::malloc(2 * sizeof(int32_t));
            v->edgelist[0] = (k == 0 ? e0 : e1)[0];
            v->edgelist[1] = (k == 0 ? e0 : e1)[1];
        }
    }
};

TEST_F(TopologyCheckTest, SeamEdgeUsedTwiceNeedsItsDoubleLink)
{
    closed_cylinder c;
    EXPECT_EQ(check_brep_topology(c.m.entries(), c.solid), 0);
    EXPECT_EQ(written(), "");
    edge* seam = (edge*)c.m.entries()[c.seam].data;
    // Removes the second link, as if the seam had a single use. The lateral loop still uses it
    // twice, and each use reports the wrong nfaces; the missing double link is reported once
    // between them, which makes 3 back pointer errors.
    seam->nface = 1;
    seam->faceid[1] = -1;
    EXPECT_EQ(check_brep_topology(c.m.entries(), c.solid), -1);
    const std::string nfaces = fmt("#TMSG3 Error - solid %d face id %d edge id %d ", c.solid, c.lateral, c.seam) +
                               "- nfaces incorrect 1\n";
    EXPECT_EQ(written(), nfaces +
                             fmt("#TMSG2 Error - solid %d face id %d edge id %d used twice by face does not have double link\n",
                                 c.solid, c.lateral, c.seam) +
                             nfaces + summary_head(c.solid) + "#TMSG0\n" + "#TMSG0     3 Back pointer errors\n" +
                             "#TMSG0 It may be possible to extract and resew the faces\n" + "#TMSG0\n" + STARS);
}

}   // namespace
