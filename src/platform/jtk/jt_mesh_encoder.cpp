// Triangle-soup encoder of the topologically compressed mesh form, and its reader.
#include "platform/jtk/jt_mesh_encoder.h"

#include <cstring>

#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jt_mesh_coder.h"

namespace {

const int kDegreeContexts = 8;
const int kMaskContexts = 8;
// Contexts the soup uses: a triangle's first corner has no known faces yet (context 1), its
// second and third corners know faces of smaller degree sum than 6 per known face (context 0);
// a degree-1 face takes attribute-mask context 0.
const int kFirstCornerContext = 1, kOtherCornerContext = 0, kMaskContext = 0;

uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

float bits_float(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// Splits component k (of 3) of n points into exponent (sign and biased exponent, 9 bits) and
// mantissa streams.
void split_component(const std::vector<float>& xyz, int k, std::vector<int32_t>& exps, std::vector<int32_t>& mants) {
  size_t n = xyz.size() / 3;
  exps.resize(n);
  mants.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t b = float_bits(xyz[3 * i + k]);
    exps[i] = (int32_t)(b >> 23);
    mants[i] = (int32_t)(b & 0x7FFFFF);
  }
}

}  // namespace

void jt_write_coordinate_array(JtByteWriter& out, const std::vector<float>& xyz) {
  int n = (int)(xyz.size() / 3);
  out.i32(n);
  out.u8(3);
  for (int k = 0; k < 3; ++k) {
    float lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
      float v = xyz[3 * i + k];
      if (i == 0 || v < lo) lo = v;
      if (i == 0 || v > hi) hi = v;
    }
    out.f32(lo);
    out.f32(hi);
    out.u8(0);  // 0 bits: lossless
  }
  std::vector<int32_t> exps, mants;
  for (int k = 0; k < 3; ++k) {
    split_component(xyz, k, exps, mants);
    jt_apply_lag1(exps);
    jt_apply_lag1(mants);
    jt_write_int32_cdp(out, exps);
    jt_write_int32_cdp(out, mants);
  }
  out.u32(0);  // hash
}

namespace {

void write_normal_array(JtByteWriter& out, const std::vector<float>& normals) {
  out.i32((int32_t)(normals.size() / 3));
  out.u8(3);
  out.u8(0);  // 0 bits: lossless
  std::vector<int32_t> exps, mants;
  for (int k = 0; k < 3; ++k) {
    split_component(normals, k, exps, mants);
    jt_write_int32_cdp(out, exps);
    jt_write_int32_cdp(out, mants);
  }
  out.u32(0);  // hash
}

}  // namespace

void jt_write_vertex_records(JtByteWriter& out, const std::vector<float>& xyz, const std::vector<float>& normals) {
  out.u64(kJtVertexBindings);
  for (int k = 0; k < 4; ++k) out.u8(0);
  out.i32((int32_t)(xyz.size() / 3));      // topological vertices (dual faces)
  out.i32((int32_t)(normals.size() / 3));  // vertex attributes (set mask bits)
  if (xyz.empty()) return;
  jt_write_coordinate_array(out, xyz);
  write_normal_array(out, normals);
}

void jt_encode_soup_mesh(const JtTriangleMesh& mesh, JtByteWriter& out) {
  const int t = mesh.numTriangles();
  const std::vector<int32_t> none;
  // Streams 1-8: face degrees per context.
  for (int ctx = 0; ctx < kDegreeContexts; ++ctx) {
    int n = ctx == kFirstCornerContext ? t : ctx == kOtherCornerContext ? 2 * t : 0;
    jt_write_int32_cdp(out, std::vector<int32_t>(n, 1));
  }
  jt_write_int32_cdp(out, std::vector<int32_t>(t, 3));  // 9: valences
  jt_write_int32_cdp(out, std::vector<int32_t>(t, 0));  // 10: polygon groups (all output)
  jt_write_int32_cdp(out, jt_lag1_residuals(std::vector<int32_t>(t, 0)));  // 11: vertex flags
  for (int ctx = 0; ctx < kMaskContexts; ++ctx)                              // 12-19: attribute masks
    jt_write_int32_cdp(out, std::vector<int32_t>(ctx == kMaskContext ? 3 * t : 0, 1));
  jt_write_int32_cdp(out, none);  // 20, 21: high mask bits (no mask of context 7)
  jt_write_int32_cdp(out, none);
  jt_write_int32_cdp(out, none);  // 22: large masks (no face exceeds degree 64)
  jt_write_int32_cdp(out, none);  // 23: split face offsets
  jt_write_int32_cdp(out, none);  // 24: split positions
  out.u32(0);                     // hash
  // Vertex records: one per corner, in corner order.
  jt_write_vertex_records(out, mesh.xyz, mesh.normals);
}

// The soup form after the connected encoder refused the mesh (`why`).
static int encode_soup_instead(const JtTriangleMesh& mesh, const std::string& why, JtByteWriter& out,
                               std::string* soup_reason) {
  jt_encode_soup_mesh(mesh, out);
  if (soup_reason) *soup_reason = why;
  return 3 * mesh.numTriangles();
}

int jt_encode_topo_mesh(const JtTriangleMesh& mesh, JtByteWriter& out, std::string* soup_reason) {
  std::string why;
  int n_records = jt_encode_connected_mesh(mesh, out, &why);
  if (n_records >= 0) return n_records;
  return encode_soup_instead(mesh, why, out, soup_reason);
}

int jt_encode_topo_mesh_releasing(JtTriangleMesh& mesh, JtByteWriter& out, std::string* soup_reason) {
  std::string why;
  int n_records = jt_encode_connected_mesh_releasing(mesh, out, &why);
  if (n_records >= 0) return n_records;
  return encode_soup_instead(mesh, why, out, soup_reason);
}

namespace {

struct Cursor : JtByteCursor {
  Cursor(const uint8_t* d, size_t n, size_t* p) : JtByteCursor{d, n, p} {}
  bool packet(std::vector<int32_t>& v) {
    if (!ok) return false;
    ok = jt_read_int32_cdp(data, size, pos, v) == 0;
    return ok;
  }
};

bool read_float_streams(Cursor& c, size_t n, bool lag1, std::vector<float>& out) {
  out.assign(3 * n, 0.0f);
  std::vector<int32_t> exps, mants;
  for (int k = 0; k < 3; ++k) {
    if (!c.packet(exps) || !c.packet(mants) || exps.size() != n || mants.size() != n) return false;
    if (lag1) {
      jt_undo_lag1(exps);
      jt_undo_lag1(mants);
    }
    for (size_t i = 0; i < n; ++i) {
      if ((uint32_t)exps[i] > 0x1FF || (uint32_t)mants[i] > 0x7FFFFF) return false;
      out[3 * i + k] = bits_float(((uint32_t)exps[i] << 23) | (uint32_t)mants[i]);
    }
  }
  c.get<uint32_t>();  // hash
  return c.ok;
}

}  // namespace

int jt_read_coordinate_array(const uint8_t* data, size_t size, size_t* pos, size_t expected, std::vector<float>& xyz) {
  Cursor c{data, size, pos};
  int32_t n_coords = c.get<int32_t>();
  uint8_t n_comp = c.get<uint8_t>();
  for (int k = 0; k < 3; ++k) {
    c.get<float>();
    c.get<float>();
    if (c.get<uint8_t>() != 0) c.ok = false;  // quantised coordinates are not read
  }
  if (!c.ok || n_coords < 0 || (size_t)n_coords != expected || n_comp != 3) return -1;
  return read_float_streams(c, expected, true, xyz) ? 0 : -1;
}

int jt_decode_topo_mesh(const uint8_t* data, size_t size, size_t* pos, JtTriangleMesh& mesh, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  JtMeshSymbols symbols;
  if (jt_read_mesh_symbols(data, size, pos, symbols) != 0) {
    *error = "malformed symbol stream";
    return -1;
  }
  JtDecodedMesh dual;
  if (jt_decode_mesh_symbols(symbols, dual, error) != 0) return -1;
  Cursor c{data, size, pos};
  uint64_t bindings = c.get<uint64_t>();
  for (int k = 0; k < 4; ++k) c.get<uint8_t>();
  int32_t n_topo = c.get<int32_t>(), n_attr = c.get<int32_t>();
  if (!c.ok || bindings != kJtVertexBindings || n_topo != dual.n_vertices || n_attr != dual.n_attributes) {
    *error = "vertex records do not match the triangles";
    return -1;
  }
  mesh.xyz.clear();
  mesh.normals.clear();
  if (n_topo == 0) return dual.vertex_index.empty() ? 0 : -1;
  std::vector<float> xyz, normals;
  if (jt_read_coordinate_array(data, size, pos, (size_t)n_topo, xyz) != 0) {
    *error = "malformed coordinate array";
    return -1;
  }
  int32_t n_normals = c.get<int32_t>();
  uint8_t n_comp = c.get<uint8_t>();
  uint8_t bits = c.get<uint8_t>();
  if (!c.ok || n_normals != n_attr || n_comp != 3 || bits != 0 ||
      !read_float_streams(c, (size_t)n_normals, false, normals)) {
    *error = "malformed normal array";
    return -1;
  }
  // Every index is below the record counts by construction of the decoder.
  const size_t n = dual.vertex_index.size();
  mesh.xyz.resize(3 * n);
  mesh.normals.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    memcpy(&mesh.xyz[3 * i], &xyz[3 * (size_t)dual.vertex_index[i]], 12);
    memcpy(&mesh.normals[3 * i], &normals[3 * (size_t)dual.normal_index[i]], 12);
  }
  return 0;
}
