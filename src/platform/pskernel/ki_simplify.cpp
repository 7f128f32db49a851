// SIMPEN: geometry of a body replaced by simpler geometry of the same shape. A flat B-spline
// surface becomes a plane (GeomLib_IsPlanarSurface); one that is a cylinder, cone, sphere or
// torus within the session precision becomes that surface (psk_analytic_surface_of), the face's
// sense turned where the analytic surface's normal runs the other way, so the face keeps its side.
#include <string>

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <Geom_Plane.hxx>
#include <gp_Pln.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_surface_recognition.h"

namespace {

// The unit normal of `surface` at (u, v); false where it is not defined (a pole, a cone's apex).
bool simplify_normal_at(const Handle(Geom_Surface)& surface, double u, double v, gp_Dir* normal) {
  GeomLProp_SLProps props(surface, u, v, 1, PSK_SESSION_PRECISION);
  if (!props.IsNormalDefined()) return false;
  *normal = props.Normal();
  return true;
}

// The plane of a flat surface, its normal on the same side as the surface's own at the middle of
// its domain; false when the surface is not flat within the session precision.
bool simplify_plane_of(const Handle(Geom_Surface)& surface, gp_Pln* plane) {
  GeomLib_IsPlanarSurface flat(surface, PSK_SESSION_PRECISION);
  if (!flat.IsPlanar()) return false;
  *plane = flat.Plan();
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  gp_Dir normal;
  if (!simplify_normal_at(surface, 0.5 * (u0 + u1), 0.5 * (v0 + v1), &normal)) return false;
  if (normal.Dot(plane->Axis().Direction()) < 0) *plane = gp_Pln(plane->Location(), -plane->Axis().Direction());
  return true;
}

// The cylinder, cone, sphere or torus that a B-spline surface is within the session precision,
// with *turned set when its normal runs against the spline's (compared at the middle of the
// spline's domain); null when it is none of these or the sides cannot be compared.
Handle(Geom_Surface) simplify_analytic_of(const Handle(Geom_Surface)& surface, bool* turned) {
  Handle(Geom_Surface) analytic = psk_analytic_surface_of(surface, PSK_SESSION_PRECISION);
  if (analytic.IsNull()) return nullptr;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  const double um = 0.5 * (u0 + u1), vm = 0.5 * (v0 + v1);
  gp_Dir spline_normal, analytic_normal;
  if (!simplify_normal_at(surface, um, vm, &spline_normal)) return nullptr;
  GeomAPI_ProjectPointOnSurf foot(surface->Value(um, vm), analytic);
  if (!foot.IsDone() || foot.NbPoints() == 0 || foot.LowerDistance() > PSK_SESSION_PRECISION) return nullptr;
  double u = 0, v = 0;
  foot.LowerDistanceParameters(u, v);
  if (!simplify_normal_at(analytic, u, v, &analytic_normal)) return nullptr;
  *turned = spline_normal.Dot(analytic_normal) < 0;
  return analytic;
}

int simplify_body(int body, int* count) {
  PskRecord* b = psk_live(body);
  if (!b) return PSK_DEAD_TAG;
  if (b->cls != PSK_CLASS_BODY) return PSK_BAD_PARAMETER;
  if (b->imported) return 0;
  for (int f : psk_body_entities(body, PSK_CLASS_FACE)) {
    PskRecord* s = psk_live(psk_live(f)->geom);
    if (!s || s->cls != PSK_CLASS_SURFACE || s->type != PSK_SURF_BSPLINE) continue;
    gp_Pln plane;
    if (simplify_plane_of(s->surface(), &plane)) {
      psk_modify(f).geom = psk_new_surface(new Geom_Plane(plane));
      ++*count;
      continue;
    }
    bool turned = false;
    Handle(Geom_Surface) analytic = simplify_analytic_of(s->surface(), &turned);
    if (analytic.IsNull()) continue;
    PskRecord& face = psk_modify(f);
    face.geom = psk_new_surface(analytic);
    if (turned) face.sense = face.sense ? 0 : 1;
    ++*count;
  }
  return 0;
}

}  // namespace

void SIMPEN(const int* body, const int* option, int* count, int* ifail) {
  *count = 0;
  const PskFaultRule* rule = psk_begin("SIMPEN");
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_BAD_PARAMETER, [&] { return simplify_body(*body, count); });
  if (code) *count = 0;
  *ifail = psk_finish(rule, code);
  PSK_LOG("SIMPEN", std::to_string(*body) + " " + std::to_string(*option), *ifail, std::to_string(*count));
}
