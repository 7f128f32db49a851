// Scene-graph nodes of the JT toolkit stand-in: assemblies, parts and instances. A node owns its
// children, attributes and content by reference; the graph is a DAG (a node may sit under several
// parents, an instance places a shared node), and an add that would close a cycle is refused.
#pragma once

#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_shape.h"

class JtkPMIEntity;
class JtkTessAssociation;

// JT unit codes.
enum JtkUnits {
  JtkUNKNOWN_UNITS = 0,
  JtkMILLIMETERS = 2,
  JtkCENTIMETERS = 3,
  JtkMETERS = 5,
  JtkINCHES = 7,
  JtkFEET = 8,
  JtkYARDS = 9,
};
// Unit name as the file's measurement-units property spells it ("Millimeters", ...).
const char* jtk_units_name(int units);

// A copied association between two PMI references (entity id, type and path of each end).
struct JtkAssociationRecord {
  int kind;
  int source_id, source_type, target_id, target_type;
  std::string source_path, target_path;
};

class JtkHierarchy : public JtkEntity {
 public:
  static const int classTypeID = JtkHIERARCHY;
  bool isOfType(int t) const override { return t == JtkHIERARCHY || JtkEntity::isOfType(t); }
  ~JtkHierarchy() override;

  JtkString getName() const { return name_; }
  void setName(const JtkString& name) { name_ = name; }
  int getId() const { return id_; }
  void setId(int id) { id_ = id; }
  // A toolkit-assigned serial number, unique among the nodes made since the toolkit started.
  int getUniqueId() const { return serial_; }

  // JT file name for the node's own file (relative to the output directory, or absolute).
  // Returns 1 when accepted; 0 for an empty name or one that is not UTF-8.
  int setJtFileName(const JtkString& file_name);
  JtkString getJtFileName() const { return jt_file_name_; }

  // The first parent that took this node as a child (null at the root).
  JtkHierarchy* getParent() const { return parent_; }
  int numChildren() const { return (int)children_.size(); }
  JtkHierarchy* getChild(int i) const;
  // Adds a child (assemblies, and parts holding sub-parts). Refused (0) for a null, the node
  // itself, an instance or node that would close a cycle, or a node type that takes no children.
  virtual int addChild(JtkHierarchy* child);

  // Attaches an attribute: a transform replaces the placement, a material the node's material,
  // a property is appended. The node takes a reference. 1 on success.
  int addAttrib(JtkAttrib* attrib);
  // Placement of the node under its parent (null: identity). The node takes a reference.
  int setTransform(JtkTransform* transform);
  JtkTransform* getTransform() const { return transform_; }
  JtkMaterial* getMaterial() const { return material_; }
  // A material bound to this node as an override (JtkMaterial::bindOverride); it wins over the
  // node's own material when written.
  JtkMaterial* getOverrideMaterial() const { return override_; }
  void setOverrideMaterial(JtkMaterial* material);
  int numProperties() const { return (int)properties_.size(); }
  JtkProperty* getProperty(int i) const;
  // Adds a text property made on the spot (key and value as given). 1 on success.
  int addProperty(const JtkString& key, const JtkString& value);

  // Hierarchy flag (1 marks a node that reference sets point at).
  void setHierarchyFlag(int flag) { hierarchy_flag_ = flag; }
  int getHierarchyFlag() const { return hierarchy_flag_; }
  // Layers the node is on (numbers), in the order added.
  const std::vector<int>& layers() const { return layers_; }
  void addLayer(int layer) { layers_.push_back(layer); }

  // Association of two PMI references through this node (kind 10 entity/instance, 11 leader,
  // 99 instance to view, 100 part instance to model view). 1 on success.
  int addAssociation(int kind, class JtkPMIReference* source, class JtkPMIReference* target);
  // The references are copied (callers may destroy theirs right after the call).
  int numAssociations() const { return (int)associations_.size(); }
  // A PMI link (type 14 joins a selection set to its items), kept as an association.
  int addPMILink(int type, JtkPMIReference* from, JtkPMIReference* to) { return addAssociation(type, from, to); }
  const JtkAssociationRecord& getAssociation(int i) const { return associations_[i]; }

  // True when `node` is this node or lies below it (children and placed originals).
  bool reaches(const JtkHierarchy* node) const;

 protected:
  JtkHierarchy(const JtkString& name, int id);
  std::vector<JtkHierarchy*> children_;

 private:
  friend class JtkEntityFactory;
  JtkString name_, jt_file_name_;
  int id_ = 0, serial_ = 0, hierarchy_flag_ = 0;
  JtkHierarchy* parent_ = nullptr;
  JtkTransform* transform_ = nullptr;
  JtkMaterial* material_ = nullptr;
  JtkMaterial* override_ = nullptr;
  std::vector<JtkProperty*> properties_;
  std::vector<int> layers_;
  std::vector<struct JtkAssociationRecord> associations_;
};

// Mass properties a node carries (kept and written with the part's metadata).
struct JtkMassProperties {
  int mass_units = 0;  // 4 kilograms, 6 pounds
  bool has_volume = false, has_area = false, has_mass = false, has_density = false, has_cog = false;
  double volume = 0, area = 0, mass = 0, density = 0, cog[3] = {0, 0, 0};
};

// Nodes with a length unit: assemblies and parts.
class JtkUnitHierarchy : public JtkHierarchy {
 public:
  static const int classTypeID = JtkUNITHIERARCHY;
  bool isOfType(int t) const override { return t == JtkUNITHIERARCHY || JtkHierarchy::isOfType(t); }
  // Unit code (2 mm, 3 cm, 5 m, 7 in, 8 ft, 9 yd, 0 unknown). 0 for an unknown code.
  int setUnits(int units);
  int getUnits() const { return units_; }
  // Mass properties.
  void setMassUnits(int code) { mass_.mass_units = code; }
  void setVolume(double v) { mass_.volume = v; mass_.has_volume = true; }
  void setSurfaceArea(double a) { mass_.area = a; mass_.has_area = true; }
  void setMass(double m) { mass_.mass = m; mass_.has_mass = true; }
  void setDensity(double d) { mass_.density = d; mass_.has_density = true; }
  void setCentreOfGravity(double x, double y, double z, int = 0) {
    mass_.cog[0] = x; mass_.cog[1] = y; mass_.cog[2] = z; mass_.has_cog = true;
  }
  const JtkMassProperties& massProperties() const { return mass_; }

  // PMI entities attached by createPMI(type, node): a part's, or an assembly's (model views
  // written into an assembly). The node takes a reference.
  int addPMI(JtkPMIEntity* pmi);
  int numPMI(int type_id = 0) const;  // 0 or the generic type 117: all
  JtkPMIEntity* getPMI(int i, int type_id = 0) const;
  ~JtkUnitHierarchy() override;

 protected:
  using JtkHierarchy::JtkHierarchy;
  int units_ = JtkMILLIMETERS;
  JtkMassProperties mass_;
  std::vector<JtkPMIEntity*> pmi_;
};

class JtkAssembly : public JtkUnitHierarchy {
 public:
  static const int classTypeID = JtkASSEMBLY;
  int typeID() const override { return JtkASSEMBLY; }
  bool isOfType(int t) const override { return t == JtkASSEMBLY || JtkUnitHierarchy::isOfType(t); }

 private:
  friend class JtkEntityFactory;
  using JtkUnitHierarchy::JtkUnitHierarchy;
};

class JtkPart : public JtkUnitHierarchy {
 public:
  static const int classTypeID = JtkPART;
  int typeID() const override { return JtkPART; }
  bool isOfType(int t) const override { return t == JtkPART || JtkUnitHierarchy::isOfType(t); }
  ~JtkPart() override;

  // The part's exact B-rep container (replaces any earlier one). The part takes a reference.
  int setBrep(JtkBrep* brep);
  JtkBrep* getBrep() const { return brep_; }

  // Tessellated shapes per level of detail (0 finest). 1 on success.
  int addPolyShape(JtkShape* shape, int lod = 0);
  int numPolyShapes(int lod = 0) const;
  JtkShape* getPolyShape(int lod, int i) const;
  int numLODs() const { return (int)lods_.size(); }
  // Shapes of a type at LOD 0 plus B-rep entities of that type (empty-part test).
  int numEntities(int type_id) const;

  // XT bodies (kernel body tags). The first is set, further ones added.
  int numXTBodies() const { return (int)xt_bodies_.size(); }
  int setXTBody(int body_tag);
  int addXTBody(int body_tag);
  int getXTBody(int i) const { return (i >= 0 && i < numXTBodies()) ? xt_bodies_[i] : 0; }
  const std::vector<int>& xtBodies() const { return xt_bodies_; }
  // Readies the XT bodies for editing (face materials). 1 on success, 0 without bodies.
  int prepareXTBodiesForEdit();
  // Topology of XT body i as a B-rep (regions, shells, faces with their entity ids), made by the
  // solid kernel's hook; null with *error set when no kernel hook can give it.
  JtkBrep* getXTBodyTopology(int i, int* error);
  // Every topology handed out by getXTBodyTopology, oldest first (their face materials colour
  // the bodies' meshes).
  const std::vector<JtkBrep*>& xtTopologies() const { return xt_topology_; }

  int addTessAssociation(JtkTessAssociation* association);
  int numTessAssociations() const { return (int)associations_.size(); }


 private:
  friend class JtkEntityFactory;
  using JtkUnitHierarchy::JtkUnitHierarchy;
  JtkBrep* brep_ = nullptr;
  std::vector<std::vector<JtkShape*>> lods_;
  std::vector<int> xt_bodies_;
  std::vector<JtkTessAssociation*> associations_;
  std::vector<JtkBrep*> xt_topology_;
};

// A placement of a shared node (assembly or part) with its own transform and name.
class JtkInstance : public JtkHierarchy {
 public:
  static const int classTypeID = JtkINSTANCE;
  int typeID() const override { return JtkINSTANCE; }
  bool isOfType(int t) const override { return t == JtkINSTANCE || JtkHierarchy::isOfType(t); }
  ~JtkInstance() override;
  JtkHierarchy* original() const { return original_; }
  int addChild(JtkHierarchy*) override;

 private:
  friend class JtkEntityFactory;
  JtkInstance(JtkHierarchy* original);
  JtkHierarchy* original_;
};
