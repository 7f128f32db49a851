// GCO file throughput: builds a block of mixed entities (default one million), writes it
// in the text and the binary form and reads each file back. Each path runs in its own
// child process so that its peak memory is its own; for every read the time of a plain
// read of the same file into memory is measured in the same run, and the path is also
// given as a ratio to it.
//   gco_file_bench [entity count] [scratch folder]
#include "gcofile/gco_file.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

long peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

long long file_size(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// One record maker per entity type of the mix.
struct maker {
    int type;
    std::function<void*(int)> make;
};

std::vector<maker> entity_mix()
{
    static const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const double centre[3] = {0, 0, 0}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    return {
        {GCO_POINT, [](int i) -> void* { return create_point(POINT_XYZ, i * 0.5, i * 0.25, -i * 0.125); }},
        {GCO_CONIC, [](int i) -> void* {
             const double v[3] = {i * 1.0, 0, 0};
             return create_conic(CONIC_ARC, v, 1.0 + i % 7, 0.0, M_PI / 3, frame);
         }},
        {GCO_PCURVE, [](int) -> void* { return create_pcurve(-1); }},
        {GCO_PSURFACE, [](int) -> void* { return create_psurface(-1); }},
        {GCO_PLANE, [](int) -> void* { return create_plane(-1); }},
        {GCO_CYLINDER, [](int i) -> void* { return create_cylinder(CYLINDER_FULL, 1.0 + i % 5, centre, ref, axis); }},
        {GCO_STRING, [](int) -> void* { return create_string(-1); }},
        {GCO_VERTEX, [](int i) -> void* {
             const double org[3] = {i * 1.0, 0, 0};
             const int32_t edges[3] = {i, i + 1, i + 2};
             return create_vertex(VERTEX_EDGES, org, 0, 3, edges);
         }},
        {GCO_EDGE, [](int i) -> void* {
             const int32_t faces[2] = {i, i + 1}, verts[2] = {i + 2, i + 3};
             return create_edge(EDGE_IDS, i, 2, faces, verts);
         }},
        {GCO_FACE, [](int i) -> void* {
             face* f = create_face(FACE_ARRAYS, 0, i, 1, 4, 1);
             if (!f) return nullptr;
             f->nedges[0] = 4;
             for (int u = 0; u < 4; ++u) {
                 f->edgeptr[u] = i + u;
                 f->direction[u] = 1;
                 f->curvelist[u] = create_pcurve(-1);   // the face's uv curves travel with it
             }
             return f;
         }},
        {GCO_BREP_CLOSED, [](int i) -> void* {
             const int32_t per_shell[1] = {6}, faces[6] = {i, i + 1, i + 2, i + 3, i + 4, i + 5};
             return create_bsolid(BREP_SHELLS, 0, 1, per_shell, faces);
         }},
        {GCO_DITTO, [](int i) -> void* {
             const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, i * 1.0, 0, 0};
             return create_ditto(DITTO_TRANSFORM, i % 1000, 1.0, transform);
         }},
    };
}

gco_block build_block(int count)
{
    std::vector<maker> mix = entity_mix();
    gco_block block{};
    block.items = static_cast<gco_data*>(std::calloc(static_cast<size_t>(count), sizeof(gco_data)));
    block.count = count;
    block.capacity = count;
    for (int i = 0; i < count; ++i) {
        const maker& m = mix[static_cast<size_t>(i) % mix.size()];
        block.items[i].he_id = i;
        block.items[i].mark = -1;
        block.items[i].header = create_entity_header(600, m.type, 0, 'm', 'y', 'y', 'n');
        block.items[i].data = m.make(i);
    }
    return block;
}

// Runs `work` in a child process and waits for it; the child prints its own line.
void in_child(const std::function<void()>& work)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

double plain_read_seconds(const std::string& path)
{
    auto start = clock_type::now();
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> bytes(static_cast<size_t>(file_size(path)));
    size_t got = file ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    if (file) std::fclose(file);
    double elapsed = seconds_since(start);
    if (got != bytes.size()) std::printf("plain read of %s came short\n", path.c_str());
    return elapsed;
}

void report(const char* path_name, double seconds, long long bytes, int count, double plain)
{
    double mb = bytes / 1e6;
    std::printf("%-12s %8.3f s  %8.1f MB/s  %10.0f entities/s  peak %5ld MB", path_name, seconds, mb / seconds,
                count / seconds, peak_rss_mb());
    if (plain > 0) std::printf("  plain read %.3f s, ratio %.1f", plain, seconds / plain);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::string folder = argc > 2 ? argv[2] : "/tmp";
    std::string files[2] = {folder + "/gco_bench_" + std::to_string(getpid()) + "_text.rzf",
                            folder + "/gco_bench_" + std::to_string(getpid()) + "_binary.rzf"};
    const char* names[2] = {"text", "binary"};
    const int modes[2] = {1, 0};
    std::printf("GCO file benchmark: %d entities of %zu types\n", count, entity_mix().size());
    in_child([&] {
        auto start = clock_type::now();
        gco_block block = build_block(count);
        std::printf("%-12s %8.3f s  peak %5ld MB\n", "build", seconds_since(start), peak_rss_mb());
        free_gco_block(&block);
    });
    for (int k = 0; k < 2; ++k) {
        in_child([&] {
            gco_block block = build_block(count);
            auto start = clock_type::now();
            int result = put_gco_file(files[k].c_str(), modes[k], block.items, block.count);
            double elapsed = seconds_since(start);
            std::string label = std::string("write ") + names[k];
            if (result != 0) std::printf("%s failed\n", label.c_str());
            report(label.c_str(), elapsed, file_size(files[k]), count, 0);
            free_gco_block(&block);
        });
    }
    for (int k = 0; k < 2; ++k) {
        plain_read_seconds(files[k]);   // the same warm cache for both
        double plain = plain_read_seconds(files[k]);
        in_child([&] {
            gco_block block{};
            auto start = clock_type::now();
            int result = read_gco_file(files[k].c_str(), &block);
            double elapsed = seconds_since(start);
            std::string label = std::string("read ") + names[k];
            if (result != count) std::printf("%s failed (%d)\n", label.c_str(), result);
            report(label.c_str(), elapsed, file_size(files[k]), count, plain);
            free_gco_block(&block);
        });
    }
    for (const std::string& f : files) {
        std::printf("%s: %.1f MB\n", f.c_str(), file_size(f) / 1e6);
        std::remove(f.c_str());
    }
    return 0;
}
