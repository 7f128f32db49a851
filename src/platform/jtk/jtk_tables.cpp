// Entity lists, part tables, layers and reference sets.
#include "platform/jtk/jtk_tables.h"

#include <algorithm>

// Keeps the toolkit's collections as vectors of raw pointers whose references are counted by hand:
// one is taken when an object enters a vector and given back when it leaves or the collection
// ends. The managers create layers, filters and reference sets themselves and hold a reference on
// them, so callers receive borrowed pointers. Layer membership is kept as plain numbers instead,
// on the node for a layer's nodes and in the filter for its layers. Adding and creating calls
// report a null argument and return 0 or null.
JtkEntityList::~JtkEntityList() {
  for (JtkEntity* e : items_) jtk_drop(e);
}

int JtkEntityList::append(JtkEntity* entity) {
  if (!entity) {
    jtk_report_error("JtkEntityList::append: null entity");
    return 0;
  }
  entity->ref();
  // Duplicates are kept: an entity appended twice holds two references, and each removal gives
  // back one.
  items_.push_back(entity);
  return 1;
}

int JtkEntityList::removeLast() {
  if (items_.empty()) return 0;
  JtkEntity* last = items_.back();
  // Taken out of the list before the drop, so the list no longer holds the pointer when its
  // reference goes.
  items_.pop_back();
  jtk_drop(last);
  return 1;
}

JtkPartTable::~JtkPartTable() {
  for (JtkHierarchy* n : nodes_) jtk_drop(n);
}

int JtkPartTable::addNode(JtkHierarchy* node) {
  if (!node) {
    jtk_report_error("JtkPartTable::addNode: null node");
    return 0;
  }
  node->ref();
  nodes_.push_back(node);
  return 1;
}

JtkHierarchy* JtkPartTable::findNode(const JtkString& name) const {
  // A scan in insertion order, as names are neither indexed nor kept unique; a later node of equal
  // name is reached only through getNode().
  for (JtkHierarchy* n : nodes_)
    if (n->getName() == name) return n;
  return nullptr;
}

int JtkLayer::addNode(JtkHierarchy* node) {
  if (!node) {
    jtk_report_error("JtkLayer::addNode: null node");
    return 0;
  }
  const std::vector<int>& on = node->layers();
  // The layer has no node list of its own. A node already on this layer is left as it is and still
  // counts as success.
  if (std::find(on.begin(), on.end(), number_) == on.end()) node->addLayer(number_);
  return 1;
}

int JtkLayerFilter::addLayer(JtkLayer* layer) {
  if (!layer) {
    jtk_report_error("JtkLayerFilter::addLayer: null layer");
    return 0;
  }
  // Only the number is stored, so the filter holds no reference on the layer.
  if (std::find(layers_.begin(), layers_.end(), layer->getNumber()) == layers_.end())
    layers_.push_back(layer->getNumber());
  return 1;
}

JtkLayerManager::~JtkLayerManager() { clear(); }

void JtkLayerManager::clear() {
  for (JtkLayer* l : layers_) jtk_drop(l);
  for (JtkLayerFilter* f : filters_) jtk_drop(f);
  layers_.clear();
  filters_.clear();
  // The default is an unreferenced pointer, so it must not outlast the filters dropped above.
  default_filter_ = nullptr;
}

JtkLayerFilter* JtkLayerManager::getLayerFilter(JtkHierarchy* node, const JtkString& name) {
  if (!node) {
    jtk_report_error("getLayerFilter: null node for filter [%s]", name.getString());
    return nullptr;
  }
  for (JtkLayerFilter* f : filters_)
    if (f->getNode() == node && f->getName() == name) return f;
  JtkLayerFilter* f = new JtkLayerFilter(node, name);
  f->ref();
  filters_.push_back(f);
  return f;
}

JtkLayer* JtkLayerManager::createLayer(int number) {
  for (JtkLayer* l : layers_)
    if (l->getNumber() == number) return l;
  JtkLayer* l = new JtkLayer(number);
  l->ref();
  layers_.push_back(l);
  return l;
}

int JtkLayerManager::addLayerToFilter(JtkLayerFilter* filter, JtkLayer* layer) {
  if (!filter) {
    jtk_report_error("addLayerToFilter: null filter");
    return 0;
  }
  return filter->addLayer(layer);
}

int JtkLayerManager::setDefaultFilter(JtkLayerFilter* filter) {
  if (!filter) {
    jtk_report_error("setDefaultFilter: null filter");
    return 0;
  }
  default_filter_ = filter;
  return 1;
}

int JtkLayerManager::putOnLayer(JtkHierarchy* node, JtkLayer* layer) {
  if (!layer) {
    jtk_report_error("putOnLayer: null layer");
    return 0;
  }
  return layer->addNode(node);
}

std::vector<JtkLayerFilter*> JtkLayerManager::filtersOf(const JtkHierarchy* node) const {
  std::vector<JtkLayerFilter*> out;
  for (JtkLayerFilter* f : filters_)
    if (f->getNode() == node) out.push_back(f);
  return out;
}

JtkReferenceSet::~JtkReferenceSet() {
  // Gives back the reference the constructor took on the node, then those from addMember().
  jtk_drop(node_);
  for (JtkHierarchy* m : members_) jtk_drop(m);
}

int JtkReferenceSet::addMember(JtkHierarchy* member) {
  if (!member) {
    jtk_report_error("JtkReferenceSet::addMember: null member for set [%s]", name_.getString());
    return 0;
  }
  member->ref();
  members_.push_back(member);
  return 1;
}

JtkReferenceSetManager::~JtkReferenceSetManager() { clear(); }

void JtkReferenceSetManager::clear() {
  for (JtkReferenceSet* s : sets_) jtk_drop(s);
  sets_.clear();
}

JtkReferenceSet* JtkReferenceSetManager::createReferenceSet(JtkHierarchy* node, const JtkString& name) {
  if (!node) {
    jtk_report_error("createReferenceSet: null node for set [%s]", name.getString());
    return nullptr;
  }
  // Unlike getLayerFilter(), this does not look for an existing entry: the same node and name give
  // a second set.
  JtkReferenceSet* s = new JtkReferenceSet(node, name);
  s->ref();
  sets_.push_back(s);
  return s;
}

std::vector<JtkReferenceSet*> JtkReferenceSetManager::setsOf(const JtkHierarchy* node) const {
  std::vector<JtkReferenceSet*> out;
  for (JtkReferenceSet* s : sets_)
    if (s->getNode() == node) out.push_back(s);
  return out;
}
