// The same kind of STEP assembly translated by velmoor in its default B-rep mode: every solid
// reaches its JT part as a kernel body, whose mesh in the JT file encloses the solid's exact
// volume and area within the tessellation's limits, and the run reports no failed solid.
#include "translation_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const double xt_pi = 3.14159265358979323846;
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

class StepXtTranslation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new Temp_Folder();
        result = new Translation();
        run(*folder, *result);
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete folder;
        result = nullptr;
        folder = nullptr;
    }
    // Writes the assembly as STEP and translates it with the default options (B-rep mode 2).
    static void run(const Temp_Folder& f, Translation& out)
    {
        translate(f, xt_parts, 3, xt_occurrences, 4, {}, out);
    }
    static Temp_Folder* folder;
    static Translation* result;
};

Temp_Folder* StepXtTranslation::folder = nullptr;
Translation* StepXtTranslation::result = nullptr;

}  // namespace

TEST_F(StepXtTranslation, RunEndsWithTheJtFileCreated)
{
    EXPECT_EQ(result->exit_code, 0) << result->console;
    EXPECT_NE(result->console.find("JT file successfully created"), std::string::npos) << result->console;
}

TEST_F(StepXtTranslation, EverySolidIsABodyWhoseMeshEnclosesItsVolume)
{
    struct Case {
        const char* part;
        double volume, area;
        double low;
    };
    const double r = 6.0, h = 30.0;
    const double shrink = std::cos(xt_arc_step / 2) * std::cos(xt_arc_step / 2);
    const Case cases[] = {
        {"PLATE", 120.0 * 80.0 * 10.0, 2 * (120.0 * 80.0 + 120.0 * 10.0 + 80.0 * 10.0), 1.0},
        {"BLOCK", 5.0 * 7.0 * 11.0, 2 * (5.0 * 7.0 + 5.0 * 11.0 + 7.0 * 11.0), 1.0},
        {"PEG", xt_pi * r * r * h, 2 * xt_pi * r * r + 2 * xt_pi * r * h, shrink},
    };
    for (const Case& c : cases) {
        std::string file_name;
        for (const JtPartPlacement& p : result->walk.placements)
            if (p.name == c.part) file_name = p.file;
        ASSERT_FALSE(file_name.empty()) << c.part;
        JtReadFile file;
        std::string error;
        ASSERT_EQ(jt_read_file(file_name, file, &error), 0) << error;
        Measures m = measure_meshes(file);
        EXPECT_GT(m.triangles, 0) << c.part << "\n" << result->progress;
        const double mm = file_mm_per_unit(file);
        ASSERT_GT(mm, 0.0) << c.part;
        m.volume *= mm * mm * mm;
        m.area *= mm * mm;
        EXPECT_LE(m.volume, c.volume * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.volume, c.volume * c.low * (1 - 1e-6)) << c.part;
        EXPECT_LE(m.area, c.area * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.area, c.area * c.low * (1 - 1e-6)) << c.part;
    }
}
