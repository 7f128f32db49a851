// One JT 9.5 file in the making: the logical scene graph (nodes, attributes, property atoms and
// the property table), shape segments and metadata segments, and the file framing (header,
// table of contents, zlib-compressed segments). Element ids are unique within the file; the
// writer numbers graph elements as they are made and property atoms after them.
#pragma once

#include <string>
#include <vector>

#include "platform/jtk/jt_bytes.h"
#include "platform/jtk/jt_mesh_encoder.h"

// Node kinds of the scene graph.
enum JtNodeKind {
  kJtPartition, kJtMetaData, kJtPart, kJtInstance, kJtGroup, kJtRangeLOD, kJtTriStripSet, kJtPolylineSet, kJtPointSet
};

// Segment types.
enum JtSegmentType { kJtSegLSG = 1, kJtSegMetaData = 4, kJtSegShape = 6 };

struct JtBox {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool empty = true;
  void add(const float* p);
  void add(const JtBox& other);
};

// A property value: text, integer, float, date (6 shorts: Y M D h m s) or late-loaded segment.
struct JtValue {
  enum Type { kString = 1, kInteger = 2, kFloat = 3, kDate = 4, kLateLoaded = 8 } type = kString;
  std::string text;
  int32_t integer = 0;
  float real = 0;
  int16_t date[6] = {0, 0, 0, 0, 0, 0};
  JtGuid segment;
  int32_t segment_type = 0;
  static JtValue str(const std::string& s) { JtValue v; v.text = s; return v; }
  static JtValue i32(int32_t i) { JtValue v; v.type = kInteger; v.integer = i; return v; }
  static JtValue f32(float f) { JtValue v; v.type = kFloat; v.real = f; return v; }
};

// A shape's mesh in its shape-segment form, encoded once (a part may be written into several
// files): the Topologically Compressed Rep Data and the hints of the shape node.
struct JtEncodedShape {
  JtByteWriter rep;
  int n_triangles = 0;
  int n_vertex_records = 0;  // coordinate records written (a shared vertex once)
  JtBox box;
  double area = 0;
  std::string soup_reason;  // why the mesh was written as triangle soup, or empty
};

// Encodes a mesh (connected form, soup when the connected encoder refuses it).
void jt_encode_shape(const JtTriangleMesh& mesh, JtEncodedShape& out);
// The same for a mesh that is dropped afterwards: its coordinates and normals may be released
// while it is encoded (it is left without them).
void jt_encode_shape_releasing(JtTriangleMesh& mesh, JtEncodedShape& out);

class JtFileBuilder {
 public:
  // `guid_key` seeds the stable segment GUIDs (use the file's path).
  explicit JtFileBuilder(const std::string& guid_key);

  // Graph nodes; the first node made must be the root Partition. Returns the node's id.
  int add_node(JtNodeKind kind);
  void add_child(int parent, int child);
  void add_attribute(int node, int attribute);
  void set_instance_target(int instance, int target);
  // Partition data: file name (this file's own, or the referenced file's), box, area, counts.
  void set_partition(int node, const std::string& file_name, const JtBox& box, float area, int n_vertices,
                     int n_polygons);
  // Shape node data; the mesh goes to its own shape segment bound by a late-loaded property.
  // When the mesh had to be written as triangle soup, *soup_reason (if given) says why.
  void set_shape(int node, const JtTriangleMesh& mesh, std::string* soup_reason = nullptr);
  void set_shape(int node, const JtEncodedShape& shape);
  // Shape node hints and its shape segment holding `lod_element` (one whole Shape LOD element,
  // header included), bound by a late-loaded property; the segment gets its end mark and tail.
  void add_shape_segment(int node, const JtByteWriter& lod_element, const JtBox& box, float area, int n_vertices,
                         int n_polygons);

  // Attributes. Colours are RGBA; the matrix is 16 values, row-vector convention.
  int add_material(const float ambient[4], const float diffuse[4], const float specular[4], const float emission[4],
                   float shininess);
  int add_transform(const double m[16]);

  // A property of a node (key atom shared by text).
  void add_property(int node, const std::string& key, const JtValue& value);
  // A metadata segment for the node (property proxy keys and values), bound by JT_LLPROP_METADATA.
  void add_metadata(int node, const std::vector<std::pair<std::string, JtValue>>& entries);
  // A PMI segment for the node (a Part or Meta Data node) holding one PMI Manager element
  // whose data (after the element header) is `element_data`, bound by JT_LLPROP_PMI.
  void add_pmi(int node, const JtByteWriter& element_data);

  // Serialises everything and writes the file (replacing it). Returns 0 with *bytes_written set,
  // or -1 with *error set (the file is removed on a failed write).
  int write(const std::string& path, long long* bytes_written, std::string* error);

  int numNodes() const { return (int)elements_.size(); }

 private:
  struct Element {
    JtNodeKind kind = kJtGroup;
    bool is_attribute = false;
    int attribute_kind = 0;  // 1 material, 2 transform
    std::vector<int> attrs, children;
    int target = -1;
    std::string file_name;
    JtBox box;
    float area = 0;
    int n_vertices = 0, n_polygons = 0;
    float colours[4][4] = {};
    float shininess = 0;
    double matrix[16] = {};
  };
  struct Prop {
    int node;
    std::string key;
    JtValue value;
  };
  struct Segment {
    JtGuid guid;
    int type = 0;
    JtByteWriter body;  // everything after the 24-byte segment header
  };
  void write_graph_element(JtByteWriter& out, int id, const Element& e);
  // Adds the segment to the file and binds it to the node by a late-loaded property `key`.
  void bind_segment(int node, Segment segment, const char* key);
  // Ends the shape segment whose body holds one Shape LOD element, gives the node its hints and
  // binds the segment to it.
  void bind_shape_segment(int node, Segment segment, const JtBox& box, float area, int n_vertices, int n_polygons);
  std::string guid_key_;
  std::vector<Element> elements_;
  std::vector<Prop> props_;
  std::vector<Segment> segments_;
};
