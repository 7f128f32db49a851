/*
 * Damages one link of a small solid made by build_brep_fixture and checks how remove_features
 * answers: the face that depends on the link gets he_id -1 and the cause goes to the progress
 * text. The tests break the model first, then run the pass under a ProgressCapture and read back
 * the flags and messages.
 */
#include "blockops/feature_cleanup.h"
#include "blockops_test_support.h"

#include "model/brep_fixture.h"
#include "model/model_test_support.h"

#include <gtest/gtest.h>
#include <string>

// An edge whose second face lies in another solid keeps only its first face, and the face
// using it is marked unused; a sound face is left alone.
TEST(RemoveFeatures, EdgeToAForeignFaceMarksTheFace)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 0);
    // Starting at ids.end gives the second solid its own entries, so other.face is a real face
    // that merely belongs elsewhere.
    brep_fixture_ids other = build_brep_fixture(&b.block, ids.end);
    edge* e = b.rec<edge>(ids.edge0 + 1);
    e->nface = 2;
    e->faceid[1] = other.face;
    ProgressCapture capture;
    EXPECT_EQ(remove_features(&b.block), 1);
    EXPECT_EQ(e->nface, 1);
    EXPECT_EQ(b.items()[ids.face].he_id, -1);
    EXPECT_EQ(b.items()[other.face].he_id, 100 + other.face);
    std::string want = "remove_features: Solid " + std::to_string(ids.solid) + " Edge " + std::to_string(ids.edge0 + 1) +
                       " points to Face " + std::to_string(other.face) + " not in solid\n" +
                       "remove_features: Solid " + std::to_string(ids.solid) + " Face marked as invalid " +
                       std::to_string(ids.face) + "\n";
    EXPECT_EQ(capture.text(), want);
}

TEST(RemoveFeatures, EdgeUseThatIsNoEdgeMarksTheFace)
{
    TestBlock b;
    brep_fixture_ids ids = build_brep_fixture(&b.block, 0);
    // The plane's id names an existing entry of the wrong type, so the type has to be checked, not
    // just the id's range.
    b.rec<face>(ids.face)->edgeptr[0] = ids.plane;
    ProgressCapture capture;
    remove_features(&b.block);
    EXPECT_EQ(b.items()[ids.face].he_id, -1);
    EXPECT_NE(capture.text().find("EdgeList Invalid Edge id " + std::to_string(ids.plane) + " (not EDGE)"), std::string::npos);
    TestBlock empty;
    EXPECT_EQ(remove_features(&empty.block), 1);
}
