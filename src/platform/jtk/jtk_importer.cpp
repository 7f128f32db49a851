// The CAD importer: reads a JT file this toolkit wrote back into a node tree (assemblies, parts,
// instances, placements, materials, properties and meshes). Files referenced by empty
// partitions are read in turn, relative to the referencing file.
#include <filesystem>
#include <map>
#include <set>

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/reader/jt_reader.h"

namespace fs = std::filesystem;

namespace {

// Depth of nested file references followed before giving up (guards against reference loops
// that span files).
const int kMaxReferenceDepth = 32;
// Depth of nested nodes followed, over every file: a deeper graph would exhaust the call stack.
const int kMaxNodeDepth = 1000;

// State of one import. file() reads a file and builds its root through node(), which guards
// against repeats, loops and depth before node_body() makes the object; a partition in node_body()
// leads back to file(). The recursion shares these members, so each level must undo its own
// changes to the open files, the path, the current file and the depth.
struct Importer {
  std::set<std::string> open_files;
  std::set<std::pair<std::string, int>> nodes_on_path;  // (file, object id) being made
  std::string current_file;
  int node_depth = 0;
  // Result for each file finished, keyed by normalised path, so a file referenced several times is
  // read once and shares one root.
  std::map<std::string, JtkHierarchy*> file_roots;

  JtkHierarchy* file(const fs::path& path, int depth);
  JtkHierarchy* node(const JtReadFile& f, const JtReadElement& e, const fs::path& dir, int depth,
                     std::map<int, JtkHierarchy*>& made);
  JtkHierarchy* node_body(const JtReadFile& f, const JtReadElement& e, const fs::path& dir, int depth,
                          std::map<int, JtkHierarchy*>& made);
};

// The value's type selects the createProperty overload, so numbers and dates keep their kind
// instead of turning into text. Other types give null, which callers skip.
JtkProperty* property_of(const std::string& key, const JtValue& v) {
  switch (v.type) {
    case JtValue::kInteger: return JtkEntityFactory::createProperty(key.c_str(), (int)v.integer);
    case JtValue::kFloat: return JtkEntityFactory::createProperty(key.c_str(), v.real);
    case JtValue::kDate: {
      JtkDate d;
      d.year = v.date[0];
      d.month = v.date[1];
      d.day = v.date[2];
      d.hour = v.date[3];
      d.minute = v.date[4];
      d.second = v.date[5];
      return JtkEntityFactory::createProperty(key.c_str(), d);
    }
    case JtValue::kString: return JtkEntityFactory::createProperty(key.c_str(), JtkString(v.text));
    default: return nullptr;
  }
}

// A file without the property is taken as millimetres, while a text that matches no known name
// gives unknown units, which setUnits accepts.
int units_code(const JtReadElement& e) {
  const JtValue* v = e.property("JT_PROP_MEASUREMENT_UNITS");
  if (!v) return JtkMILLIMETERS;
  for (int code : {JtkMILLIMETERS, JtkCENTIMETERS, JtkMETERS, JtkINCHES, JtkFEET, JtkYARDS})
    if (v->text == jtk_units_name(code)) return code;
  return JtkUNKNOWN_UNITS;
}

// The colours are stored by position: ambient, diffuse, specular, emission. The result holds no
// reference until a node or shape takes it.
JtkMaterial* material_of(const JtReadElement& m) {
  JtkMaterial* mat = JtkEntityFactory::createMaterial(1);
  mat->setAmbientColour(m.colours[0]);
  mat->setDiffuseColour(m.colours[1]);
  mat->setSpecularColour(m.colours[2]);
  mat->setEmissionColour(m.colours[3]);
  mat->setShininess(m.shininess);
  return mat;
}

void attach_common(const JtReadFile& f, const JtReadElement& e, JtkHierarchy* n) {
  if (const JtReadElement* t = f.attribute(e, "Transform")) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = (float)t->matrix[i];
    // createTransform gives null for non-finite values, and setTransform(null) leaves the node at
    // identity.
    n->setTransform(JtkEntityFactory::createTransform(m));
  }
  if (const JtReadElement* m = f.attribute(e, "Material")) n->addAttrib(material_of(*m));
  for (const auto& kv : e.properties) {
    // Keys starting with "JT_" are left out of the node's properties; the units among them are
    // read by units_code. Late-loaded values are skipped as well. The metadata loop below has no
    // such prefix filter.
    if (kv.first.compare(0, 3, "JT_") == 0 || kv.second.type == JtValue::kLateLoaded) continue;
    if (JtkProperty* p = property_of(kv.first, kv.second)) n->addAttrib(p);
  }
  for (const auto& kv : e.metadata)
    if (JtkProperty* p = property_of(kv.first, kv.second)) n->addAttrib(p);
}

// Each child group of the range is one level of detail, the first being level 0. A part with
// several RangeLOD children starts at 0 for each, so their shapes are merged level by level.
void add_shapes(const JtReadFile& f, const JtReadElement& range_lod, JtkPart* part) {
  int lod = 0;
  for (const JtReadElement* group : f.children(range_lod)) {
    for (const JtReadElement* s : f.children(*group)) {
      if (!s->has_mesh) continue;
      JtkTriStripSet* strips = JtkEntityFactory::createTriStripSet(JtkShape::PER_VERTEX, 0, 0);
      for (int t = 0; t < s->mesh.numTriangles(); ++t)
        strips->addPrimitive(&s->mesh.xyz[9 * (size_t)t], 3, &s->mesh.normals[9 * (size_t)t], 3);
      if (const JtReadElement* m = f.attribute(*s, "Material")) strips->setMaterial(material_of(*m));
      part->addPolyShape(strips, lod);
    }
    // The level advances even when a group held no mesh, so the later groups keep their position
    // as level number.
    ++lod;
  }
}

JtkHierarchy* Importer::node(const JtReadFile& f, const JtReadElement& e, const fs::path& dir, int depth,
                             std::map<int, JtkHierarchy*>& made) {
  // A node reached again below itself (an instance of itself or of an ancestor) would make
  // a hierarchy that contains itself: it is reported and left out.
  const std::pair<std::string, int> key(current_file, e.id);
  // This test must precede the lookup in made. A node is entered there before its children are
  // built, so the lookup would hand an unfinished ancestor back as its own descendant.
  if (nodes_on_path.count(key)) {
    jtk_report_error("importJt: node %d lies below itself in [%s]", e.id, current_file.c_str());
    return nullptr;
  }
  auto it = made.find(e.id);
  // A second reference gets the same object, which is how one part can sit under several
  // instances.
  if (it != made.end()) return it->second;
  // The count spans files, and an instance and its target use one level each.
  if (node_depth >= kMaxNodeDepth) {
    jtk_report_error("importJt: nodes nested deeper than %d in [%s]", kMaxNodeDepth, current_file.c_str());
    return nullptr;
  }
  nodes_on_path.insert(key);
  ++node_depth;
  JtkHierarchy* n = node_body(f, e, dir, depth, made);
  --node_depth;
  nodes_on_path.erase(key);
  return n;
}

JtkHierarchy* Importer::node_body(const JtReadFile& f, const JtReadElement& e, const fs::path& dir, int depth,
                                  std::map<int, JtkHierarchy*>& made) {
  JtkHierarchy* n = nullptr;
  if (e.kind == "Instance") {
    const JtReadElement* target = f.byId(e.target);
    // The target is built first, wherever it stands in the file. If it cannot be made, for example
    // because it is an ancestor of this instance, the instance is dropped and its siblings are
    // still read.
    JtkHierarchy* original = target ? node(f, *target, dir, depth, made) : nullptr;
    JtkInstance* inst = original ? JtkEntityFactory::createInstance(original) : nullptr;
    if (!inst) return nullptr;
    inst->setName(e.name().c_str());
    n = inst;
  } else if (e.kind == "Partition") {
    // An empty partition refers to another file.
    n = file(dir / e.file_name, depth + 1);
    if (!n) {
      // When the file gives no node, an empty part with the element's name and file name takes its
      // place, so the reference stays visible in the tree.
      JtkPart* stand_in = JtkEntityFactory::createPart(e.name().c_str());
      stand_in->setJtFileName(e.file_name.c_str());
      n = stand_in;
    }
  } else if (e.kind == "MetaData" || e.kind == "Part") {
    JtkUnitHierarchy* u = e.kind == "Part" ? (JtkUnitHierarchy*)JtkEntityFactory::createPart(e.name().c_str())
                                           : (JtkUnitHierarchy*)JtkEntityFactory::createAssembly(e.name().c_str());
    u->setUnits(units_code(e));
    n = u;
  } else {
    return nullptr;
  }
  // Failed nodes return before this point and are not remembered, so another reference to them
  // tries again.
  made[e.id] = n;
  // For a partition only the placement is applied, replacing the one the node brought along; its
  // other attributes come from the referenced file.
  if (e.kind != "Partition") attach_common(f, e, n);
  else if (const JtReadElement* t = f.attribute(e, "Transform")) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = (float)t->matrix[i];
    n->setTransform(JtkEntityFactory::createTransform(m));
  }
  if (e.kind == "MetaData" || e.kind == "Part") {
    for (const JtReadElement* c : f.children(e)) {
      if (c->kind == "RangeLOD" && n->isOfType(JtkPART)) {
        add_shapes(f, *c, static_cast<JtkPart*>(n));
        continue;
      }
      // A child that could not be made is left out without failing its parent.
      if (JtkHierarchy* child = node(f, *c, dir, depth, made)) n->addChild(child);
    }
  }
  return n;
}

JtkHierarchy* Importer::file(const fs::path& path, int depth) {
  // Normalising makes "a/../b.jt" and "b.jt" the same key, which both the cache and the loop test
  // depend on.
  std::string key = path.lexically_normal().string();
  auto it = file_roots.find(key);
  if (it != file_roots.end()) return it->second;
  // A file still being read is in open_files but not yet in file_roots, so a loop ends up here.
  // The first file has depth 0 and each reference adds 1, so depth 32 is still read and 33 is
  // refused.
  if (depth > kMaxReferenceDepth || open_files.count(key)) {
    jtk_report_error("importJt: reference loop or depth beyond %d at [%s]", kMaxReferenceDepth, key.c_str());
    return nullptr;
  }
  JtReadFile f;
  std::string error;
  if (jt_read_file(key, f, &error) != 0) {
    jtk_report_error("importJt: cannot read [%s]: %s", key.c_str(), error.c_str());
    return nullptr;
  }
  open_files.insert(key);
  const std::string outer_file = current_file;
  // Nested files change current_file, so the outer name is put back afterwards; otherwise the
  // remaining nodes of the outer file would be keyed under the wrong file.
  current_file = key;
  std::map<int, JtkHierarchy*> made;
  JtkHierarchy* root = nullptr;
  for (const JtReadElement* c : f.children(f.root())) {
    root = node(f, *c, path.parent_path(), depth, made);
    // The first child that yields a node becomes the result, and later ones are not read.
    if (root) break;
  }
  current_file = outer_file;
  open_files.erase(key);
  // A null root is stored too: further references to that file get null at once, without reading
  // it again.
  file_roots[key] = root;
  return root;
}

}  // namespace

JtkHierarchy* JtkCADImporter::importJt(const JtkString& path) {
  if (path.isEmpty()) {
    jtk_report_error("importJt: empty path");
    return nullptr;
  }
  // Nothing thrown below (an allocation that fails, a path the library refuses) leaves the
  // toolkit: the import fails with a message instead.
  try {
    // The importer is local to the call, so its path sets and caches vanish with it even when an
    // exception skips their clean-up.
    Importer importer;
    return importer.file(fs::path(path.str()), 0);
  } catch (const std::exception& e) {
    jtk_report_error("importJt: cannot import [%s]: %s", path.str().c_str(), e.what());
    return nullptr;
  }
}
