// Whole translations against OpenCASCADE, side by side in one run: each shared STEP model
// translated by velmoor (which reads it with quarrin) in the default B-rep mode and with exact
// JT B-rep output, against OpenCASCADE's own STEP read and BRepMesh at the chord and angle the
// translator meshes with (0.1 % of the box diagonal, half a radian), once in this process and
// once as a program of its own started as a child (occt_step_mesh), so that its start-up and
// library loading count as velmoor's do. The summary gives each mode's time over both of
// OpenCASCADE's; the aim is no more than 2.
#include "occt_bench_support.h"
#include "occt_step_mesh.h"
#include "step_model_names.h"
#include "velmoor_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

void bench_ours(benchmark::State& state, std::string model, translation_mode mode)
{
    for (auto _ : state)
        if (!translate_once(model, mode)) state.SkipWithError("the translation did not run");
}

void bench_theirs(benchmark::State& state, std::string model)
{
    for (auto _ : state)
        if (!occt_step_mesh(model.c_str())) {
            state.SkipWithError("OpenCASCADE cannot read the model");
            break;
        }
}

// OpenCASCADE's read and mesh as the child program occt_step_mesh, its output discarded.
void bench_theirs_child(benchmark::State& state, std::string model)
{
    std::string program = OCCT_STEP_MESH_PROGRAM;
    char* argv[] = {&program[0], &model[0], nullptr};
    const os_child_output quiet = {"/dev/null", OS_STDERR_TO_STDOUT};
    for (auto _ : state) {
        int pid = 0, code = -1;
        if (os_spawn_process(argv, &quiet, 0, &pid) != 0 || os_wait_process(pid, &code) != 0 || code != 0) {
            state.SkipWithError("occt_step_mesh did not read and mesh the model");
            break;
        }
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
        benchmark::RegisterBenchmark(("theirs child " + name).c_str(), bench_theirs_child, path)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first two ratios are over OpenCASCADE in this process, the last two over it as a child.
    std::printf("\n%-34s %10s %10s %10s %8s %8s %10s %8s %8s\n", "model", "default s", "jt_brep s", "theirs s",
                "ratio", "ratio", "child s", "ratio", "ratio");
    for (const std::string& name : names) {
        const double theirs = reporter.seconds_per_iteration["theirs " + name + "/iterations:1"];
        const double child = reporter.seconds_per_iteration["theirs child " + name + "/iterations:1"];
        const double plain = reporter.seconds_per_iteration["ours default " + name + "/iterations:1"];
        const double exact = reporter.seconds_per_iteration["ours jt_brep " + name + "/iterations:1"];
        std::printf("%-34s %10.2f %10.2f %10.2f %8.2f %8.2f %10.2f %8.2f %8.2f\n", name.substr(0, 34).c_str(), plain,
                    exact, theirs, theirs > 0 ? plain / theirs : 0.0, theirs > 0 ? exact / theirs : 0.0, child,
                    child > 0 ? plain / child : 0.0, child > 0 ? exact / child : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
