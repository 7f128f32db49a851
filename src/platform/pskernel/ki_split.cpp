// SPLTEN: closed faces of a body split into open ones through OCCT's division of closed faces
// (one split point per closed direction). The split shape replaces the body's topology.
#include <string>

#include <BRepCheck_Analyzer.hxx>
#include <ShapeExtend.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_body_repair.h"
#include "platform/pskernel/psk_records.h"

namespace {

int split_count_faces(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  return faces.Extent();
}

int split_closed_faces(int body, int* count) {
  PskRecord* b = psk_live(body);
  if (!b) return PSK_DEAD_TAG;
  if (b->cls != PSK_CLASS_BODY) return PSK_BAD_PARAMETER;
  const int type = b->body_type;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_INVALID_BODIES;
  ShapeUpgrade_ShapeDivideClosed divide(cache->shape);
  divide.SetNbSplitPoints(1);
  if (!divide.Perform() || !divide.Status(ShapeExtend_DONE)) return 0;
  TopoDS_Shape split = divide.Result();
  if (split.IsNull() || !BRepCheck_Analyzer(split).IsValid()) return PSK_INVALID_BODIES;
  // A face split in two is new; whole faces and edges and all vertices keep their tags.
  PskKeptTags kept;
  psk_keep_tags_through_reshape(body, *cache, divide.GetContext(), &kept);
  *count = split_count_faces(split) - split_count_faces(cache->shape);
  psk_import_shape(split, type, body, &kept);
  return 0;
}

}  // namespace

void SPLTEN(const int* body, int* count, int* ifail) {
  *count = 0;
  const PskFaultRule* rule = psk_begin("SPLTEN");
  int code = psk_injected(rule) ? rule->ifail
                                : psk_guard(PSK_INVALID_BODIES, [&] { return split_closed_faces(*body, count); });
  if (code) *count = 0;
  *ifail = psk_finish(rule, code);
  PSK_LOG("SPLTEN", std::to_string(*body), *ifail, std::to_string(*count));
}
