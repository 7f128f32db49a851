/*
 * Runs a STEP file through the real translator in a temporary folder and checks the JT result
 * against known geometry. translate writes the assembly as assembly.stp and hands it to
 * translate_step_file, which starts the program, waits for it, and fills the Translation with its
 * texts and the walked placements. expect_part_meshes_enclose_their_parts then uses those
 * placements to find each part's file, so it must come after a translation. The gtest ASSERTs
 * return only from the function they stand in, so a caller goes on after a fatal failure here
 * unless it checks for one.
 */
#include "translation_support.h"

#include "platform/os/os_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

double file_mm_per_unit(const std::string& path)
{
    JtReadFile file;
    std::string error;
    if (jt_read_file(path, file, &error) != 0) return 0;
    return jt_file_mm_per_unit(file);
}

void expect_part_meshes_enclose_their_parts(const Translation& result, const step_part_spec* parts, int n_parts,
                                            double arc_step)
{
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n_parts; ++k) {
        const step_part_spec& part = parts[k];
        const double* d = part.size_mm;
        double volume = 0, area = 0, low = 1;
        if (part.shape == STEP_PART_BOX) {
            volume = d[0] * d[1] * d[2];
            area = 2 * (d[0] * d[1] + d[0] * d[2] + d[1] * d[2]);
        } else if (part.shape == STEP_PART_CYLINDER) {
            // For a cylinder d[0] is the radius and d[1] the height; the area counts both end
            // discs and the side.
            volume = pi * d[0] * d[0] * d[1];
            area = 2 * pi * d[0] * d[0] + 2 * pi * d[0] * d[1];
            // With an arc step of 0.5 radians this is cos(0.25) squared, about 0.939, so the mesh
            // may lose some 6 % of volume or area.
            low = std::cos(arc_step / 2) * std::cos(arc_step / 2);
        } else {
            // Other shapes have no closed form here and go unchecked, even if their part is absent
            // from the result.
            continue;
        }
        std::string file_name;
        // When several placements carry the name, the last one's file is measured.
        for (const JtPartPlacement& p : result.walk.placements)
            if (p.name == part.name) file_name = p.file;
        ASSERT_FALSE(file_name.empty()) << part.name;
        JtReadFile file;
        std::string error;
        ASSERT_EQ(jt_read_file(file_name, file, &error), 0) << error;
        JtMeshMeasures m = jt_measure_meshes(file);
        EXPECT_GT(m.triangles, 0) << part.name << "\n" << result.progress;
        // Meshes are in the units of their part's file.
        const double mm = jt_file_mm_per_unit(file);
        ASSERT_GT(mm, 0.0) << part.name;
        // Volume scales with the cube and area with the square: at 10 mm per unit, by 1000 and by
        // 100.
        m.volume *= mm * mm * mm;
        m.area *= mm * mm;
        EXPECT_LE(m.volume, volume * (1 + 1e-6)) << part.name;
        EXPECT_GE(m.volume, volume * low * (1 - 1e-6)) << part.name;
        EXPECT_LE(m.area, area * (1 + 1e-6)) << part.name;
        EXPECT_GE(m.area, area * low * (1 - 1e-6)) << part.name;
    }
}

void translate(const Temp_Folder& folder, const step_part_spec* parts, int n_parts,
               const step_occurrence_spec* occurrences, int n_occurrences, const std::vector<std::string>& options,
               Translation& out)
{
    const std::string step_path = folder.at("assembly.stp");
    ASSERT_EQ(step_write_assembly(step_path.c_str(), "TEST_ASSEMBLY", "MM", parts, n_parts, occurrences,
                                  n_occurrences),
              0);
    translate_step_file(folder, step_path, options, out);
}

void translate_step_file(const Temp_Folder& folder, const std::string& step_path, const std::vector<std::string>& options,
                         Translation& out)
{
    const std::string bin = std::filesystem::path(VELMOOR_PROGRAM).parent_path().string();
    std::filesystem::create_directories(folder.at("tmp"));
    Env_Var inst("QN_INST", nullptr);
    Env_Var load_lib("QNC_LOAD_LIB", nullptr);
    Env_Var temp("TEMP", folder.at("tmp").c_str());
    Env_Var progress("QNC_PROG_FILE", folder.at("progress.log").c_str());
    std::vector<std::string> words = {VELMOOR_PROGRAM, step_path, "-o", folder.at("out/assembly"), "-config",
                                      bin + "/tess.config"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must therefore not change until the
    // process has been spawned.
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
    // The exit code is only stored, not judged; a run that leaves no walkable JT file fails here
    // with its console text.
    ASSERT_EQ(jt_walk_part_placements(folder.at("out/assembly.jt"), true, out.walk, &out.walk_error), 0)
        << out.walk_error << "\n" << out.console;
}
