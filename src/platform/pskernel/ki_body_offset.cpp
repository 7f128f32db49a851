// OFFABY: a body offset by a distance, through OCCT's offset by join (arcs round the edges and
// vertices of the result). The offset shape replaces the body's topology under the same body tag.
// The offset itself runs in the offset module, loaded on the first call (see psk_offset.h).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>

#include "platform/os/os_system.h"
#include "platform/psk_offset/psk_offset.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

// Offset faces meeting within this distance (kernel units) are joined.
constexpr double OFFSET_JOIN_TOLERANCE = 1e-7;

// The offset module's function, looked up on the first call; null (reported on standard error
// once) when the module cannot be loaded, and every offset is refused then.
psk_offset_by_join_fn offset_module_function() {
  static psk_offset_by_join_fn function = nullptr;
  static bool tried = false;
  if (tried) return function;
  tried = true;
  char* error = nullptr;
  void* module = os_open_program_module(QN_PSK_OFFSET_MODULE, &error);
  if (module)
    function = reinterpret_cast<psk_offset_by_join_fn>(os_module_function(module, PSK_OFFSET_BY_JOIN_SYMBOL));
  if (!function)
    std::fprintf(stderr, "Cannot load the offset module %s - %s\n", QN_PSK_OFFSET_MODULE,
                 error ? error : "its function is missing");
  std::free(error);
  return function;
}

int offset_body(int body, double distance) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_DEAD_TAG;
  if (!(std::fabs(distance) > 0)) return PSK_BAD_PARAMETER;
  if (b->body_type != PSK_BODY_SOLID && b->body_type != PSK_BODY_SHEET) return PSK_CANT_DO;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_CANT_DO;
  const int type = b->body_type;
  const psk_offset_by_join_fn offset_by_join = offset_module_function();
  TopoDS_Shape result;
  if (!offset_by_join || !offset_by_join(&cache->shape, distance, OFFSET_JOIN_TOLERANCE, &result))
    return PSK_CANT_DO;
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
  PSK_LOG("OFFABY", std::to_string(*body) + " " + psk_fmt_reals(distance, 1), *ifail, std::to_string(*state));
}
