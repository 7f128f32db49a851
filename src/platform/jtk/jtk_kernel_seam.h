// Seam between the JT toolkit stand-in and the solid kernel: the exporter asks here for a
// triangle mesh of a part's XT bodies and of its exact JT B-rep, and the XT-body editing walk asks
// for a body's topology. Until the solid-kernel stand-in registers its hooks, every answer is
// "nothing", and the exporter lists those bodies as kept in the model but not written.
#pragma once

#include <string>
#include <vector>

class JtkPart;
class JtkBrep;

// Triangles as three corners each: xyz 9 floats per triangle, normals 9 floats per triangle
// (or empty: facet normals are computed), colours 3 floats per triangle (or empty).
struct JtkMesh {
  std::vector<float> xyz;
  std::vector<float> normals;
  std::vector<float> colours;
  // What the kernel could not mesh, one sentence each ("face 12: ..."): the mesh holds the
  // rest. Filled also when no mesh at all could be made.
  std::vector<std::string> losses;
  int numTriangles() const { return (int)(xyz.size() / 9); }
};

struct JtkKernelHooks {
  // Mesh of all XT bodies of the part, in part units: 0 with `mesh` filled (and the faces or
  // bodies it lacks in `losses`), -1 when none.
  int (*tessellate_xt_bodies)(const JtkPart* part, JtkMesh* mesh, void* context) = nullptr;
  // Mesh of the part's exact JT B-rep: 0 with `mesh` filled (and the faces it lacks in
  // `losses`), -1 when none.
  int (*tessellate_brep)(const JtkPart* part, const JtkBrep* brep, JtkMesh* mesh, void* context) = nullptr;
  // Topology of one XT body as a JtkBrep (the hook's object, handed over with no reference
  // taken), or null with *error set.
  JtkBrep* (*xt_body_topology)(int body_tag, int* error, void* context) = nullptr;
  // The toolkit starts and ends the solid kernel: `start_session` is called by
  // JtkEntityFactory::init when its kernel option is non-zero, `end_session` by fini.
  void (*start_session)(void* context) = nullptr;
  void (*end_session)(void* context) = nullptr;
  void* context = nullptr;
};

// Installs the hooks (copied); null removes them.
void jtk_set_kernel_hooks(const JtkKernelHooks* hooks);
const JtkKernelHooks& jtk_kernel_hooks();

// The exporter's calls: 0 with the mesh filled, -1 when nothing can be made (no hook, or the
// hook made nothing).
int jtk_mesh_xt_bodies(const JtkPart* part, JtkMesh* mesh);
int jtk_mesh_brep(const JtkPart* part, JtkMesh* mesh);
