// Entity enquiries and bookkeeping routines: deletion, classes, connected entities, points of
// vertices, identifiers, tolerances, interface parameters, roll marks.
#include <algorithm>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

// Tells DELENT whether a point, curve or surface still has a user. Topology holds the geometry it
// names in geom, and a curve holds its basis: a trimmed curve its source curve, an SP curve its
// surface. The whole session is searched, so the cost grows with the number of records.
static bool geometry_in_use(int tag) {
  for (const PskRecord& r : psk_session().records) {
    if (psk_is_topology(r.cls) && r.geom == tag) return true;
    // The tag comparison keeps a curve that names itself as its basis from blocking its own
    // deletion.
    if (r.cls == PSK_CLASS_CURVE && r.more().basis == tag && r.tag != tag) return true;
  }
  return false;
}

// Deletes one entity in the way its class asks for. A body goes as a whole, an assembly takes its
// instances with it, and geometry goes only when geometry_in_use finds no user. An injected fault
// is tested before the class, so in that case nothing is deleted.
void DELENT(const int* tag, int* ifail) {
  const PskFaultRule* rule = psk_begin("DELENT");
  int code = 0;
  PskRecord* r = psk_live(*tag);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else if (r->cls == PSK_CLASS_BODY) {
    int body = *tag;
    psk_delete_body(body);
  } else if (r->cls == PSK_CLASS_POINT || r->cls == PSK_CLASS_CURVE || r->cls == PSK_CLASS_SURFACE) {
    if (geometry_in_use(*tag))
      code = PSK_BAD_GEOM_TOPOL;
    else
      psk_erase(*tag);
  } else if (r->cls == PSK_CLASS_ATTRIBUTE) {
    // The owner lists its attributes by tag, so the tag is taken out of that list before the
    // record is erased; otherwise the list would name an erased record. An attribute whose owner
    // is no longer live is simply erased.
    PskRecord* owner = psk_live(r->more().owner_entity);
    if (owner) {
      PskRecord& w = psk_modify(owner->tag, false);
      w.edit_more().attribs.erase(std::remove(w.edit_more().attribs.begin(), w.edit_more().attribs.end(), *tag), w.edit_more().attribs.end());
    }
    psk_erase(*tag);
  } else if (r->cls == PSK_CLASS_ASSEMBLY) {
    // The instances are collected first and erased after the loop, because erasing inside it would
    // change the records being walked. The parts that the instances refer to are not touched here.
    std::vector<int> doomed;
    for (const PskRecord& rec : psk_session().records)
      if (rec.cls == PSK_CLASS_INSTANCE && rec.more().assembly == *tag) doomed.push_back(rec.tag);
    for (int t : doomed) psk_erase(t);
    psk_erase(*tag);
  } else if (psk_is_topology(r->cls) || r->cls == PSK_CLASS_ATTDEF) {
    // Parts of a body go with their body; definitions live for the session.
    code = PSK_BAD_GEOM_TOPOL;
  } else {
    // The remaining classes, lists and transforms among them, are erased without a search for
    // users.
    psk_erase(*tag);
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("DELENT", std::to_string(*tag), *ifail);
}

// Describes an entity as a path of class codes from general to special. A curve answers geometry,
// curve and its curve type; a vertex answers topology and vertex; a class with no branch of its
// own answers just its own code.
void ENENTY(const int* tag, const int* max, int* types, int* count, int* ifail) {
  *count = 0;
  const PskFaultRule* rule = psk_begin("ENENTY");
  int code = 0;
  PskRecord* r = psk_live(*tag);
  std::vector<int> path;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else if (r->cls == PSK_CLASS_BODY) {
    path = {PSK_CLASS_TOPOLOGY, PSK_CLASS_BODY, r->body_type};
  } else if (psk_is_topology(r->cls) || r->cls == PSK_CLASS_ASSEMBLY || r->cls == PSK_CLASS_INSTANCE) {
    path = {PSK_CLASS_TOPOLOGY, r->cls};
  } else if (r->cls == PSK_CLASS_CURVE || r->cls == PSK_CLASS_SURFACE) {
    path = {PSK_CLASS_GEOMETRY, r->cls, r->type};
  } else if (r->cls == PSK_CLASS_POINT || r->cls == PSK_CLASS_TRANSFORM) {
    path = {PSK_CLASS_GEOMETRY, r->cls};
  } else if (r->cls == PSK_CLASS_LIST) {
    path = {PSK_CLASS_LIST, r->list_type};
  } else {
    path = {r->cls};
  }
  // The path is cut to the room the caller gives, and count tells what was written, not the full
  // length. With max 2 a curve answers geometry and curve but not its type; a max of zero or below
  // writes nothing.
  int n = std::min<int>(static_cast<int>(path.size()), std::max(*max, 0));
  for (int i = 0; i < n; ++i) types[i] = path[i];
  *count = n;
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENENTY", std::to_string(*tag), *ifail, psk_fmt_ints(types, n));
}

// Answers the body type. A live entity of another class gets the same PSK_DEAD_TAG as a dead tag,
// so callers cannot tell the two apart from ifail.
void ENBYTY(const int* body, int* type, int* ifail) {
  *type = 0;
  const PskFaultRule* rule = psk_begin("ENBYTY");
  int code = 0;
  PskRecord* r = psk_live(*body);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r || r->cls != PSK_CLASS_BODY)
    code = PSK_DEAD_TAG;
  else
    *type = r->body_type;
  *ifail = psk_finish(rule, code);
  PSK_LOG("ENBYTY", std::to_string(*body), *ifail, std::to_string(*type));
}

// Faces, edges and vertices reached from one topological entity, without artefacts.
static void collect_from_face(const PskRecord& face, std::set<int>* edges, std::set<int>* vertices) {
  for (int loop : face.children) {
    PskRecord* l = psk_live(loop);
    if (!l) continue;
    // A loop can carry a vertex of its own rather than reach it through a fin's edge. Without this
    // line such a vertex would be missing from the result.
    if (l->more().vertex) vertices->insert(l->more().vertex);
    for (int fin : l->children) {
      PskRecord* f = psk_live(fin);
      PskRecord* e = f ? psk_live(f->edge) : nullptr;
      // Skipping an artefact edge also skips its vertices here; they still appear when another
      // edge or loop leads to them. The sets count an edge once even when two fins of the face run
      // along it.
      if (!e || e->artefact) continue;
      edges->insert(e->tag);
      for (int v : e->children) vertices->insert(v);
    }
  }
}

// Finds the entities of class `cls` around `r` for IDCOEN. A pair of classes with no branch gives
// an empty result, not an error. Edges and vertices gathered through sets come out in ascending
// tag order, whereas children and fins keep the order stored in the record.
static std::vector<int> connected(const PskRecord& r, int cls) {
  std::vector<int> out;
  auto live_of = [&](const std::vector<int>& tags) {
    for (int t : tags)
      if (PskRecord* x = psk_live(t); x && !x->artefact) out.push_back(t);
  };
  // A list is filtered by class: its order and repeated tags are kept, and artefacts are not left
  // out as they are in live_of.
  if (r.cls == PSK_CLASS_LIST) {
    for (int t : r.more().ints)
      if (PskRecord* x = psk_live(t); x && x->cls == cls) out.push_back(t);
    return out;
  }
  // Curves are settled before the switch because two classes lead to them: an edge directly and a
  // fin through its edge. For other starting classes, a body or a face for instance, the answer is
  // empty.
  if (cls == PSK_CLASS_CURVE) {
    const PskRecord* e = &r;
    if (r.cls == PSK_CLASS_FIN) e = psk_live(r.edge);
    if (e && e->cls == PSK_CLASS_EDGE && psk_live(e->geom)) out.push_back(e->geom);
    return out;
  }
  switch (r.cls) {
    case PSK_CLASS_BODY:
      return psk_body_entities(r.tag, cls);
    case PSK_CLASS_SHELL: {
      if (cls == PSK_CLASS_FACE) {
        live_of(r.children);
      } else if (cls == PSK_CLASS_BODY) {
        out.push_back(r.body);
      } else {
        std::set<int> edges, vertices;
        for (int f : r.children)
          if (PskRecord* face = psk_live(f)) collect_from_face(*face, &edges, &vertices);
        // The sets are filled whatever class was asked for, so the class is tested again before
        // copying; a request for loops, for example, leaves the result empty.
        const std::set<int>& pick = cls == PSK_CLASS_EDGE ? edges : vertices;
        if (cls == PSK_CLASS_EDGE || cls == PSK_CLASS_VERTEX) out.assign(pick.begin(), pick.end());
      }
      return out;
    }
    case PSK_CLASS_FACE: {
      if (cls == PSK_CLASS_LOOP) {
        live_of(r.children);
      } else if (cls == PSK_CLASS_SHELL) {
        out.push_back(r.owner);
      } else if (cls == PSK_CLASS_BODY) {
        out.push_back(r.body);
      } else if (cls == PSK_CLASS_EDGE || cls == PSK_CLASS_VERTEX || cls == PSK_CLASS_FIN) {
        std::set<int> edges, vertices;
        collect_from_face(r, &edges, &vertices);
        if (cls == PSK_CLASS_FIN) {
          // collect_from_face gathers no fins, so the loops are walked again here, which gives the
          // fins in loop order.
          for (int loop : r.children)
            if (PskRecord* l = psk_live(loop))
              for (int fin : l->children)
                if (PskRecord* f = psk_live(fin); f && !f->artefact) out.push_back(fin);
        } else {
          const std::set<int>& pick = cls == PSK_CLASS_EDGE ? edges : vertices;
          out.assign(pick.begin(), pick.end());
        }
      }
      return out;
    }
    case PSK_CLASS_LOOP: {
      for (int fin : r.children) {
        PskRecord* f = psk_live(fin);
        if (!f || f->artefact) continue;
        if (cls == PSK_CLASS_FIN) out.push_back(fin);
        // One entry is added per fin, so an edge that the loop runs along twice is listed twice.
        // The same question put to the face goes through a set and lists it once.
        if (cls == PSK_CLASS_EDGE) out.push_back(f->edge);
      }
      if (cls == PSK_CLASS_VERTEX) {
        std::set<int> vertices;
        if (r.more().vertex) vertices.insert(r.more().vertex);
        for (int fin : r.children)
          if (PskRecord* f = psk_live(fin))
            if (PskRecord* e = psk_live(f->edge))
              for (int v : e->children) vertices.insert(v);
        out.assign(vertices.begin(), vertices.end());
      }
      if (cls == PSK_CLASS_FACE) out.push_back(r.owner);
      return out;
    }
    case PSK_CLASS_EDGE: {
      if (cls == PSK_CLASS_VERTEX) live_of(r.children);
      if (cls == PSK_CLASS_FIN) live_of(r.fins);
      if (cls == PSK_CLASS_FACE) {
        // Each fin leads to its loop and from there to the face. The set makes a face that meets
        // itself along this edge appear once, although two fins lead to it.
        std::set<int> faces;
        for (int fin : r.fins)
          if (PskRecord* f = psk_live(fin))
            if (PskRecord* l = psk_live(f->owner)) faces.insert(l->owner);
        out.assign(faces.begin(), faces.end());
      }
      if (cls == PSK_CLASS_BODY) out.push_back(r.body);
      return out;
    }
    case PSK_CLASS_FIN: {
      if (cls == PSK_CLASS_EDGE) out.push_back(r.edge);
      if (cls == PSK_CLASS_LOOP) out.push_back(r.owner);
      if (cls == PSK_CLASS_VERTEX)
        if (PskRecord* e = psk_live(r.edge)) live_of(e->children);
      return out;
    }
    case PSK_CLASS_VERTEX: {
      // The edges at a vertex are found by searching all edges of its body for one that has the
      // vertex among its children. The cost therefore grows with the size of the body, not with
      // the number of edges at the vertex.
      if (cls == PSK_CLASS_EDGE)
        for (int e : psk_body_entities(r.body, PSK_CLASS_EDGE)) {
          PskRecord* x = psk_live(e);
          if (std::find(x->children.begin(), x->children.end(), r.tag) != x->children.end()) out.push_back(e);
        }
      if (cls == PSK_CLASS_POINT && psk_live(r.geom)) out.push_back(r.geom);
      if (cls == PSK_CLASS_BODY) out.push_back(r.body);
      return out;
    }
    case PSK_CLASS_ASSEMBLY: {
      // Instances point to their assembly, so they are found by a walk over the session. Asked for
      // bodies, each instance gives its part, and a part placed twice is listed twice.
      if (cls == PSK_CLASS_INSTANCE || cls == PSK_CLASS_BODY)
        for (const PskRecord& rec : psk_session().records)
          if (rec.cls == PSK_CLASS_INSTANCE && rec.more().assembly == r.tag)
            out.push_back(cls == PSK_CLASS_INSTANCE ? rec.tag : rec.more().part);
      return out;
    }
    default:
      return out;
  }
}

// Wraps connected for callers. A list is created even when nothing was found, so success with
// count 0 still hands out a list tag. On failure both outputs stay 0.
void IDCOEN(const int* entity, const int* cls, int* list, int* count, int* ifail) {
  *list = 0;
  *count = 0;
  const PskFaultRule* rule = psk_begin("IDCOEN");
  int code = 0;
  PskRecord* r = psk_live(*entity);
  std::vector<int> found;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else {
    found = connected(*r, *cls);
    *list = psk_new_list(PSK_LIST_TAG, found);
    *count = static_cast<int>(found.size());
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("IDCOEN", std::to_string(*entity) + " " + std::to_string(*cls), *ifail,
          psk_fmt_ints(found.data(), static_cast<int>(found.size())));
}

// A vertex with no live point is not an error: point is 0 and ifail reports success, so callers
// must test the tag as well.
void IDPOFV(const int* vertex, int* point, int* ifail) {
  *point = 0;
  const PskFaultRule* rule = psk_begin("IDPOFV");
  int code = 0;
  PskRecord* r = psk_live(*vertex);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r || r->cls != PSK_CLASS_VERTEX)
    code = PSK_DEAD_TAG;
  else
    *point = psk_live(r->geom) ? r->geom : 0;
  *ifail = psk_finish(rule, code);
  PSK_LOG("IDPOFV", std::to_string(*vertex), *ifail, std::to_string(*point));
}

// Copies the coordinates out only on success; on failure xyz keeps what the caller had in it.
void OUTPOI(const int* point, double* xyz, int* ifail) {
  const PskFaultRule* rule = psk_begin("OUTPOI");
  int code = 0;
  PskRecord* r = psk_live(*point);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r || r->cls != PSK_CLASS_POINT)
    code = PSK_DEAD_TAG;
  else
    for (int i = 0; i < 3; ++i) xyz[i] = r->xyz()[i];
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUTPOI", std::to_string(*point), *ifail);
}

void OUIDEN(const int* tag, int* identifier, int* ifail) {
  *identifier = 0;
  const PskFaultRule* rule = psk_begin("OUIDEN");
  int code = 0;
  PskRecord* r = psk_live(*tag);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r)
    code = PSK_DEAD_TAG;
  else
    *identifier = r->identifier;
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUIDEN", std::to_string(*tag), *ifail, std::to_string(*identifier));
}

// Only edges and vertices are accepted here. A live entity of another class gets
// PSK_BAD_PARAMETER, which keeps it distinct from a dead tag.
void OUTLEN(const int* tag, double* tolerance, int* ifail) {
  *tolerance = 0.0;
  const PskFaultRule* rule = psk_begin("OUTLEN");
  int code = 0;
  PskRecord* r = psk_live(*tag);
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!r)
    code = PSK_DEAD_TAG;
  else if (r->cls != PSK_CLASS_EDGE && r->cls != PSK_CLASS_VERTEX)
    code = PSK_BAD_PARAMETER;
  else
    *tolerance = psk_tolerance_of(*r);
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUTLEN", std::to_string(*tag), *ifail, psk_fmt_reals(tolerance, 1));
}

// Sets the tolerance of an edge or vertex. The comparison is written as a negated >= so that a NaN
// is refused together with values below the session precision.
void SETLEN(const int* tag, const double* tolerance, int* list, int* ifail) {
  *list = 0;
  const PskFaultRule* rule = psk_begin("SETLEN");
  int code = 0;
  PskRecord* r = psk_live(*tag);
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!r) {
    code = PSK_DEAD_TAG;
  } else if (r->cls != PSK_CLASS_EDGE && r->cls != PSK_CLASS_VERTEX) {
    code = PSK_BAD_PARAMETER;
  } else if (!(*tolerance >= PSK_SESSION_PRECISION)) {
    code = PSK_BAD_TOLERANCE;
  } else {
    psk_modify(*tag).tolerance = *tolerance;
    // The entity keeps its tag: callers write the first entry back into their tag arrays.
    *list = psk_new_list(PSK_LIST_TAG, {*tag});
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("SETLEN", std::to_string(*tag) + " " + psk_fmt_reals(tolerance, 1), *ifail);
}

// Gate shared by OUINTP and SEINTP, so that reading and writing accept the same codes and neither
// touches the table under another one.
static bool known_parameter(int code) { return code == 6 || code == 8 || code == 10 || code == 12; }

// Both values are written on success alone. That is why the log leaves the integer out when code
// is set: the caller's variable may hold nothing meaningful then.
void OUINTP(const int* code_in, int* int_value, double* real_value, int* ifail) {
  const PskFaultRule* rule = psk_begin("OUINTP");
  int code = 0;
  PskSession& s = psk_session();
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!known_parameter(*code_in)) {
    code = PSK_BAD_PARAMETER;
  } else {
    *int_value = s.parameters[*code_in].first;
    *real_value = s.parameters[*code_in].second;
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("OUINTP", std::to_string(*code_in), *ifail, code ? "" : std::to_string(*int_value));
}

// Replaces the integer and the real stored under the code together; a caller that wants to change
// one must pass the present value of the other.
void SEINTP(const int* code_in, const int* int_value, const double* real_value, int* ifail) {
  const PskFaultRule* rule = psk_begin("SEINTP");
  int code = 0;
  if (psk_injected(rule))
    code = rule->ifail;
  else if (!known_parameter(*code_in))
    code = PSK_BAD_PARAMETER;
  else
    psk_session().parameters[*code_in] = {*int_value, *real_value};
  *ifail = psk_finish(rule, code);
  PSK_LOG("SEINTP", std::to_string(*code_in) + " " + std::to_string(*int_value) + " " + psk_fmt_reals(real_value, 1),
          *ifail);
}

void ROLSMK(int* ifail) {
  const PskFaultRule* rule = psk_begin("ROLSMK");
  int code = 0;
  if (psk_injected(rule))
    code = rule->ifail;
  else
    psk_push_mark();
  *ifail = psk_finish(rule, code);
  PSK_LOG("ROLSMK", "", *ifail);
}

// Goes back to the newest mark, the last one in the list, and passes on the answer of
// psk_goto_mark. With no mark set, the session is left alone and PSK_ROLLBACK_NO_MARK is answered.
void ROLBLM(int* ifail) {
  const PskFaultRule* rule = psk_begin("ROLBLM");
  int code = 0;
  PskSession& s = psk_session();
  if (psk_injected(rule))
    code = rule->ifail;
  else if (s.marks.empty())
    code = PSK_ROLLBACK_NO_MARK;
  else
    code = psk_goto_mark(s.marks.back().tag);
  *ifail = psk_finish(rule, code);
  PSK_LOG("ROLBLM", "", *ifail);
}

// Takes part in fault rules and logging but does no other work here: the code passed in only goes
// to the log.
void KABORT(const int* code_in, int* ifail) {
  const PskFaultRule* rule = psk_begin("KABORT");
  *ifail = psk_finish(rule, psk_injected(rule) ? rule->ifail : 0);
  PSK_LOG("KABORT", std::to_string(*code_in), *ifail);
}
