// The kernel hooks of the JT toolkit stand-in, served by the solid-kernel stand-in: session
// start at toolkit start-up, and meshes of XT bodies and of the exact JT B-rep in the part's
// units.
#include "platform/psk_jt/psk_jt_hooks.h"

#include <cmath>
#include <map>
#include <string>

#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"

namespace {

PskJtMeshSettings g_settings;

// Grey for faces without a colour when other faces of the part have one.
const float kDefaultGrey[3] = {0.7f, 0.7f, 0.7f};

void start_session(void*) { psk_session_reset(); }

// Meshing parameters of the settings. Without an absolute chord the mesher takes it from the
// box of what it meshes: a chord from a diagonal needs no tight box, and the cheap box of the
// body's geometry costs a small share of what a tight one does (PK_TOPOL_find_box).
PskMeshParameters mesh_parameters() {
  PskMeshParameters p;
  p.chord = g_settings.chord_m;
  p.relative_chord = g_settings.relative_chord;
  p.angle = g_settings.angle;
  return p;
}

// Appends the faces' triangles to the toolkit mesh, lengths multiplied by `scale`. Faces
// without a colour are grey when another face has one.
void append_faces(const std::vector<PskFaceMesh>& faces, double scale, JtkMesh* mesh) {
  bool coloured = false;
  for (const PskFaceMesh& f : faces) coloured = coloured || f.has_colour;
  for (const PskFaceMesh& f : faces) {
    for (size_t t = 0; t + 2 < f.triangles.size(); t += 3) {
      for (int k = 0; k < 3; ++k) {
        size_t node = static_cast<size_t>(f.triangles[t + k]);
        for (int c = 0; c < 3; ++c) {
          mesh->xyz.push_back(static_cast<float>(f.positions[3 * node + c] * scale));
          mesh->normals.push_back(static_cast<float>(f.normals[3 * node + c]));
        }
      }
      if (coloured)
        for (int c = 0; c < 3; ++c)
          mesh->colours.push_back(f.has_colour ? static_cast<float>(f.colour[c]) : kDefaultGrey[c]);
    }
  }
}

// Faces of each shell of a body, in the kernel's order. 0, or the kernel's error code for
// something that is not a live body.
int shells_of(int body, std::vector<std::vector<int>>* out) {
  int n = 0, *shells = nullptr;
  if (int code = PK_BODY_ask_shells(body, &n, &shells)) return code;
  for (int i = 0; i < n; ++i) {
    int nf = 0, *faces = nullptr, *senses = nullptr;
    out->emplace_back();
    if (PK_SHELL_ask_oriented_faces(shells[i], &nf, &faces, &senses) == 0) {
      out->back().assign(faces, faces + nf);
      PK_MEMORY_free(faces);
      PK_MEMORY_free(senses);
    }
  }
  PK_MEMORY_free(shells);
  return 0;
}

// The entity id the body builder attached to a face ("XT_ENTITY_ID", or "QNL/HE_ID" outside the
// XT B-rep mode): the first int of its last such attribute, -1 without one.
int entity_id_of(int face) {
  for (const char* name : {"XT_ENTITY_ID", "QNL/HE_ID"}) {
    int attdef = 0, n = 0, *attribs = nullptr;
    if (PK_ATTDEF_find(name, &attdef) != 0 || attdef == 0) continue;
    if (PK_ENTITY_ask_attribs(face, attdef, &n, &attribs) != 0) continue;
    int id = -1;
    for (int i = 0; i < n; ++i) {
      int ni = 0, *ints = nullptr;
      if (PK_ATTRIB_ask_ints(attribs[i], 0, &ni, &ints) == 0) {
        if (ni > 0) id = ints[0];
        PK_MEMORY_free(ints);
      }
    }
    PK_MEMORY_free(attribs);
    if (n > 0) return id;
  }
  return -1;
}

// Topology of an XT body for editing: one region of its shells, each shell's faces with their
// entity ids. The B-rep's own id is the body tag.
JtkBrep* xt_body_topology(int body, int* error, void*) {
  std::vector<std::vector<int>> shells;
  if ((*error = shells_of(body, &shells)) != 0) return nullptr;
  JtkBrep* brep = JtkEntityFactory::createBrep(body);
  JtkRegion* region = JtkEntityFactory::createRegion();
  brep->addRegion(region);
  for (const std::vector<int>& faces : shells) {
    JtkShell* shell = JtkEntityFactory::createShell();
    region->addShell(shell);
    for (int f : faces) shell->addFace(JtkEntityFactory::createFace(entity_id_of(f)));
  }
  return brep;
}

// Materials given to the faces of a body's latest topology (made by xt_body_topology), by
// kernel face tag.
std::map<int, const JtkMaterial*> face_materials(const JtkPart* part, int body) {
  std::map<int, const JtkMaterial*> out;
  const JtkBrep* topology = nullptr;
  for (const JtkBrep* b : part->xtTopologies())
    if (b->getId() == body) topology = b;
  std::vector<std::vector<int>> shells;
  if (!topology || topology->numRegions() != 1 || shells_of(body, &shells) != 0) return out;
  const JtkRegion* region = topology->getRegion(0);
  // A topology that no longer matches the body (it changed since) colours nothing.
  if (region->numShells() != static_cast<int>(shells.size())) return out;
  for (int s = 0; s < region->numShells(); ++s) {
    const JtkShell* shell = region->getShell(s);
    if (shell->numFaces() != static_cast<int>(shells[s].size())) return {};
    for (int f = 0; f < shell->numFaces(); ++f)
      if (const JtkMaterial* m = shell->getFace(f)->getMaterial()) out[shells[s][f]] = m;
  }
  return out;
}

// Gives a face mesh the diffuse colour of `material` when it has one.
void colour_from(const JtkMaterial* material, PskFaceMesh* mesh) {
  if (!material || !material->diffuse().set) return;
  mesh->has_colour = true;
  for (int c = 0; c < 3; ++c) mesh->colour[c] = material->diffuse().rgba[c];
}

int tessellate_xt_bodies(const JtkPart* part, JtkMesh* mesh, void*) {
  double scale = 1.0 / psk_jt_metres_per_unit(part->getUnits());
  std::vector<PskFaceMesh> all;
  for (int body : part->xtBodies()) {
    const PskMeshParameters p = mesh_parameters();
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    // A body or face that does not mesh is reported; the rest of the part is kept.
    if (psk_tessellate_body(body, p, &faces, &failed) != 0) {
      mesh->losses.push_back("body " + std::to_string(body) + ": the kernel cannot realise it");
      continue;
    }
    for (int face : failed)
      mesh->losses.push_back("face " + std::to_string(entity_id_of(face)) + ": no triangles from the mesher");
    // A material given to a face through the editing topology outranks the kernel's colour.
    std::map<int, const JtkMaterial*> materials = face_materials(part, body);
    for (PskFaceMesh& f : faces) {
      auto it = materials.find(f.face);
      if (it != materials.end()) colour_from(it->second, &f);
      all.push_back(std::move(f));
    }
  }
  append_faces(all, scale, mesh);
  return mesh->numTriangles() > 0 ? 0 : -1;
}

// B-spline data of a toolkit curve or surface.
PskNurbs nurbs_of(const JtkNurbsData& d) {
  PskNurbs n;
  for (int k = 0; k < 2; ++k) {
    n.degree[k] = d.degree[k];
    n.n_poles[k] = d.n_poles[k];
    n.knots[k] = d.knots[k];
  }
  n.poles = d.poles;
  n.dimension = d.dimension;
  return n;
}

// The faces of the B-rep in region, shell and face order, as trimmed B-spline data numbered by
// their shell (in the same order over all regions), with the toolkit faces they come from.
void trimmed_faces_of(const JtkBrep* brep, std::vector<PskTrimmedFace>* faces, std::vector<const JtkFace*>* from) {
  int shell_number = 0;
  for (int r = 0; r < brep->numRegions(); ++r) {
    const JtkRegion* region = brep->getRegion(r);
    for (int s = 0; region && s < region->numShells(); ++s, ++shell_number) {
      const JtkShell* shell = region->getShell(s);
      for (int f = 0; shell && f < shell->numFaces(); ++f) {
        const JtkFace* face = shell->getFace(f);
        if (!face) continue;
        PskTrimmedFace t;
        if (face->getSurface()) t.surface = nurbs_of(face->getSurface()->data());
        t.reversed = face->isReversed();
        t.shell = shell_number;
        for (int l = 0; l < face->numLoops(); ++l) {
          const JtkLoop* loop = face->getLoop(l);
          t.loops.emplace_back();
          for (int c = 0; c < loop->numCoedges(); ++c) {
            const JtkCoedge* coedge = loop->getCoedge(c);
            PskTrimCurve use;
            if (coedge->getUVCurve()) use.uv = nurbs_of(coedge->getUVCurve()->data());
            if (coedge->getEdge() && coedge->getEdge()->getCurve()) use.xyz = nurbs_of(coedge->getEdge()->getCurve()->data());
            t.loops.back().push_back(std::move(use));
          }
        }
        faces->push_back(std::move(t));
        from->push_back(face);
      }
    }
  }
}

int tessellate_brep(const JtkPart* part, const JtkBrep* brep, JtkMesh* mesh, void*) {
  double metres = psk_jt_metres_per_unit(part->getUnits());
  std::vector<PskTrimmedFace> faces;
  std::vector<const JtkFace*> from;
  trimmed_faces_of(brep, &faces, &from);
  const PskMeshParameters p = mesh_parameters();
  std::vector<PskFaceMesh> meshes;
  std::vector<PskFaceLoss> lost;
  if (faces.empty()) return -1;
  // A face that does not mesh is reported by its id; the rest of the part is kept.
  psk_tessellate_trimmed_faces(faces, metres, p, &meshes, &lost);
  for (const PskFaceLoss& l : lost)
    mesh->losses.push_back("face " + std::to_string(from[static_cast<size_t>(l.face)]->getId()) + ": " + l.reason);
  for (PskFaceMesh& m : meshes) colour_from(from[m.face]->getMaterial(), &m);
  append_faces(meshes, 1.0 / metres, mesh);
  return mesh->numTriangles() > 0 ? 0 : -1;
}

}  // namespace

double psk_jt_metres_per_unit(int units) {
  switch (units) {
    case JtkCENTIMETERS: return 0.01;
    case JtkMETERS: return 1.0;
    case JtkINCHES: return 0.0254;
    case JtkFEET: return 0.3048;
    default: return 0.001;
  }
}

void psk_jt_install_hooks(const PskJtMeshSettings* settings) {
  g_settings = settings ? *settings : PskJtMeshSettings();
  JtkKernelHooks hooks;
  hooks.tessellate_xt_bodies = tessellate_xt_bodies;
  hooks.tessellate_brep = tessellate_brep;
  hooks.xt_body_topology = xt_body_topology;
  hooks.start_session = start_session;
  jtk_set_kernel_hooks(&hooks);
}

void psk_jt_remove_hooks() { jtk_set_kernel_hooks(nullptr); }
