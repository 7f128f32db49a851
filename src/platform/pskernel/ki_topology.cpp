// Topology without geometry: CRTOBY with its combinatorial checks, attaching and detaching
// geometry, piercing faces, reversing bodies, minimum bodies, assemblies and the no-op
// simplifications. The records follow the kernel's model: fins per signed loop child, the face
// sense on the face, no seam or degenerate edges.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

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

struct TopolInput {
  int kind = 0;
  std::vector<int> types, ids;
  std::vector<std::vector<int>> childs;
  std::unordered_map<int, int> index_of;  // id -> position
};

struct TopolFault {
  int state = PSK_CRTOBY_OK;
  int id = 0;
};

// Start and end vertex ids of a signed edge child.
void fin_ends(const TopolInput& in, int signed_edge, int* start, int* end) {
  const std::vector<int>& v = in.childs[in.index_of.at(std::abs(signed_edge))];
  int a = v.front(), b = v.back();
  *start = signed_edge > 0 ? a : b;
  *end = signed_edge > 0 ? b : a;
}

int type_of(const TopolInput& in, int id) {
  auto it = in.index_of.find(std::abs(id));
  return it == in.index_of.end() ? 0 : in.types[it->second];
}

TopolFault check_topology(TopolInput& in) {
  const size_t n = in.types.size();
  // 15102: the body is id 1 and the only body.
  int bodies = 0;
  for (size_t i = 0; i < n; ++i)
    if (in.types[i] == PSK_CLASS_BODY) {
      ++bodies;
      if (in.ids[i] != 1) return {PSK_CRTOBY_BAD_BODY, in.ids[i]};
    }
  if (bodies != 1) return {PSK_CRTOBY_BAD_BODY, 1};
  // 15103: ids unique.
  for (size_t i = 0; i < n; ++i)
    if (!in.index_of.emplace(in.ids[i], static_cast<int>(i)).second) return {PSK_CRTOBY_DUPLICATE_ID, in.ids[i]};
  // 15104: children defined; negative only for edges under loops.
  for (size_t i = 0; i < n; ++i)
    for (int c : in.childs[i]) {
      if (!in.index_of.count(std::abs(c))) return {PSK_CRTOBY_UNDEFINED_CHILD, c};
      if (c < 0 && (in.types[i] != PSK_CLASS_LOOP || type_of(in, c) != PSK_CLASS_EDGE))
        return {PSK_CRTOBY_UNDEFINED_CHILD, c};
    }
  // 15105: no child repeated within a list.
  for (size_t i = 0; i < n; ++i) {
    std::set<int> seen;
    for (int c : in.childs[i])
      if (!seen.insert(c).second) return {PSK_CRTOBY_DUPLICATE_CHILD, c};
  }
  // 15106: child classes.
  for (size_t i = 0; i < n; ++i) {
    int t = in.types[i];
    for (int c : in.childs[i]) {
      int ct = type_of(in, c);
      bool ok = (t == PSK_CLASS_BODY && ct == PSK_CLASS_SHELL) || (t == PSK_CLASS_SHELL && ct == PSK_CLASS_FACE) ||
                (t == PSK_CLASS_FACE && ct == PSK_CLASS_LOOP) ||
                (t == PSK_CLASS_LOOP && (ct == PSK_CLASS_EDGE || (ct == PSK_CLASS_VERTEX && in.childs[i].size() == 1))) ||
                (t == PSK_CLASS_EDGE && ct == PSK_CLASS_VERTEX);
      if (!ok) return {PSK_CRTOBY_WRONG_CHILD, in.ids[i]};
    }
  }
  // 15107 / 15108: child counts.
  for (size_t i = 0; i < n; ++i) {
    size_t k = in.childs[i].size();
    int t = in.types[i];
    if ((t == PSK_CLASS_BODY || t == PSK_CLASS_SHELL || t == PSK_CLASS_LOOP || t == PSK_CLASS_EDGE) && k == 0)
      return {PSK_CRTOBY_FEW_CHILDREN, in.ids[i]};
    if (t == PSK_CLASS_EDGE && k > 2) return {PSK_CRTOBY_MANY_CHILDREN, in.ids[i]};
  }
  // 15109-15111: parents.
  std::unordered_map<int, int> parents, plus_fins, minus_fins;
  for (size_t i = 0; i < n; ++i)
    for (int c : in.childs[i]) {
      ++parents[std::abs(c)];
      if (in.types[i] == PSK_CLASS_LOOP && type_of(in, c) == PSK_CLASS_EDGE) ++(c > 0 ? plus_fins : minus_fins)[std::abs(c)];
    }
  for (size_t i = 0; i < n; ++i) {
    int id = in.ids[i], t = in.types[i], p = parents[id];
    if (t == PSK_CLASS_BODY) {
      if (p) return {PSK_CRTOBY_MANY_PARENTS, id};
      continue;
    }
    if (t == PSK_CLASS_EDGE) {
      int fins = plus_fins[id] + minus_fins[id];
      int lo = in.kind == PSK_TOPOL_SOLID ? 2 : (in.kind == PSK_TOPOL_WIRE ? 2 : 1);
      if (fins < lo) return {PSK_CRTOBY_FEW_PARENTS, id};
      if (fins > 2) return {PSK_CRTOBY_MANY_PARENTS, id};
      if (in.kind == PSK_TOPOL_WIRE && plus_fins[id] != 1) return {PSK_CRTOBY_MANY_PARENTS, id};
      continue;
    }
    if (p == 0) return {PSK_CRTOBY_FEW_PARENTS, id};
    if (p > 1 && t != PSK_CLASS_VERTEX) return {PSK_CRTOBY_MANY_PARENTS, id};
  }
  // 15113: fins of each loop chain round.
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] != PSK_CLASS_LOOP) continue;
    const std::vector<int>& fins = in.childs[i];
    if (type_of(in, fins[0]) == PSK_CLASS_VERTEX) continue;
    for (size_t k = 0; k < fins.size(); ++k) {
      int s0, e0, s1, e1;
      fin_ends(in, fins[k], &s0, &e0);
      fin_ends(in, fins[(k + 1) % fins.size()], &s1, &e1);
      if (e0 != s1) return {PSK_CRTOBY_BAD_LOOP, in.ids[i]};
    }
  }
  // Faces of each edge, and the shell of each face.
  std::unordered_map<int, int> shell_of_face, face_of_loop;
  std::unordered_map<int, std::vector<int>> faces_of_edge;
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] == PSK_CLASS_SHELL)
      for (int f : in.childs[i]) shell_of_face[f] = in.ids[i];
    if (in.types[i] == PSK_CLASS_FACE)
      for (int l : in.childs[i]) face_of_loop[l] = in.ids[i];
  }
  for (size_t i = 0; i < n; ++i)
    if (in.types[i] == PSK_CLASS_LOOP)
      for (int c : in.childs[i])
        if (type_of(in, c) == PSK_CLASS_EDGE) faces_of_edge[std::abs(c)].push_back(face_of_loop[in.ids[i]]);
  // 15114: faces sharing an edge lie in one shell.
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] != PSK_CLASS_EDGE) continue;
    const std::vector<int>& faces = faces_of_edge[in.ids[i]];
    for (int f : faces)
      if (shell_of_face[f] != shell_of_face[faces[0]]) return {PSK_CRTOBY_CONNECTED_SHELLS, in.ids[i]};
  }
  // 15115: the faces of a shell are connected through edges.
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] != PSK_CLASS_SHELL || in.childs[i].size() < 2) continue;
    std::unordered_map<int, int> root;
    std::function<int(int)> find = [&](int x) { return root[x] == x ? x : root[x] = find(root[x]); };
    for (int f : in.childs[i]) root[f] = f;
    for (auto& ef : faces_of_edge)
      for (size_t k = 1; k < ef.second.size(); ++k)
        if (root.count(ef.second[0]) && root.count(ef.second[k])) root[find(ef.second[k])] = find(ef.second[0]);
    int r0 = find(in.childs[i][0]);
    for (int f : in.childs[i])
      if (find(f) != r0) return {PSK_CRTOBY_DISJOINT_SHELL, in.ids[i]};
  }
  // 15116: the edges at each vertex are connected through loop corners.
  std::unordered_map<int, std::unordered_map<int, int>> corner_root;  // vertex -> edge -> root
  std::unordered_map<int, std::set<int>> edges_at;
  for (size_t i = 0; i < n; ++i)
    if (in.types[i] == PSK_CLASS_EDGE)
      for (int v : in.childs[i]) edges_at[v].insert(in.ids[i]);
  auto find_root = [&](std::unordered_map<int, int>& root, int x) {
    while (root[x] != x) x = root[x] = root[root[x]];
    return x;
  };
  for (auto& va : edges_at)
    for (int e : va.second) corner_root[va.first][e] = e;
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] != PSK_CLASS_LOOP || type_of(in, in.childs[i][0]) != PSK_CLASS_EDGE) continue;
    const std::vector<int>& fins = in.childs[i];
    for (size_t k = 0; k < fins.size(); ++k) {
      int s, e;
      fin_ends(in, fins[k], &s, &e);
      auto& root = corner_root[e];
      int a = std::abs(fins[k]), b = std::abs(fins[(k + 1) % fins.size()]);
      root[find_root(root, a)] = find_root(root, b);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (in.types[i] != PSK_CLASS_VERTEX || !edges_at.count(in.ids[i])) continue;
    auto& root = corner_root[in.ids[i]];
    int r0 = find_root(root, *edges_at[in.ids[i]].begin());
    for (int e : edges_at[in.ids[i]])
      if (find_root(root, e) != r0) return {PSK_CRTOBY_NON_MANIFOLD, in.ids[i]};
  }
  return {};
}

// Makes the records of a checked description; answers the tags in id order.
std::vector<int> build_records(const TopolInput& in) {
  const size_t n = in.types.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return in.ids[a] < in.ids[b]; });
  std::unordered_map<int, int> tag_of;
  std::vector<int> tags;
  int body = 0;
  for (size_t i : order) {
    PskRecord& r = psk_create(in.types[i]);
    tag_of[in.ids[i]] = r.tag;
    tags.push_back(r.tag);
    if (in.types[i] == PSK_CLASS_BODY) body = r.tag;
  }
  int body_type = in.kind == PSK_TOPOL_SOLID ? PSK_BODY_SOLID : in.kind == PSK_TOPOL_SHEET ? PSK_BODY_SHEET : PSK_BODY_WIRE;
  for (size_t i : order) {
    PskRecord& r = *psk_live(tag_of[in.ids[i]]);
    r.body = body;
    if (r.cls == PSK_CLASS_BODY) r.body_type = body_type;
    if (r.cls == PSK_CLASS_LOOP && !in.childs[i].empty() && type_of(in, in.childs[i][0]) == PSK_CLASS_VERTEX) {
      r.vertex = tag_of[in.childs[i][0]];
      continue;
    }
    for (int c : in.childs[i]) {
      int child = tag_of[std::abs(c)];
      if (r.cls == PSK_CLASS_LOOP) {
        // A fin per signed edge child, in loop order.
        int loop_tag = r.tag;
        PskRecord& fin = psk_create(PSK_CLASS_FIN);
        fin.body = body;
        fin.owner = loop_tag;
        fin.edge = child;
        fin.sense = c > 0 ? 1 : -1;
        int fin_tag = fin.tag;
        psk_live(loop_tag)->children.push_back(fin_tag);
        psk_live(child)->fins.push_back(fin_tag);
      } else {
        r.children.push_back(child);
        if (r.cls != PSK_CLASS_EDGE) psk_live(child)->owner = r.tag;
      }
    }
  }
  return tags;
}

bool read_list(int tag, int type, std::vector<int>* out) {
  PskRecord* r = psk_live(tag);
  if (!r || r->cls != PSK_CLASS_LIST || (type && r->list_type != type && r->list_type != PSK_LIST_TAG &&
                                         r->list_type != PSK_LIST_INT))
    return false;
  *out = r->ints;
  return true;
}

}  // namespace

void CRTOBY(const int* kind, const int* types, const int* ids, const int* childs, int* result, int* state,
            int* failing_id, int* ifail) {
  *result = 0;
  *state = 0;
  *failing_id = 0;
  const PskFaultRule* rule = psk_begin("CRTOBY");
  int code = 0;
  TopolInput in;
  in.kind = *kind;
  std::vector<int> child_lists;
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
    *failing_id = rule->extra;
  } else if (!read_list(*types, PSK_LIST_INT, &in.types) || !read_list(*ids, PSK_LIST_INT, &in.ids) ||
             !read_list(*childs, PSK_LIST_TAG, &child_lists)) {
    code = PSK_DEAD_TAG;
  } else if (in.types.size() != in.ids.size() || in.types.size() != child_lists.size() ||
             (*kind != PSK_TOPOL_SOLID && *kind != PSK_TOPOL_SHEET && *kind != PSK_TOPOL_WIRE)) {
    code = PSK_BAD_PARAMETER;
  } else {
    for (int l : child_lists) {
      std::vector<int> c;
      if (l > 0 && !read_list(l, PSK_LIST_INT, &c)) code = PSK_DEAD_TAG;
      in.childs.push_back(c);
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
  *ifail = psk_finish(rule, code);
  psk_log("CRTOBY",
          std::to_string(*kind) + " " + psk_fmt_ints(in.types.data(), static_cast<int>(in.types.size())) + " " +
              psk_fmt_ints(in.ids.data(), static_cast<int>(in.ids.size())),
          *ifail, std::to_string(*state) + " " + std::to_string(*failing_id));
}

// B-spline geometry with a C0 join or a vanishing derivative is what ATTGEO calls invalid.
static bool geometry_is_valid(const PskRecord& g) {
  if (Handle(Geom_BSplineCurve) c = Handle(Geom_BSplineCurve)::DownCast(g.curve)) {
    if (c->Continuity() < GeomAbs_C1 && c->NbKnots() > 2) return false;
    for (int i = 0; i <= CHECK_SAMPLES; ++i) {
      double t = c->FirstParameter() + (c->LastParameter() - c->FirstParameter()) * i / CHECK_SAMPLES;
      gp_Pnt p;
      gp_Vec d;
      c->D1(t, p, d);
      if (d.Magnitude() < MIN_DERIVATIVE) return false;
    }
  }
  if (Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(g.surface)) {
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
               (t->cls == PSK_CLASS_EDGE && g->cls == PSK_CLASS_CURVE && !g->curve.IsNull()) ||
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
  psk_log("ATTGEO", std::to_string(*topology) + " " + std::to_string(*geometry) + " " + std::to_string(sense ? *sense : 1),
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
  psk_log("DETGEO", std::to_string(*topology), *ifail);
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
    for (int a : std::vector<int>(f->attribs)) psk_erase(a);
    psk_erase(*face);
    if (PskRecord* b = psk_live(body); b && b->body_type == PSK_BODY_SOLID) psk_modify(body).body_type = PSK_BODY_SHEET;
  }
  *ifail = psk_finish(rule, code);
  psk_log("PIERCE", std::to_string(*face), *ifail);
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
    std::copy(xyz, xyz + 3, p.xyz);
    int point = p.tag;
    PskRecord& v = psk_create(PSK_CLASS_VERTEX);
    v.body = *body;
    psk_set_geom(v, point);
    *vertex = v.tag;
    psk_live(*body)->vertex = v.tag;
  }
  *ifail = psk_finish(rule, code);
  psk_log("CRMINO", psk_fmt_reals(xyz, 3), *ifail, std::to_string(*body));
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
  psk_log("CREASS", std::to_string(*type), *ifail, std::to_string(*assembly));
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
    i.assembly = *assembly;
    i.part = *part;
  }
  *ifail = psk_finish(rule, code);
  psk_log("CREINS", std::to_string(*assembly) + " " + std::to_string(*part), *ifail);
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
  psk_log("NEGENT", std::to_string(*body), *ifail);
}
