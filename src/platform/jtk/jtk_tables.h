// Collections of the JT toolkit stand-in: entity lists, the part and entity tables, layers with
// their filters, and reference sets.
#pragma once

#include "platform/jtk/jtk_hierarchy.h"

// An ordered list of entities; it holds a reference on each.
class JtkEntityList : public JtkEntity {
 public:
  static const int classTypeID = JtkENTITYLIST;
  int typeID() const override { return JtkENTITYLIST; }
  ~JtkEntityList() override;
  int append(JtkEntity* entity);
  // Removes the last entity (no-op on an empty list). Returns 1 when one was removed.
  int removeLast();
  int count() const { return (int)items_.size(); }
  JtkEntity* at(int i) const { return (i >= 0 && i < count()) ? items_[i] : nullptr; }

 private:
  friend class JtkEntityFactory;
  explicit JtkEntityList(int capacity) { items_.reserve(capacity > 0 ? capacity : 0); }
  std::vector<JtkEntity*> items_;
};

// Nodes looked up by name (first added wins for equal names).
class JtkPartTable : public JtkEntity {
 public:
  int typeID() const override { return JtkPARTTABLE; }
  ~JtkPartTable() override;
  int addNode(JtkHierarchy* node);
  JtkHierarchy* findNode(const JtkString& name) const;
  int numNodes() const { return (int)nodes_.size(); }
  JtkHierarchy* getNode(int i) const { return (i >= 0 && i < numNodes()) ? nodes_[i] : nullptr; }

 protected:
  friend class JtkEntityFactory;
  JtkPartTable() = default;

 private:
  std::vector<JtkHierarchy*> nodes_;
};

class JtkEntityTable : public JtkPartTable {
 public:
  int typeID() const override { return JtkENTITYTABLE; }

 private:
  friend class JtkEntityFactory;
  JtkEntityTable() = default;
};

class JtkLayer : public JtkEntity {
 public:
  int typeID() const override { return JtkLAYER; }
  int getNumber() const { return number_; }
  // Puts a node on this layer (recorded on the node). 1 on success.
  int addNode(JtkHierarchy* node);

 private:
  friend class JtkLayerManager;
  explicit JtkLayer(int number) : number_(number) {}
  int number_;
};

class JtkLayerFilter : public JtkEntity {
 public:
  int typeID() const override { return JtkLAYERFILTER; }
  ~JtkLayerFilter() override { jtk_drop(node_); }
  JtkString getName() const { return name_; }
  JtkHierarchy* getNode() const { return node_; }
  int addLayer(JtkLayer* layer);
  const std::vector<int>& layers() const { return layers_; }

 private:
  friend class JtkLayerManager;
  JtkLayerFilter(JtkHierarchy* node, const JtkString& name) : node_(node), name_(name) { jtk_take(node); }
  JtkHierarchy* node_;  // referenced, so that the identity stays valid
  JtkString name_;
  std::vector<int> layers_;
};

// The single layer manager (JtkEntityFactory::getLayerManager). It owns its layers and filters.
class JtkLayerManager : public JtkEntity {
 public:
  int typeID() const override { return JtkLAYERMANAGER; }
  ~JtkLayerManager() override;
  // The node's filter of that name, made when missing. Null for a null node.
  JtkLayerFilter* getLayerFilter(JtkHierarchy* node, const JtkString& name);
  // The layer with that number, made when missing.
  JtkLayer* createLayer(int number);
  int addLayerToFilter(JtkLayerFilter* filter, JtkLayer* layer);
  int setDefaultFilter(JtkLayerFilter* filter);
  JtkLayerFilter* getDefaultFilter() const { return default_filter_; }
  int putOnLayer(JtkHierarchy* node, JtkLayer* layer);
  // Filters that belong to a node (the exporter writes them with it).
  std::vector<JtkLayerFilter*> filtersOf(const JtkHierarchy* node) const;
  void clear();

 private:
  friend class JtkEntityFactory;
  JtkLayerManager() = default;
  std::vector<JtkLayer*> layers_;
  std::vector<JtkLayerFilter*> filters_;
  JtkLayerFilter* default_filter_ = nullptr;
};

class JtkReferenceSet : public JtkEntity {
 public:
  int typeID() const override { return JtkREFERENCESET; }
  ~JtkReferenceSet() override;
  JtkString getName() const { return name_; }
  JtkHierarchy* getNode() const { return node_; }
  int numMembers() const { return (int)members_.size(); }
  JtkHierarchy* getMember(int i) const { return (i >= 0 && i < numMembers()) ? members_[i] : nullptr; }
  // 1 on success, 0 for a null member.
  int addMember(JtkHierarchy* member);

 private:
  friend class JtkReferenceSetManager;
  JtkReferenceSet(JtkHierarchy* node, const JtkString& name) : node_(node), name_(name) { jtk_take(node); }
  JtkHierarchy* node_;  // referenced
  JtkString name_;
  std::vector<JtkHierarchy*> members_;
};

class JtkReferenceSetManager : public JtkEntity {
 public:
  int typeID() const override { return JtkREFERENCESETMANAGER; }
  ~JtkReferenceSetManager() override;
  // A new named set for a node; null for a null node.
  JtkReferenceSet* createReferenceSet(JtkHierarchy* node, const JtkString& name);
  int numReferenceSets() const { return (int)sets_.size(); }
  JtkReferenceSet* getReferenceSet(int i) const { return (i >= 0 && i < numReferenceSets()) ? sets_[i] : nullptr; }
  std::vector<JtkReferenceSet*> setsOf(const JtkHierarchy* node) const;
  void clear();

 private:
  friend class JtkEntityFactory;
  JtkReferenceSetManager() = default;
  std::vector<JtkReferenceSet*> sets_;
};
