// Tessellated shapes of the JT toolkit stand-in: tri-strip, polygon, line-strip, point and
// cylinder sets, the vertex pool, and tessellation groups that tie primitives to CAD faces.
// A shape stores its primitives as given; the exporter turns tri-strip and polygon sets into
// triangle meshes.
#pragma once

#include "platform/jtk/jtk_attrib.h"

class JtkShape : public JtkEntity {
 public:
  // How a per-primitive array is bound to the primitive's vertices.
  enum Binding { NONE = 0, PER_VERTEX = 1, PER_FACET = 2, PER_PRIMITIVE = 3 };
  static const int classTypeID = JtkSHAPE;
  bool isOfType(int t) const override { return t == JtkSHAPE || JtkEntity::isOfType(t); }
  ~JtkShape() override;

  // Adds one primitive: n_vertices points of 3 floats; normals and colours (3 floats, RGB) in
  // the count their binding asks for (per vertex: one per vertex; per facet: one per triangle of
  // a strip or polygon, one per segment of a line strip; per primitive: one), or a single one
  // that then holds for the whole primitive; texture coordinates 2 floats per vertex; vertex
  // flags one int per vertex (null: all 0). Returns 1 on success, 0 (nothing added) on bad input.
  int addPrimitive(const float* vertices, int n_vertices, const float* normals = nullptr, int n_normals = 0,
                   const float* colours = nullptr, int n_colours = 0, const float* tex_coords = nullptr,
                   int n_tex_coords = 0, const int* vertex_flags = nullptr);
  // Adds one primitive made of vertex-pool entries (shape made on a pool). 1 on success.
  int addPrimitiveByIndices(const int* pool_indices, int n_indices);
  int numPrimitives() const { return (int)prim_start_.size(); }
  // Copies primitive i out. The arrays are allocated by the toolkit; release each with
  // JtkEntityFactory::deleteMemory. Absent arrays come back null with count 0. 1 on success.
  int getPrimitive(int i, float*& vertices, int& n_vertices, float*& normals, int& n_normals,
                   float*& colours, int& n_colours) const;

  int normalBinding() const { return bindings_[0]; }
  int colourBinding() const { return bindings_[1]; }
  int textureBinding() const { return bindings_[2]; }
  int flagBinding() const { return bindings_[3]; }
  // Colour binding query (non-zero when the shape carries colours).
  int hasColourBinding() const { return bindings_[1] != NONE; }

  // The shape takes a reference on the material (null clears it).
  void setMaterial(JtkMaterial* material);
  JtkMaterial* getMaterial() const { return material_; }
  int addTexImage(JtkTexImage* image);
  int numTexImages() const { return (int)textures_.size(); }
  JtkTexImage* getTexImage(int i) const;

  // Raw access for the exporter: primitive i covers vertices [primStart(i), primEnd(i)).
  int primStart(int i) const { return prim_start_[i]; }
  int primEnd(int i) const { return i + 1 < (int)prim_start_.size() ? prim_start_[i + 1] : numVertices(); }
  int numVertices() const { return (int)(xyz_.size() / 3); }
  const float* vertex(int v) const { return &xyz_[3 * (size_t)v]; }
  // Normal / colour of primitive i's k-th bound item (k counts per the binding), or null.
  const float* primNormal(int i, int k) const;
  const float* primColour(int i, int k) const;
  // Number of items per binding for a primitive of n vertices of this shape's kind.
  int boundCount(int binding, int n_vertices) const;

 protected:
  JtkShape(int normal_binding, int colour_binding, int texture_binding, int flag_binding);
  // Smallest vertex count of one primitive, and items per facet binding.
  virtual int minVertices() const = 0;
  virtual int facetCount(int n_vertices) const = 0;
  int bindings_[4];
  class JtkVertexPool* pool_ = nullptr;

 private:
  friend class JtkEntityFactory;
  std::vector<float> xyz_, normals_, colours_, tex_;
  std::vector<int> flags_, prim_start_, normal_start_, colour_start_, normal_count_, colour_count_;
  JtkMaterial* material_ = nullptr;
  std::vector<JtkTexImage*> textures_;
};

// Triangle strips: n vertices give n - 2 triangles with alternating winding.
class JtkTriStripSet : public JtkShape {
 public:
  static const int classTypeID = JtkTRISTRIPSET;
  int typeID() const override { return JtkTRISTRIPSET; }
  bool isOfType(int t) const override { return t == JtkTRISTRIPSET || JtkShape::isOfType(t); }

 protected:
  int minVertices() const override { return 3; }
  int facetCount(int n) const override { return n - 2; }

 private:
  friend class JtkEntityFactory;
  using JtkShape::JtkShape;
};

// Planar polygons, one facet each (fanned into triangles on export).
class JtkPolygonSet : public JtkShape {
 public:
  static const int classTypeID = JtkPOLYGONSET;
  int typeID() const override { return JtkPOLYGONSET; }
  bool isOfType(int t) const override { return t == JtkPOLYGONSET || JtkShape::isOfType(t); }

 protected:
  int minVertices() const override { return 3; }
  int facetCount(int) const override { return 1; }

 private:
  friend class JtkEntityFactory;
  using JtkShape::JtkShape;
};

class JtkLineStripSet : public JtkShape {
 public:
  static const int classTypeID = JtkLINESTRIPSET;
  int typeID() const override { return JtkLINESTRIPSET; }
  bool isOfType(int t) const override { return t == JtkLINESTRIPSET || JtkShape::isOfType(t); }
  // Line pattern 0-6 and width.
  void setLineStyle(int pattern, float width) { pattern_ = pattern; width_ = width; }
  int getLinePattern() const { return pattern_; }
  float getLineWidth() const { return width_; }

 protected:
  int minVertices() const override { return 2; }
  int facetCount(int n) const override { return n - 1; }

 private:
  friend class JtkEntityFactory;
  using JtkShape::JtkShape;
  int pattern_ = 0;
  float width_ = 1.0f;
};

class JtkPointSet : public JtkShape {
 public:
  static const int classTypeID = JtkPOINTSET;
  int typeID() const override { return JtkPOINTSET; }
  bool isOfType(int t) const override { return t == JtkPOINTSET || JtkShape::isOfType(t); }

 protected:
  int minVertices() const override { return 1; }
  int facetCount(int n) const override { return n; }

 private:
  friend class JtkEntityFactory;
  using JtkShape::JtkShape;
};

// Cylinders (cone frusta): base point, axis (base to top, full length), two radii, colour.
class JtkCylinderSet : public JtkShape {
 public:
  struct Cylinder {
    float base[3], axis[3], radius[2], colour[3];
    bool coloured;
  };
  static const int classTypeID = JtkCYLINDERSET;
  int typeID() const override { return JtkCYLINDERSET; }
  bool isOfType(int t) const override { return t == JtkCYLINDERSET || JtkShape::isOfType(t); }
  // base: 3 floats (n_base 3); axis_radii: axis xyz then base and top radius (n 5); colour: 3
  // floats (n_colour 3) or null and 0. Returns 1 on success.
  int addCylinder(const float* base, int n_base, const float* axis_radii, int n_axis_radii,
                  const float* colour, int n_colour);
  int numCylinders() const { return (int)cylinders_.size(); }
  const Cylinder& cylinder(int i) const { return cylinders_[i]; }

 protected:
  int minVertices() const override { return 1; }
  int facetCount(int n) const override { return n; }

 private:
  friend class JtkEntityFactory;
  using JtkShape::JtkShape;
  std::vector<Cylinder> cylinders_;
};

// Shared vertices that tri-strip sets made on the pool refer to by index.
class JtkVertexPool : public JtkEntity {
 public:
  int typeID() const override { return JtkVERTEXPOOL; }
  // Adds a vertex (position 3 floats; normal and colour 3 floats or null); returns its index,
  // or -1 on bad input.
  int addVertex(const float* position, const float* normal, const float* colour);
  int numVertices() const { return (int)(xyz_.size() / 3); }
  const float* position(int i) const { return &xyz_[3 * (size_t)i]; }
  const float* normal(int i) const { return has_normal_[i] ? &normals_[3 * (size_t)i] : nullptr; }
  const float* colour(int i) const { return has_colour_[i] ? &colours_[3 * (size_t)i] : nullptr; }

 private:
  friend class JtkEntityFactory;
  JtkVertexPool() = default;
  std::vector<float> xyz_, normals_, colours_;
  std::vector<char> has_normal_, has_colour_;
};

// A CAD face's primitives within one shape.
class JtkTessGroup : public JtkEntity {
 public:
  int typeID() const override { return JtkTESSGROUP; }
  ~JtkTessGroup() override;
  void setShape(JtkShape* shape);
  JtkShape* getShape() const { return shape_; }
  int addPrimitiveIndex(int index);
  const std::vector<int>& primitiveIndices() const { return indices_; }

 private:
  friend class JtkEntityFactory;
  JtkTessGroup() = default;
  JtkShape* shape_ = nullptr;
  std::vector<int> indices_;
};

class JtkTessAssociation : public JtkEntity {
 public:
  int typeID() const override { return JtkTESSASSOCIATION; }
  ~JtkTessAssociation() override;
  int addGroup(JtkTessGroup* group);
  int numGroups() const { return (int)groups_.size(); }
  JtkTessGroup* getGroup(int i) const { return (i >= 0 && i < numGroups()) ? groups_[i] : nullptr; }
  // Hands the association to the part (the part takes a reference). 1 on success.
  int applyToPart(class JtkPart* part);

 private:
  friend class JtkEntityFactory;
  JtkTessAssociation() = default;
  std::vector<JtkTessGroup*> groups_;
};
