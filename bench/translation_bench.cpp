// Whole translations against OpenCASCADE, side by side in one run: each shared STEP model
// translated by velmoor (which reads it with quarrin) in the default B-rep mode and with exact
// JT B-rep output, against OpenCASCADE's own STEP read and BRepMesh at the chord and angle the
// translator meshes with (0.1 % of the box diagonal, half a radian), once in this process and
// once as a program of its own started as a child (occt_step_mesh), so that its start-up and
// library loading count as velmoor's do. The four sides alternate round by round and are
// measured in CPU seconds (the children's from their resource usage); each run is checked (the
// translator's exit code at most 1, OpenCASCADE reads the model) and the table gives the least
// and the median over the rounds of each side and of the round-by-round ratios. A check after
// the timed runs translates each model once more in each mode and sets what arrived against
// OpenCASCADE's exact solid: faults the translator reported, triangles, and the mesh volume's
// error against the chord bound (every mesh point within the chord of its surface moves the
// enclosed volume by at most the chord times the area).
//   translation_bench [rounds] (default 3)
#include "bench_cpu_rounds.h"
#include "occt_step_mesh.h"
#include "platform/jtk/reader/jt_mesh_measures.h"
#include "platform/jtk/reader/jt_placements.h"
#include "step_model_names.h"
#include "velmoor_bench_support.h"

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct translation_mode {
    const char* name;
    const char* option;  // null for none
};
const translation_mode translation_modes[] = {{"default", nullptr}, {"jt_brep", "jt_brep"}};

// One translation of `model` in a fresh temporary folder, removed afterwards. False when the
// run could not be started or ended with a code above 1 (1 is an incomplete JT file).
bool translate_once(const std::string& model, const translation_mode& mode)
{
    char pattern[] = "/tmp/translation_bench.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string folder = pattern;
    int code = -1;
    const bool ran = run_velmoor_in(VELMOOR_PROGRAM, model, mode.option, folder, &code);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ran && code >= 0 && code <= 1;
}

// Runs of one model per round: a small model translates in about a tenth of a second; ten
// runs of it are timed together (on all sides alike).
int iterations_for(const std::string& model)
{
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(model, ignored);
    return size != static_cast<std::uintmax_t>(-1) && size < 100 * 1024 ? 10 : 1;
}

// CPU seconds per run of `runs` translations by velmoor, or -1 when one did not run through.
double ours_cpu_s(const std::string& model, const translation_mode& mode, int runs)
{
    const double before = bench_children_cpu_s();
    for (int k = 0; k < runs; k++)
        if (!translate_once(model, mode)) return -1.0;
    return (bench_children_cpu_s() - before) / runs;
}

// CPU seconds per run of OpenCASCADE's read and mesh in this process, or -1 when it cannot
// read the model.
double theirs_cpu_s(const std::string& model, int runs)
{
    const double before = bench_process_cpu_s();
    for (int k = 0; k < runs; k++)
        if (!occt_step_mesh(model.c_str())) return -1.0;
    return (bench_process_cpu_s() - before) / runs;
}

// The same as the child program occt_step_mesh (its output discarded), or -1 when it failed.
double theirs_child_cpu_s(const std::string& model, int runs)
{
    std::string program = OCCT_STEP_MESH_PROGRAM, path = model;
    char* argv[] = {&program[0], &path[0], nullptr};
    const os_child_output quiet = {"/dev/null", OS_STDERR_TO_STDOUT};
    const double before = bench_children_cpu_s();
    for (int k = 0; k < runs; k++) {
        int pid = 0, code = -1;
        if (os_spawn_process(argv, &quiet, 0, &pid) != 0 || os_wait_process(pid, &code) != 0 || code != 0) return -1.0;
    }
    return (bench_children_cpu_s() - before) / runs;
}

// OpenCASCADE's side of the check: faces, triangles at the translator's chord, exact volume and
// area (mm) and the chord itself.
struct exact_model {
    int faces = 0, faces_meshed = 0;
    long triangles = 0;
    double volume = 0, area = 0, chord = 0, mesh_volume = 0;
};

// Volume enclosed by a face's triangles (divergence theorem, from the origin), signed by the
// face's orientation in its solid.
double face_mesh_volume(const TopoDS_Face& face, const Poly_Triangulation& t, const TopLoc_Location& where)
{
    const gp_Trsf placement = where.Transformation();
    double volume = 0;
    for (int k = 1; k <= t.NbTriangles(); k++) {
        int a = 0, b = 0, c = 0;
        t.Triangle(k).Get(a, b, c);
        const gp_XYZ p = t.Node(a).Transformed(placement).XYZ(), q = t.Node(b).Transformed(placement).XYZ(),
                     r = t.Node(c).Transformed(placement).XYZ();
        volume += p.Dot(q.Crossed(r)) / 6.0;
    }
    return face.Orientation() == TopAbs_REVERSED ? -volume : volume;
}

bool measure_exact_model(const std::string& model, exact_model* out)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(model.c_str()) != IFSelect_RetDone || reader.TransferRoots() == 0) return false;
    TopoDS_Shape shape = reader.OneShape();
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    out->chord = translation_relative_chord * std::sqrt(box.SquareExtent());
    GProp_GProps volume, area;
    BRepGProp::VolumeProperties(shape, volume);
    BRepGProp::SurfaceProperties(shape, area);
    out->volume = volume.Mass();
    out->area = area.Mass();
    BRepMesh_IncrementalMesh mesh(shape, out->chord, Standard_False, translation_angle, Standard_False);
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        TopLoc_Location where;
        const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), where);
        out->faces++;
        if (t.IsNull() || t->NbTriangles() == 0) continue;
        out->faces_meshed++;
        out->triangles += t->NbTriangles();
        out->mesh_volume += face_mesh_volume(TopoDS::Face(e.Current()), *t, where);
    }
    return true;
}

// What one translation wrote: exit code, fault lines of its progress file, triangles and mesh
// volume (mm^3) over every part placement.
struct translated_model {
    int exit_code = -1, faults = 0;
    long triangles = 0;
    double volume = 0;
    std::string failure;
};

void measure_translation(const std::string& model, const translation_mode& mode, translated_model* out)
{
    char pattern[] = "/tmp/translation_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        out->failure = "no temporary folder";
        return;
    }
    const std::string folder = pattern;
    if (!run_velmoor_in(VELMOOR_PROGRAM, model, mode.option, folder, &out->exit_code)) out->failure = "not run";
    std::ifstream progress(folder + "/progress.log");
    for (std::string line; std::getline(progress, line);)
        if (line.find("Fault Code") != std::string::npos) out->faults++;
    JtPlacementWalk walk;
    std::string error;
    if (out->failure.empty() && jt_walk_part_placements(folder + "/out/assembly.jt", true, walk, &error) != 0)
        out->failure = "placements: " + error;
    for (const JtPartPlacement& p : walk.placements) {
        JtReadFile file;
        if (jt_read_file(p.file, file, &error) != 0) {
            out->failure = p.file + ": " + error;
            break;
        }
        const double mm = jt_file_mm_per_unit(file);
        const JtMeshMeasures m = jt_measure_meshes(file);
        out->triangles += m.triangles;
        out->volume += m.volume * mm * mm * mm;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void print_translation_check(const std::vector<std::string>& names, const std::string& folder)
{
    std::printf("\n%-34s %-8s %5s %6s %6s %10s %10s %10s %10s %10s %s\n", "model", "mode", "exit", "faults",
                "faces", "triangles", "theirs", "vol error", "theirs", "bound", "");
    for (const std::string& name : names) {
        exact_model exact;
        if (!measure_exact_model(folder + "/" + name, &exact)) {
            std::printf("%-34s OpenCASCADE cannot read it\n", name.substr(0, 34).c_str());
            continue;
        }
        const double bound = exact.chord * exact.area / exact.volume;
        for (const translation_mode& mode : translation_modes) {
            translated_model ours;
            measure_translation(folder + "/" + name, mode, &ours);
            const double error = exact.volume > 0 ? ours.volume / exact.volume - 1 : 0;
            std::printf("%-34s %-8s %5d %6d %6d %10ld %10ld %+10.2e %+10.2e %10.2e %s\n",
                        name.substr(0, 34).c_str(), mode.name, ours.exit_code, ours.faults, exact.faces, ours.triangles,
                        exact.triangles, error, exact.volume > 0 ? exact.mesh_volume / exact.volume - 1 : 0, bound,
                        !ours.failure.empty() ? ours.failure.c_str() : std::fabs(error) <= bound ? "" : "OUTSIDE");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* data = std::getenv("QN_STEP_DATA");
    const std::string folder = data ? data : QN_SHARED_DATA_DIR "/step";
    const std::vector<std::string> names = step_model_names(folder);
    // Ratios of each mode over OpenCASCADE in this process (theirs) and over it as a child
    // (child), each the least / the median of the rounds' ratios.
    std::printf("CPU seconds per run, least / median of %d alternating rounds\n", rounds);
    std::printf("%-34s %15s %15s %15s %15s %11s %11s %11s %11s %s\n", "model", "default s", "jt_brep s", "theirs s",
                "child s", "def/theirs", "brep/theirs", "def/child", "brep/child", "");
    int failures = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const int runs = iterations_for(path);
        const auto seconds = bench_alternate(rounds, {[&] { return ours_cpu_s(path, translation_modes[0], runs); },
                                                      [&] { return ours_cpu_s(path, translation_modes[1], runs); },
                                                      [&] { return theirs_cpu_s(path, runs); },
                                                      [&] { return theirs_child_cpu_s(path, runs); }});
        bool passed = true;
        for (const std::vector<double>& side : seconds) passed = passed && bench_all_passed(side);
        if (!passed) failures++;
        std::printf("%-34s", name.substr(0, 34).c_str());
        for (const std::vector<double>& side : seconds) {
            const bench_spread s = bench_spread_of(side);
            std::printf(" %7.3f/%7.3f", s.min, s.median);
        }
        for (int theirs = 2; theirs <= 3; theirs++)
            for (int ours = 0; ours <= 1; ours++) {
                const bench_spread r = bench_spread_of(bench_ratios(seconds[(size_t)ours], seconds[(size_t)theirs]));
                std::printf(" %5.2f/%5.2f", r.min, r.median);
            }
        std::printf(" %s\n", passed ? "checked" : "FAILED");
        std::fflush(stdout);
    }
    print_translation_check(names, folder);
    return failures ? 1 : 0;
}
