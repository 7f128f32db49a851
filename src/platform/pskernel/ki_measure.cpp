// Mass properties and boxes of bodies, measured on the realised shape with BRepGProp (signed:
// an inside-out solid has a negative volume; adaptive integration to PSK_MASS_EPSILON relative,
// since the fixed Gauss rule misses rational B-spline faces by up to 1 %) and BRepBndLib.
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>

#include <algorithm>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_measure.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_session.h"

// Relative error the adaptive integration of areas and volumes aims at.
static constexpr double PSK_MASS_EPSILON = 1e-9;

int psk_mass_properties(int body, PskMass* out) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return PSK_INVALID_BODIES;
  return psk_guard(PSK_INVALID_BODIES, [&] {
    GProp_GProps surface;
    BRepGProp::SurfaceProperties(cache->shape, surface, PSK_MASS_EPSILON);
    out->area = surface.Mass();
    out->volume = 0.0;
    gp_Pnt centre = surface.CentreOfMass();
    if (b->body_type == PSK_BODY_SOLID) {
      GProp_GProps volume;
      BRepGProp::VolumeProperties(cache->shape, volume, PSK_MASS_EPSILON);
      out->volume = volume.Mass();
      centre = volume.CentreOfMass();
    }
    out->centre[0] = centre.X();
    out->centre[1] = centre.Y();
    out->centre[2] = centre.Z();
    return 0;
  });
}

int psk_realise_check(int body) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  return psk_realise(body) ? 0 : PSK_INVALID_BODIES;
}

int psk_box(int body, double* box) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return PSK_INVALID_BODIES;
  if (!cache->box_measured) {
    const int code = psk_guard(PSK_INVALID_BODIES, [&] {
      Bnd_Box bb;
      BRepBndLib::AddOptimal(cache->shape, bb, Standard_False, Standard_False);
      if (bb.IsVoid()) return PSK_INVALID_BODIES;
      bb.Get(cache->box[0], cache->box[1], cache->box[2], cache->box[3], cache->box[4], cache->box[5]);
      return 0;
    });
    if (code != 0) return code;
    cache->box_measured = true;
  }
  std::copy(cache->box, cache->box + 6, box);
  return 0;
}

void MASSPR(const int* body, const int* option, const double* accuracy, int* area, int* volume, int* centre,
            int* ifail) {
  *area = *volume = *centre = 0;
  const PskFaultRule* rule = psk_begin("MASSPR");
  int code = 0;
  PskMass m;
  if (psk_injected(rule)) {
    code = rule->ifail;
  } else if (*option != PSK_MASS_AREA_VOLUME && *option != PSK_MASS_WITH_CENTRE) {
    code = PSK_BAD_PARAMETER;
  } else if ((code = psk_mass_properties(*body, &m)) == 0) {
    *area = psk_new_list(PSK_LIST_REAL, {}, {m.area});
    *volume = psk_new_list(PSK_LIST_REAL, {}, {m.volume});
    if (*option == PSK_MASS_WITH_CENTRE) *centre = psk_new_list(PSK_LIST_REAL, {}, {m.centre[0], m.centre[1], m.centre[2]});
  }
  *ifail = psk_finish(rule, code);
  psk_log("MASSPR", std::to_string(*body) + " " + std::to_string(*option) + " " + psk_fmt_reals(accuracy, 1), *ifail,
          code ? "" : psk_fmt_reals(&m.area, 2));
}
