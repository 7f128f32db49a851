// Separated-face bodies: a refused closed solid rebuilt face by face and sewn into one exact
// solid; a face made only at the third try of csgfix; the sewing passes handing out each body
// once and only bodies that exist; the error-data file under a unique new name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/run_state.h"
#include "model/settings.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_separated_faces.h"
#include "open_body_fixture.h"
#include "psbody_fixture.h"

namespace {

PrimitiveCase named(const std::string& name)
{
    for (const PrimitiveCase& c : primitive_cases())
        if (c.name == name) return c;
    return primitive_cases()[0];
}

struct RoadRun {
    BrepSolid* solid;
    std::vector<int> tags = std::vector<int>(64, 0);
    int count = -1, made = 0, failed = 0, result = 0;
};

std::string run_road(RoadRun* r)
{
    return capture_progress(
        [](void* data) {
            RoadRun* run = static_cast<RoadRun*>(data);
            run->result = create_body_from_separated_faces(run->solid->items, 0, run->tags.data(), &run->count, &run->made,
                                                           &run->failed);
        },
        r);
}

class SeparatedFaces : public ::testing::Test {
protected:
    void SetUp() override { reset_body_builder_state(); }
    void TearDown() override
    {
        psk_fault_clear();
        unsetenv("DEBUG_FIX_SOLID");
    }
};

TEST_F(SeparatedFaces, ClosedSolidComesBackAsOneExactSolid)
{
    for (const char* name : {"box", "cylinder"}) {
        reset_body_builder_state();
        BrepSolid solid;
        const PrimitiveCase c = named(name);
        ASSERT_EQ(build_primitive_brep(c, &solid), 0);
        RoadRun run;
        run.solid = &solid;
        std::string text = run_road(&run);
        EXPECT_EQ(run.result, 0) << text;
        EXPECT_EQ(run.failed, 0);
        ASSERT_EQ(run.count, 1) << text;
        EXPECT_EQ(kernel_body_type(run.tags[0]), 5601);
        double area = 0, volume = 0;
        kernel_mass(run.tags[0], &area, &volume);
        EXPECT_NEAR(std::fabs(volume) * 1e9, c.volume, 1e-6 * c.volume) << name;
        EXPECT_NE(text.find("INFO : Failed Brep Solid with ALL faces successfully translated separately\n"),
                  std::string::npos)
            << text;
        // Without csgfix each face has one try: the line on a later try never appears.
        EXPECT_EQ(text.find("Face creation successful for try"), std::string::npos);
    }
}

TEST_F(SeparatedFaces, CsgfixMakesAFaceAtTheThirdTry)
{
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(named("box"), &solid), 0);
    csgfix = 1;
    face_edge_tol = -1;  // one trimmed-sheet attempt per build
    ASSERT_EQ(psk_fault_parse("CRTSFA@1=1061/16405; CRTSFA@2=1061/16405"), 0);
    RoadRun run;
    run.solid = &solid;
    std::string text = run_road(&run);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.made, 6);
    EXPECT_NE(text.find("Face creation successful for try 2 with tolerance 0.025000\n"), std::string::npos) << text;
    // The failed tries were dropped from the progress file.
    EXPECT_EQ(text.find("Roll back for next try"), std::string::npos) << text;
    csgfix = 0;
}

TEST_F(SeparatedFaces, ErrorDataFileHasAUniqueNewName)
{
    BrepSolid solid;
    ASSERT_EQ(build_primitive_brep(named("box"), &solid), 0);
    setenv("DEBUG_FIX_SOLID", "1", 1);
    face_edge_tol = -1;
    ASSERT_EQ(psk_fault_parse("CRTSFA@1=1061/16405"), 0);
    RoadRun run;
    run.solid = &solid;
    std::string text = run_road(&run);
    EXPECT_EQ(run.failed, 1);
    const std::string lead = "Error data created in ";
    size_t at = text.find(lead);
    ASSERT_NE(at, std::string::npos) << text;
    std::string path = text.substr(at + lead.size(), text.find('\n', at) - at - lead.size());
    EXPECT_EQ(path.compare(0, 15, "/tmp/gco_errs0_"), 0) << path;
    EXPECT_NE(path, "/tmp/gco_errs0.rzf");
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::remove(path.c_str());
}

// Sheets sewn in passes: each body handed out once, and none of an undone pass.
TEST_F(SeparatedFaces, SewingPassesHandOutExistingBodiesOnce)
{
    // Case 3 (open solid): two touching squares and a far one; the far one is a lone sheet of a
    // last pass and appears once.
    {
        int tags[8] = {kernel_square_sheet(0, 0, 1), kernel_square_sheet(1, 0, 1), kernel_square_sheet(50, 50, 1)};
        int count = 3;
        sew_separated_face_bodies_ps(3, tags, &count);
        ASSERT_EQ(count, 2);
        EXPECT_NE(tags[0], tags[1]);
        EXPECT_EQ(kernel_face_count(tags[0]) + kernel_face_count(tags[1]), 3);
    }
    // Case 1: the first pass gives a sheet (no solid) and is undone; the second pass fails. The
    // bodies handed out are the sheets as they were before the undone pass, all alive.
    {
        int tags[8] = {kernel_square_sheet(0, 0, 1), kernel_square_sheet(1, 0, 1), kernel_square_sheet(2, 0, 1)};
        const std::vector<int> before(tags, tags + 3);
        int count = 3;
        ASSERT_EQ(psk_fault_parse("PK_BODY_sew_bodies@2=1041"), 0);
        error_count = 0;
        sew_separated_face_bodies_ps(1, tags, &count);
        psk_fault_clear();
        EXPECT_EQ(error_count, 1);
        ASSERT_EQ(count, 3);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tags[i], before[static_cast<size_t>(i)]);
            EXPECT_EQ(kernel_body_type(tags[i]), 5602);
            EXPECT_EQ(kernel_face_count(tags[i]), 1);
        }
    }
}

}  // namespace
