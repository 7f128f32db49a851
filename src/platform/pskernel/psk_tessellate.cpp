// Per-face tessellation for the JT side: of a body (BRepMesh on the realised shape, with the
// face's colour and translucency attributes) and of faces given as trimmed B-spline data (an
// exact B-rep outside the kernel). Triangles are wound outward (swapped on faces used
// reversed), normals evaluated on the surface at each node's uv.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLProp_SLProps.hxx>
#include <GeomProjLib.hxx>
#include <Precision.hxx>
#include <ShapeFix_Edge.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Vec2d.hxx>

#include "platform/pskernel/psk_bspline.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_same_parameter.h"
#include "platform/pskernel/psk_trimmed_face.h"

// Smallest chord the default meshing parameters give (kernel units).
static constexpr double MIN_DEFAULT_CHORD = 1e-6;
// Sine of the angle between the first derivatives, and ratio of their lengths, below which a
// node's surface normal is not taken from them (a pole).
static constexpr double MIN_NORMAL_SINE = 1e-6;
// Share of the way to the middle of the parameter box that a normal at a pole is taken from.
static constexpr double POLE_STEP = 1e-4;
// Edge tolerance of faces built from trimmed B-spline data (kernel units): 10 um, the coarsest
// accuracy at which a B-rep writer makes a face's uv curves. Curves closer than that to a point
// are degenerate edges; gaps up to ten times it are closed by the vertices.
static constexpr double TRIMMED_FACE_TOLERANCE = 1e-5;
// The least tolerance a built face's edges and vertices are lowered to: half the smallest
// default chord, so that the mesher (which meshes no finer than twice a face's tolerance) can
// meet any default chord, while faces are not meshed finer near a cone's apex or a pole than
// the mesher's own steps hold outward.
static constexpr double TIGHTENED_FACE_TOLERANCE = 0.5 * MIN_DEFAULT_CHORD;
// Faces given as trimmed B-spline data whose box diagonal (of their surfaces' poles) is below
// this, in kernel units (10 mm), are built and meshed in units SMALL_PART_WORK_SCALE times
// smaller (millimetres), the units OCCT's fixed confusion distance (1e-7) is made for: in metres
// it is a tenth of a micrometre, near the finest features of such a part, and the mesher lost
// the stretch of face between two curves 0.6 um apart (a board LED's window beside a notch).
// Tolerances and chords go into those units with the geometry; the mesh comes back in kernel
// units.
static constexpr double SMALL_PART_DIAGONAL = 1e-2;
static constexpr double SMALL_PART_WORK_SCALE = 1000.0;

double psk_default_chord(double diagonal, double relative) {
  return std::max(diagonal * relative, MIN_DEFAULT_CHORD);
}

static int attdef_named(const char* name) { return psk_find_attdef(name); }

static const PskRecord* attribute_of(const PskRecord& owner, int attdef) {
  for (int a : owner.more().attribs)
    if (const PskRecord* r = psk_live(a); r && r->attdef == attdef) return r;
  return nullptr;
}

// The surface's unit normal at uv; false where it has none. Where a side of the surface meets
// in one point (a pole) the first derivatives give none, whatever higher derivatives the
// evaluator falls back on: there the normal is the limit taken from a point a hair's breadth
// towards the middle of the parameter box.
static bool surface_normal_at(const Handle(Geom_Surface)& surface, const gp_Pnt2d& uv, gp_Dir* normal) {
  auto defined_at = [&](double u, double v) {
    GeomLProp_SLProps props(surface, u, v, 1, PSK_SESSION_PRECISION);
    const gp_Vec& du = props.D1U();
    const gp_Vec& dv = props.D1V();
    const double shorter = std::min(du.Magnitude(), dv.Magnitude()), longer = std::max(du.Magnitude(), dv.Magnitude());
    if (!(shorter > MIN_NORMAL_SINE * longer) || !(du.CrossMagnitude(dv) > MIN_NORMAL_SINE * shorter * longer) ||
        !props.IsNormalDefined())
      return false;
    *normal = props.Normal();
    return true;
  };
  if (defined_at(uv.X(), uv.Y())) return true;
  double u0, u1, v0, v1;
  surface->Bounds(u0, u1, v0, v1);
  if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) || Precision::IsInfinite(v1))
    return false;
  return defined_at(uv.X() + POLE_STEP * ((u0 + u1) / 2 - uv.X()), uv.Y() + POLE_STEP * ((v0 + v1) / 2 - uv.Y()));
}

// Meshes one face, its positions multiplied by `to_kernel` into kernel units; false when OCCT
// left it without a triangulation.
static bool mesh_face(const TopoDS_Face& face, double to_kernel, PskFaceMesh* out) {
  TopLoc_Location loc;
  Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, loc);
  if (tri.IsNull() || tri->NbTriangles() == 0) return false;
  bool reversed = face.Orientation() == TopAbs_REVERSED;
  const gp_Trsf& trsf = loc.Transformation();
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  const int n = tri->NbNodes();
  if (!tri->HasNormals()) tri->ComputeNormals();
  for (int i = 1; i <= n; ++i) {
    gp_Pnt p = tri->Node(i).Transformed(trsf);
    out->positions.insert(out->positions.end(), {p.X() * to_kernel, p.Y() * to_kernel, p.Z() * to_kernel});
    gp_Dir normal;
    bool have = false;
    if (tri->HasUVNodes() && !surface.IsNull()) {
      have = surface_normal_at(surface, tri->UVNode(i), &normal);
      // The surface's own normal; the location moves it with the face.
      if (have) normal.Transform(trsf);
    }
    if (!have) {
      // At singular points (a sphere's poles) the mesh's averaged normal stands in.
      // ComputeNormals follows the triangles' winding as stored, which is the face's FORWARD sense.
      normal = gp_Dir(tri->Normal(i)).Transformed(trsf);
      if (reversed) normal.Reverse();
    } else if (reversed) {
      normal.Reverse();
    }
    out->normals.insert(out->normals.end(), {normal.X(), normal.Y(), normal.Z()});
  }
  for (int t = 1; t <= tri->NbTriangles(); ++t) {
    int a, b, c;
    tri->Triangle(t).Get(a, b, c);
    if (reversed) std::swap(b, c);
    out->triangles.insert(out->triangles.end(), {a - 1, b - 1, c - 1});
  }
  return true;
}

// The chord of the parameters for a shape whose lengths are in units `work` times smaller than
// kernel units, in those units: the given chord, or else the default one of the shape's box.
static double chord_for(const TopoDS_Shape& shape, const PskMeshParameters& parameters, double work) {
  const double chord = parameters.chord * work;
  if (chord > 0.0) return chord;
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  return work * psk_default_chord(box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent()) / work,
                                  parameters.relative_chord);
}

// Meshes a shape with the parameters (chord from its box when none is given), its lengths in
// units `work` times smaller than kernel units; the chord it used.
static double mesh_shape(const TopoDS_Shape& shape, const PskMeshParameters& parameters, double work = 1.0) {
  const double chord = chord_for(shape, parameters, work);
  BRepMesh_IncrementalMesh mesher(shape, chord, Standard_False, parameters.angle, Standard_False);
  return chord;
}

TopoDS_Face psk_face_with_projected_pcurves(const TopoDS_Face& face) {
  TopoDS_Face copy = TopoDS::Face(BRepBuilderAPI_Copy(face, Standard_True, Standard_False).Shape());
  BRep_Builder b;
  for (TopExp_Explorer e(copy, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    // A seam has two uv curves and a degenerate edge no 3-D curve to project: left alone.
    if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, copy)) return TopoDS_Face();
    b.UpdateEdge(edge, Handle(Geom2d_Curve)(), copy, BRep_Tool::Tolerance(edge));
  }
  ShapeFix_Edge fix;
  for (TopExp_Explorer e(copy, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    fix.FixAddPCurve(edge, copy, Standard_False);
    double t0 = 0.0, t1 = 0.0;
    if (BRep_Tool::CurveOnSurface(edge, copy, t0, t1).IsNull()) return TopoDS_Face();
  }
  return copy;
}

// Meshes one face of a meshed shape into *out, oriented as `orientation` says. A face the
// mesher left bare is meshed once more alone, its uv curves projected afresh from its edges:
// on a sliver with a nearly degenerate corner the face fixer's uv curves may end on either
// side of the corner and cross, which the mesher refuses. False when neither gives triangles.
static bool mesh_face_or_again(const TopoDS_Face& face, TopAbs_Orientation orientation, double chord,
                               const PskMeshParameters& parameters, double to_kernel, PskFaceMesh* out) {
  if (mesh_face(TopoDS::Face(face.Oriented(orientation)), to_kernel, out)) return true;
  TopoDS_Face again = psk_face_with_projected_pcurves(TopoDS::Face(face.Oriented(TopAbs_FORWARD)));
  if (again.IsNull()) return false;
  BRepMesh_IncrementalMesh mesher(again, chord, Standard_False, parameters.angle, Standard_False);
  return mesh_face(TopoDS::Face(again.Oriented(orientation)), to_kernel, out);
}

int psk_tessellate_body(int body, const PskMeshParameters& parameters, std::vector<PskFaceMesh>* faces,
                        std::vector<int>* failed_faces) {
  faces->clear();
  if (failed_faces) failed_faces->clear();
  PskRecord* b = psk_live(body);
  if (!b || b->cls != PSK_CLASS_BODY) return -1;
  const PskBodyCache* cache = psk_realise(body);
  if (!cache) return -1;
  int colour_def = attdef_named("SDL/TYSA_COLOUR");
  int translucency_def = attdef_named("SDL/TYSA_TRANSLUCENCY");
  bool ok = psk_guard(0, [&] {
    // A fresh mesh each time, so the parameters asked for are the ones used. A small body is
    // meshed as a copy in millimetres (SMALL_PART_DIAGONAL).
    Bnd_Box box;
    BRepBndLib::Add(cache->shape, box);
    const double work =
        !box.IsVoid() && std::sqrt(box.SquareExtent()) < SMALL_PART_DIAGONAL ? SMALL_PART_WORK_SCALE : 1.0;
    std::unique_ptr<BRepBuilderAPI_Transform> copy;
    if (work != 1.0) {
      gp_Trsf to_work;
      to_work.SetScale(gp::Origin(), work);
      copy = std::make_unique<BRepBuilderAPI_Transform>(cache->shape, to_work, Standard_True);
    } else {
      BRepTools::Clean(cache->shape);
    }
    const double chord = mesh_shape(copy ? copy->Shape() : cache->shape, parameters, work);
    for (int f : psk_body_entities(body, PSK_CLASS_FACE)) {
      auto it = cache->shape_of.find(f);
      const PskRecord& fr = *psk_live(f);
      PskFaceMesh mesh;
      mesh.face = f;
      if (it == cache->shape_of.end() ||
          !mesh_face_or_again(TopoDS::Face(copy ? copy->ModifiedShape(it->second) : it->second),
                              fr.sense ? TopAbs_FORWARD : TopAbs_REVERSED, chord, parameters, 1.0 / work, &mesh)) {
        if (failed_faces) failed_faces->push_back(f);
        continue;
      }
      if (const PskRecord* c = attribute_of(fr, colour_def); c && c->more().reals.size() >= 3) {
        mesh.has_colour = true;
        std::copy(c->more().reals.begin(), c->more().reals.begin() + 3, mesh.colour);
      }
      if (const PskRecord* t = attribute_of(fr, translucency_def); t && !t->more().reals.empty()) {
        mesh.has_translucency = true;
        mesh.translucency = t->more().reals[0];
      }
      faces->push_back(std::move(mesh));
    }
    return 1;
  });
  return ok ? 0 : -1;
}

// ---- faces given as trimmed B-spline data -------------------------------------------------

namespace {

// Poles with their first three values (x, y, z or their weighted forms) multiplied by `scale`.
std::vector<double> scaled_poles(const PskNurbs& n, double scale) {
  std::vector<double> p = n.poles;
  if (n.dimension >= 3)
    for (size_t i = 0; i + n.dimension <= p.size(); i += n.dimension)
      for (int c = 0; c < 3; ++c) p[i + c] *= scale;
  return p;
}

// Whether the arrays hold what the degrees and counts promise (directions 0..dirs-1).
bool sized(const PskNurbs& n, int dirs) {
  size_t poles = 1;
  for (int d = 0; d < dirs; ++d) {
    if (n.degree[d] < 1 || n.n_poles[d] <= n.degree[d]) return false;
    if (n.knots[d].size() != static_cast<size_t>(n.n_poles[d] + n.degree[d] + 1)) return false;
    poles *= static_cast<size_t>(n.n_poles[d]);
  }
  return n.dimension > 0 && n.poles.size() == poles * n.dimension;
}

Handle(Geom_Surface) surface_of(const PskNurbs& n, double scale) {
  if (!sized(n, 2)) return nullptr;
  std::vector<double> p = scaled_poles(n, scale);
  int code = 0;
  return psk_make_bspline_surface(n.dimension, n.degree[0] + 1, n.degree[1] + 1, n.n_poles[0], n.n_poles[1],
                                  p.data(), n.knots[0].data(), n.knots[1].data(), PSK_POLES_HOMOGENEOUS, &code);
}

// Adds the Cartesian poles of 3-D B-spline data (homogeneous poles when it has weights), times
// `scale`, to the box.
void add_poles(const PskNurbs& n, double scale, Bnd_Box* box) {
  if (n.dimension < 3) return;
  for (size_t i = 0; i + n.dimension <= n.poles.size(); i += n.dimension) {
    const double w = n.dimension > 3 && n.poles[i + 3] != 0.0 ? n.poles[i + 3] : 1.0;
    box->Add(gp_Pnt(n.poles[i] / w * scale, n.poles[i + 1] / w * scale, n.poles[i + 2] / w * scale));
  }
}

// The diagonal of the box of a 3-D curve's poles, times `scale`; -1 for a curve with no poles.
double pole_extent(const PskNurbs& n, double scale) {
  if (n.n_poles[0] <= 0 || n.dimension < 3 || !sized(n, 1)) return -1;
  Bnd_Box box;
  add_poles(n, scale, &box);
  return std::sqrt(box.SquareExtent());
}

// The factor from kernel units to the units faces are built and meshed in: SMALL_PART_WORK_SCALE
// when the box of their surfaces' poles, times `scale`, is smaller than SMALL_PART_DIAGONAL.
double working_scale(const std::vector<PskTrimmedFace>& faces, double scale) {
  Bnd_Box box;
  for (const PskTrimmedFace& f : faces) add_poles(f.surface, scale, &box);
  return !box.IsVoid() && std::sqrt(box.SquareExtent()) < SMALL_PART_DIAGONAL ? SMALL_PART_WORK_SCALE : 1.0;
}

// The use's curve in the surface's parameter plane: its own uv curve, or its 3-D curve
// projected. False when it has neither that can be made.
bool segment_of(const PskTrimCurve& use, const Handle(Geom_Surface)& surface, double scale, PskUvSegment* out) {
  int code = 0;
  if (use.uv.n_poles[0] > 0) {
    if (!sized(use.uv, 1)) return false;
    out->uv = psk_make_bspline_curve2d(use.uv.dimension, use.uv.degree[0] + 1, use.uv.n_poles[0], use.uv.poles.data(),
                                       use.uv.knots[0].data(), &code);
  } else {
    if (!sized(use.xyz, 1)) return false;
    std::vector<double> p = scaled_poles(use.xyz, scale);
    Handle(Geom_Curve) c = psk_make_bspline_curve(use.xyz.dimension, use.xyz.degree[0] + 1, use.xyz.n_poles[0],
                                                  p.data(), use.xyz.knots[0].data(), PSK_POLES_HOMOGENEOUS, &code);
    if (!c.IsNull()) out->uv = GeomProjLib::Curve2d(c, c->FirstParameter(), c->LastParameter(), surface);
  }
  if (out->uv.IsNull()) return false;
  out->own_extent = pole_extent(use.xyz, scale);
  out->t0 = out->uv->FirstParameter();
  out->t1 = out->uv->LastParameter();
  return true;
}

// Samples along a side of the parameter box that tell whether it meets in one point.
constexpr int SIDE_POINT_SAMPLES = 8;
// Samples along a trimming curve that tell whether it runs along a side of the parameter box.
constexpr int SIDE_SAMPLES = 16;
// Share of the parameter box's extent in a direction within which a point lies on the box's
// side, and of its area below which a loop encloses none of it.
constexpr double BOX_SIDE_SHARE = 1e-7;

// The surface's parameter box: u0, u1, v0, v1.
struct UvBox {
  double u0, u1, v0, v1;
};

UvBox uv_box_of(const Handle(Geom_Surface)& surface) {
  UvBox box;
  surface->Bounds(box.u0, box.u1, box.v0, box.v1);
  return box;
}

// A side of the parameter box: the coordinate (1 u, 2 v) that stays at the box's value there,
// to `tol`, while the other runs from `from` to `to`.
struct BoxSide {
  int coordinate;
  double value, tol, from, to;
  bool holds(const gp_Pnt2d& p) const { return std::fabs(p.Coord(coordinate) - value) <= tol; }
};

std::vector<BoxSide> box_sides(const Handle(Geom_Surface)& surface) {
  const UvBox box = uv_box_of(surface);
  const double u_tol = BOX_SIDE_SHARE * (box.u1 - box.u0), v_tol = BOX_SIDE_SHARE * (box.v1 - box.v0);
  return {{1, box.u0, u_tol, box.v0, box.v1},
          {1, box.u1, u_tol, box.v0, box.v1},
          {2, box.v0, v_tol, box.u0, box.u1},
          {2, box.v1, v_tol, box.u0, box.u1}};
}

// Whether the whole side stays within `etol` of one point of the surface (a pole, a tip).
bool side_meets_in_a_point(const Handle(Geom_Surface)& surface, const BoxSide& side, double etol) {
  auto at = [&](double t) {
    const double along = side.from + (side.to - side.from) * t;
    return side.coordinate == 1 ? surface->Value(side.value, along) : surface->Value(along, side.value);
  };
  const gp_Pnt first = at(0);
  for (int i = 1; i <= SIDE_POINT_SAMPLES; ++i)
    if (at(static_cast<double>(i) / SIDE_POINT_SAMPLES).Distance(first) >= etol) return false;
  return true;
}

// Curves that meet across a seam have ends within this multiple of the edge tolerance (the
// largest gap the face builder closes).
constexpr double MAX_SEAM_GAP_FACTOR = 10.0;

// A point of the parameter plane given by its coordinate `along` the closed direction `closed`
// (0 u, 1 v) and its coordinate `across` it.
gp_Pnt2d uv_point(int closed, double along, double across) {
  return closed == 1 ? gp_Pnt2d(across, along) : gp_Pnt2d(along, across);
}

// Where the surface closes on itself in one direction without being periodic there and one side
// of the other direction is a pole (a sphere made a B-spline surface), a loop that runs once
// round the closed direction ends on the closing seam one period from where it starts, and the
// face it bounds holds the pole. Such a loop is closed by way of the pole: along the seam to it,
// across it (a degenerate edge) and back along the seam. True when a loop was closed so; loops
// are left as they are on other surfaces, or unless exactly one loop runs round.
bool close_loop_round_pole(const Handle(Geom_Surface)& surface, double etol,
                           std::vector<std::vector<PskUvSegment>>* loops) {
  int closed = -1;
  if (surface->IsVClosed() && !surface->IsVPeriodic()) closed = 1;
  if (surface->IsUClosed() && !surface->IsUPeriodic()) closed = closed < 0 ? 0 : -1;
  if (closed < 0) return false;
  double box[2][2];
  surface->Bounds(box[0][0], box[0][1], box[1][0], box[1][1]);
  const double* along = box[closed];
  const double* across = box[1 - closed];
  const double period = along[1] - along[0];
  // The pole: a side across the closed direction whose points all meet (the sides at the ends
  // of u come first, then those of v).
  const std::vector<BoxSide> sides = box_sides(surface);
  int pole_side = -1;
  for (int side = 1; side >= 0; --side)
    if (side_meets_in_a_point(surface, sides[2 * (1 - closed) + side], etol)) pole_side = side;
  if (pole_side < 0) return false;
  const double pole = across[pole_side];
  auto coord = [&](const gp_Pnt2d& p, int direction) { return direction == 0 ? p.X() : p.Y(); };
  // Distance in the parameter plane with the closed direction taken round its seam.
  auto apart = [&](const gp_Pnt2d& a, const gp_Pnt2d& b) {
    double d_along = std::fabs(coord(a, closed) - coord(b, closed));
    d_along = std::min(d_along, std::fabs(period - d_along));
    return std::hypot(d_along, coord(a, 1 - closed) - coord(b, 1 - closed));
  };
  size_t round_loop = loops->size(), seam_after = 0;
  std::vector<PskUvSegment> chained;
  for (size_t l = 0; l < loops->size(); ++l) {
    std::vector<PskUvSegment> loop = (*loops)[l];
    const size_t n = loop.size();
    if (n == 0) continue;
    // The curves turned to follow each other round the seam.
    if (n > 1 && std::min(apart(loop[0].start(), loop[1].start()), apart(loop[0].start(), loop[1].end())) <
                     std::min(apart(loop[0].end(), loop[1].start()), apart(loop[0].end(), loop[1].end())))
      loop[0].reverse();
    for (size_t k = 1; k < n; ++k)
      if (apart(loop[k - 1].end(), loop[k].end()) < apart(loop[k - 1].end(), loop[k].start())) loop[k].reverse();
    for (size_t k = 0; k < n; ++k) {
      gp_Pnt2d a = loop[k].end(), b = loop[(k + 1) % n].start();
      // The step from one curve to the next crosses the seam: one period apart along it.
      if (std::fabs(coord(a, closed) - coord(b, closed)) > period / 2 &&
          surface->Value(a.X(), a.Y()).Distance(surface->Value(b.X(), b.Y())) < MAX_SEAM_GAP_FACTOR * etol) {
        if (round_loop < loops->size()) return false;
        round_loop = l;
        seam_after = k;
        chained = loop;
      }
    }
  }
  if (round_loop == loops->size()) return false;
  gp_Pnt2d a = chained[seam_after].end(), b = chained[(seam_after + 1) % chained.size()].start();
  gp_Pnt2d a_pole = uv_point(closed, coord(a, closed), pole), b_pole = uv_point(closed, coord(b, closed), pole);
  // A loop end already at the pole needs no step along the seam.
  std::vector<PskUvSegment> by_pole;
  const gp_Pnt2d path[4] = {a, a_pole, b_pole, b};
  for (int k = 0; k < 3; ++k)
    if (path[k].Distance(path[k + 1]) > 0) by_pole.push_back(psk_uv_line(path[k], path[k + 1]));
  chained.insert(chained.begin() + static_cast<long>(seam_after) + 1, by_pole.begin(), by_pole.end());
  (*loops)[round_loop] = std::move(chained);
  return true;
}

// Where one curve of a loop ends and the next starts apart on a side of the parameter box that
// meets in one point (a pole, the tip of a blend running out at a vertex), the step along the
// side is a degenerate edge that the loop leaves unsaid: it is put in as a uv line, so that the
// loop follows on in the parameter plane. The curves are taken in the loop's order and sense.
void bridge_degenerate_steps(const Handle(Geom_Surface)& surface, double etol, std::vector<PskUvSegment>* loop) {
  const std::vector<BoxSide> sides = box_sides(surface);
  std::vector<PskUvSegment> bridged;
  const size_t n = loop->size();
  for (size_t k = 0; k < n; ++k) {
    bridged.push_back((*loop)[k]);
    const gp_Pnt2d a = (*loop)[k].end(), b = (*loop)[(k + 1) % n].start();
    for (const BoxSide& side : sides) {
      const int along = 3 - side.coordinate;
      if (side.holds(a) && side.holds(b) && std::fabs(a.Coord(along) - b.Coord(along)) > side.tol &&
          side_meets_in_a_point(surface, side, etol)) {
        bridged.push_back(psk_uv_line(a, b));
        break;
      }
    }
  }
  *loop = std::move(bridged);
}

// Whether every curve of the loops runs along one side of the surface's parameter box and no
// loop encloses any of it: seams and rings at the ends of a surface made for the face (a whole
// sphere given by its seam used both ways, a cone by its base circle). Such loops bound no part
// of the box but the whole of it. Loops round the box's sides are left to bound it as they are.
bool on_box_sides(const Handle(Geom_Surface)& surface, const std::vector<std::vector<PskUvSegment>>& loops) {
  const UvBox box = uv_box_of(surface);
  const std::vector<BoxSide> sides = box_sides(surface);
  const double area_tol = BOX_SIDE_SHARE * (box.u1 - box.u0) * (box.v1 - box.v0);
  bool any = false;
  for (const std::vector<PskUvSegment>& loop : loops) {
    std::vector<gp_Pnt2d> path;
    for (const PskUvSegment& s : loop) {
      std::vector<bool> side_kept(sides.size(), true);
      for (int i = 0; i <= SIDE_SAMPLES; ++i) {
        const gp_Pnt2d p = s.uv->Value(s.t0 + (s.t1 - s.t0) * i / SIDE_SAMPLES);
        path.push_back(p);
        for (size_t side = 0; side < sides.size(); ++side) side_kept[side] = side_kept[side] && sides[side].holds(p);
      }
      if (std::find(side_kept.begin(), side_kept.end(), true) == side_kept.end()) return false;
      any = true;
    }
    // Twice the signed area the loop's samples enclose, closed back to the first.
    double twice_area = 0;
    for (size_t k = 0; k < path.size(); ++k) {
      const gp_Pnt2d& a = path[k];
      const gp_Pnt2d& b = path[(k + 1) % path.size()];
      twice_area += a.X() * b.Y() - b.X() * a.Y();
    }
    if (std::fabs(twice_area) > 2 * area_tol) return false;
  }
  return any;
}

// The four sides of the surface's parameter box as one loop.
std::vector<PskUvSegment> box_loop(const Handle(Geom_Surface)& surface) {
  const UvBox box = uv_box_of(surface);
  const gp_Pnt2d corner[4] = {{box.u0, box.v0}, {box.u1, box.v0}, {box.u1, box.v1}, {box.u0, box.v1}};
  std::vector<PskUvSegment> loop;
  for (int k = 0; k < 4; ++k) loop.push_back(psk_uv_line(corner[k], corner[(k + 1) % 4]));
  return loop;
}

// Why the face builder refused a face, by the trimming outcome's state.
const char* trimming_refusal(int state) {
  switch (state) {
    case PSK_CRTSFA_REDUNDANT: return "trimming curves of no length";
    case PSK_CRTSFA_GAP: return "gap between trimming curves";
    case PSK_CRTSFA_SELF_INT: return "trimming loop crosses itself";
    default: return "trimming loops bound no valid face";
  }
}

// Lowers the tolerances of built faces (one face, or faces sewn into a shell) to what their
// geometry needs: each edge's to the distance between its curve and its uv curves on the
// surfaces, each vertex's to the gaps it closes. The faces are built (and sewn) at the coarse
// edge tolerance of trimmed B-spline data, and the mesher never meshes a face finer than twice
// its largest tolerance: on a body a few millimetres across that tolerance, not the chord asked
// for, would decide the mesh. Lengths are in units `work` times smaller than kernel units.
// The tightening fits the uv curves of the edges again at the tightened tolerance, but those
// the fit would leave as they are (`unchanged` holds the curves the sewing's fit at that
// tolerance left as they were; psk_refit_same_parameter).
void tighten_tolerances(const TopoDS_Shape& faces, double work, const std::vector<PskFittedEdge>& unchanged) {
  psk_refit_same_parameter(faces, work * TIGHTENED_FACE_TOLERANCE, unchanged);
  BRepLib::UpdateTolerances(faces, Standard_False);
  // A degenerate edge (a cone's apex, a pole) is given half its face's default chord (at most
  // the coarse tolerance): meshed finer than that round the collapsed point, the mesher turns
  // triangles there inward. The face's box is measured only for a face that has one.
  for (TopExp_Explorer f(faces, TopAbs_FACE); f.More(); f.Next()) {
    double collapsed_point_tolerance = 0.0;
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      if (!BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) continue;
      if (collapsed_point_tolerance == 0.0) {
        Bnd_Box box;
        BRepBndLib::Add(f.Current(), box);
        const double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent()) / work;
        collapsed_point_tolerance =
            work * std::min(TRIMMED_FACE_TOLERANCE,
                            std::max(TIGHTENED_FACE_TOLERANCE,
                                     0.5 * psk_default_chord(diagonal, PskMeshParameters().relative_chord)));
      }
      ShapeFix_ShapeTolerance().SetTolerance(e.Current(), collapsed_point_tolerance, TopAbs_EDGE);
    }
  }
}

// The face built FORWARD on its surface, lengths multiplied by `scale` into kernel units and by
// `work` more into the units it is built in, or a null face with the reason in `*refusal`. Its
// tolerances are left at the coarse edge tolerance (tighten_tolerances lowers them).
TopoDS_Face build_face(const PskTrimmedFace& f, double scale, double work, const char** refusal) {
  const double etol = work * TRIMMED_FACE_TOLERANCE;
  scale *= work;
  TopoDS_Face face;
  Handle(Geom_Surface) surface = surface_of(f.surface, scale);
  if (surface.IsNull()) {
    *refusal = "surface cannot be made";
    return face;
  }
  std::vector<std::vector<PskUvSegment>> loops;
  for (const std::vector<PskTrimCurve>& uses : f.loops) {
    loops.emplace_back();
    for (const PskTrimCurve& use : uses) {
      PskUvSegment s;
      if (!segment_of(use, surface, scale, &s)) {
        *refusal = "trimming curve cannot be made";
        return TopoDS_Face();
      }
      loops.back().push_back(s);
    }
  }
  // No loop, or loops only along the sides of the box: the whole surface.
  if (loops.empty() || on_box_sides(surface, loops)) loops = {box_loop(surface)};
  for (std::vector<PskUvSegment>& loop : loops) bridge_degenerate_steps(surface, etol, &loop);
  PskTrimOutcome out = psk_trimmed_face(surface, loops, etol, PSK_LOOPS_BY_UV, &face);
  // Loops that bound no face as given may hold a pole that no curve reaches.
  if (out.state != PSK_CRTSFA_OK && close_loop_round_pole(surface, etol, &loops))
    out = psk_trimmed_face(surface, loops, etol, PSK_LOOPS_BY_UV, &face);
  // A face whose whole boundary is shorter than the coarse edge tolerance (a sliver a few
  // micrometres long where a blend runs out) still bounds area: it is built at the least
  // tolerance faces are tightened to, and only a face redundant at that is refused.
  if (out.state == PSK_CRTSFA_REDUNDANT)
    out = psk_trimmed_face(surface, loops, work * TIGHTENED_FACE_TOLERANCE, PSK_LOOPS_BY_UV, &face);
  if (out.state == PSK_CRTSFA_OK) return face;
  *refusal = trimming_refusal(out.state);
  return TopoDS_Face();
}

// The built faces of each shell, by index, for the shells with more than one.
std::vector<std::vector<size_t>> shells_of(const std::vector<PskTrimmedFace>& faces,
                                           const std::vector<TopoDS_Face>& built) {
  std::map<int, std::vector<size_t>> by_shell;
  for (size_t i = 0; i < faces.size(); ++i)
    if (faces[i].shell >= 0 && !built[i].IsNull()) by_shell[faces[i].shell].push_back(i);
  std::vector<std::vector<size_t>> shells;
  for (auto& [shell, members] : by_shell)
    if (members.size() > 1) shells.push_back(std::move(members));
  return shells;
}

// Sewing of the faces of one shell for meshing: BRepBuilderAPI_Sewing's steps up to the sewn
// shape and its output maps (so that Modified answers), without the coding of edge continuity,
// which nothing here reads, and without its same-parameter pass over the whole shape, which the
// tolerance tightening after the sewing does. Together they cost close to a third of the
// sewing.
class PskShellSewing : public BRepBuilderAPI_Sewing {
 public:
  PskShellSewing(double tolerance, double tightened, std::vector<PskFittedEdge>* unchanged)
      : BRepBuilderAPI_Sewing(tolerance), tightened_(tightened), unchanged_(unchanged) {
    SetSameParameterMode(Standard_False);
  }
  void sew() {
    if (myAnalysis) FaceAnalysis();
    if (!myNbShapes && myShape.IsNull()) return;
    FindFreeBoundaries();
    if (myBoundFaces.Extent()) {
      VerticesAssembling();
      if (myCutting) Cutting();
      Merging(Standard_True);
    }
    if (mySewing) {
      EdgeProcessing();
      CreateSewedShape();
    }
    CreateOutputInformations();
  }

 protected:
  // Each merged edge's uv curves are fitted to its 3-D curve at once to the tolerance the
  // tightening after the sewing asks for, not first to the sewing's own 1e-5: the tightening
  // then leaves the edges fitted within it, and those whose curves this fit left as they were,
  // as they are, and fits the others again.
  void SameParameter(const TopoDS_Edge& edge) const override {
    psk_guard(0, [&] {
      psk_fit_same_parameter(edge, tightened_, unchanged_);
      return 1;
    });
  }

 private:
  double tightened_;
  std::vector<PskFittedEdge>* unchanged_;
};

// Sews the built faces `members` of one shell along the edges they share (ends and curves that
// meet within `tolerance`, in the units they are built in), so that the mesher gives the faces
// on either side of an edge the same nodes there; merged edges' uv curves are fitted to
// `tightened`, the tolerance the faces are then tightened to, and the curves of those that fit
// left as they were are added to `*unchanged` (psk_fit_same_parameter). Puts the sewn shape in `*shell`
// and each member's face in it in `(*sewn)[i]`, null for a face the sewing dropped (a sliver
// narrower than the tolerance) or made into something other than a face. 1, or 0 when the
// sewing gave nothing.
int sew_shell(const std::vector<TopoDS_Face>& built, const std::vector<size_t>& members, double tolerance,
              double tightened, std::vector<TopoDS_Face>* sewn, TopoDS_Shape* shell,
              std::vector<PskFittedEdge>* unchanged) {
  PskShellSewing sewing(tolerance, tightened, unchanged);
  for (size_t i : members) sewing.Add(built[i]);
  sewing.sew();
  *shell = sewing.SewedShape();
  if (shell->IsNull()) return 0;
  TopTools_IndexedMapOfShape in_shell;
  TopExp::MapShapes(*shell, TopAbs_FACE, in_shell);
  for (size_t i : members) {
    const TopoDS_Shape& face = sewing.Modified(built[i]);
    if (!face.IsNull() && face.ShapeType() == TopAbs_FACE && in_shell.Contains(face)) (*sewn)[i] = TopoDS::Face(face);
  }
  return 1;
}

}  // namespace

int psk_tessellate_trimmed_faces(const std::vector<PskTrimmedFace>& faces, double scale,
                                 const PskMeshParameters& parameters, std::vector<PskFaceMesh>* meshes,
                                 std::vector<PskFaceLoss>* lost_faces) {
  meshes->clear();
  if (lost_faces) lost_faces->clear();
  std::vector<PskFaceLoss> lost;
  bool ok = psk_guard(0, [&] {
    std::vector<TopoDS_Face> built(faces.size());
    std::vector<const char*> refusal(faces.size(), "face building failed");
    const double work = working_scale(faces, scale);
    // A face whose building or tightening throws is left out, not the others. Each is built and
    // tightened in units `at_work` times smaller than kernel units.
    auto build = [&](size_t i, double at_work) {
      if (!psk_guard(0, [&] {
            built[i] = build_face(faces[i], scale, at_work, &refusal[i]);
            return 1;
          }))
        built[i].Nullify();
    };
    auto tighten_alone = [&](size_t i, double at_work) {
      if (!built[i].IsNull() && !psk_guard(0, [&] {
            tighten_tolerances(built[i], at_work, {});
            return 1;
          }))
        built[i].Nullify();
    };
    for (size_t i = 0; i < faces.size(); ++i) build(i, work);
    BRep_Builder b;
    TopoDS_Compound all;
    b.MakeCompound(all);
    // The faces of each shell sewn into one; a face the sewing leaves out is built afresh to be
    // meshed alone, as are all faces of a shell whose sewing throws.
    std::vector<TopoDS_Face> sewn(faces.size());
    for (const std::vector<size_t>& members : shells_of(faces, built)) {
      TopoDS_Shape shell;
      std::vector<PskFittedEdge> unchanged;
      if (!psk_guard(0, [&] {
            if (!sew_shell(built, members, work * TRIMMED_FACE_TOLERANCE, work * TIGHTENED_FACE_TOLERANCE, &sewn,
                           &shell, &unchanged))
              return 0;
            tighten_tolerances(shell, work, unchanged);
            return 1;
          })) {
        for (size_t i : members) sewn[i].Nullify();
        shell.Nullify();
      }
      for (size_t i : members)
        if (sewn[i].IsNull()) build(i, work);
      if (!shell.IsNull()) b.Add(all, shell);
    }
    for (size_t i = 0; i < faces.size(); ++i) {
      if (!sewn[i].IsNull()) continue;
      tighten_alone(i, work);
      if (!built[i].IsNull()) b.Add(all, built[i]);
    }
    const double chord = mesh_shape(all, parameters, work);
    for (size_t i = 0; i < faces.size(); ++i) {
      PskFaceMesh mesh;
      mesh.face = static_cast<int>(i);
      const TopAbs_Orientation orientation = faces[i].reversed ? TopAbs_REVERSED : TopAbs_FORWARD;
      if (built[i].IsNull()) {
        lost.push_back({static_cast<int>(i), refusal[i]});
        continue;
      }
      bool meshed = mesh_face_or_again(sewn[i].IsNull() ? built[i] : sewn[i], orientation, chord, parameters,
                                       1.0 / work, &mesh);
      // The face built afresh in units `at_work` times smaller than kernel units and meshed alone
      // at the chord of the others, or (`own_chord`) at the finer one its own box gives.
      auto mesh_alone = [&](double at_work, bool own_chord) {
        mesh = PskFaceMesh();
        mesh.face = static_cast<int>(i);
        build(i, at_work);
        tighten_alone(i, at_work);
        if (built[i].IsNull()) return false;
        double at_chord = chord / work * at_work;
        if (own_chord) {
          PskMeshParameters own = parameters;
          own.chord = 0.0;
          at_chord = std::min(at_chord, chord_for(built[i], own, at_work));
        }
        BRepMesh_IncrementalMesh mesher(built[i], at_chord, Standard_False, parameters.angle, Standard_False);
        return mesh_face_or_again(built[i], orientation, at_chord, parameters, 1.0 / at_work, &mesh);
      };
      // A sewn face that gives no triangles is meshed alone as it was built. A face still bare is
      // a sliver narrower than the mesher can take at the part's scale: it is built and meshed
      // alone once more in the small parts' units, where a micrometre is ten times the mesher's
      // fixed confusion distance, not one, and at the chord of its own box, so that its edges,
      // shorter than the part's chord, get nodes between their ends.
      if (!meshed && !sewn[i].IsNull()) meshed = mesh_alone(work, false);
      if (!meshed) meshed = mesh_alone(std::max(work, SMALL_PART_WORK_SCALE), true);
      if (meshed)
        meshes->push_back(std::move(mesh));
      else
        lost.push_back({static_cast<int>(i), built[i].IsNull() ? refusal[i] : "no triangles from the mesher"});
    }
    return 1;
  });
  if (!ok) {
    meshes->clear();
    lost.clear();
    for (size_t i = 0; i < faces.size(); ++i) lost.push_back({static_cast<int>(i), "meshing failed"});
  }
  if (lost_faces) *lost_faces = lost;
  return lost.empty() ? 0 : -1;
}
