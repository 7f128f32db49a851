// The project's own JT reader: reads back what the JT toolkit stand-in writes (header, table of
// contents, the scene graph with its attributes and properties, metadata segments,
// triangle-soup meshes and PMI segments) and checks the framing strictly (element lengths, segment types,
// late-loaded references). Used by tests and tools, not by the translator.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/jt_pmi_segment.h"

struct JtTocEntry {
  JtGuid guid;
  int32_t offset = 0, length = 0;
  uint32_t attributes = 0;
  int type() const { return (int)(attributes >> 24); }
};

struct JtReadElement {
  int id = -1;
  std::string kind;  // Partition, MetaData, Part, Instance, Group, RangeLOD, TriStripSet, PolylineSet, PointSet,
                    // Material, Transform
  std::vector<int> attrs, children;
  int target = -1;                 // instance: the placed node's id
  std::string file_name;           // partition
  JtBox box;                       // partition, shape
  int n_vertices = 0, n_polygons = 0;
  float colours[4][4] = {};        // material: ambient, diffuse, specular, emission
  float shininess = 0;
  double matrix[16] = {};          // transform (identity where not stored)
  std::vector<std::pair<std::string, JtValue>> properties;  // from the property table, in order
  std::vector<std::pair<std::string, JtValue>> metadata;    // from a late-loaded metadata segment
  bool has_mesh = false;
  JtTriangleMesh mesh;             // shape: from its late-loaded shape segment
  bool has_lines = false;          // polyline or point set shape: its late-loaded primitives
  std::vector<float> line_xyz;     // 3 floats a vertex
  std::vector<int32_t> line_starts;  // each primitive's first vertex, then the vertex count
  bool has_pmi = false;
  JtPMIData pmi;                   // part or meta data node: from its late-loaded PMI segment
  // Value of a property (first match), or null.
  const JtValue* property(const std::string& key) const;
  const JtValue* meta(const std::string& key) const;
  // JT_PROP_NAME without its ";..." suffix and the writer's ".part" / ".asm" (empty without one).
  std::string name() const;
};

struct JtReadFile {
  std::string version_text;
  int major = 0, minor = 0;
  std::vector<JtTocEntry> toc;
  std::vector<JtReadElement> elements;  // in file order; elements[0] is the root Partition
  std::map<int, int> index_of;          // object id -> position in `elements`
  const JtReadElement* byId(int id) const;
  const JtReadElement& root() const { return elements[0]; }
  // Children of a node as elements.
  std::vector<const JtReadElement*> children(const JtReadElement& e) const;
  // Attribute of a kind on a node, or null.
  const JtReadElement* attribute(const JtReadElement& e, const std::string& kind) const;
};

// Reads a file. Returns 0, or -1 with *error describing the first problem found.
int jt_read_file(const std::string& path, JtReadFile& out, std::string* error);
int jt_read_bytes(const std::vector<uint8_t>& bytes, JtReadFile& out, std::string* error);
