// Shapes: primitive storage with binding checks, vertex pool and tessellation groups.
#include "platform/jtk/jtk_shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/jtk/jtk_hierarchy.h"

// Checks incoming geometry and copies it into flat arrays that hold the primitives of a shape back
// to back. addPrimitive is the single way into those arrays; addPrimitiveByIndices first expands
// pool entries and then goes through it. Start offsets and counts recorded at that point let
// getPrimitive, primNormal and primColour find a primitive's data again. Shapes, groups and
// associations hold counted references to the objects they point to and drop them in their
// destructors. Bad input is reported, and the failing call returns before it stores anything.
JtkShape::JtkShape(int normal_binding, int colour_binding, int texture_binding, int flag_binding) {
  bindings_[0] = normal_binding;
  bindings_[1] = colour_binding;
  bindings_[2] = texture_binding;
  bindings_[3] = flag_binding;
}

JtkShape::~JtkShape() {
  jtk_drop(material_);
  for (JtkTexImage* t : textures_) jtk_drop(t);
  jtk_drop(pool_);
}

// Turns a binding into an item count through the subclass's facetCount. For a tri-strip of 5
// vertices, PER_VERTEX gives 5, PER_FACET 3 and PER_PRIMITIVE 1. NONE and unknown values give 0,
// which addPrimitive reads as "no array wanted".
int JtkShape::boundCount(int binding, int n) const {
  switch (binding) {
    case PER_VERTEX: return n;
    case PER_FACET: return facetCount(n);
    case PER_PRIMITIVE: return 1;
    default: return 0;
  }
}

static bool all_finite(const float* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

int JtkShape::addPrimitive(const float* vertices, int n_vertices, const float* normals, int n_normals,
                           const float* colours, int n_colours, const float* tex_coords, int n_tex_coords,
                           const int* vertex_flags) {
  // This check must come first: it also refuses negative counts, which would become huge once cast
  // to size_t below.
  if (!vertices || n_vertices < minVertices()) {
    jtk_report_error("addPrimitive: %s vertices (%d given, at least %d needed)", vertices ? "too few" : "null",
                     n_vertices, minVertices());
    return 0;
  }
  if (!all_finite(vertices, 3 * (size_t)n_vertices)) {
    jtk_report_error("addPrimitive: a vertex coordinate is not finite");
    return 0;
  }
  // A bound array holds the count its binding asks for, or one item that holds for all.
  int want_n = boundCount(bindings_[0], n_vertices);
  int want_c = boundCount(bindings_[1], n_vertices);
  if (want_n > 0 && (!normals || (n_normals != want_n && n_normals != 1))) {
    jtk_report_error("addPrimitive: %d normals given, %d expected by the binding", normals ? n_normals : 0, want_n);
    return 0;
  }
  if (want_c > 0 && (!colours || (n_colours != want_c && n_colours != 1))) {
    jtk_report_error("addPrimitive: %d colours given, %d expected by the binding", colours ? n_colours : 0, want_c);
    return 0;
  }
  // Unlike normals and colours, texture coordinates may be missing under an active binding; they
  // are then filled with zeros further down.
  if (bindings_[2] != NONE && tex_coords && n_tex_coords != n_vertices) {
    jtk_report_error("addPrimitive: %d texture coordinates given for %d vertices", n_tex_coords, n_vertices);
    return 0;
  }
  // Nothing is stored before this point, so a refused call leaves the arrays in step with each
  // other. The start must be read before the vertices are appended: strips of 4 and then 5
  // vertices get starts 0 and 4, and primEnd gives 4 and 9.
  prim_start_.push_back(numVertices());
  xyz_.insert(xyz_.end(), vertices, vertices + 3 * (size_t)n_vertices);
  normal_start_.push_back((int)(normals_.size() / 3));
  // Keeps the count as given, not as the binding asks, because primNormal recognises a shared
  // normal by a count of 1. With no binding, normals passed in are ignored and 0 is stored.
  normal_count_.push_back(want_n > 0 ? n_normals : 0);
  if (want_n > 0) normals_.insert(normals_.end(), normals, normals + 3 * (size_t)n_normals);
  colour_start_.push_back((int)(colours_.size() / 3));
  colour_count_.push_back(want_c > 0 ? n_colours : 0);
  if (want_c > 0) colours_.insert(colours_.end(), colours, colours + 3 * (size_t)n_colours);
  // Zero padding keeps tex_ at two floats per vertex, so that a vertex number indexes it just as
  // it does xyz_. The flags below are padded for the same reason.
  if (bindings_[2] != NONE) {
    if (tex_coords) tex_.insert(tex_.end(), tex_coords, tex_coords + 2 * (size_t)n_vertices);
    else tex_.insert(tex_.end(), 2 * (size_t)n_vertices, 0.0f);
  }
  if (bindings_[3] != NONE) {
    if (vertex_flags) flags_.insert(flags_.end(), vertex_flags, vertex_flags + n_vertices);
    else flags_.insert(flags_.end(), n_vertices, 0);
  }
  return 1;
}

// Copies the pool entries' values into temporary arrays, so the stored primitive keeps no link to
// the pool indices. One bad index abandons the whole primitive.
int JtkShape::addPrimitiveByIndices(const int* pool_indices, int n_indices) {
  if (!pool_) {
    jtk_report_error("addPrimitiveByIndices: the shape was not made on a vertex pool");
    return 0;
  }
  if (!pool_indices || n_indices < minVertices()) {
    jtk_report_error("addPrimitiveByIndices: %s indices", pool_indices ? "too few" : "null");
    return 0;
  }
  std::vector<float> xyz, nrm, rgb;
  for (int k = 0; k < n_indices; ++k) {
    int i = pool_indices[k];
    if (i < 0 || i >= pool_->numVertices()) {
      jtk_report_error("addPrimitiveByIndices: index %d outside the pool of %d vertices", i, pool_->numVertices());
      return 0;
    }
    const float* p = pool_->position(i);
    xyz.insert(xyz.end(), p, p + 3);
    const float* n = pool_->normal(i);
    const float* c = pool_->colour(i);
    static const float kZero[3] = {0, 0, 0};
    // A pool vertex without a normal or colour contributes a zero triple, so that item k still
    // belongs to vertex k and the count matches a per vertex binding.
    nrm.insert(nrm.end(), n ? n : kZero, (n ? n : kZero) + 3);
    rgb.insert(rgb.end(), c ? c : kZero, (c ? c : kZero) + 3);
  }
  return addPrimitive(xyz.data(), n_indices, bindings_[0] == PER_VERTEX ? nrm.data() : nullptr,
                      bindings_[0] == PER_VERTEX ? n_indices : 0, bindings_[1] == PER_VERTEX ? rgb.data() : nullptr,
                      bindings_[1] == PER_VERTEX ? n_indices : 0);
}

// Returns a malloc block owned by the caller, or null when there is nothing to copy.
static float* copy_out(const float* from, size_t n) {
  if (n == 0) return nullptr;
  float* to = (float*)malloc(n * sizeof(float));
  if (to) memcpy(to, from, n * sizeof(float));
  return to;
}

int JtkShape::getPrimitive(int i, float*& vertices, int& n_vertices, float*& normals, int& n_normals, float*& colours,
                           int& n_colours) const {
  // Outputs are cleared before the index check, so a caller sees null arrays and zero counts after
  // a failure.
  vertices = normals = colours = nullptr;
  n_vertices = n_normals = n_colours = 0;
  if (i < 0 || i >= numPrimitives()) {
    jtk_report_error("getPrimitive: index %d outside 0..%d", i, numPrimitives() - 1);
    return 0;
  }
  n_vertices = primEnd(i) - primStart(i);
  vertices = copy_out(vertex(primStart(i)), 3 * (size_t)n_vertices);
  n_normals = normal_count_[i];
  normals = copy_out(normals_.data() + 3 * (size_t)normal_start_[i], 3 * (size_t)n_normals);
  n_colours = colour_count_[i];
  colours = copy_out(colours_.data() + 3 * (size_t)colour_start_[i], 3 * (size_t)n_colours);
  return 1;
}

// With a count of 1, every k maps to the one shared normal. Otherwise k is added to the
// primitive's start: if primitive 0 has 4 normals, primitive 1 starts at 4 and its k = 2 reads
// floats 18 to 20. Neither i nor k is range-checked here, so the caller must keep both in bounds.
const float* JtkShape::primNormal(int i, int k) const {
  int n = normal_count_[i];
  if (n == 0) return nullptr;
  return &normals_[3 * (size_t)(normal_start_[i] + (n == 1 ? 0 : k))];
}

const float* JtkShape::primColour(int i, int k) const {
  int n = colour_count_[i];
  if (n == 0) return nullptr;
  return &colours_[3 * (size_t)(colour_start_[i] + (n == 1 ? 0 : k))];
}

void JtkShape::setMaterial(JtkMaterial* material) {
  // The new reference is taken before the old one is dropped, so setting the same material again
  // cannot release it in between.
  jtk_take(material);
  jtk_drop(material_);
  material_ = material;
}

int JtkShape::addTexImage(JtkTexImage* image) {
  if (!image) {
    jtk_report_error("addTexImage: null image");
    return 0;
  }
  image->ref();
  textures_.push_back(image);
  return 1;
}

JtkTexImage* JtkShape::getTexImage(int i) const {
  return (i >= 0 && i < numTexImages()) ? textures_[i] : nullptr;
}

int JtkCylinderSet::addCylinder(const float* base, int n_base, const float* axis_radii, int n_axis_radii,
                                const float* colour, int n_colour) {
  if (!base || n_base != 3 || !axis_radii || n_axis_radii != 5 || (colour && n_colour != 3)) {
    jtk_report_error("addCylinder: expects base[3], axis and radii[5], colour[3] or none");
    return 0;
  }
  // The finite test is needed beside the sign test, because a NaN radius compares false with "<
  // 0".
  if (!all_finite(base, 3) || !all_finite(axis_radii, 5) || axis_radii[3] < 0 || axis_radii[4] < 0) {
    jtk_report_error("addCylinder: non-finite value or negative radius");
    return 0;
  }
  Cylinder c;
  for (int k = 0; k < 3; ++k) {
    c.base[k] = base[k];
    c.axis[k] = axis_radii[k];
    c.colour[k] = colour ? colour[k] : 0.0f;
  }
  c.radius[0] = axis_radii[3];
  c.radius[1] = axis_radii[4];
  c.coloured = colour != nullptr;
  // Cylinders live in their own list and don't count in numPrimitives or numVertices.
  cylinders_.push_back(c);
  return 1;
}

int JtkVertexPool::addVertex(const float* position, const float* normal, const float* colour) {
  if (!position || !all_finite(position, 3)) {
    jtk_report_error("JtkVertexPool::addVertex: %s position", position ? "non-finite" : "null");
    return -1;
  }
  static const float kZero[3] = {0, 0, 0};
  xyz_.insert(xyz_.end(), position, position + 3);
  normals_.insert(normals_.end(), normal ? normal : kZero, (normal ? normal : kZero) + 3);
  colours_.insert(colours_.end(), colour ? colour : kZero, (colour ? colour : kZero) + 3);
  // These marks tell a missing normal or colour from a real zero one, so that normal() and
  // colour() can return null.
  has_normal_.push_back(normal != nullptr);
  has_colour_.push_back(colour != nullptr);
  return numVertices() - 1;
}

JtkTessGroup::~JtkTessGroup() { jtk_drop(shape_); }

void JtkTessGroup::setShape(JtkShape* shape) {
  // Same take-then-drop order as in setMaterial.
  jtk_take(shape);
  jtk_drop(shape_);
  shape_ = shape;
}

// Only the sign is checked; the index is not compared with the shape's primitive count, and a
// group may be filled before setShape.
int JtkTessGroup::addPrimitiveIndex(int index) {
  if (index < 0) {
    jtk_report_error("JtkTessGroup::addPrimitiveIndex: negative index %d", index);
    return 0;
  }
  indices_.push_back(index);
  return 1;
}

JtkTessAssociation::~JtkTessAssociation() {
  for (JtkTessGroup* g : groups_) jtk_drop(g);
}

int JtkTessAssociation::addGroup(JtkTessGroup* group) {
  if (!group) {
    jtk_report_error("JtkTessAssociation::addGroup: null group");
    return 0;
  }
  group->ref();
  groups_.push_back(group);
  return 1;
}

int JtkTessAssociation::applyToPart(JtkPart* part) {
  if (!part) {
    jtk_report_error("JtkTessAssociation::applyToPart: null part");
    return 0;
  }
  return part->addTessAssociation(this);
}
