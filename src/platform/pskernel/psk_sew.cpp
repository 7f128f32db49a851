// Sewing of sheet bodies (PK_BODY_sew_bodies, CRSOFA): the faces of all bodies go into one
// BRepBuilderAPI_Sewing; each shell of the result becomes a body (a solid when closed). Input
// faces keep their tags through the sewing's history; a sewn edge or vertex takes the tag of the
// first of its inputs; a sewn body takes the tag of the first input body of its group.
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_sew.h"

#include <algorithm>
#include <cmath>

// The cached shape's own orientation is replaced, not combined, with the one the face record's
// sense asks for. A dead tag, or a face the cache doesn't hold, gives a null shape, which
// sew_bodies takes as a reason to refuse the sewing.
TopoDS_Shape psk_oriented_face(const PskBodyCache& cache, int face) {
  auto it = cache.shape_of.find(face);
  PskRecord* r = psk_live(face);
  if (it == cache.shape_of.end() || !r) return TopoDS_Shape();
  return it->second.Oriented(r->sense ? TopAbs_FORWARD : TopAbs_REVERSED);
}

// Does nothing when the body has no cached realisation or its cached shape is not a solid. The
// mark sits on the cache entry, so it has to be set after the import that produces the realisation
// it describes.
void psk_mark_outward(int body) {
  auto it = psk_session().caches.find(body);
  if (it != psk_session().caches.end() && it->second.shape.ShapeType() == TopAbs_SOLID) it->second.outward = true;
}

int psk_volume_sign(const TopoDS_Shape& solid) {
  try {
    GProp_GProps props;
    // The last argument restricts the integration to closed shells, so an open shell inside the
    // solid adds nothing to the volume.
    BRepGProp::VolumeProperties(solid, props, Standard_True);
    const double volume = props.Mass();
    Bnd_Box box;
    // The box spans the vertices only, which is cheap but can be smaller than the solid. If all
    // vertices coincide, the extent is 0 and the answer is 0, undecided.
    for (TopExp_Explorer v(solid, TopAbs_VERTEX); v.More(); v.Next()) box.Add(BRep_Tool::Pnt(TopoDS::Vertex(v.Current())));
    const double extent = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
    // The limit scales with the cube of the extent, so it doesn't depend on the size of the model:
    // with an extent of 0.1 the volume must exceed 1e-8 in magnitude. The comparisons are written
    // negated so that a NaN also ends in 0.
    if (!std::isfinite(volume) || !(extent > 0) || !(std::fabs(volume) > 1e-5 * extent * extent * extent)) return 0;
    return volume > 0 ? 1 : -1;
  } catch (...) {
    return 0;
  }
}

namespace {

struct SewInput {
  int body;
  int face;
  TopoDS_Shape shape;
};

// Orients a closed solid outward (see psk_volume_sign); false when that cannot be told.
bool orient_outward(TopoDS_Solid* solid) {
  const int sign = psk_volume_sign(*solid);
  // Too thin or not measurable: the slower OCCT classification decides, and its success becomes
  // the answer.
  if (sign == 0) return BRepLib::OrientClosedSolid(*solid);
  if (sign < 0) {
    BRep_Builder b;
    TopoDS_Solid turned;
    b.MakeSolid(turned);
    // The shells are reversed inside a new solid, so the solid itself keeps a forward orientation
    // and only its content is turned.
    for (TopoDS_Iterator it(*solid); it.More(); it.Next()) b.Add(turned, it.Value().Reversed());
    *solid = turned;
  }
  return true;
}

// A closed shell becomes a solid oriented outward; anything else stays a sheet.
// *outward tells whether the orientation was settled (the classification succeeded).
TopoDS_Shape close_shell(const TopoDS_Shell& shell, int* type, bool* outward) {
  *type = PSK_BODY_SHEET;
  *outward = false;
  // This and the next early return leave the type as sheet and *outward false. Past them the
  // result is a solid even if its orientation could not be settled.
  if (!BRep_Tool::IsClosed(shell)) return shell;
  BRepBuilderAPI_MakeSolid make(shell);
  if (!make.IsDone()) return shell;
  TopoDS_Solid solid = make.Solid();
  *outward = orient_outward(&solid);
  *type = PSK_BODY_SOLID;
  return solid;
}

// The parts of a shell whose faces are connected through shared edges, faces as used in it.
std::vector<TopoDS_Shell> connected_parts(const TopoDS_Shell& shell) {
  std::vector<TopoDS_Shape> faces;
  for (TopoDS_Iterator it(shell); it.More(); it.Next()) faces.push_back(it.Value());
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shell, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  // The map compares shapes without regard to orientation and counts from 1, so face i of the
  // vector has index i + 1. This holds as long as no face occurs twice in the shell.
  TopTools_IndexedMapOfShape index;
  for (const TopoDS_Shape& f : faces) index.Add(f);
  std::vector<int> part(faces.size(), -1);
  int n_parts = 0;
  // Flood fill over shared edges. With four faces where 0 touches 1 and 2 touches 3, the first
  // start marks 0 and 1 as part 0, start 1 is skipped, start 2 marks 2 and 3 as part 1, and
  // n_parts ends at 2.
  for (size_t start = 0; start < faces.size(); ++start) {
    if (part[start] >= 0) continue;
    std::vector<size_t> stack{start};
    part[start] = n_parts;
    while (!stack.empty()) {
      size_t f = stack.back();
      stack.pop_back();
      for (TopExp_Explorer e(faces[f], TopAbs_EDGE); e.More(); e.Next()) {
        const TopTools_ListOfShape* nb = edge_faces.Seek(e.Current());
        if (!nb) continue;
        for (TopTools_ListOfShape::Iterator n(*nb); n.More(); n.Next()) {
          int k = index.FindIndex(n.Value()) - 1;
          if (k >= 0 && part[static_cast<size_t>(k)] < 0) {
            // Marked when pushed, not when popped, so that a face reached over several edges is
            // stacked only once.
            part[static_cast<size_t>(k)] = n_parts;
            stack.push_back(static_cast<size_t>(k));
          }
        }
      }
    }
    ++n_parts;
  }
  if (n_parts <= 1) return {shell};
  std::vector<TopoDS_Shell> out(static_cast<size_t>(n_parts));
  for (TopoDS_Shell& s : out) BRep_Builder().MakeShell(s);
  for (size_t f = 0; f < faces.size(); ++f) BRep_Builder().Add(out[static_cast<size_t>(part[f])], faces[f]);
  // A shell filled face by face has no closed flag yet; it is worked out from the edges of the
  // part.
  for (TopoDS_Shell& s : out) s.Closed(BRep_Tool::IsClosed(s));
  return out;
}

// Every refusal comes before the first import or deletion, so a non-zero code returned here leaves
// the bodies' records in place.
int sew_bodies(const std::vector<int>& bodies, double tolerance, PskSewResult* out) {
  BRepBuilderAPI_Sewing sewing(tolerance);
  std::vector<SewInput> inputs;
  std::map<int, int> faces_per_body;
  for (int b : bodies) {
    PskRecord* br = psk_live(b);
    if (!br || br->cls != PSK_CLASS_BODY) return PSK_BODIES_DONT_KNIT;
    const PskBodyCache* cache = psk_realise(b);
    if (!cache) return PSK_BODIES_DONT_KNIT;
    for (int f : psk_body_entities(b, PSK_CLASS_FACE)) {
      TopoDS_Shape s = psk_oriented_face(*cache, f);
      if (s.IsNull()) return PSK_BODIES_DONT_KNIT;
      inputs.push_back({b, f, s});
      ++faces_per_body[b];
      sewing.Add(s);
    }
  }
  sewing.Perform();
  TopoDS_Shape sewn = sewing.SewedShape();
  if (sewn.IsNull()) return PSK_BODIES_DONT_KNIT;

  // Groups: the shells of the result, then each lone face on its own.
  std::vector<TopoDS_Shell> groups;
  std::vector<TopTools_IndexedMapOfShape> group_faces;
  TopTools_IndexedMapOfShape in_shells;
  for (TopExp_Explorer x(sewn, TopAbs_SHELL); x.More(); x.Next()) {
    // Sewing may leave faces that share no edge in one shell: each connected part is a group.
    for (const TopoDS_Shell& part : connected_parts(TopoDS::Shell(x.Current()))) {
      groups.push_back(part);
      group_faces.emplace_back();
      TopExp::MapShapes(part, TopAbs_FACE, group_faces.back());
    }
    // The faces of the whole shell are noted, so the next loop picks up only faces outside any
    // shell.
    TopExp::MapShapes(x.Current(), TopAbs_FACE, in_shells);
  }
  for (TopExp_Explorer x(sewn, TopAbs_FACE); x.More(); x.Next()) {
    if (in_shells.Contains(x.Current())) continue;
    TopoDS_Shell shell;
    BRep_Builder().MakeShell(shell);
    BRep_Builder().Add(shell, x.Current());
    groups.push_back(shell);
    group_faces.emplace_back();
    group_faces.back().Add(x.Current());
  }
  // Follows an added face through the sewing's history; an unmodified face is its own image.
  auto image = [&](const TopoDS_Shape& s) { return sewing.IsModified(s) ? sewing.Modified(s) : s; };
  std::vector<std::vector<int>> group_bodies(groups.size());
  std::vector<std::vector<SewInput>> group_inputs(groups.size());
  for (const SewInput& in : inputs) {
    TopoDS_Shape img = image(in.shape);
    for (size_t g = 0; g < groups.size(); ++g) {
      if (!group_faces[g].Contains(img)) continue;
      // Bodies are listed in input order, which decides whose tag survives: if 20 and 30 out of
      // {10, 20, 30} join, the group is {20, 30}, the result is body 20, and 30 is deleted.
      if (std::find(group_bodies[g].begin(), group_bodies[g].end(), in.body) == group_bodies[g].end())
        group_bodies[g].push_back(in.body);
      group_inputs[g].push_back(in);
      break;
    }
  }
  std::set<int> unsewn_bodies;
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<int>& gb = group_bodies[g];
    if (gb.empty()) continue;
    // A lone one-face body that met nothing stays exactly as it was.
    if (gb.size() == 1 && group_faces[g].Extent() == 1 && faces_per_body[gb[0]] == 1) {
      unsewn_bodies.insert(gb[0]);
      continue;
    }
    PskKeptTags kept;
    for (const SewInput& in : group_inputs[g]) kept.Bind(image(in.shape), in.face);
    for (int b : gb) {
      const PskBodyCache* cache = psk_realise(b);
      for (int t : psk_body_entities(b, {PSK_CLASS_EDGE, PSK_CLASS_VERTEX})) {
        auto it = cache->shape_of.find(t);
        if (it == cache->shape_of.end()) continue;
        // Edges and vertices were not added to the sewing themselves, only as parts of faces, so
        // their images come from the sub-shape history.
        TopoDS_Shape img = sewing.IsModifiedSubShape(it->second) ? sewing.ModifiedSubShape(it->second) : it->second;
        // When several inputs merge into one edge or vertex, the first one bound keeps its tag.
        if (!kept.IsBound(img)) kept.Bind(img, t);
      }
    }
    int type = PSK_BODY_SHEET;
    bool outward = false;
    TopoDS_Shape shape = close_shell(groups[g], &type, &outward);
    // The other bodies' records, found before the import takes their kept faces over.
    std::vector<std::vector<int>> members;
    for (size_t k = 1; k < gb.size(); ++k) members.push_back(psk_body_members(gb[k], true));
    psk_import_shape(shape, type, gb[0], &kept);
    // Only after the import, since the mark belongs to the realisation of the new shape.
    if (outward) psk_mark_outward(gb[0]);
    // members starts at the second body of the group, hence k - 1; gb[0] lives on as the sewn
    // body.
    for (size_t k = 1; k < gb.size(); ++k) psk_delete_body_members(gb[k], members[k - 1]);
    out->sewn.push_back(gb[0]);
  }
  for (int b : bodies)
    if (unsewn_bodies.count(b)) out->unsewn.push_back(b);
  // Edges shared by more than two faces are reported as a problem, but the sewing still counts as
  // done. They are looked up in the sewn bodies' new realisations, and an edge without a tag there
  // is left out of the list.
  if (sewing.NbMultipleEdges() > 0) {
    std::vector<int> edges;
    for (int i = 1; i <= sewing.NbMultipleEdges(); ++i)
      for (int b : out->sewn)
        if (const PskBodyCache* cache = psk_realise(b))
          if (const int* t = cache->tag_of.Seek(sewing.MultipleEdge(i))) edges.push_back(*t);
    out->problems.push_back({PSK_SEW_PROBLEM_MULTIPLE_EDGES, edges});
  }
  return 0;
}

}  // namespace

int psk_sew(const std::vector<int>& bodies, double tolerance, PskSewResult* out) {
  *out = PskSewResult();
  int code = psk_guard(PSK_BODIES_DONT_KNIT, [&] { return sew_bodies(bodies, tolerance, out); });
  // Drops whatever was filled in before the failure, so a caller never sees a partial result.
  if (code != 0) *out = PskSewResult();
  return code;
}

// Unlike psk_sew, this passes no kept tags to the import and deletes nothing, so the source bodies
// keep their faces and the new solid gets records of its own. *body stays 0 on each refusal.
int psk_solid_from_faces(const std::vector<int>& faces, double tolerance, int* body) {
  *body = 0;
  return psk_guard(PSK_BODIES_DONT_KNIT, [&] {
    BRepBuilderAPI_Sewing sewing(tolerance);
    for (int f : faces) {
      PskRecord* r = psk_live(f);
      if (!r || r->cls != PSK_CLASS_FACE) return PSK_DEAD_TAG;
      const PskBodyCache* cache = psk_realise(r->body);
      if (!cache) return PSK_BODIES_DONT_KNIT;
      sewing.Add(psk_oriented_face(*cache, f));
    }
    sewing.Perform();
    TopoDS_Shape sewn = sewing.SewedShape();
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer x(sewn, TopAbs_SHELL); x.More(); x.Next()) shells.push_back(TopoDS::Shell(x.Current()));
    // Faces that met nothing form no shell, so a single open face ends here with a count of 0, as
    // do faces that fall into two separate shells.
    if (shells.size() != 1) return PSK_BODIES_DONT_KNIT;
    int type = PSK_BODY_SHEET;
    bool outward = false;
    TopoDS_Shape solid = close_shell(shells[0], &type, &outward);
    if (type != PSK_BODY_SOLID) return PSK_BODIES_DONT_KNIT;
    *body = psk_import_shape(solid, PSK_BODY_SOLID);
    if (outward) psk_mark_outward(*body);
    return 0;
  });
}
