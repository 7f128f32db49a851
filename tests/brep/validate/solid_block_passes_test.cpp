// The orientation vote of open solids and the feature removal over the block, on the
// triangular sheet solid of brep_fixture.h (a plane face at z = 0 whose surface normal is +z).
#include "brep/validate/solid_block_passes.h"

#include "brep/validate/sheet_solid_fixture.h"
#include "model/brep_fixture.h"
#include "model/progress_file.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class SolidPasses : public SheetSolidTest {};

}  // namespace

TEST_F(SolidPasses, FaceVotesAgainstTheCentreDecideTheReversal)
{
    static_cast<face*>(block.items[ids.face].data)->ndom = 1;   // the outer loop only
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    struct Case { double centre_z; int vote; int dirn; };
    const Case cases[] = {
        {-10.0, 1, 1},   // the face looks away from the centre: kept
        {10.0, -1, -1},  // it looks at the centre: reversed
    };
    for (const Case& c : cases) {
        const double centre[3] = {0.3, 0.3, c.centre_z};
        int vote = 99;
        EXPECT_EQ(check_solid_orientation(&block, ids.solid, identity, -1, centre, &vote), 2);
        EXPECT_EQ(vote, c.vote) << c.centre_z;
        EXPECT_EQ(the_face()->dirn, c.dirn) << c.centre_z;
    }
    // Once reversed, the face's side looks away: a second pass keeps it.
    const double above[3] = {0.3, 0.3, 10.0};
    int vote = 99;
    check_solid_orientation(&block, ids.solid, identity, -1, above, &vote);
    EXPECT_EQ(vote, 1);
    EXPECT_EQ(the_face()->dirn, -1);
}

TEST_F(SolidPasses, ClosedSolidsAndOtherEntriesAreNotVoted)
{
    const double centre[3] = {0, 0, 10};
    block.items[ids.solid].header->type = GCO_BREP_CLOSED;
    static_cast<brep*>(block.items[ids.solid].data)->complet = 0;
    EXPECT_EQ(check_solid_orientation(&block, ids.solid, nullptr, -1, centre), 0);
    EXPECT_EQ(the_face()->dirn, 1);
    EXPECT_EQ(check_solid_orientation(&block, ids.point, nullptr, -1, centre), 2);
}

TEST_F(SolidPasses, PlacedSolidsVoteInTheFrameOfTheBlockCentre)
{
    static_cast<face*>(block.items[ids.face].data)->ndom = 1;
    // The solid lives in the detail placed by the ditto at (5, 6, 7). The block box runs from
    // the standalone point at the origin to the ditto's box around z = 7, so the centre lies
    // near z = 3.7: below the placed face (outward), above the face's own coordinates.
    EXPECT_EQ(orient_solids_in_block(&block), 0);
    EXPECT_GT(orientation_block_centre[2], 0.0);
    EXPECT_LT(orientation_block_centre[2], 7.0);
    EXPECT_EQ(the_face()->dirn, 1);
}

TEST_F(SolidPasses, PossibleHolesBecomeNamedPointsAndRemovedDomainsReleaseTheirEdges)
{
    // The inner domain now runs along the first edge (from the origin), shared with face 99.
    face* f = static_cast<face*>(block.items[ids.face].data);
    f->edgeptr[3] = ids.edge0;
    edge* e = static_cast<edge*>(block.items[ids.edge0].data);
    e->nface = 2;
    e->faceid[1] = 99;
    tag_holes = 1;
    int count = block.count;
    testing::internal::CaptureStdout();
    tag_possible_holes(&block, ids.face);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(block.count, count + 1);
    const point* p = static_cast<const point*>(block.items[count].data);
    EXPECT_EQ(p->x, 0.0);
    EXPECT_EQ(p->y, 0.0);
    EXPECT_EQ(block.items[count].header->state, 'n');
    char* name = dup_tag_attribute(block.items, count);
    ASSERT_NE(name, nullptr);
    // Numbered by the run's possible-hole counter: the next point takes the next number.
    int first = 0;
    EXPECT_EQ(std::sscanf(name, "Hole-Location-%d", &first), 1) << name;
    std::free(name);
    testing::internal::CaptureStdout();
    tag_possible_holes(&block, ids.face);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(block.count, count + 2);
    name = dup_tag_attribute(block.items, count + 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "Hole-Location-" + std::to_string(first + 1));
    std::free(name);
    // Removal leaves the edge to its other face.
    remove_face_inner_domains(block.items, ids.face);
    EXPECT_EQ(f->ndom, 2);   // not while tagging
    tag_holes = 0;
    remove_face_inner_domains(block.items, ids.face);
    EXPECT_EQ(f->ndom, 1);
    EXPECT_EQ(e->nface, 1);
    EXPECT_EQ(e->faceid[0], 99);
}

TEST_F(SolidPasses, BoundingBoxTestSettlesTheSideOfASlab)
{
    // A slab of two triangles, the fixture's at z = 0 and a copy at z = 5, with a box reaching
    // 10 beyond them. Outward faces (bottom down, top up) run 10 to the box ahead and 15
    // behind; inward faces the other way round and are reversed.
    brep_fixture_ids top = build_brep_fixture(&block, 16);
    for (int k = 0; k < 3; k++) {
        static_cast<vertex*>(block.items[top.vertex0 + k].data)->org[2] = 5.0;
        string* s = static_cast<string*>(block.items[top.curve0 + k].data);
        s->sections[0].points[0][2] = s->sections[0].points[1][2] = 5.0;
    }
    plane* top_plane = static_cast<plane*>(block.items[top.plane].data);
    top_plane->org[2] = 5.0;
    top_plane->d = -5.0;
    face* faces[2] = {static_cast<face*>(block.items[ids.face].data), static_cast<face*>(block.items[top.face].data)};
    for (face* f : faces) {
        f->direction[1] = 1;
        f->ndom = 1;
    }
    brep* solid = static_cast<brep*>(block.items[ids.solid].data);
    const int32_t shell_faces[1] = {2};
    const int32_t face_ids[2] = {ids.face, top.face};
    block.items[ids.solid].data = create_bsolid(BREP_SHELLS, 1, 1, shell_faces, face_ids);
    free_brep(&solid);

    struct Case { int bottom_dirn, top_dirn, reversed; };
    const Case cases[] = {{-1, 1, 0}, {1, -1, 1}};
    for (const Case& c : cases) {
        faces[0]->dirn = c.bottom_dirn;
        faces[1]->dirn = c.top_dirn;
        EXPECT_EQ(orient_solid_by_bounding_box(&block, ids.solid), c.reversed) << c.bottom_dirn;
        EXPECT_EQ(faces[0]->dirn, c.reversed ? -c.bottom_dirn : c.bottom_dirn);
        EXPECT_EQ(faces[1]->dirn, c.reversed ? -c.top_dirn : c.top_dirn);
    }
    // Both faces up: the bottom looks at the centre, the top away, an even vote that the box
    // test settles: the bottom runs 15 ahead and 10 behind, the top 10 and 15, but the box
    // faces met first (z = 15 for both) weigh most: reversed.
    faces[0]->dirn = 1;
    faces[1]->dirn = 1;
    const double centre[3] = {0.3, 0.3, 2.5};
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int vote = 99;
    check_solid_orientation(&block, ids.solid, identity, -1, centre, &vote);
    EXPECT_EQ(vote, -1);
    EXPECT_EQ(faces[0]->dirn, -1);
    EXPECT_EQ(faces[1]->dirn, -1);
}
