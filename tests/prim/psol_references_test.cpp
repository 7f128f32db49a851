/*
 * Builds a three-slot block holding a string and a pipe that uses it, points the pipe or the
 * request itself at bad ids, and expects -1 with an exact message. Restoring the valid id then
 * shows that the same block does build. A second test feeds saved input files to the fuzz case
 * function and expects 0 for each one.
 */
#include "prim/psol_references.h"

#include "model/psol_records.h"
#include "model/topology_records.h"
#include "prim_build_case.h"
#include "prim_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(PsolReferences, IdsOutsideTheBlockAreRefusedBeforeAnyBuilderReadsThem)
{
    ppipe rec{};
    PrimBlock b(PSOL_PIPE, &rec, 9);
    const int line = add_plane_string(b, identity, {0, 0, 1, 0});
    int32_t ids[2] = {line, 0};
    rec.ncurves = 1;
    rec.curves = ids;
    rec.param1 = 0.5;
    rec.param3 = 0.01;
    b.block.push_back(b.entry);
    gco_block block{b.block.data(), (int32_t)b.block.size(), (int32_t)b.block.size(), 0};
    const int psol_id = (int)b.block.size() - 1;
    struct Case {
        int curve;
        const char* message;
    };
    // psol_id is 2 here, so psol_id + 1 = 3 is the first id past the end of the block; 0 lies
    // inside the array and is refused as well.
    for (const Case& c : {Case{1000, "Primitive solid 2 names entity 1000 outside the block\n"},
                          Case{psol_id + 1, "Primitive solid 2 names entity 3 outside the block\n"},
                          Case{0, "Primitive solid 2 names entity 0 outside the block\n"}}) {
        ids[0] = c.curve;
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(create_psol_brep_in_block(&block, psol_id, &out.items, &out.count), -1);
        EXPECT_EQ(capture.text(), c.message);
    }
    {
        ProgressCapture capture;
        ArrayHolder out;
        EXPECT_EQ(create_psol_brep_in_block(&block, 7, &out.items, &out.count), -1);
        EXPECT_EQ(capture.text(), "Primitive solid 7 is not in the block\n");
    }
    ids[0] = line;
    ArrayHolder out;
    EXPECT_EQ(create_psol_brep_in_block(&block, psol_id, &out.items, &out.count), 0);
    EXPECT_EQ(out.count, 25);
    // This slot is a copy of b.entry, so it is blanked and removed before b is destroyed.
    b.block.back() = gco_data{};
    b.block.pop_back();
}

// Replays the committed corpus of the primitive fuzz target through the same case.
TEST(PrimBuildFuzzCorpus, SeedsRunClean)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QN_FUZZ_CORPUS_DIR "/prim_build")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ProgressCapture capture;
        testing::internal::CaptureStdout();
        EXPECT_EQ(fuzz_prim_build_case(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << entry.path();
        testing::internal::GetCapturedStdout();
        n++;
    }
    // An empty corpus directory would skip the loop and pass without testing anything.
    EXPECT_GT(n, 0);
}

}  // namespace
