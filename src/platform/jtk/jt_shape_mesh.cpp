// Triangulation of toolkit shapes for the shape segments.
#include "platform/jtk/jt_shape_mesh.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>

#include "platform/jtk/jtk_kernel_seam.h"

// A null material gives the defaults of JtMaterialValues, and a colour that is not set keeps its
// default. Shininess has no such test and is always copied.
JtMaterialValues jt_material_values(const JtkMaterial* m) {
  JtMaterialValues v;
  if (!m) return v;
  auto take = [](const JtkColour& c, float* out) {
    if (c.set) memcpy(out, c.rgba, sizeof c.rgba);
  };
  take(m->ambient(), v.ambient);
  take(m->diffuse(), v.diffuse);
  take(m->specular(), v.specular);
  take(m->emission(), v.emission);
  v.shininess = m->shininess();
  return v;
}

namespace {

// Unit normal of a triangle; (0, 0, 1) for a degenerate one.
void facet_normal(const float* a, const float* b, const float* c, float* n) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = (double)b[k] - a[k];
    v[k] = (double)c[k] - a[k];
  }
  // Cross product (b - a) x (c - a), which faces the side from which the corners run
  // counterclockwise: (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
  double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
  double len = std::sqrt(x * x + y * y + z * z);
  // A NaN length fails the first test and an infinite one the second, so neither reaches the
  // division.
  if (len > 0 && std::isfinite(len)) {
    n[0] = (float)(x / len);
    n[1] = (float)(y / len);
    n[2] = (float)(z / len);
  } else {
    n[0] = n[1] = 0.0f;
    n[2] = 1.0f;
  }
}

// Collects triangles into per-colour groups.
struct Grouper {
  const JtkMaterial* material;
  std::vector<JtShapeMesh>& out;
  std::map<std::vector<float>, size_t> by_colour;
  long base = -1;
  JtShapeMesh& group(const float* rgb) { return jt_colour_group(out, by_colour, base, material, rgb); }
  // A null entry in n means that corner has no normal and takes the facet's; given normals are
  // kept. Corners are not shared between triangles: each triangle adds 9 floats to xyz and 9 to
  // normals, which keeps the two arrays in step.
  void add(const float* p[3], const float* n[3], const float* rgb) {
    JtShapeMesh& g = group(rgb);
    float fn[3];
    bool need_facet = !n[0] || !n[1] || !n[2];
    if (need_facet) facet_normal(p[0], p[1], p[2], fn);
    for (int c = 0; c < 3; ++c) {
      g.mesh.xyz.insert(g.mesh.xyz.end(), p[c], p[c] + 3);
      const float* nc = n[c] ? n[c] : fn;
      g.mesh.normals.insert(g.mesh.normals.end(), nc, nc + 3);
    }
  }
};

int strip_or_polygon_triangles(const JtkShape* s, Grouper& g) {
  bool strip = s->isOfType(JtkTRISTRIPSET);
  int nb = s->normalBinding(), cb = s->colourBinding(), count = 0;
  if (cb == JtkShape::NONE) {
    // One group takes every triangle: size it once.
    size_t n = 0;
    // A primitive of n vertices gives n - 2 triangles, and the clamp stops one with fewer than two
    // from lowering the sum. A strip of 6 adds 4 triangles, 36 floats per array.
    for (int i = 0; i < s->numPrimitives(); ++i) n += (size_t)std::max(0, s->primEnd(i) - s->primStart(i) - 2);
    JtShapeMesh& only = g.group(nullptr);
    only.mesh.xyz.reserve(only.mesh.xyz.size() + 9 * n);
    only.mesh.normals.reserve(only.mesh.normals.size() + 9 * n);
  }
  for (int i = 0; i < s->numPrimitives(); ++i) {
    int first = s->primStart(i), n = s->primEnd(i) - first;
    // Five vertices give (0,1,2), (2,1,3), (2,3,4) as a strip and (0,1,2), (0,2,3), (0,3,4) as a
    // polygon. Fewer than three give nothing.
    for (int k = 0; k + 2 < n; ++k) {
      int corner[3];
      if (strip) {
        // Every other triangle of a strip runs the other way round; swapping its first two
        // corners keeps all triangles of the strip facing the same side.
        corner[0] = (k % 2 == 0) ? k : k + 1;
        corner[1] = (k % 2 == 0) ? k + 1 : k;
        corner[2] = k + 2;
      } else {
        // A fan from the first corner, which covers the polygon exactly when that corner sees all
        // of it, as in a convex one.
        corner[0] = 0;
        corner[1] = k + 1;
        corner[2] = k + 2;
      }
      // A strip has one facet per triangle; a polygon is a single facet, so its triangles all read
      // facet 0.
      int facet = strip ? k : 0;
      const float* p[3];
      const float* nrm[3];
      for (int c = 0; c < 3; ++c) {
        // vertex() is indexed over the whole shape, primNormal and primColour within the
        // primitive, so only this call adds first.
        p[c] = s->vertex(first + corner[c]);
        nrm[c] = nb == JtkShape::PER_VERTEX      ? s->primNormal(i, corner[c])
                 : nb == JtkShape::PER_FACET     ? s->primNormal(i, facet)
                 : nb == JtkShape::PER_PRIMITIVE ? s->primNormal(i, 0)
                                                 : nullptr;
      }
      // A triangle takes one colour: per-vertex colours give it its first corner's.
      const float* rgb = cb == JtkShape::PER_VERTEX      ? s->primColour(i, corner[0])
                         : cb == JtkShape::PER_FACET     ? s->primColour(i, facet)
                         : cb == JtkShape::PER_PRIMITIVE ? s->primColour(i, 0)
                                                         : nullptr;
      // The first corner is the one after the swap: triangle 1 of a strip takes the colour of
      // vertex 2.
      g.add(p, nrm, rgb);
      ++count;
    }
  }
  return count;
}

int cylinder_triangles(const JtkCylinderSet* s, Grouper& g) {
  const double kTwoPi = 6.283185307179586;
  int count = 0;
  for (int i = 0; i < s->numCylinders(); ++i) {
    const JtkCylinderSet::Cylinder& c = s->cylinder(i);
    double ax[3] = {c.axis[0], c.axis[1], c.axis[2]};
    double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    // Written as a negation so that a NaN length is skipped along with a zero one.
    if (!(len > 0)) continue;
    double w[3] = {ax[0] / len, ax[1] / len, ax[2] / len};
    // Two unit vectors across the axis.
    double helper[3] = {std::fabs(w[0]) < 0.9 ? 1.0 : 0.0, std::fabs(w[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    // u is helper x w. The helper is the x axis unless w lies close to it, then the y axis, so the
    // product stays well away from zero length. For w = (0,0,1), u is (0,-1,0) and v is (1,0,0).
    double u[3] = {helper[1] * w[2] - helper[2] * w[1], helper[2] * w[0] - helper[0] * w[2],
                   helper[0] * w[1] - helper[1] * w[0]};
    double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= ul;
    double v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
    std::vector<float> ring[2], dirs;
    // One point more than there are segments: the modulus makes the last equal the first exactly,
    // so the seam closes without a gap and k + 1 stays in range below.
    for (int k = 0; k <= kJtCylinderSegments; ++k) {
      double a = kTwoPi * (k % kJtCylinderSegments) / kJtCylinderSegments;
      double d[3];
      for (int j = 0; j < 3; ++j) d[j] = std::cos(a) * u[j] + std::sin(a) * v[j];
      for (int e = 0; e < 2; ++e)
        for (int j = 0; j < 3; ++j) ring[e].push_back((float)(c.base[j] + e * ax[j] + c.radius[e] * d[j]));
      for (int j = 0; j < 3; ++j) dirs.push_back((float)d[j]);
    }
    const float* rgb = c.coloured ? c.colour : nullptr;
    float base_c[3] = {c.base[0], c.base[1], c.base[2]};
    float top_c[3] = {(float)(c.base[0] + ax[0]), (float)(c.base[1] + ax[1]), (float)(c.base[2] + ax[2])};
    float down[3] = {(float)-w[0], (float)-w[1], (float)-w[2]}, up[3] = {(float)w[0], (float)w[1], (float)w[2]};
    for (int k = 0; k < kJtCylinderSegments; ++k) {
      const float* b0 = &ring[0][3 * k];
      const float* b1 = &ring[0][3 * (k + 1)];
      const float* t0 = &ring[1][3 * k];
      const float* t1 = &ring[1][3 * (k + 1)];
      const float* d0 = &dirs[3 * k];
      const float* d1 = &dirs[3 * (k + 1)];
      // The side quad is split along b0 to t1. As u, v and w are right-handed, both halves run
      // counterclockwise seen from outside.
      const float* p1[3] = {b0, b1, t1};
      const float* n1[3] = {d0, d1, d1};
      const float* p2[3] = {b0, t1, t0};
      const float* n2[3] = {d0, d1, d0};
      g.add(p1, n1, rgb);
      g.add(p2, n2, rgb);
      count += 2;
      // An end of radius 0 has no disc to close. The base cap takes b1 before b0 and the top cap
      // t0 before t1, so each faces away from the body.
      if (c.radius[0] > 0) {
        const float* pc[3] = {base_c, b1, b0};
        const float* nc[3] = {down, down, down};
        g.add(pc, nc, rgb);
        ++count;
      }
      if (c.radius[1] > 0) {
        const float* pc[3] = {top_c, t0, t1};
        const float* nc[3] = {up, up, up};
        g.add(pc, nc, rgb);
        ++count;
      }
    }
  }
  return count;
}

}  // namespace

int jt_shape_triangles(const JtkShape* shape, std::vector<JtShapeMesh>& out, std::vector<std::string>& not_carried) {
  if (!shape) return 0;
  Grouper g{shape->getMaterial(), out, {}, -1};
  // Textures are only reported; the triangles are still produced.
  if (shape->numTexImages() > 0)
    not_carried.push_back(std::to_string(shape->numTexImages()) + " texture image(s)");
  if (shape->isOfType(JtkTRISTRIPSET) || shape->isOfType(JtkPOLYGONSET)) return strip_or_polygon_triangles(shape, g);
  if (shape->isOfType(JtkCYLINDERSET)) return cylinder_triangles(static_cast<const JtkCylinderSet*>(shape), g);
  return 0;  // line strips and points are polyline and point set shapes (jt_line_shapes.h)
}

int jt_kernel_mesh(const JtkMesh& mesh, const JtkMaterial* material, std::vector<JtShapeMesh>& out) {
  Grouper g{material, out, {}, -1};
  const int n = mesh.numTriangles();
  // Normals come per corner (9 floats a triangle), colours per triangle (3 floats). An array of
  // another size is ignored as a whole, which keeps the indexing below in range: two triangles
  // need 18 and 6. Without normals, add works out facet normals.
  bool normals = mesh.normals.size() == 9 * (size_t)n;
  bool colours = mesh.colours.size() == 3 * (size_t)n;
  for (int t = 0; t < n; ++t) {
    const float* p[3];
    const float* nrm[3];
    for (int c = 0; c < 3; ++c) {
      p[c] = &mesh.xyz[9 * (size_t)t + 3 * c];
      nrm[c] = normals ? &mesh.normals[9 * (size_t)t + 3 * c] : nullptr;
    }
    g.add(p, nrm, colours ? &mesh.colours[3 * (size_t)t] : nullptr);
  }
  return n;
}
