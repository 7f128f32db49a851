// MERGEN: redundant topology of a body removed through OCCT's unification of same-domain faces
// and edges. Merged entities keep the tag of their first piece, so attributes of that piece stay.
//
// A cheap scan comes first: neighbouring faces on one plane, cylinder or cone, and edges meeting
// end to end on one line or circle. A body without such a pair answers "nothing merged" without
// the unifier. Otherwise the unifier runs with every other edge and vertex kept, so it only
// merges what the scan found. Faces on spheres, tori and free-form surfaces stay apart: OCCT's
// face unification can run for many minutes over such patches (split fillet corners of a part
// of 350 faces), while merging them gains nothing a caller needs. So do faces on cylinders and
// cones with an edge off any plane (the half turns of a screw thread's root).
//
// The unifier runs on a copy of the body in a worker thread, within a time budget: OCCT 7.6's
// unifier has no progress or break hook, and some inputs keep it looping for good. A run that
// outlasts the budget is left to itself (it holds nothing of the session's), and MERGEN gives up
// with 157, the body unchanged. A result whose new faces do not stand for the faces they
// replace (one invalid, or another area or volume) is refused with 546, the body unchanged.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools_History.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_Curve.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/psk_face_measures.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_session.h"

namespace {

// The scan looks ten times wider than the unifier's own tests, so it never misses a pair the
// unifier would merge; a pair it lets through that the unifier refuses only costs the run.
constexpr double MERGE_SCAN_LINEAR = 10 * PSK_SESSION_PRECISION;
constexpr double MERGE_SCAN_ANGULAR = 1e-9;

// The unifier's time budget: a base and a share per face of the body. The largest bodies of the
// test models (2,000 faces) unify within a second; the budget leaves ten times that.
constexpr double MERGE_BUDGET_SECONDS = 2.0;
constexpr double MERGE_BUDGET_SECONDS_PER_FACE = 0.005;
double merge_budget_override = 0;  // psk_merge_time_budget

bool merge_same_surface(const TopoDS_Face& a, const TopoDS_Face& b) {
  BRepAdaptor_Surface sa(a, false), sb(b, false);
  if (sa.GetType() != sb.GetType()) return false;
  switch (sa.GetType()) {
    case GeomAbs_Plane: {
      const gp_Pln pa = sa.Plane(), pb = sb.Plane();
      return pa.Axis().IsParallel(pb.Axis(), MERGE_SCAN_ANGULAR) && pa.Distance(pb.Location()) < MERGE_SCAN_LINEAR;
    }
    case GeomAbs_Cylinder: {
      const gp_Cylinder ca = sa.Cylinder(), cb = sb.Cylinder();
      return std::fabs(ca.Radius() - cb.Radius()) < MERGE_SCAN_LINEAR &&
             ca.Axis().IsCoaxial(cb.Axis(), MERGE_SCAN_ANGULAR, MERGE_SCAN_LINEAR);
    }
    case GeomAbs_Cone: {
      const gp_Cone ca = sa.Cone(), cb = sb.Cone();
      return ca.Apex().Distance(cb.Apex()) < MERGE_SCAN_LINEAR &&
             ca.Axis().IsParallel(cb.Axis(), MERGE_SCAN_ANGULAR) &&
             std::fabs(std::fabs(ca.SemiAngle()) - std::fabs(cb.SemiAngle())) < MERGE_SCAN_ANGULAR;
    }
    default:
      return false;
  }
}

bool merge_same_curve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  BRepAdaptor_Curve ca(a), cb(b);
  if (ca.GetType() != cb.GetType()) return false;
  switch (ca.GetType()) {
    case GeomAbs_Line: {
      const gp_Lin la = ca.Line(), lb = cb.Line();
      return la.Direction().IsParallel(lb.Direction(), MERGE_SCAN_ANGULAR) &&
             la.Distance(lb.Location()) < MERGE_SCAN_LINEAR;
    }
    case GeomAbs_Circle: {
      const gp_Circ ra = ca.Circle(), rb = cb.Circle();
      return std::fabs(ra.Radius() - rb.Radius()) < MERGE_SCAN_LINEAR &&
             ra.Location().Distance(rb.Location()) < MERGE_SCAN_LINEAR &&
             ra.Axis().IsParallel(rb.Axis(), MERGE_SCAN_ANGULAR);
    }
    default:
      return false;
  }
}

// Whether each edge of a face lies in a plane (within the scan's width; degenerate edges
// aside). A face on a cylinder or cone bounded otherwise may be a piece of a helical strip (a
// screw thread's root split into half turns): the pieces together wind round the axis more
// than once, and OCCT 7.6's unifier, given such a chain without a seam, walks its boundary in
// the parameter plane without end.
bool merge_plane_curve_bounds(const TopoDS_Face& face) {
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge)) continue;
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    gp_XYZ normal(0, 0, 0);
    if (curve.IsNull() || !ShapeAnalysis_Curve::IsPlanar(curve, normal, MERGE_SCAN_LINEAR)) return false;
  }
  return true;
}

// Whether two faces may merge: one surface, and on a cylinder or cone both faces bounded by
// plane curves (merge_plane_curve_bounds, remembered per face in *bounds).
bool merge_face_pair(const TopoDS_Face& a, const TopoDS_Face& b, TopTools_DataMapOfShapeInteger* bounds) {
  if (!merge_same_surface(a, b)) return false;
  if (BRepAdaptor_Surface(a, false).GetType() == GeomAbs_Plane) return true;
  for (const TopoDS_Face* f : {&a, &b}) {
    if (!bounds->IsBound(*f)) bounds->Bind(*f, merge_plane_curve_bounds(*f) ? 1 : 0);
    if (bounds->Find(*f) == 0) return false;
  }
  return true;
}

// The edges between two faces that may merge (merge_face_pair; they go when the faces merge).
int merge_scan_faces(const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces, TopTools_MapOfShape* inner) {
  TopTools_DataMapOfShapeInteger bounds;
  int found = 0;
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopTools_ListOfShape& faces = edge_faces(i);
    if (faces.Extent() != 2 || faces.First().IsSame(faces.Last())) continue;
    if (!merge_face_pair(TopoDS::Face(faces.First()), TopoDS::Face(faces.Last()), &bounds)) continue;
    inner->Add(edge_faces.FindKey(i));
    ++found;
  }
  return found;
}

// The vertices where, once the inner edges are gone, two edges of one curve meet end to end.
int merge_scan_vertices(const TopoDS_Shape& shape, const TopTools_MapOfShape& inner, TopTools_MapOfShape* joints) {
  TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_VERTEX, TopAbs_EDGE, vertex_edges);
  int found = 0;
  for (int i = 1; i <= vertex_edges.Extent(); ++i) {
    TopoDS_Edge pair[2];
    int n = 0;
    for (TopTools_ListOfShape::Iterator e(vertex_edges(i)); e.More() && n <= 2; e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
      if (BRep_Tool::Degenerated(edge) || inner.Contains(edge)) continue;
      if (n < 2) pair[n] = edge;
      ++n;
    }
    if (n != 2 || pair[0].IsSame(pair[1]) || !merge_same_curve(pair[0], pair[1])) continue;
    joints->Add(vertex_edges.FindKey(i));
    ++found;
  }
  return found;
}

int count_faces_and_edges(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  return faces.Extent() + edges.Extent();
}

// One run of the unifier, shared between MERGEN and the worker that runs it: the worker owns
// the copy it works on, so that a run MERGEN leaves behind touches nothing of the session.
struct MergeRun {
  TopoDS_Shape input;
  TopTools_MapOfShape keep;  // sub-shapes of `input`
  bool unify_faces = false;
  TopoDS_Shape merged;
  Handle(BRepTools_History) history;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::chrono::steady_clock::time_point done_at;  // when the unifier ended
};

void merge_run_unifier(const std::shared_ptr<MergeRun>& run) {
  try {
    ShapeUpgrade_UnifySameDomain unify(run->input, true, run->unify_faces, false);
    unify.KeepShapes(run->keep);
    unify.Build();
    run->merged = unify.Shape();
    run->history = unify.History();
  } catch (...) {
    run->merged.Nullify();
  }
  std::lock_guard<std::mutex> hold(run->lock);
  run->done = true;
  run->done_at = std::chrono::steady_clock::now();
  run->finished.notify_all();
}

// Runs the unifier over `run` in a worker thread for at most `seconds`. True when it ended in
// time (run->merged null when it failed); false when it did not: the worker is left to run on
// alone and frees `run` when it ends. The budget counts from the worker's start to its own end,
// so that a busy machine that wakes this thread late does not turn an overrun into a success.
bool merge_unify_within(const std::shared_ptr<MergeRun>& run, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::thread worker(merge_run_unifier, run);
  bool ended = false;
  {
    std::unique_lock<std::mutex> hold(run->lock);
    ended = run->finished.wait_until(hold, deadline, [&] { return run->done; }) && run->done_at <= deadline;
  }
  if (ended)
    worker.join();
  else
    worker.detach();
  return ended;
}

int merge_body(int body) {
  PskRecord* b = psk_live(body);
  if (!b) return PSK_DEAD_TAG;
  if (b->cls != PSK_CLASS_BODY) return PSK_MERGE_NOTHING;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache || cache->corrupt) return PSK_INVALID_BODIES;
  const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces = psk_cached_edge_faces(*cache);
  TopTools_MapOfShape inner, joints;
  const int face_pairs = merge_scan_faces(edge_faces, &inner);
  const int end_to_end = merge_scan_vertices(cache->shape, inner, &joints);
  if (face_pairs == 0 && end_to_end == 0) return PSK_MERGE_NOTHING;
  // The unifier works on a copy (its own geometry too), everything the scan did not find kept.
  BRepBuilderAPI_Copy copy(cache->shape, Standard_True, Standard_False);
  auto run = std::make_shared<MergeRun>();
  run->input = copy.Shape();
  run->unify_faces = face_pairs > 0;
  for (int i = 1; i <= edge_faces.Extent(); ++i)
    if (!inner.Contains(edge_faces.FindKey(i))) run->keep.Add(copy.ModifiedShape(edge_faces.FindKey(i)));
  for (TopExp_Explorer v(cache->shape, TopAbs_VERTEX); v.More(); v.Next())
    if (!joints.Contains(v.Current())) run->keep.Add(copy.ModifiedShape(v.Current()));
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(cache->shape, TopAbs_FACE, faces);
  const double budget = merge_budget_override > 0 ? merge_budget_override
                                                  : MERGE_BUDGET_SECONDS + MERGE_BUDGET_SECONDS_PER_FACE * faces.Extent();
  if (!merge_unify_within(run, budget)) return PSK_CANT_DO;
  const TopoDS_Shape& merged = run->merged;
  if (merged.IsNull() || count_faces_and_edges(merged) == count_faces_and_edges(run->input))
    return PSK_MERGE_NOTHING;
  if (!psk_merge_result_sound(run->input, merged)) return PSK_INVALID_BODIES;
  // Entities that survive, alone or as the first piece of a merged one, keep their tags.
  const Handle(BRepTools_History)& history = run->history;
  PskKeptTags kept;
  // A record's sub-shape outside the body's shape has no copy (the copier would throw).
  TopTools_IndexedMapOfShape copied_ones;
  TopExp::MapShapes(cache->shape, copied_ones);
  for (int t : psk_body_entities(body, {PSK_CLASS_FACE, PSK_CLASS_EDGE, PSK_CLASS_VERTEX})) {
    auto it = cache->shape_of.find(t);
    if (it == cache->shape_of.end() || !copied_ones.Contains(it->second)) continue;
    const TopoDS_Shape& copied = copy.ModifiedShape(it->second);
    if (history->IsRemoved(copied)) continue;
    const TopTools_ListOfShape& images = history->Modified(copied);
    const TopoDS_Shape& image = images.IsEmpty() ? copied : images.First();
    if (images.Extent() <= 1 && !kept.IsBound(image)) kept.Bind(image, t);
  }
  psk_import_shape(merged, b->body_type, body, &kept);
  return 0;
}

// A face the check measures: its area and volume share about the check's reference point,
// each with a bound on its error, zero once the measure is exact (in closed form, or integrated
// by OCCT as the check has always measured it).
struct measured_face {
  TopoDS_Face face;
  double area = 0, volume = 0;
  double area_error = 0, volume_error = 0;
  bool area_exact = false, volume_exact = false;
};

// The face's measures about `reference`: on planes and cylinders exact, in closed form;
// elsewhere estimated (psk_face_estimate), or where that fails the area integrated and the
// volume share left unbounded. Integrating free-form faces point by point costs more than the
// rest of a translation's merging and repair together, and the estimates mostly settle the
// verdict alone.
measured_face measure_face(const TopoDS_Shape& shape, const gp_Pnt& reference) {
  measured_face measured;
  measured.face = TopoDS::Face(shape);
  if (psk_face_measures(measured.face, reference, &measured.area, &measured.volume)) {
    measured.area_exact = measured.volume_exact = true;
    return measured;
  }
  PskFaceEstimate estimate;
  if (psk_face_estimate(measured.face, reference, &estimate)) {
    measured.area = estimate.area;
    measured.area_error = estimate.area_error;
    measured.volume = estimate.volume;
    measured.volume_error = estimate.volume_error;
    return measured;
  }
  measured.area = psk_face_area_integral(measured.face, reference);
  measured.area_exact = true;
  measured.volume_error = HUGE_VAL;
  return measured;
}

// The faces' measures not yet exact integrated now: the areas, and with `volumes` the
// volume shares too.
void measure_exactly(std::vector<measured_face>* faces, const gp_Pnt& reference, bool volumes) {
  for (measured_face& f : *faces) {
    if (!f.area_exact) {
      f.area = psk_face_area_integral(f.face, reference);
      f.area_error = 0;
      f.area_exact = true;
    }
    if (volumes && !f.volume_exact) {
      f.volume = psk_face_volume_integral(f.face, reference);
      f.volume_error = 0;
      f.volume_exact = true;
    }
  }
}

// The check's measures of a unified result: the faces made, those removed, and those rebuilt
// unchanged (merge_face_unchanged; their areas count on both sides, their volume shares cancel).
struct merge_measures {
  std::vector<measured_face> made, removed, unchanged;
  double reach = 0;  // of the faces from the reference point
};

// The share of the larger area by which the areas (and, times the reach, the volume shares)
// of the faces made and removed may differ.
constexpr double MERGE_MEASURE_SHARE = 1e-4;
// How many times its error bound an estimate's gap from the limit must be to decide alone.
constexpr double MERGE_ESTIMATE_MARGIN = 4;

enum merge_verdict { MERGE_REFUSED, MERGE_SOUND, MERGE_OPEN };

// Compares `gap`, known within `gap_error`, with `limit`, known within `limit_error`. With
// no errors the verdict is exact; otherwise it is left open unless the gap lies far enough
// from the limit for the errors (each MERGE_ESTIMATE_MARGIN times over) not to tell.
merge_verdict compare_gap(double gap, double gap_error, double limit, double limit_error) {
  const double spread = MERGE_ESTIMATE_MARGIN * (gap_error + limit_error);
  if (gap - spread > limit) return MERGE_REFUSED;
  if (gap + spread <= limit) return MERGE_SOUND;
  return MERGE_OPEN;
}

// The verdict on the measures as far as they are known: refused when the areas differ by
// more than MERGE_MEASURE_SHARE of the larger, or the volume shares by more than that times
// the reach; open when the estimates' errors do not tell.
merge_verdict merge_measures_verdict(const merge_measures& m) {
  double area_unchanged = 0, unchanged_error = 0;
  for (const measured_face& f : m.unchanged) {
    area_unchanged += f.area;
    unchanged_error += f.area_error;
  }
  double area_made = area_unchanged, area_removed = area_unchanged, made_error = 0, removed_error = 0;
  double volume_made = 0, volume_removed = 0, volume_error = 0;
  for (const measured_face& f : m.made) {
    area_made += f.area;
    made_error += f.area_error;
    volume_made += f.volume;
    volume_error += f.volume_error;
  }
  for (const measured_face& f : m.removed) {
    area_removed += f.area;
    removed_error += f.area_error;
    volume_removed += f.volume;
    volume_error += f.volume_error;
  }
  const double area_scale = std::max(area_removed, area_made);
  const double scale_error = unchanged_error + std::max(made_error, removed_error);
  const merge_verdict areas = compare_gap(std::fabs(area_made - area_removed), made_error + removed_error,
                                          MERGE_MEASURE_SHARE * area_scale, MERGE_MEASURE_SHARE * scale_error);
  if (areas != MERGE_SOUND) return areas;
  return compare_gap(std::fabs(volume_made - volume_removed), volume_error,
                     MERGE_MEASURE_SHARE * area_scale * m.reach, MERGE_MEASURE_SHARE * scale_error * m.reach);
}

// One piece of a face's boundary in its surface's parameter plane: the curve an edge runs there,
// its range, and the way the face runs the edge (orientations composed through its wires).
struct boundary_piece {
  Handle(Geom2d_Curve) curve;
  double first = 0, last = 0;
  TopAbs_Orientation orientation = TopAbs_FORWARD;
};

// The pieces of the face's boundary; false when an edge has no curve on the face's surface.
bool face_boundary(const TopoDS_Face& face, std::vector<boundary_piece>* pieces) {
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    boundary_piece piece;
    piece.curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, piece.first, piece.last);
    if (piece.curve.IsNull()) return false;
    piece.orientation = e.Current().Orientation();
    pieces->push_back(piece);
  }
  return true;
}

// Whether the unifier rebuilt `removed` as `made` without changing the region it covers: one
// surface placed alike, one orientation, and boundaries of the same pieces (the same curves in
// the parameter plane, over the same ranges, run the same ways; the edges may be new). The
// face measures integrate over that region alone, so both faces have one area and one volume
// share. A face with the old perimeter but a new curve (a joined edge) may cover another region.
bool merge_face_unchanged(const TopoDS_Face& made, const TopoDS_Face& removed) {
  if (made.Orientation() != removed.Orientation()) return false;
  TopLoc_Location made_location, removed_location;
  if (BRep_Tool::Surface(made, made_location) != BRep_Tool::Surface(removed, removed_location) ||
      !made_location.IsEqual(removed_location))
    return false;
  std::vector<boundary_piece> made_pieces, removed_pieces;
  if (!face_boundary(made, &made_pieces) || !face_boundary(removed, &removed_pieces)) return false;
  if (made_pieces.size() != removed_pieces.size()) return false;
  for (const boundary_piece& piece : made_pieces) {
    auto match = std::find_if(removed_pieces.begin(), removed_pieces.end(), [&](const boundary_piece& other) {
      return other.curve == piece.curve && other.first == piece.first && other.last == piece.last &&
             other.orientation == piece.orientation;
    });
    if (match == removed_pieces.end()) return false;
    match->curve.Nullify();
  }
  return true;
}

}  // namespace

// The faces the unifier made stand for the faces it removed: each is valid, and together they
// cover the same area and bound the same volume (each face's share of the divergence integral).
// OCCT's unifier can rebuild a sphere face with holes as the whole sphere, every face valid and
// the solid spoiled; the measures catch that. A made face that is a removed one rebuilt
// unchanged (merge_face_unchanged) is measured once: its area counts on both sides and its
// volume shares cancel. The unifier rebuilds every face of a body whose edges it joins, many
// with the very curves they had, and measuring free-form faces costs most of the check: their
// measures are estimated with error bounds first, and integrated by OCCT only where the bounds
// leave the verdict open.
bool psk_merge_result_sound(const TopoDS_Shape& before, const TopoDS_Shape& after) {
  TopTools_IndexedMapOfShape old_faces, new_faces;
  TopExp::MapShapes(before, TopAbs_FACE, old_faces);
  TopExp::MapShapes(after, TopAbs_FACE, new_faces);
  // Every face's volume share is taken about one point, the middle of the body's box, so that
  // the shares of the faces the unifier joined add up to the share of the face it made.
  Bnd_Box box;
  BRepBndLib::Add(before, box);
  if (box.IsVoid()) return true;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const gp_Pnt middle(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * (z0 + z1));
  // A face's volume share is at most a third of its area times its reach from that point.
  const double reach = 0.5 * std::sqrt(box.SquareExtent());
  for (int i = 1; i <= new_faces.Extent(); ++i)
    if (!old_faces.Contains(new_faces(i)) && !BRepCheck_Analyzer(new_faces(i)).IsValid()) return false;
  std::vector<TopoDS_Face> made_faces, removed_faces;
  for (int i = 1; i <= new_faces.Extent(); ++i)
    if (!old_faces.Contains(new_faces(i))) made_faces.push_back(TopoDS::Face(new_faces(i)));
  for (int i = 1; i <= old_faces.Extent(); ++i)
    if (!new_faces.Contains(old_faces(i))) removed_faces.push_back(TopoDS::Face(old_faces(i)));
  merge_measures measures;
  measures.reach = reach;
  std::vector<bool> paired(removed_faces.size(), false);
  // The removed faces by their surface (the face's own, not a copy placed by its location).
  TopLoc_Location location;
  auto surface_of = [&](const TopoDS_Face& face) { return BRep_Tool::Surface(face, location).get(); };
  std::unordered_multimap<const Geom_Surface*, size_t> removed_on;
  for (size_t k = 0; k < removed_faces.size(); ++k) removed_on.emplace(surface_of(removed_faces[k]), k);
  for (const TopoDS_Face& face : made_faces) {
    auto candidates = removed_on.equal_range(surface_of(face));
    auto same = std::find_if(candidates.first, candidates.second, [&](const auto& candidate) {
      return !paired[candidate.second] && merge_face_unchanged(face, removed_faces[candidate.second]);
    });
    if (same != candidates.second) {
      paired[same->second] = true;
      measures.unchanged.push_back(measure_face(removed_faces[same->second], middle));
    } else {
      measures.made.push_back(measure_face(face, middle));
    }
  }
  for (size_t k = 0; k < removed_faces.size(); ++k)
    if (!paired[k]) measures.removed.push_back(measure_face(removed_faces[k], middle));
  // The estimates first; where they leave the verdict open, the areas integrated, and where
  // those do not refuse the result, the volume shares too.
  merge_verdict verdict = merge_measures_verdict(measures);
  for (bool volumes : {false, true}) {
    if (verdict != MERGE_OPEN) break;
    for (std::vector<measured_face>* faces : {&measures.made, &measures.removed, &measures.unchanged})
      measure_exactly(faces, middle, volumes && faces != &measures.unchanged);
    verdict = merge_measures_verdict(measures);
  }
  return verdict == MERGE_SOUND;
}

void psk_merge_time_budget(double seconds) { merge_budget_override = seconds > 0 ? seconds : 0; }

void MERGEN(const int* entity, int* ifail) {
  const PskFaultRule* rule = psk_begin("MERGEN");
  int code = psk_injected(rule) ? rule->ifail : psk_guard(PSK_INVALID_BODIES, [&] { return merge_body(*entity); });
  *ifail = psk_finish(rule, code);
  PSK_LOG("MERGEN", std::to_string(*entity), *ifail);
}
