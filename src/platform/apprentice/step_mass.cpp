// One pass of Gauss integration over a part's faces for its volume, centre of mass and area.
// OpenCASCADE integrates volume and area in two passes over the same faces, each evaluating the
// surface at its own Gauss points; where both passes use the same points (as on planes bounded
// by lines) the points are evaluated here once and serve both sums, and lines whose terms are
// all exact zeros (along edges that run in u) are not evaluated at all. Rules, point orders and
// the order of the sums follow BRepGProp_Gauss, so that the results agree with BRepGProp's to
// rounding. Faces it does not cover are left to BRepGProp itself.
#include "platform/apprentice/step_mass.h"

#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>
#include <math.hxx>
#include <math_Vector.hxx>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Below this magnitude the toolkit takes an integrated mass as zero (and its centre as the origin).
constexpr double zero_face_mass = 1.e-30;

// Sums of one face, line or boundary point: the volume of the cone from the reference point to
// the surface (divergence form), its first moments about that point, and the surface's area.
struct face_sums {
  double volume = 0.0;
  double moment[3] = {0.0, 0.0, 0.0};
  double area = 0.0;
};

void scale_sums(double factor, face_sums* sums) {
  sums->volume *= factor;
  for (double& m : sums->moment) m *= factor;
  sums->area *= factor;
}

void add_sums(const face_sums& part, face_sums* sums) {
  sums->volume += part.volume;
  for (int k = 0; k < 3; ++k) sums->moment[k] += part.moment[k];
  sums->area += part.area;
}

// Gauss-Legendre rules on [-1, 1] by number of points, made on first use.
class gauss_rules {
 public:
  const math_Vector& points(int n) { return rule(n).points; }
  const math_Vector& weights(int n) { return rule(n).weights; }

 private:
  struct gauss_rule {
    explicit gauss_rule(int n) : points(1, n), weights(1, n) {
      math::GaussPoints(n, points);
      math::GaussWeights(n, weights);
    }
    math_Vector points, weights;
  };
  const gauss_rule& rule(int n) {
    if (static_cast<int>(rules_.size()) <= n) rules_.resize(n + 1);
    if (!rules_[n]) rules_[n] = std::make_unique<gauss_rule>(n);
    return *rules_[n];
  }
  std::vector<std::unique_ptr<gauss_rule>> rules_;
};

// What one integration of a face is asked for: the volume terms about `location`, the area.
struct face_task {
  gp_Pnt location;
  bool volume = false;
  bool area = false;
};

// The task with only its volume terms (`volume`) or only its area.
face_task part_of(const face_task& task, bool volume) {
  face_task part = task;
  part.volume = volume && task.volume;
  part.area = !volume && task.area;
  return part;
}

// Adds the terms of one surface point (its normal not normalised: the surface element) of
// weight `weight`.
void add_point(const gp_Pnt& point, const gp_Vec& normal, double weight, const face_task& task, face_sums* sums) {
  if (task.volume) {
    const double x = point.X() - task.location.X();
    const double y = point.Y() - task.location.Y();
    const double z = point.Z() - task.location.Z();
    const double dv = x * (normal.X() * weight) + y * (normal.Y() * weight) + z * (normal.Z() * weight);
    sums->volume += dv / 3.0;
    sums->moment[0] += 0.25 * x * dv;
    sums->moment[1] += 0.25 * y * dv;
    sums->moment[2] += 0.25 * z * dv;
  }
  if (task.area) sums->area += normal.Magnitude() * weight;
}

// Adds the integral along u from `u_low` to `u_high` at `v`, of weight `weight` (the boundary's
// dv/dl times its Gauss weight), with `n` points.
void add_u_line(const BRepGProp_Face& face, gauss_rules* rules, int n, double u_low, double u_high, double v,
                double weight, const face_task& task, face_sums* sums) {
  const math_Vector& points = rules->points(n);
  const math_Vector& weights = rules->weights(n);
  const double u_mid = 0.5 * (u_high + u_low);
  const double u_half = 0.5 * (u_high - u_low);
  face_sums line;
  gp_Pnt point;
  gp_Vec normal;
  for (int j = 1; j <= n; ++j) {
    face.Normal(u_mid + u_half * points(j), v, point, normal);
    add_point(point, normal, weight * weights(j), task, &line);
  }
  scale_sums(u_half, &line);
  add_sums(line, sums);
}

// The face's parameter box.
struct uv_box {
  double u1, u2, v1, v2;
};

// Adds the integral over the region between the loaded boundary edge and the line u = u1
// (Green's form): `n_curve` points along the edge, `n_line` along each u line. The volume takes
// the boundary point clamped into the face's box, the area takes it as it is; where the two
// agree and both are asked for, one line of points serves both.
void add_edge(const BRepGProp_Face& face, gauss_rules* rules, int n_curve, int n_line, const uv_box& box,
              const face_task& task, face_sums* sums) {
  const math_Vector& points = rules->points(n_curve);
  const math_Vector& weights = rules->weights(n_curve);
  const double l_mid = 0.5 * (face.LastParameter() + face.FirstParameter());
  const double l_half = 0.5 * (face.LastParameter() - face.FirstParameter());
  const face_task volume_only = part_of(task, true), area_only = part_of(task, false);
  face_sums curve;
  for (int i = 1; i <= n_curve; ++i) {
    gp_Pnt2d uv;
    gp_Vec2d duv;
    face.D12d(l_mid + l_half * points(i), uv, duv);
    const double weight = duv.Y() * weights(i);
    // Where the edge runs along u its line adds exact zeros (every term has the factor dv/dl):
    // the toolkit evaluates it all the same, here it is skipped.
    if (weight == 0.0) continue;
    const double u_clamped = std::min(std::max(box.u1, uv.X()), box.u2);
    const double v_clamped = std::min(std::max(uv.Y(), box.v1), box.v2);
    if (task.volume && task.area && u_clamped == uv.X() && v_clamped == uv.Y()) {
      add_u_line(face, rules, n_line, box.u1, uv.X(), uv.Y(), weight, task, &curve);
      continue;
    }
    if (task.volume) add_u_line(face, rules, n_line, box.u1, u_clamped, v_clamped, weight, volume_only, &curve);
    if (task.area) add_u_line(face, rules, n_line, box.u1, uv.X(), uv.Y(), weight, area_only, &curve);
  }
  scale_sums(l_half, &curve);
  add_sums(curve, sums);
}

// Integrates the face over its whole parameter box (a face without wires).
void add_box(const BRepGProp_Face& face, gauss_rules* rules, const uv_box& box, const face_task& task,
             face_sums* sums) {
  const int n_u = std::min(face.UIntegrationOrder(), math::GaussPointsMax());
  const int n_v = std::min(face.VIntegrationOrder(), math::GaussPointsMax());
  const double u_mid = 0.5 * (box.u2 + box.u1), u_half = 0.5 * (box.u2 - box.u1);
  const double v_mid = 0.5 * (box.v2 + box.v1), v_half = 0.5 * (box.v2 - box.v1);
  gp_Pnt point;
  gp_Vec normal;
  for (int j = 1; j <= n_v; ++j) {
    face_sums row;
    const double v = v_mid + v_half * rules->points(n_v)(j);
    for (int i = 1; i <= n_u; ++i) {
      face.Normal(u_mid + u_half * rules->points(n_u)(i), v, point, normal);
      add_point(point, normal, rules->weights(n_u)(i), task, &row);
    }
    scale_sums(rules->weights(n_v)(j), &row);
    add_sums(row, sums);
  }
  scale_sums(v_half * u_half, sums);
}

enum face_result { FACE_DONE, FACE_EDGE_UNLOADED, FACE_NOT_COVERED };

// Integrates the loaded face for `task` into `sums`. FACE_EDGE_UNLOADED when an edge has no
// curve on the face (the toolkit then keeps its previous face's results); FACE_NOT_COVERED when
// the face's box is unbounded.
face_result integrate_face(BRepGProp_Face& face, BRepGProp_Domain& domain, gauss_rules* rules,
                           const face_task& task, face_sums* sums) {
  uv_box box;
  face.Bounds(box.u1, box.u2, box.v1, box.v2);
  if (Precision::IsInfinite(box.u1) || Precision::IsInfinite(box.u2) || Precision::IsInfinite(box.v1) ||
      Precision::IsInfinite(box.v2))
    return FACE_NOT_COVERED;
  const TopoDS_Face& topo_face = face.GetFace();
  if (topo_face.NbChildren() == 0) {
    add_box(face, rules, box, task, sums);
    return FACE_DONE;
  }
  const int gauss_max = math::GaussPointsMax();
  // The orders of the two integrations: the volume's along the edge and the u lines alike, the
  // area's on the u lines from the face alone.
  const int n_area_line = std::max(std::min(face.UIntegrationOrder(), gauss_max),
                                   std::min(face.VIntegrationOrder(), gauss_max));
  const int v_order = face.VIntegrationOrder();
  const face_task volume_only = part_of(task, true), area_only = part_of(task, false);
  for (domain.Init(topo_face); domain.More(); domain.Next()) {
    if (!face.Load(domain.Value())) return FACE_EDGE_UNLOADED;
    const int edge_order = face.IntegrationOrder();
    const int n_volume = std::min(std::max(edge_order, v_order), gauss_max);
    const int n_area_curve = std::max(std::min(edge_order, gauss_max), n_area_line);
    if (task.volume && task.area && n_volume == n_area_curve && n_volume == n_area_line) {
      add_edge(face, rules, n_volume, n_volume, box, task, sums);
      continue;
    }
    if (task.volume) add_edge(face, rules, n_volume, n_volume, box, volume_only, sums);
    if (task.area) add_edge(face, rules, n_area_curve, n_area_line, box, area_only, sums);
  }
  return FACE_DONE;
}

// A face's volume item as the toolkit's volume integration leaves it: mass and centre relative
// to the reference point, added to the solid's sums by the toolkit's own addition.
class face_volume : public GProp_GProps {
 public:
  explicit face_volume(const gp_Pnt& location) : GProp_GProps(location) {}
  void set(const face_sums& sums) {
    if (std::fabs(sums.volume) < zero_face_mass) {
      dim = 0.0;
      g.SetCoord(0.0, 0.0, 0.0);
      return;
    }
    dim = sums.volume;
    const double inverse = 1.0 / sums.volume;
    g.SetCoord(sums.moment[0] * inverse, sums.moment[1] * inverse, sums.moment[2] * inverse);
  }
};

double face_area(const face_sums& sums) { return std::fabs(sums.area) < zero_face_mass ? 0.0 : sums.area; }

// The toolkit's reference point of a shape's integration: the mean of its vertices, each
// counted as often as it is met. False when the shape has no vertex.
bool vertex_centre(const TopoDS_Shape& shape, gp_Pnt* centre) {
  gp_XYZ sum(0.0, 0.0, 0.0);
  int n_vertices = 0;
  for (TopExp_Explorer vertices(shape, TopAbs_VERTEX); vertices.More(); vertices.Next(), ++n_vertices)
    sum += BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current())).XYZ();
  if (n_vertices == 0) return false;
  *centre = gp_Pnt(sum / n_vertices);
  return true;
}

// Running state of one shape's pass: the last face's area, which the toolkit's surface
// integration repeats for a face whose edge it cannot load.
struct shape_pass {
  BRepGProp_Face face;
  BRepGProp_Domain domain;
  gauss_rules rules;
  double last_area = 0.0;
  double area = 0.0;
};

bool has_surface(const TopoDS_Face& face) {
  TopLoc_Location location;
  return !BRep_Tool::Surface(face, location).IsNull();
}

// Sets `volume` to the solid's volume props and adds its faces' areas to the pass. False when a
// face is not covered.
bool add_solid(const TopoDS_Shape& solid, shape_pass* pass, GProp_GProps* volume) {
  gp_Pnt reference;
  if (!vertex_centre(solid, &reference)) return false;
  gp_Pnt origin(0.0, 0.0, 0.0);
  origin.Transform(solid.Location());
  *volume = GProp_GProps(origin);
  face_volume item(reference);
  for (TopExp_Explorer faces(solid, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    if (!has_surface(face)) return false;
    // Faces inside or outside the material bound no volume; they still have an area.
    const TopAbs_Orientation orientation = face.Orientation();
    face_task task;
    task.location = reference;
    task.volume = orientation == TopAbs_FORWARD || orientation == TopAbs_REVERSED;
    task.area = true;
    face_sums sums;
    pass->face.Load(face);
    const face_result result = integrate_face(pass->face, pass->domain, &pass->rules, task, &sums);
    if (result == FACE_NOT_COVERED) return false;
    if (result == FACE_DONE) {
      if (task.volume) item.set(sums);
      pass->last_area = face_area(sums);
    }
    if (task.volume) volume->Add(item);
    pass->area += pass->last_area;
  }
  return true;
}

// One shape in one pass: its solids' volume props into `volume`, all its faces' area into
// `area`. False when some face is not covered (nothing is added then).
bool add_shape(const TopoDS_Shape& shape, GProp_GProps* volume, double* area) {
  shape_pass pass;
  std::vector<GProp_GProps> solid_volumes;
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    solid_volumes.emplace_back();
    if (!add_solid(solids.Current(), &pass, &solid_volumes.back())) return false;
  }
  face_task area_task;
  area_task.area = true;
  for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SOLID); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    if (!has_surface(face)) return false;
    face_sums sums;
    pass.face.Load(face);
    const face_result result = integrate_face(pass.face, pass.domain, &pass.rules, area_task, &sums);
    if (result == FACE_NOT_COVERED) return false;
    if (result == FACE_DONE) pass.last_area = face_area(sums);
    pass.area += pass.last_area;
  }
  for (const GProp_GProps& solid_volume : solid_volumes) volume->Add(solid_volume);
  *area += pass.area;
  return true;
}

}  // namespace

void step_mass_properties(const std::vector<TopoDS_Shape>& shapes, double* volume, double centre[3], double* area) {
  GProp_GProps volume_sum;
  double area_sum = 0.0;
  for (const TopoDS_Shape& shape : shapes) {
    if (add_shape(shape, &volume_sum, &area_sum)) continue;
    // Faces without a surface or with an unbounded box: the toolkit's own two passes.
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
      GProp_GProps solid_volume;
      BRepGProp::VolumeProperties(solids.Current(), solid_volume);
      volume_sum.Add(solid_volume);
    }
    GProp_GProps shape_area;
    BRepGProp::SurfaceProperties(shape, shape_area);
    area_sum += shape_area.Mass();
  }
  *volume = volume_sum.Mass();
  *area = area_sum;
  const gp_Pnt centre_of_mass = volume_sum.CentreOfMass();
  centre[0] = centre_of_mass.X();
  centre[1] = centre_of_mass.Y();
  centre[2] = centre_of_mass.Z();
}
