// PMI entity base, call recording, and scene-graph references.
#include "platform/jtk/jtk_pmi.h"

#include "platform/jtk/jtk_hierarchy.h"

// Stores PMI setter calls in the order they arrive and holds the references that PMI objects take
// on their children. Setters append to calls_ through record or recordArray, and findCall reads
// the newest entry of a name back. Adopted children and links are referenced when added and
// dropped in the destructors.
JtkPMIEntity::~JtkPMIEntity() {
  for (JtkEntity* e : owned_) jtk_drop(e);
}

int JtkPMIEntity::setId(int id, int vis) {
  id_ = id;
  return record("setId", {(double)id}, vis);
}

int JtkPMIEntity::setName(const JtkString& name, int vis) {
  name_ = name;
  return record("setName", {}, vis, {name.str()});
}

int JtkPMIEntity::record(const char* op, std::initializer_list<double> numbers, int vis,
                         std::initializer_list<std::string> texts) {
  JtkPMICall call;
  call.op = op;
  call.numbers = numbers;
  call.texts = texts;
  call.vis = vis;
  calls_.push_back(std::move(call));
  return 1;
}

int JtkPMIEntity::recordArray(const char* op, const double* values, int n, int vis) {
  // Null with n = 0 is recorded as a call without numbers. The colour macros pass null with n = 1
  // to end up in this error.
  if (!values && n > 0) {
    jtk_report_error("PMI %s: null values", op);
    return 0;
  }
  JtkPMICall call;
  call.op = op;
  if (n > 0) call.numbers.assign(values, values + n);
  call.vis = vis;
  calls_.push_back(std::move(call));
  return 1;
}

const JtkPMICall* JtkPMIEntity::findCall(const char* op) const {
  // Searches backwards so that a repeated setter yields its latest value. The result points into
  // calls_, so recording another call can invalidate it.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->op == op) return &*it;
  return nullptr;
}

int JtkPMIEntity::addAttrProperty(const JtkString& key, const JtkString& value, int flag) {
  properties_.push_back({key.str(), value.str(), flag});
  return 1;
}

int JtkPMIEntity::getAttrProperty(int i, JtkString& key, JtkString& value, int& type) const {
  if (i < 0 || i >= numProperties()) {
    jtk_report_error("getAttrProperty: index %d outside 0..%d", i, numProperties() - 1);
    return 0;
  }
  key = JtkString(properties_[i].key);
  value = JtkString(properties_[i].value);
  type = properties_[i].flag;
  return 1;
}

int JtkPMIEntity::adopt(JtkEntity* child) {
  if (!child) return 0;
  child->ref();
  owned_.push_back(child);
  return 1;
}

JtkReferenceLink::~JtkReferenceLink() { jtk_drop(node_); }

void JtkReferenceLink::setNode(JtkHierarchy* node) {
  // Takes the new node before dropping the old one, so that setting the same node again cannot
  // release it in between.
  jtk_take(node);
  jtk_drop(node_);
  node_ = node;
}

JtkReference::~JtkReference() {
  for (JtkReferenceLink* l : links_) jtk_drop(l);
}

JtkReferenceLink* JtkReference::addLink() {
  JtkReferenceLink* link = new JtkReferenceLink();
  link->ref();
  links_.push_back(link);
  return link;
}

JtkString JtkReference::getPath() const {
  if (!path_.isEmpty()) return path_;
  std::string path;
  for (JtkReferenceLink* l : links_) {
    // A link without a node adds no name but keeps its separator: A, no node, B gives "A//B".
    if (!path.empty()) path += "/";
    if (l->getNode()) path += l->getNode()->getName().str();
  }
  return JtkString(path);
}
