// Triangle meshes in the topologically compressed form of JT 9.x shape segments. The encoder is
// one function so that a connected-mesh encoder can take its place; the one here writes the
// "triangle soup": every triangle its own component with three private vertices, which needs
// no connectivity analysis and keeps every coordinate and normal bit for bit.
#pragma once

#include <vector>

#include "platform/jtk/jt_bytes.h"

// Triangles as three corners each: 9 floats of coordinates and 9 of normals per triangle.
struct JtTriangleMesh {
  std::vector<float> xyz;
  std::vector<float> normals;
  int numTriangles() const { return (int)(xyz.size() / 9); }
};

// Vertex bindings written: three coordinates (0x2) and normals (0x8).
const uint64_t kJtVertexBindings = 0x0A;

// Writes the Topologically Compressed Rep Data: the 24 symbol streams, their hash word and the
// lossless vertex records (exponent/mantissa streams of coordinates and normals).
void jt_encode_topo_mesh(const JtTriangleMesh& mesh, JtByteWriter& out);

// Reads Topologically Compressed Rep Data at data[*pos] written in the triangle-soup form (every
// dual vertex of valence 3, every dual face of degree 1, no splits) and rebuilds the triangles.
// Returns 0, or -1 (with *error set) for malformed data or a connectivity form it cannot rebuild.
int jt_decode_topo_mesh(const uint8_t* data, size_t size, size_t* pos, JtTriangleMesh& mesh, std::string* error);
