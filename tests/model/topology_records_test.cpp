/*
 * Checks the topology records, from vertices and edges to faces and solids, and the walk that
 * finds the entity ids a solid reaches. The record tests create, copy and free, and show which
 * arrays are duplicated and which errors still return a record. The BrepWalk fixture places a
 * small solid in an array indexed by entity id; its tests run the range and marking functions over
 * it. A last test runs create and copy calls through exercise_allocation_failures.
 */
#include "model/topology_records.h"
#include "model/curve_records.h"
#include "model/surface_records.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

static const int32_t* const NO_IDS = nullptr;

TEST(VertexRecord, ModesCopyAndFree)
{
    const double org[3] = {1, 2, 3};
    const int32_t edges[3] = {7, 8, 9};
    vertex* v = create_vertex(VERTEX_EDGES, org, 4, 3, edges);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, GCO_VERTEX);
    EXPECT_EQ(v->org[2], 3.0);
    EXPECT_EQ(v->solid, 4);
    ASSERT_EQ(v->ncurves, 3);
    // The ids are copied into an array owned by the vertex, so the caller's array need not outlive
    // the call.
    EXPECT_NE(v->edgelist, edges);
    EXPECT_EQ(v->edgelist[2], 9);

    vertex* c = copy_vertex(&v);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->edgelist, v->edgelist);
    EXPECT_EQ(c->edgelist[0], 7);
    EXPECT_EQ(c->solid, 4);
    free_vertex(&c);
    EXPECT_EQ(c, nullptr);

    // The copy checks the type tag and refuses a record of another type with error 1, the same
    // error as for null. The free does not depend on the tag, so the altered vertex is still
    // released.
    v->type = GCO_EDGE;
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_vertex(&v), nullptr); }), gco_error_line(1, "copy_vertex"));
    free_vertex(&v);
    free_vertex(&v);   // a null pointer is left alone
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_vertex(&v), nullptr); }), gco_error_line(1, "copy_vertex"));

    for (int mode : {0, -1}) {
        vertex* e = create_vertex(mode);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ncurves, 0);
        EXPECT_EQ(e->edgelist, nullptr);
        free_vertex(&e);
    }
    EXPECT_EQ(captured_output([&] { v = create_vertex(2301); }), gco_error_line(2, "create_vertex"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, GCO_VERTEX);
    free_vertex(&v);
}

TEST(EdgeRecord, FaceIdsBeyondTheCountAreMinusOne)
{
    struct Case { int nface; int32_t want[2]; };
    const Case cases[] = {{2, {11, 12}}, {1, {11, -1}}, {0, {-1, -1}}};
    const int32_t faces[2] = {11, 12};
    const int32_t vertices[2] = {3, 4};
    for (const Case& c : cases) {
        // Both ids are passed each time, but only the first nface are taken: with a count of 1,
        // the 12 is ignored and faceid[1] becomes -1.
        edge* e = create_edge(EDGE_IDS, 20, c.nface, faces, vertices);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, GCO_EDGE);
        EXPECT_EQ(e->curvid, 20);
        EXPECT_EQ(e->nface, c.nface);
        EXPECT_EQ(e->faceid[0], c.want[0]);
        EXPECT_EQ(e->faceid[1], c.want[1]);
        EXPECT_EQ(e->vertid[1], 4);
        e->work[2] = 5;
        edge* copy = copy_edge(&e);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->faceid[0], c.want[0]);
        EXPECT_EQ(copy->work[2], 0);   // working values are not copied
        free_flat_record(&e);
        free_flat_record(&copy);
        EXPECT_EQ(e, nullptr);
    }
    edge* e = create_edge(0);
    e->type = GCO_FACE;
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_edge(&e), nullptr); }), gco_error_line(1, "copy_edge"));
    free_flat_record(&e);
    // A count of 1 with no face array is refused with error 7 and a null result, whereas the
    // unknown mode below still returns a record to free.
    EXPECT_EQ(captured_output([&] { e = create_edge(EDGE_IDS, 1, 1, NO_IDS, faces); }), gco_error_line(7, "create_edge"));
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(captured_output([&] { e = create_edge(5); }), gco_error_line(2, "create_edge"));
    ASSERT_NE(e, nullptr);
    free_flat_record(&e);
}

TEST(FaceRecord, ArraysAndDeepCopy)
{
    face* empty_arrays = create_face(FACE_ARRAYS, -1, 5, 0, 0, -1);
    ASSERT_NE(empty_arrays, nullptr);
    // With no domains and no edges, index 0 can still be read, so the arrays have at least one
    // entry, holding edge 0, direction 1 and no curve.
    EXPECT_EQ(empty_arrays->edgeptr[0], 0);
    EXPECT_EQ(empty_arrays->direction[0], 1);
    EXPECT_EQ(empty_arrays->curvelist[0], nullptr);
    EXPECT_EQ(empty_arrays->dirn, -1);
    free_face(&empty_arrays);

    face* f = create_face(FACE_ARRAYS, 9, 5, 2, 4, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->solid, 9);
    EXPECT_EQ(f->surfid, 5);
    // Create sizes the arrays but leaves the counts per domain to the caller. 3 + 1 matches the 4
    // uses asked for, which lie in one run: indices 0 to 2, then index 3.
    f->nedges[0] = 3;
    f->nedges[1] = 1;
    const int32_t uses[4] = {10, -11, 12, -13};
    for (int i = 0; i < 4; i++) {
        f->edgeptr[i] = uses[i];
        f->direction[i] = i % 2 ? -1 : 1;
    }
    // Slots 1 and 3 stay null. The copy must duplicate the curves that exist and keep the gaps at
    // the same indices.
    f->curvelist[0] = create_pcurve(-1);
    f->curvelist[2] = create_pcurve(-1);

    face* c = copy_face(&f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ndom, 2);
    EXPECT_EQ(c->nedges[0], 3);
    EXPECT_EQ(c->edgeptr[3], -13);
    EXPECT_EQ(c->direction[1], -1);
    ASSERT_NE(c->curvelist[0], nullptr);
    EXPECT_NE(c->curvelist[0], f->curvelist[0]);
    EXPECT_EQ(c->curvelist[1], nullptr);
    EXPECT_NE(c->curvelist[2], nullptr);
    EXPECT_EQ(c->curvelist[3], nullptr);
    free_face(&f);
    free_face(&c);
    EXPECT_EQ(c, nullptr);
    free_face(&c);

    for (int mode : {0, -1}) {
        face* d = create_face(mode);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->dirn, 1);
        EXPECT_EQ(d->nedges, nullptr);
        free_face(&d);
    }
    EXPECT_EQ(captured_output([&] { f = create_face(2101); }), gco_error_line(2, "create_face"));
    ASSERT_NE(f, nullptr);
    free_face(&f);
}

TEST(BrepRecord, ShellsAndFaceIds)
{
    const int32_t counts[2] = {2, 1};
    const int32_t faces[3] = {4, 5, 6};
    // The face ids of all shells form one flat list: counts 2 and 1 give faces 4 and 5 to the
    // first shell and 6 to the second, so the list needs 2 + 1 = 3 entries.
    brep* b = create_bsolid(BREP_SHELLS, 1, 2, counts, faces);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, GCO_BREP_CLOSED);
    EXPECT_EQ(b->complet, 1);
    EXPECT_EQ(b->nshells, 2);
    EXPECT_EQ(b->nfaces[1], 1);
    EXPECT_EQ(b->faceid[2], 6);
    free_brep(&b);
    EXPECT_EQ(b, nullptr);
    free_brep(&b);

    b = create_bsolid(-1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nshells, 0);
    EXPECT_EQ(b->faceid, nullptr);
    free_brep(&b);
    EXPECT_EQ(captured_output([&] { b = create_bsolid(2401); }), gco_error_line(2, "create_bsolid"));
    ASSERT_NE(b, nullptr);
    free_brep(&b);
}

// A small solid in a block of 16 entries:
//   0 unused, 1 solid (faces 2 and 3 in one shell, 9 in a second shell),
//   2 face on surface 4 with one domain of edges 5 and 6 and a degenerate use,
//   3 face on surface 4 with a single-vertex domain (vertex 12),
//   5 edge on curve 7 from vertex 10 to 11, 6 edge on curve 8 from 11 to 10,
//   9 face id without a data record (skipped).
class BrepWalk : public testing::Test {
protected:
    void SetUp() override
    {
        items.resize(16);
        // Gives every entry null data first, so any id not filled in below, such as face 9, has no
        // record for the walk to follow.
        for (gco_data& d : items) d = gco_data{-1, -1, nullptr, nullptr, nullptr, nullptr};
        const int32_t counts[2] = {2, 1};
        const int32_t faces[3] = {2, 3, 9};
        items[1].data = create_bsolid(BREP_SHELLS, 0, 2, counts, faces);
        face* f = create_face(FACE_ARRAYS, 1, 4, 1, 3, 1);
        f->nedges[0] = 3;
        f->edgeptr[0] = 5;
        // A use of 0 names no edge and must be passed over without ending the loop, because edge 6
        // comes after it.
        f->edgeptr[1] = 0;
        f->edgeptr[2] = 6;
        items[2].data = f;
        face* g = create_face(FACE_ARRAYS, 1, 4, 1, 1, 1);
        g->nedges[0] = 1;
        // The sign tells the two kinds of use apart: a negative value is a vertex id, so -12
        // stands for vertex 12.
        g->edgeptr[0] = -12;
        items[3].data = g;
        const int32_t both[2] = {2, 3};
        const int32_t first[2] = {10, 11};
        const int32_t second[2] = {11, 10};
        items[5].data = create_edge(EDGE_IDS, 7, 2, both, first);
        items[6].data = create_edge(EDGE_IDS, 8, 1, both, second);
    }
    void TearDown() override
    {
        // The entries hold untyped pointers, so each record has to be cast back to its own type to
        // reach the free function that releases its arrays.
        brep* b = static_cast<brep*>(items[1].data);
        free_brep(&b);
        for (int id : {2, 3}) {
            face* f = static_cast<face*>(items[id].data);
            free_face(&f);
        }
        for (int id : {5, 6}) free_flat_record(&items[id].data);
    }
    std::vector<gco_data> items;
};

TEST_F(BrepWalk, RangeCoversEveryReachedId)
{
    // Both ends start at 0, yet low is expected to be 1, so the function sets the range itself and
    // does not widen what it is given.
    int32_t low = 0, high = 0;
    EXPECT_EQ(get_brep_id_range(items.data(), 1, &low, &high), 0);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 12);
}

TEST_F(BrepWalk, MarksEveryReachedIdButTheSolid)
{
    // One slot for each id from 1 to 12, with slot i standing for id i + 1.
    std::vector<int32_t> marks(12, 0);
    EXPECT_EQ(mark_brep_entity_ids(items.data(), 1, 1, marks.data()), 0);
    std::vector<int> marked;
    for (int i = 0; i < 12; i++)
        if (marks[i]) marked.push_back(i + 1);
    // Id 9 is missing because a face without a record is skipped. Surface 4, curves 7 and 8 and
    // vertices 10 to 12 have no records either, but are marked because a face or edge refers to
    // them.
    EXPECT_EQ(marked, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
}

TEST_F(BrepWalk, NegativeLowEndFails)
{
    static_cast<edge*>(items[5].data)->curvid = -4;
    int32_t low = 0, high = 0;
    // The call fails, but low has already been written, so a caller must check the result before
    // using the range.
    EXPECT_EQ(get_brep_id_range(items.data(), 1, &low, &high), -1);
    EXPECT_EQ(low, -4);
}

TEST(UpdateIndexRange, WidensOneEnd)
{
    int32_t low = 5, high = 9;
    // An id below the range lowers low, one above it raises high, and one inside, such as 7 in 3
    // to 12, changes neither.
    update_index_range(3, &low, &high);
    EXPECT_EQ(low, 3);
    update_index_range(12, &low, &high);
    EXPECT_EQ(high, 12);
    update_index_range(7, &low, &high);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 12);
}

TEST(TopologyRecordAllocation, EveryCreateAndCopyPathSurvivesAFailedAllocation)
{
    const double org[3] = {0, 0, 0};
    const int32_t ids[3] = {1, 2, 3};
    exercise_allocation_failures([&] { return create_vertex(VERTEX_EDGES, org, 1, 3, ids); },
                                 [](vertex* v) { free_vertex(&v); });
    exercise_allocation_failures([&] { return create_edge(EDGE_IDS, 1, 2, ids, ids); },
                                 [](edge* e) { free_flat_record(&e); });
    // One of the two uses has a curve and the other does not, so the copy allocates a nested
    // record as well as the arrays.
    face* f = create_face(FACE_ARRAYS, 0, 1, 1, 2, 1);
    f->nedges[0] = 2;
    f->curvelist[1] = create_pcurve(-1);
    exercise_allocation_failures([&] { return copy_face(&f); }, [](face* c) { free_face(&c); });
    // ids serves as both lists: its first entry gives the single shell 1 face, so only the first
    // id is needed as a face.
    exercise_allocation_failures([&] { return create_bsolid(BREP_SHELLS, 0, 1, ids, ids); },
                                 [](brep* b) { free_brep(&b); });
    free_face(&f);
}
