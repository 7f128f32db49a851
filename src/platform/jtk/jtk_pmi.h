// PMI of the JT toolkit stand-in: the PMI entity base that every PMI class shares, references
// between PMI and the scene graph, and the PMI type ids. Every setter records its call (name,
// numbers, texts, visibility flag) in order, so that the model keeps everything the writers
// said; the exporter writes what the JT PMI segment can hold (jt_pmi_segment.h).
#pragma once

#include "platform/jtk/jtk_attrib.h"

// PMI type ids as createPMI takes them.
enum JtkPMITypeID {
  JtkPMI_GENERIC = 117,
  JtkPMI_GLYPH = 123,
  JtkPMI_DIMENSION = 124,
  JtkPMI_SURFACE_FINISH = 126,
  JtkPMI_FEATURE_CONTROL_FRAME = 127,
  JtkPMI_DATUM_FEATURE_SYMBOL = 128,
  JtkPMI_DATUM_TARGET = 129,
  JtkPMI_SPOT_WELD = 130,
  JtkPMI_LINE_WELD = 131,
  JtkPMI_NOTE = 136,
  JtkPMI_ORDINATE = 142,
  JtkPMI_MODEL_VIEW = 148,
  JtkPMI_DESIGN_GROUP = 151,
  JtkPMI_VIEW_SET = 152,
  JtkPMI_REFERENCE_POINT = 154,
  JtkPMI_COORDINATE_SYSTEM = 157,
  JtkPMI_RESTRICTED_AREA = 158,
  JtkPMI_SECTION = 159,
};

// One recorded call.
struct JtkPMICall {
  std::string op;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  int vis = 1;
};

class JtkPMIEntity : public JtkEntity {
 public:
  static const int classTypeID = JtkPMIENTITY;
  int typeID() const override { return JtkPMIENTITY; }
  bool isOfType(int t) const override { return t == JtkPMIENTITY || t == pmi_type_ || JtkEntity::isOfType(t); }
  ~JtkPMIEntity() override;

  int getPMIType() const { return pmi_type_; }
  int setId(int id, int vis = 1);
  int getId() const { return id_; }
  int setName(const JtkString& name, int vis = 1);
  JtkString getName() const { return name_; }
  // CAD type of the entity when used as a reference target (the PMI type id).
  int getCadType() const { return pmi_type_; }
  // Self check; 1 when the entity holds what its type needs (a name or any recorded call).
  int validate() const { return calls_.empty() && name_.isEmpty() ? 0 : 1; }

  // Generic recorder behind every typed setter. Returns 1.
  int record(const char* op, std::initializer_list<double> numbers, int vis = 1,
             std::initializer_list<std::string> texts = {});
  int recordArray(const char* op, const double* values, int n, int vis = 1);
  const std::vector<JtkPMICall>& calls() const { return calls_; }
  // Last recorded call of that name, or null.
  const JtkPMICall* findCall(const char* op) const;

  // Attribute properties (key, value, flag) of generic PMI entities and model views.
  int addAttrProperty(const JtkString& key, const JtkString& value, int flag = 0);
  int numProperties() const { return (int)properties_.size(); }
  // Reads property i: key, value, and its flag as type. 1 on success.
  int getAttrProperty(int i, JtkString& key, JtkString& value, int& type) const;

  // Sub-objects that some PMI calls hand out (texts, outlines, leaders); owned by this entity.
  int adopt(JtkEntity* child);
  int numOwned() const { return (int)owned_.size(); }
  JtkEntity* getOwned(int i) const { return i >= 0 && i < numOwned() ? owned_[i] : nullptr; }

 protected:
  friend class JtkEntityFactory;
  explicit JtkPMIEntity(int pmi_type) : pmi_type_(pmi_type) {}
  int pmi_type_;
  int id_ = 0;
  JtkString name_;
  std::vector<JtkPMICall> calls_;
  struct Prop {
    std::string key, value;
    int flag;
  };
  std::vector<Prop> properties_;
  std::vector<JtkEntity*> owned_;
};

// A link in a reference path: one scene-graph node.
class JtkReferenceLink : public JtkEntity {
 public:
  int typeID() const override { return JtkREFERENCELINK; }
  ~JtkReferenceLink() override;
  // The link takes a reference on the node.
  void setNode(class JtkHierarchy* node);
  JtkHierarchy* getNode() const { return node_; }

 private:
  friend class JtkReference;
  JtkReferenceLink() = default;
  JtkHierarchy* node_ = nullptr;
};

// A reference into the scene graph by path (a list of links, and a path text).
class JtkReference : public JtkEntity {
 public:
  int typeID() const override { return JtkREFERENCE; }
  bool isOfType(int t) const override { return t == JtkREFERENCE || JtkEntity::isOfType(t); }
  ~JtkReference() override;
  // Appends a link (owned by the reference) and returns it.
  JtkReferenceLink* addLink();
  int numLinks() const { return (int)links_.size(); }
  JtkReferenceLink* getLink(int i) const { return (i >= 0 && i < numLinks()) ? links_[i] : nullptr; }
  void setPath(const JtkString& path) { path_ = path; }
  // The path text; without one set, the link node names joined by "/".
  JtkString getPath() const;

 protected:
  friend class JtkEntityFactory;
  JtkReference() = default;

 private:
  std::vector<JtkReferenceLink*> links_;
  JtkString path_;
};

// A reference to a PMI or CAD entity: its id and type (40, 48, 49, 50, 52, 55, 31, 98, ...).
class JtkPMIReference : public JtkReference {
 public:
  int typeID() const override { return JtkPMIREFERENCE; }
  bool isOfType(int t) const override { return t == JtkPMIREFERENCE || JtkReference::isOfType(t); }
  JtkPMIReference() = default;  // also made directly by callers, then released with unref
  void setEntityId(int id) { entity_id_ = id; }
  int getEntityId() const { return entity_id_; }
  void setEntityType(int type) { entity_type_ = type; }
  int getEntityType() const { return entity_type_; }

 private:
  int entity_id_ = 0, entity_type_ = 0;
};
