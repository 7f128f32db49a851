// Topology without geometry: CRTOBY with its combinatorial checks, attaching and detaching
// geometry, piercing faces, reversing bodies, minimum bodies, assemblies and the no-op
// simplifications. The records follow the kernel's model: fins per signed loop child, the face
// sense on the face, no seam or degenerate edges.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <GeomAbs_Shape.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

// A derivative shorter than this on the sample grid makes a B-spline invalid for ATTGEO.
static constexpr double MIN_DERIVATIVE = 1e-12;
// Samples per direction of the ATTGEO derivative check.
static constexpr int CHECK_SAMPLES = 8;

namespace {

// Positions of the ids of a description: a table indexed by id where the ids are small positive
// numbers (the builders number them 1..n), a hash map otherwise.
class IdPositions {
 public:
  void reserve_for(const std::vector<int>& ids) {
    int lo = 1, hi = 0;
    for (int id : ids) {
      lo = std::min(lo, id);
      hi = std::max(hi, id);
    }
    dense_ = lo >= 1 && static_cast<size_t>(hi) <= 4 * ids.size() + 64;
    if (dense_) table_.assign(static_cast<size_t>(hi) + 1, -1);
  }
  // Records `id` at `pos`; false when the id is there already.
  bool insert(int id, int pos) {
    if (!dense_) return sparse_.emplace(id, pos).second;
    int& at = table_[static_cast<size_t>(id)];
    if (at >= 0) return false;
    at = pos;
    return true;
  }
  // The position of `id`, -1 for none.
  int find(int id) const {
    if (!dense_) {
      auto it = sparse_.find(id);
      return it == sparse_.end() ? -1 : it->second;
    }
    return id >= 1 && static_cast<size_t>(id) < table_.size() ? table_[static_cast<size_t>(id)] : -1;
  }

 private:
  bool dense_ = true;
  std::vector<int> table_;
  std::unordered_map<int, int> sparse_;
};

// A description as CRTOBY reads it: the lists' values are read in place (the list records stay
// unchanged while CRTOBY runs), each child list as the values of its entry.
struct TopolInput {
  int kind = 0;
  const std::vector<int>* types_list = nullptr;
  const std::vector<int>* ids_list = nullptr;
  std::vector<const std::vector<int>*> child_lists;
  IdPositions positions;  // id -> position
  // The positions of the children of entry i, in list order: child_pos[child_start[i] ..
  // child_start[i + 1]). Found once while checking that every child is defined (15104).
  std::vector<int> child_start;
  std::vector<int> child_pos;

  size_t size() const { return types_list->size(); }
  int type(size_t i) const { return (*types_list)[i]; }
  int id(size_t i) const { return (*ids_list)[i]; }
  const std::vector<int>& childs(size_t i) const { return *child_lists[i]; }
  // Position of the k-th child of entry i.
  size_t child_at(size_t i, size_t k) const { return static_cast<size_t>(child_pos[static_cast<size_t>(child_start[i]) + k]); }
};

struct TopolFault {
  int state = PSK_CRTOBY_OK;
  int id = 0;
};

// Start and end vertex ids of the edge at position `edge` as a fin of sense `forward` runs.
void fin_ends(const TopolInput& in, size_t edge, bool forward, int* start, int* end) {
  const std::vector<int>& v = in.childs(edge);
  int a = v.front(), b = v.back();
  *start = forward ? a : b;
  *end = forward ? b : a;
}

// Whether a child list names an entry twice; the first repeat, in list order, in `*repeated`.
bool repeated_child(const std::vector<int>& childs, int* repeated) {
  // Lists are short (a face's loops, a loop's edges): pairs are cheaper than a set.
  const size_t k = childs.size();
  if (k <= 32) {
    for (size_t i = 1; i < k; ++i)
      for (size_t j = 0; j < i; ++j)
        if (childs[j] == childs[i]) {
          *repeated = childs[i];
          return true;
        }
    return false;
  }
  std::unordered_set<int> seen;
  for (int c : childs)
    if (!seen.insert(c).second) {
      *repeated = c;
      return true;
    }
  return false;
}

// Union-find root of `x` in `root`, halving paths on the way.
int find_root(std::vector<int>& root, int x) {
  while (root[static_cast<size_t>(x)] != x) x = root[static_cast<size_t>(x)] = root[static_cast<size_t>(root[static_cast<size_t>(x)])];
  return x;
}

TopolFault check_topology(TopolInput& in) {
  const size_t n = in.size();
  // 15102: the body is id 1 and the only body.
  int bodies = 0;
  for (size_t i = 0; i < n; ++i)
    if (in.type(i) == PSK_CLASS_BODY) {
      ++bodies;
      if (in.id(i) != 1) return {PSK_CRTOBY_BAD_BODY, in.id(i)};
    }
  if (bodies != 1) return {PSK_CRTOBY_BAD_BODY, 1};
  // 15103: ids unique.
  in.positions.reserve_for(*in.ids_list);
  for (size_t i = 0; i < n; ++i)
    if (!in.positions.insert(in.id(i), static_cast<int>(i))) return {PSK_CRTOBY_DUPLICATE_ID, in.id(i)};
  // 15104: children defined; negative only for edges under loops.
  size_t n_children = 0;
  for (size_t i = 0; i < n; ++i) n_children += in.childs(i).size();
  in.child_start.resize(n + 1);
  in.child_pos.clear();
  in.child_pos.reserve(n_children);
  for (size_t i = 0; i < n; ++i) {
    in.child_start[i] = static_cast<int>(in.child_pos.size());
    for (int c : in.childs(i)) {
      const int at = in.positions.find(std::abs(c));
      if (at < 0) return {PSK_CRTOBY_UNDEFINED_CHILD, c};
      if (c < 0 && (in.type(i) != PSK_CLASS_LOOP || in.type(static_cast<size_t>(at)) != PSK_CLASS_EDGE))
        return {PSK_CRTOBY_UNDEFINED_CHILD, c};
      in.child_pos.push_back(at);
    }
  }
  in.child_start[n] = static_cast<int>(in.child_pos.size());
  // 15105: no child repeated within a list.
  for (size_t i = 0; i < n; ++i) {
    int repeated = 0;
    if (repeated_child(in.childs(i), &repeated)) return {PSK_CRTOBY_DUPLICATE_CHILD, repeated};
  }
  // 15106: child classes.
  for (size_t i = 0; i < n; ++i) {
    int t = in.type(i);
    for (size_t k = 0; k < in.childs(i).size(); ++k) {
      int ct = in.type(in.child_at(i, k));
      bool ok = (t == PSK_CLASS_BODY && ct == PSK_CLASS_SHELL) || (t == PSK_CLASS_SHELL && ct == PSK_CLASS_FACE) ||
                (t == PSK_CLASS_FACE && ct == PSK_CLASS_LOOP) ||
                (t == PSK_CLASS_LOOP && (ct == PSK_CLASS_EDGE || (ct == PSK_CLASS_VERTEX && in.childs(i).size() == 1))) ||
                (t == PSK_CLASS_EDGE && ct == PSK_CLASS_VERTEX);
      if (!ok) return {PSK_CRTOBY_WRONG_CHILD, in.id(i)};
    }
  }
  // 15107 / 15108: child counts.
  for (size_t i = 0; i < n; ++i) {
    size_t k = in.childs(i).size();
    int t = in.type(i);
    if ((t == PSK_CLASS_BODY || t == PSK_CLASS_SHELL || t == PSK_CLASS_LOOP || t == PSK_CLASS_EDGE) && k == 0)
      return {PSK_CRTOBY_FEW_CHILDREN, in.id(i)};
    if (t == PSK_CLASS_EDGE && k > 2) return {PSK_CRTOBY_MANY_CHILDREN, in.id(i)};
  }
  // From here on every child names an entry: counts and links go by position.
  // 15109-15111: parents.
  std::vector<int> parents(n, 0), plus_fins(n, 0), minus_fins(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < in.childs(i).size(); ++k) {
      const size_t at = in.child_at(i, k);
      ++parents[at];
      if (in.type(i) == PSK_CLASS_LOOP && in.type(at) == PSK_CLASS_EDGE) ++(in.childs(i)[k] > 0 ? plus_fins : minus_fins)[at];
    }
  for (size_t i = 0; i < n; ++i) {
    int id = in.id(i), t = in.type(i), p = parents[i];
    if (t == PSK_CLASS_BODY) {
      if (p) return {PSK_CRTOBY_MANY_PARENTS, id};
      continue;
    }
    if (t == PSK_CLASS_EDGE) {
      int fins = plus_fins[i] + minus_fins[i];
      int lo = in.kind == PSK_TOPOL_SOLID ? 2 : (in.kind == PSK_TOPOL_WIRE ? 2 : 1);
      if (fins < lo) return {PSK_CRTOBY_FEW_PARENTS, id};
      if (fins > 2) return {PSK_CRTOBY_MANY_PARENTS, id};
      if (in.kind == PSK_TOPOL_WIRE && plus_fins[i] != 1) return {PSK_CRTOBY_MANY_PARENTS, id};
      continue;
    }
    if (p == 0) return {PSK_CRTOBY_FEW_PARENTS, id};
    if (p > 1 && t != PSK_CLASS_VERTEX) return {PSK_CRTOBY_MANY_PARENTS, id};
  }
  // 15113: fins of each loop chain round.
  for (size_t i = 0; i < n; ++i) {
    if (in.type(i) != PSK_CLASS_LOOP) continue;
    const std::vector<int>& fins = in.childs(i);
    if (in.type(in.child_at(i, 0)) == PSK_CLASS_VERTEX) continue;
    for (size_t k = 0; k < fins.size(); ++k) {
      const size_t next = (k + 1) % fins.size();
      int s0, e0, s1, e1;
      fin_ends(in, in.child_at(i, k), fins[k] > 0, &s0, &e0);
      fin_ends(in, in.child_at(i, next), fins[next] > 0, &s1, &e1);
      if (e0 != s1) return {PSK_CRTOBY_BAD_LOOP, in.id(i)};
    }
  }
  // The shell of each face, the face of each loop (each has one parent now) and the faces of each
  // edge (at most two), by position.
  std::vector<int> shell_of(n, -1), face_of(n, -1), edge_faces(2 * n, -1), n_edge_faces(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (in.type(i) == PSK_CLASS_SHELL || in.type(i) == PSK_CLASS_FACE)
      for (size_t k = 0; k < in.childs(i).size(); ++k)
        (in.type(i) == PSK_CLASS_SHELL ? shell_of : face_of)[in.child_at(i, k)] = static_cast<int>(i);
  for (size_t i = 0; i < n; ++i)
    if (in.type(i) == PSK_CLASS_LOOP)
      for (size_t k = 0; k < in.childs(i).size(); ++k) {
        const size_t e = in.child_at(i, k);
        if (in.type(e) == PSK_CLASS_EDGE) edge_faces[2 * e + static_cast<size_t>(n_edge_faces[e]++)] = face_of[i];
      }
  // 15114: faces sharing an edge lie in one shell.
  for (size_t i = 0; i < n; ++i)
    if (in.type(i) == PSK_CLASS_EDGE && n_edge_faces[i] == 2 &&
        shell_of[static_cast<size_t>(edge_faces[2 * i])] != shell_of[static_cast<size_t>(edge_faces[2 * i + 1])])
      return {PSK_CRTOBY_CONNECTED_SHELLS, in.id(i)};
  // 15115: the faces of a shell are connected through edges. Faces of one shell only share edges
  // with each other (15114), so one union over all edges serves every shell.
  std::vector<int> root(n);
  for (size_t i = 0; i < n; ++i) root[i] = static_cast<int>(i);
  for (size_t i = 0; i < n; ++i)
    if (in.type(i) == PSK_CLASS_EDGE && n_edge_faces[i] == 2)
      root[static_cast<size_t>(find_root(root, edge_faces[2 * i + 1]))] = find_root(root, edge_faces[2 * i]);
  for (size_t i = 0; i < n; ++i) {
    if (in.type(i) != PSK_CLASS_SHELL || in.childs(i).size() < 2) continue;
    int r0 = find_root(root, static_cast<int>(in.child_at(i, 0)));
    for (size_t k = 0; k < in.childs(i).size(); ++k)
      if (find_root(root, static_cast<int>(in.child_at(i, k))) != r0) return {PSK_CRTOBY_DISJOINT_SHELL, in.id(i)};
  }
  // 15116: the edges at each vertex are connected through loop corners. One union-find node per
  // edge end (2 x edge position + 0 for its first vertex, 1 for its last; an edge whose ends are
  // one vertex has one node there), joined where a loop turns from one edge into the next.
  auto end_node = [&](size_t edge, int vertex) {
    return static_cast<int>(2 * edge + (in.childs(edge).front() == vertex ? 0 : 1));
  };
  std::vector<int> corner(2 * n);
  for (size_t k = 0; k < 2 * n; ++k) corner[k] = static_cast<int>(k);
  for (size_t i = 0; i < n; ++i) {
    if (in.type(i) != PSK_CLASS_LOOP || in.type(in.child_at(i, 0)) != PSK_CLASS_EDGE) continue;
    const std::vector<int>& fins = in.childs(i);
    for (size_t k = 0; k < fins.size(); ++k) {
      const size_t edge = in.child_at(i, k), next = in.child_at(i, (k + 1) % fins.size());
      int s, e;
      fin_ends(in, edge, fins[k] > 0, &s, &e);
      const int a = end_node(edge, e), b = end_node(next, e);
      corner[static_cast<size_t>(find_root(corner, a))] = find_root(corner, b);
    }
  }
  // The root of each vertex's first edge end met, in entry order; another root is a second
  // fan of edges at that vertex.
  std::vector<int> vertex_root(n, -1);
  int fault_pos = -1;
  for (size_t i = 0; i < n; ++i) {
    if (in.type(i) != PSK_CLASS_EDGE) continue;
    for (size_t k = 0; k < in.childs(i).size(); ++k) {
      const size_t at = in.child_at(i, k);
      const int r = find_root(corner, end_node(i, in.childs(i)[k]));
      if (vertex_root[at] < 0)
        vertex_root[at] = r;
      else if (vertex_root[at] != r && (fault_pos < 0 || static_cast<int>(at) < fault_pos))
        fault_pos = static_cast<int>(at);
    }
  }
  if (fault_pos >= 0) return {PSK_CRTOBY_NON_MANIFOLD, in.id(static_cast<size_t>(fault_pos))};
  return {};
}

// Makes the records of a checked description; answers the tags in id order.
std::vector<int> build_records(const TopolInput& in) {
  const size_t n = in.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return in.id(a) < in.id(b); });
  // By position. Records keep their addresses while they live, so the new ones are held by pointer.
  std::vector<PskRecord*> record_at(n, nullptr);
  std::vector<int> tags;
  tags.reserve(n);
  int body = 0;
  for (size_t i : order) {
    PskRecord& r = psk_create(in.type(i));
    record_at[i] = &r;
    tags.push_back(r.tag);
    if (in.type(i) == PSK_CLASS_BODY) body = r.tag;
  }
  int body_type = in.kind == PSK_TOPOL_SOLID ? PSK_BODY_SOLID : in.kind == PSK_TOPOL_SHEET ? PSK_BODY_SHEET : PSK_BODY_WIRE;
  for (size_t i : order) {
    PskRecord& r = *record_at[i];
    r.body = body;
    if (r.cls == PSK_CLASS_BODY) r.body_type = body_type;
    const std::vector<int>& childs = in.childs(i);
    if (r.cls == PSK_CLASS_LOOP && !childs.empty() && in.type(in.child_at(i, 0)) == PSK_CLASS_VERTEX) {
      r.edit_more().vertex = record_at[in.child_at(i, 0)]->tag;
      continue;
    }
    r.children.reserve(childs.size());
    for (size_t k = 0; k < childs.size(); ++k) {
      PskRecord& child = *record_at[in.child_at(i, k)];
      if (r.cls == PSK_CLASS_LOOP) {
        // A fin per signed edge child, in loop order.
        PskRecord& fin = psk_create(PSK_CLASS_FIN);
        fin.body = body;
        fin.owner = r.tag;
        fin.edge = child.tag;
        fin.sense = childs[k] > 0 ? 1 : -1;
        r.children.push_back(fin.tag);
        if (child.fins.empty()) child.fins.reserve(2);  // an edge has at most two fins here
        child.fins.push_back(fin.tag);
      } else {
        r.children.push_back(child.tag);
        if (r.cls != PSK_CLASS_EDGE) child.owner = r.tag;
      }
    }
  }
  return tags;
}

// The values of list `tag` read in place, or null when it is not a list of `type` (0: any; int
// and tag lists read alike).
const std::vector<int>* read_list(int tag, int type) {
  PskRecord* r = psk_live(tag);
  if (!r || r->cls != PSK_CLASS_LIST || (type && r->list_type != type && r->list_type != PSK_LIST_TAG &&
                                         r->list_type != PSK_LIST_INT))
    return nullptr;
  return &r->more().ints;
}

}  // namespace

void CRTOBY(const int* kind, const int* types, const int* ids, const int* childs, int* result, int* state,
            int* failing_id, int* ifail) {
  *result = 0;
  *state = 0;
  *failing_id = 0;
  const PskFaultRule* rule = psk_begin("CRTOBY");
  int code = 0;
  static const std::vector<int> none;
  TopolInput in;
  in.kind = *kind;
  in.types_list = &none;
  in.ids_list = &none;
  const std::vector<int>* child_lists = nullptr;
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
    *failing_id = rule->extra;
  } else if (!(in.types_list = read_list(*types, PSK_LIST_INT)) || !(in.ids_list = read_list(*ids, PSK_LIST_INT)) ||
             !(child_lists = read_list(*childs, PSK_LIST_TAG))) {
    code = PSK_DEAD_TAG;
  } else if (in.types_list->size() != in.ids_list->size() || in.types_list->size() != child_lists->size() ||
             (*kind != PSK_TOPOL_SOLID && *kind != PSK_TOPOL_SHEET && *kind != PSK_TOPOL_WIRE)) {
    code = PSK_BAD_PARAMETER;
  } else {
    in.child_lists.reserve(child_lists->size());
    for (int l : *child_lists) {
      const std::vector<int>* c = l > 0 ? read_list(l, PSK_LIST_INT) : &none;
      if (!c) {
        code = PSK_DEAD_TAG;
        c = &none;
      }
      in.child_lists.push_back(c);
    }
    if (code == 0) {
      TopolFault f = check_topology(in);
      *state = f.state;
      *failing_id = f.id;
      if (f.state == PSK_CRTOBY_OK) {
        std::vector<int> tags = build_records(in);
        *result = psk_new_list(PSK_LIST_TAG, tags);
      }
    }
  }
  if (!in.types_list) in.types_list = &none;
  if (!in.ids_list) in.ids_list = &none;
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRTOBY",
          std::to_string(*kind) + " " + psk_fmt_ints(in.types_list->data(), static_cast<int>(in.types_list->size())) +
              " " + psk_fmt_ints(in.ids_list->data(), static_cast<int>(in.ids_list->size())),
          *ifail, std::to_string(*state) + " " + std::to_string(*failing_id));
}

// B-spline geometry with a C0 join or a vanishing derivative is what ATTGEO calls invalid.
static bool geometry_is_valid(const PskRecord& g) {
  if (Handle(Geom_BSplineCurve) c = psk_as_kind<Geom_BSplineCurve>(g.curve())) {
    if (c->Continuity() < GeomAbs_C1 && c->NbKnots() > 2) return false;
    for (int i = 0; i <= CHECK_SAMPLES; ++i) {
      double t = c->FirstParameter() + (c->LastParameter() - c->FirstParameter()) * i / CHECK_SAMPLES;
      gp_Pnt p;
      gp_Vec d;
      c->D1(t, p, d);
      if (d.Magnitude() < MIN_DERIVATIVE) return false;
    }
  }
  if (Handle(Geom_BSplineSurface) s = psk_as_kind<Geom_BSplineSurface>(g.surface())) {
    if ((s->NbUKnots() > 2 && s->UDegree() > 0 && s->Continuity() < GeomAbs_C1)) return false;
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    for (int i = 0; i <= CHECK_SAMPLES; ++i)
      for (int j = 0; j <= CHECK_SAMPLES; ++j) {
        gp_Pnt p;
        gp_Vec du, dv;
        s->D1(u0 + (u1 - u0) * i / CHECK_SAMPLES, v0 + (v1 - v0) * j / CHECK_SAMPLES, p, du, dv);
        if (du.Crossed(dv).Magnitude() < MIN_DERIVATIVE) return false;
      }
  }
  return true;
}

void ATTGEO(const int* topology, const int* geometry, const int* sense, int* ifail) {
  const PskFaultRule* rule = psk_begin("ATTGEO");
  int code = 0;
  PskRecord* t = psk_live(*topology);
  PskRecord* g = psk_live(*geometry);
  PskSession& s = psk_session();
  bool checks = s.parameters[10].first != 0 && s.parameters[12].first != 1;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!t || !g) {
    code = PSK_DEAD_TAG;
  } else if (!((t->cls == PSK_CLASS_FACE && g->cls == PSK_CLASS_SURFACE) ||
               (t->cls == PSK_CLASS_EDGE && g->cls == PSK_CLASS_CURVE && !g->curve().IsNull()) ||
               (t->cls == PSK_CLASS_VERTEX && g->cls == PSK_CLASS_POINT))) {
    code = PSK_BAD_GEOM_TOPOL;
  } else if (checks && !psk_guard(0, [&] { return geometry_is_valid(*g) ? 1 : 0; })) {
    code = PSK_INVALID_GEOMETRY;
  } else {
    PskRecord& w = psk_modify(*topology);
    psk_set_geom(w, *geometry);
    if (w.cls == PSK_CLASS_FACE) w.sense = (sense && *sense == 0) ? 0 : 1;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("ATTGEO", std::to_string(*topology) + " " + std::to_string(*geometry) + " " + std::to_string(sense ? *sense : 1),
          *ifail);
}

void DETGEO(const int* topology, int* ifail) {
  const PskFaultRule* rule = psk_begin("DETGEO");
  int code = 0;
  PskRecord* t = psk_live(*topology);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!t || !psk_is_topology(t->cls))
    code = PSK_DEAD_TAG;
  else
    psk_set_geom(psk_modify(*topology), 0);
  *ifail = psk_finish(rule, code);
  PSK_LOG("DETGEO", std::to_string(*topology), *ifail);
}

void PIERCE(const int* face, int* ifail) {
  const PskFaultRule* rule = psk_begin("PIERCE");
  int code = 0;
  PskRecord* f = psk_live(*face);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!f || f->cls != PSK_CLASS_FACE) {
    code = PSK_DEAD_TAG;
  } else {
    int shell = f->owner, body = f->body;
    std::vector<int> loops = f->children;
    for (int l : loops) {
      std::vector<int> fins = psk_live(l)->children;
      for (int fin : fins) {
        int edge = psk_live(fin)->edge;
        PskRecord& e = psk_modify(edge);
        e.fins.erase(std::remove(e.fins.begin(), e.fins.end(), fin), e.fins.end());
        psk_erase(fin);
      }
      psk_erase(l);
    }
    PskRecord& sh = psk_modify(shell);
    sh.children.erase(std::remove(sh.children.begin(), sh.children.end(), *face), sh.children.end());
    for (int a : std::vector<int>(f->more().attribs)) psk_erase(a);
    psk_erase(*face);
    if (PskRecord* b = psk_live(body); b && b->body_type == PSK_BODY_SOLID) psk_modify(body).body_type = PSK_BODY_SHEET;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("PIERCE", std::to_string(*face), *ifail);
}

void CRMINO(const double* xyz, int* body, int* vertex, int* ifail) {
  *body = 0;
  *vertex = 0;
  const PskFaultRule* rule = psk_begin("CRMINO");
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else {
    PskRecord& b = psk_create(PSK_CLASS_BODY);
    b.body = b.tag;
    b.body_type = PSK_BODY_MINIMUM;
    *body = b.tag;
    PskRecord& p = psk_create(PSK_CLASS_POINT);
    std::copy(xyz, xyz + 3, p.edit_xyz());
    int point = p.tag;
    PskRecord& v = psk_create(PSK_CLASS_VERTEX);
    v.body = *body;
    psk_set_geom(v, point);
    *vertex = v.tag;
    psk_live(*body)->edit_more().vertex = v.tag;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRMINO", psk_fmt_reals(xyz, 3), *ifail, std::to_string(*body));
}

void CREASS(const int* type, int* assembly, int* ifail) {
  *assembly = 0;
  const PskFaultRule* rule = psk_begin("CREASS");
  int code = 0;
  if (psk_injected(rule))
    code = rule->ifail;
  else if (*type != PSK_ASSEMBLY_TYPE)
    code = PSK_BAD_PARAMETER;
  else
    *assembly = psk_create(PSK_CLASS_ASSEMBLY).tag;
  *ifail = psk_finish(rule, code);
  PSK_LOG("CREASS", std::to_string(*type), *ifail, std::to_string(*assembly));
}

void CREINS(const int* assembly, const int* part, const int* relation, int* ifail) {
  const PskFaultRule* rule = psk_begin("CREINS");
  int code = 0;
  PskRecord* a = psk_live(*assembly);
  PskRecord* p = psk_live(*part);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!a || a->cls != PSK_CLASS_ASSEMBLY || !p || (p->cls != PSK_CLASS_BODY && p->cls != PSK_CLASS_ASSEMBLY)) {
    code = PSK_DEAD_TAG;
  } else if (*relation != PSK_RELATION_INSTANCE) {
    code = PSK_BAD_PARAMETER;
  } else {
    PskRecord& i = psk_create(PSK_CLASS_INSTANCE);
    i.edit_more().assembly = *assembly;
    i.edit_more().part = *part;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CREINS", std::to_string(*assembly) + " " + std::to_string(*part), *ifail);
}

void NEGENT(const int* body, int* ifail) {
  const PskFaultRule* rule = psk_begin("NEGENT");
  int code = 0;
  PskRecord* b = psk_live(*body);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!b || b->cls != PSK_CLASS_BODY) {
    code = PSK_DEAD_TAG;
  } else {
    // The outside becomes the inside: every face flips, and each loop runs the other way round.
    for (int f : psk_body_entities(*body, PSK_CLASS_FACE)) psk_modify(f).sense ^= 1;
    for (int l : psk_body_entities(*body, PSK_CLASS_LOOP)) {
      PskRecord& loop = psk_modify(l);
      std::reverse(loop.children.begin(), loop.children.end());
      for (int fin : loop.children) psk_modify(fin).sense *= -1;
    }
    psk_touch_body(*body);
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("NEGENT", std::to_string(*body), *ifail);
}
