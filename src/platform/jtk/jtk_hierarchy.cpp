// Scene-graph nodes: children with cycle refusal, attributes, part content and instances.
#include "platform/jtk/jtk_hierarchy.h"

#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "platform/jtk/jtk_pmi.h"

// These spellings serve reading as well as writing: units_code in the importer compares a file's
// measurement-units text with them exactly, so a changed spelling would make "Meters" come back as
// unknown units.
const char* jtk_units_name(int units) {
  switch (units) {
    case JtkMILLIMETERS: return "Millimeters";
    case JtkCENTIMETERS: return "Centimeters";
    case JtkMETERS: return "Meters";
    case JtkINCHES: return "Inches";
    case JtkFEET: return "Feet";
    case JtkYARDS: return "Yards";
    default: return "Unknown";
  }
}

static int g_node_serial = 0;

// The counter is raised before use, so the first node gets serial 1. Instances draw from the same
// counter as assemblies and parts.
JtkHierarchy::JtkHierarchy(const JtkString& name, int id) : name_(name), id_(id), serial_(++g_node_serial) {}

// Only this node's references are given up; a child that also sits under another parent, or is
// placed by an instance, lives on through theirs.
JtkHierarchy::~JtkHierarchy() {
  for (JtkHierarchy* c : children_) jtk_drop(c);
  for (JtkProperty* p : properties_) jtk_drop(p);
  jtk_drop(transform_);
  jtk_drop(material_);
  jtk_drop(override_);
}

void JtkHierarchy::setOverrideMaterial(JtkMaterial* material) {
  // The new reference is taken before the old one is dropped. In the other order, setting the
  // material already held could delete it when this node has the last reference. Null clears the
  // override.
  jtk_take(material);
  jtk_drop(override_);
  override_ = material;
}

// A refused name leaves the earlier one in place.
int JtkHierarchy::setJtFileName(const JtkString& file_name) {
  if (file_name.isEmpty() || !file_name.isUTF8Encoded()) {
    jtk_report_error("setJtFileName: %s file name refused for node [%s]", file_name.isEmpty() ? "empty" : "non-UTF-8",
                     name_.getString());
    return 0;
  }
  jt_file_name_ = file_name;
  return 1;
}

JtkHierarchy* JtkHierarchy::getChild(int i) const {
  return (i >= 0 && i < numChildren()) ? children_[i] : nullptr;
}

// Depth-first search down the children and, for an instance, through the node it places, since an
// instance has no children of its own. The recursion ends because addChild refuses cycles and an
// instance's original is fixed at construction.
bool JtkHierarchy::reaches(const JtkHierarchy* node) const {
  if (node == this) return true;
  if (isOfType(JtkINSTANCE)) {
    const JtkHierarchy* o = static_cast<const JtkInstance*>(this)->original();
    if (o && o->reaches(node)) return true;
  }
  for (JtkHierarchy* c : children_)
    if (c->reaches(node)) return true;
  return false;
}

int JtkHierarchy::addChild(JtkHierarchy* child) {
  if (!child) {
    jtk_report_error("addChild: null child for node [%s]", name_.getString());
    return 0;
  }
  // Adding a node that already reaches this one would make the graph cyclic.
  if (child->reaches(this)) {
    jtk_report_error("addChild: node [%s] under [%s] would close a cycle", child->getName().getString(),
                     name_.getString());
    return 0;
  }
  // The same child may be added twice: it is then listed twice with one reference for each entry,
  // which the destructor's loop matches with one drop each.
  child->ref();
  children_.push_back(child);
  // The first parent stays recorded when further ones take the node. The pointer up holds no
  // reference, because counted pointers in both directions would keep parent and child alive
  // forever.
  if (!child->parent_) child->parent_ = this;
  return 1;
}

// Transform and material are single slots where the new one replaces the old, while properties
// pile up without a check for equal keys. A refused type gets no reference, so it stays with the
// caller.
int JtkHierarchy::addAttrib(JtkAttrib* attrib) {
  if (!attrib) {
    jtk_report_error("addAttrib: null attribute for node [%s]", name_.getString());
    return 0;
  }
  if (attrib->isOfType(JtkTRANSFORM)) return setTransform(static_cast<JtkTransform*>(attrib));
  if (attrib->isOfType(JtkMATERIAL)) {
    attrib->ref();
    jtk_drop(material_);
    material_ = static_cast<JtkMaterial*>(attrib);
    return 1;
  }
  if (attrib->isOfType(JtkPROPERTY)) {
    attrib->ref();
    properties_.push_back(static_cast<JtkProperty*>(attrib));
    return 1;
  }
  jtk_report_error("addAttrib: attribute type %d cannot be attached to node [%s]", attrib->typeID(),
                   name_.getString());
  return 0;
}

int JtkHierarchy::setTransform(JtkTransform* transform) {
  jtk_take(transform);
  jtk_drop(transform_);
  transform_ = transform;
  return 1;
}

JtkProperty* JtkHierarchy::getProperty(int i) const {
  return (i >= 0 && i < numProperties()) ? properties_[i] : nullptr;
}

int JtkHierarchy::addProperty(const JtkString& key, const JtkString& value) {
  // An empty key gives no property, and the call then returns 0.
  JtkProperty* p = JtkEntityFactory::createProperty(key, value, 0, 1);
  return p ? addAttrib(p) : 0;
}

int JtkHierarchy::addAssociation(int kind, JtkPMIReference* source, JtkPMIReference* target) {
  if (!source || !target) {
    jtk_report_error("addAssociation: null reference on node [%s]", name_.getString());
    return 0;
  }
  // Only ids, types and path texts are copied, so the record does not depend on the references'
  // lifetime. The values must follow the field order of JtkAssociationRecord: id and type are both
  // int, and a swap would compile unnoticed.
  associations_.push_back({kind, source->getEntityId(), source->getEntityType(), target->getEntityId(),
                           target->getEntityType(), source->getPath().str(), target->getPath().str()});
  return 1;
}

// Code 0 (unknown) is a valid setting. A code outside the list, such as 4, is refused and the node
// keeps its units, millimetres unless set before.
int JtkUnitHierarchy::setUnits(int units) {
  switch (units) {
    case JtkUNKNOWN_UNITS: case JtkMILLIMETERS: case JtkCENTIMETERS: case JtkMETERS:
    case JtkINCHES: case JtkFEET: case JtkYARDS:
      units_ = units;
      return 1;
  }
  jtk_report_error("setUnits: unknown unit code %d for node [%s]", units, getName().getString());
  return 0;
}

// Releases what only parts hold; the base destructors run afterwards and release PMI, children and
// attributes.
JtkPart::~JtkPart() {
  jtk_drop(brep_);
  for (auto& lod : lods_)
    for (JtkShape* s : lod) jtk_drop(s);
  for (JtkTessAssociation* a : associations_) jtk_drop(a);
  for (JtkBrep* b : xt_topology_) jtk_drop(b);
}

int JtkPart::setBrep(JtkBrep* brep) {
  jtk_take(brep);
  jtk_drop(brep_);
  brep_ = brep;
  return 1;
}

int JtkPart::addPolyShape(JtkShape* shape, int lod) {
  if (!shape || lod < 0 || lod > 9) {
    jtk_report_error("addPolyShape: %s for part [%s]", shape ? "level of detail outside 0..9" : "null shape",
                     getName().getString());
    return 0;
  }
  // Levels may arrive in any order: a first shape at level 3 makes four levels, with 0 to 2 left
  // empty, so numLODs() returns 4.
  if ((int)lods_.size() <= lod) lods_.resize(lod + 1);
  shape->ref();
  lods_[lod].push_back(shape);
  return 1;
}

// Returning 0 for a level out of range also protects getPolyShape, whose index test then fails
// before lods_ is touched.
int JtkPart::numPolyShapes(int lod) const { return (lod >= 0 && lod < numLODs()) ? (int)lods_[lod].size() : 0; }

JtkShape* JtkPart::getPolyShape(int lod, int i) const {
  return (i >= 0 && i < numPolyShapes(lod)) ? lods_[lod][i] : nullptr;
}

int JtkPart::numEntities(int type_id) const {
  int n = 0;
  for (int i = 0; i < numPolyShapes(0); ++i)
    if (lods_[0][i]->isOfType(type_id)) ++n;
  if (brep_) n += brep_->numEntities(type_id);
  return n;
}

// Replaces the first body only and keeps the others: tags {12, 15} become {20, 15} after
// setXTBody(20). Tag 0 has to be refused because getXTBody returns 0 for "no such body".
int JtkPart::setXTBody(int body_tag) {
  if (body_tag <= 0) {
    jtk_report_error("setXTBody: invalid body tag %d on part [%s]", body_tag, getName().getString());
    return 0;
  }
  if (xt_bodies_.empty()) xt_bodies_.push_back(body_tag);
  else xt_bodies_[0] = body_tag;
  return 1;
}

int JtkPart::addXTBody(int body_tag) {
  if (body_tag <= 0) {
    jtk_report_error("addXTBody: invalid body tag %d on part [%s]", body_tag, getName().getString());
    return 0;
  }
  xt_bodies_.push_back(body_tag);
  return 1;
}

int JtkPart::prepareXTBodiesForEdit() { return xt_bodies_.empty() ? 0 : 1; }

JtkBrep* JtkPart::getXTBodyTopology(int i, int* error) {
  int dummy = 0;
  // With a local to point at, the code below can write *error without testing for null each time.
  if (!error) error = &dummy;
  *error = 0;
  if (i < 0 || i >= numXTBodies()) {
    *error = 1;
    jtk_report_error("getXTBodyTopology: body %d outside 0..%d on part [%s]", i, numXTBodies() - 1,
                     getName().getString());
    return nullptr;
  }
  const JtkKernelHooks& hooks = jtk_kernel_hooks();
  if (!hooks.xt_body_topology) {
    *error = 2;
    jtk_report_error("getXTBodyTopology: no solid kernel to read body %d", xt_bodies_[i]);
    return nullptr;
  }
  // The hook receives the same error pointer, so its own code reaches the caller; 1 (bad index)
  // and 2 (no hook) are set here. Each successful call appends another entry to xt_topology_, also
  // for a body asked for before.
  JtkBrep* brep = hooks.xt_body_topology(xt_bodies_[i], error, hooks.context);
  if (brep) {
    brep->ref();  // kept with the part so that face materials set through it stay alive
    xt_topology_.push_back(brep);
  }
  return brep;
}

JtkUnitHierarchy::~JtkUnitHierarchy() {
  for (JtkPMIEntity* p : pmi_) jtk_drop(p);
}

int JtkUnitHierarchy::addPMI(JtkPMIEntity* pmi) {
  if (!pmi) {
    jtk_report_error("addPMI: null PMI entity on node [%s]", getName().getString());
    return 0;
  }
  pmi->ref();
  pmi_.push_back(pmi);
  return 1;
}

int JtkUnitHierarchy::numPMI(int type_id) const {
  if (type_id == 0 || type_id == JtkPMI_GENERIC) return (int)pmi_.size();
  int n = 0;
  for (JtkPMIEntity* p : pmi_)
    if (p->getPMIType() == type_id) ++n;
  return n;
}

// Uses the same type filter as numPMI, so valid indexes run from 0 to numPMI(type_id) - 1. With
// types 124, 130, 124, getPMI(1, 124) returns the third entity, as k advances on matches only.
JtkPMIEntity* JtkUnitHierarchy::getPMI(int i, int type_id) const {
  int k = 0;
  for (JtkPMIEntity* p : pmi_) {
    if (type_id != 0 && type_id != JtkPMI_GENERIC && p->getPMIType() != type_id) continue;
    if (k++ == i) return p;
  }
  return nullptr;
}

int JtkPart::addTessAssociation(JtkTessAssociation* association) {
  if (!association) return 0;
  association->ref();
  associations_.push_back(association);
  return 1;
}

// Name and id are copied at construction, so renaming the original later does not rename the
// instance. The instance holds a reference to its original.
JtkInstance::JtkInstance(JtkHierarchy* original)
    : JtkHierarchy(original ? original->getName() : JtkString(), original ? original->getId() : 0),
      original_(original) {
  jtk_take(original_);
}

JtkInstance::~JtkInstance() { jtk_drop(original_); }

int JtkInstance::addChild(JtkHierarchy*) {
  jtk_report_error("addChild: an instance [%s] takes no children", getName().getString());
  return 0;
}
