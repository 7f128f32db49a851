// A STEP assembly of boxes and cylinders translated by velmoor (reading it with quarrin) with
// exact JT B-rep output: every part use lands at its placement, and every part's meshed
// triangles enclose the part's volume and area within the tessellation's limits.
#include "launch_test_support.h"
#include "platform/apprentice/step_assembly_writer.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"
#include "platform/os/os_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const double pi = 3.14159265358979323846;
// The meshes follow a curved surface in steps of at most half a radian, so a circle of radius
// r is met by a polygon whose sides lie at least r cos(1/4) from its centre.
const double arc_step = 0.5;

// Millimetres per unit of the first node of the file that states its measurement units; 0
// when none does or the name is unknown.
double file_mm_per_unit(const JtReadFile& file)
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

double file_mm_per_unit(const std::string& path)
{
    JtReadFile file;
    std::string error;
    if (jt_read_file(path, file, &error) != 0) return 0;
    return file_mm_per_unit(file);
}

struct Measures {
    double volume = 0, area = 0;
    long triangles = 0;
};

// Volume (divergence theorem, from the origin) and area of the triangles of every mesh of a file.
Measures measure_meshes(const JtReadFile& file)
{
    Measures m;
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

struct Translation {
    int exit_code = -1;
    std::string console, progress;
    JtPlacementWalk walk;
    std::string walk_error;
};

// Writes the assembly as STEP in `folder` and translates it there with exact JT B-rep output.
void translate(const Temp_Folder& folder, const step_part_spec* parts, int n_parts,
               const step_occurrence_spec* occurrences, int n_occurrences, Translation& out)
{
    const std::string step_path = folder.at("assembly.stp");
    ASSERT_EQ(step_write_assembly(step_path.c_str(), "TEST_ASSEMBLY", "MM", parts, n_parts, occurrences,
                                  n_occurrences),
              0);
    const std::string bin = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string();
    std::filesystem::create_directories(folder.at("tmp"));
    Env_Var inst("QN_INST", nullptr);
    Env_Var load_lib("QNC_LOAD_LIB", nullptr);
    Env_Var temp("TEMP", folder.at("tmp").c_str());
    Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
    std::vector<std::string> words = {VELMOOR_PROGRAM, step_path, "-o", folder.at("out/assembly"), "-config",
                                      bin + "/tess.config", "jt_brep"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::filesystem::create_directories(folder.at("out"));
    const std::string console_path = folder.at("console.txt");
    os_child_output output = {console_path.c_str(), OS_STDERR_TO_STDOUT};
    int pid = 0;
    ASSERT_EQ(os_spawn_process(argv.data(), &output, 0, &pid), 0);
    ASSERT_EQ(os_wait_process(pid, &out.exit_code), 0);
    out.console = read_text(console_path);
    out.progress = read_text(folder.at("progress.log"));
    ASSERT_EQ(jt_walk_part_placements(folder.at("out/assembly.jt"), true, out.walk, &out.walk_error), 0)
        << out.walk_error << "\n" << out.console;
}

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

class StepTranslation : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new Temp_Folder();
        result = new Translation();
        translate(*folder, sample_parts, 3, sample_occurrences, 5, *result);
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
    ASSERT_EQ(result->walk.placements.size(), 5u) << result->walk_error;
    // Placements are composed in the units of the assembly file.
    const double mm = file_mm_per_unit(folder->at("out/assembly.jt"));
    ASSERT_GT(mm, 0.0);
    std::multimap<std::string, const JtPartPlacement*> by_name;
    for (const JtPartPlacement& p : result->walk.placements) by_name.emplace(p.name, &p);
    for (const step_occurrence_spec& occurrence : sample_occurrences) {
        const std::string part = sample_parts[occurrence.part].name;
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

TEST_F(StepTranslation, MeshesEncloseThePartsVolumesAndAreas)
{
    struct Case {
        const char* part;
        double volume, area;
        double low;   // smallest share of the closed forms an admissible mesh can enclose
    };
    const double r = 6.0, h = 30.0;
    const double shrink = std::cos(arc_step / 2) * std::cos(arc_step / 2);
    const Case cases[] = {
        {"PLATE", 120.0 * 80.0 * 10.0, 2 * (120.0 * 80.0 + 120.0 * 10.0 + 80.0 * 10.0), 1.0},
        {"BLOCK", 5.0 * 7.0 * 11.0, 2 * (5.0 * 7.0 + 5.0 * 11.0 + 7.0 * 11.0), 1.0},
        {"PEG", pi * r * r * h, 2 * pi * r * r + 2 * pi * r * h, shrink},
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
        EXPECT_GT(m.triangles, 0) << c.part;
        // Meshes are in the units of their part's file.
        const double mm = file_mm_per_unit(file);
        ASSERT_GT(mm, 0.0) << c.part;
        m.volume *= mm * mm * mm;
        m.area *= mm * mm;
        // Mesh corners lie on the surface: a convex part's mesh encloses no more than the part.
        EXPECT_LE(m.volume, c.volume * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.volume, c.volume * c.low * (1 - 1e-6)) << c.part;
        EXPECT_LE(m.area, c.area * (1 + 1e-6)) << c.part;
        EXPECT_GE(m.area, c.area * c.low * (1 - 1e-6)) << c.part;
    }
}
