// Shell repair: a body's realised shape goes through OCCT's solid fix (face orientation inside
// each shell, then the solid turned outward) or, for a sheet, the shell fix. The mended shape
// replaces the body's topology; entities are followed through the fix's re-shape context.
// A quick look comes first, since the repair runs on every body a translation makes: shells
// whose faces use each shared edge once each way, in a solid of one shell that a point far
// outside finds outward, need nothing, and the fixes (many times slower on a part of some
// hundred faces) are left out.
#include "platform/pskernel/psk_body_repair.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRep_Tool.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeExtend.hxx>
#include <ShapeFix_Shell.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>


void psk_keep_tags_through_reshape(int body, const PskBodyCache& cache, const Handle(ShapeBuild_ReShape)& context,
                                   PskKeptTags* kept) {
  for (int t : psk_body_entities(body, {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})) {
    auto it = cache.shape_of.find(t);
    if (it == cache.shape_of.end()) continue;
    TopoDS_Shape image = context->Value(it->second);
    if (!image.IsNull() && image.ShapeType() == it->second.ShapeType() && !kept->IsBound(image))
      kept->Bind(image, t);
  }
}

namespace {

// Whether each edge used by two faces of the shape runs once forward and once reversed.
bool repair_faces_oriented_alike(const TopoDS_Shape& shape) {
  TopTools_DataMapOfShapeInteger balance;  // forward uses minus reversed uses
  TopTools_DataMapOfShapeInteger uses;
  for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge)) continue;
    const int step = edge.Orientation() == TopAbs_FORWARD ? 1 : edge.Orientation() == TopAbs_REVERSED ? -1 : 0;
    if (int* b = balance.ChangeSeek(edge)) {
      *b += step;
      ++uses.ChangeFind(edge);
    } else {
      balance.Bind(edge, step);
      uses.Bind(edge, 1);
    }
  }
  for (TopTools_DataMapOfShapeInteger::Iterator it(balance); it.More(); it.Next())
    if (uses.Find(it.Key()) == 2 && it.Value() != 0) return false;
  return true;
}

bool repair_needs_nothing(const PskBodyCache& cache) {
  if (!repair_faces_oriented_alike(cache.shape)) return false;
  if (cache.shape.ShapeType() != TopAbs_SOLID || cache.outward) return true;
  // A solid with voids: whether each inner shell faces into its void is left to the solid fix.
  TopoDS_Iterator shells(cache.shape);
  if (!shells.More()) return false;
  shells.Next();
  if (shells.More()) return false;
  // A classification that fails leaves the question to the fixes.
  return psk_guard(0, [&] {
           BRepClass3d_SolidClassifier classifier(cache.shape);
           classifier.PerformInfinitePoint(PSK_SESSION_PRECISION);
           return classifier.State() == TopAbs_OUT ? 1 : 0;
         }) == 1;
}

}  // namespace

int psk_repair_body_shells(int body) {
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return PSK_REPAIR_FAILED;
  const int type = b->body_type;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_REPAIR_FAILED;
  if (repair_needs_nothing(*cache)) return PSK_REPAIR_NOTHING_TO_DO;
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
