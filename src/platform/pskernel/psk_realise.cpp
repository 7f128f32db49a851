// Realisation of a body's records as an OCCT shape, and import of OCCT shapes as records.
// Records built through CRTOBY have no seams and no degenerate edges; realisation adds what
// OCCT needs (pcurves, seams) through OCCT's face fixer, face by face, and follows the
// replacements through its context.
// Imported bodies keep OCCT's sub-shapes on their records, seams and degenerate edges flagged
// as hidden artefacts.
#include <cmath>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeFix_Face.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "platform/pskernel/psk_records.h"

namespace {

std::vector<int> body_records(int body, int cls) {
  std::vector<int> out;
  for (int t : psk_body_members(body, true))
    if (psk_live(t)->cls == cls) out.push_back(t);
  return out;
}

void bind(PskBodyCache* cache, int tag, const TopoDS_Shape& shape) {
  if (shape.IsNull()) return;
  cache->shape_of[tag] = shape;
  if (!cache->tag_of.IsBound(shape)) cache->tag_of.Bind(shape, tag);
}

// The uv line of an edge that runs along a side of a bounded, non-periodic surface's parameter
// box from one corner to the next (a face over a whole patch, as sewn sheets are): a degree-1
// curve over the edge's range, kept only where the surface along it stays within the edge's
// tolerance of the edge's curve. Null otherwise. Saves projecting the edge onto the surface.
Handle(Geom2d_Curve) side_pcurve(const Handle(Geom_Surface)& surface, const Handle(Geom_Curve)& curve, double t0,
                                 double t1, const gp_Pnt& p0, const gp_Pnt& p1, double tol) {
  if (surface->IsUPeriodic() || surface->IsVPeriodic() || !(t1 > t0)) return nullptr;
  double u[2], v[2];
  surface->Bounds(u[0], u[1], v[0], v[1]);
  for (double x : {u[0], u[1], v[0], v[1]})
    if (!std::isfinite(x) || std::fabs(x) > 1e100) return nullptr;
  int a = -1, b = -1;  // corners as bits: 1 for u at its end, 2 for v at its end
  for (int k = 0; k < 4; ++k) {
    const gp_Pnt c = surface->Value(u[k & 1], v[k >> 1]);
    if (a < 0 && c.Distance(p0) <= tol) a = k;
    else if (b < 0 && c.Distance(p1) <= tol) b = k;
  }
  if (a < 0 || b < 0 || (a ^ b) == 3 || a == b) return nullptr;  // not two ends of one side
  const gp_Pnt2d uv0(u[a & 1], v[a >> 1]), uv1(u[b & 1], v[b >> 1]);
  for (int k = 1; k < 8; ++k) {
    const double f = k / 8.0;
    const gp_Pnt2d uv(uv0.X() + f * (uv1.X() - uv0.X()), uv0.Y() + f * (uv1.Y() - uv0.Y()));
    if (surface->Value(uv.X(), uv.Y()).Distance(curve->Value(t0 + f * (t1 - t0))) > tol) return nullptr;
  }
  TColgp_Array1OfPnt2d poles(1, 2);
  poles(1) = uv0;
  poles(2) = uv1;
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = t0;
  knots(2) = t1;
  TColStd_Array1OfInteger mults(1, 2);
  mults(1) = mults(2) = 2;
  return new Geom2d_BSplineCurve(poles, knots, mults, 1);
}

// Gives every edge of a face on a curved surface its uv curve by side_pcurve; false (and
// nothing changed) when one of them does not run along a side.
bool add_side_pcurves(const TopoDS_Face& face, const Handle(Geom_Surface)& surface) {
  std::vector<std::pair<TopoDS_Edge, Handle(Geom2d_Curve)>> found;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(it.Current());
    double t0 = 0, t1 = 0;
    Handle(Geom_Curve) c = BRep_Tool::Curve(e, t0, t1);
    TopoDS_Vertex v0, v1;
    TopExp::Vertices(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), v0, v1);
    if (c.IsNull() || v0.IsNull() || v1.IsNull() || v0.IsSame(v1)) return false;
    Handle(Geom2d_Curve) pc = side_pcurve(surface, c, t0, t1, BRep_Tool::Pnt(v0), BRep_Tool::Pnt(v1), BRep_Tool::Tolerance(e));
    if (pc.IsNull()) return false;
    found.emplace_back(e, pc);
  }
  BRep_Builder b;
  for (auto& ep : found) {
    double t0 = 0, t1 = 0;
    BRep_Tool::Range(ep.first, t0, t1);
    b.UpdateEdge(ep.first, ep.second, face, BRep_Tool::Tolerance(ep.first));
    b.Range(ep.first, face, t0, t1);
  }
  return !found.empty();
}

// Gives curved faces their pcurves and, on periodic surfaces, seams (degenerate edges at
// poles) through OCCT's face fixer, one face at a time over one re-shape context, which
// records every sub-shape replaced. Only the faces: the shell and solid fixes would classify
// the faces' orientation, which the records' senses already settle (a body inside out is the
// body check's and the shell repair's to find and mend, as it is for a body of planes).
void finish_curved_faces(const std::vector<TopoDS_Face>& faces, const Handle(ShapeBuild_ReShape)& context) {
  Handle(ShapeFix_Face) fix = new ShapeFix_Face;
  fix->SetContext(context);
  fix->SetPrecision(PSK_SESSION_PRECISION);
  for (const TopoDS_Face& face : faces) {
    // A face fixed earlier may have replaced an edge this face shares.
    fix->Init(TopoDS::Face(context->Apply(face)));
    fix->Perform();
  }
}

TopoDS_Shape assemble(int body_type, const std::vector<TopoDS_Shell>& shells) {
  BRep_Builder b;
  if (body_type == PSK_BODY_SOLID) {
    TopoDS_Solid solid;
    b.MakeSolid(solid);
    for (const TopoDS_Shell& s : shells) b.Add(solid, s);
    return solid;
  }
  if (shells.size() == 1) return shells[0];
  TopoDS_Compound c;
  b.MakeCompound(c);
  for (const TopoDS_Shell& s : shells) b.Add(c, s);
  return c;
}

// An imported body: its faces are OCCT faces already, oriented by the face sense.
bool realise_imported(const PskRecord& body, PskBodyCache* cache) {
  BRep_Builder b;
  std::vector<TopoDS_Shell> shells;
  for (int shell_tag : body.children) {
    const PskRecord* sr = psk_live(shell_tag);
    if (!sr) continue;
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (int face_tag : sr->children) {
      const PskRecord* fr = psk_live(face_tag);
      if (!fr || fr->shape.IsNull()) return false;
      b.Add(shell, fr->shape.Oriented(fr->sense ? TopAbs_FORWARD : TopAbs_REVERSED));
      bind(cache, face_tag, fr->shape);
    }
    shell.Closed(BRep_Tool::IsClosed(shell));
    shells.push_back(shell);
    bind(cache, shell_tag, shell);
  }
  for (int cls : {PSK_CLASS_EDGE, PSK_CLASS_VERTEX})
    for (int t : body_records(body.tag, cls)) bind(cache, t, psk_live(t)->shape);
  cache->shape = assemble(body.body_type, shells);
  return true;
}

// A wire body (a scribed chain): one wire of the edges its loop runs along, in chain order.
bool realise_wire(const PskRecord& body, const std::map<int, TopoDS_Vertex>& vertices,
                  const std::map<int, TopoDS_Edge>& edges, PskBodyCache* cache) {
  BRep_Builder b;
  TopoDS_Wire wire;
  b.MakeWire(wire);
  std::set<int> taken;
  for (int shell_tag : body.children)
    for (int face_tag : psk_live(shell_tag)->children)
      for (int loop_tag : psk_live(face_tag)->children)
        for (int fin_tag : psk_live(loop_tag)->children) {
          const PskRecord& fin = *psk_live(fin_tag);
          if (!taken.insert(fin.edge).second) continue;
          const TopoDS_Edge& e = edges.at(fin.edge);
          b.Add(wire, fin.sense > 0 ? e : TopoDS::Edge(e.Reversed()));
        }
  for (auto& kv : vertices) bind(cache, kv.first, kv.second);
  for (auto& kv : edges) bind(cache, kv.first, kv.second);
  cache->shape = wire;
  return true;
}

// A body built from records: vertices, edges on their curves ranged by their vertices, faces
// with one wire per loop, then pcurves and seams for the faces that are not planes.
bool realise_records(const PskRecord& body, PskBodyCache* cache) {
  BRep_Builder b;
  std::map<int, TopoDS_Vertex> vertices;
  std::map<int, TopoDS_Edge> edges;
  for (int t : body_records(body.tag, PSK_CLASS_VERTEX)) {
    const PskRecord& v = *psk_live(t);
    const PskRecord* p = psk_live(v.geom);
    if (!p) return false;
    TopoDS_Vertex vx;
    b.MakeVertex(vx, gp_Pnt(p->xyz[0], p->xyz[1], p->xyz[2]), psk_tolerance_of(v));
    vertices[t] = vx;
  }
  for (int t : body_records(body.tag, PSK_CLASS_EDGE)) {
    const PskRecord& e = *psk_live(t);
    const PskRecord* c = psk_live(e.geom);
    if (!c || c->curve.IsNull() || e.children.empty()) return false;
    Handle(Geom_Curve) curve = c->curve;
    double t0 = 0, t1 = 0;
    if (psk_edge_range(e, &t0, &t1) != 0) return false;
    if (t1 < t0) {
      // A non-periodic curve running against its vertices: realised reversed, reported as 13819.
      cache->realise_faults.push_back(t);
      curve = curve->Reversed();
      double r0 = curve->ReversedParameter(t0), r1 = curve->ReversedParameter(t1);
      t0 = r0;
      t1 = r1;
    }
    double tol = psk_tolerance_of(e);
    TopoDS_Edge edge;
    b.MakeEdge(edge, curve, tol);
    TopoDS_Vertex v0 = vertices.at(e.children.front());
    TopoDS_Vertex v1 = vertices.at(e.children.back());
    b.Add(edge, v0.Oriented(TopAbs_FORWARD));
    b.Add(edge, v1.Oriented(TopAbs_REVERSED));
    b.Range(edge, t0, t1);
    if (!v0.IsSame(v1)) {
      b.UpdateVertex(v0, t0, edge, BRep_Tool::Tolerance(v0));
      b.UpdateVertex(v1, t1, edge, BRep_Tool::Tolerance(v1));
    }
    // A closed edge of one vertex: the vertex's parameters at both ends come from the edge's
    // range and the vertex's use in it (a stored parameter would stand for both ends at once).
    if (v0.IsSame(v1)) edge.Closed(true);
    edges[t] = edge;
  }
  if (body.body_type == PSK_BODY_WIRE) return realise_wire(body, vertices, edges, cache);
  std::vector<TopoDS_Face> unfinished;  // curved faces still without pcurves
  std::vector<TopoDS_Shell> shells;
  std::map<int, TopoDS_Shape> faces, shell_shapes;
  for (int shell_tag : body.children) {
    const PskRecord* sr = psk_live(shell_tag);
    if (!sr) continue;
    TopoDS_Shell shell;
    b.MakeShell(shell);
    for (int face_tag : sr->children) {
      const PskRecord& fr = *psk_live(face_tag);
      const PskRecord* s = psk_live(fr.geom);
      if (!s || s->surface.IsNull()) {
        // A general (scribed) body is the sheet of its faces that carry a surface.
        if (body.body_type == PSK_BODY_GENERAL) continue;
        return false;
      }
      TopoDS_Face face;
      if (fr.children.empty()) {
        face = BRepBuilderAPI_MakeFace(s->surface, PSK_SESSION_PRECISION).Face();
      } else {
        b.MakeFace(face, s->surface, PSK_SESSION_PRECISION);
        for (int loop_tag : fr.children) {
          const PskRecord& lr = *psk_live(loop_tag);
          if (lr.vertex) {
            b.Add(face, vertices.at(lr.vertex).Oriented(TopAbs_INTERNAL));
            continue;
          }
          TopoDS_Wire wire;
          b.MakeWire(wire);
          for (int fin_tag : lr.children) {
            const PskRecord& fin = *psk_live(fin_tag);
            bool forward = (fin.sense > 0) != (fr.sense == 0);
            const TopoDS_Edge& e = edges.at(fin.edge);
            b.Add(wire, forward ? e : TopoDS::Edge(e.Reversed()));
          }
          wire.Closed(true);
          b.Add(face, wire);
        }
        if (!s->surface->IsKind(STANDARD_TYPE(Geom_Plane)) && !add_side_pcurves(face, s->surface))
          unfinished.push_back(face);
      }
      faces[face_tag] = face;
      b.Add(shell, fr.sense ? face : TopoDS::Face(face.Reversed()));
    }
    shell.Closed(body.body_type == PSK_BODY_SOLID);
    shells.push_back(shell);
    shell_shapes[shell_tag] = shell;
  }
  TopoDS_Shape shape = assemble(body.body_type, shells);
  Handle(ShapeBuild_ReShape) context;
  if (!unfinished.empty()) {
    context = new ShapeBuild_ReShape;
    finish_curved_faces(unfinished, context);
    shape = context->Apply(shape);
  }
  // The fixer may replace a sub-shape more than once (a face rebuilt, then its rebuild fixed
  // again): follow the replacements to the last one, which is what the fixed shape holds. A
  // face traced only one step named a shape outside the body, and the body lost its mesh.
  auto traced = [&](const TopoDS_Shape& s) {
    if (context.IsNull()) return s;
    TopoDS_Shape now = s;
    for (int depth = 0; depth < 16; ++depth) {
      TopoDS_Shape next = context->Value(now);
      if (next.IsNull() || next.IsEqual(now)) break;
      now = next;
    }
    return now;
  };
  for (auto& kv : vertices) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : edges) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : faces) bind(cache, kv.first, traced(kv.second));
  for (auto& kv : shell_shapes) bind(cache, kv.first, traced(kv.second));
  cache->shape = shape;
  return true;
}

}  // namespace

const TopTools_IndexedDataMapOfShapeListOfShape& psk_cached_edge_faces(const PskBodyCache& cache) {
  if (!cache.edge_faces_mapped) {
    TopExp::MapShapesAndAncestors(cache.shape, TopAbs_EDGE, TopAbs_FACE, cache.edge_faces);
    cache.edge_faces_mapped = true;
  }
  return cache.edge_faces;
}

const PskBodyCache* psk_realise(int body) {
  PskSession& s = psk_session();
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return nullptr;
  unsigned long revision = s.body_revision[body];
  auto it = s.caches.find(body);
  if (it != s.caches.end() && it->second.revision == revision) return &it->second;
  auto failed = s.unrealisable.find(body);
  if (failed != s.unrealisable.end() && failed->second == revision) return nullptr;
  PskBodyCache cache;
  cache.revision = revision;
  bool ok = psk_guard(0, [&] { return (b->imported ? realise_imported(*b, &cache) : realise_records(*b, &cache)) ? 1 : 0; });
  if (!ok) {
    s.unrealisable[body] = revision;
    return nullptr;
  }
  PskBodyCache& stored = s.caches[body];
  stored = cache;
  return &stored;
}

// ---- import --------------------------------------------------------------------------------

namespace {

struct KeptState {
  int identifier = 0;
  std::vector<int> attribs;
};

struct Importer {
  int body = 0;
  PskBodyCache* cache = nullptr;
  NCollection_DataMap<TopoDS_Shape, int, TopTools_ShapeMapHasher> tags;
  const PskKeptTags* kept = nullptr;
  std::map<int, KeptState> kept_state;

  // A new record, or the record of a kept tag with its identifier and attributes back.
  PskRecord& make(int cls, const TopoDS_Shape& s) {
    const int* keep = kept ? kept->Seek(s) : nullptr;
    if (!keep || !kept_state.count(*keep)) return psk_create(cls);
    KeptState st = kept_state[*keep];
    kept_state.erase(*keep);
    PskRecord& r = psk_create_with_tag(cls, *keep);
    r.identifier = st.identifier;
    r.attribs = st.attribs;
    return r;
  }

  int vertex(const TopoDS_Vertex& v) {
    if (const int* t = tags.Seek(v)) return *t;
    gp_Pnt p = BRep_Tool::Pnt(v);
    PskRecord& pr = psk_create(PSK_CLASS_POINT);
    pr.xyz[0] = p.X();
    pr.xyz[1] = p.Y();
    pr.xyz[2] = p.Z();
    int point = pr.tag;
    PskRecord& r = make(PSK_CLASS_VERTEX, v);
    r.body = body;
    psk_set_geom(r, point);
    r.tolerance = BRep_Tool::Tolerance(v);
    r.shape = v.Oriented(TopAbs_FORWARD);
    tags.Bind(v, r.tag);
    bind(cache, r.tag, r.shape);
    return r.tag;
  }

  int edge(const TopoDS_Edge& e, const TopoDS_Face& f) {
    if (const int* t = tags.Seek(e)) return *t;
    TopoDS_Vertex v0, v1;
    TopExp::Vertices(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), v0, v1);
    std::vector<int> children;
    if (!v0.IsNull()) children.push_back(vertex(v0));
    if (!v1.IsNull() && !v1.IsSame(v0)) children.push_back(vertex(v1));
    int curve = 0;
    bool artefact = BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e, f);
    if (!BRep_Tool::Degenerated(e)) {
      double a = 0, b = 0;
      Handle(Geom_Curve) c = BRep_Tool::Curve(e, a, b);
      if (!c.IsNull()) {
        if (Handle(Geom_TrimmedCurve) tc = Handle(Geom_TrimmedCurve)::DownCast(c)) c = tc->BasisCurve();
        curve = psk_new_curve(c);
      }
    }
    PskRecord& r = make(PSK_CLASS_EDGE, e);
    r.body = body;
    r.children = children;
    psk_set_geom(r, curve);
    r.tolerance = BRep_Tool::Tolerance(e);
    r.artefact = artefact;
    r.shape = e.Oriented(TopAbs_FORWARD);
    tags.Bind(e, r.tag);
    bind(cache, r.tag, r.shape);
    return r.tag;
  }

  int face(const TopoDS_Face& f, int shell) {
    TopoDS_Face raw = TopoDS::Face(f.Oriented(TopAbs_FORWARD));
    int surface = psk_new_surface(BRep_Tool::Surface(raw));
    PskRecord& r = make(PSK_CLASS_FACE, f);
    int face_tag = r.tag;
    r.body = body;
    r.owner = shell;
    psk_set_geom(r, surface);
    r.sense = f.Orientation() == TopAbs_REVERSED ? 0 : 1;
    r.shape = raw;
    int sense = r.sense;
    bind(cache, face_tag, raw);
    for (TopoDS_Iterator wi(raw); wi.More(); wi.Next()) {
      if (wi.Value().ShapeType() != TopAbs_WIRE) continue;
      PskRecord& loop = psk_create(PSK_CLASS_LOOP);
      int loop_tag = loop.tag;
      loop.body = body;
      loop.owner = face_tag;
      psk_live(face_tag)->children.push_back(loop_tag);
      for (TopoDS_Iterator ei(wi.Value()); ei.More(); ei.Next()) {
        if (ei.Value().ShapeType() != TopAbs_EDGE) continue;
        const TopoDS_Edge& e = TopoDS::Edge(ei.Value());
        int edge_tag = edge(e, raw);
        bool forward = e.Orientation() == TopAbs_FORWARD;
        PskRecord& fin = psk_create(PSK_CLASS_FIN);
        fin.body = body;
        fin.owner = loop_tag;
        fin.edge = edge_tag;
        fin.sense = forward != (sense == 0) ? 1 : -1;
        fin.artefact = psk_live(edge_tag)->artefact;
        int fin_tag = fin.tag;
        psk_live(loop_tag)->children.push_back(fin_tag);
        psk_live(edge_tag)->fins.push_back(fin_tag);
      }
    }
    return face_tag;
  }
};

}  // namespace

int psk_import_shape(const TopoDS_Shape& shape, int body_type, int reuse_body, const PskKeptTags* kept) {
  PskSession& s = psk_session();
  int body = reuse_body;
  Importer im;
  im.kept = kept;
  std::set<int> kept_tags;
  if (kept) {
    for (PskKeptTags::Iterator it(*kept); it.More(); it.Next()) {
      PskRecord* r = psk_live(it.Value());
      if (!r) continue;
      kept_tags.insert(r->tag);
      im.kept_state[r->tag] = {r->identifier, r->attribs};
    }
    // The kept records are made anew below; drop the old ones (their attributes stay).
    for (int t : kept_tags) psk_erase(t);
  }
  if (body) {
    // The body keeps its tag; its old topology goes.
    std::vector<int> doomed = psk_body_members(body, true);
    for (int t : doomed) {
      for (int a : std::vector<int>(psk_live(t)->attribs)) psk_erase(a);
      psk_erase(t);
    }
    PskRecord& b = psk_modify(body);
    b.children.clear();
    b.body_type = body_type;
    b.imported = true;
  } else {
    PskRecord& b = psk_create(PSK_CLASS_BODY);
    b.body = b.tag;
    b.body_type = body_type;
    b.imported = true;
    body = b.tag;
  }
  psk_touch_body(body);
  PskBodyCache& cache = s.caches[body];
  cache = PskBodyCache();
  cache.revision = s.body_revision[body];
  im.body = body;
  im.cache = &cache;
  std::vector<TopoDS_Shape> shells;
  TopTools_IndexedMapOfShape in_shells;
  for (TopExp_Explorer x(shape, TopAbs_SHELL); x.More(); x.Next()) {
    shells.push_back(x.Current());
    TopExp::MapShapes(x.Current(), TopAbs_FACE, in_shells);
  }
  // Faces outside any shell each get a shell of their own.
  for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
    if (in_shells.Contains(x.Current())) continue;
    TopoDS_Shell sh;
    BRep_Builder().MakeShell(sh);
    BRep_Builder().Add(sh, x.Current());
    shells.push_back(sh);
  }
  std::vector<TopoDS_Shell> realised;
  for (const TopoDS_Shape& sh : shells) {
    PskRecord& sr = psk_create(PSK_CLASS_SHELL);
    int shell_tag = sr.tag;
    sr.body = body;
    sr.owner = body;
    sr.shape = sh;
    psk_live(body)->children.push_back(shell_tag);
    bind(&cache, shell_tag, sh);
    for (TopoDS_Iterator fi(sh); fi.More(); fi.Next()) {
      if (fi.Value().ShapeType() != TopAbs_FACE) continue;
      int f = im.face(TopoDS::Face(fi.Value()), shell_tag);
      psk_live(shell_tag)->children.push_back(f);
    }
    realised.push_back(TopoDS::Shell(sh));
  }
  cache.shape = body_type == PSK_BODY_SOLID && shape.ShapeType() == TopAbs_SOLID ? shape : assemble(body_type, realised);
  // Kept tags whose sub-shape did not come back die now, with their attributes.
  for (auto& ks : im.kept_state)
    for (int a : ks.second.attribs) psk_erase(a);
  return body;
}
