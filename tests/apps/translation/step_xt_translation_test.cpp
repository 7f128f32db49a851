// The same kind of STEP assembly translated by velmoor in its default B-rep mode: every solid
// reaches its JT part as a kernel body, whose mesh in the JT file encloses the solid's exact
// volume and area within the tessellation's limits, and the run reports no failed solid.
#include "launch_test_support.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const double xt_pi = 3.14159265358979323846;
// Meshes follow curved surfaces in steps of at most half a radian.
const double xt_arc_step = 0.5;

double xt_mm_per_unit(const JtReadFile& file)
{
    const std::pair<const char*, double> units[] = {
        {"Millimeters", 1.0}, {"Centimeters", 10.0}, {"Meters", 1000.0}, {"Inches", 25.4}, {"Feet", 304.8}};
    for (const JtReadElement& element : file.elements) {
        const JtValue* value = element.property("JT_PROP_MEASUREMENT_UNITS");
        if (!value) continue;
        for (const auto& unit : units)
            if (value->text == unit.first) return unit.second;
        return 0;
    }
    return 0;
}

struct XtMeasures {
    double volume = 0, area = 0;
    long triangles = 0;
};

XtMeasures xt_measure_meshes(const JtReadFile& file)
{
    XtMeasures m;
    for (const JtReadElement& element : file.elements) {
        if (!element.has_mesh) continue;
        const std::vector<float>& xyz = element.mesh.xyz;
        for (size_t t = 0; t + 9 <= xyz.size(); t += 9) {
            double p[3][3];
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) p[k][j] = xyz[t + 3 * k + j];
            double u[3], v[3];
            for (int j = 0; j < 3; ++j) {
                u[j] = p[1][j] - p[0][j];
                v[j] = p[2][j] - p[0][j];
            }
            double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            double c[3] = {p[1][1] * p[2][2] - p[1][2] * p[2][1], p[1][2] * p[2][0] - p[1][0] * p[2][2],
                           p[1][0] * p[2][1] - p[1][1] * p[2][0]};
            m.volume += (p[0][0] * c[0] + p[0][1] * c[1] + p[0][2] * c[2]) / 6.0;
        }
        m.triangles += element.mesh.numTriangles();
    }
    return m;
}

struct XtTranslation {
    int exit_code = -1;
    std::string console, progress;
    JtPlacementWalk walk;
    std::string walk_error;
};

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
        result = new XtTranslation();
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
    static void run(const Temp_Folder& f, XtTranslation& out)
    {
        const std::string step_path = f.at("assembly.stp");
        ASSERT_EQ(step_write_assembly(step_path.c_str(), "TEST_ASSEMBLY", "MM", xt_parts, 3, xt_occurrences, 4), 0);
        const std::string bin = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string();
        std::filesystem::create_directories(f.at("tmp"));
        Env_Var inst("QN_INST", nullptr);
        Env_Var load_lib("QNC_LOAD_LIB", nullptr);
        Env_Var temp("TEMP", f.at("tmp").c_str());
        Env_Var progress("QNC_PROG_FILE", f.at("progress.log").c_str());
        std::vector<std::string> words = {VELMOOR_PROGRAM, step_path, "-o", f.at("out/assembly"), "-config",
                                          bin + "/tess.config"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        std::filesystem::create_directories(f.at("out"));
        const std::string console_path = f.at("console.txt");
        os_child_output output = {console_path.c_str(), OS_STDERR_TO_STDOUT};
        int pid = 0;
        ASSERT_EQ(os_spawn_process(argv.data(), &output, 0, &pid), 0);
        ASSERT_EQ(os_wait_process(pid, &out.exit_code), 0);
        out.console = read_text(console_path);
        out.progress = read_text(f.at("progress.log"));
        ASSERT_EQ(jt_walk_part_placements(f.at("out/assembly.jt"), true, out.walk, &out.walk_error), 0)
            << out.walk_error << "\n" << out.console;
    }
    static Temp_Folder* folder;
    static XtTranslation* result;
};

Temp_Folder* StepXtTranslation::folder = nullptr;
XtTranslation* StepXtTranslation::result = nullptr;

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
        XtMeasures m = xt_measure_meshes(file);
        EXPECT_GT(m.triangles, 0) << c.part << "\n" << result->progress;
        const double mm = xt_mm_per_unit(file);
        ASSERT_GT(mm, 0.0) << c.part;
        m.volume *= mm * mm * mm;
        m.area *= mm * mm;
        EXPECT_LE(m.volume, c.volume * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.volume, c.volume * c.low * (1 - 1e-6)) << c.part;
        EXPECT_LE(m.area, c.area * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.area, c.area * c.low * (1 - 1e-6)) << c.part;
    }
}
