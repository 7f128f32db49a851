// Whole translations against OpenCASCADE, side by side in one run: each shared STEP model
// translated by velmoor (which reads it with quarrin) in the default B-rep mode and with exact
// JT B-rep output, against OpenCASCADE's own STEP read and BRepMesh at the chord and angle the
// translator meshes with (0.1 % of the box diagonal, half a radian). The summary gives each
// mode's time over OpenCASCADE's; the aim is no more than 2.
#include "occt_bench_support.h"
#include "step_model_names.h"
#include "velmoor_bench_support.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Chord of the translator's meshes relative to the box diagonal, and their angle (radians).
const double translation_relative_chord = 0.001;
const double translation_angle = 0.5;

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

void bench_ours(benchmark::State& state, std::string model, translation_mode mode)
{
    for (auto _ : state)
        if (!translate_once(model, mode)) state.SkipWithError("the translation did not run");
}

void bench_theirs(benchmark::State& state, std::string model)
{
    for (auto _ : state) {
        STEPControl_Reader reader;
        if (reader.ReadFile(model.c_str()) != IFSelect_RetDone) {
            state.SkipWithError("OpenCASCADE cannot read the model");
            break;
        }
        reader.TransferRoots();
        TopoDS_Shape shape = reader.OneShape();
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        const double chord = translation_relative_chord * std::sqrt(box.SquareExtent());
        BRepMesh_IncrementalMesh mesh(shape, chord, Standard_False, translation_angle, Standard_False);
        benchmark::DoNotOptimize(mesh.IsDone());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* data = std::getenv("QN_STEP_DATA");
    const std::string folder = data ? data : QN_SHARED_DATA_DIR "/step";
    const std::vector<std::string> names = step_model_names(folder);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        for (const translation_mode& mode : translation_modes)
            benchmark::RegisterBenchmark(("ours " + std::string(mode.name) + " " + name).c_str(), bench_ours, path, mode)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        benchmark::RegisterBenchmark(("theirs " + name).c_str(), bench_theirs, path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-34s %10s %10s %10s %8s %8s\n", "model", "default s", "jt_brep s", "theirs s", "ratio", "ratio");
    for (const std::string& name : names) {
        const double theirs = reporter.seconds_per_iteration["theirs " + name + "/iterations:1"];
        const double plain = reporter.seconds_per_iteration["ours default " + name + "/iterations:1"];
        const double exact = reporter.seconds_per_iteration["ours jt_brep " + name + "/iterations:1"];
        std::printf("%-34s %10.2f %10.2f %10.2f %8.2f %8.2f\n", name.substr(0, 34).c_str(), plain, exact, theirs,
                    theirs > 0 ? plain / theirs : 0.0, theirs > 0 ? exact / theirs : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
