// OFFABY: a body offset by a distance, through OCCT's offset by join (arcs round the edges and
// vertices of the result). The offset shape replaces the body's topology under the same body tag.
#include <cmath>
#include <string>

#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffset_Mode.hxx>
#include <GeomAbs_JoinType.hxx>
#include <TopExp_Explorer.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

// Offset faces meeting within this distance (kernel units) are joined.
constexpr double OFFSET_JOIN_TOLERANCE = 1e-7;

int offset_body(int body, double distance) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  if (!(std::fabs(distance) > 0)) return PSK_BAD_PARAMETER;
  if (b->body_type != PSK_BODY_SOLID && b->body_type != PSK_BODY_SHEET) return PSK_CANT_DO;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_CANT_DO;
  const int type = b->body_type;
  BRepOffsetAPI_MakeOffsetShape offset;
  offset.PerformByJoin(cache->shape, distance, OFFSET_JOIN_TOLERANCE, BRepOffset_Skin, false, false, GeomAbs_Arc);
  if (!offset.IsDone()) return PSK_CANT_DO;
  TopoDS_Shape result = offset.Shape();
  if (type == PSK_BODY_SOLID) {
    TopExp_Explorer solids(result, TopAbs_SOLID);
    if (!solids.More()) return PSK_CANT_DO;
    result = solids.Current();
  }
  if (result.IsNull() || !BRepCheck_Analyzer(result).IsValid()) return PSK_CANT_DO;
  psk_import_shape(result, type, body);
  return 0;
}

}  // namespace

void OFFABY(const int* body, const double* distance, int* state, int* ifail) {
  *state = 0;
  const PskFaultRule* rule = psk_begin("OFFABY");
  int code = 0;
  if (psk_injected(rule)) {
    code = rule->ifail;
    *state = rule->state;
  } else {
    code = psk_guard(PSK_CANT_DO, [&] { return offset_body(*body, *distance); });
  }
  *ifail = psk_finish(rule, code);
  psk_log("OFFABY", std::to_string(*body) + " " + psk_fmt_reals(distance, 1), *ifail, std::to_string(*state));
}
