// Turns a part's shapes into triangle meshes for the file: tri-strip and polygon sets are
// triangulated, cylinder sets tessellated; triangles are grouped by colour so that each group is
// one shape node with its own material. Shapes the file cannot carry yet are reported.
#pragma once

#include <string>
#include <vector>

#include "platform/jtk/jt_mesh_encoder.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_kernel_seam.h"

struct JtMaterialValues {
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float shininess = 15.0f;
};

// Material values of a toolkit material (defaults where a colour was never set).
JtMaterialValues jt_material_values(const JtkMaterial* material);

struct JtShapeMesh {
  JtTriangleMesh mesh;
  bool has_material = false;
  JtMaterialValues material;
};

// Segments per cylinder around its axis.
const int kJtCylinderSegments = 24;

// Appends the triangles of `shape` to `out`, one JtShapeMesh per distinct colour (or one for the
// shape's material). Returns the number of triangles; `not_carried` gets a line for content the
// file cannot carry (textures). Line strips and points give no triangles.
int jt_shape_triangles(const JtkShape* shape, std::vector<JtShapeMesh>& out, std::vector<std::string>& not_carried);

// Appends a mesh handed over by the solid kernel's hooks to `out`: one JtShapeMesh per distinct
// triangle colour (the colour as its diffuse), or one for `material` when the mesh has no
// colours; facet normals are filled in where missing. Returns the number of triangles.
int jt_kernel_mesh(const JtkMesh& mesh, const JtkMaterial* material, std::vector<JtShapeMesh>& out);
