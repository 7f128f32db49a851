// JT 9.5 file framing, scene-graph elements, property atoms and segments.
#include "platform/jtk/jt_file_writer.h"

#include "platform/jtk/jt_pmi_segment.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Element class GUIDs.
const JtGuid kPartitionGuid = jt_class_guid(0x10dd103e);
const JtGuid kInstanceGuid = jt_class_guid(0x10dd102a);
const JtGuid kGroupGuid = jt_class_guid(0x10dd101b);
const JtGuid kRangeLodGuid = jt_class_guid(0x10dd104c);
const JtGuid kTriStripSetGuid = jt_class_guid(0x10dd1077);
const JtGuid kMaterialGuid = jt_class_guid(0x10dd1030);
const JtGuid kTransformGuid = jt_class_guid(0x10dd1083);
const JtGuid kStringAtomGuid = jt_class_guid(0x10dd106e);
const JtGuid kIntegerAtomGuid = jt_class_guid(0x10dd102b);
const JtGuid kFloatAtomGuid = jt_class_guid(0x10dd1019);
const JtGuid kTriStripLodGuid = jt_class_guid(0x10dd10ab);
const JtGuid kPolylineSetGuid = jt_class_guid(0x10dd1046);
const uint8_t kPointSetTail[8] = {0x19, 0x98, 0x00, 0x08, 0x09, 0x83, 0x5d, 0x5a};
const JtGuid kPointSetGuid = jt_guid(0x98134716, 0x0010, 0x0818, kPointSetTail);
// Shared by the four classes below and the PMI manager class in add_pmi; their GUIDs differ only
// in the first word.
const uint8_t kMetaTail[8] = {0xa5, 0x06, 0x00, 0x60, 0x97, 0xbd, 0xc6, 0xe1};
const JtGuid kPartGuid = jt_guid(0xce357244, 0x38fb, 0x11d1, kMetaTail);
const JtGuid kMetaDataGuid = jt_guid(0xce357245, 0x38fb, 0x11d1, kMetaTail);
const JtGuid kDateAtomGuid = jt_guid(0xce357246, 0x38fb, 0x11d1, kMetaTail);
const JtGuid kPropertyProxyGuid = jt_guid(0xce357247, 0x38fb, 0x11d1, kMetaTail);
const uint8_t kLateTail[8] = {0xa3, 0xa7, 0x00, 0xaa, 0x00, 0xd1, 0x09, 0x54};
const JtGuid kLateLoadedGuid = jt_guid(0xe0b05be5, 0xfbbd, 0x11d1, kLateTail);

// Base types of elements.
const uint8_t kBaseInstance = 0, kBaseGroup = 1, kBaseShape = 2, kBaseAttribute = 3, kBaseShapeLod = 4,
              kBaseAtom = 5, kBaseLateLoaded = 8, kBaseMetaData = 9;

// Field values as the reference writer sets them (readers compare some of them).
const uint32_t kAtomStateFlags = 0x40000000;
const uint8_t kAttributeStateFlags = 0x08;
const uint16_t kMaterialDataFlags = 0x3980;  // blend factors set, blending off, no pattern bits
const int32_t kPartReserved = 99;
const int16_t kVertexShapeVersion = 2;
const int32_t kPartitionHasUntransformedBox = 1;
// The header is 80 bytes of version text, 1 byte-order byte, two 4-byte integers and a 16-byte
// GUID: 80 + 1 + 8 + 16 = 105. A segment header is a 16-byte GUID, a 4-byte type and a 4-byte
// length: 24. write() derives its offsets from both, so they must change together with what it
// emits.
const size_t kHeaderSize = 105, kSegmentHeaderSize = 24;
const int kVersionTextSize = 80;

// Starts an element: length placeholder, class, base type, object id. Returns the length slot.
size_t begin_element(JtByteWriter& out, const JtGuid& cls, uint8_t base, int32_t id) {
  // The slot is an offset, not a pointer, so it stays valid when the buffer grows. Hand it to
  // end_element on the same writer once the element's data is complete.
  size_t slot = out.size();
  out.i32(0);
  out.guid(cls);
  out.u8(base);
  out.i32(id);
  return slot;
}

// The stored length leaves out its own four bytes, hence the 4. An element with no data after its
// object id gets 16 + 1 + 4 = 21.
void end_element(JtByteWriter& out, size_t slot) { out.patch_i32(slot, (int32_t)(out.size() - slot - 4)); }

// The mark has the form of an element whose class GUID is all ones, but carries no base type or
// object id, so its length is just 16.
void end_of_elements(JtByteWriter& out) {
  out.i32(16);
  for (int i = 0; i < 16; ++i) out.u8(0xff);
}

// Every segment but the scene graph ends with an empty property table.
void empty_property_table(JtByteWriter& out) {
  out.i16(1);
  out.i32(0);
}

// The `empty` flag is not written: a box that never got a point goes out with its default zero
// corners.
void box(JtByteWriter& out, const JtBox& b) {
  for (int k = 0; k < 3; ++k) out.f32(b.lo[k]);
  for (int k = 0; k < 3; ++k) out.f32(b.hi[k]);
}

// Writes the lower and upper bound of a count. The counts here are exact, so both are the same.
void count_range(JtByteWriter& out, int n) {
  out.i32(n);
  out.i32(n);
}

void base_node_data(JtByteWriter& out, const std::vector<int>& attrs) {
  out.i16(1);
  out.u32(0);
  out.i32((int32_t)attrs.size());
  for (int a : attrs) out.i32(a);
}

// Extends the base node data with the child ids, in the order add_child received them.
void group_node_data(JtByteWriter& out, const std::vector<int>& attrs, const std::vector<int>& children) {
  base_node_data(out, attrs);
  out.i16(1);
  out.i32((int32_t)children.size());
  for (int c : children) out.i32(c);
}

void base_attribute_data(JtByteWriter& out) {
  out.i16(1);
  out.u8(kAttributeStateFlags);
  out.u32(0);
}

// zlib-compressed element data with its header (flag 2, length counting the algorithm byte,
// algorithm 2).
bool compress_into(JtByteWriter& out, const JtByteWriter& raw) {
  // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
  // lowers n to the size really used.
  uLongf n = compressBound((uLong)raw.size());
  std::vector<uint8_t> z(n);
  if (compress2(z.data(), &n, raw.data().data(), (uLong)raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  out.i32(2);
  // For 1000 compressed bytes this stores 1001, as the algorithm byte is counted too.
  out.i32((int32_t)(n + 1));
  out.u8(2);
  out.bytes(z.data(), n);
  return true;
}

}  // namespace

// Grows the box by one point of three floats. The first point sets both corners through `empty`,
// so the zero defaults never count as a point.
void JtBox::add(const float* p) {
  for (int k = 0; k < 3; ++k) {
    if (empty || p[k] < lo[k]) lo[k] = p[k];
    if (empty || p[k] > hi[k]) hi[k] = p[k];
  }
  // Cleared only after all three axes; clearing it inside the loop would compare y and z of the
  // first point with the zero defaults.
  empty = false;
}

// Adding the two corners as points is enough for an axis-aligned box. An empty box is skipped,
// since its zero corners would pull the origin in.
void JtBox::add(const JtBox& other) {
  if (other.empty) return;
  add(other.lo);
  add(other.hi);
}

JtFileBuilder::JtFileBuilder(const std::string& guid_key) : guid_key_(guid_key) {}

// The id is the index in elements_. Attributes are stored in the same vector, so nodes and
// attributes draw from one number sequence, and elements must not be removed or reordered once ids
// are handed out.
int JtFileBuilder::add_node(JtNodeKind kind) {
  Element e;
  e.kind = kind;
  elements_.push_back(e);
  return (int)elements_.size() - 1;
}

// Only the id is recorded and it is not checked. `parent` must have come from add_node; one child
// may be listed under several parents.
void JtFileBuilder::add_child(int parent, int child) { elements_[parent].children.push_back(child); }
void JtFileBuilder::add_attribute(int node, int attribute) { elements_[node].attrs.push_back(attribute); }
// The target is read at write time, so it may be a node made after the instance.
void JtFileBuilder::set_instance_target(int instance, int target) { elements_[instance].target = target; }

void JtFileBuilder::set_partition(int node, const std::string& file_name, const JtBox& b, float area,
                                  int n_vertices, int n_polygons) {
  Element& e = elements_[node];
  e.file_name = file_name;
  e.box = b;
  e.area = area;
  e.n_vertices = n_vertices;
  e.n_polygons = n_polygons;
}

// The shape node's hints of a mesh: triangle count, box and area.
static void measure_shape(const JtTriangleMesh& mesh, JtEncodedShape& out) {
  // Expects nine floats per triangle in mesh.xyz, three corners of x, y, z, with no index table.
  out.n_triangles = mesh.numTriangles();
  out.box = JtBox();
  out.area = 0;
  for (int t = 0; t < mesh.numTriangles(); ++t) {
    // The cast does the product in size_t; in int, 9 * t would overflow above about 238 million
    // triangles.
    const float* p = &mesh.xyz[9 * (size_t)t];
    for (int c = 0; c < 3; ++c) out.box.add(p + 3 * c);
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = (double)p[3 + k] - p[k];
      v[k] = (double)p[6 + k] - p[k];
    }
    double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
    // Half the length of the edge cross product is the triangle's area. Edges (3,0,0) and (0,4,0)
    // give (0,0,12), so 6; a degenerate triangle adds 0. The sum is kept in double, so many small
    // triangles are not lost to rounding.
    out.area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
  }
  // Clears results of an earlier encode, so that `out` can be reused; a leftover soup_reason would
  // read as a soup fallback.
  out.rep.clear();
  out.soup_reason.clear();
}

void jt_encode_shape(const JtTriangleMesh& mesh, JtEncodedShape& out) {
  measure_shape(mesh, out);
  out.n_vertex_records = jt_encode_topo_mesh(mesh, out.rep, &out.soup_reason);
}

// Measuring has to come first: the encoder may release the coordinates that the box and area are
// computed from.
void jt_encode_shape_releasing(JtTriangleMesh& mesh, JtEncodedShape& out) {
  measure_shape(mesh, out);
  out.n_vertex_records = jt_encode_topo_mesh_releasing(mesh, out.rep, &out.soup_reason);
}

// *soup_reason is left untouched when the mesh was not written as soup, so a caller reusing one
// string must clear it between calls.
void JtFileBuilder::set_shape(int node, const JtTriangleMesh& mesh, std::string* soup_reason) {
  JtEncodedShape shape;
  jt_encode_shape(mesh, shape);
  if (soup_reason && !shape.soup_reason.empty()) *soup_reason = shape.soup_reason;
  set_shape(node, shape);
}

// Room a shape segment needs beyond its mesh data: the Shape LOD element's header and fields,
// and the segment's end mark and empty property table.
static const size_t kJtShapeElementOverhead = 64, kJtShapeSegmentTail = 26;

void JtFileBuilder::set_shape(int node, const JtEncodedShape& shape) {
  // The element is written straight into the segment: the mesh data is copied once.
  Segment s;
  // A reference to the segment's own buffer, so the element must be complete before `s` is moved
  // into bind_shape_segment.
  JtByteWriter& element = s.body;
  // The element header takes 25 bytes and the fixed fields 22, within the 64 allowed. The tail is
  // 20 bytes of end mark plus 6 of empty property table, 26. These only size the reservation; a
  // low value would cost a reallocation, not correctness.
  element.reserve(shape.rep.size() + kJtShapeElementOverhead + kJtShapeSegmentTail);
  // Object id 0 lies outside the scene graph's numbering, as this element lives in its own segment
  // and the node reaches it by the segment GUID.
  size_t slot = begin_element(element, kTriStripLodGuid, kBaseShapeLod, 0);
  element.i16(1);  // base shape LOD
  element.i16(1);  // vertex shape LOD
  element.u64(kJtVertexBindings);
  element.i16(2);  // TopoMesh LOD
  element.i32(1);  // vertex records object id
  element.i16(2);  // topologically compressed LOD
  element.append(shape.rep);
  element.i16(1);  // tri-strip set shape LOD
  end_element(element, slot);
  bind_shape_segment(node, std::move(s), shape.box, (float)shape.area, shape.n_vertex_records, shape.n_triangles);
}

// Takes an element that is already framed: its length field must be filled in, because the bytes
// are appended as they are.
void JtFileBuilder::add_shape_segment(int node, const JtByteWriter& lod_element, const JtBox& shape_box, float area,
                                      int n_vertices, int n_polygons) {
  Segment s;
  s.body.reserve(lod_element.size() + kJtShapeSegmentTail);
  s.body.append(lod_element);
  bind_shape_segment(node, std::move(s), shape_box, area, n_vertices, n_polygons);
}

void JtFileBuilder::bind_shape_segment(int node, Segment s, const JtBox& shape_box, float area, int n_vertices,
                                       int n_polygons) {
  Element& e = elements_[node];
  e.n_polygons = n_polygons;
  e.n_vertices = n_vertices;
  e.box = shape_box;
  e.area = area;
  // The segment count makes the key unique, since each bound segment raises it by one. The count
  // is shared by all segment kinds: a shape followed by metadata gives #shape0 and #meta1.
  // Changing the order of the calls therefore changes the GUIDs.
  s.guid = jt_guid_from_key(guid_key_ + "#shape" + std::to_string(segments_.size()));
  s.type = kJtSegShape;
  // The end mark must follow the finished element and precede the property table. Unlike metadata
  // and PMI bodies, this one is not passed through compress_into.
  end_of_elements(s.body);
  empty_property_table(s.body);
  bind_segment(node, std::move(s), "JT_LLPROP_SHAPEIMPL");
}

int JtFileBuilder::add_material(const float ambient[4], const float diffuse[4], const float specular[4],
                                const float emission[4], float shininess) {
  Element e;
  // This flag makes write_graph_element look at attribute_kind and ignore `kind`, which keeps its
  // default.
  e.is_attribute = true;
  e.attribute_kind = 1;
  const float* colours[4] = {ambient, diffuse, specular, emission};
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) e.colours[c][k] = colours[c][k];
  e.shininess = shininess;
  elements_.push_back(e);
  return (int)elements_.size() - 1;
}

int JtFileBuilder::add_transform(const double m[16]) {
  Element e;
  e.is_attribute = true;
  e.attribute_kind = 2;
  // The size is taken from the array member; `m` is a pointer here, so sizeof m would copy only a
  // pointer's worth of bytes.
  memcpy(e.matrix, m, sizeof e.matrix);
  elements_.push_back(e);
  return (int)elements_.size() - 1;
}

// Nothing is looked up or replaced: adding the same key to a node twice writes two entries, in
// call order.
void JtFileBuilder::add_property(int node, const std::string& key, const JtValue& value) {
  props_.push_back({node, key, value});
}

void JtFileBuilder::add_metadata(int node, const std::vector<std::pair<std::string, JtValue>>& entries) {
  Segment s;
  s.guid = jt_guid_from_key(guid_key_ + "#meta" + std::to_string(segments_.size()));
  s.type = kJtSegMetaData;
  JtByteWriter raw;
  size_t slot = begin_element(raw, kPropertyProxyGuid, kBaseMetaData, 0);
  raw.u16(1);
  for (const auto& kv : entries) {
    if (kv.first.empty()) continue;  // an empty key would end the list
    raw.mbstring(kv.first);
    const JtValue& v = kv.second;
    // A late-loaded value has no form in this list, so it is tagged as a string and its text is
    // written by the default case below. The type byte and the payload must agree, or the rest of
    // the list is misread.
    raw.u8((uint8_t)(v.type == JtValue::kLateLoaded ? JtValue::kString : v.type));
    switch (v.type) {
      case JtValue::kInteger: raw.i32(v.integer); break;
      case JtValue::kFloat: raw.f32(v.real); break;
      case JtValue::kDate: for (int k = 0; k < 6; ++k) raw.i16(v.date[k]); break;
      default: raw.mbstring(v.text); break;
    }
  }
  // A zero where the next key's length would stand ends the list.
  raw.i32(0);
  end_element(raw, slot);
  end_of_elements(raw);
  // The end mark and the property table are part of the compressed data, so they have to be in
  // `raw` before compress_into runs.
  empty_property_table(raw);
  compress_into(s.body, raw);
  bind_segment(node, std::move(s), "JT_LLPROP_METADATA");
}

// Built like the metadata segment, with the caller's bytes as the element data; they must not
// contain an element header, since one is added here.
void JtFileBuilder::add_pmi(int node, const JtByteWriter& element_data) {
  static const JtGuid kPmiManagerGuid = jt_guid(0xce357249, 0x38fb, 0x11d1, kMetaTail);
  Segment s;
  s.guid = jt_guid_from_key(guid_key_ + "#pmi" + std::to_string(segments_.size()));
  s.type = kJtSegPMI;
  JtByteWriter raw;
  raw.reserve(element_data.size() + 64);
  size_t slot = begin_element(raw, kPmiManagerGuid, kBaseMetaData, 0);
  raw.append(element_data);
  end_element(raw, slot);
  end_of_elements(raw);
  empty_property_table(raw);
  compress_into(s.body, raw);
  bind_segment(node, std::move(s), "JT_LLPROP_PMI");
}

void JtFileBuilder::bind_segment(int node, Segment segment, const char* key) {
  JtValue late;
  late.type = JtValue::kLateLoaded;
  // The GUID and type are copied out before the segment is moved away. They are the only link
  // between node and segment, and must match what write() puts in the table of contents.
  late.segment = segment.guid;
  late.segment_type = segment.type;
  segments_.push_back(std::move(segment));
  props_.push_back({node, key, late});
}

void JtFileBuilder::write_graph_element(JtByteWriter& out, int id, const Element& e) {
  if (e.is_attribute) {
    if (e.attribute_kind == 1) {
      size_t slot = begin_element(out, kMaterialGuid, kBaseAttribute, id);
      base_attribute_data(out);
      out.i16(2);
      out.u16(kMaterialDataFlags);
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) out.f32(e.colours[c][k]);
      out.f32(e.shininess);
      out.f32(0.0f);  // reflectivity
      end_element(out, slot);
    } else {
      size_t slot = begin_element(out, kTransformGuid, kBaseAttribute, id);
      base_attribute_data(out);
      out.i16(1);
      uint16_t mask = 0;
      // Only entries that differ from the identity are stored, and i % 5 == 0 picks the diagonal
      // 0, 5, 10, 15. Entry 0 has the top bit. A pure translation sits in entries 12 to 14, giving
      // mask 0x000e and three doubles; an identity gives mask 0 and no values. The comparison is
      // exact, so rounding noise is stored too.
      for (int i = 0; i < 16; ++i)
        if (e.matrix[i] != (i % 5 == 0 ? 1.0 : 0.0)) mask |= (uint16_t)(0x8000u >> i);
      out.u16(mask);
      // Same order as the mask bits, which is how the values find their places again.
      for (int i = 0; i < 16; ++i)
        if (mask & (0x8000u >> i)) out.f64(e.matrix[i]);
      end_element(out, slot);
    }
    return;
  }
  size_t slot = 0;
  switch (e.kind) {
    case kJtPartition:
      slot = begin_element(out, kPartitionGuid, kBaseGroup, id);
      group_node_data(out, e.attrs, e.children);
      // Announces the second box at the end of this element; the two must be kept or dropped
      // together. Both are written from the same box.
      out.i32(kPartitionHasUntransformedBox);
      out.mbstring(e.file_name);
      box(out, e.box);
      out.f32(e.area);
      count_range(out, e.n_vertices);
      count_range(out, 1);
      count_range(out, e.n_polygons);
      box(out, e.box);
      break;
    case kJtMetaData:
      slot = begin_element(out, kMetaDataGuid, kBaseGroup, id);
      group_node_data(out, e.attrs, e.children);
      out.i16(1);
      break;
    case kJtPart:
      slot = begin_element(out, kPartGuid, kBaseGroup, id);
      group_node_data(out, e.attrs, e.children);
      out.i16(1);
      out.i16(1);
      out.i32(kPartReserved);
      break;
    case kJtInstance:
      slot = begin_element(out, kInstanceGuid, kBaseInstance, id);
      // Instances and shapes use the base data only, so children added to them would not be
      // written.
      base_node_data(out, e.attrs);
      out.i16(1);
      out.i32(e.target);
      break;
    case kJtGroup:
      slot = begin_element(out, kGroupGuid, kBaseGroup, id);
      group_node_data(out, e.attrs, e.children);
      break;
    case kJtRangeLOD:
      slot = begin_element(out, kRangeLodGuid, kBaseGroup, id);
      group_node_data(out, e.attrs, e.children);
      out.i16(1);  // LOD node
      out.i32(0);  // reserved VecF32 (empty)
      out.i32(0);  // reserved
      out.i16(1);  // range LOD node
      out.i32(0);  // range limits (empty)
      for (int k = 0; k < 3; ++k) out.f32(0.0f);  // centre
      break;
    case kJtTriStripSet:
    case kJtPolylineSet:
    case kJtPointSet:
      // The three shape kinds share one layout and differ in the class, the vertex bindings and
      // the two closing fields.
      slot = begin_element(out, e.kind == kJtTriStripSet   ? kTriStripSetGuid
                                : e.kind == kJtPolylineSet ? kPolylineSetGuid
                                                           : kPointSetGuid,
                           kBaseShape, id);
      base_node_data(out, e.attrs);
      out.i16(1);
      box(out, e.box);
      box(out, e.box);
      out.f32(e.area);
      count_range(out, e.n_vertices);
      count_range(out, 1);
      count_range(out, e.n_polygons);
      out.i32(0);     // size of the LOD data (unused by readers)
      out.f32(0.0f);  // compression level
      out.i16(kVertexShapeVersion);
      out.u64(e.kind == kJtTriStripSet ? kJtVertexBindings : kJtCoordinateBindings);
      for (int k = 0; k < 4; ++k) out.u8(0);  // lossless
      out.u64(e.kind == kJtTriStripSet ? kJtVertexBindings : kJtCoordinateBindings);
      if (e.kind != kJtTriStripSet) {
        out.i16(1);       // polyline / point set node version (no bindings follow)
        out.f32(1.0f);    // area factor
      }
      break;
  }
  end_element(out, slot);
}

// Everything is assembled in memory first, and an existing file is not touched until the size
// check has passed. The builder's own data is only read.
int JtFileBuilder::write(const std::string& path, long long* bytes_written, std::string* error) {
  JtByteWriter lsg;
  // The loop index becomes the object id, which is what makes the ids returned by the add
  // functions valid as references.
  for (size_t i = 0; i < elements_.size(); ++i) write_graph_element(lsg, (int)i, elements_[i]);
  end_of_elements(lsg);

  // Property atoms after the graph; text atoms are shared, late-loaded atoms reserve the id after
  // their own for their payload.
  int next_id = (int)elements_.size();
  std::map<std::string, int> text_atoms;
  std::map<int, std::vector<std::pair<int, int>>> table;
  // Returns the id of the string atom for a text and writes the atom on first use. Keys and string
  // values share the map, so a key used on 500 nodes is stored once.
  auto text_atom = [&](const std::string& text) {
    auto it = text_atoms.find(text);
    if (it != text_atoms.end()) return it->second;
    int id = next_id++;
    size_t slot = begin_element(lsg, kStringAtomGuid, kBaseAtom, id);
    lsg.i16(1);
    lsg.u32(kAtomStateFlags);
    lsg.i16(1);
    lsg.mbstring(text);
    end_element(lsg, slot);
    text_atoms[text] = id;
    return id;
  };
  // Example with 10 graph elements: a property a = b takes ids 10 and 11. A shape binding then
  // takes 12 for its key, 13 for the late-loaded atom and 14 for the payload, so the next atom
  // gets 15.
  for (const Prop& p : props_) {
    // The key atom is finished before the value's element begins. Both go into the same buffer, so
    // an atom started inside another would end up in its data.
    int key = text_atom(p.key), value = 0;
    const JtValue& v = p.value;
    if (v.type == JtValue::kString) {
      value = text_atom(v.text);
    } else {
      value = next_id++;
      const JtGuid& cls = v.type == JtValue::kInteger ? kIntegerAtomGuid
                          : v.type == JtValue::kFloat ? kFloatAtomGuid
                          : v.type == JtValue::kDate  ? kDateAtomGuid
                                                      : kLateLoadedGuid;
      size_t slot = begin_element(lsg, cls, v.type == JtValue::kLateLoaded ? kBaseLateLoaded : kBaseAtom, value);
      lsg.i16(1);
      lsg.u32(kAtomStateFlags);
      lsg.i16(1);
      switch (v.type) {
        case JtValue::kInteger: lsg.i32(v.integer); break;
        case JtValue::kFloat: lsg.f32(v.real); break;
        case JtValue::kDate: for (int k = 0; k < 6; ++k) lsg.i16(v.date[k]); break;
        default:
          lsg.guid(v.segment);
          lsg.i32(v.segment_type);
          lsg.i32(next_id++);  // reserved payload id
          lsg.i32(1);
          break;
      }
      end_element(lsg, slot);
    }
    // Grouped by node, since the table holds one list per node while props_ may mix nodes freely.
    table[p.node].push_back({key, value});
  }
  end_of_elements(lsg);
  lsg.i16(1);
  // Counts only the nodes that have properties.
  lsg.i32((int32_t)table.size());
  for (const auto& entry : table) {
    lsg.i32(entry.first);
    for (const auto& kv : entry.second) {
      lsg.i32(kv.first);
      lsg.i32(kv.second);
    }
    // A zero key id ends the node's list. It cannot be mistaken for an atom: atoms are numbered
    // after the graph elements, and id 0 belongs to the first node.
    lsg.i32(0);
  }

  Segment lsg_segment;
  lsg_segment.guid = jt_guid_from_key(guid_key_ + "#lsg");
  lsg_segment.type = kJtSegLSG;
  compress_into(lsg_segment.body, lsg);

  // Layout: header, TOC, scene graph, shape and metadata segments.
  std::vector<const Segment*> order;
  // The scene graph goes first. The pointers stay valid because segments_ is not changed from here
  // on.
  order.push_back(&lsg_segment);
  for (const Segment& s : segments_) order.push_back(&s);
  const size_t kTocEntrySize = 28;
  // The table of contents is a 4-byte count and 28 bytes per entry (GUID 16, offset, length and
  // attributes 4 each). With two segments the first one starts at 105 + 4 + 56 = 165.
  size_t offset = kHeaderSize + 4 + kTocEntrySize * order.size();
  JtByteWriter head;
  char version[kVersionTextSize + 1];
  // Text padded to 75 characters plus 5 closing ones makes 80; the extra byte of the array is for
  // the terminator, which is not written.
  snprintf(version, sizeof version, "%-75s \n\r\n ", "Version 9.5 JT qn-jtk");
  head.bytes(version, kVersionTextSize);
  head.u8(0);  // little-endian
  head.i32(0);
  head.i32((int32_t)kHeaderSize);
  head.guid(lsg_segment.guid);
  head.i32((int32_t)order.size());
  for (const Segment* s : order) {
    size_t length = kSegmentHeaderSize + s->body.size();
    head.guid(s->guid);
    // The -1 only avoids a narrowing overflow. It never reaches the disk, because the total
    // checked below is then too large as well.
    head.i32(offset > INT32_MAX ? -1 : (int32_t)offset);
    head.i32(length > INT32_MAX ? -1 : (int32_t)length);
    // The segment type sits in the top byte: metadata, type 4, gives 0x04000000.
    head.u32((uint32_t)s->type << 24);
    offset += length;
  }
  // After the loop `offset` is the size of the whole file, so this also covers the end of the last
  // segment.
  if (offset > INT32_MAX) {
    if (error) *error = "the file would exceed the 2 GB that 32-bit offsets address";
    return -1;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = std::string("cannot open for writing: ") + strerror(errno);
    return -1;
  }
  bool ok = fwrite(head.data().data(), 1, head.size(), f) == head.size();
  for (const Segment* s : order) {
    JtByteWriter sh;
    sh.guid(s->guid);
    sh.i32(s->type);
    // Includes the 24 header bytes and must equal the length in the table of contents.
    sh.i32((int32_t)(kSegmentHeaderSize + s->body.size()));
    // Once a write has failed, `ok` short-circuits the later ones, so errno is not overwritten by
    // further attempts.
    ok = ok && fwrite(sh.data().data(), 1, sh.size(), f) == sh.size();
    ok = ok && fwrite(s->body.data().data(), 1, s->body.size(), f) == s->body.size();
  }
  // Saved before fclose, which may change errno.
  int saved = errno;
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // too, as buffered data may only fail to reach the disk at this point.
  ok = (fclose(f) == 0) && ok;
  if (!ok) {
    if (error) *error = std::string("write failed: ") + strerror(saved ? saved : errno);
    remove(path.c_str());
    return -1;
  }
  if (bytes_written) *bytes_written = (long long)offset;
  return 0;
}
