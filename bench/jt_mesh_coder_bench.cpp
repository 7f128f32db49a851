// Mesh encodings of JT shape segments side by side: the connected dual-mesh coder against the
// triangle soup, over a tessellated torus, a UV sphere and a random terrain of about 1k, 100k
// and 1M triangles. Both encoders run interleaved on the same mesh, three times, each set in a
// child process warmed by one untimed pair (so that first touches of fresh memory are not
// timed): with the C library's heap as it comes ("as is") and as the programs set it at start
// ("programs", os_keep_heap_memory). Prints bytes per triangle, the times, the connected
// encoder's CPU time as a ratio to the soup's per run and their median; every connected encoding
// is decoded once and checked to give back the input's triangles bit for bit.
#include <sys/wait.h>
#include <time.h>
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

// CPU seconds of the process (page faults included), so that the ratios hold on a loaded machine.
double now_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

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

// One timed encoding of each kind, interleaved: soup first, then connected.
struct Pair {
  double soup_t = 0, conn_t = 0;
  size_t soup_bytes = 0, conn_bytes = 0;
  bool accepted = true;
};

Pair time_pair(const JtTriangleMesh& m) {
  Pair r;
  {
    JtByteWriter out;
    double t0 = now_s();
    jt_encode_soup_mesh(m, out);
    r.soup_t = now_s() - t0;
    r.soup_bytes = out.size();
  }
  {
    JtByteWriter out;
    double t0 = now_s();
    r.accepted = jt_encode_connected_mesh(m, out, nullptr) >= 0;
    r.conn_t = now_s() - t0;
    r.conn_bytes = out.size();
  }
  return r;
}

const int kRuns = 3;

// Times kRuns pairs in a child process that first sets the heap as the programs do (when
// `programs`) and warms its arena with one untimed pair.
void run_pairs(const JtTriangleMesh& m, bool programs, Pair* pairs) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Pair got[kRuns];
    if (programs) os_keep_heap_memory();
    time_pair(m);
    for (int r = 0; r < kRuns; ++r) got[r] = time_pair(m);
    ssize_t wrote = write(fds[1], got, sizeof got);
    _exit(wrote == (ssize_t)sizeof got ? 0 : 1);
  }
  close(fds[1]);
  Pair got[kRuns];
  ssize_t read_bytes = read(fds[0], got, sizeof got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (read_bytes != (ssize_t)sizeof got) return;
  for (int r = 0; r < kRuns; ++r) pairs[r] = got[r];
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

}  // namespace

int main() {
  struct Case {
    std::string name;
    JtTriangleMesh mesh;
  };
  std::printf("%-15s %8s %-11s | %6s %6s | %-26s | %-26s | %-20s %6s | %s\n", "mesh", "tris", "memory", "soup", "conn",
              "soup ms (3 runs)", "conn ms (3 runs)", "conn/soup (3 runs)", "median", "check");
  const int sizes[3][2] = {{25, 20}, {250, 200}, {1000, 500}};
  int failures = 0;
  for (const auto& sz : sizes) {
    Case cases[3] = {{"torus", torus(sz[0], sz[1])},
                     {"sphere", sphere(sz[0], sz[1] + 1)},
                     {"random terrain", terrain(sz[0], sz[1], 17)}};
    for (Case& c : cases) {
      const JtTriangleMesh& m = c.mesh;
      JtByteWriter out;
      bool accepted = jt_encode_connected_mesh(m, out, nullptr) >= 0;
      JtTriangleMesh back;
      size_t pos = 0;
      bool ok = accepted && jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, nullptr) == 0 &&
                pos == out.size() && canonical_triangles(back) == canonical_triangles(m);
      const double t = m.numTriangles();
      for (int programs = 0; programs < 2; ++programs) {
        Pair p[kRuns];
        run_pairs(m, programs != 0, p);
        double ratio[kRuns];
        for (int r = 0; r < kRuns; ++r) {
          ratio[r] = p[r].soup_t > 0 ? p[r].conn_t / p[r].soup_t : 0;
          ok = ok && p[r].accepted && p[r].conn_bytes == out.size();
        }
        std::printf("%-15s %8d %-11s | %6.2f %6.2f | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f | %6.2f %6.2f %6.2f %6.2f | %s\n",
                    c.name.c_str(), m.numTriangles(), programs ? "programs" : "as is", p[0].soup_bytes / t, p[0].conn_bytes / t,
                    1e3 * p[0].soup_t, 1e3 * p[1].soup_t, 1e3 * p[2].soup_t, 1e3 * p[0].conn_t, 1e3 * p[1].conn_t,
                    1e3 * p[2].conn_t, ratio[0], ratio[1], ratio[2], median3(ratio[0], ratio[1], ratio[2]),
                    ok ? "decoded" : "FAILED");
        failures += ok ? 0 : 1;
      }
    }
  }
  return failures ? 1 : 0;
}
