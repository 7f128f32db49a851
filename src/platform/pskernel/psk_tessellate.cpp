// Per-face tessellation for the JT side: of a body (BRepMesh on the realised shape, with the
// face's colour and translucency attributes) and of faces given as trimmed B-spline data (an
// exact B-rep outside the kernel). Triangles are wound outward (swapped on faces used
// reversed), normals evaluated on the surface at each node's uv.
#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Line.hxx>
#include <GeomLProp_SLProps.hxx>
#include <GeomProjLib.hxx>
#include <Precision.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Vec2d.hxx>

#include "platform/pskernel/psk_bspline.h"
#include "platform/pskernel/psk_records.h"
#include "platform/pskernel/psk_trimmed_face.h"

// Smallest chord the default meshing parameters give (kernel units).
static constexpr double MIN_DEFAULT_CHORD = 1e-6;
// Edge tolerance of faces built from trimmed B-spline data (kernel units): 10 um, the coarsest
// accuracy at which a B-rep writer makes a face's uv curves. Curves closer than that to a point
// are degenerate edges; gaps up to ten times it are closed by the vertices.
static constexpr double TRIMMED_FACE_TOLERANCE = 1e-5;

double psk_default_chord(double diagonal, double relative) {
  return std::max(diagonal * relative, MIN_DEFAULT_CHORD);
}

static int attdef_named(const char* name) { return psk_find_attdef(name); }

static const PskRecord* attribute_of(const PskRecord& owner, int attdef) {
  for (int a : owner.attribs)
    if (const PskRecord* r = psk_live(a); r && r->attdef == attdef) return r;
  return nullptr;
}

// Meshes one face; false when OCCT left it without a triangulation.
static bool mesh_face(const TopoDS_Face& face, PskFaceMesh* out) {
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
    out->positions.insert(out->positions.end(), {p.X(), p.Y(), p.Z()});
    gp_Dir normal;
    bool have = false;
    if (tri->HasUVNodes() && !surface.IsNull()) {
      gp_Pnt2d uv = tri->UVNode(i);
      GeomLProp_SLProps props(surface, uv.X(), uv.Y(), 1, PSK_SESSION_PRECISION);
      if (props.IsNormalDefined()) {
        // The surface's own normal; the location moves it with the face.
        normal = props.Normal().Transformed(trsf);
        have = true;
      }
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

// Meshes a shape with the parameters (chord from its box when none is given).
static void mesh_shape(const TopoDS_Shape& shape, const PskMeshParameters& parameters) {
  double chord = parameters.chord;
  if (!(chord > 0.0)) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    chord = psk_default_chord(box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent()), parameters.relative_chord);
  }
  BRepMesh_IncrementalMesh mesher(shape, chord, Standard_False, parameters.angle, Standard_False);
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
    // A fresh mesh each time, so the parameters asked for are the ones used.
    BRepTools::Clean(cache->shape);
    mesh_shape(cache->shape, parameters);
    for (int f : psk_body_entities(body, PSK_CLASS_FACE)) {
      auto it = cache->shape_of.find(f);
      const PskRecord& fr = *psk_live(f);
      PskFaceMesh mesh;
      mesh.face = f;
      if (it == cache->shape_of.end() ||
          !mesh_face(TopoDS::Face(it->second.Oriented(fr.sense ? TopAbs_FORWARD : TopAbs_REVERSED)), &mesh)) {
        if (failed_faces) failed_faces->push_back(f);
        continue;
      }
      if (const PskRecord* c = attribute_of(fr, colour_def); c && c->reals.size() >= 3) {
        mesh.has_colour = true;
        std::copy(c->reals.begin(), c->reals.begin() + 3, mesh.colour);
      }
      if (const PskRecord* t = attribute_of(fr, translucency_def); t && !t->reals.empty()) {
        mesh.has_translucency = true;
        mesh.translucency = t->reals[0];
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
  out->t0 = out->uv->FirstParameter();
  out->t1 = out->uv->LastParameter();
  return true;
}

// The face built FORWARD on its surface, or a null face.
TopoDS_Face build_face(const PskTrimmedFace& f, double scale) {
  TopoDS_Face face;
  Handle(Geom_Surface) surface = surface_of(f.surface, scale);
  if (surface.IsNull()) return face;
  std::vector<std::vector<PskUvSegment>> loops;
  for (const std::vector<PskTrimCurve>& uses : f.loops) {
    loops.emplace_back();
    for (const PskTrimCurve& use : uses) {
      PskUvSegment s;
      if (!segment_of(use, surface, scale, &s)) return TopoDS_Face();
      loops.back().push_back(s);
    }
  }
  if (loops.empty()) {
    // No loop: the whole surface.
    double u0, u1, v0, v1;
    surface->Bounds(u0, u1, v0, v1);
    loops.emplace_back();
    gp_Pnt2d corner[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int k = 0; k < 4; ++k) {
      PskUvSegment s;
      s.uv = new Geom2d_Line(corner[k], gp_Dir2d(gp_Vec2d(corner[k], corner[(k + 1) % 4])));
      s.t0 = 0;
      s.t1 = corner[k].Distance(corner[(k + 1) % 4]);
      loops.back().push_back(s);
    }
  }
  PskTrimOutcome out = psk_trimmed_face(surface, loops, TRIMMED_FACE_TOLERANCE, PSK_LOOPS_BY_UV, &face);
  return out.state == PSK_CRTSFA_OK ? face : TopoDS_Face();
}

}  // namespace

int psk_tessellate_trimmed_faces(const std::vector<PskTrimmedFace>& faces, double scale,
                                 const PskMeshParameters& parameters, std::vector<PskFaceMesh>* meshes,
                                 std::vector<int>* failed_faces) {
  meshes->clear();
  if (failed_faces) failed_faces->clear();
  std::vector<int> failed;
  bool ok = psk_guard(0, [&] {
    std::vector<TopoDS_Face> built(faces.size());
    BRep_Builder b;
    TopoDS_Compound all;
    b.MakeCompound(all);
    for (size_t i = 0; i < faces.size(); ++i) {
      // A face whose building throws is left out, not the others.
      if (!psk_guard(0, [&] {
            built[i] = build_face(faces[i], scale);
            return 1;
          }))
        built[i].Nullify();
      if (!built[i].IsNull()) b.Add(all, built[i]);
    }
    mesh_shape(all, parameters);
    for (size_t i = 0; i < faces.size(); ++i) {
      PskFaceMesh mesh;
      mesh.face = static_cast<int>(i);
      if (built[i].IsNull() ||
          !mesh_face(TopoDS::Face(built[i].Oriented(faces[i].reversed ? TopAbs_REVERSED : TopAbs_FORWARD)), &mesh)) {
        failed.push_back(static_cast<int>(i));
        continue;
      }
      meshes->push_back(std::move(mesh));
    }
    return 1;
  });
  if (!ok) {
    meshes->clear();
    failed.clear();
    for (size_t i = 0; i < faces.size(); ++i) failed.push_back(static_cast<int>(i));
  }
  if (failed_faces) *failed_faces = failed;
  return failed.empty() ? 0 : -1;
}
