// A triangle mesh as the set of its triangles, for comparing meshes that an encoder may give back
// in another order or starting at another corner: shared by the mesh coder's tests and its
// benchmark.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/jtk/jt_mesh_encoder.h"

// Triangles as sorted bit patterns of their corners (position, then normal), each rotated to
// start at its smallest corner (winding kept). Two meshes hold the same triangles, bit for bit,
// when these are equal.
inline std::vector<std::array<uint32_t, 18>> canonical_triangles(const JtTriangleMesh& m) {
  std::vector<std::array<uint32_t, 18>> out;
  for (int t = 0; t < m.numTriangles(); ++t) {
    std::array<std::array<uint32_t, 6>, 3> c;
    for (int k = 0; k < 3; ++k) {
      std::memcpy(&c[k][0], &m.xyz[9 * (size_t)t + 3 * k], 12);
      std::memcpy(&c[k][3], &m.normals[9 * (size_t)t + 3 * k], 12);
    }
    int first = (int)(std::min_element(c.begin(), c.end()) - c.begin());
    std::array<uint32_t, 18> key;
    for (int k = 0; k < 3; ++k) std::memcpy(&key[6 * k], c[(first + k) % 3].data(), 24);
    out.push_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}
