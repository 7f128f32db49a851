// Mesh encodings of JT shape segments side by side: the connected dual-mesh coder against the
// triangle soup, over a tessellated torus, a UV sphere and a random terrain of about 1k, 100k
// and 1M triangles. Prints bytes per triangle, triangles per second, the size ratio and the
// connected encoder's time as a ratio to the soup's; every connected encoding is decoded once
// and checked to give back as many triangles.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "platform/jtk/jt_mesh_coder.h"
#include "platform/jtk/jt_mesh_encoder.h"

namespace {

const double kPi = 3.14159265358979323846;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// Best time of repeated encodings (at least three, and at least ~0.3 s in all).
template <class Encode>
double best_time(Encode encode, size_t* bytes) {
  double best = 1e30, total = 0;
  for (int rep = 0; rep < 3 || total < 0.3; ++rep) {
    JtByteWriter out;
    double t0 = now_s();
    encode(out);
    double dt = now_s() - t0;
    total += dt;
    if (dt < best) best = dt;
    *bytes = out.size();
  }
  return best;
}

}  // namespace

int main() {
  struct Case {
    std::string name;
    JtTriangleMesh mesh;
  };
  std::printf("%-16s %9s | %8s %8s %6s | %10s %10s %6s | %s\n", "mesh", "triangles", "soup B/t", "conn B/t",
              "smaller", "soup Mt/s", "conn Mt/s", "time x", "check");
  const int sizes[3][2] = {{25, 20}, {250, 200}, {1000, 500}};
  for (const auto& sz : sizes) {
    Case cases[3] = {{"torus", torus(sz[0], sz[1])},
                     {"sphere", sphere(sz[0], sz[1] + 1)},
                     {"random terrain", terrain(sz[0], sz[1], 17)}};
    for (Case& c : cases) {
      const JtTriangleMesh& m = c.mesh;
      size_t soup_bytes = 0, conn_bytes = 0;
      double soup_t = best_time([&](JtByteWriter& out) { jt_encode_soup_mesh(m, out); }, &soup_bytes);
      bool accepted = true;
      double conn_t = best_time(
          [&](JtByteWriter& out) { accepted = jt_encode_connected_mesh(m, out, nullptr) >= 0 && accepted; }, &conn_bytes);
      JtByteWriter out;
      jt_encode_connected_mesh(m, out, nullptr);
      JtTriangleMesh back;
      size_t pos = 0;
      bool ok = accepted && jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, nullptr) == 0 &&
                back.numTriangles() == m.numTriangles() && pos == out.size();
      const double t = m.numTriangles();
      std::printf("%-16s %9d | %8.2f %8.2f %5.2fx | %10.2f %10.2f %5.2fx | %s\n", c.name.c_str(), m.numTriangles(),
                  soup_bytes / t, conn_bytes / t, (double)soup_bytes / conn_bytes, t / soup_t / 1e6, t / conn_t / 1e6,
                  conn_t / soup_t, ok ? "decoded" : "FAILED");
    }
  }
  return 0;
}
