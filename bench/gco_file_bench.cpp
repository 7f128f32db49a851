// GCO file throughput: builds a block of mixed entities (default 10,000, 100,000 and one
// million), writes it in the text and the binary form and reads each file back. Each row runs
// in its own child process (so that its peak memory is its own) and sets our write or read
// against the plain system call on the same bytes: write(2) of the file's bytes from memory to
// a fresh file, read(2) of the file into a buffer touched before. Both sides get the same
// warm-up round, then alternate round by round; CPU time, least and median over the rounds,
// and each round checked (our write gives the first write's bytes, our read the entity count,
// the yardstick all bytes). Each file is also checked whole: read back and written again, it
// must give the same bytes.
//   gco_file_bench [entity count] [scratch folder] [row]
// A row ("write-text", "write-binary", "read-text", "read-binary") runs that row alone, for
// a profiler; its file is still written first when the row reads it.
#include "gcofile/gco_file.h"

#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include "bench_cpu_rounds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long long file_size(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Realistic B-spline sizes: curves of 8 to 20 poles and surfaces of 6 x 6 to 12 x 12
// poles, cubic, every fourth one rational, each with its explicit knot vector.
pcurve* make_bspline_curve(int i, int npoints)
{
    const int degree = 3;
    std::vector<double> points(static_cast<size_t>(npoints) * 4), knots(static_cast<size_t>(npoints + degree - 1));
    for (int k = 0; k < npoints; ++k) {
        points[4 * k] = i + k * 0.37;
        points[4 * k + 1] = std::sin(k * 0.5 + i) * 10.0;
        points[4 * k + 2] = std::cos(k * 0.3) * 3.0 + i * 1e-3;
        points[4 * k + 3] = i % 4 == 0 ? 1.0 + 0.1 * (k % 3) : 1.0;
    }
    for (size_t k = 0; k < knots.size(); ++k) knots[k] = k < 2 ? 0.0 : (k + 2 >= knots.size() ? knots.size() - 3.0 : k - 1.0);
    const double origin[3] = {0.125 * i, 0, 0}, extents[2] = {0.0, knots.back()};
    return create_pcurve(PCURVE_NURBS, degree, npoints, points.data(), knots.data(), origin, 0, extents, 0,
                         i % 4 == 0 ? 1 : 0, 0, 126, 0);
}

psurface* make_bspline_surface(int i, int ncols, int nrows)
{
    const int degree = 3;
    std::vector<double> points(static_cast<size_t>(ncols) * nrows * 4);
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) {
            double* p = &points[4 * (static_cast<size_t>(r) * ncols + c)];
            p[0] = c * 1.5 + i;
            p[1] = r * 1.25;
            p[2] = std::sin(c * 0.4 + r * 0.7 + i) * 2.0;
            p[3] = i % 4 == 0 ? 1.0 + 0.05 * ((r + c) % 4) : 1.0;
        }
    auto knot_vector = [](int n) {
        std::vector<double> k(static_cast<size_t>(n + 3 - 1));
        for (size_t j = 0; j < k.size(); ++j) k[j] = j < 2 ? 0.0 : (j + 2 >= k.size() ? k.size() - 3.0 : j - 1.0);
        return k;
    };
    std::vector<double> uknots = knot_vector(ncols), vknots = knot_vector(nrows);
    const double origin[3] = {0, 0.5 * i, 0};
    return create_psurface(PSURFACE_NURBS, degree, degree, ncols, nrows, points.data(), 0.0, uknots.data(),
                           vknots.data(), origin, 0, 0, i % 4 == 0 ? 1 : 0, 0, 0, 128, 0);
}

// The entity types of one cell of the block, in order; every reference stays inside the
// cell, so the block passes the reader's reference check.
const int CELL_TYPES[] = {GCO_POINT, GCO_CONIC,  GCO_PCURVE, GCO_PSURFACE, GCO_PLANE,       GCO_CYLINDER,
                          GCO_STRING, GCO_VERTEX, GCO_EDGE,   GCO_FACE,     GCO_BREP_CLOSED, GCO_DITTO};
const int CELL_SIZE = static_cast<int>(sizeof CELL_TYPES / sizeof CELL_TYPES[0]);

// The record of entity `id`, `at` its place in its cell and `base` the cell's first id.
void* make_cell_record(int id, int at, int base)
{
    static const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const double centre[3] = {0, 0, 0}, ref[3] = {1, 0, 0}, axis[3] = {0, 0, 1};
    const int cell = base / CELL_SIZE;
    switch (CELL_TYPES[at]) {
    case GCO_POINT: return create_point(POINT_XYZ, id * 0.5, id * 0.25, -id * 0.125);
    case GCO_CONIC: {
        const double v[3] = {id * 1.0, 0, 0};
        return create_conic(CONIC_ARC, v, 1.0 + id % 7, 0.0, M_PI / 3, frame);
    }
    case GCO_PCURVE: return make_bspline_curve(id, 8 + cell % 13);
    case GCO_PSURFACE: return make_bspline_surface(id, 6 + cell % 7, 6 + (cell / 7) % 7);
    case GCO_PLANE: return create_plane(-1);
    case GCO_CYLINDER: return create_cylinder(CYLINDER_FULL, 1.0 + id % 5, centre, ref, axis);
    case GCO_STRING: return create_string(-1);
    case GCO_VERTEX: {
        const double org[3] = {id * 1.0, 0, 0};
        const int32_t edges[1] = {base + 8};
        return create_vertex(VERTEX_EDGES, org, -1, 1, edges);
    }
    case GCO_EDGE: {
        const int32_t faces[2] = {base + 9, -1}, verts[2] = {base + 7, base + 7};
        return create_edge(EDGE_IDS, base + 2, 1, faces, verts);
    }
    case GCO_FACE: {
        face* f = create_face(FACE_ARRAYS, -1, base + 3, 1, 4, 1);
        if (!f) return nullptr;
        f->nedges[0] = 4;
        for (int u = 0; u < 4; ++u) {
            f->edgeptr[u] = base + 8;
            f->direction[u] = 1;
            f->curvelist[u] = make_bspline_curve(id + u, 6 + u);   // the face's uv curves travel with it
        }
        return f;
    }
    case GCO_BREP_CLOSED: {
        const int32_t per_shell[1] = {1}, faces[1] = {base + 9};
        return create_bsolid(BREP_SHELLS, 0, 1, per_shell, faces);
    }
    case GCO_DITTO: {
        const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, id * 1.0, 0, 0};
        return create_ditto(DITTO_TRANSFORM, -1, 1.0, transform);
    }
    }
    return nullptr;
}

// `count` entities in whole cells; a part cell at the end is filled with points.
gco_block build_block(int count)
{
    gco_block block{};
    block.items = static_cast<gco_data*>(std::calloc(static_cast<size_t>(count), sizeof(gco_data)));
    block.count = count;
    block.capacity = count;
    const int whole = count - count % CELL_SIZE;
    for (int i = 0; i < count; ++i) {
        const int at = i < whole ? i % CELL_SIZE : 0;
        const int type = CELL_TYPES[at];
        block.items[i].he_id = i;
        block.items[i].mark = -1;
        block.items[i].header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
        block.items[i].data = make_cell_record(i, at, i - i % CELL_SIZE);
    }
    return block;
}

// Checks that failed in this process (a child's count ends it with code 1), and in the
// children waited for (counted in the parent).
int failed_checks = 0;

// Runs `work` in a child process and waits for it; the child prints its own lines.
void in_child(const std::function<void()>& work)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        work();
        std::fflush(stdout);
        _exit(failed_checks ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed_checks++;
}

// The read yardstick: the whole file read with read(2) into `buffer` (at least the file's size,
// touched before, as the reader's memory is after its warm-up round). CPU seconds, or -1 when
// the read came short.
double plain_read_cpu_s(const std::string& path, std::vector<char>* buffer)
{
    const size_t size = static_cast<size_t>(file_size(path));
    if (buffer->size() < size) return -1.0;
    const double start = bench_process_cpu_s();
    int fd = open(path.c_str(), O_RDONLY);
    size_t got = 0;
    while (fd >= 0 && got < size) {
        ssize_t n = read(fd, buffer->data() + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
    const double elapsed = bench_process_cpu_s() - start;
    return got == size ? elapsed : -1.0;
}

// The write yardstick: `bytes` written with write(2) to a fresh file at `path` (any file of
// that name removed first, untimed, so that neither side waits for the writeback of a file it
// truncates), closed. CPU seconds, or -1 when the write came short.
double plain_write_cpu_s(const std::string& path, const std::string& bytes)
{
    std::remove(path.c_str());
    const double start = bench_process_cpu_s();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
    const double elapsed = bench_process_cpu_s() - start;
    return done == bytes.size() ? elapsed : -1.0;
}

std::string whole_file(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    bytes.resize(static_cast<size_t>(file_size(path)));
    size_t got = std::fread(&bytes[0], 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

// The file read back and written again in its own form gives the same bytes: every
// entity and value arrived, not only the count.
void check_round_trip(const char* name, const std::string& path, int mode, int count)
{
    in_child([&] {
        gco_block block{};
        const int result = read_gco_file(path.c_str(), &block);
        const std::string again = path + ".again";
        const bool written = result == count && put_gco_file(again.c_str(), mode, block.items, block.count) == 0;
        const bool same = written && whole_file(again) == whole_file(path);
        std::printf("check %-6s read %d of %d entities, written again: %s\n", name, result, count,
                    same ? "same bytes" : "DIFFERENT");
        if (!same) failed_checks++;
        std::remove(again.c_str());
        free_gco_block(&block);
    });
}

// Our write: the block written to a fresh file at `path` (removed first, untimed). CPU
// seconds, or -1 when the write failed or its bytes differ from `expected` (when given).
double gco_write_cpu_s(const std::string& path, int mode, const gco_block& block, const std::string* expected)
{
    std::remove(path.c_str());
    const double start = bench_process_cpu_s();
    const int result = put_gco_file(path.c_str(), mode, block.items, block.count);
    const double elapsed = bench_process_cpu_s() - start;
    if (result != 0 || (expected && whole_file(path) != *expected)) return -1.0;
    return elapsed;
}

// Our read: the file read into a fresh block, freed afterwards (untimed). CPU seconds, or -1
// when it did not give `count` entities.
double gco_read_cpu_s(const std::string& path, int count)
{
    gco_block block{};
    const double start = bench_process_cpu_s();
    const int result = read_gco_file(path.c_str(), &block);
    const double elapsed = bench_process_cpu_s() - start;
    free_gco_block(&block);
    return result == count ? elapsed : -1.0;
}

// Freed memory stays with the allocator: no trimming, no separate mappings for big blocks.
void keep_freed_memory()
{
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
}

// Rounds of each side; the least and the median of them count.
const int ROUNDS = 5;

// One row's line: each side's least and median CPU seconds over the rounds, the least and median
// of the round-by-round ratios and the ratio of the two sides' least times (the yardstick's
// kernel time swings with the page cache's reclaim on a busy machine, which spreads the
// round-by-round ratios); FAILED when a round of either side failed its check.
void print_row(const char* kind, const char* name, const std::vector<std::vector<double>>& seconds, double megabytes)
{
    const bench_spread ours = bench_spread_of(seconds[0]), plain = bench_spread_of(seconds[1]);
    const bench_spread ratio = bench_spread_of(bench_ratios(seconds[0], seconds[1]));
    const bool passed = bench_all_passed(seconds[0]) && bench_all_passed(seconds[1]);
    if (!passed) failed_checks++;
    std::printf("%-5s %-6s ours %.4f / %.4f s  plain %.4f / %.4f s  ratio %.1f / %.1f, of the least %.1f"
                "  (min / median of %d, CPU)  %.1f MB  %s\n", kind, name, ours.min, ours.median, plain.min,
                plain.median, ratio.min, ratio.median, plain.min > 0 ? ours.min / plain.min : 0.0, ROUNDS, megabytes,
                passed ? "checked" : "FAILED");
}

// One write row, in a child that keeps freed memory: the block built, each side writes once
// untimed (the warm-up), then they alternate round by round, each to a fresh file. Every round
// of ours must give the bytes of the first write.
void write_row(const char* name, const std::string& path, int mode, int count)
{
    in_child([&] {
        keep_freed_memory();
        gco_block block = build_block(count);
        const std::string plain_path = path + ".plain";
        gco_write_cpu_s(path, mode, block, nullptr);
        const std::string bytes = whole_file(path);
        plain_write_cpu_s(plain_path, bytes);
        const auto seconds = bench_alternate(ROUNDS, {[&] { return gco_write_cpu_s(path, mode, block, &bytes); },
                                                      [&] { return plain_write_cpu_s(plain_path, bytes); }});
        std::remove(plain_path.c_str());
        print_row("write", name, seconds, bytes.size() / 1e6);
        free_gco_block(&block);
    });
}

// One read row, in a child that keeps freed memory: each side reads once untimed (the reader's
// arena and the yardstick's buffer touched, the page cache warm), then they alternate.
void read_row(const char* name, const std::string& path, int count)
{
    in_child([&] {
        keep_freed_memory();
        std::vector<char> buffer(static_cast<size_t>(file_size(path)) + 1, 1);
        gco_read_cpu_s(path, count);
        plain_read_cpu_s(path, &buffer);
        const auto seconds = bench_alternate(ROUNDS, {[&] { return gco_read_cpu_s(path, count); },
                                                      [&] { return plain_read_cpu_s(path, &buffer); }});
        print_row("read", name, seconds, file_size(path) / 1e6);
    });
}

// Peak resident memory of a fresh process that builds the block and writes it, against one
// that reads the file back.
void peak_rows(const char* name, const std::string& path, int mode, int count)
{
    long peaks[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            if (side == 0) {
                gco_block block = build_block(count);
                if (put_gco_file(path.c_str(), mode, block.items, block.count) != 0) std::printf("write failed\n");
                std::fflush(stdout);
                free_gco_block(&block);
            } else {
                gco_block block{};
                if (read_gco_file(path.c_str(), &block) != count) std::printf("read failed\n");
                std::fflush(stdout);
                free_gco_block(&block);
            }
            long peak = peak_rss_kb();
            ssize_t wrote = write(fds[1], &peak, sizeof peak);
            _exit(wrote == static_cast<ssize_t>(sizeof peak) ? 0 : 1);
        }
        close(fds[1]);
        ssize_t got = read(fds[0], &peaks[side], sizeof peaks[side]);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != static_cast<ssize_t>(sizeof peaks[side])) peaks[side] = 0;
    }
    std::printf("peak %-6s write %7.1f MB  read %7.1f MB  ratio %.2f  (%.1f MB file)\n", name, peaks[0] / 1024.0,
                peaks[1] / 1024.0, peaks[0] > 0 ? static_cast<double>(peaks[1]) / peaks[0] : 0.0,
                file_size(path) / 1e6);
}

void run_count(int count, const std::string& folder, const std::string& row)
{
    // Whether the row `kind` ("write" or "read") of form `name` is to run.
    auto wanted = [&](const char* kind, const char* name) { return row.empty() || row == std::string(kind) + "-" + name; };
    std::string files[2] = {folder + "/gco_bench_" + std::to_string(getpid()) + "_text.gco",
                            folder + "/gco_bench_" + std::to_string(getpid()) + "_binary.gco"};
    const char* names[2] = {"text", "binary"};
    const int modes[2] = {1, 0};
    std::printf("GCO file benchmark: %d entities in cells of %d types, B-spline curves of 8-20 and surfaces of "
                "6x6-12x12 poles\n", count, CELL_SIZE);
    for (int k = 0; k < 2; ++k) {
        if (!wanted("write", names[k])) {
            if (wanted("read", names[k])) in_child([&] {
                    gco_block block = build_block(count);
                    put_gco_file(files[k].c_str(), modes[k], block.items, block.count);
                    free_gco_block(&block);
                });
            continue;
        }
        write_row(names[k], files[k], modes[k], count);
    }
    for (int k = 0; k < 2 && row.empty(); ++k) check_round_trip(names[k], files[k], modes[k], count);
    for (int k = 0; k < 2; ++k)
        if (wanted("read", names[k])) read_row(names[k], files[k], count);
    for (int k = 0; k < 2 && row.empty(); ++k) peak_rows(names[k], files[k], modes[k], count);
    for (const std::string& f : files) std::remove(f.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts = {10000, 100000, 1000000};
    if (argc > 1) counts = {std::atoi(argv[1])};
    std::string folder = argc > 2 ? argv[2] : "/tmp";
    std::string row = argc > 3 ? argv[3] : "";
    for (int count : counts) run_count(count, folder, row);
    return failed_checks ? 1 : 0;
}
