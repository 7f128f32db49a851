// Shell repair: a body's realised shape goes through OCCT's solid fix (face orientation inside
// each shell, then the solid turned outward) or, for a sheet, the shell fix. The mended shape
// replaces the body's topology; entities are followed through the fix's re-shape context.
#include "platform/pskernel/psk_body_repair.h"

#include <BRepCheck_Analyzer.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeExtend.hxx>
#include <ShapeFix_Shell.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopoDS.hxx>


void psk_keep_tags_through_reshape(int body, const PskBodyCache& cache, const Handle(ShapeBuild_ReShape)& context,
                                   PskKeptTags* kept) {
  for (int cls : {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})
    for (int t : psk_body_entities(body, cls)) {
      auto it = cache.shape_of.find(t);
      if (it == cache.shape_of.end()) continue;
      TopoDS_Shape image = context->Value(it->second);
      if (!image.IsNull() && image.ShapeType() == it->second.ShapeType() && !kept->IsBound(image))
        kept->Bind(image, t);
    }
}

int psk_repair_body_shells(int body) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_REPAIR_FAILED;
  const int type = b->body_type;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_REPAIR_FAILED;
  Handle(ShapeBuild_ReShape) context = new ShapeBuild_ReShape;
  TopoDS_Shape mended;
  bool done = false;
  if (cache->shape.ShapeType() == TopAbs_SOLID) {
    ShapeFix_Solid fix(TopoDS::Solid(cache->shape));
    fix.SetContext(context);
    fix.Perform();
    done = fix.Status(ShapeExtend_DONE);
    mended = fix.Solid();
  } else if (cache->shape.ShapeType() == TopAbs_SHELL) {
    ShapeFix_Shell fix;
    fix.SetContext(context);
    done = fix.FixFaceOrientation(TopoDS::Shell(cache->shape));
    mended = fix.Shell();
  }
  if (!done) return PSK_REPAIR_NOTHING_TO_DO;
  if (mended.IsNull() || !BRepCheck_Analyzer(mended).IsValid()) return PSK_REPAIR_FAILED;
  PskKeptTags kept;
  psk_keep_tags_through_reshape(body, *cache, context, &kept);
  psk_import_shape(mended, type, body, &kept);
  return PSK_REPAIR_DONE;
}
