// The solid-kernel seam: hook storage and the exporter's calls through it.
#include "platform/jtk/jtk_kernel_seam.h"

#include "platform/jtk/jtk_hierarchy.h"

// Keeps one shared copy of the kernel hooks and meshes a part's XT bodies or B-rep through them.
// While a hook is unset, the mesh call that needs it returns -1.
static JtkKernelHooks g_hooks;

void jtk_set_kernel_hooks(const JtkKernelHooks* hooks) { g_hooks = hooks ? *hooks : JtkKernelHooks(); }
const JtkKernelHooks& jtk_kernel_hooks() { return g_hooks; }

int jtk_mesh_xt_bodies(const JtkPart* part, JtkMesh* mesh) {
  if (!part || !mesh || part->numXTBodies() == 0 || !g_hooks.tessellate_xt_bodies) return -1;
  // A hook that returns 0 but leaves fewer than nine xyz floats, so no whole triangle, still
  // counts as failure.
  if (g_hooks.tessellate_xt_bodies(part, mesh, g_hooks.context) != 0 || mesh->numTriangles() == 0) return -1;
  return 0;
}

int jtk_mesh_brep(const JtkPart* part, JtkMesh* mesh) {
  if (!part || !mesh || !part->getBrep() || !g_hooks.tessellate_brep) return -1;
  if (g_hooks.tessellate_brep(part, part->getBrep(), mesh, g_hooks.context) != 0 || mesh->numTriangles() == 0)
    return -1;
  return 0;
}
