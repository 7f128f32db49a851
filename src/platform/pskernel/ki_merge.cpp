// MERGEN: redundant topology of a body removed through OCCT's unification of same-domain faces
// and edges. Merged entities keep the tag of their first piece, so attributes of that piece stay.
#include <string>

#include <BRepCheck_Analyzer.hxx>
#include <BRepTools_History.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_records.h"

namespace {

int count_faces_and_edges(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  return faces.Extent() + edges.Extent();
}

int merge_body(int body) {
  PskRecord* b = psk_live(body);
  if (!b) return PSK_DEAD_TAG;
  if (b->cls != PSK_CLASS_BODY) return PSK_MERGE_NOTHING;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_INVALID_BODIES;
  ShapeUpgrade_UnifySameDomain unify(cache->shape, true, true, false);
  unify.Build();
  TopoDS_Shape merged = unify.Shape();
  if (merged.IsNull() || count_faces_and_edges(merged) == count_faces_and_edges(cache->shape))
    return PSK_MERGE_NOTHING;
  if (!BRepCheck_Analyzer(merged).IsValid()) return PSK_INVALID_BODIES;
  // Entities that survive, alone or as the first piece of a merged one, keep their tags.
  const Handle(BRepTools_History)& history = unify.History();
  PskKeptTags kept;
  for (int cls : {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})
    for (int t : psk_body_entities(body, cls)) {
      auto it = cache->shape_of.find(t);
      if (it == cache->shape_of.end() || history->IsRemoved(it->second)) continue;
      const TopTools_ListOfShape& images = history->Modified(it->second);
      const TopoDS_Shape& image = images.IsEmpty() ? it->second : images.First();
      if (images.Extent() <= 1 && !kept.IsBound(image)) kept.Bind(image, t);
    }
  psk_import_shape(merged, b->body_type, body, &kept);
  return 0;
}

}  // namespace

void MERGEN(const int* entity, int* ifail) {
  const PskFaultRule* rule = psk_begin("MERGEN");
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_INVALID_BODIES, [&] { return merge_body(*entity); });
  *ifail = psk_finish(rule, code);
  psk_log("MERGEN", std::to_string(*entity), *ifail);
}
