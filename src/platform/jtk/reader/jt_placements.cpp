// The placement walk: composes the scene graph of a file and the files it references the way
// a JT reader does, and lists or counts the part uses it reaches.
#include "platform/jtk/reader/jt_placements.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "platform/jtk/reader/jt_reader.h"

namespace fs = std::filesystem;

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Depth of nested nodes followed (over every file): a deeper graph would exhaust the stack.
const int kMaxWalkDepth = 1000;
// Placements listed at most: shared nodes let a small file place a part exponentially often.
const size_t kMaxListedPlacements = (size_t)1 << 20;
// Counts stop growing here (a shared node used twice on each of 64 levels would overflow).
const long kMaxCountedPlacements = 1L << 52;

// local x parent: with row vectors a point is moved by the local matrix first.
void compose(const double* local, const double* parent, double* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += local[4 * i + k] * parent[4 * k + j];
      out[4 * i + j] = sum;
    }
}

// The ".part;" name a writer gives to references of part files.
bool names_a_part(const JtReadElement& e) {
  const JtValue* v = e.property("JT_PROP_NAME");
  return v && v->text.find(".part;") != std::string::npos;
}

struct Walker {
  bool list = false;
  JtPlacementWalk* out = nullptr;
  std::string error;
  std::map<std::string, std::unique_ptr<JtReadFile>> files;  // null: unreadable
  std::set<std::pair<std::string, int>> on_path;
  std::map<std::pair<std::string, int>, long> counted;
  int depth = 0;

  const JtReadFile* file(const std::string& key) {
    auto it = files.find(key);
    if (it != files.end()) return it->second.get();
    std::unique_ptr<JtReadFile> f(new JtReadFile);
    std::string why;
    if (jt_read_file(key, *f, &why) != 0) {
      if (files.empty()) error = key + ": " + why;
      else out->unreadable.push_back(key);
      f.reset();
    } else {
      out->files.push_back(key);
    }
    return (files[key] = std::move(f)).get();
  }

  // Lists one use; false (error set) past the listing limit.
  bool place(const std::string& name, const std::string& key, const double* world) {
    if (out->placements.size() >= kMaxListedPlacements) {
      error = key + ": more than " + std::to_string(kMaxListedPlacements) + " part placements";
      return false;
    }
    JtPartPlacement p;
    p.name = name;
    p.file = key;
    std::memcpy(p.matrix, world, sizeof p.matrix);
    out->placements.push_back(p);
    return true;
  }

  // Uses below element `e` of the file `key`; -1 on a cycle.
  long walk(const JtReadFile& f, const std::string& key, const JtReadElement& e, const double* parent) {
    const std::pair<std::string, int> node(key, e.id);
    if (!list) {
      auto it = counted.find(node);
      if (it != counted.end()) return it->second;
    }
    if (depth >= kMaxWalkDepth) {
      error = key + ": nodes nested deeper than " + std::to_string(kMaxWalkDepth);
      return -1;
    }
    if (!on_path.insert(node).second) {
      error = key + ": node " + std::to_string(e.id) + " lies below itself";
      return -1;
    }
    ++depth;
    double world[16];
    const JtReadElement* t = f.attribute(e, "Transform");
    compose(t ? t->matrix : kIdentity, parent, world);
    long n = 0;
    if (e.kind == "Part") {
      n = 1;
      if (list && !place(e.name(), key, world)) n = -1;
    } else if (e.kind == "Instance") {
      const JtReadElement* target = f.byId(e.target);
      if (target) n = walk(f, key, *target, world);
    } else if (e.kind == "Partition" && &e != &f.root() && e.children.empty() && !e.file_name.empty()) {
      std::string target_key = (fs::path(key).parent_path() / e.file_name).lexically_normal().string();
      const JtReadFile* g = file(target_key);
      if (g) {
        n = walk(*g, target_key, g->root(), world);
      } else if (names_a_part(e)) {
        n = 1;
        if (list && !place(e.name(), key, world)) n = -1;
      }
    } else {
      for (const JtReadElement* c : f.children(e)) {
        if (!c) continue;
        long k = walk(f, key, *c, world);
        if (k < 0) {
          n = -1;
          break;
        }
        n = std::min(n + k, kMaxCountedPlacements);
      }
    }
    --depth;
    on_path.erase(node);
    if (!list && n >= 0) counted[node] = n;
    return n;
  }
};

}  // namespace

int jt_walk_part_placements(const std::string& path, bool list, JtPlacementWalk& out, std::string* error) {
  out = JtPlacementWalk();
  Walker w;
  w.list = list;
  w.out = &out;
  const std::string key = fs::path(path).lexically_normal().string();
  const JtReadFile* f = w.file(key);
  long n = f ? w.walk(*f, key, f->root(), kIdentity) : -1;
  if (n < 0) {
    if (error) *error = w.error;
    return -1;
  }
  out.n_placements = n;
  return 0;
}
