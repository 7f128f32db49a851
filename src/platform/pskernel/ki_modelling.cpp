// Modelling routines over OCCT algorithms: solid primitives, Booleans with history, linear and
// rotational sweeps of sheets, whole-surface sheets, solids from faces. Results are imported
// as records; the routines that keep a body's tag say so.
#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_sew.h"

// Tolerance of the sewing behind CRSOFA (kernel units).
static constexpr double CRSOFA_SEW_TOLERANCE = 1e-5;

// Normalises v into d, for example (0, 0, 2) into (0, 0, 1). The test is written as a negated
// "greater than" so that a NaN length is refused along with a near-zero one. On false, d is left
// as it was.
static bool unit(const double* v, gp_Dir* d) {
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 1e-12)) return false;
  *d = gp_Dir(v[0] / len, v[1] / len, v[2] / len);
  return true;
}

static gp_Pnt pnt(const double* v) { return gp_Pnt(v[0], v[1], v[2]); }

// Runs a body-making routine under fault rules, exception guard and the call log.
template <class F>
static void run_body_maker(const char* name, const std::string& args, int* body, int* ifail, F make) {
  *body = 0;
  // The fault rule is fetched before any work, because an injected fault must replace the routine:
  // make is then not run and body stays 0.
  const PskFaultRule* rule = psk_begin(name);
  // The value make returns becomes the code. A nonzero code after a body was already stored leads
  // to that body being deleted below, so a caller sees either a body with success or 0 with an
  // error.
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_INVALID_BODIES, [&] { return make(); });
  if (code != 0 && *body) {
    psk_delete_body(*body);
    *body = 0;
  }
  // OCCT's primitive solids face outward as made: the body check need not classify them.
  if (code == 0 && *body) psk_mark_outward(*body);
  *ifail = psk_finish(rule, code);
  // Logged after psk_finish, so the log holds the ifail the caller receives rather than the raw
  // code.
  PSK_LOG(name, args, *ifail, std::to_string(*body));
}

// Zero and negative radii get different codes: 0.0 gives PSK_RADIUS_EQ_0, -2.0 gives
// PSK_BAD_PARAMETER and 0.5 gives 0, which callers read as "go on".
static int radius_check(double r) { return r == 0.0 ? PSK_RADIUS_EQ_0 : (r < 0.0 ? PSK_BAD_PARAMETER : 0); }

// The base point is the centre of the bottom disc and the solid extends by height along the
// normalised axis, so the length of the axis vector has no effect on the size.
void CRCYSO(const double* base, const double* axis, const double* radius, const double* height, int* body,
            int* ifail) {
  run_body_maker("CRCYSO",
                 psk_fmt_reals(base, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(radius, 1) + " " +
                     psk_fmt_reals(height, 1),
                 body, ifail, [&] {
                   gp_Dir a;
                   // Axis and height are tested before the radius: a call with both a zero axis
                   // and a zero radius reports PSK_BAD_PARAMETER.
                   if (!unit(axis, &a) || !(*height > 0.0)) return PSK_BAD_PARAMETER;
                   if (int c = radius_check(*radius)) return c;
                   *body = psk_import_shape(BRepPrimAPI_MakeCylinder(gp_Ax2(pnt(base), a), *radius, *height).Shape(),
                                            PSK_BODY_SOLID);
                   return 0;
                 });
}

// No axis is taken; OCCT places the poles of the sphere along the global Z direction through the
// centre.
void CRSPSO(const double* centre, const double* radius, int* body, int* ifail) {
  run_body_maker("CRSPSO", psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(radius, 1), body, ifail, [&] {
    if (int c = radius_check(*radius)) return c;
    *body = psk_import_shape(BRepPrimAPI_MakeSphere(pnt(centre), *radius).Shape(), PSK_BODY_SOLID);
    return 0;
  });
}

void CRCOSO(const double* base, const double* axis, const double* radius1, const double* radius2,
            const double* height, int* body, int* ifail) {
  run_body_maker("CRCOSO",
                 psk_fmt_reals(base, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(radius1, 1) + " " +
                     psk_fmt_reals(radius2, 1) + " " + psk_fmt_reals(height, 1),
                 body, ifail, [&] {
                   gp_Dir a;
                   // radius1 belongs to the base and radius2 to the far end. A single zero radius
                   // is allowed and gives an apex: radii 2 and 0 with height 5 end in a point 5
                   // units along the axis. Only the pair of zeros is refused, with its own code.
                   if (!unit(axis, &a) || !(*height > 0.0) || *radius1 < 0.0 || *radius2 < 0.0)
                     return PSK_BAD_PARAMETER;
                   if (*radius1 == 0.0 && *radius2 == 0.0) return 3;  // both radii zero
                   *body = psk_import_shape(
                       BRepPrimAPI_MakeCone(gp_Ax2(pnt(base), a), *radius1, *radius2, *height).Shape(), PSK_BODY_SOLID);
                   return 0;
                 });
}

void CRTOSO(const double* centre, const double* axis, const double* major, const double* minor, int* body,
            int* ifail) {
  run_body_maker("CRTOSO",
                 psk_fmt_reals(centre, 3) + " " + psk_fmt_reals(axis, 3) + " " + psk_fmt_reals(major, 1) + " " +
                     psk_fmt_reals(minor, 1),
                 body, ifail, [&] {
                   gp_Dir a;
                   if (!unit(axis, &a) || !(*major > 0.0)) return PSK_BAD_PARAMETER;
                   if (int c = radius_check(*minor)) return c;
                   // Equality is refused as well: with major 3 and minor 3 the inner radius is 0
                   // and the tube touches the axis, while major 3 and minor 2 leave a hole of
                   // radius 1.
                   if (*minor >= *major) return 926;  // radius too large: the torus would cross its axis
                   *body = psk_import_shape(BRepPrimAPI_MakeTorus(gp_Ax2(pnt(centre), a), *major, *minor).Shape(),
                                            PSK_BODY_SOLID);
                   return 0;
                 });
}

// ---- Booleans ------------------------------------------------------------------------------

// Sub-shapes of `body` with exactly one image in the result (or none changed) keep their tags.
static void keep_by_history(BRepBuilderAPI_MakeShape& op, int body, const PskBodyCache& cache, PskKeptTags* kept) {
  for (int t : psk_body_entities(body, {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})) {
    auto it = cache.shape_of.find(t);
    // An entity with no shape in the cache has no history to ask for, so it gets no binding.
    if (it == cache.shape_of.end()) continue;
    // Modified answers an empty list both for an untouched shape and for a deleted one, which is
    // why IsDeleted is asked before the old shape is bound to its own tag.
    const TopTools_ListOfShape& images = op.Modified(it->second);
    // A shape split into two or more images is bound to nothing, since one tag cannot name several
    // pieces. For faces, boolean() then carries the attributes over to the pieces.
    if (images.Extent() == 1)
      kept->Bind(images.First(), t);
    else if (images.IsEmpty() && !op.IsDeleted(it->second))
      kept->Bind(it->second, t);
  }
}

// Works in three stages: validate and build, read the history, then import and delete. Each error
// return lies in the first stage, before the target is imported into or a tool deleted. The tags
// of the resulting bodies are appended to result, the target first.
static int boolean(bool fuse, int target, int tools_list, std::vector<int>* result) {
  PskRecord* t = psk_live(target);
  PskRecord* tl = psk_live(tools_list);
  if (!t || t->cls != PSK_CLASS_BODY || !tl || tl->cls != PSK_CLASS_LIST) return PSK_DEAD_TAG;
  // The tags are copied out of the list record, as they are needed again at the very end to delete
  // the tools.
  std::vector<int> tools = tl->more().ints;
  const PskBodyCache* tc = psk_realise(target);
  if (!tc) return PSK_INVALID_BODIES;
  TopTools_ListOfShape args, tool_shapes;
  args.Append(tc->shape);
  for (int b : tools) {
    const PskBodyCache* c = psk_realise(b);
    // The target may not be its own tool: it has to survive with its tag, whereas tools are
    // deleted.
    if (!c || b == target) return PSK_INVALID_BODIES;
    tool_shapes.Append(c->shape);
  }
  // Held through the base class so that fuse and cut share the setup. The object must outlive
  // Build, because the history queries below are answered by it.
  std::unique_ptr<BRepAlgoAPI_BooleanOperation> op;
  if (fuse)
    op.reset(new BRepAlgoAPI_Fuse());
  else
    op.reset(new BRepAlgoAPI_Cut());
  // A default-constructed operation has no operands and does nothing until Build, so both lists
  // have to be set first.
  op->SetArguments(args);
  op->SetTools(tool_shapes);
  op->SetRunParallel(Standard_False);
  op->Build();
  if (!op->IsDone() || op->HasErrors()) return PSK_INVALID_BODIES;
  TopoDS_Shape shape = op->Shape();
  // Maps each edge to the faces around it. An edge inside a proper solid or sheet boundary has at
  // most two; two boxes fused along one common edge have four there and are refused. The map is
  // indexed from 1.
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int i = 1; i <= edge_faces.Extent(); ++i)
    if (edge_faces(i).Extent() > 2) return PSK_NON_MANIFOLD;
  // The result may be a compound of several solids, for example when a cut goes right through the
  // target, so the solids are gathered one by one.
  std::vector<TopoDS_Shape> solids;
  for (TopExp_Explorer x(shape, TopAbs_SOLID); x.More(); x.Next()) solids.push_back(x.Current());
  PskKeptTags kept;
  // Must run before the import into the target, since it matches the target's present entities and
  // cached shapes with their images.
  keep_by_history(*op, target, *tc, &kept);
  // A face split in several pieces: every piece gets a copy of the face's attributes.
  struct SplitPiece {
    // The face in the result shape; it is looked up in the imported bodies later to find its new
    // tag.
    TopoDS_Shape image;
    // Held by value, because the split face's own tag is not kept and its records cannot be relied
    // on after the import.
    std::vector<PskRecord> attributes;
  };
  std::vector<SplitPiece> pieces;
  for (int f : psk_body_entities(target, PSK_CLASS_FACE)) {
    auto it = tc->shape_of.find(f);
    if (it == tc->shape_of.end()) continue;
    const TopTools_ListOfShape& images = op->Modified(it->second);
    // Faces with no image or a single one are already dealt with by keep_by_history.
    if (images.Extent() < 2) continue;
    std::vector<PskRecord> attributes;
    for (int a : psk_live(f)->more().attribs)
      if (PskRecord* r = psk_live(a)) attributes.push_back(*r);
    for (TopTools_ListOfShape::Iterator im(images); im.More(); im.Next()) pieces.push_back({im.Value(), attributes});
  }
  // Taken before the import and used only when the result holds no solid, as with a sheet target,
  // which keeps its former type.
  int type = t->body_type;
  // Tools die; the target keeps its tag and takes the first result solid.
  if (solids.empty()) {
    psk_import_shape(shape, type, target, &kept);
    result->push_back(target);
  } else {
    psk_import_shape(solids[0], PSK_BODY_SOLID, target, &kept);
    result->push_back(target);
    // Further solids are imported without a target or kept tags, so they become new bodies. Three
    // solids give the list target, new body, new body.
    for (size_t k = 1; k < solids.size(); ++k) result->push_back(psk_import_shape(solids[k], PSK_BODY_SOLID));
  }
  // Each piece is searched for in the resulting bodies in turn through the shape-to-tag map; the
  // search ends at the first body that contains it.
  for (const SplitPiece& piece : pieces)
    for (int b : *result)
      if (const PskBodyCache* c = psk_realise(b))
        if (const int* face = c->tag_of.Seek(piece.image)) {
          for (const PskRecord& a : piece.attributes) {
            PskRecord& copy = psk_create(PSK_CLASS_ATTRIBUTE);
            int tag = copy.tag;
            copy.attdef = a.attdef;
            // The link is made in both directions: the copy names the face as its owner, and the
            // face's attribute list receives the copy's tag.
            copy.edit_more().owner_entity = *face;
            copy.edit_more().ints = a.more().ints;
            copy.edit_more().reals = a.more().reals;
            copy.edit_more().strings = a.more().strings;
            psk_modify(*face, false).edit_more().attribs.push_back(tag);
          }
          break;
        }
  // Tools are deleted last, only once the result is fully imported.
  for (int b : tools) psk_delete_body(b);
  return 0;
}

static void run_boolean(const char* name, bool fuse, const int* target, const int* tools, int* result, int* count,
                        int* ifail) {
  *result = 0;
  *count = 0;
  // The result list is created only for code 0; on failure the caller gets 0 for both the list and
  // the count.
  const PskFaultRule* rule = psk_begin(name);
  std::vector<int> bodies;
  int code = psk_injected(rule) ? rule->ifail
                                : psk_guard(PSK_INVALID_BODIES, [&] { return boolean(fuse, *target, *tools, &bodies); });
  if (code == 0) {
    *result = psk_new_list(PSK_LIST_TAG, bodies);
    *count = static_cast<int>(bodies.size());
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG(name, std::to_string(*target) + " " + std::to_string(*tools), *ifail, std::to_string(*count));
}

void SUBBYS(const int* target, const int* tools, int* result, int* count, int* ifail) {
  run_boolean("SUBBYS", false, target, tools, result, count, ifail);
}

void UNIBYS(const int* target, const int* tools, int* result, int* count, int* ifail) {
  run_boolean("UNIBYS", true, target, tools, result, count, ifail);
}

// ---- sweeps --------------------------------------------------------------------------------

// Imports the swept shape into the body (which keeps its tag) and answers its new faces.
static int take_swept(int body, const TopoDS_Shape& swept, int* faces) {
  // The shape of the sweep decides the body type: one solid is imported directly, none means a
  // sheet, and several are grouped. The face list made afterwards holds every face of the updated
  // body, end caps included.
  std::vector<TopoDS_Shape> solids;
  for (TopExp_Explorer x(swept, TopAbs_SOLID); x.More(); x.Next()) solids.push_back(x.Current());
  if (solids.size() == 1) {
    psk_import_shape(solids[0], PSK_BODY_SOLID, body);
  } else if (solids.empty()) {
    psk_import_shape(swept, PSK_BODY_SHEET, body);
  } else {
    // OCCT sweeps a shell into one solid per face, so a three-face sheet yields three solids. The
    // compound lets them share the one body tag.
    TopoDS_Compound c;
    BRep_Builder().MakeCompound(c);
    for (const TopoDS_Shape& s : solids) BRep_Builder().Add(c, s);
    psk_import_shape(c, PSK_BODY_SOLID, body);
  }
  *faces = psk_new_list(PSK_LIST_TAG, psk_body_entities(body, PSK_CLASS_FACE));
  return 0;
}

void SWEENT(const int* body, const double* vector, int* faces, int* ifail) {
  *faces = 0;
  const PskFaultRule* rule = psk_begin("SWEENT");
  int code = 0;
  PskRecord* b = psk_live(*body);
  gp_Dir d;
  // An injected fault is tested first, so it wins even over a dead tag or a bad vector.
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!b || b->cls != PSK_CLASS_BODY) {
    code = PSK_DEAD_TAG;
  } else if (!unit(vector, &d)) {
    // The unit test serves only to refuse a zero vector; the direction it computes is not used for
    // the sweep.
    code = PSK_BAD_PARAMETER;
  } else {
    code = psk_guard(PSK_INVALID_BODIES, [&] {
      const PskBodyCache* c = psk_realise(*body);
      if (!c) return PSK_INVALID_BODIES;
      // The raw vector is passed on, because its length is the sweep distance: (0, 0, 2) sweeps by
      // 2 units.
      BRepPrimAPI_MakePrism prism(c->shape, gp_Vec(vector[0], vector[1], vector[2]));
      if (!prism.IsDone()) return PSK_INVALID_BODIES;
      return take_swept(*body, prism.Shape(), faces);
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("SWEENT", std::to_string(*body) + " " + psk_fmt_reals(vector, 3), *ifail);
}

void SWIENT(const int* body, const double* axis_point, const double* axis, const double* angle, int* faces,
            int* ifail) {
  *faces = 0;
  const PskFaultRule* rule = psk_begin("SWIENT");
  int code = 0;
  PskRecord* b = psk_live(*body);
  gp_Dir d;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (!b || b->cls != PSK_CLASS_BODY) {
    code = PSK_DEAD_TAG;
  } else if (!unit(axis, &d) || *angle == 0.0) {
    code = PSK_BAD_PARAMETER;
  } else {
    code = psk_guard(PSK_INVALID_BODIES, [&] {
      const PskBodyCache* c = psk_realise(*body);
      if (!c) return PSK_INVALID_BODIES;
      // The size of the angle is capped at one full turn, so 7.0 becomes about 6.283; the sign is
      // handled separately by the axis.
      double a = std::min(std::fabs(*angle), 2 * M_PI);
      // A negative angle becomes a positive turn about the reversed axis: -90 degrees about +Z is
      // 90 degrees about -Z.
      gp_Ax1 ax(pnt(axis_point), *angle < 0 ? d.Reversed() : d);
      BRepPrimAPI_MakeRevol revol(c->shape, ax, a);
      if (!revol.IsDone()) return PSK_INVALID_BODIES;
      return take_swept(*body, revol.Shape(), faces);
    });
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("SWIENT", std::to_string(*body) + " " + psk_fmt_reals(angle, 1), *ifail);
}

// ---- sheets and solids from geometry and faces ---------------------------------------------

void CRBYGE(const int* surface, const int* n_options, const int* options, int* body, int* ifail) {
  (void)n_options;
  (void)options;
  run_body_maker("CRBYGE", std::to_string(*surface), body, ifail, [&] {
    PskRecord* s = psk_live(*surface);
    // A live tag of another class gets the same code as a dead one.
    if (!s || s->cls != PSK_CLASS_SURFACE) return PSK_DEAD_TAG;
    double u0, u1, v0, v1;
    // A sphere or torus has finite bounds in both parameters and passes. A plane, or a cylinder
    // that is unbounded along its axis, is refused, as a whole-surface face would have no closed
    // outline.
    s->surface()->Bounds(u0, u1, v0, v1);
    if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) ||
        Precision::IsInfinite(v1))
      return PSK_BAD_PARAMETER;
    // The face takes the surface's natural bounds. The tolerance is used to recognise degenerate
    // edges, such as those at the poles of a sphere.
    BRepBuilderAPI_MakeFace make(s->surface(), PSK_SESSION_PRECISION);
    if (!make.IsDone()) return PSK_BAD_PARAMETER;
    *body = psk_import_shape(make.Face(), PSK_BODY_SHEET);
    return 0;
  });
}

void CRSOFA(const int* faces, const int* option, int* bodies, int* other, int* state, int* ifail) {
  *bodies = *other = 0;
  *state = 0;
  const PskFaultRule* rule = psk_begin("CRSOFA");
  int code = 0;
  PskRecord* fl = psk_live(*faces);
  int made = 0;
  if (psk_injected(rule)) {
    // The rule supplies the state as well as the ifail, so both can be set for an injected fault.
    code = rule->ifail;
    *state = rule->state;
  } else if (!fl || fl->cls != PSK_CLASS_LIST) {
    code = PSK_DEAD_TAG;
  } else {
    // A failed sewing does not change code: the caller learns of it from state, with ifail
    // unaffected. The bodies list is then still created, and is empty if made stayed 0. The other
    // list is created empty in either case.
    int sewn = psk_solid_from_faces(fl->more().ints, CRSOFA_SEW_TOLERANCE, &made);
    *state = sewn == 0 ? PSK_CRSOFA_OK : PSK_CRSOFA_FAILED;
    *bodies = psk_new_list(PSK_LIST_TAG, made ? std::vector<int>{made} : std::vector<int>{});
    *other = psk_new_list(PSK_LIST_TAG, {});
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("CRSOFA", std::to_string(*faces) + " " + std::to_string(*option), *ifail, std::to_string(*state));
}
