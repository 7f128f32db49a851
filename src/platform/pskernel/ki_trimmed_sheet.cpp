// CRTSFA: a one-face sheet trimmed from a surface by loops of SP curves (or 3-D curves, which
// are projected). Each loop is chained in uv, shifted by whole periods where it crosses a seam,
// its vertices made at the junctions with tolerances that cover the gaps, and its edges built
// from the uv curves on the surface. The states answer why a face could not be made.
#include <cmath>

#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <BRep_Builder.hxx>
#include <GeomProjLib.hxx>
#include <Precision.hxx>
#include <Geom_Curve.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec2d.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

// A gap between consecutive curves above this multiple of the edge tolerance breaks the loop.
static constexpr double MAX_GAP_FACTOR = 10.0;
// A vertex's tolerance covers its gap with this margin.
static constexpr double GAP_MARGIN = 1.1;
// Samples per curve for lengths and uv areas.
static constexpr int SAMPLES = 16;

namespace {

struct Segment {
  Handle(Geom2d_Curve) uv;
  double t0 = 0, t1 = 0;
  gp_Pnt2d start() const { return uv->Value(t0); }
  gp_Pnt2d end() const { return uv->Value(t1); }
  void reverse() {
    double a = uv->ReversedParameter(t1), b = uv->ReversedParameter(t0);
    uv = uv->Reversed();
    t0 = a;
    t1 = b;
  }
};

struct Outcome {
  int state = PSK_CRTSFA_OK;
  int ifail = 0;
};

gp_Pnt on(const Handle(Geom_Surface)& s, const gp_Pnt2d& p) { return s->Value(p.X(), p.Y()); }

bool segment_of(int tag, const Handle(Geom_Surface)& surface, Segment* out) {
  PskRecord* r = psk_live(tag);
  if (!r || r->cls != PSK_CLASS_CURVE) return false;
  if (!r->curve2d.IsNull()) {
    out->uv = r->curve2d;
  } else {
    if (r->curve.IsNull()) return false;
    double a = r->curve->FirstParameter(), b = r->curve->LastParameter();
    if (Precision::IsInfinite(a) || Precision::IsInfinite(b)) return false;
    out->uv = GeomProjLib::Curve2d(r->curve, a, b, surface);
    if (out->uv.IsNull()) return false;
  }
  out->t0 = out->uv->FirstParameter();
  out->t1 = out->uv->LastParameter();
  return !Precision::IsInfinite(out->t0) && !Precision::IsInfinite(out->t1);
}

double length_of(const Segment& s, const Handle(Geom_Surface)& surface) {
  double len = 0;
  gp_Pnt prev = on(surface, s.uv->Value(s.t0));
  for (int i = 1; i <= SAMPLES; ++i) {
    gp_Pnt p = on(surface, s.uv->Value(s.t0 + (s.t1 - s.t0) * i / SAMPLES));
    len += p.Distance(prev);
    prev = p;
  }
  return len;
}

// Moves `s` by whole periods so that it starts next to `from` in uv.
void shift_by_periods(const Handle(Geom_Surface)& surface, const gp_Pnt2d& from, Segment* s) {
  gp_Pnt2d start = s->start();
  double du = 0, dv = 0;
  if (surface->IsUPeriodic()) du = -std::round((start.X() - from.X()) / surface->UPeriod()) * surface->UPeriod();
  if (surface->IsVPeriodic()) dv = -std::round((start.Y() - from.Y()) / surface->VPeriod()) * surface->VPeriod();
  if (du != 0 || dv != 0) s->uv = Handle(Geom2d_Curve)::DownCast(s->uv->Translated(gp_Vec2d(du, dv)));
}

double signed_uv_area(const std::vector<Segment>& loop) {
  double area = 0;
  for (const Segment& s : loop)
    for (int i = 0; i < SAMPLES; ++i) {
      gp_Pnt2d a = s.uv->Value(s.t0 + (s.t1 - s.t0) * i / SAMPLES);
      gp_Pnt2d b = s.uv->Value(s.t0 + (s.t1 - s.t0) * (i + 1) / SAMPLES);
      area += (a.X() * b.Y() - b.X() * a.Y()) / 2;
    }
  return area;
}

Outcome make_face(const Handle(Geom_Surface)& surface, const std::vector<std::vector<int>>& loop_curves, double etol,
                  TopoDS_Face* face) {
  std::vector<std::vector<Segment>> loops;
  double total = 0;
  for (const std::vector<int>& curves : loop_curves) {
    std::vector<Segment> loop;
    for (int c : curves) {
      Segment s;
      if (!segment_of(c, surface, &s)) return {PSK_CRTSFA_BAD_LOOPS, PSK_UNSUITABLE_LOOP};
      total += length_of(s, surface);
      loop.push_back(s);
    }
    if (!loop.empty()) loops.push_back(loop);
  }
  if (total < etol) return {PSK_CRTSFA_REDUNDANT, 0};
  BRep_Builder b;
  b.MakeFace(*face, surface, PSK_SESSION_PRECISION);
  std::vector<TopoDS_Wire> wires;
  std::vector<double> areas;
  for (std::vector<Segment>& loop : loops) {
    const size_t n = loop.size();
    // Orient each curve to follow the previous one round (the first one towards the second).
    if (n > 1) {
      gp_Pnt s0 = on(surface, loop[0].start()), e0 = on(surface, loop[0].end());
      gp_Pnt s1 = on(surface, loop[1].start()), e1 = on(surface, loop[1].end());
      if (std::min(s0.Distance(s1), s0.Distance(e1)) < std::min(e0.Distance(s1), e0.Distance(e1))) loop[0].reverse();
    }
    std::vector<double> gaps(n, 0.0);
    for (size_t k = 1; k < n; ++k) {
      gp_Pnt prev = on(surface, loop[k - 1].end());
      if (prev.Distance(on(surface, loop[k].end())) < prev.Distance(on(surface, loop[k].start()))) loop[k].reverse();
      shift_by_periods(surface, loop[k - 1].end(), &loop[k]);
      gaps[k] = prev.Distance(on(surface, loop[k].start()));
    }
    gaps[0] = on(surface, loop[n - 1].end()).Distance(on(surface, loop[0].start()));
    for (double g : gaps)
      if (g > MAX_GAP_FACTOR * etol) return {PSK_CRTSFA_GAP, PSK_UNSUITABLE_LOOP};
    std::vector<TopoDS_Vertex> vertices(n);
    for (size_t k = 0; k < n; ++k) {
      gp_Pnt a = on(surface, loop[(k + n - 1) % n].end()), c = on(surface, loop[k].start());
      gp_Pnt mid((a.XYZ() + c.XYZ()) / 2);
      b.MakeVertex(vertices[k], mid, std::max(GAP_MARGIN * gaps[k], etol));
    }
    TopoDS_Wire wire;
    b.MakeWire(wire);
    for (size_t k = 0; k < n; ++k) {
      TopoDS_Edge e;
      b.MakeEdge(e);
      b.UpdateEdge(e, loop[k].uv, surface, TopLoc_Location(), std::max(etol, PSK_SESSION_PRECISION));
      TopoDS_Vertex v0 = vertices[k], v1 = vertices[(k + 1) % n];
      b.Add(e, v0.Oriented(TopAbs_FORWARD));
      b.Add(e, v1.Oriented(TopAbs_REVERSED));
      b.Range(e, loop[k].t0, loop[k].t1);
      BRepLib::BuildCurve3d(e, std::max(etol, PSK_SESSION_PRECISION));
      b.UpdateVertex(v0, loop[k].t0, e, BRep_Tool::Tolerance(v0));
      b.UpdateVertex(v1, loop[k].t1, e, BRep_Tool::Tolerance(v1));
      b.Add(wire, e);
    }
    wire.Closed(true);
    wires.push_back(wire);
    areas.push_back(signed_uv_area(loop));
  }
  // The loop with the largest uv area bounds the face; when it runs clockwise, every loop is
  // taken the other way round once.
  size_t outer = 0;
  for (size_t k = 1; k < areas.size(); ++k)
    if (std::fabs(areas[k]) > std::fabs(areas[outer])) outer = k;
  bool flip = !areas.empty() && areas[outer] < 0;
  for (TopoDS_Wire& w : wires) {
    TopoDS_Wire used = flip ? TopoDS::Wire(w.Reversed()) : w;
    ShapeAnalysis_Wire analysis(used, *face, std::max(etol, PSK_SESSION_PRECISION));
    if (analysis.CheckSelfIntersection()) return {PSK_CRTSFA_SELF_INT, PSK_EDGES_INTERSECT};
    b.Add(*face, used);
  }
  BRepLib::SameParameter(*face, std::max(etol, PSK_SESSION_PRECISION));
  if (!BRepCheck_Analyzer(*face).IsValid()) return {PSK_CRTSFA_BAD_LOOPS, PSK_UNSUITABLE_LOOP};
  return {};
}

}  // namespace

void CRTSFA(const int* surface, const int* flag, const int* loops, const double* edge_tolerance,
            const double* face_tolerance, const int* option, const int* token, int* body, int* face, int* state,
            int* ifail) {
  (void)flag;
  (void)face_tolerance;
  (void)option;
  (void)token;
  *body = *face = 0;
  *state = 0;
  const PskFaultRule* rule = psk_begin("CRTSFA");
  int code = 0;
  PskRecord* s = psk_live(*surface);
  PskRecord* l = psk_live(*loops);
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
  } else if (!s || s->cls != PSK_CLASS_SURFACE || s->surface.IsNull()) {
    code = PSK_BAD_SURFACE;
  } else if (!l || l->cls != PSK_CLASS_LIST) {
    code = PSK_DEAD_TAG;
  } else {
    std::vector<std::vector<int>> loop_curves;
    for (int t : l->ints) {
      PskRecord* lr = psk_live(t);
      if (!lr || lr->cls != PSK_CLASS_LIST) {
        code = PSK_DEAD_TAG;
        break;
      }
      loop_curves.push_back(lr->ints);
    }
    if (code == 0) {
      Handle(Geom_Surface) geometry = s->surface;
      Outcome out{PSK_CRTSFA_BAD_LOOPS, PSK_UNSUITABLE_LOOP};
      TopoDS_Face made;
      psk_guard(0, [&] {
        out = make_face(geometry, loop_curves, *edge_tolerance, &made);
        return 0;
      });
      *state = out.state;
      code = out.ifail;
      if (out.state == PSK_CRTSFA_OK) {
        *body = psk_import_shape(made, PSK_BODY_SHEET);
        std::vector<int> faces = psk_body_entities(*body, PSK_CLASS_FACE);
        *face = faces.empty() ? 0 : faces[0];
      }
    }
  }
  *ifail = psk_finish(rule, code);
  psk_log("CRTSFA", std::to_string(*surface) + " " + std::to_string(*loops) + " " + psk_fmt_reals(edge_tolerance, 1),
          *ifail, std::to_string(*state));
}
