// Shell repair: a body's realised shape goes through OCCT's solid fix (face orientation inside
// each shell, then the solid turned outward) or, for a sheet, the shell fix. The mended shape
// replaces the body's topology; entities are followed through the fix's re-shape context.
// A quick look comes first, since the repair runs on every body a translation makes: shells
// whose faces use each shared edge once each way, in a solid of one shell that a point far
// outside finds outward, need nothing, and the fixes (many times slower on a part of some
// hundred faces) are left out. A solid with voids needs nothing either when its first shell
// faces outward and each further one faces into its void, lies inside the first and apart from
// the other voids: the solid fix, which classifies every shell against every other, would leave
// such a solid as it is.
#include "platform/pskernel/psk_body_repair.h"

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeExtend.hxx>
#include <ShapeFix_Shell.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Solid.hxx>

#include <vector>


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

// The solid bounded by `shell` alone.
TopoDS_Solid repair_solid_of(const TopoDS_Shape& shell) {
  BRep_Builder builder;
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// Where a point far away lies for the classifier's solid: OUT for shells facing outward, IN
// for a shell alone that faces into its void.
TopAbs_State repair_far_point_state(BRepClass3d_SolidClassifier* classifier) {
  classifier->PerformInfinitePoint(PSK_SESSION_PRECISION);
  return classifier->State();
}

// Whether a solid of several shells is one the solid fix leaves as it is: every shell closed,
// the first facing outward, each further one facing into its void, one of its vertices inside
// the first shell, its box apart from the other voids' boxes (so that no void can hold another,
// which the fix would make an island). The same classifications as the fix's, one per void
// against the outer shell in place of every shell against every other. Throws what the
// classifier throws.
bool repair_voids_in_place(const TopoDS_Shape& solid) {
  std::vector<TopoDS_Shape> shells;
  for (TopoDS_Iterator it(solid); it.More(); it.Next()) {
    const TopoDS_Shape& shell = it.Value();
    if (shell.ShapeType() != TopAbs_SHELL || !TopExp_Explorer(shell, TopAbs_EDGE).More() || !BRep_Tool::IsClosed(shell))
      return false;
    shells.push_back(shell);
  }
  BRepClass3d_SolidClassifier outer(repair_solid_of(shells[0]));
  if (repair_far_point_state(&outer) != TopAbs_OUT) return false;
  std::vector<Bnd_Box> void_boxes;
  for (size_t k = 1; k < shells.size(); ++k) {
    BRepClass3d_SolidClassifier cavity(repair_solid_of(shells[k]));
    if (repair_far_point_state(&cavity) != TopAbs_IN) return false;
    TopExp_Explorer vertex(shells[k], TopAbs_VERTEX);
    if (!vertex.More()) return false;
    outer.Perform(BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())), PSK_SESSION_PRECISION);
    if (outer.State() != TopAbs_IN) return false;
    Bnd_Box box;
    BRepBndLib::Add(shells[k], box);
    for (const Bnd_Box& other : void_boxes)
      if (!other.IsOut(box)) return false;
    void_boxes.push_back(box);
  }
  return true;
}

bool repair_needs_nothing(const PskBodyCache& cache) {
  if (!repair_faces_oriented_alike(cache.shape)) return false;
  if (cache.shape.ShapeType() != TopAbs_SOLID || cache.outward) return true;
  TopoDS_Iterator shells(cache.shape);
  if (!shells.More()) return false;
  shells.Next();
  // A classification that fails leaves the question to the fixes.
  if (shells.More()) return psk_guard(0, [&] { return repair_voids_in_place(cache.shape) ? 1 : 0; }) == 1;
  return psk_guard(0, [&] {
           BRepClass3d_SolidClassifier classifier(cache.shape);
           return repair_far_point_state(&classifier) == TopAbs_OUT ? 1 : 0;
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
    mended = fix.Solid();
    // Of several shells the fix builds the solid anew where it turns one, but says so only for
    // changes inside the shells: another solid handed back is a change too.
    done = fix.Status(ShapeExtend_DONE) || !mended.IsEqual(cache->shape);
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
