/*
 * Checks creating, copying and freeing the two facet solid records, fsol and fsol2. Tests fill the
 * nested arrays by hand with the gco allocators, since the free functions release them with the
 * record. Copies are compared in content, and freeing must null the caller's pointer, which the
 * error cases then rely on. The last test repeats the copies under failing allocations.
 */
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <vector>

// The record that receives this array owns it, so it must come from gco_malloc; a vector's own
// memory would be released twice.
static int32_t* owned_ints(const std::vector<int32_t>& values)
{
    int32_t* a = static_cast<int32_t*>(gco_malloc(sizeof(int32_t) * values.size()));
    for (size_t i = 0; i < values.size(); i++) a[i] = values[i];
    return a;
}

TEST(FsolRecord, CreateGivesUncolouredFacets)
{
    fsol* s = create_fsol(FSOL_ARRAYS, 4, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, GCO_FSOL);
    EXPECT_EQ(s->nverts, 4);
    EXPECT_EQ(s->nfacets, 2);
    ASSERT_NE(s->verts, nullptr);
    // Facets start with the no-colour marker, which has to be set explicitly, while loops are left
    // empty for the caller to fill.
    EXPECT_EQ(s->facets[1].colour, FACET_NO_COLOUR);
    EXPECT_EQ(s->facets[1].nloops, 0);
    EXPECT_EQ(s->facets[1].loops, nullptr);
    free_fsol(&s);
    EXPECT_EQ(s, nullptr);

    // Having no facets must not stop the vertices from being allocated.
    fsol* no_facets = create_fsol(FSOL_ARRAYS, 3, 0);
    ASSERT_NE(no_facets, nullptr);
    EXPECT_NE(no_facets->verts, nullptr);
    free_fsol(&no_facets);

    // With -1 the sizes are ignored: the record has no arrays, and its counts are 0 so that they
    // match.
    fsol* e = create_fsol(-1, 4, 2);
    EXPECT_EQ(e->nverts, 0);
    EXPECT_EQ(e->facets, nullptr);
    free_fsol(&e);
    // An unknown array choice is reported with error 2 but still returns an empty record, which
    // the caller has to free.
    EXPECT_EQ(captured_output([&] { e = create_fsol(2852, 1, 1); }), gco_error_line(2, "create_fsol"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nverts, 0);
    free_fsol(&e);
    // The pointer was nulled by the free above, so a second free is reported as error 1 and
    // touches no memory.
    EXPECT_EQ(captured_output([&] { free_fsol(&e); }), gco_error_line(1, "free_fsol"));
}

TEST(FsolRecord, CopyWalksTheLoops)
{
    fsol* s = create_fsol(FSOL_ARRAYS, 6, 3);
    for (int i = 0; i < 6; i++) s->verts[i][0] = i;
    s->facets[0].nloops = 2;
    // Each loop is its vertex count followed by that many indices. Two triangles take (1 + 3) + (1
    // + 3) = 8 values; the total is stored nowhere, so the copy must step from count to count to
    // find it.
    s->facets[0].loops = owned_ints({3, 0, 1, 2, 3, 3, 4, 5});
    s->facets[0].colour = 0xff0000;
    s->facets[0].normal[2] = 1.0;
    s->facets[1].nloops = -2;   // no loop data
    s->facets[2].nloops = 1;
    s->facets[2].loops = owned_ints({4, 0, 1, 2, 3});

    fsol* c = copy_fsol(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->verts[5][0], 5.0);
    EXPECT_EQ(c->facets[0].colour, 0xff0000);
    EXPECT_EQ(c->facets[0].normal[2], 1.0);
    ASSERT_NE(c->facets[0].loops, nullptr);
    EXPECT_EQ(std::vector<int32_t>(c->facets[0].loops, c->facets[0].loops + 8),
              (std::vector<int32_t>{3, 0, 1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(c->facets[1].nloops, -2);
    EXPECT_EQ(c->facets[1].loops, nullptr);
    // Index 4 is the last value of the four-vertex loop, so a copy that left out the leading count
    // would miss it.
    EXPECT_EQ(c->facets[2].loops[4], 3);
    free_fsol(&s);
    free_fsol(&c);

    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_fsol(&c), nullptr); }), gco_error_line(1, "copy_fsol"));
}

TEST(Fsol2Record, CreateCopyAndFaces)
{
    fsol2* s = create_fsol2(FSOL2_ARRAYS, 4, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, GCO_FSOL2);
    // Kind and extra values start at -1, so an unset field can be told from 0.
    EXPECT_EQ(s->facets[0].kind, -1);
    EXPECT_EQ(s->facets[0].extra[0], -1);
    EXPECT_EQ(s->facets[0].extra[1], -1);
    EXPECT_EQ(s->facets[0].colour, FACET_NO_COLOUR);
    EXPECT_EQ(s->nfaces, 0);
    EXPECT_EQ(s->Face_facets, nullptr);
    s->normals[3][2] = 1.0;
    s->facets[0].kind = 3;
    s->facets[0].nloops = 1;
    s->facets[0].loops = owned_ints({3, 0, 1, 2});
    s->facets[1].extra[1] = 42;   // nloops 0: no loop entries
    s->nfaces = 2;
    // Creation leaves the face table empty, so it is built here: an array of pointers, each to its
    // own allocation with a further facet list. All three levels belong to the record.
    s->Face_facets = static_cast<Face_faces_struct**>(gco_calloc(2, sizeof(Face_faces_struct*)));
    s->Face_facets[0] = static_cast<Face_faces_struct*>(gco_calloc(1, sizeof(Face_faces_struct)));
    s->Face_facets[0]->face = 7;
    s->Face_facets[0]->nfacets = 2;
    s->Face_facets[0]->ifacet = owned_ints({0, 1});
    s->Face_facets[1] = static_cast<Face_faces_struct*>(gco_calloc(1, sizeof(Face_faces_struct)));
    // Face 8 keeps the zero count and null list from gco_calloc, to test a face without facets.
    s->Face_facets[1]->face = 8;

    fsol2* c = copy_fsol2(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->normals[3][2], 1.0);
    EXPECT_EQ(c->facets[0].kind, 3);
    EXPECT_EQ(c->facets[0].loops[3], 2);
    EXPECT_EQ(c->facets[1].loops, nullptr);
    EXPECT_EQ(c->facets[1].extra[1], 42);
    ASSERT_EQ(c->nfaces, 2);
    // The face entries must be separate allocations, as both records are freed below and a shared
    // entry would be released twice.
    EXPECT_NE(c->Face_facets[0], s->Face_facets[0]);
    EXPECT_EQ(c->Face_facets[0]->face, 7);
    EXPECT_EQ(c->Face_facets[0]->ifacet[1], 1);
    EXPECT_EQ(c->Face_facets[1]->face, 8);
    EXPECT_EQ(c->Face_facets[1]->ifacet, nullptr);
    free_fsol2(&s);
    free_fsol2(&c);
    EXPECT_EQ(c, nullptr);

    fsol2* plain = create_fsol2(FSOL2_ARRAYS, 3, 1);
    free_fsol2(&plain);   // arrays released though nfaces is 0
    EXPECT_EQ(captured_output([&] { EXPECT_EQ(copy_fsol2(&plain), nullptr); }), gco_error_line(1, "copy_fsol2"));
    EXPECT_EQ(captured_output([&] { free_fsol2(&plain); }), gco_error_line(1, "free_fsol2"));
    EXPECT_EQ(captured_output([&] { plain = create_fsol2(7, 3, 1); }), gco_error_line(2, "create_fsol2"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->verts, nullptr);
    free_fsol2(&plain);
}

TEST(FsolRecordAllocation, EveryCreateAndCopyPathSurvivesAFailedAllocation)
{
    // Two facets with loops allow an allocation to fail after one loop has been copied and before
    // the next, when the unfinished copy must be released.
    fsol* s = create_fsol(FSOL_ARRAYS, 3, 2);
    s->facets[0].nloops = 1;
    s->facets[0].loops = owned_ints({3, 0, 1, 2});
    s->facets[1].nloops = 1;
    s->facets[1].loops = owned_ints({3, 2, 1, 0});
    // The first function makes the copy and the second frees it; the source is left as it is, so
    // the copy can be repeated.
    exercise_allocation_failures([&] { return copy_fsol(&s); }, [](fsol* c) { free_fsol(&c); });

    fsol2* t = create_fsol2(FSOL2_ARRAYS, 3, 1);
    t->facets[0].nloops = 1;
    t->facets[0].loops = owned_ints({3, 0, 1, 2});
    // One face with a facet list adds the deepest allocations of the fsol2 copy to those that can
    // fail.
    t->nfaces = 1;
    t->Face_facets = static_cast<Face_faces_struct**>(gco_calloc(1, sizeof(Face_faces_struct*)));
    t->Face_facets[0] = static_cast<Face_faces_struct*>(gco_calloc(1, sizeof(Face_faces_struct)));
    t->Face_facets[0]->nfacets = 1;
    t->Face_facets[0]->ifacet = owned_ints({0});
    exercise_allocation_failures([&] { return copy_fsol2(&t); }, [](fsol2* c) { free_fsol2(&c); });
    free_fsol(&s);
    free_fsol2(&t);
}
