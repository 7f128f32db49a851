// The shared NIST models translated by velmoor in its default B-rep mode: every body reaches its
// JT part with a mesh (none is kept without one), and where the model is one closed solid the
// meshes enclose the volume the kernel measures of its body, within the tessellation's limits.
#include "translation_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Total mesh volume (mm^3) of every part of a translation.
double mesh_volume(const Translation& result)
{
    double total = 0;
    for (const JtPartPlacement& p : result.walk.placements) {
        JtReadFile file;
        std::string error;
        if (jt_read_file(p.file, file, &error) != 0) continue;
        const double mm = jt_file_mm_per_unit(file);
        total += jt_measure_meshes(file).volume * mm * mm * mm;
    }
    return total;
}

// Sum (mm^3) of the body volumes the `mprops` lines of the progress file report.
double kernel_volume(const std::string& progress)
{
    double total = 0;
    std::istringstream lines(progress);
    for (std::string line; std::getline(lines, line);) {
        double area = 0, volume = 0;
        if (std::sscanf(line.c_str(), "Body mass properties surface area %lf m**2 volume %lf m**3", &area, &volume) == 2)
            total += volume * 1e9;
        else if (std::sscanf(line.c_str(), "Body mass properties surface area %lf mm**2 volume %lf mm**3", &area,
                             &volume) == 2)
            total += volume;
    }
    return total;
}

struct NistCase {
    const char* file;
    const char* name;
    bool one_solid;  // the model is one closed solid
};

// Test names and failure lines show the model by its short name.
void PrintTo(const NistCase& c, std::ostream* out)
{
    *out << c.name;
}

class NistXtTranslation : public testing::TestWithParam<NistCase> {};

TEST_P(NistXtTranslation, EveryBodyHasItsMesh)
{
    const std::string path = std::string(QN_SHARED_DATA_DIR) + "/step/" + GetParam().file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared model " << path;
    Temp_Folder folder;
    Translation result;
    translate_step_file(folder, path, {"mprops"}, result);
    EXPECT_NE(result.console.find("JT file successfully created"), std::string::npos) << result.console;
    EXPECT_EQ(result.progress.find("no mesh for the XT bodies"), std::string::npos) << result.progress;
    if (!GetParam().one_solid) return;
    const double exact = kernel_volume(result.progress);
    ASSERT_GT(exact, 0) << result.progress;
    EXPECT_NEAR(mesh_volume(result), exact, 1e-3 * exact);
}

INSTANTIATE_TEST_SUITE_P(SharedModels, NistXtTranslation,
                         testing::Values(NistCase{"nist_ctc_01_asme1_ap242-e1.stp", "ctc_01", true},
                                         NistCase{"nist_ctc_02_asme1_ap242-e2.stp", "ctc_02", false}),
                         [](const testing::TestParamInfo<NistCase>& info) { return std::string(info.param.name); });

}  // namespace
