// Mesh encodings of JT shape segments side by side: the connected dual-mesh coder against the
// triangle soup, over a tessellated torus, a UV sphere and a random terrain of about 1k, 100k
// and 1M triangles. Both encoders run on the same mesh in CPU-time rounds that alternate them
// (the shared rounds of bench_cpu_rounds.h), each set in a child process warmed by one untimed
// run of each (so that first touches of fresh memory are not timed): with the C library's heap
// as it comes ("as is") and as the programs set it at start ("programs", os_keep_heap_memory).
// Prints bytes per triangle, the least and median time of each encoder and of the round-by-round
// ratio connected / soup. Check: every connected encoding is accepted with the bytes of the
// first, and one is decoded and gives back the input's triangles bit for bit (else CHECK
// FAILED). Options: --rounds N, --seconds S, --filter TEXT.
#include "bench_cpu_rounds.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "platform/jtk/canonical_triangles.h"
#include "platform/jtk/jt_mesh_coder.h"
#include "platform/jtk/jt_mesh_encoder.h"
#include "platform/os/os_system.h"

namespace {

const double kPi = 3.14159265358979323846;

// Adds the grid cell (i, j) of a (nu x nv) point grid as two triangles; `at` maps grid indices to
// point arrays (wrapping where the surface closes).
template <class At>
void add_cell(JtTriangleMesh& m, const std::vector<float>& p, const std::vector<float>& n, At at, int i, int j) {
  const int q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
  const int tri[6] = {0, 1, 2, 0, 2, 3};
  for (int k : tri) {
    m.xyz.insert(m.xyz.end(), &p[3 * q[k]], &p[3 * q[k]] + 3);
    m.normals.insert(m.normals.end(), &n[3 * q[k]], &n[3 * q[k]] + 3);
  }
}

JtTriangleMesh torus(int nu, int nv) {
  std::vector<float> p, n;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      double u = 2 * kPi * i / nu, v = 2 * kPi * j / nv, r = 3 + std::cos(v);
      p.insert(p.end(), {(float)(r * std::cos(u)), (float)(r * std::sin(u)), (float)std::sin(v)});
      n.insert(n.end(), {(float)(std::cos(v) * std::cos(u)), (float)(std::cos(v) * std::sin(u)), (float)std::sin(v)});
    }
  JtTriangleMesh m;
  auto at = [&](int i, int j) { return (j % nv) * nu + (i % nu); };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) add_cell(m, p, n, at, i, j);
  return m;
}

// UV sphere: `seg` around, `rings` bands; the poles are single points (seg triangles each).
JtTriangleMesh sphere(int seg, int rings) {
  std::vector<float> p, n;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < seg; ++s) {
      double th = kPi * r / rings, ph = 2 * kPi * s / seg;
      float x = (float)(std::sin(th) * std::cos(ph)), y = (float)(std::sin(th) * std::sin(ph)), z = (float)std::cos(th);
      if (r == 0 || r == rings) x = 0, y = 0;  // one pole point
      p.insert(p.end(), {x, y, z});
      n.insert(n.end(), {x, y, z});
    }
  JtTriangleMesh m;
  auto at = [&](int s, int r) { return r * seg + (s % seg); };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < seg; ++s) {
      const int q[4] = {at(s, r), at(s, r + 1), at(s + 1, r + 1), at(s + 1, r)};
      // At the poles one triangle of the cell is degenerate; keep only the other.
      const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (int t = 0; t < 2; ++t) {
        if ((r == 0 && t == 1) || (r == rings - 1 && t == 0)) continue;
        for (int k : tris[t]) {
          m.xyz.insert(m.xyz.end(), &p[3 * q[k]], &p[3 * q[k]] + 3);
          m.normals.insert(m.normals.end(), &n[3 * q[k]], &n[3 * q[k]] + 3);
        }
      }
    }
  return m;
}

// Random heights on an open grid, smooth normals from central differences.
JtTriangleMesh terrain(int nx, int ny, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> h(0.0f, 2.0f);
  std::vector<float> z((size_t)(nx + 1) * (ny + 1)), p, n;
  for (float& v : z) v = h(rng);
  auto zat = [&](int i, int j) {
    i = i < 0 ? 0 : i > nx ? nx : i;
    j = j < 0 ? 0 : j > ny ? ny : j;
    return z[(size_t)j * (nx + 1) + i];
  };
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      float dx = 0.5f * (zat(i + 1, j) - zat(i - 1, j)), dy = 0.5f * (zat(i, j + 1) - zat(i, j - 1));
      float len = std::sqrt(dx * dx + dy * dy + 1);
      p.insert(p.end(), {(float)i, (float)j, zat(i, j)});
      n.insert(n.end(), {-dx / len, -dy / len, 1 / len});
    }
  JtTriangleMesh m;
  auto at = [&](int i, int j) { return j * (nx + 1) + i; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) add_cell(m, p, n, at, i, j);
  return m;
}

// The rounds of one set as the child process reports them, with the sizes of each encoding.
struct set_times {
  cpu_row_times t;
  size_t soup_bytes = 0, conn_bytes = 0;
  bool received = false;
};

// Times the two encodings in alternating rounds (CPU seconds of the process, page faults
// included) in a child process that first sets the heap as the programs do (when `programs`);
// the first run of each is the warm-up. Each connected encoding must be accepted with
// `conn_bytes` bytes.
set_times run_rounds(const JtTriangleMesh& m, bool programs, size_t conn_bytes, const cpu_round_options& options) {
  set_times result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (programs) os_keep_heap_memory();
    set_times got;
    got.t = time_self_timed_row_alternating(
        [&] {
          JtByteWriter out;
          const double start = bench_process_cpu_s();
          const bool accepted = jt_encode_connected_mesh(m, out, nullptr) >= 0;
          const double seconds = bench_process_cpu_s() - start;
          got.conn_bytes = out.size();
          return accepted && out.size() == conn_bytes ? seconds : -1.0;
        },
        [&] {
          JtByteWriter out;
          const double start = bench_process_cpu_s();
          jt_encode_soup_mesh(m, out);
          const double seconds = bench_process_cpu_s() - start;
          got.soup_bytes = out.size();
          return seconds;
        },
        options.rounds, options.seconds);
    got.received = true;
    ssize_t wrote = write(fds[1], &got, sizeof got);
    _exit(wrote == (ssize_t)sizeof got ? 0 : 1);
  }
  close(fds[1]);
  set_times got;
  ssize_t read_bytes = read(fds[0], &got, sizeof got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (read_bytes == (ssize_t)sizeof got) result = got;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const cpu_round_options options = parse_cpu_round_options(argc, argv);
  struct Case {
    std::string name;
    JtTriangleMesh mesh;
  };
  std::printf("CPU time per encoding, the connected coder and the soup alternated in %d rounds after one warm-up run\n"
              "of each; least/median over the rounds of each and of the round-by-round ratio. Check: every connected\n"
              "encoding accepted with the same bytes, one decoded to the input's triangles (else CHECK FAILED).\n\n",
              options.rounds);
  std::printf("%-15s %8s %-11s | %6s %6s | %-17s | %-17s | %-15s | %s\n", "mesh", "tris", "memory", "soup", "conn",
              "soup ms min/med", "conn ms min/med", "conn/soup", "check");
  const int sizes[3][2] = {{25, 20}, {250, 200}, {1000, 500}};
  int failures = 0;
  for (const auto& sz : sizes) {
    Case cases[3] = {{"torus", torus(sz[0], sz[1])},
                     {"sphere", sphere(sz[0], sz[1] + 1)},
                     {"random terrain", terrain(sz[0], sz[1], 17)}};
    for (Case& c : cases) {
      if (!bench_row_selected(options, c.name)) continue;
      const JtTriangleMesh& m = c.mesh;
      JtByteWriter out;
      bool accepted = jt_encode_connected_mesh(m, out, nullptr) >= 0;
      JtTriangleMesh back;
      size_t pos = 0;
      const bool decoded = accepted && jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, nullptr) == 0 &&
                           pos == out.size() && canonical_triangles(back) == canonical_triangles(m);
      const double t = m.numTriangles();
      for (int programs = 0; programs < 2; ++programs) {
        const set_times p = run_rounds(m, programs != 0, out.size(), options);
        const bool ok = decoded && p.received && p.t.ours_passed && p.t.theirs_passed;
        std::printf("%-15s %8d %-11s | %6.2f %6.2f | %17s | %17s | %15s | %s\n", c.name.c_str(), m.numTriangles(),
                    programs ? "programs" : "as is", p.soup_bytes / t, p.conn_bytes / t,
                    bench_min_med(p.t.theirs, 1e3, 3).c_str(), bench_min_med(p.t.ours, 1e3, 3).c_str(),
                    bench_min_med(p.t.ratio, 1, 2).c_str(), ok ? "decoded" : "CHECK FAILED");
        failures += ok ? 0 : 1;
      }
    }
  }
  return failures ? 1 : 0;
}
