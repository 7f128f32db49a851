// The same kind of STEP assembly translated by velmoor in its default B-rep mode, where every
// solid reaches its JT part as a kernel body, and with tessellated output, where every solid is
// facetted face by face: in both the mesh in the JT file encloses the solid's exact volume and
// area within the tessellation's limits, and the run reports no failed solid.
#include "translation_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Meshes follow curved surfaces in steps of at most half a radian.
const double xt_arc_step = 0.5;

const step_part_spec xt_parts[] = {
    {"PLATE", STEP_PART_BOX, {120.0, 80.0, 10.0}, 1, {70, 110, 160}},
    {"PEG", STEP_PART_CYLINDER, {6.0, 30.0, 0.0}, 1, {200, 40, 30}},
    {"BLOCK", STEP_PART_BOX, {5.0, 7.0, 11.0}, 0, {0, 0, 0}},
};
const step_occurrence_spec xt_occurrences[] = {
    {"PLATE:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    {"PEG:1", -1, 1, {20.0, 20.0, 10.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    {"PEG:2", -1, 1, {110.0, 10.0, 16.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}},
    {"BLOCK:1", -1, 2, {-30.0, 5.5, 2.25}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
};

// The option words of a run and the name its results are kept under.
struct SolidMode {
    const char* name;
    std::vector<std::string> options;
};

// Test names and failure lines show the mode by its name.
void PrintTo(const SolidMode& mode, std::ostream* out)
{
    *out << mode.name;
}

// One translation per mode, made when a test of that mode first asks for it and removed when
// the suite ends.
class StepXtTranslation : public testing::TestWithParam<SolidMode> {
protected:
    static void TearDownTestSuite()
    {
        for (auto& r : runs) {
            delete r.second.result;
            delete r.second.folder;
        }
        runs.clear();
    }
    const Translation& translation()
    {
        Run& r = runs[GetParam().name];
        if (!r.result) {
            r.folder = new Temp_Folder();
            r.result = new Translation();
            translate(*r.folder, xt_parts, 3, xt_occurrences, 4, GetParam().options, *r.result);
        }
        return *r.result;
    }
    struct Run {
        Temp_Folder* folder = nullptr;
        Translation* result = nullptr;
    };
    static std::map<std::string, Run> runs;
};

std::map<std::string, StepXtTranslation::Run> StepXtTranslation::runs;

}  // namespace

TEST_P(StepXtTranslation, RunEndsWithTheJtFileCreated)
{
    const Translation* result = &translation();
    EXPECT_EQ(result->exit_code, 0) << result->console;
    EXPECT_NE(result->console.find("JT file successfully created"), std::string::npos) << result->console;
}

TEST_P(StepXtTranslation, EverySolidsMeshEnclosesItsVolume)
{
    expect_part_meshes_enclose_their_parts(translation(), xt_parts, 3, xt_arc_step);
}

INSTANTIATE_TEST_SUITE_P(Modes, StepXtTranslation,
                         testing::Values(SolidMode{"KernelBodies", {}}, SolidMode{"TessellatedOutput", {"tess_output"}}),
                         [](const testing::TestParamInfo<SolidMode>& info) { return std::string(info.param.name); });
