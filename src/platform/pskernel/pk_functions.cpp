// The PK functions over the stand-in's records: enquiries, attributes, checks, the repairs
// (identity-preserving), marks, callbacks, sewing, boxes and mass properties. Arrays come from
// malloc and are counted until PK_MEMORY_free, so tests can see a forgotten free.
#include "platform/pskernel/pk_functions.h"

#include <cstdlib>
#include <cstring>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>

#include "platform/pskernel/psk_body_repair.h"
#include "platform/pskernel/psk_check.h"
#include "platform/pskernel/psk_curve_defects.h"
#include "platform/pskernel/psk_measure.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_sew.h"

// Holds the blocks handed out by pk_alloc and not yet given back. Its size is copied to
// live_pk_arrays after each insert and erase, so new code that allocates or frees PK arrays must
// go through pk_alloc and PK_MEMORY_free to keep the count right.
static std::set<void*> g_arrays;

// A request for zero bytes still takes one byte, because malloc(0) may return null and null here
// has to mean that allocation failed.
static void* pk_alloc(size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) {
    g_arrays.insert(p);
    psk_session().live_pk_arrays = static_cast<int>(g_arrays.size());
  }
  return p;
}

// An empty vector gives a non-null block with no values in it, which the caller must still free.
// The copy is skipped then, since data() of an empty vector may be null.
static int* int_array(const std::vector<int>& v) {
  int* a = static_cast<int*>(pk_alloc(v.size() * sizeof(int)));
  if (a && !v.empty()) std::memcpy(a, v.data(), v.size() * sizeof(int));
  return a;
}

// Null is accepted and does nothing. A pointer that is not in g_arrays, such as one already freed
// or one into the middle of a block, is refused with PSK_BAD_PARAMETER before std::free can see
// it.
PK_ERROR_code_t PK_MEMORY_free(void* array) {
  if (!array) return 0;
  if (!g_arrays.erase(array)) return PSK_BAD_PARAMETER;
  std::free(array);
  psk_session().live_pk_arrays = static_cast<int>(g_arrays.size());
  return 0;
}

// Common start of a PK function: fault rule, then the body of the function.
template <class F>
static PK_ERROR_code_t run_pk(const char* name, const std::string& args, F body) {
  // When a fault is injected the body is not run at all. That is why callers set their outputs to
  // zero or null before calling run_pk: those values are what the client gets on an injected
  // fault. The code passes through psk_finish before it is logged and returned.
  const PskFaultRule* rule = psk_begin(name);
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_INVALID_BODIES, [&] { return body(); });
  code = psk_finish(rule, code);
  PSK_LOG(name, args, code);
  return code;
}

// Null stands both for a dead tag and for a live record of another class, so callers answer
// PSK_DEAD_TAG in either case.
static PskRecord* live_of(int tag, int cls) {
  PskRecord* r = psk_live(tag);
  return r && r->cls == cls ? r : nullptr;
}

PK_ERROR_code_t PK_BODY_ask_type(int body, int* type) {
  *type = 0;
  return run_pk("PK_BODY_ask_type", std::to_string(body), [&] {
    PskRecord* b = live_of(body, PSK_CLASS_BODY);
    if (!b) return PSK_DEAD_TAG;
    *type = b->body_type;
    return 0;
  });
}

// Common path of the face and edge enquiries, which differ in the class asked for and the name
// used for fault rules and logging. A live body with no such entity succeeds with a count of 0 and
// a non-null array that still has to be freed.
static PK_ERROR_code_t ask_entities(const char* name, int body, int cls, int* n, int** out) {
  *n = 0;
  *out = nullptr;
  return run_pk(name, std::to_string(body), [&] {
    if (!live_of(body, PSK_CLASS_BODY)) return PSK_DEAD_TAG;
    std::vector<int> tags = psk_body_entities(body, cls);
    *n = static_cast<int>(tags.size());
    *out = int_array(tags);
    return 0;
  });
}

PK_ERROR_code_t PK_BODY_ask_faces(int body, int* n_faces, int** faces) {
  return ask_entities("PK_BODY_ask_faces", body, PSK_CLASS_FACE, n_faces, faces);
}

PK_ERROR_code_t PK_BODY_ask_edges(int body, int* n_edges, int** edges) {
  return ask_entities("PK_BODY_ask_edges", body, PSK_CLASS_EDGE, n_edges, edges);
}

// Shells are the direct children of the body record, so the list is copied from there and keeps
// the order of the children.
PK_ERROR_code_t PK_BODY_ask_shells(int body, int* n_shells, int** shells) {
  *n_shells = 0;
  *shells = nullptr;
  return run_pk("PK_BODY_ask_shells", std::to_string(body), [&] {
    PskRecord* b = live_of(body, PSK_CLASS_BODY);
    if (!b) return PSK_DEAD_TAG;
    *n_shells = static_cast<int>(b->children.size());
    *shells = int_array(b->children);
    return 0;
  });
}

// The two arrays run in parallel: a shell with three faces gives three tags and the orientations
// 1, 1, 1. They are separate blocks, so each needs its own PK_MEMORY_free, even for a shell
// without faces.
PK_ERROR_code_t PK_SHELL_ask_oriented_faces(int shell, int* n_faces, int** faces, int** orientations) {
  *n_faces = 0;
  *faces = *orientations = nullptr;
  return run_pk("PK_SHELL_ask_oriented_faces", std::to_string(shell), [&] {
    PskRecord* s = live_of(shell, PSK_CLASS_SHELL);
    if (!s) return PSK_DEAD_TAG;
    // The face sense lives on the face, so every face is used as it is.
    *n_faces = static_cast<int>(s->children.size());
    *faces = int_array(s->children);
    *orientations = int_array(std::vector<int>(s->children.size(), 1));
    return 0;
  });
}

// Accepts a live record of whatever class, so it can be asked before a class-specific function is
// chosen.
PK_ERROR_code_t PK_ENTITY_ask_class(int entity, int* cls) {
  *cls = 0;
  return run_pk("PK_ENTITY_ask_class", std::to_string(entity), [&] {
    PskRecord* r = psk_live(entity);
    if (!r) return PSK_DEAD_TAG;
    *cls = r->cls == PSK_CLASS_LIST ? PSK_CLASS_LIST : r->cls;
    return 0;
  });
}

PK_ERROR_code_t PK_ASSEMBLY_ask_instances(int assembly, int* n_instances, int** instances) {
  *n_instances = 0;
  *instances = nullptr;
  return run_pk("PK_ASSEMBLY_ask_instances", std::to_string(assembly), [&] {
    if (!live_of(assembly, PSK_CLASS_ASSEMBLY)) return PSK_DEAD_TAG;
    std::vector<int> found;
    // The link runs from the instance to its assembly, so the whole record table of the session is
    // scanned. The cost grows with the session, not with the assembly, and the tags come out in
    // table order.
    for (const PskRecord& rec : psk_session().records)
      if (rec.cls == PSK_CLASS_INSTANCE && rec.more().assembly == assembly) found.push_back(rec.tag);
    *n_instances = static_cast<int>(found.size());
    *instances = int_array(found);
    return 0;
  });
}

// The description is filled by position, in the order assembly, transform, part, so a change to
// the order of the fields in PK_INSTANCE_sf_t must be followed here.
PK_ERROR_code_t PK_INSTANCE_ask(int instance, PK_INSTANCE_sf_t* description) {
  *description = PK_INSTANCE_sf_t{0, 0, 0};
  return run_pk("PK_INSTANCE_ask", std::to_string(instance), [&] {
    PskRecord* r = live_of(instance, PSK_CLASS_INSTANCE);
    if (!r) return PSK_DEAD_TAG;
    *description = PK_INSTANCE_sf_t{r->more().assembly, r->more().instance_transform, r->more().part};
    return 0;
  });
}

// A null name is logged as an empty string and answers tag 0 with success, so the caller has to
// test the tag as well as the return code.
PK_ERROR_code_t PK_ATTDEF_find(const char* name, int* attdef) {
  *attdef = 0;
  return run_pk("PK_ATTDEF_find", name ? name : "", [&] {
    *attdef = name ? psk_find_attdef(name) : 0;
    return 0;
  });
}

// The structure is cleared first, so unused slots of the two type arrays read as zero, and so does
// the entire description when the tag is not a live attribute definition.
PK_ERROR_code_t PK_ATTDEF_ask_2(int attdef, PK_ATTDEF_sf_t* description) {
  std::memset(description, 0, sizeof *description);
  return run_pk("PK_ATTDEF_ask_2", std::to_string(attdef), [&] {
    PskRecord* d = live_of(attdef, PSK_CLASS_ATTDEF);
    if (!d) return PSK_DEAD_TAG;
    const PskAttdefFields& fields = psk_attdef_fields(*d);
    // The name is borrowed from the definition's own string. It is not a PK array, so the caller
    // must copy it to keep it and must not free it.
    description->name = fields.name.c_str();
    description->attdef_class = fields.att_class;
    // At most 16 entries of each list are written. A definition with 20 owner classes reports 16,
    // and the last four are dropped without an error; the field types below are cut in the same
    // way.
    description->n_owner_types = static_cast<int>(std::min<size_t>(fields.owner_classes.size(), 16));
    for (int i = 0; i < description->n_owner_types; ++i) description->owner_types[i] = fields.owner_classes[i];
    description->n_fields = static_cast<int>(std::min<size_t>(fields.field_types.size(), 16));
    for (int i = 0; i < description->n_fields; ++i) description->field_types[i] = fields.field_types[i];
    return 0;
  });
}

// An attdef of 0 selects attributes of all definitions. Tags in the entity's list that are no
// longer live are passed over, so the count can be smaller than the stored list.
PK_ERROR_code_t PK_ENTITY_ask_attribs(int entity, int attdef, int* n_attribs, int** attribs) {
  *n_attribs = 0;
  *attribs = nullptr;
  return run_pk("PK_ENTITY_ask_attribs", std::to_string(entity) + " " + std::to_string(attdef), [&] {
    PskRecord* r = psk_live(entity);
    if (!r) return PSK_DEAD_TAG;
    std::vector<int> found;
    for (int a : r->more().attribs)
      if (PskRecord* x = psk_live(a); x && (attdef == 0 || x->attdef == attdef)) found.push_back(a);
    *n_attribs = static_cast<int>(found.size());
    *attribs = int_array(found);
    return 0;
  });
}

PK_ERROR_code_t PK_ATTRIB_ask_attdef(int attrib, int* attdef) {
  *attdef = 0;
  return run_pk("PK_ATTRIB_ask_attdef", std::to_string(attrib), [&] {
    PskRecord* a = live_of(attrib, PSK_CLASS_ATTRIBUTE);
    if (!a) return PSK_DEAD_TAG;
    *attdef = a->attdef;
    return 0;
  });
}

// The field index counts from 0 and picks one stored integer. With the values 7 and 9, field 1
// returns an array holding 9, while field 2 or a negative field returns PSK_BAD_PARAMETER.
PK_ERROR_code_t PK_ATTRIB_ask_ints(int attrib, int field, int* n_ints, int** ints) {
  *n_ints = 0;
  *ints = nullptr;
  return run_pk("PK_ATTRIB_ask_ints", std::to_string(attrib) + " " + std::to_string(field), [&] {
    PskRecord* a = live_of(attrib, PSK_CLASS_ATTRIBUTE);
    if (!a) return PSK_DEAD_TAG;
    // Integer fields hold one value each, in order.
    if (field < 0 || field >= static_cast<int>(a->more().ints.size())) return PSK_BAD_PARAMETER;
    *n_ints = 1;
    *ints = int_array({a->more().ints[static_cast<size_t>(field)]});
    return 0;
  });
}

PK_ERROR_code_t PK_BODY_check(int body, const PK_BODY_check_o_t* options, int* n_faults, PK_check_fault_t** faults) {
  *n_faults = 0;
  *faults = nullptr;
  // The steps of run_pk are written out here because the rule is also needed to add injected
  // faults, and the log line carries the number of faults.
  const PskFaultRule* rule = psk_begin("PK_BODY_check");
  int code = 0;
  std::vector<PskFault> found;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else {
    code = psk_check_body(body, &found);
    // Injected faults join the real ones, and this happens only after the check itself has
    // succeeded.
    if (code == 0) psk_inject_faults(body, rule, &found);
  }
  // A body without faults returns success with a null array, so unlike the entity enquiries there
  // is nothing to free.
  if (code == 0 && !found.empty()) {
    // Missing options, or a max_faults of 0 or less, mean no limit. With five faults and a limit
    // of 2, the first two are returned and n_faults is 2, so the caller cannot tell that more were
    // found.
    size_t max = options && options->max_faults > 0 ? static_cast<size_t>(options->max_faults) : found.size();
    if (found.size() > max) found.resize(max);
    *faults = static_cast<PK_check_fault_t*>(pk_alloc(found.size() * sizeof(PK_check_fault_t)));
    for (size_t i = 0; i < found.size(); ++i) {
      PK_check_fault_t& f = (*faults)[i];
      f.state = found[i].code;
      f.entity_1 = found[i].entity;
      // A fault found here names a single entity, so the second slot is zero.
      f.entity_2 = 0;
      psk_fault_position(body, found[i].entity, f.location);
    }
    *n_faults = static_cast<int>(found.size());
  }
  code = psk_finish(rule, code);
  PSK_LOG("PK_BODY_check", std::to_string(body), code, std::to_string(*n_faults));
  return code;
}

// Widens edge tolerances to cover the measured deviation and leaves the tracking empty. Edges are
// handled in order and the first bad tag ends the call, so edges before it keep their new
// tolerance while those after it are not looked at.
PK_ERROR_code_t PK_EDGE_repair(int n_edges, const int* edges, const PK_EDGE_repair_o_t* options,
                               PK_TOPOL_track_r_t* tracking) {
  (void)options;
  if (tracking) *tracking = PK_TOPOL_track_r_t{0, nullptr};
  return run_pk("PK_EDGE_repair", std::to_string(n_edges), [&] {
    for (int i = 0; i < n_edges; ++i) {
      PskRecord* e = live_of(edges[i], PSK_CLASS_EDGE);
      if (!e) return PSK_DEAD_TAG;
      // The edges may belong to different bodies, so the realised body is looked up afresh for
      // each one.
      const PskBodyCache* cache = psk_realise(e->body);
      if (!cache) return PSK_INVALID_BODIES;
      auto it = cache->shape_of.find(edges[i]);
      // An edge with no shape in the realised body has nothing to measure, and is skipped rather
      // than reported.
      if (it == cache->shape_of.end()) continue;
      // The widest deviation of the edge from any of its faces becomes its tolerance.
      const TopTools_ListOfShape* faces = psk_cached_edge_faces(*cache).Seek(it->second);
      double worst = 0.0;
      // Seek returns null for an edge that is not in the map, and worst then stays 0.
      if (faces)
        for (TopTools_ListOfShape::Iterator f(*faces); f.More(); f.Next()) {
          double dev = 0.0;
          if (ShapeAnalysis_Edge().CheckSameParameter(TopoDS::Edge(it->second), TopoDS::Face(f.Value()), dev))
            worst = std::max(worst, dev);
        }
      // Tolerances grow but do not shrink. With a tolerance of 1e-5, a deviation of 3e-5 raises it
      // to 3e-5, while one of 4e-6 leaves the record and the shape untouched.
      if (worst > psk_tolerance_of(*e)) {
        // The realised edge takes the wider tolerance in place, as realising the body again
        // would give it: a body repaired edge by edge is realised once, not once per edge.
        psk_modify(edges[i], false).tolerance = worst;
        BRep_Builder().UpdateEdge(TopoDS::Edge(it->second), worst);
      }
    }
    return 0;
  });
}

// Changes nothing in the face: it looks for self-intersecting wires and reports the first one as
// PSK_SU_SELF_INTERSECT. Success means that no wire failed the test, or that the realised body has
// no shape for this face.
PK_ERROR_code_t PK_FACE_repair(int face, PK_TOPOL_track_r_t* tracking) {
  if (tracking) *tracking = PK_TOPOL_track_r_t{0, nullptr};
  return run_pk("PK_FACE_repair", std::to_string(face), [&] {
    PskRecord* f = live_of(face, PSK_CLASS_FACE);
    if (!f) return PSK_DEAD_TAG;
    const PskBodyCache* cache = psk_realise(f->body);
    if (!cache) return PSK_INVALID_BODIES;
    auto it = cache->shape_of.find(face);
    if (it == cache->shape_of.end()) return 0;
    const TopoDS_Face& shape = TopoDS::Face(it->second);
    for (TopoDS_Iterator w(shape); w.More(); w.Next()) {
      // A face may hold vertices directly as well as wires, and TopoDS::Wire raises an exception
      // on a shape of another type.
      if (w.Value().ShapeType() != TopAbs_WIRE) continue;
      ShapeAnalysis_Wire analysis(TopoDS::Wire(w.Value()), shape, PSK_SESSION_PRECISION);
      if (analysis.CheckSelfIntersection()) return PSK_SU_SELF_INTERSECT;
    }
    return 0;
  });
}

// The return code tells whether the repair could be run, and its result is in status. A caller has
// to read both, since the call returns success whatever status psk_repair_body_shells gives.
PK_ERROR_code_t PK_BODY_repair_shells(int body, const PK_BODY_repair_shells_o_t* options,
                                      PK_TOPOL_track_r_t* tracking, int* status) {
  (void)options;
  if (tracking) *tracking = PK_TOPOL_track_r_t{0, nullptr};
  *status = 0;
  return run_pk("PK_BODY_repair_shells", std::to_string(body), [&] {
    if (!live_of(body, PSK_CLASS_BODY)) return PSK_DEAD_TAG;
    *status = psk_repair_body_shells(body);
    return 0;
  });
}
// Frees the records and clears the structure, so a second call on it finds a null pointer and does
// nothing. The empty tracking set by the repair functions can be passed as well.
PK_ERROR_code_t PK_TOPOL_track_r_f(PK_TOPOL_track_r_t* tracking) {
  if (tracking) {
    PK_MEMORY_free(tracking->track_records);
    *tracking = PK_TOPOL_track_r_t{0, nullptr};
  }
  return 0;
}

// Self-intersections and degeneracies: none are found, so nothing is ever fixed.
static PK_ERROR_code_t none_found(const char* name, int tag, PK_geom_results_t* found) {
  *found = PK_geom_results_t{0, nullptr};
  // The tag has to be live, but its class is not checked, so the surface and curve callers share
  // this code as it is.
  return run_pk(name, std::to_string(tag), [&] { return psk_live(tag) ? 0 : PSK_DEAD_TAG; });
}

static PK_ERROR_code_t nothing_fixed(const char* name, int tag, int* n_fixed, int** fixed, int** statuses) {
  *n_fixed = 0;
  *fixed = nullptr;
  // The degeneracy callers have no statuses output and pass null for it.
  if (statuses) *statuses = nullptr;
  return run_pk(name, std::to_string(tag), [&] { return psk_live(tag) ? 0 : PSK_DEAD_TAG; });
}

PK_ERROR_code_t PK_SURF_find_self_int(int s, const PK_geom_find_o_t*, PK_geom_results_t* found) {
  return none_found("PK_SURF_find_self_int", s, found);
}
PK_ERROR_code_t PK_SURF_fix_self_int(int s, const PK_geom_find_o_t*, int* n, int** fixed, int** statuses) {
  return nothing_fixed("PK_SURF_fix_self_int", s, n, fixed, statuses);
}
PK_ERROR_code_t PK_SURF_find_degens(int s, const PK_geom_find_o_t*, PK_geom_results_t* found) {
  return none_found("PK_SURF_find_degens", s, found);
}
PK_ERROR_code_t PK_SURF_fix_degens(int s, const PK_geom_find_o_t*, int* n, int** fixed) {
  return nothing_fixed("PK_SURF_fix_degens", s, n, fixed, nullptr);
}
// Releases the results of the curve finders too, as the other release functions forward to it. The
// structure itself must not be null, but its results may be, and clearing it makes a repeated call
// harmless.
PK_ERROR_code_t PK_SURF_self_ints_f(PK_geom_results_t* found) {
  PK_MEMORY_free(found->results);
  *found = PK_geom_results_t{0, nullptr};
  return 0;
}
PK_ERROR_code_t PK_SURF_degens_f(PK_geom_results_t* found) { return PK_SURF_self_ints_f(found); }
// Results of a curve finder: the parameters it found, in one PK array of doubles.
template <class F>
static PK_ERROR_code_t curve_defects_found(const char* name, int curve, const PK_geom_find_o_t* options,
                                           PK_geom_results_t* found, int values_per_result, F finder) {
  *found = PK_geom_results_t{0, nullptr};
  // Missing options or a tolerance of 0 or less fall back to the session precision.
  const double tolerance = options && options->tolerance > 0 ? options->tolerance : PSK_SESSION_PRECISION;
  return run_pk(name, std::to_string(curve), [&] {
    std::vector<double> values;
    int code = finder(curve, tolerance, &values);
    // Finding nothing is a success: found keeps its count of 0 and null pointer, and no array is
    // allocated.
    if (code || values.empty()) return code;
    double* array = static_cast<double*>(pk_alloc(values.size() * sizeof(double)));
    if (!array) return PSK_INVALID_BODIES;
    // The values are stored flat, and the count is in results, not doubles. Six values at two per
    // result give a count of 3, and at one per result a count of 6.
    std::memcpy(array, values.data(), values.size() * sizeof(double));
    *found = PK_geom_results_t{static_cast<int>(values.size()) / values_per_result, array};
    return 0;
  });
}

PK_ERROR_code_t PK_CURVE_find_self_int(int c, const PK_geom_find_o_t* options, PK_geom_results_t* found) {
  // Each self-intersection takes two consecutive doubles in the results, so result i starts at
  // index 2 * i.
  return curve_defects_found("PK_CURVE_find_self_int", c, options, found, 2, psk_curve_self_intersections);
}
PK_ERROR_code_t PK_CURVE_fix_self_int(int c, const PK_geom_find_o_t*, int* n, int** fixed, int** statuses) {
  return nothing_fixed("PK_CURVE_fix_self_int", c, n, fixed, statuses);
}
PK_ERROR_code_t PK_CURVE_find_degens(int c, const PK_geom_find_o_t* options, PK_geom_results_t* found) {
  // Here each result is one double, so the count equals the length of the array.
  return curve_defects_found("PK_CURVE_find_degens", c, options, found, 1, psk_curve_degeneracies);
}
PK_ERROR_code_t PK_CURVE_fix_degens(int c, const PK_geom_find_o_t*, int* n, int** fixed) {
  return nothing_fixed("PK_CURVE_fix_degens", c, n, fixed, nullptr);
}
PK_ERROR_code_t PK_CURVE_self_ints_f(PK_geom_results_t* found) { return PK_SURF_self_ints_f(found); }
PK_ERROR_code_t PK_CURVE_degens_f(PK_geom_results_t* found) { return PK_SURF_self_ints_f(found); }

PK_ERROR_code_t PK_MARK_create(int* mark) {
  *mark = 0;
  return run_pk("PK_MARK_create", "", [&] {
    *mark = psk_push_mark();
    return 0;
  });
}

// The result of psk_goto_mark becomes the return code directly, so a mark it refuses is reported
// to the caller unchanged.
PK_ERROR_code_t PK_MARK_goto(int mark) {
  return run_pk("PK_MARK_goto", std::to_string(mark), [&] { return psk_goto_mark(mark); });
}

PK_ERROR_code_t PK_ERROR_ask_callbacks(PK_ERROR_frustrum_t* callbacks) {
  return run_pk("PK_ERROR_ask_callbacks", "", [&] {
    callbacks->handler_1 = psk_session().callbacks[0];
    callbacks->handler_2 = psk_session().callbacks[1];
    return 0;
  });
}

// Both slots are replaced at once. A caller that wants to change one handler, or to put the old
// ones back later, must first fetch the pair with PK_ERROR_ask_callbacks.
PK_ERROR_code_t PK_ERROR_register_callbacks(PK_ERROR_frustrum_t callbacks) {
  return run_pk("PK_ERROR_register_callbacks", std::to_string(callbacks.handler_1), [&] {
    psk_session().callbacks[0] = callbacks.handler_1;
    psk_session().callbacks[1] = callbacks.handler_2;
    return 0;
  });
}

PK_ERROR_code_t PK_SESSION_set_behaviour(int behaviour, int* previous) {
  return run_pk("PK_SESSION_set_behaviour", std::to_string(behaviour), [&] {
    // The old value must be read before the next line overwrites it. On an injected fault neither
    // line runs, so previous is left unwritten and the behaviour stays as it was.
    if (previous) *previous = psk_session().behaviour;
    psk_session().behaviour = behaviour;
    return 0;
  });
}

// Clears the outputs, sews through psk_sew and copies its three result lists into PK arrays. The
// iteration count in the options goes into the log text and is not passed to the sewing.
PK_ERROR_code_t PK_BODY_sew_bodies(int n_bodies, const int* bodies, double tolerance,
                                   const PK_BODY_sew_bodies_o_t* options, int* n_sewn, int** sewn, int* n_unsewn,
                                   int** unsewn, int* n_problems, PK_BODY_problem_group_t** problems) {
  *n_sewn = *n_unsewn = *n_problems = 0;
  *sewn = *unsewn = nullptr;
  *problems = nullptr;
  std::string args = psk_fmt_ints(bodies, n_bodies) + " " + psk_fmt_reals(&tolerance, 1);
  if (options) args += " iterations " + std::to_string(options->number_of_iterations);
  return run_pk("PK_BODY_sew_bodies", args, [&] {
    PskSewResult result;
    int code = psk_sew(std::vector<int>(bodies, bodies + n_bodies), tolerance, &result);
    if (code) return code;
    // An empty result on both sides counts as a failure to knit. If there are unsewn bodies but no
    // sewn ones, the call succeeds, so the caller has to look at n_sewn.
    if (result.sewn.empty() && result.unsewn.empty()) return PSK_BODIES_DONT_KNIT;
    *n_sewn = static_cast<int>(result.sewn.size());
    *sewn = int_array(result.sewn);
    *n_unsewn = static_cast<int>(result.unsewn.size());
    *unsewn = int_array(result.unsewn);
    if (!result.problems.empty()) {
      // The groups and their edge lists share one block, so a single PK_MEMORY_free of the
      // problems pointer releases everything, and the edges pointers must not be freed on their
      // own. Two groups with 3 and 1 edges take two structures followed by four ints.
      size_t n_edges = 0;
      for (auto& p : result.problems) n_edges += p.second.size();
      size_t head = result.problems.size() * sizeof(PK_BODY_problem_group_t);
      char* block = static_cast<char*>(pk_alloc(head + n_edges * sizeof(int)));
      auto* groups = reinterpret_cast<PK_BODY_problem_group_t*>(block);
      // The ints start right behind the last structure. The structure holds a pointer, so its size
      // keeps this position aligned for int.
      int* edges = reinterpret_cast<int*>(block + head);
      for (size_t i = 0; i < result.problems.size(); ++i) {
        groups[i].problem_type = result.problems[i].first;
        groups[i].n_edges = static_cast<int>(result.problems[i].second.size());
        // The start of the group's list is stored before the inner loop moves the cursor on. With
        // groups of 3 and 1 edges, the first points at int 0 and the second at int 3.
        groups[i].edges = edges;
        for (int e : result.problems[i].second) *edges++ = e;
      }
      *problems = groups;
      *n_problems = static_cast<int>(result.problems.size());
    }
    return 0;
  });
}

// The box is not cleared beforehand, so its coordinates have meaning only when the call returns 0.
PK_ERROR_code_t PK_TOPOL_find_box(int topol, PK_BOX_t* box) {
  return run_pk("PK_TOPOL_find_box", std::to_string(topol), [&] { return psk_box(topol, box->coord); });
}

// Sums the properties of several topologies. The accuracy appears in the log but does not affect
// the computation, and inertia is not written, so the caller must not read it.
PK_ERROR_code_t PK_TOPOL_eval_mass_props(int n_topols, const int* topols, double accuracy,
                                         const PK_TOPOL_eval_mass_props_o_t* options, double* amount, double* mass,
                                         double* centre, double* inertia, double* periphery) {
  (void)options;
  (void)inertia;
  return run_pk("PK_TOPOL_eval_mass_props", psk_fmt_ints(topols, n_topols) + " " + psk_fmt_reals(&accuracy, 1), [&] {
    double total_amount = 0.0, total_periphery = 0.0, c[3] = {0, 0, 0};
    for (int i = 0; i < n_topols; ++i) {
      PskMass m;
      // The first topology that fails ends the call before the outputs are assigned, so no partial
      // sums reach the caller.
      if (int code = psk_mass_properties(topols[i], &m)) return code;
      bool solid = psk_live(topols[i])->body_type == PSK_BODY_SOLID;
      // For a solid the amount is its volume and the periphery its surface area. For other bodies
      // the amount is the area, and they add nothing to the periphery.
      double a = solid ? m.volume : m.area;
      total_amount += a;
      total_periphery += solid ? m.area : 0.0;
      // Each centre is weighted by its amount. Volumes 2 and 6 with centres at x = 0 and x = 4 sum
      // to 24, and dividing by the total of 8 below gives x = 3.
      for (int k = 0; k < 3; ++k) c[k] += a * m.centre[k];
    }
    if (amount) *amount = total_amount;
    // Mass equals the amount, which is the same as a density of 1.
    if (mass) *mass = total_amount;
    if (periphery) *periphery = total_periphery;
    // A total of zero would make the division meaningless, so the centre is then set to the
    // origin.
    if (centre)
      for (int k = 0; k < 3; ++k) centre[k] = total_amount != 0.0 ? c[k] / total_amount : 0.0;
    return 0;
  });
}
