#include "brep/repair/coplanar_face_merge.h"

#include "blockops/face_reversal.h"
#include "brep/repair/parasolid_preparation.h"
#include "brep/repair/repair_solid_fixture.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/iso_face_split.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// The corners of a face's outer loop, from its edges' vertices in loop order.
std::vector<const double*> merge_loop_corners(RepairModel& m, int face_id)
{
    std::vector<const double*> corners;
    const face* f = m.face_of(face_id);
    for (int u = 0; u < f->nedges[0]; ++u) {
        const edge* e = m.edge_of(f->edgeptr[u]);
        corners.push_back(m.vertex_of(f->direction[u] >= 0 ? e->vertid[0] : e->vertid[1])->org);
    }
    return corners;
}

// Signed area of a loop in the plane z = const seen from +z.
double merge_loop_area_z(const std::vector<const double*>& c)
{
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const double* p = c[i];
        const double* q = c[(i + 1) % c.size()];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * a;
}

}  // namespace

TEST(MergeFacesAcrossEdge, OtherEntitiesAndSingleFaceEdgesAreRefused)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    // Edges of the cube join faces at right angles: the merge itself does not look at the
    // planes, but a face and its neighbour across an edge on loop 0 merge; an entity that is
    // no edge, or an edge with one face, is refused.
    EXPECT_EQ(merge_faces_across_edge(m.entries(), ids.faces[0]), -1);
    edge* e = m.edge_of(ids.edges[0]);
    e->nface = 1;
    EXPECT_EQ(merge_faces_across_edge(m.entries(), ids.edges[0]), -1);
}

TEST(MergeCoplanarPlaneFaces, CubesAreLeftAlone)
{
    // No two faces of a cube lie in one plane: nothing merges; a face is no solid.
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    const std::string before = block_state(m);
    EXPECT_EQ(merge_coplanar_plane_faces(m.entries(), ids.solid), 0);
    EXPECT_EQ(block_state(m), before);
    EXPECT_EQ(merge_coplanar_plane_faces(m.entries(), ids.faces[0]), 0);
}

TEST(SeparateFaceVertices, VerticesOfThreeEdgesAreSplitPerLoop)
{
    // Every cube vertex has three edges: after the split each vertex entry has at most two,
    // every new vertex sits where its old one was and is live with its old one's he_id.
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    const int count = m.block.count;
    ASSERT_EQ(separate_face_vertices(&m.block, ids.solid), 0);
    EXPECT_GT(m.block.count, count);
    for (int id = count; id < m.block.count; ++id) {
        ASSERT_EQ(m.type_of(id), GCO_VERTEX);
        EXPECT_GE(m.block.items[id].he_id, 0);
        const vertex* v = m.vertex_of(id);
        EXPECT_EQ(v->ncurves, 2);
        for (int k = 0; k < v->ncurves; ++k) {
            const edge* e = m.edge_of(v->edgelist[k]);
            EXPECT_TRUE(e->vertid[0] == id || e->vertid[1] == id);
        }
    }
    for (int v : ids.vertices) EXPECT_LE(m.vertex_of(v)->ncurves, 2);
    // Every edge's vertices list it.
    for (int e : ids.edges) {
        const edge* ed = m.edge_of(e);
        for (int k = 0; k < 2; ++k) {
            const vertex* v = m.vertex_of(ed->vertid[k]);
            EXPECT_TRUE(std::set<int>(v->edgelist, v->edgelist + v->ncurves).count(e)) << e;
        }
    }
}

TEST(MergeCoplanarPlaneFaces, SubdividedBoxSideBecomesOneFaceOnTheSameSide)
{
    // The bilinear cube with its bottom split at u = 0.4 into two faces, all faces then on
    // planes: the two bottom halves merge back into one face of area 4 whose loop runs
    // clockwise seen from +z (outward normal -z), also when one half was turned over first.
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "one half turned over" : "as split");
        RepairModel m;
        const cube_ids ids = build_cube(m, 2.0, CUBE_BILINEAR);
        for (int f : ids.faces) ASSERT_EQ(make_face_curvelist(m.entries(), f), 0);
        int n_new = 0;
        int* new_faces = nullptr;
        ASSERT_EQ(split_face_at_param(&m.block, ids.faces[4], 1, 0.4, &n_new, &new_faces), 0);
        ASSERT_EQ(n_new, 1);
        const int half = new_faces[0];
        std::free(new_faces);
        brep* b = m.record<brep>(ids.solid);
        int32_t* grown = (int32_t*)realloc(b->faceid, sizeof(int32_t) * 7);
        ASSERT_NE(grown, nullptr);
        b->faceid = grown;
        b->faceid[6] = half;
        b->nfaces[0] = 7;
        ASSERT_EQ(fix_solid_ps(&m.block), 0);
        for (int k = 0; k < 7; ++k) ASSERT_EQ(m.type_of(m.face_of(b->faceid[k])->surfid), GCO_PLANE);
        if (turned) reverse_face_orientation(m.entries(), half);
        ASSERT_EQ(merge_coplanar_plane_faces(m.entries(), ids.solid), 0);
        b = m.record<brep>(ids.solid);
        ASSERT_EQ(b->nfaces[0], 6);
        EXPECT_FALSE(m.live(half));
        const std::vector<int> faces(b->faceid, b->faceid + 6);
        EXPECT_TRUE(faces_form_closed_shell(m, faces, 1e-9));
        const face* merged = m.face_of(ids.faces[4]);
        EXPECT_EQ(merged->ndom, 1);
        const std::vector<const double*> corners = merge_loop_corners(m, ids.faces[4]);
        for (const double* c : corners) EXPECT_EQ(c[2], 0.0);
        EXPECT_NEAR(merge_loop_area_z(corners), -4.0, 1e-12);
        const plane* p = m.record<plane>(merged->surfid);
        EXPECT_NEAR(p->c * merged->dirn, -1.0, 1e-12);
    }
}
