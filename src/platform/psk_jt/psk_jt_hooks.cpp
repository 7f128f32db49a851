// The kernel hooks of the JT toolkit stand-in, served by the solid-kernel stand-in: session
// start at toolkit start-up, and meshes of XT bodies in the part's units.
#include "platform/psk_jt/psk_jt_hooks.h"

#include <cmath>

#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_kernel_seam.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"

namespace {

PskJtMeshSettings g_settings;

// Grey for faces without a colour when other faces of the part have one.
const float kDefaultGrey[3] = {0.7f, 0.7f, 0.7f};

void start_session(void*) { psk_session_reset(); }

double chord_for(int body) {
  if (g_settings.chord_m > 0.0) return g_settings.chord_m;
  PK_BOX_t box;
  if (PK_TOPOL_find_box(body, &box) != 0) return psk_default_chord(0.0, g_settings.relative_chord);
  double dx = box.coord[3] - box.coord[0], dy = box.coord[4] - box.coord[1], dz = box.coord[5] - box.coord[2];
  return psk_default_chord(std::sqrt(dx * dx + dy * dy + dz * dz), g_settings.relative_chord);
}

int tessellate_xt_bodies(const JtkPart* part, JtkMesh* mesh, void*) {
  double scale = 1.0 / psk_jt_metres_per_unit(part->getUnits());
  std::vector<PskFaceMesh> all;
  for (int body : part->xtBodies()) {
    PskMeshParameters p;
    p.chord = chord_for(body);
    p.angle = g_settings.angle;
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    // A body or face that does not mesh leaves the part short: report it as no mesh.
    if (psk_tessellate_body(body, p, &faces, &failed) != 0 || !failed.empty()) return -1;
    for (PskFaceMesh& f : faces) all.push_back(std::move(f));
  }
  bool coloured = false;
  for (const PskFaceMesh& f : all) coloured = coloured || f.has_colour;
  for (const PskFaceMesh& f : all) {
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
  hooks.start_session = start_session;
  jtk_set_kernel_hooks(&hooks);
}

void psk_jt_remove_hooks() { jtk_set_kernel_hooks(nullptr); }
