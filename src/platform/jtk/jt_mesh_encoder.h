// Triangle meshes in the topologically compressed form of JT 9.x shape segments. The entry point
// uses the connected-mesh encoder (jt_mesh_coder.h) and falls back to the "triangle soup" kept
// here: every triangle its own component with three private vertices, which needs no
// connectivity analysis. Both keep every coordinate and normal bit for bit.
#pragma once

#include <string>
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
// Vertex bindings of polylines and points: three coordinates only.
const uint64_t kJtCoordinateBindings = 0x02;

// Writes the Topologically Compressed Rep Data: the 24 symbol streams, their hash word and the
// lossless vertex records (exponent/mantissa streams of coordinates and normals). The connected
// encoder (jt_mesh_coder.h) is used; a mesh it refuses is written as triangle soup and, when
// `soup_reason` is given, *soup_reason says why (it is left alone otherwise). Returns the number
// of vertex (coordinate) records written.
int jt_encode_topo_mesh(const JtTriangleMesh& mesh, JtByteWriter& out, std::string* soup_reason = nullptr);
// The same, with the mesh's coordinates and normals released while the connected encoder works
// (see jt_encode_connected_mesh_releasing): after a connected encoding the mesh is left without
// them; after the soup it is whole.
int jt_encode_topo_mesh_releasing(JtTriangleMesh& mesh, JtByteWriter& out, std::string* soup_reason = nullptr);

// The triangle-soup form alone (the fallback).
void jt_encode_soup_mesh(const JtTriangleMesh& mesh, JtByteWriter& out);

// Vertex records: bindings, lossless quantisation, counts, then the coordinate array (Lag1 on the
// exponent/mantissa streams) and the normal array, when there are vertices.
void jt_write_vertex_records(JtByteWriter& out, const std::vector<float>& xyz, const std::vector<float>& normals);

// The lossless coordinate array alone (count, component count 3, the quantiser with 0 bits, the
// exponent/mantissa streams with Lag1, hash), as vertex records of every vertex shape carry it.
void jt_write_coordinate_array(JtByteWriter& out, const std::vector<float>& xyz);
// Reads one at data[*pos], holding exactly `expected` points. Returns 0, or -1 when it is
// malformed, quantised or of another count.
int jt_read_coordinate_array(const uint8_t* data, size_t size, size_t* pos, size_t expected, std::vector<float>& xyz);

// Reads Topologically Compressed Rep Data at data[*pos] (any connectivity the dual mesh decoder
// rebuilds into triangles) and rebuilds the triangles, three corners each, in decoding order.
// Returns 0, or -1 (with *error set) for malformed data or connectivity it cannot rebuild.
int jt_decode_topo_mesh(const uint8_t* data, size_t size, size_t* pos, JtTriangleMesh& mesh, std::string* error);
