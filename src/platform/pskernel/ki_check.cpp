// Body checks: record checks (missing geometry), then OCCT's analyser on the realised body, its
// statuses mapped to the kernel's fault codes and to the records they name, one fault per (code,
// entity), body first, then faces, edges, vertices. Also MENDEN, which heals with ShapeFix.
#include <algorithm>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ShapeFix_Shape.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_check.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_sew.h"

namespace {

// Finds what is wrong with a body, says where each fault lies, and can try to heal the body.
// CHCKEN drives the check: psk_check_body fills one fault list, psk_inject_faults may change it,
// and psk_fault_position gives each entry a point. Inside the check, statuses pass through
// code_in_context and a Collector, then through a filter and a sort. The cache from psk_realise
// links both worlds, with tag_of leading from shapes to records and shape_of leading back.
int class_rank(int cls) {
  switch (cls) {
    case PSK_CLASS_BODY: return 0;
    case PSK_CLASS_SHELL: return 1;
    case PSK_CLASS_FACE: return 2;
    case PSK_CLASS_EDGE: return 3;
    case PSK_CLASS_VERTEX: return 4;
    default: return 5;
  }
}

// Gathers the faults of one body without repeats, since the same defect can be met through several
// sub-shapes. The cache is only borrowed and must stay valid while faults are collected.
struct Collector {
  int body = 0;
  const PskBodyCache* cache = nullptr;
  std::vector<PskFault> faults;

  // Gives 0 for a shape the cache does not know, so a caller can try another shape before add
  // falls back to the body.
  int tag_of(const TopoDS_Shape& s) const {
    if (s.IsNull()) return body;
    const int* t = cache->tag_of.Seek(s);
    return t ? *t : 0;
  }
  void add(int code, int entity) {
    // This comes before the search for repeats, so two unknown shapes with the same code leave a
    // single fault on the body.
    if (entity <= 0) entity = body;
    for (const PskFault& f : faults)
      if (f.code == code && f.entity == entity) return;
    faults.push_back({code, entity});
  }
};

// Here own is the type of the shape that was checked and context the type of the shape it was
// checked in; they are equal for statuses that need no context. They matter only for closure and
// orientation: BRepCheck_NotClosed gives 13817 on a shell but 13826 on a wire.
int code_in_context(BRepCheck_Status st, TopAbs_ShapeEnum own, TopAbs_ShapeEnum context) {
  switch (st) {
    case BRepCheck_InvalidPointOnCurve:
      return PSK_FAULT_VERTEX_NOT_ON_CURVE;
    case BRepCheck_InvalidPointOnSurface:
    case BRepCheck_InvalidPointOnCurveOnSurface:
      return PSK_FAULT_VERTEX_NOT_ON_SURFACE;
    case BRepCheck_InvalidCurveOnSurface:
    case BRepCheck_InvalidCurveOnClosedSurface:
    case BRepCheck_InvalidSameParameterFlag:
    case BRepCheck_InvalidSameRangeFlag:
      return PSK_FAULT_EDGE_NOT_ON_SURFACE;
    case BRepCheck_No3DCurve:
    case BRepCheck_NoCurveOnSurface:
    case BRepCheck_NoSurface:
      return PSK_FAULT_NO_GEOM;
    case BRepCheck_InvalidRange:
      return PSK_FAULT_EDGE_REVERSED;
    case BRepCheck_InvalidDegeneratedFlag:
      return PSK_FAULT_DEGENERATE;
    case BRepCheck_SelfIntersectingWire:
      return PSK_FAULT_FACE_SELF_INT;
    case BRepCheck_IntersectingWires:
    case BRepCheck_InvalidImbricationOfWires:
    case BRepCheck_RedundantWire:
    case BRepCheck_EmptyWire:
    case BRepCheck_InvalidWire:
    case BRepCheck_BadOrientationOfSubshape:
      return PSK_FAULT_BAD_LOOPS;
    case BRepCheck_NotClosed:
      return own == TopAbs_SHELL ? PSK_FAULT_EDGE_OPEN : PSK_FAULT_BAD_LOOPS;
    case BRepCheck_FreeEdge:
      return PSK_FAULT_EDGE_OPEN;
    case BRepCheck_UnorientableShape:
    case BRepCheck_BadOrientation:
      return own == TopAbs_FACE || context == TopAbs_FACE ? PSK_FAULT_BAD_LOOPS : PSK_FAULT_SHELL_TOPOL_GEOM;
    case BRepCheck_InvalidMultiConnexity:
      return PSK_FAULT_SHELL_TOPOL_GEOM;
    case BRepCheck_InvalidImbricationOfShells:
    case BRepCheck_EnclosedRegion:
      return PSK_FAULT_BAD_SHELLS;
    // Statuses without a case of their own still count as a general failure, so none is lost.
    default:
      return PSK_FAULT_CHECK_FAIL;
  }
}

// The record a status names: vertex-on-edge faults name the edge, vertex- and edge-on-face faults
// the face, wire faults the face, shell faults the shell (free edges: the edges themselves).
void collect_statuses(const BRepCheck_Analyzer& analyser, const TopoDS_Shape& sub, Collector* out) {
  Handle(BRepCheck_Result) res = analyser.Result(sub);
  if (res.IsNull()) return;
  TopAbs_ShapeEnum own = sub.ShapeType();
  for (BRepCheck_ListIteratorOfListOfStatus it(res->Status()); it.More(); it.Next()) {
    if (it.Value() == BRepCheck_NoError) continue;
    int code = code_in_context(it.Value(), own, own);
    int entity = out->tag_of(sub);
    if (own == TopAbs_SHELL && code == PSK_FAULT_EDGE_OPEN) {
      // An open shell is reported through its edges. The map lists a face once for each use of an
      // edge, so a seam used twice by one face has two entries and is not open. Degenerated edges,
      // such as a sphere's pole, have one use but are no gap.
      TopTools_IndexedDataMapOfShapeListOfShape ef;
      TopExp::MapShapesAndAncestors(sub, TopAbs_EDGE, TopAbs_FACE, ef);
      for (int i = 1; i <= ef.Extent(); ++i)
        if (ef(i).Extent() < 2 && !BRep_Tool::Degenerated(TopoDS::Edge(ef.FindKey(i))))
          out->add(code, out->tag_of(ef.FindKey(i)));
      continue;
    }
    if (code == PSK_FAULT_EDGE_NOT_ON_SURFACE && own == TopAbs_EDGE) {
      // Without a face in context the edge's first face carries it.
      entity = out->tag_of(sub);
      // Climbs from the edge's first fin to its loop and on to the loop's owner, the face. If a
      // link is missing, the edge itself keeps the fault.
      if (PskRecord* e = psk_live(entity); e && !e->fins.empty())
        if (PskRecord* fin = psk_live(e->fins[0]))
          if (PskRecord* loop = psk_live(fin->owner)) entity = loop->owner;
    }
    out->add(code, entity);
  }
  // The analyser keeps separate statuses for a sub-shape in each shape that contains it, so an
  // edge can be sound by itself and still be off one of its faces.
  for (res->InitContextIterator(); res->MoreShapeInContext(); res->NextShapeInContext()) {
    const TopoDS_Shape& context = res->ContextualShape();
    for (BRepCheck_ListIteratorOfListOfStatus it(res->StatusOnShape()); it.More(); it.Next()) {
      if (it.Value() == BRepCheck_NoError) continue;
      int code = code_in_context(it.Value(), own, context.ShapeType());
      int entity = out->tag_of(context);
      if (own == TopAbs_WIRE || own == TopAbs_EDGE || own == TopAbs_VERTEX) {
        if (context.ShapeType() == TopAbs_FACE || context.ShapeType() == TopAbs_EDGE) entity = out->tag_of(context);
      }
      if (own == TopAbs_FACE && context.ShapeType() == TopAbs_SHELL) {
        // A loop fault belongs to the face that has the loops; other trouble of a face within its
        // shell is put on the shell.
        entity = code == PSK_FAULT_BAD_LOOPS ? out->tag_of(sub) : out->tag_of(context);
      }
      if (entity == 0) entity = out->tag_of(sub);
      out->add(code, entity);
    }
  }
}

}  // namespace

// The return value only tells whether the check could be made: a faulty body also returns 0, with
// its faults in the list. Record faults end the check before OCCT is used, so a body with a
// missing surface shows no analyser faults until that is cured.
int psk_check_body(int body, std::vector<PskFault>* faults) {
  faults->clear();
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  // Record checks first: realisation needs every geometry. A general (scribed) body is the
  // sheet of its faces with a surface: the others are not faults once one face has one.
  bool general_sheet = false;
  if (b->body_type == PSK_BODY_GENERAL)
    for (int t : psk_body_entities(body, PSK_CLASS_FACE)) general_sheet = general_sheet || psk_live(t)->geom;
  for (int cls : {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})
    for (int t : psk_body_entities(body, cls)) {
      PskRecord* r = psk_live(t);
      if (general_sheet && cls == PSK_CLASS_FACE && !r->geom) continue;
      PskRecord* g = psk_live(r->geom);
      int want = cls == PSK_CLASS_FACE ? PSK_CLASS_SURFACE : cls == PSK_CLASS_EDGE ? PSK_CLASS_CURVE : PSK_CLASS_POINT;
      // A geometry tag of 0 is always a fault here. A tag with no live record behind it is
      // accepted on an imported body only.
      if (!r->geom || (!g && !b->imported))
        faults->push_back({PSK_FAULT_NO_GEOM, t});
      else if (g && g->cls != want)
        faults->push_back({PSK_FAULT_BAD_GEOM_TAG, t});
    }
  if (!faults->empty()) return 0;
  if (b->body_type == PSK_BODY_MINIMUM) return 0;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) {
    faults->push_back({PSK_FAULT_CORRUPT, body});
    return 0;
  }
  Collector col;
  col.body = body;
  col.cache = cache;
  for (int e : cache->realise_faults) col.add(PSK_FAULT_EDGE_REVERSED, e);
  // The lambda ends with 1, so 0 from the guard means the analysis did not finish. The body is
  // then marked corrupt, and the faults gathered up to that point are still considered.
  bool ok = psk_guard(0, [&] {
    BRepCheck_Analyzer analyser(cache->shape, Standard_True, Standard_False);
    TopTools_IndexedMapOfShape subs;
    TopExp::MapShapes(cache->shape, subs);
    // MapShapes holds the body's shape and each sub-shape once, and OCCT's indexed maps count from
    // 1, not 0.
    for (int i = 1; i <= subs.Extent(); ++i) collect_statuses(analyser, subs(i), &col);
    if (cache->shape.ShapeType() == TopAbs_SOLID && !cache->outward) {
      // Inside out: by the volume's sign, or where that cannot tell, by classifying a point
      // far outside.
      const int sign = psk_volume_sign(cache->shape);
      bool inside_out = sign < 0;
      if (sign == 0) {
        // A point at infinity lies outside a properly oriented solid. If it classifies as inside,
        // the faces bound the space around the body instead of its material.
        BRepClass3d_SolidClassifier classifier(cache->shape);
        classifier.PerformInfinitePoint(PSK_SESSION_PRECISION);
        inside_out = classifier.State() == TopAbs_IN;
      }
      if (inside_out) col.add(PSK_FAULT_INSIDE_OUT, body);
    }
    return 1;
  });
  if (!ok) col.add(PSK_FAULT_CORRUPT, body);
  // A face whose edges or vertices are off it also reports loop and orientation trouble; those
  // follow from the tolerance faults and would hide that widening tolerances cures the body.
  std::set<int> tolerance_faces;
  bool any_tolerance = false;
  for (const PskFault& f : col.faults)
    if (f.code == PSK_FAULT_VERTEX_NOT_ON_CURVE || f.code == PSK_FAULT_VERTEX_NOT_ON_SURFACE ||
        f.code == PSK_FAULT_EDGE_NOT_ON_SURFACE) {
      any_tolerance = true;
      if (f.code != PSK_FAULT_VERTEX_NOT_ON_CURVE) tolerance_faces.insert(f.entity);
    }
  for (const PskFault& f : col.faults) {
    // One tolerance fault anywhere silences these codes for the whole body. For example, 13823 on
    // one face and 13826 on another leaves only 13823, while a self-intersection, 13804, is still
    // reported.
    bool consequential = (f.code == PSK_FAULT_BAD_LOOPS && tolerance_faces.count(f.entity)) ||
                         (any_tolerance && (f.code == PSK_FAULT_SHELL_TOPOL_GEOM || f.code == PSK_FAULT_BAD_LOOPS ||
                                            f.code == PSK_FAULT_CHECK_FAIL || f.code == PSK_FAULT_INSIDE_OUT));
    if (!consequential) faults->push_back(f);
  }
  // The stable sort keeps faults of one class in the order they were found. An entity that is no
  // longer live counts as class 0, gets rank 5 and goes last.
  std::stable_sort(faults->begin(), faults->end(), [](const PskFault& a, const PskFault& b) {
    PskRecord* ra = psk_live(a.entity);
    PskRecord* rb = psk_live(b.entity);
    return class_rank(ra ? ra->cls : 0) < class_rank(rb ? rb->cls : 0);
  });
  return 0;
}

// Applies the check-fault rules of an injection: the k-th face/edge/vertex of the body.
void psk_inject_faults(int body, const PskFaultRule* rule, std::vector<PskFault>* faults) {
  // The list is cleared only by a rule that brings faults of its own. Injected faults are appended
  // after the sort, without a search for repeats, so they keep the rule's order.
  if (!rule || rule->faults.empty()) return;
  if (rule->replace_faults) faults->clear();
  for (const PskCheckFault& f : rule->faults) {
    int entity = body;
    int cls = f.kind == 'f' ? PSK_CLASS_FACE : f.kind == 'e' ? PSK_CLASS_EDGE : f.kind == 'v' ? PSK_CLASS_VERTEX : 0;
    if (cls) {
      std::vector<int> all = psk_body_entities(body, cls);
      // Positions count from 1. On a body with 6 faces, k = 6 names the last one, while 0 and 7
      // are skipped without an error. A kind other than f, e or v names the body itself and
      // ignores k.
      if (f.k < 1 || f.k > static_cast<int>(all.size())) continue;
      entity = all[f.k - 1];
    }
    faults->push_back({f.code, entity});
  }
}

// Where a fault lies: the vertex point, the middle of the edge, the middle of the face's uv box.
bool psk_fault_position(int body, int entity, double* xyz) {
  // Zeroed first because CHCKEN ignores the return value: a fault on the body or a shell, which
  // has no position here, is placed at the origin.
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  PskRecord* r = psk_live(entity);
  if (!r) return false;
  if (r->cls == PSK_CLASS_VERTEX) {
    PskRecord* p = psk_live(r->geom);
    if (!p) return false;
    std::copy(p->xyz(), p->xyz() + 3, xyz);
    return true;
  }
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return false;
  auto it = cache->shape_of.find(entity);
  if (it == cache->shape_of.end()) return false;
  return psk_guard(0, [&] {
    gp_Pnt p;
    if (r->cls == PSK_CLASS_EDGE) {
      double a, b;
      Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(it->second), a, b);
      if (c.IsNull()) return 0;
      // This is the middle of the parameter range, which need not be halfway along the edge's
      // length.
      p = c->Value((a + b) / 2);
    } else if (r->cls == PSK_CLASS_FACE) {
      double u0, u1, v0, v1;
      BRepTools::UVBounds(TopoDS::Face(it->second), u0, u1, v0, v1);
      // The box ignores the trimming loops, so the point is on the surface but can fall in a hole
      // of the face.
      p = BRep_Tool::Surface(TopoDS::Face(it->second))->Value((u0 + u1) / 2, (v0 + v1) / 2);
    } else {
      return 0;
    }
    xyz[0] = p.X();
    xyz[1] = p.Y();
    xyz[2] = p.Z();
    return 1;
  }) != 0;
}

// Hands back three lists in step: entry i of codes, entities and positions describes the same
// fault. For a body without faults no list is made, and the tags and the count stay 0.
void CHCKEN(const int* body, const int* n_options, const int* options, const int* token, int* codes,
            int* entities, int* positions, int* count, int* ifail) {
  (void)n_options;
  (void)options;
  (void)token;
  *codes = *entities = *positions = 0;
  *count = 0;
  const PskFaultRule* rule = psk_begin("CHCKEN");
  int code = 0;
  std::vector<PskFault> faults;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else {
    code = psk_check_body(*body, &faults);
    if (code == 0) psk_inject_faults(*body, rule, &faults);
  }
  if (code == 0 && !faults.empty()) {
    std::vector<int> fault_codes, fault_entities, fault_points;
    for (const PskFault& f : faults) {
      fault_codes.push_back(f.code);
      fault_entities.push_back(f.entity);
      double xyz[3];
      psk_fault_position(*body, f.entity, xyz);
      // Each fault gets a new point record of its own, even where several faults share a place.
      PskRecord& p = psk_create(PSK_CLASS_POINT);
      std::copy(xyz, xyz + 3, p.edit_xyz());
      fault_points.push_back(p.tag);
    }
    *codes = psk_new_list(PSK_LIST_INT, fault_codes);
    *entities = psk_new_list(PSK_LIST_TAG, fault_entities);
    *positions = psk_new_list(PSK_LIST_TAG, fault_points);
    *count = static_cast<int>(faults.size());
  }
  *ifail = psk_finish(rule, code);
  std::vector<int> shown;
  for (const PskFault& f : faults) shown.insert(shown.end(), {f.code, f.entity});
  PSK_LOG("CHCKEN", std::to_string(*body), *ifail,
          std::to_string(*count) + " " + psk_fmt_ints(shown.data(), static_cast<int>(shown.size())));
}

// Failing to heal is not an ifail: the call returns 0 with PSK_NOT_MENDED, so callers must read
// the state as well.
void MENDEN(const int* body, int* state, int* ifail) {
  *state = 0;
  const PskFaultRule* rule = psk_begin("MENDEN");
  int code = 0;
  PskRecord* b = psk_live(*body);
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
  } else if (!b || b->cls != PSK_CLASS_BODY) {
    code = PSK_DEAD_TAG;
  } else {
    *state = PSK_NOT_MENDED;
    const PskBodyCache* cache = psk_realise(*body);
    if (cache) {
      // Read before the import, which replaces what the body's record describes.
      int type = b->body_type;
      psk_guard(0, [&] {
        Handle(ShapeFix_Shape) fix = new ShapeFix_Shape(cache->shape);
        fix->Perform();
        TopoDS_Shape mended = fix->Shape();
        // Only a valid result is imported; otherwise the body keeps its old topology and the state
        // stays PSK_NOT_MENDED.
        if (!BRepCheck_Analyzer(mended).IsValid()) return 0;
        // The mended body replaces the old topology; all its entities are new.
        psk_import_shape(mended, type, *body);
        *state = PSK_MENDED;
        return 1;
      });
    }
  }
  *ifail = psk_finish(rule, code);
  PSK_LOG("MENDEN", std::to_string(*body), *ifail, std::to_string(*state));
}
