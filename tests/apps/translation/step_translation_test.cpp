// A STEP assembly of boxes and cylinders translated by velmoor (reading it with quarrin) with
// exact JT B-rep output: every part use lands at its placement, and every part's meshed
// triangles enclose the part's volume and area within the tessellation's limits. A part
// placed several times is written once and used at each placement.
#include "translation_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The meshes follow a curved surface in steps of at most half a radian, so a circle of radius
// r is met by a polygon whose sides lie at least r cos(1/4) from its centre.
const double arc_step = 0.5;

const step_part_spec sample_parts[] = {
    {"PLATE", STEP_PART_BOX, {120.0, 80.0, 10.0}, 1, {70, 110, 160}},
    {"PEG", STEP_PART_CYLINDER, {6.0, 30.0, 0.0}, 1, {200, 40, 30}},
    {"BLOCK", STEP_PART_BOX, {5.0, 7.0, 11.0}, 0, {0, 0, 0}},
};
const step_occurrence_spec sample_occurrences[] = {
    {"PLATE:1", -1, 0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    {"PEG:1", -1, 1, {20.0, 20.0, 10.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    {"PEG:2", -1, 1, {100.0, 60.0, 10.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    // Lying on the plate along its y edge: z along y, x along -z.
    {"PEG:3", -1, 1, {110.0, 10.0, 16.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, -1.0}},
    {"BLOCK:1", -1, 2, {-30.0, 5.5, 2.25}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
};

// Every occurrence of the description has one part use in the JT output, of its part's name,
// whose matrix places the part's origin and axes where the occurrence does.
void expect_each_use_at_its_placement(const Translation& result, const std::string& jt_path,
                                      const step_part_spec* parts, const step_occurrence_spec* occurrences,
                                      int n_occurrences)
{
    ASSERT_EQ(result.walk.placements.size(), (size_t)n_occurrences) << result.walk_error;
    // Placements are composed in the units of the assembly file.
    const double mm = file_mm_per_unit(jt_path);
    ASSERT_GT(mm, 0.0);
    std::multimap<std::string, const JtPartPlacement*> by_name;
    for (const JtPartPlacement& p : result.walk.placements) by_name.emplace(p.name, &p);
    for (int i = 0; i < n_occurrences; ++i) {
        const step_occurrence_spec& occurrence = occurrences[i];
        const std::string part = parts[occurrence.part].name;
        // The use whose translation is the occurrence's origin.
        const JtPartPlacement* found = nullptr;
        auto range = by_name.equal_range(part);
        for (auto it = range.first; it != range.second; ++it) {
            const double* m = it->second->matrix;
            if (std::fabs(m[12] * mm - occurrence.origin_mm[0]) < 1e-6 &&
                std::fabs(m[13] * mm - occurrence.origin_mm[1]) < 1e-6 &&
                std::fabs(m[14] * mm - occurrence.origin_mm[2]) < 1e-6)
                found = it->second;
        }
        ASSERT_NE(found, nullptr) << occurrence.name;
        // Row vectors: the first row is the image of the part's x axis, the third of its z axis.
        const double y_axis[3] = {occurrence.z_axis[1] * occurrence.x_axis[2] - occurrence.z_axis[2] * occurrence.x_axis[1],
                                  occurrence.z_axis[2] * occurrence.x_axis[0] - occurrence.z_axis[0] * occurrence.x_axis[2],
                                  occurrence.z_axis[0] * occurrence.x_axis[1] - occurrence.z_axis[1] * occurrence.x_axis[0]};
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(found->matrix[j], occurrence.x_axis[j], 1e-9) << occurrence.name;
            EXPECT_NEAR(found->matrix[4 + j], y_axis[j], 1e-9) << occurrence.name;
            EXPECT_NEAR(found->matrix[8 + j], occurrence.z_axis[j], 1e-9) << occurrence.name;
            EXPECT_NEAR(found->matrix[3 + 4 * j], 0.0, 1e-12) << occurrence.name;
        }
        EXPECT_NEAR(found->matrix[15], 1.0, 1e-12) << occurrence.name;
    }
}

class StepTranslation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new Temp_Folder();
        result = new Translation();
        translate(*folder, sample_parts, 3, sample_occurrences, 5, {"jt_brep"}, *result);
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete folder;   // removes the folder
        result = nullptr;
        folder = nullptr;
    }
    static Temp_Folder* folder;
    static Translation* result;
};

Temp_Folder* StepTranslation::folder = nullptr;
Translation* StepTranslation::result = nullptr;

}  // namespace

TEST_F(StepTranslation, RunEndsWithTheJtFileCreated)
{
    EXPECT_EQ(result->exit_code, 0) << result->console;
    EXPECT_NE(result->console.find("JT file successfully created"), std::string::npos) << result->console;
    // Nothing of the exact B-rep stays behind in the model.
    EXPECT_EQ(result->progress.find("kept in the model, not written"), std::string::npos) << result->progress;
}

TEST_F(StepTranslation, EachPartUseSitsAtItsPlacement)
{
    expect_each_use_at_its_placement(*result, folder->at("out/assembly.jt"), sample_parts, sample_occurrences, 5);
}

TEST_F(StepTranslation, MeshesEncloseThePartsVolumesAndAreas)
{
    expect_part_meshes_enclose_their_parts(*result, sample_parts, 3, arc_step);
}

// One part placed three times by usages named "=>[<entry>]" (as some writers name them): the
// part is written once and used at each of the three placements, in both B-rep modes.
TEST(StepTranslationInstances, APartPlacedSeveralTimesIsWrittenOnceAndUsedAtEachPlacement)
{
    const step_part_spec parts[] = {{"CUBE", STEP_PART_BOX, {10.0, 10.0, 10.0}, 0, {0, 0, 0}}};
    const step_occurrence_spec occurrences[] = {
        {"=>[0:1:1:2]", -1, 0, {10.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {"=>[0:1:1:2]", -1, 0, {20.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {"=>[0:1:1:2]", -1, 0, {30.0, 5.0, -2.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
    };
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"jt_brep"}}) {
        SCOPED_TRACE(options.empty() ? "default" : options[0]);
        Temp_Folder folder;
        Translation result;
        translate(folder, parts, 1, occurrences, 3, options, result);
        ASSERT_EQ(result.exit_code, 0) << result.console;
        expect_each_use_at_its_placement(result, folder.at("out/assembly.jt"), parts, occurrences, 3);
        for (const JtPartPlacement& use : result.walk.placements) EXPECT_EQ(use.file, result.walk.placements[0].file);
    }
}
