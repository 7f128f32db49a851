/*
 * Checks that the faces of a solid can be copied into a new array, one single-face solid for each
 * face whose loop closes. The copies follow one another as segments, and expect_self_contained
 * walks one of them beside its source face, relying on the order solid, face, surface. The array
 * belongs to separated_block, so pointers taken from its items are valid only while that object
 * lives. The last test covers reading one attribute of a solid.
 */
#include "brep/repair/face_separation.h"

#include "brep/repair/repair_solid_fixture.h"
#include "model/attributes.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Owns the array separate_solid_faces hands back.
struct separated_block {
    gco_data* items = nullptr;
    int used = 0;
    ~separated_block()
    {
        // The contents go first, because the array that leads to them is freed next; with the
        // initial null and zero both steps do nothing.
        for (int k = 0; k < used; ++k) release_entry_contents(items, k);
        std::free(items);
    }
    int type(int id) const { return items[id].header ? items[id].header->type : 0; }
};

// Every entry a segment refers to lies inside it: [base, end).
void expect_self_contained(const separated_block& s, int base, int end, RepairModel& m, int source_face)
{
    ASSERT_EQ(s.type(base), GCO_BREP_OPEN);
    const brep* b = (const brep*)s.items[base].data;
    EXPECT_EQ(b->complet, 1);
    ASSERT_EQ(b->nshells, 1);
    ASSERT_EQ(b->nfaces[0], 1);
    EXPECT_EQ(b->faceid[0], base + 1);
    EXPECT_EQ(s.items[base].he_id, m.block.items[source_face].he_id);
    const face* f = (const face*)s.items[base + 1].data;
    const face* src = m.face_of(source_face);
    EXPECT_EQ(f->solid, base);
    EXPECT_EQ(f->surfid, base + 2);
    EXPECT_EQ(s.type(base + 2), m.type_of(src->surfid));
    EXPECT_EQ(s.items[base + 1].he_id, m.block.items[source_face].he_id);
    int total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
    for (int u = 0; u < total; ++u) {
        const int e = f->edgeptr[u];
        // Only positive entries name edges; a vertex loop is stored as a negated vertex id and has
        // no edge to compare.
        if (e <= 0) continue;
        ASSERT_GE(e, base);
        ASSERT_LT(e, end);
        ASSERT_EQ(s.type(e), GCO_EDGE);
        const edge* ed = (const edge*)s.items[e].data;
        const edge* se = m.edge_of(src->edgeptr[u]);
        EXPECT_EQ(s.items[e].he_id, m.block.items[src->edgeptr[u]].he_id);
        EXPECT_EQ(ed->faceid[0], base + 1);
        // The copied edge counts only uses by this one face. A cube edge shared by two faces drops
        // to 1, while a seam with the same face on both sides keeps 2.
        EXPECT_EQ(ed->nface, se->faceid[0] == se->faceid[1] ? 2 : 1);
        EXPECT_GE(ed->curvid, base);
        // The upper bound is e, not end: a curve must stand before the edge that uses it.
        EXPECT_LT(ed->curvid, e);
        for (int k = 0; k < 2; ++k) {
            const int v = ed->vertid[k];
            ASSERT_GE(v, base);
            ASSERT_LT(v, end);
            const vertex* vr = (const vertex*)s.items[v].data;
            EXPECT_EQ(vr->solid, base);
            // Exact equality is meant, as the coordinates are copied and not recomputed.
            for (int j = 0; j < 3; ++j) EXPECT_EQ(vr->org[j], m.vertex_of(se->vertid[k])->org[j]);
            // The vertex must list this edge and no edge outside the segment, so links to the
            // source solid's other edges have to be dropped.
            std::set<int> listed(vr->edgelist, vr->edgelist + vr->ncurves);
            EXPECT_TRUE(listed.count(e));
            for (int le : listed) {
                EXPECT_GE(le, base);
                EXPECT_LT(le, end);
            }
        }
    }
}

}  // namespace

TEST(SeparateSolidFaces, CubeGivesSixSelfContainedSingleFaceSolids)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    separated_block s;
    ASSERT_EQ(separate_solid_faces(m.entries(), ids.solid, &s.items, &s.used), 0);
    // Each segment: solid, face, surface, 4 curves, 4 edges, 4 vertices.
    ASSERT_EQ(s.used, 6 * 15);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // Segment k covers 15k up to 15k + 15: for k = 2 the solid is entry 30, the face 31 and
        // the surface 32.
        expect_self_contained(s, 15 * k, 15 * (k + 1), m, ids.faces[k]);
        const plane* a = (const plane*)s.items[15 * k + 2].data;
        const plane* b = m.record<plane>(ids.surfaces[k]);
        EXPECT_EQ(a->a, b->a);
        EXPECT_EQ(a->b, b->b);
        EXPECT_EQ(a->c, b->c);
        EXPECT_EQ(a->d, b->d);
    }
}

TEST(SeparateSolidFaces, SeamEdgesUsedTwiceKeepOneCopyWithBothSides)
{
    RepairModel m;
    const revolved_torus_ids t = build_revolved_torus(m, 3.0, 1.0);
    separated_block s;
    ASSERT_EQ(separate_solid_faces(m.entries(), t.solid, &s.items, &s.used), 0);
    // Solid, face, surface, 2 curves, 2 edges, 1 vertex.
    ASSERT_EQ(s.used, 8);
    expect_self_contained(s, 0, 8, m, t.face);
    // Entries run solid 0, face 1, surface 2, curves 3 and 4, edges 5 and 6, vertex 7, so 5 is the
    // first edge.
    const edge* meridian = (const edge*)s.items[5].data;
    EXPECT_EQ(meridian->nface, 2);
    EXPECT_EQ(meridian->faceid[1], 1);
}

TEST(SeparateSolidFaces, BrokenFacesAreLeftOutAndOtherEntitiesRefused)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES);
    // The bottom face's loop no longer closes: two uses exchanged.
    face* bottom = m.face_of(ids.faces[4]);
    // Edge and direction move together, so each use stays correct in itself and only the order
    // round the loop is broken.
    std::swap(bottom->edgeptr[0], bottom->edgeptr[1]);
    std::swap(bottom->direction[0], bottom->direction[1]);
    EXPECT_EQ(check_face_edge_vertex_links(m.entries(), ids.faces[4]), -1);
    EXPECT_EQ(check_face_edge_vertex_links(m.entries(), ids.faces[0]), 0);
    EXPECT_EQ(check_face_edge_vertex_links(m.entries(), ids.edges[0]), -1);
    separated_block s;
    // A broken face does not fail the call; it is skipped, leaving 5 * 15 = 75 entries.
    ASSERT_EQ(separate_solid_faces(m.entries(), ids.solid, &s.items, &s.used), 0);
    EXPECT_EQ(s.used, 5 * 15);
    separated_block none;
    EXPECT_EQ(separate_solid_faces(m.entries(), ids.faces[0], &none.items, &none.used), -1);
    EXPECT_EQ(none.used, 0);
    EXPECT_EQ(none.items, nullptr);
}

TEST(GetDoubleAttribute70904, SewingToleranceWhenPresent)
{
    RepairModel m;
    const cube_ids ids = build_cube(m, 2.0, CUBE_PLANES, true);
    double value = -1;
    // Here 0 means not found and leaves the output alone, while 1 means found, unlike the calls
    // above where 0 is success.
    EXPECT_EQ(get_double_attribute_70904(m.entries(), ids.solid, &value), 0);
    EXPECT_EQ(value, -1);
    ASSERT_EQ(add_double_attribute(m.entries(), ids.solid, 70904, "SEW_TOL", 25.0), 0);
    EXPECT_EQ(get_double_attribute_70904(m.entries(), ids.solid, &value), 1);
    EXPECT_EQ(value, 25.0);
}
