// Turns a part's shapes into triangle meshes for the file: tri-strip and polygon sets are
// triangulated, cylinder sets tessellated; triangles are grouped by colour so that each group is
// one shape node with its own material. Shapes the file cannot carry yet are reported.
#pragma once

#include <map>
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

// Shapes grouped by colour: the group of `out` for colour `rgb` (3 floats), or for the
// material itself when `rgb` is null, made on first use with the material's values (the colour
// as its diffuse). `by_colour` and `base` (-1 at first) remember the groups made. `Group` has
// `has_material` and `material`.
template <class Group>
Group& jt_colour_group(std::vector<Group>& out, std::map<std::vector<float>, size_t>& by_colour, long& base,
                       const JtkMaterial* material, const float* rgb) {
  if (!rgb) {
    if (base < 0) {
      base = (long)out.size();
      out.emplace_back();
      out.back().has_material = material != nullptr;
      out.back().material = jt_material_values(material);
    }
    return out[base];
  }
  std::vector<float> key(rgb, rgb + 3);
  auto it = by_colour.find(key);
  if (it != by_colour.end()) return out[it->second];
  by_colour[key] = out.size();
  out.emplace_back();
  Group& g = out.back();
  g.has_material = true;
  g.material = jt_material_values(material);
  for (int k = 0; k < 3; ++k) g.material.diffuse[k] = rgb[k];
  return g;
}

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
