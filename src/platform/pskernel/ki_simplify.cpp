// SIMPEN: geometry of a body replaced by simpler geometry of the same shape. OCCT 7.6 recognises
// flat B-spline surfaces (GeomLib_IsPlanarSurface); other analytic forms it does not recognise.
#include <string>

#include <GeomLProp_SLProps.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <Geom_Plane.hxx>
#include <gp_Pln.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

// The plane of a flat surface, its normal on the same side as the surface's own at the middle of
// its domain; false when the surface is not flat within the session precision.
bool simplify_plane_of(const Handle(Geom_Surface)& surface, gp_Pln* plane) {
  GeomLib_IsPlanarSurface flat(surface, PSK_SESSION_PRECISION);
  if (!flat.IsPlanar()) return false;
  *plane = flat.Plan();
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  surface->Bounds(u0, u1, v0, v1);
  GeomLProp_SLProps props(surface, 0.5 * (u0 + u1), 0.5 * (v0 + v1), 1, PSK_SESSION_PRECISION);
  if (!props.IsNormalDefined()) return false;
  if (props.Normal().Dot(plane->Axis().Direction()) < 0) *plane = gp_Pln(plane->Location(), -plane->Axis().Direction());
  return true;
}

int simplify_body(int body, int* count) {
  PskRecord* b = psk_live(body);
  if (!b) return PSK_DEAD_TAG;
  if (b->cls != PSK_CLASS_BODY) return PSK_BAD_PARAMETER;
  if (b->imported) return 0;
  for (int f : psk_body_entities(body, PSK_CLASS_FACE)) {
    PskRecord* s = psk_live(psk_live(f)->geom);
    gp_Pln plane;
    if (!s || s->cls != PSK_CLASS_SURFACE || s->type != PSK_SURF_BSPLINE || !simplify_plane_of(s->surface, &plane))
      continue;
    const int plane_tag = psk_new_surface(new Geom_Plane(plane));
    psk_modify(f).geom = plane_tag;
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
  psk_log("SIMPEN", std::to_string(*body) + " " + std::to_string(*option), *ifail, std::to_string(*count));
}
