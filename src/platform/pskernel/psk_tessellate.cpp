// Per-face tessellation of a body for the JT side: BRepMesh on the realised shape, triangles
// wound outward (swapped on faces used reversed), normals evaluated on the surface at each
// node's uv, and the face's colour and translucency attributes.
#include <algorithm>
#include <cmath>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "platform/pskernel/psk_records.h"

// Smallest chord the default meshing parameters give (kernel units).
static constexpr double MIN_DEFAULT_CHORD = 1e-6;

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
    double chord = parameters.chord;
    if (!(chord > 0.0)) {
      Bnd_Box box;
      BRepBndLib::Add(cache->shape, box);
      chord = psk_default_chord(box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent()), 0.001);
    }
    // A fresh mesh each time, so the parameters asked for are the ones used.
    BRepTools::Clean(cache->shape);
    BRepMesh_IncrementalMesh mesher(cache->shape, chord, Standard_False, parameters.angle, Standard_False);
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
