// Connected mesh coder: every kind of triangle mesh (closed, open, holed, non-manifold, several
// components, degenerate, random) decodes to exactly the input triangles, and bad symbols are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/jtk/canonical_triangles.h"
#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_mesh_coder.h"
#include "platform/jtk/jt_mesh_encoder.h"
#include "platform/jtk/reader/jt_reader.h"

namespace {

using Point = std::array<float, 3>;
using Tri = std::array<int, 3>;

// A mesh from points and corner indices; each corner's normal is the triangle's facet direction
// unless `smooth`, then the point's direction from the origin (shared around a vertex).
JtTriangleMesh make_mesh(const std::vector<Point>& pts, const std::vector<Tri>& tris, bool smooth = false) {
  JtTriangleMesh m;
  for (const Tri& t : tris) {
    const Point &a = pts[t[0]], &b = pts[t[1]], &c = pts[t[2]];
    float n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                  (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                  (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
    for (int k = 0; k < 3; ++k) {
      const Point& p = pts[t[k]];
      m.xyz.insert(m.xyz.end(), p.begin(), p.end());
      if (smooth) m.normals.insert(m.normals.end(), p.begin(), p.end());
      else m.normals.insert(m.normals.end(), n, n + 3);
    }
  }
  return m;
}

// Encodes with the connected coder (which must accept the mesh), decodes, compares.
void expect_round_trip(const JtTriangleMesh& mesh, const std::string& what, size_t* bytes = nullptr) {
  JtByteWriter out;
  std::string why;
  ASSERT_LE(0, jt_encode_connected_mesh(mesh, out, &why)) << what << ": " << why;
  JtTriangleMesh back;
  size_t pos = 0;
  std::string error;
  ASSERT_EQ(0, jt_decode_topo_mesh(out.data().data(), out.size(), &pos, back, &error)) << what << ": " << error;
  EXPECT_EQ(out.size(), pos) << what;
  EXPECT_EQ(canonical_triangles(mesh), canonical_triangles(back)) << what;
  if (bytes) *bytes = out.size();
}

// Points of a grid of nx x ny cells (integer coordinates, so every value is exact).
std::vector<Point> grid_points(int nx, int ny) {
  std::vector<Point> p;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) p.push_back({(float)i, (float)j, (float)((i * j) % 3)});
  return p;
}
std::vector<Point> grid_points(int n) { return grid_points(n, n); }

// Two triangles per grid cell, leaving out the cells `skip` says no to.
template <class Skip>
std::vector<Tri> grid_tris(int nx, int ny, Skip skip) {
  std::vector<Tri> t;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if (skip(i, j)) continue;
      int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      t.push_back({a, b, c});
      t.push_back({a, c, d});
    }
  return t;
}
template <class Skip>
std::vector<Tri> grid_tris(int n, Skip skip) {
  return grid_tris(n, n, skip);
}
JtTriangleMesh grid_mesh(int nx, int ny) {
  return make_mesh(grid_points(nx, ny), grid_tris(nx, ny, [](int, int) { return false; }));
}

// n triangles around the origin with integer rim points walked around a square, all facing +z:
// an open fan (the rim does not come back to its start) or, with `closed`, a full disc.
JtTriangleMesh fan_mesh(int n, bool closed) {
  std::vector<Point> p = {{0, 0, 0}};
  const int side = 8;  // rim points per side of the square of half-width side / 2
  for (int k = 0; k < (closed ? n : n + 1); ++k) {
    int e = k % (4 * side), q = e / side, r = e % side, h = side / 2;
    float x = q == 0 ? (float)(r - h) : q == 1 ? (float)h : q == 2 ? (float)(h - r) : (float)-h;
    float y = q == 0 ? (float)-h : q == 1 ? (float)(r - h) : q == 2 ? (float)h : (float)(h - r);
    p.push_back({x, y, 0});
  }
  std::vector<Tri> t;
  for (int k = 0; k < n; ++k) t.push_back({0, 1 + k, 1 + (k + 1) % (int)(p.size() - 1)});
  JtTriangleMesh m = make_mesh(p, t);
  for (size_t i = 2; i < m.normals.size(); i += 3) m.normals[i - 2] = 0, m.normals[i - 1] = 0, m.normals[i] = 1;
  return m;
}

// A closed UV sphere (poles as single vertices, so they carry `seg` triangles each).
void uv_sphere(int seg, int rings, std::vector<Point>& p, std::vector<Tri>& t) {
  const double pi = 3.14159265358979323846;
  p.push_back({0, 0, 1});
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < seg; ++s) {
      double th = pi * r / rings, ph = 2 * pi * s / seg;
      p.push_back({(float)(std::sin(th) * std::cos(ph)), (float)(std::sin(th) * std::sin(ph)), (float)std::cos(th)});
    }
  p.push_back({0, 0, -1});
  int south = (int)p.size() - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * seg + (s % seg); };
  for (int s = 0; s < seg; ++s) t.push_back({0, at(1, s), at(1, s + 1)});
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < seg; ++s) {
      t.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
      t.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    }
  for (int s = 0; s < seg; ++s) t.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
}

TEST(JtMeshCoder, EveryKindOfMeshDecodesToItsTriangles) {
  const std::vector<Point> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Point> tet = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<Tri> tet_tris = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  std::vector<Point> two_tets = tet;
  for (Point p : tet) two_tets.push_back({p[0] + 5, p[1], p[2]});
  std::vector<Tri> two_tet_tris = tet_tris;
  for (Tri t : tet_tris) two_tet_tris.push_back({t[0] + 4, t[1] + 4, t[2] + 4});
  // Two tetrahedra touching at one vertex (a non-manifold vertex of two closed fans).
  std::vector<Point> touching = tet;
  for (Point p : tet) touching.push_back({-p[0], -p[1], -p[2]});
  std::vector<Tri> touching_tris = tet_tris;
  for (Tri t : tet_tris) {
    Tri u;
    for (int k = 0; k < 3; ++k) u[k] = t[k] == 0 ? 0 : t[k] + 4;
    touching_tris.push_back({u[0], u[2], u[1]});
  }
  // A fan of 100 triangles around one vertex (more than one face may hold), closed by a cone.
  std::vector<Point> fan = {{0, 0, 0}, {0, 0, -1}};
  std::vector<Tri> fan_tris;
  for (int i = 0; i < 100; ++i) fan.push_back({(float)std::cos(i * 0.0628), (float)std::sin(i * 0.0628), 0});
  for (int i = 0; i < 100; ++i) {
    fan_tris.push_back({0, 2 + i, 2 + (i + 1) % 100});
    fan_tris.push_back({1, 2 + (i + 1) % 100, 2 + i});
  }
  // Moebius strip: not orientable, so some edge joins two triangles in the same direction.
  std::vector<Point> mob;
  std::vector<Tri> mob_tris;
  const int ms = 12;
  for (int i = 0; i < ms; ++i) {
    double a = 2 * 3.14159265358979 * i / ms, w = 0.3 * std::cos(a / 2), h = 0.3 * std::sin(a / 2);
    mob.push_back({(float)((1 + w) * std::cos(a)), (float)((1 + w) * std::sin(a)), (float)h});
    mob.push_back({(float)((1 - w) * std::cos(a)), (float)((1 - w) * std::sin(a)), (float)-h});
  }
  for (int i = 0; i < ms; ++i) {
    int a = 2 * i, b = 2 * i + 1, c = 2 * ((i + 1) % ms), d = c + 1;
    if (i == ms - 1) std::swap(c, d);  // the half twist
    mob_tris.push_back({a, b, d});
    mob_tris.push_back({a, d, c});
  }
  std::vector<Point> sphere;
  std::vector<Tri> sphere_tris;
  uv_sphere(64, 20, sphere, sphere_tris);

  struct Case {
    const char* what;
    JtTriangleMesh mesh;
  };
  const std::vector<Case> cases = {
      {"empty", JtTriangleMesh()},
      {"one triangle", make_mesh(quad, {{0, 1, 2}})},
      {"open quad", make_mesh(quad, {{0, 1, 2}, {0, 2, 3}})},
      {"quad folded on itself (both sides)", make_mesh(quad, {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}})},
      {"closed tetrahedron, facet normals", make_mesh(tet, tet_tris)},
      {"closed tetrahedron, smooth normals", make_mesh(tet, tet_tris, true)},
      {"two components", make_mesh(two_tets, two_tet_tris)},
      {"two tetrahedra touching at a vertex", make_mesh(touching, touching_tris)},
      {"fin: three triangles on one edge", make_mesh(tet, {{0, 1, 2}, {1, 0, 3}, {0, 1, 3}})},
      {"bow tie: two triangles at one vertex", make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                                                          {{0, 1, 2}, {0, 3, 4}})},
      {"opposite orientation across an edge", make_mesh(quad, {{0, 1, 2}, {0, 3, 2}})},
      {"same triangle twice", make_mesh(quad, {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}})},
      {"degenerate: repeated corner, one point, collinear",
       make_mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 0, 1}, {2, 2, 2}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}})},
      {"signed zero and NaN coordinates are distinct points",
       make_mesh({{0.0f, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}}, {{0, 2, 3}, {1, 3, 2}, {4, 2, 3}})},
      {"grid with holes and a detached cell",
       make_mesh(grid_points(8), grid_tris(8, [](int i, int j) { return (i == 3 && j == 3) || (i >= 5 && i <= 6 && j >= 2 && j <= 5) || (i == 7 && j != 7); }))},
      {"grid with a checkerboard of cells (vertex-only contacts)",
       make_mesh(grid_points(6), grid_tris(6, [](int i, int j) { return (i + j) % 2 == 1; }), true)},
      {"fan of 100 triangles closed by a cone", make_mesh(fan, fan_tris)},
      {"Moebius strip", make_mesh(mob, mob_tris)},
      {"UV sphere, 64 around the poles, smooth", make_mesh(sphere, sphere_tris, true)},
  };
  for (const Case& c : cases) expect_round_trip(c.mesh, c.what);
}

// The symbol streams as readers consume them: one mask per new face, one split offset and
// position per 0 degree, one entry of each high-bit mask stream per mask of context 7 (all 0:
// no face has more than 30 slots), one group and flag per polygon.
void expect_stream_lengths(const JtMeshSymbols& sym, int n_faces, const std::string& what) {
  size_t new_faces = 0, splits = 0, masks = 0;
  for (int c = 0; c < kJtMeshContexts; ++c) {
    for (int32_t d : sym.degrees[c]) (d > 0 ? new_faces : splits)++;
    masks += sym.masks[c].size();
  }
  EXPECT_EQ((size_t)n_faces, new_faces) << what;
  EXPECT_EQ(new_faces, masks) << what;
  EXPECT_EQ(splits, sym.split_offsets.size()) << what;
  EXPECT_EQ(splits, sym.split_positions.size()) << what;
  EXPECT_EQ(sym.masks[7].size(), sym.high_masks_30.size()) << what;
  EXPECT_EQ(sym.masks[7].size(), sym.high_masks_4.size()) << what;
  for (size_t i = 0; i < sym.high_masks_30.size() && i < sym.high_masks_4.size(); ++i) {
    EXPECT_EQ(0, sym.high_masks_30[i]) << what;
    EXPECT_EQ(0, sym.high_masks_4[i]) << what;
  }
  EXPECT_EQ(sym.valences.size(), sym.groups.size()) << what;
  EXPECT_EQ(sym.valences.size(), sym.flags.size()) << what;
}

TEST(JtMeshCoder, HighValenceVerticesAndLongOpenGridsDecodeAsReadersReadThem) {
  std::vector<Point> p;
  std::vector<Tri> t;
  auto sphere = [&](int seg, int rings) {
    p.clear();
    t.clear();
    uv_sphere(seg, rings, p, t);
    return make_mesh(p, t, true);
  };
  auto holed = [](int n, int hx, int hy, int hw) {
    return make_mesh(grid_points(n), grid_tris(n, [&](int i, int j) {
                       return (i >= hx && i < hx + hw && j >= hy && j < hy + hw) || (i == 0 && j >= 2 && j < 5);
                     }));
  };
  struct Case {
    std::string what;
    JtTriangleMesh mesh;
    int records;      // vertex records expected (closed form), -1 when not checked
    bool context7;    // a vertex has 9 or more polygons (hole included); grids have at most 7
  };
  const std::vector<Case> cases = {
      // An open fan of n triangles: the centre has n + 1 polygons with its hole; above 29
      // triangles it is cut in two along an edge, which splits the centre and that edge's rim
      // vertex (two more records).
      {"open fan of 9", fan_mesh(9, false), 11, true},
      {"open fan of 16", fan_mesh(16, false), 18, true},
      {"open fan of 29", fan_mesh(29, false), 31, true},
      {"open fan of 30", fan_mesh(30, false), 34, true},
      {"disc of 9", fan_mesh(9, true), 10, true},
      {"disc of 16", fan_mesh(16, true), 17, true},
      {"disc of 29", fan_mesh(29, true), 30, true},
      {"disc of 30", fan_mesh(30, true), 31, true},
      {"open grid 20 x 20", grid_mesh(20, 20), 21 * 21, false},
      {"open grid 2 x 40", grid_mesh(2, 40), 3 * 41, false},
      {"open grid 40 x 2", grid_mesh(40, 2), 41 * 3, false},
      {"open grid 200 x 200", grid_mesh(200, 200), 201 * 201, false},
      // Closed spheres: poles of seg triangles; a pole of 64 is cut into three fans (2 more).
      {"sphere with poles of 9", sphere(9, 6), 2 + 9 * 5, true},
      {"sphere with poles of 16", sphere(16, 10), 2 + 16 * 9, true},
      {"sphere with poles of 29", sphere(29, 12), 2 + 29 * 11, true},
      {"sphere with poles of 30", sphere(30, 12), 2 + 30 * 11, true},
      {"sphere with poles of 64", sphere(64, 20), 2 + 64 * 19 + 4, true},
      {"grid 30 x 30 with an inner hole and a notch", holed(30, 10, 12, 5), -1, false},
      {"grid 20 x 20 with a hole touching the border", holed(20, 15, 15, 5), -1, false},
  };
  for (const Case& c : cases) {
    expect_round_trip(c.mesh, c.what);
    JtByteWriter out;
    JtMeshSymbols sym;
    int records = jt_encode_connected_mesh(c.mesh, out, nullptr, &sym);
    ASSERT_LE(0, records) << c.what;
    if (c.records >= 0) {
      EXPECT_EQ(c.records, records) << c.what;
    }
    EXPECT_EQ(c.context7, !sym.masks[7].empty()) << c.what;
    expect_stream_lengths(sym, records, c.what);
    // The streams as written are the streams made.
    JtMeshSymbols back;
    size_t pos = 0;
    ASSERT_EQ(0, jt_read_mesh_symbols(out.data().data(), out.size(), &pos, back)) << c.what;
    EXPECT_EQ(sym.high_masks_30, back.high_masks_30) << c.what;
    EXPECT_EQ(sym.high_masks_4, back.high_masks_4) << c.what;
    EXPECT_EQ(sym.split_offsets, back.split_offsets) << c.what;
    JtDecodedMesh dual;
    ASSERT_EQ(0, jt_decode_mesh_symbols(back, dual, nullptr)) << c.what;
    EXPECT_EQ(records, dual.n_vertices) << c.what;
  }
}

TEST(JtMeshCoder, HighMaskStreamsMustHoldOneZeroEntryPerContext7Mask) {
  JtByteWriter out;
  JtMeshSymbols good;
  ASSERT_LE(0, jt_encode_connected_mesh(fan_mesh(12, false), out, nullptr, &good));
  ASSERT_EQ(1u, good.masks[7].size());  // the centre: 12 triangles and the hole
  JtDecodedMesh dual;
  ASSERT_EQ(0, jt_decode_mesh_symbols(good, dual, nullptr));
  struct Case {
    const char* what;
    void (*damage)(JtMeshSymbols&);
  };
  const Case cases[] = {
      {"stream 20 empty", [](JtMeshSymbols& s) { s.high_masks_30.clear(); }},
      {"stream 21 empty", [](JtMeshSymbols& s) { s.high_masks_4.clear(); }},
      {"stream 20 with an extra entry", [](JtMeshSymbols& s) { s.high_masks_30.push_back(0); }},
      {"stream 21 with an extra entry", [](JtMeshSymbols& s) { s.high_masks_4.push_back(0); }},
      {"bit 30 set through stream 20", [](JtMeshSymbols& s) { s.high_masks_30[0] = 1; }},
      {"bit 30 set through stream 21", [](JtMeshSymbols& s) { s.high_masks_4[0] = 1; }},
  };
  for (const Case& c : cases) {
    JtMeshSymbols s = good;
    c.damage(s);
    JtDecodedMesh d;
    std::string error;
    EXPECT_EQ(-1, jt_decode_mesh_symbols(s, d, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find("connectivity")) << c.what << ": " << error;
  }
}

TEST(JtMeshCoder, RandomMeshesDecodeToTheirTriangles) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 60; ++round) {
    // A small pool of points makes shared, non-manifold, duplicate and degenerate triangles
    // common; a larger one makes mostly separate pieces.
    int n_points = 3 + (int)(rng() % (round < 30 ? 12 : 200));
    int n_tris = 1 + (int)(rng() % 300);
    std::vector<Point> pts;
    for (int i = 0; i < n_points; ++i) pts.push_back({(float)(rng() % 7), (float)(rng() % 7), (float)(rng() % 3)});
    std::vector<Tri> tris;
    for (int t = 0; t < n_tris; ++t)
      tris.push_back({(int)(rng() % n_points), (int)(rng() % n_points), (int)(rng() % n_points)});
    expect_round_trip(make_mesh(pts, tris, round % 2 == 0), "random round " + std::to_string(round));
    // A grid with random cells dropped and random triangles flipped.
    int n = 2 + (int)(rng() % 12);
    std::vector<Tri> g = grid_tris(n, [&](int, int) { return rng() % 4 == 0; });
    for (Tri& t : g)
      if (rng() % 10 == 0) std::swap(t[1], t[2]);
    std::shuffle(g.begin(), g.end(), rng);
    expect_round_trip(make_mesh(grid_points(n), g, round % 3 == 0), "random grid round " + std::to_string(round));
  }
}

TEST(JtMeshCoder, SharedVerticesMakeClosedMeshesSeveralTimesSmallerThanSoup) {
  std::vector<Point> p;
  std::vector<Tri> t;
  uv_sphere(48, 24, p, t);
  JtTriangleMesh mesh = make_mesh(p, t, true);
  size_t connected = 0;
  expect_round_trip(mesh, "sphere", &connected);
  JtByteWriter soup;
  jt_encode_soup_mesh(mesh, soup);
  EXPECT_LT(3 * connected, soup.size()) << connected << " vs " << soup.size();
  // The single entry point takes the connected form and gives no soup reason.
  JtByteWriter chosen;
  std::string reason;
  jt_encode_topo_mesh(mesh, chosen, &reason);
  EXPECT_EQ(connected, chosen.size());
  EXPECT_TRUE(reason.empty());
}

TEST(JtMeshCoder, MalformedMeshFallsBackToSoupWithAReason) {
  JtTriangleMesh bad = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  bad.normals.pop_back();  // normals no longer match the corners
  JtByteWriter out;
  std::string why;
  EXPECT_EQ(-1, jt_encode_connected_mesh(bad, out, &why));
  EXPECT_EQ(0u, out.size());
  EXPECT_FALSE(why.empty());
  std::string reason;
  jt_encode_topo_mesh(bad, out, &reason);
  EXPECT_GT(out.size(), 0u);
  EXPECT_FALSE(reason.empty());
}

TEST(JtMeshCoder, DamagedSymbolsAreRefusedNotFollowed) {
  std::vector<Point> p;
  std::vector<Tri> t;
  uv_sphere(12, 6, p, t);
  JtTriangleMesh mesh = make_mesh(p, t);
  JtByteWriter out;
  ASSERT_LE(0, jt_encode_connected_mesh(mesh, out, nullptr));
  size_t pos = 0;
  JtMeshSymbols good;
  ASSERT_EQ(0, jt_read_mesh_symbols(out.data().data(), out.size(), &pos, good));
  JtDecodedMesh dual;
  ASSERT_EQ(0, jt_decode_mesh_symbols(good, dual, nullptr));
  EXPECT_EQ((size_t)3 * t.size(), dual.vertex_index.size());
  // Each stream in turn: a value changed, one dropped, one added. The decoder must either refuse
  // or produce indices within its record counts; it must never read past what it built.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    JtMeshSymbols s = good;
    std::vector<std::vector<int32_t>*> streams = {&s.valences,        &s.groups,         &s.split_offsets,
                                                  &s.split_positions, &s.high_masks_30, &s.high_masks_4};
    for (auto& d : s.degrees) streams.push_back(&d);
    for (auto& m : s.masks) streams.push_back(&m);
    std::vector<int32_t>& v = *streams[rng() % streams.size()];
    int kind = round % 3;
    if (kind == 0 && !v.empty()) v[rng() % v.size()] += (int32_t)(rng() % 7) - 3;
    if (kind == 1 && !v.empty()) v.erase(v.begin() + rng() % v.size());
    if (kind == 2) v.insert(v.begin() + (v.empty() ? 0 : rng() % v.size()), (int32_t)(rng() % 5));
    JtDecodedMesh d;
    std::string error;
    if (jt_decode_mesh_symbols(s, d, &error) != 0) {
      EXPECT_NE(std::string::npos, error.find("connectivity")) << error;
      continue;
    }
    for (size_t i = 0; i < d.vertex_index.size(); ++i) {
      ASSERT_LT(d.vertex_index[i], d.n_vertices);
      ASSERT_LT(d.normal_index[i], d.n_attributes);
    }
  }
}

// Files written by the connected coder and committed: their symbols follow the readers'
// conventions (the grid's split offsets count retired faces still listed; the fan's centre has a
// context-7 mask), so any later change of the traversal or the streams shows here.
TEST(JtMeshCoder, CommittedConnectedFilesStillDecodeToTheirMeshes) {
  struct Case {
    const char* file;
    JtTriangleMesh mesh;
    int records;  // shared vertices: the fan's centre and rim points, the grid's points
  };
  const Case cases[] = {
      {"connected_fan_9.jt", fan_mesh(9, false), 11},
      {"connected_grid_20x20.jt", grid_mesh(20, 20), 21 * 21},
  };
  for (const Case& c : cases) {
    JtReadFile f;
    std::string error;
    ASSERT_EQ(0, jt_read_file(std::string(QN_TEST_DATA_DIR) + "/jt/" + c.file, f, &error)) << c.file << ": " << error;
    const JtReadElement* shape = nullptr;
    for (const JtReadElement& e : f.elements)
      if (e.kind == "TriStripSet") shape = &e;
    ASSERT_NE(nullptr, shape) << c.file;
    ASSERT_TRUE(shape->has_mesh) << c.file;
    EXPECT_EQ(canonical_triangles(c.mesh), canonical_triangles(shape->mesh)) << c.file;
    EXPECT_EQ(c.records, shape->n_vertices) << c.file;
    EXPECT_EQ(c.mesh.numTriangles(), shape->n_polygons) << c.file;
  }
}

}  // namespace
