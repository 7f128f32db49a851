// Polyline Set and Point Set shapes: primitives gathered from toolkit shapes and B-rep wires, and
// their Shape LOD elements.
//
// Element layout (after the element header), as the open readers read it:
//   I16 base shape LOD version 1, I16 vertex shape LOD version 1, U64 vertex bindings,
//   I16 TopoMesh LOD version 1, I32 vertex records object id, I16 TopoMesh compressed LOD
//   version 1 (rep data V1 alone, no V2 tail), then the rep data V1:
//     [I32 face group list count]             polylines only
//     I32 primitive list count, I32 vertex list count
//     [Int32 CDP face group list]             polylines only
//     Int32 CDP primitive list, Int32 CDP vertex list (no predictor), U32 hash
//     U64 vertex bindings, 4 x U8 quantisation (0: lossless), I32 vertex record count
//     when records: I32 unique coordinate count, Int32 CDP unique coordinate length list,
//                   U32 hash, the lossless coordinate array
//   I16 polyline / point set LOD version 1 (last).
// Where no public reader fixes a field's meaning, the reading chosen is: the face group list
// holds the start of the one face group and the primitive count (0, n); the primitive list holds
// each primitive's first vertex-list position plus the end; the vertex list indexes the vertex
// records (one record per vertex, in order); the unique coordinate count is the record count and
// its length list is empty. Hashes are 0, as in the mesh form.
#include "platform/jtk/jt_line_shapes.h"

#include <cmath>
#include <map>

#include "platform/jtk/jt_codec.h"
#include "platform/jtk/jtk_brep.h"

namespace {

const uint8_t kLineLodBaseType = 4;
const int32_t kLineVertexRecordsId = 1;

// Collects primitives into per-colour line sets.
struct JtLineGrouper {
  bool points;
  const JtkMaterial* material;
  std::vector<JtLineSet>& out;
  std::map<std::vector<float>, size_t> by_colour;
  long base = -1;
  JtLineSet& group(const float* rgb) {
    JtLineSet& g = jt_colour_group(out, by_colour, base, material, rgb);
    g.points = points;
    return g;
  }
  void add(const float* xyz, int n, const float* rgb) {
    JtLineSet& g = group(rgb);
    g.xyz.insert(g.xyz.end(), xyz, xyz + 3 * (size_t)n);
    g.starts.push_back((int32_t)g.numVertices());
  }
};

// The span of a knot vector holding t (The NURBS Book, A2.1), for degree p and n poles.
int jt_wire_find_span(const std::vector<double>& knots, int p, int n, double t) {
  if (t >= knots[n]) return n - 1;
  int low = p, high = n;
  while (high - low > 1) {
    int mid = (low + high) / 2;
    if (t < knots[mid]) high = mid;
    else low = mid;
  }
  return low;
}

// Point of a B-spline curve (homogeneous when dim is 4) by de Boor's algorithm.
void jt_wire_curve_point(const JtkNurbsData& c, double t, float* out) {
  const int p = c.degree[0], n = c.n_poles[0], dim = c.dimension;
  const int span = jt_wire_find_span(c.knots[0], p, n, t);
  double d[32][4];
  for (int j = 0; j <= p; ++j)
    for (int k = 0; k < dim; ++k) d[j][k] = c.poles[(size_t)(span - p + j) * dim + k];
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      const int i = span - p + j;
      const double den = c.knots[0][i + p - r + 1] - c.knots[0][i];
      const double a = den > 0 ? (t - c.knots[0][i]) / den : 0.0;
      for (int k = 0; k < dim; ++k) d[j][k] = (1 - a) * d[j - 1][k] + a * d[j][k];
    }
  const double w = dim == 4 ? d[p][3] : 1.0;
  for (int k = 0; k < 3; ++k) out[k] = (float)(k < dim ? d[p][k] / w : 0.0);
}

// Whether a curve's data can be evaluated: sizes agree, knots ascend, weights are positive.
bool jt_wire_curve_sound(const JtkNurbsData& c) {
  const int p = c.degree[0], n = c.n_poles[0];
  const int kMaxDegree = 31;  // the evaluator's table holds degree + 1 poles
  if (p < 1 || p > kMaxDegree || n <= p || (c.dimension != 3 && c.dimension != 4)) return false;
  if (c.knots[0].size() != (size_t)(n + p + 1) || c.poles.size() != (size_t)n * c.dimension) return false;
  for (size_t i = 1; i < c.knots[0].size(); ++i)
    if (!(c.knots[0][i] >= c.knots[0][i - 1])) return false;
  if (!(c.knots[0][n] > c.knots[0][p])) return false;
  for (int i = 0; c.dimension == 4 && i < n; ++i)
    if (!(c.poles[(size_t)i * 4 + 3] > 0)) return false;
  return true;
}

}  // namespace

JtGuid jt_polyline_lod_guid() { return jt_class_guid(0x10dd10a1); }

JtGuid jt_point_lod_guid() {
  static const uint8_t tail[8] = {0x19, 0x98, 0x00, 0x08, 0x09, 0x83, 0x5d, 0x5a};
  return jt_guid(0x98134716, 0x0011, 0x0818, tail);
}

int jt_line_sets_of_shape(const JtkShape* shape, std::vector<JtLineSet>& out) {
  if (!shape) return 0;
  const bool points = shape->isOfType(JtkPOINTSET);
  if (!points && !shape->isOfType(JtkLINESTRIPSET)) return 0;
  JtLineGrouper g{points, shape->getMaterial(), out, {}, -1};
  const int cb = shape->colourBinding();
  if (cb == JtkShape::NONE) {
    // One set takes every primitive: size it once.
    JtLineSet& only = g.group(nullptr);
    only.xyz.reserve(only.xyz.size() + 3 * (size_t)shape->numVertices());
    only.starts.reserve(only.starts.size() + (size_t)shape->numPrimitives());
  }
  int taken = 0;
  for (int i = 0; i < shape->numPrimitives(); ++i) {
    const int first = shape->primStart(i), n = shape->primEnd(i) - first;
    if (n < (points ? 1 : 2)) continue;
    const float* rgb = cb == JtkShape::NONE ? nullptr : shape->primColour(i, 0);
    g.add(shape->vertex(first), n, rgb);
    ++taken;
  }
  return taken;
}

int jt_line_sets_of_wires(const JtkBrep* brep, std::vector<JtLineSet>& out, std::vector<std::string>& skipped) {
  if (!brep) return 0;
  std::map<const JtkMaterial*, size_t> by_material;
  int sampled = 0;
  for (int w = 0; w < brep->numWires(); ++w) {
    const JtkWire* wire = brep->getWire(w);
    if (!wire) continue;
    for (int i = 0; i < wire->numCurves(); ++i) {
      const JtkXYZCurve* curve = wire->getCurve(i);
      if (!curve) continue;
      const JtkNurbsData& c = curve->data();
      if (!jt_wire_curve_sound(c)) {
        skipped.push_back("curve " + std::to_string(i) + " of wire " + std::to_string(wire->getId()));
        continue;
      }
      auto it = by_material.find(wire->getMaterial());
      if (it == by_material.end()) {
        it = by_material.emplace(wire->getMaterial(), out.size()).first;
        out.emplace_back();
        out.back().has_material = wire->getMaterial() != nullptr;
        out.back().material = jt_material_values(wire->getMaterial());
      }
      JtLineSet& set = out[it->second];
      const int p = c.degree[0], n = c.n_poles[0];
      float q[3];
      jt_wire_curve_point(c, c.knots[0][p], q);
      set.xyz.insert(set.xyz.end(), q, q + 3);
      for (int span = p; span < n; ++span) {
        const double t0 = c.knots[0][span], t1 = c.knots[0][span + 1];
        if (!(t1 > t0)) continue;
        for (int k = 1; k <= kJtWireSamplesPerSpan; ++k) {
          jt_wire_curve_point(c, t0 + (t1 - t0) * k / kJtWireSamplesPerSpan, q);
          set.xyz.insert(set.xyz.end(), q, q + 3);
        }
      }
      set.starts.push_back((int32_t)set.numVertices());
      ++sampled;
    }
  }
  return sampled;
}

void jt_encode_line_set(const JtLineSet& set, JtEncodedLines& out) {
  out.points = set.points;
  out.n_vertices = set.numVertices();
  out.n_primitives = set.numPrimitives();
  out.has_material = set.has_material;
  out.material = set.material;
  out.box = JtBox();
  for (int v = 0; v < out.n_vertices; ++v) out.box.add(&set.xyz[3 * (size_t)v]);
  JtByteWriter& e = out.element;
  e.clear();
  // Lossless coordinates take at most 12 bytes a vertex, the three index lists 4 bytes an entry.
  const size_t kElementOverhead = 256;
  e.reserve(kElementOverhead + 16 * (size_t)out.n_vertices + 4 * set.starts.size());
  size_t slot = e.size();
  e.i32(0);
  e.guid(set.points ? jt_point_lod_guid() : jt_polyline_lod_guid());
  e.u8(kLineLodBaseType);
  e.i32(0);  // object id
  e.i16(1);  // base shape LOD
  e.i16(1);  // vertex shape LOD
  e.u64(kJtCoordinateBindings);
  e.i16(1);  // TopoMesh LOD
  e.i32(kLineVertexRecordsId);
  e.i16(1);  // TopoMesh compressed LOD: rep data V1 only
  const std::vector<int32_t> face_groups{0, out.n_primitives};
  std::vector<int32_t> vertex_list(out.n_vertices);
  for (int v = 0; v < out.n_vertices; ++v) vertex_list[v] = v;
  if (!set.points) e.i32((int32_t)face_groups.size());
  e.i32((int32_t)set.starts.size());
  e.i32((int32_t)vertex_list.size());
  if (!set.points) jt_write_int32_cdp(e, face_groups);
  jt_write_int32_cdp(e, set.starts);
  jt_write_int32_cdp(e, vertex_list);
  e.u32(0);  // hash
  e.u64(kJtCoordinateBindings);
  for (int k = 0; k < 4; ++k) e.u8(0);
  e.i32(out.n_vertices);
  if (out.n_vertices > 0) {
    e.i32(out.n_vertices);               // unique coordinates
    jt_write_int32_cdp(e, {});         // unique coordinate length list (empty)
    e.u32(0);                            // hash
    jt_write_coordinate_array(e, set.xyz);
  }
  e.i16(1);  // polyline / point set shape LOD
  e.patch_i32(slot, (int32_t)(e.size() - slot - 4));
}
