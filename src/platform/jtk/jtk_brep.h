// Exact B-rep of the JT toolkit stand-in: brep container, regions, shells, faces, loops, coedges,
// edges, wires, and their NURBS geometry (XYZ curves, UV curves, surfaces). The model keeps all of
// it; the exporter lists it as not written until a mesh is made for it (see jtk_kernel_seam.h).
#pragma once

#include "platform/jtk/jtk_attrib.h"

// Common topology base: the identifier kept with the entity (-1: none).
class JtkTopology : public JtkEntity {
 public:
  bool isOfType(int t) const override { return t == JtkTOPOLOGY || JtkEntity::isOfType(t); }
  int getId() const { return id_; }
  void setId(int id) { id_ = id; }

 protected:
  explicit JtkTopology(int id) : id_(id) {}
  int id_;
};

// Non-rational or rational B-spline data shared by curves and surfaces.
struct JtkNurbsData {
  int degree[2] = {0, 0};
  int n_poles[2] = {0, 0};
  std::vector<double> knots[2];
  std::vector<double> poles;  // dimension values per pole
  int dimension = 0;          // 3 (x, y, z or u, v, w) or 4 (homogeneous x w, y w, z w, w)
};

class JtkCurve : public JtkEntity {
 public:
  bool isOfType(int t) const override { return t == JtkCURVE || JtkEntity::isOfType(t); }
  int getDegree() const { return data_.degree[0]; }
  int numControlPoints() const { return data_.n_poles[0]; }
  // Knots: n_poles + degree + 1 values, non-decreasing. Returns 1, or 0 on a bad vector.
  int setKnots(const double* knots, int n_knots);
  // Control points: n_poles points of `dimension` (2 to 4) values. Returns 1, or 0 on bad input.
  int setControlPoints(const double* points, int n_points, int dimension);
  const JtkNurbsData& data() const { return data_; }

 protected:
  JtkCurve(int degree, int n_poles) { data_.degree[0] = degree; data_.n_poles[0] = n_poles; }
  JtkNurbsData data_;
};

class JtkXYZCurve : public JtkCurve {
 public:
  static const int classTypeID = JtkXYZCURVE;
  int typeID() const override { return JtkXYZCURVE; }
  bool isOfType(int t) const override { return t == JtkXYZCURVE || JtkCurve::isOfType(t); }
  // Form code: 0 generic, 1 line, 2 arc, 3 ellipse, 4 parabola, 5 hyperbola, 8 degenerate edge.
  void setForm(int form) { form_ = form; }
  int getForm() const { return form_; }

 private:
  friend class JtkEntityFactory;
  using JtkCurve::JtkCurve;
  int form_ = 0;
};

class JtkUVCurve : public JtkCurve {
 public:
  static const int classTypeID = JtkUVCURVE;
  int typeID() const override { return JtkUVCURVE; }
  bool isOfType(int t) const override { return t == JtkUVCURVE || JtkCurve::isOfType(t); }

 private:
  friend class JtkEntityFactory;
  using JtkCurve::JtkCurve;
};

class JtkNURBSSurface : public JtkEntity {
 public:
  static const int classTypeID = JtkNURBSSURFACE;
  int typeID() const override { return JtkNURBSSURFACE; }
  // u knots (n_u_poles + u_degree + 1) and v knots. Returns 1, or 0 on a bad vector.
  int setKnots(const double* u_knots, int n_u_knots, const double* v_knots, int n_v_knots);
  // Control points with the v index outer and u inner; dimension 3 or 4 (homogeneous).
  int setControlPoints(const double* points, int n_points, int dimension);
  const JtkNurbsData& data() const { return data_; }

 private:
  friend class JtkEntityFactory;
  JtkNURBSSurface(int u_degree, int v_degree, int n_u_poles, int n_v_poles);
  JtkNurbsData data_;
};

class JtkEdge : public JtkTopology {
 public:
  static const int classTypeID = JtkEDGE;
  int typeID() const override { return JtkEDGE; }
  ~JtkEdge() override;
  void setCurve(JtkXYZCurve* curve);
  JtkXYZCurve* getCurve() const { return curve_; }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkXYZCurve* curve_ = nullptr;
};

class JtkCoedge : public JtkTopology {
 public:
  static const int classTypeID = JtkCOEDGE;
  int typeID() const override { return JtkCOEDGE; }
  ~JtkCoedge() override;
  void setSense(int sense) { sense_ = sense; }
  int getSense() const { return sense_; }
  void setEdge(JtkEdge* edge);
  JtkEdge* getEdge() const { return edge_; }
  void setUVCurve(JtkUVCurve* curve);
  JtkUVCurve* getUVCurve() const { return uv_curve_; }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  int sense_ = 1;
  JtkEdge* edge_ = nullptr;
  JtkUVCurve* uv_curve_ = nullptr;
};

// Owner lists: the owner takes a reference on add and drops it when it dies.
template <class T>
class JtkOwnedList {
 public:
  ~JtkOwnedList() { for (T* t : items_) jtk_drop(t); }
  int add(T* item, const char* who) {
    if (!item) {
      jtk_report_error("%s: null entity", who);
      return 0;
    }
    item->ref();
    items_.push_back(item);
    return 1;
  }
  int size() const { return (int)items_.size(); }
  T* at(int i) const { return (i >= 0 && i < size()) ? items_[i] : nullptr; }
  const std::vector<T*>& items() const { return items_; }

 private:
  std::vector<T*> items_;
};

class JtkLoop : public JtkTopology {
 public:
  static const int classTypeID = JtkLOOP;
  int typeID() const override { return JtkLOOP; }
  int addCoedge(JtkCoedge* coedge) { return coedges_.add(coedge, "JtkLoop::addCoedge"); }
  int numCoedges() const { return coedges_.size(); }
  JtkCoedge* getCoedge(int i) const { return coedges_.at(i); }
  // Loop kind: 1 outer (the face's first loop), 2 inner.
  void setLoopType(int kind) { kind_ = kind; }
  int getLoopType() const { return kind_; }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkOwnedList<JtkCoedge> coedges_;
  int kind_ = 0;
};

class JtkFace : public JtkTopology {
 public:
  static const int classTypeID = JtkFACE;
  int typeID() const override { return JtkFACE; }
  ~JtkFace() override;
  void setSurface(JtkNURBSSurface* surface);
  JtkNURBSSurface* getSurface() const { return surface_; }
  // Flips the face's normal against its surface's.
  void reverse() { reversed_ = !reversed_; }
  bool isReversed() const { return reversed_; }
  int addLoop(JtkLoop* loop) { return loops_.add(loop, "JtkFace::addLoop"); }
  int numLoops() const { return loops_.size(); }
  JtkLoop* getLoop(int i) const { return loops_.at(i); }
  void setMaterial(JtkMaterial* material);
  JtkMaterial* getMaterial() const { return material_; }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkNURBSSurface* surface_ = nullptr;
  bool reversed_ = false;
  JtkOwnedList<JtkLoop> loops_;
  JtkMaterial* material_ = nullptr;
};

class JtkShell : public JtkTopology {
 public:
  static const int classTypeID = JtkSHELL;
  int typeID() const override { return JtkSHELL; }
  int addFace(JtkFace* face) { return faces_.add(face, "JtkShell::addFace"); }
  int numFaces() const { return faces_.size(); }
  JtkFace* getFace(int i) const { return faces_.at(i); }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkOwnedList<JtkFace> faces_;
};

class JtkRegion : public JtkTopology {
 public:
  static const int classTypeID = JtkREGION;
  int typeID() const override { return JtkREGION; }
  int addShell(JtkShell* shell) { return shells_.add(shell, "JtkRegion::addShell"); }
  int numShells() const { return shells_.size(); }
  JtkShell* getShell(int i) const { return shells_.at(i); }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkOwnedList<JtkShell> shells_;
};

class JtkWire : public JtkTopology {
 public:
  static const int classTypeID = JtkWIRE;
  int typeID() const override { return JtkWIRE; }
  ~JtkWire() override;
  int addCurve(JtkXYZCurve* curve) { return curves_.add(curve, "JtkWire::addCurve"); }
  int numCurves() const { return curves_.size(); }
  JtkXYZCurve* getCurve(int i) const { return curves_.at(i); }
  void setMaterial(JtkMaterial* material);
  JtkMaterial* getMaterial() const { return material_; }
  // Line pattern 0-6, width class 0-4, width.
  void setLineStyle(int pattern, int width_class, float width) {
    pattern_ = pattern;
    width_class_ = width_class;
    width_ = width;
  }
  int getLinePattern() const { return pattern_; }
  int getLineWidthClass() const { return width_class_; }
  float getLineWidth() const { return width_; }

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkOwnedList<JtkXYZCurve> curves_;
  JtkMaterial* material_ = nullptr;
  int pattern_ = 0, width_class_ = 0;
  float width_ = 2.0f;
};

class JtkBrep : public JtkTopology {
 public:
  static const int classTypeID = JtkBREP;
  int typeID() const override { return JtkBREP; }
  int addRegion(JtkRegion* region) { return regions_.add(region, "JtkBrep::addRegion"); }
  int numRegions() const { return regions_.size(); }
  JtkRegion* getRegion(int i) const { return regions_.at(i); }
  int addWire(JtkWire* wire) { return wires_.add(wire, "JtkBrep::addWire"); }
  int numWires() const { return wires_.size(); }
  JtkWire* getWire(int i) const { return wires_.at(i); }
  // Number of entities of one type held in the container (regions, shells, faces, loops,
  // coedges, edges, wires).
  int numEntities(int type_id) const;

 private:
  friend class JtkEntityFactory;
  using JtkTopology::JtkTopology;
  JtkOwnedList<JtkRegion> regions_;
  JtkOwnedList<JtkWire> wires_;
};
