// The export run: decides which node goes to which file (one file, per part, full shatter, or
// the names set on nodes), builds each file's scene graph with references between files, and
// writes the files. Everything the model holds that the file cannot carry is logged and
// reported as a notice fault.
#include "platform/jtk/jt_export.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "platform/jtk/jt_file_writer.h"
#include "platform/jtk/jt_line_shapes.h"
#include "platform/jtk/jt_pmi_segment.h"
#include "platform/jtk/jt_shape_mesh.h"

namespace fs = std::filesystem;

// Severity of faults: 0 a notice, 1 geometry could not be produced, 2 a file was not written.
static const int kSeverityNotice = 0, kSeverityNoGeometry = 1, kSeverityError = 2;

// One shape node of a part: its mesh encoded for the shape segment, and its material.
struct JtPartShape {
  JtEncodedShape encoded;
  bool has_material = false;
  JtMaterialValues material;
};

// Geometry of one part, made once per run; its vertex count is that of the records written.
struct JtPartGeometry {
  std::vector<std::vector<JtPartShape>> lods;
  std::vector<std::vector<JtEncodedLines>> line_lods;  // polyline and point set shapes per level
  JtBox box;
  double area = 0;
  long vertices = 0, triangles = 0;
};

// Totals of a subtree: box in the node's own coordinates, area and counts over all placements.
struct JtSubtree {
  JtBox box;
  double area = 0;
  long vertices = 0, triangles = 0;
};

struct JtExportRun {
  JtkCADExporter* ex;
  JtkEntityList* faults;
  int structure = JtkPER_PART;
  int base = JtkPER_PART;
  bool custom = false;
  int which_files = 3;
  fs::path out_dir, root_path;
  fs::path part_folder;  // the per-part structure's folder of part files
  std::map<const JtkHierarchy*, fs::path> file_of;
  std::map<std::string, const JtkHierarchy*> path_owner;
  std::vector<const JtkHierarchy*> queue;
  std::set<const JtkHierarchy*> queued;
  std::map<const JtkPart*, JtPartGeometry> geometry;
  std::set<const JtkPart*> reported;
  std::map<const JtkPart*, int> callback_result;
  std::map<const JtkHierarchy*, JtSubtree> subtree;
  // Nodes that an instance places. Such a node is written once per file without a placement
  // of its own: readers apply the placed node's own transform after an instance's, so a
  // placement on it would move every instance as well. Its direct uses become instances.
  std::set<const JtkHierarchy*> placed;
  int n_parts = 0, part_ordinal = 0;
  bool ok = true;

  void log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ex->log_.push_back(text);
  }
  // Faults of the run, handed to the caller's list when the run ends.
  std::vector<JtkFault*> pending;

  // Hands the faults over with the most severe first (in the order found among equals), so
  // that a caller reading the first fault sees a lost mesh ahead of notices.
  ~JtExportRun() {
    std::stable_sort(pending.begin(), pending.end(),
                     [](const JtkFault* a, const JtkFault* b) { return a->getSeverity() > b->getSeverity(); });
    for (JtkFault* f : pending) {
      if (faults) faults->append(f);
      else delete f;
    }
  }
  void fault(int code, int severity, const std::string& message, const std::string& context) {
    pending.push_back(new JtkFault(code, severity, message, context));
    if (severity >= kSeverityError) ok = false;
  }
  // Logs each loss a kernel mesh reports for the part ("face 12: ...") and gives it as a
  // tessellation fault of its own.
  void report_lost_geometry(const JtkPart* part, const std::vector<std::string>& losses) {
    for (const std::string& loss : losses) {
      log("part [%s]: %s", name_of(part).c_str(), loss.c_str());
      fault(JtkFAULT_NO_GEOMETRY, kSeverityNoGeometry, loss, name_of(part));
    }
  }

  static std::string name_of(const JtkHierarchy* n) {
    std::string s = n->getName().str();
    return s.empty() ? std::string("unnamed") : s;
  }
  static std::string file_stem(const JtkHierarchy* n) {
    JtkString s(name_of(n));
    JtkSanitizeString::GetSanitizedFileName(s);
    return s.str();
  }
  static bool has_jt_extension(const std::string& p) {
    if (p.size() < 3) return false;
    std::string e = p.substr(p.size() - 3);
    for (char& c : e) c = (char)tolower((unsigned char)c);
    return e == ".jt";
  }
  // A file name ending in ".jt": a name that ends in ".jt" in any case (the extension counts
  // without case, as on the systems the names come from) has that ending written ".jt"; other
  // names get ".jt" added.
  static std::string jt_file_name(std::string name) {
    if (has_jt_extension(name)) name.erase(name.size() - 3);
    return name + ".jt";
  }
  // A JT file name given on a node: backslashes are separators, relative names are below the
  // output directory.
  fs::path resolve(std::string name) const {
    for (char& c : name)
      if (c == '\\') c = '/';
    fs::path p(jt_file_name(name));
    return p.is_absolute() ? p : out_dir / p;
  }
  fs::path default_file(const JtkHierarchy* n) const {
    if (base == JtkPER_PART) return part_folder / jt_file_name(file_stem(n));
    return root_path.parent_path() / jt_file_name(file_stem(n));
  }
  // Whether a node (not the root) is written to a file of its own.
  bool owns_file(const JtkHierarchy* n) const {
    if (n->isOfType(JtkINSTANCE)) return false;
    if (custom && !n->getJtFileName().isEmpty()) return true;
    if (base == JtkMONOLITHIC) return false;
    if (base == JtkPER_PART) return n->isOfType(JtkPART);
    return true;  // full shatter: every assembly and part
  }
  // The file of a node, made unique when another node already claimed the same path.
  fs::path file_for(const JtkHierarchy* n) {
    auto it = file_of.find(n);
    if (it != file_of.end()) return it->second;
    fs::path p = (custom && !n->getJtFileName().isEmpty()) ? resolve(n->getJtFileName().str()) : default_file(n);
    fs::path stem = p;
    stem.replace_extension();
    for (int k = 2; path_owner.count(p.lexically_normal().string()); ++k) {
      p = fs::path(stem.string() + "_" + std::to_string(k) + ".jt");
    }
    if (p != stem.string() + ".jt" && stem.string() + ".jt" != p.string())
      log("node [%s]: file name taken by another node, written as %s", name_of(n).c_str(), p.string().c_str());
    path_owner[p.lexically_normal().string()] = n;
    file_of[n] = p;
    return p;
  }

  const JtPartGeometry& part_geometry(const JtkPart* part);
  const JtSubtree& subtree_of(const JtkHierarchy* n, std::set<const JtkHierarchy*>& path);
  int count_parts(const JtkHierarchy* n, std::set<const JtkHierarchy*>& seen, std::set<const JtkHierarchy*>& path);
  // The pre-export callback's answer for a part (asked once per run): 2 write, 1 skip.
  int decide(const JtkPart* part);
  bool write_file(const JtkHierarchy* top, const fs::path& path, bool top_is_root);
};

// One file's scene graph under construction.
struct JtFileContext {
  JtExportRun& run;
  JtFileBuilder& b;
  fs::path path;
  std::map<const JtkHierarchy*, int> node_id;       // nodes written in this file
  std::map<const JtkHierarchy*, int> reference_id;  // partitions that reference other files
  std::map<const JtkHierarchy*, int> direct_use_id; // instances standing for direct uses of placed nodes
  std::map<const JtkMaterial*, int> material_id;
  std::set<const JtkHierarchy*> path_nodes;         // current walk, for cycle detection

  int emit(const JtkHierarchy* n, bool file_top);
  int emit_reference(const JtkHierarchy* n);
  int emit_child(const JtkHierarchy* child);
  int emit_direct_use(const JtkHierarchy* child);
  int material(const JtkMaterial* m);
  // Properties of a node. `metadata_node`: the node is a Part or Meta Data node, which may carry a
  // metadata segment (a part's properties all go there; an assembly's layer keys do as well).
  void node_properties(int id, const JtkHierarchy* n, bool metadata_node);
  void part_geometry(int id, const JtkPart* part);
  // The node's PMI entities and associations as its PMI segment.
  void pmi(int id, const JtkHierarchy* n);
};

static void transform_box(const JtBox& in, const double* m, JtBox& out) {
  if (in.empty) return;
  for (int c = 0; c < 8; ++c) {
    double p[3] = {(c & 1) ? in.hi[0] : in.lo[0], (c & 2) ? in.hi[1] : in.lo[1], (c & 4) ? in.hi[2] : in.lo[2]};
    float q[3];
    for (int j = 0; j < 3; ++j) q[j] = (float)(p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j]);
    out.add(q);
  }
}

const JtPartGeometry& JtExportRun::part_geometry(const JtkPart* part) {
  auto it = geometry.find(part);
  if (it != geometry.end()) return it->second;
  JtPartGeometry& g = geometry[part];
  std::vector<std::vector<JtShapeMesh>> meshes;
  std::vector<std::vector<JtLineSet>> line_sets;
  std::vector<std::string> not_carried;
  for (int lod = 0; lod < part->numLODs(); ++lod) {
    std::vector<JtShapeMesh> shapes;
    std::vector<JtLineSet> lines;
    for (int i = 0; i < part->numPolyShapes(lod); ++i) {
      jt_shape_triangles(part->getPolyShape(lod, i), shapes, not_carried);
      jt_line_sets_of_shape(part->getPolyShape(lod, i), lines);
    }
    meshes.push_back(std::move(shapes));
    line_sets.push_back(std::move(lines));
  }
  // Exact bodies get a mesh through the solid kernel's hooks when it can make one.
  JtkMesh kernel;
  bool hooked = jtk_kernel_hooks().tessellate_xt_bodies != nullptr;
  if (part->numXTBodies() > 0) {
    if (jtk_mesh_xt_bodies(part, &kernel) == 0) {
      if (meshes.empty()) meshes.emplace_back();
      jt_kernel_mesh(kernel, nullptr, meshes[0]);
      if (!reported.count(part)) report_lost_geometry(part, kernel.losses);
    } else {
      std::string what = std::to_string(part->numXTBodies()) + " XT body(ies) kept in the model, not written";
      not_carried.push_back(what);
      if (hooked && !reported.count(part)) {
        fault(JtkFAULT_NO_GEOMETRY, kSeverityNoGeometry, "no mesh for the XT bodies", name_of(part));
        report_lost_geometry(part, kernel.losses);
      }
    }
  }
  const JtkBrep* brep = part->getBrep();
  int faces = brep ? brep->numEntities(JtkFACE) : 0;
  if (faces > 0) {
    JtkMesh m;
    bool hooked_brep = jtk_kernel_hooks().tessellate_brep != nullptr;
    if (jtk_mesh_brep(part, &m) == 0) {
      if (meshes.empty()) meshes.emplace_back();
      jt_kernel_mesh(m, nullptr, meshes[0]);
      if (!reported.count(part)) report_lost_geometry(part, m.losses);
    } else {
      not_carried.push_back(std::to_string(faces) + " exact B-rep face(s) kept in the model, not written");
      if (hooked_brep && !reported.count(part)) {
        fault(JtkFAULT_NO_GEOMETRY, kSeverityNoGeometry, "no mesh for the exact B-rep", name_of(part));
        report_lost_geometry(part, m.losses);
      }
    }
  }
  if (brep && brep->numWires() > 0) {
    // Wires are drawn as polylines sampled from their curves; the exact curves stay in the model.
    std::vector<std::string> skipped;
    if (line_sets.empty()) line_sets.emplace_back();
    int sampled = jt_line_sets_of_wires(brep, line_sets[0], skipped);
    if (sampled > 0)
      log("part [%s]: %d B-rep wire curve(s) written as polylines", name_of(part).c_str(), sampled);
    for (const std::string& what : skipped) not_carried.push_back("B-rep wire " + what + " unsound, not written");
  }
  if (part->numTessAssociations() > 0)
    not_carried.push_back(std::to_string(part->numTessAssociations()) + " tessellation face association(s) kept in the model");
  // A part's mesh may be made again after it was released; its notices are given once.
  if (reported.insert(part).second) {
    for (const std::string& what : not_carried) {
      log("part [%s]: %s", name_of(part).c_str(), what.c_str());
      fault(JtkFAULT_NOT_WRITTEN, kSeverityNotice, what, name_of(part));
    }
  }
  for (auto& lod : meshes) {
    // Drop empty groups (a shape whose primitives gave no triangles).
    std::vector<JtShapeMesh> kept;
    for (auto& s : lod)
      if (s.mesh.numTriangles() > 0) kept.push_back(std::move(s));
    lod = std::move(kept);
  }
  while (!meshes.empty() && meshes.back().empty()) meshes.pop_back();
  // Each mesh is encoded once here; the triangles are released.
  for (auto& lod : meshes) {
    g.lods.emplace_back();
    for (JtShapeMesh& s : lod) {
      g.lods.back().emplace_back();
      JtPartShape& shape = g.lods.back().back();
      jt_encode_shape_releasing(s.mesh, shape.encoded);
      shape.has_material = s.has_material;
      shape.material = s.material;
      s.mesh = JtTriangleMesh();
    }
  }
  if (!g.lods.empty())
    for (const JtPartShape& s : g.lods[0]) {
      g.box.add(s.encoded.box);
      g.area += s.encoded.area;
      g.triangles += s.encoded.n_triangles;
      g.vertices += s.encoded.n_vertex_records;
    }
  // Polylines and points: one shape per line set, encoded once; empty sets are dropped.
  for (size_t lod = 0; lod < line_sets.size(); ++lod)
    for (const JtLineSet& set : line_sets[lod]) {
      if (set.numPrimitives() == 0) continue;
      if (g.line_lods.size() <= lod) g.line_lods.resize(lod + 1);
      g.line_lods[lod].emplace_back();
      jt_encode_line_set(set, g.line_lods[lod].back());
      if (lod == 0) {
        g.box.add(g.line_lods[lod].back().box);
        g.vertices += set.numVertices();
      }
    }
  return g;
}

const JtSubtree& JtExportRun::subtree_of(const JtkHierarchy* n, std::set<const JtkHierarchy*>& path) {
  auto it = subtree.find(n);
  if (it != subtree.end()) return it->second;
  JtSubtree s;
  if (path.insert(n).second) {
    if (n->isOfType(JtkPART)) {
      const JtPartGeometry& g = part_geometry(static_cast<const JtkPart*>(n));
      s.box = g.box;
      s.area = g.area;
      s.vertices = g.vertices;
      s.triangles = g.triangles;
    }
    // An instance's box is its original's in the original's own coordinates: the
    // instance's transform is the whole placement (applied one level up).
    std::vector<const JtkHierarchy*> below;
    const bool instance = n->isOfType(JtkINSTANCE);
    if (instance) below.push_back(static_cast<const JtkInstance*>(n)->original());
    for (int i = 0; i < n->numChildren(); ++i) below.push_back(n->getChild(i));
    for (const JtkHierarchy* c : below) {
      if (!c) continue;
      const JtSubtree& cs = subtree_of(c, path);
      const JtkTransform* t = instance ? nullptr : c->getTransform();
      if (t) transform_box(cs.box, t->elements(), s.box);
      else s.box.add(cs.box);
      s.area += cs.area;
      s.vertices += cs.vertices;
      s.triangles += cs.triangles;
    }
    path.erase(n);
  }
  return subtree[n] = s;
}

int JtExportRun::count_parts(const JtkHierarchy* n, std::set<const JtkHierarchy*>& seen,
                             std::set<const JtkHierarchy*>& path) {
  if (!n || seen.count(n)) return 0;
  if (!path.insert(n).second) return -1;  // cycle
  seen.insert(n);
  int count = n->isOfType(JtkPART) ? 1 : 0;
  std::vector<const JtkHierarchy*> below;
  if (n->isOfType(JtkINSTANCE)) {
    const JtkHierarchy* original = static_cast<const JtkInstance*>(n)->original();
    below.push_back(original);
    if (original) placed.insert(original);
  }
  for (int i = 0; i < n->numChildren(); ++i) below.push_back(n->getChild(i));
  for (const JtkHierarchy* c : below) {
    int k = count_parts(c, seen, path);
    if (k < 0) return -1;
    count += k;
  }
  path.erase(n);
  return count;
}

void JtFileContext::pmi(int id, const JtkHierarchy* n) {
  if (!n->isOfType(JtkUNITHIERARCHY)) return;
  const auto* owner = static_cast<const JtkUnitHierarchy*>(n);
  if (owner->numPMI() == 0 && owner->numAssociations() == 0) return;
  JtPMIData data;
  std::vector<std::string> notes;
  jt_pmi_from_node(owner, data, &notes);
  JtByteWriter element;
  jt_pmi_write_element_data(data, element);
  b.add_pmi(id, element);
  for (const std::string& what : notes) {
    run.log("node [%s]: %s", JtExportRun::name_of(n).c_str(), what.c_str());
    run.fault(JtkFAULT_NOT_WRITTEN, kSeverityNotice, what, JtExportRun::name_of(n));
  }
}

int JtFileContext::material(const JtkMaterial* m) {
  auto it = material_id.find(m);
  if (it != material_id.end()) return it->second;
  JtMaterialValues v = jt_material_values(m);
  int id = b.add_material(v.ambient, v.diffuse, v.specular, v.emission, v.shininess);
  material_id[m] = id;
  return id;
}

static JtValue property_value(const JtkProperty* p) {
  JtValue v;
  switch (p->getValueType()) {
    case JtkProperty::INTEGER: v = JtValue::i32(p->getIntValue()); break;
    case JtkProperty::FLOAT: v = JtValue::f32(p->getFloatValue()); break;
    case JtkProperty::DATE: {
      v.type = JtValue::kDate;
      JtkDate d = p->getDateValue();
      int16_t parts[6] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
      for (int k = 0; k < 6; ++k) v.date[k] = parts[k];
      break;
    }
    default: v = JtValue::str(p->getStringValue().str()); break;
  }
  return v;
}

static std::string join_numbers(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

static void mass_entries(const JtkMassProperties& m, std::vector<std::pair<std::string, JtValue>>& meta);

void JtFileContext::node_properties(int id, const JtkHierarchy* n, bool metadata_node) {
  const bool part = metadata_node && n->isOfType(JtkPART);
  std::string name = JtExportRun::name_of(n);
  if (n->isOfType(JtkPART)) b.add_property(id, "JT_PROP_NAME", JtValue::str(name + ".part;0;0:"));
  else if (n->isOfType(JtkASSEMBLY)) b.add_property(id, "JT_PROP_NAME", JtValue::str(name + ".asm;0;0:"));
  else b.add_property(id, "JT_PROP_NAME", JtValue::str(name));
  if (n->isOfType(JtkUNITHIERARCHY))
    b.add_property(id, "JT_PROP_MEASUREMENT_UNITS",
                   JtValue::str(jtk_units_name(static_cast<const JtkUnitHierarchy*>(n)->getUnits())));
  // Layers and layer filters as scene-graph properties, and in the metadata segment under the
  // keys readers scan there: LAYER:: = "3,5"; LAYERFILTER001:: = "<name>=1,5", numbered per node;
  // ACTIVELAYERFILTER:: = the default filter's name.
  std::vector<std::pair<std::string, JtValue>> layer_meta;
  if (!n->layers().empty()) {
    b.add_property(id, "LAYER::", JtValue::str(join_numbers(n->layers())));
    layer_meta.emplace_back("LAYER::", JtValue::str(join_numbers(n->layers())));
  }
  JtkLayerManager* lm = JtkEntityFactory::getLayerManager();
  int filter_number = 0;
  for (JtkLayerFilter* f : lm->filtersOf(n)) {
    b.add_property(id, "LAYER_FILTER::" + f->getName().str(), JtValue::str(join_numbers(f->layers())));
    char key[32];
    snprintf(key, sizeof key, "LAYERFILTER%03d::", ++filter_number);
    layer_meta.emplace_back(key, JtValue::str(f->getName().str() + "=" + join_numbers(f->layers())));
    if (lm->getDefaultFilter() == f) {
      b.add_property(id, "LAYER_FILTER_DEFAULT", JtValue::str(f->getName().str()));
      layer_meta.emplace_back("ACTIVELAYERFILTER::", JtValue::str(f->getName().str()));
    }
  }
  for (JtkReferenceSet* s : JtkEntityFactory::getReferenceSetManager()->setsOf(n)) {
    std::string members;
    for (int i = 0; i < s->numMembers(); ++i)
      members += (i ? ";" : "") + JtExportRun::name_of(s->getMember(i));
    b.add_property(id, "REFSET::" + s->getName().str(), JtValue::str(members));
  }
  std::vector<std::pair<std::string, JtValue>> meta;
  for (int i = 0; i < n->numProperties(); ++i) {
    const JtkProperty* p = n->getProperty(i);
    meta.emplace_back(p->getKey().str(), property_value(p));
  }
  if (n->isOfType(JtkUNITHIERARCHY)) mass_entries(static_cast<const JtkUnitHierarchy*>(n)->massProperties(), meta);
  if (!part) {
    for (const auto& kv : meta) b.add_property(id, kv.first, kv.second);
    if (metadata_node && !layer_meta.empty()) b.add_metadata(id, layer_meta);
    return;
  }
  // Part properties and mass data go to the part's metadata segment, after its layer keys.
  meta.insert(meta.begin(), layer_meta.begin(), layer_meta.end());
  if (!meta.empty()) b.add_metadata(id, meta);
}

static void mass_entries(const JtkMassProperties& m, std::vector<std::pair<std::string, JtValue>>& meta) {
  if (m.mass_units) meta.emplace_back("MASS_UNITS", JtValue::i32(m.mass_units));
  if (m.has_mass) meta.emplace_back("MASS", JtValue::f32((float)m.mass));
  if (m.has_volume) meta.emplace_back("VOLUME", JtValue::f32((float)m.volume));
  if (m.has_area) meta.emplace_back("SURFACE_AREA", JtValue::f32((float)m.area));
  if (m.has_density) meta.emplace_back("DENSITY", JtValue::f32((float)m.density));
  if (m.has_cog) {
    char text[96];
    snprintf(text, sizeof text, "%.9g %.9g %.9g", m.cog[0], m.cog[1], m.cog[2]);
    meta.emplace_back("CENTRE_OF_GRAVITY", JtValue::str(text));
  }
}

int JtExportRun::decide(const JtkPart* part) {
  auto cb = callback_result.find(part);
  if (cb != callback_result.end()) return cb->second;
  int decision = 2;
  if (ex->pre_callback_) decision = ex->pre_callback_(ex, const_cast<JtkPart*>(part), part_ordinal, n_parts);
  ++part_ordinal;
  callback_result[part] = decision;
  if (decision == 1) log("part [%s]: skipped by the pre-export callback", name_of(part).c_str());
  return decision;
}

void JtFileContext::part_geometry(int id, const JtkPart* part) {
  if (run.decide(part) == 1) return;
  const JtPartGeometry& g = run.part_geometry(part);
  if (run.ex->post_callback_) run.ex->post_callback_(run.ex, const_cast<JtkPart*>(part), run.part_ordinal - 1, run.n_parts);
  if (g.lods.empty() && g.line_lods.empty()) return;
  int range_lod = b.add_node(kJtRangeLOD);
  b.add_child(id, range_lod);
  static const std::vector<JtPartShape> kNoMeshes;
  for (size_t level = 0; level < std::max(g.lods.size(), g.line_lods.size()); ++level) {
    const auto& lod = level < g.lods.size() ? g.lods[level] : kNoMeshes;
    int group = b.add_node(kJtGroup);
    b.add_child(range_lod, group);
    for (const JtPartShape& s : lod) {
      int shape = b.add_node(kJtTriStripSet);
      if (s.has_material) {
        const JtMaterialValues& v = s.material;
        b.add_attribute(shape, b.add_material(v.ambient, v.diffuse, v.specular, v.emission, v.shininess));
      }
      b.set_shape(shape, s.encoded);
      if (!s.encoded.soup_reason.empty())
        run.log("part [%s]: mesh of %d triangles written as triangle soup (%s)", JtExportRun::name_of(part).c_str(),
                s.encoded.n_triangles, s.encoded.soup_reason.c_str());
      b.add_child(group, shape);
    }
    for (size_t k = 0; level < g.line_lods.size() && k < g.line_lods[level].size(); ++k) {
      const JtEncodedLines& lines = g.line_lods[level][k];
      int shape = b.add_node(lines.points ? kJtPointSet : kJtPolylineSet);
      if (lines.has_material) {
        const JtMaterialValues& v = lines.material;
        b.add_attribute(shape, b.add_material(v.ambient, v.diffuse, v.specular, v.emission, v.shininess));
      }
      b.add_shape_segment(shape, lines.element, lines.box, 0.0f, lines.n_vertices, lines.n_primitives);
      b.add_child(group, shape);
    }
  }
  // The shape segments hold the encoded mesh now; it is released (a part that is written into
  // another file too gets it made again).
  run.geometry.erase(part);
}

int JtFileContext::emit_reference(const JtkHierarchy* n) {
  auto it = reference_id.find(n);
  if (it != reference_id.end()) return it->second;
  fs::path target = run.file_for(n);
  std::string rel = target.lexically_relative(path.parent_path()).generic_string();
  if (rel.empty()) rel = target.generic_string();
  else if (rel.compare(0, 2, "..") != 0) rel = "./" + rel;
  std::set<const JtkHierarchy*> walk;
  const JtSubtree& s = run.subtree_of(n, walk);
  int id = b.add_node(kJtPartition);
  b.set_partition(id, rel, s.box, (float)s.area, (int)s.vertices, (int)s.triangles);
  node_properties(id, n, false);
  reference_id[n] = id;
  if (!run.queued.count(n)) {
    run.queued.insert(n);
    run.queue.push_back(n);
  }
  return id;
}

// A direct use of a node that instances place, with a placement: an Instance node carrying the
// placement and referencing the node, which itself carries none (one such Instance per node and
// file; every direct use of a node has the node's one placement).
int JtFileContext::emit_direct_use(const JtkHierarchy* child) {
  auto it = direct_use_id.find(child);
  if (it != direct_use_id.end()) return it->second;
  int target = run.owns_file(child) ? emit_reference(child) : emit(child, false);
  if (target < 0) return -1;
  int id = b.add_node(kJtInstance);
  b.add_attribute(id, b.add_transform(child->getTransform()->elements()));
  b.add_property(id, "JT_PROP_NAME", JtValue::str(JtExportRun::name_of(child)));
  b.set_instance_target(id, target);
  direct_use_id[child] = id;
  return id;
}

int JtFileContext::emit_child(const JtkHierarchy* child) {
  if (!child) return -1;
  if (child->isOfType(JtkINSTANCE)) return emit(child, false);
  if (run.placed.count(child) && child->getTransform() && !child->getTransform()->isIdentity())
    return emit_direct_use(child);
  if (run.owns_file(child)) {
    bool fresh = !reference_id.count(child);
    int id = emit_reference(child);
    if (fresh && child->getTransform() && !child->getTransform()->isIdentity())
      b.add_attribute(id, b.add_transform(child->getTransform()->elements()));
    return id;
  }
  return emit(child, false);
}

int JtFileContext::emit(const JtkHierarchy* n, bool file_top) {
  auto it = node_id.find(n);
  if (it != node_id.end()) return it->second;
  if (path_nodes.count(n)) {
    run.fault(JtkFAULT_BAD_TREE, kSeverityError, "cycle in the node graph", JtExportRun::name_of(n));
    run.log("node [%s]: cycle in the node graph, not written again", JtExportRun::name_of(n).c_str());
    return -1;
  }
  path_nodes.insert(n);
  int id = -1;
  if (n->isOfType(JtkINSTANCE)) {
    const JtkHierarchy* original = static_cast<const JtkInstance*>(n)->original();
    id = b.add_node(kJtInstance);
    node_id[n] = id;
    if (n->getTransform() && !n->getTransform()->isIdentity())
      b.add_attribute(id, b.add_transform(n->getTransform()->elements()));
    if (const JtkMaterial* m = n->getOverrideMaterial() ? n->getOverrideMaterial() : n->getMaterial())
      b.add_attribute(id, material(m));
    node_properties(id, n, false);
    int target = !original ? -1 : run.owns_file(original) ? emit_reference(original) : emit(original, false);
    if (target < 0) {
      // Nothing to place: an empty group keeps the instance's name and placement readable.
      target = b.add_node(kJtGroup);
    }
    b.set_instance_target(id, target);
  } else {
    bool part = n->isOfType(JtkPART);
    id = b.add_node(part ? kJtPart : kJtMetaData);
    node_id[n] = id;
    // A file's top node sits at the file's origin; its placement lives where it is referenced.
    // A node that instances place carries none (its direct uses are instances).
    if (!file_top && !run.placed.count(n) && n->getTransform() && !n->getTransform()->isIdentity())
      b.add_attribute(id, b.add_transform(n->getTransform()->elements()));
    if (const JtkMaterial* m = n->getOverrideMaterial() ? n->getOverrideMaterial() : n->getMaterial())
      b.add_attribute(id, material(m));
    node_properties(id, n, true);
    pmi(id, n);
    if (part) part_geometry(id, static_cast<const JtkPart*>(n));
    for (int i = 0; i < n->numChildren(); ++i) {
      int c = emit_child(n->getChild(i));
      if (c >= 0) b.add_child(id, c);
    }
  }
  path_nodes.erase(n);
  return id;
}

bool JtExportRun::write_file(const JtkHierarchy* top, const fs::path& path, bool top_is_root) {
  // A part the callback skips keeps its reference but gets no file (an existing one stays).
  if (!top_is_root && top->isOfType(JtkPART) && decide(static_cast<const JtkPart*>(top)) == 1) return true;
  JtFileBuilder b(path.generic_string());
  JtFileContext ctx{*this, b, path, {}, {}, {}, {}, {}};
  int partition = b.add_node(kJtPartition);
  if (top_is_root && top->getTransform() && !top->getTransform()->isIdentity())
    b.add_attribute(partition, b.add_transform(top->getTransform()->elements()));
  std::set<const JtkHierarchy*> walk;
  const JtSubtree s = subtree_of(top, walk);  // before the walk releases part meshes
  int id = ctx.emit(top, true);
  if (id >= 0) b.add_child(partition, id);
  b.set_partition(partition, path.filename().string(), s.box, (float)s.area, (int)s.vertices, (int)s.triangles);
  b.add_property(partition, "JT_PROP_NAME",
                 JtValue::str(name_of(top) + (top->isOfType(JtkPART) ? ".part;0;0:" : ".asm;0;0:")));
  bool write = top_is_root ? which_files != 2 || base == JtkMONOLITHIC
                           : !(top->isOfType(JtkPART) ? which_files == 1 : which_files == 2);
  if (!write) {
    log("file %s: not written (which-files setting)", path.string().c_str());
    return true;
  }
  std::string error;
  std::error_code ec;
  long long size = 0;
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot make folder " + path.parent_path().string() + ": " + ec.message();
  } else if (b.write(path.string(), &size, &error) == 0) {
    ex->written_.push_back(path.string());
    log("file %s: %lld bytes", path.string().c_str(), size);
    return true;
  }
  log("file %s: not written: %s", path.string().c_str(), error.c_str());
  fault(JtkFAULT_WRITE_FAILED, kSeverityError, error, path.string());
  return false;
}

static const char* version_text(int value) {
  static const char* names[] = {"9.0", "9.1", "9.2", "9.3", "9.4", "9.5", "10.0", "10.1", "10.2", "10.3",
                                "10.4", "10.5", "10.6", "10.7", "10.8", "10.9"};
  return (value >= 13 && value <= 28) ? names[value - 13] : "9.5";
}

// The folder of the per-part structure's part files: the root file's path without its
// extension. When a file (not a folder) of that name exists - the input model itself when the
// output is named after it, as in "velmoor bracket.ipt" run beside bracket.ipt - the folder
// takes that name with "_parts" added, and the log says so.
static fs::path per_part_folder(JtExportRun& run) {
  fs::path folder = run.root_path;
  folder.replace_extension();
  std::error_code ec;
  if (!fs::exists(folder, ec) || fs::is_directory(folder, ec)) return folder;
  fs::path other = folder;
  other += "_parts";
  run.log("folder %s: a file of that name exists; part files written into %s", folder.string().c_str(),
          other.string().c_str());
  return other;
}

int jt_export_tree(JtkCADExporter* exporter, JtkHierarchy* root, const std::string& file_path, bool single_file,
                   JtkEntityList* faults) {
  if (!exporter) return 0;
  exporter->log_.clear();
  exporter->written_.clear();
  JtExportRun run;
  run.ex = exporter;
  run.faults = faults;
  if (!root) {
    jtk_report_error("export: null root node");
    run.fault(JtkFAULT_BAD_TREE, kSeverityError, "null root node", "");
    return 0;
  }
  int version = exporter->version_;
  run.log("JT version %s requested (value %d); files are written as JT 9.5", version_text(version), version);
  run.structure = exporter->structure();
  run.base = single_file ? JtkMONOLITHIC : exporter->base_structure_;
  run.custom = !single_file && exporter->custom_;
  run.which_files = exporter->which_files_;
  run.out_dir = exporter->out_dir_.isEmpty() ? fs::path(".") : fs::path(exporter->out_dir_.str());
  std::set<const JtkHierarchy*> seen, path;
  run.n_parts = run.count_parts(root, seen, path);
  if (run.n_parts < 0) {
    run.fault(JtkFAULT_BAD_TREE, kSeverityError, "cycle in the node graph", JtExportRun::name_of(root));
    run.log("node graph under [%s] has a cycle: nothing written", JtExportRun::name_of(root).c_str());
    return 0;
  }
  if (single_file) {
    run.root_path = run.resolve(file_path);
  } else if (run.custom && !root->getJtFileName().isEmpty()) {
    // JT file names given on nodes name files in the custom structure only, the root's too;
    // otherwise the root file is named after the root, like every other file.
    run.root_path = run.resolve(root->getJtFileName().str());
  } else {
    run.root_path = run.out_dir / JtExportRun::jt_file_name(JtExportRun::file_stem(root));
  }
  if (run.base == JtkPER_PART) run.part_folder = per_part_folder(run);
  run.path_owner[run.root_path.lexically_normal().string()] = root;
  run.file_of[root] = run.root_path;
  run.queued.insert(root);
  run.write_file(root, run.root_path, true);
  for (size_t i = 0; i < run.queue.size(); ++i) {
    const JtkHierarchy* n = run.queue[i];
    run.write_file(n, run.file_for(n), false);
  }
  return run.ok ? 1 : 0;
}

