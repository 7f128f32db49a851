// STEP files as documents of the document-server stand-in: the product tree becomes
// part and assembly documents with occurrences, colours become render styles and each part's
// B-rep becomes surface bodies. Lengths are converted to centimetres, the server's unit.
#include "platform/apprentice/step_document.h"

#include "platform/apprentice/step_fault_guard.h"
#include "platform/apprentice/step_file_check.h"
#include "platform/apprentice/step_mass.h"
#include "platform/apprentice/step_occt.h"
#include "platform/apprentice/step_product_tree.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <RWStepBasic_RWSiUnit.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_ConversionBasedUnitAndLengthUnit.hxx>
#include <StepBasic_ConversionBasedUnitAndSolidAngleUnit.hxx>
#include <StepBasic_MeasureWithUnit.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <StepBasic_SiUnitAndLengthUnit.hxx>
#include <StepBasic_SiUnitAndSolidAngleUnit.hxx>
#include <StepBasic_SolidAngleUnit.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <StepGeom_CartesianTransformationOperator.hxx>
#include <StepGeom_Curve.hxx>
#include <StepGeom_Pcurve.hxx>
#include <StepRepr_DefinitionalRepresentation.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepRepr_RepresentationContext.hxx>
#include <StepRepr_RepresentationRelationship.hxx>
#include <StepShape_ContextDependentShapeRepresentation.hxx>
#include <StepShape_ShapeDefinitionRepresentation.hxx>
#include <StepVisual_StyledItem.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Trsf.hxx>
#include <GeomConvert.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr double kCentimetresPerMetre = 100.0;
// Most placements of parts and sub-assemblies a file may expand to. Nested sub-assemblies each
// used a few times multiply: eleven levels used four times each are 4.2 million placements from
// a 45 KB file, which the reading walks and reports one by one.
constexpr uint64_t kMaxPlacements = 200000;
// The reader works in millimetres unless told otherwise; used when the tree does not say which
// unit it holds.
constexpr double kCentimetresPerMillimetre = 0.1;
// Gap in the face's parameters below which a loop of seams closes.
constexpr double kUvClosureTolerance = 1e-7;
// Reference radius (cm) below which a cone is given at its apex.
constexpr double kApexRadius = 1e-9;
// Components the reader makes itself (the pieces of one product's shape, not next assembly
// usages of the file) are named "=>[<entry>]" after the shape they place.
const char kPieceComponentPrefix[] = "=>[";
// Usages of a cycle named in its message before "...".
constexpr size_t kStepUsagesShown = 6;

struct step_context {
  const step_product_tree* tree = nullptr;
  double cm_per_unit = kCentimetresPerMillimetre;
  std::string file;                                   // absolute path of the STEP file
  std::map<std::string, size_t> document_of_entry;    // entry -> index in documents
  std::vector<std::unique_ptr<apprentice_document>>* documents = nullptr;
};

// One piece of a part's shape: a shape of the tree and where the part places it.
struct shape_piece {
  int label;
  TopLoc_Location location;
};

const step_tree_shape& tree_shape(const step_context& ctx, int label) { return ctx.tree->shapes[(size_t)label]; }

std::string text_of_name(bool has_name, const TCollection_ExtendedString& name) {
  if (!has_name) return std::string();
  const TCollection_AsciiString text(name);   // UTF-8, the stand-in's text
  return text.ToCString();
}

std::string label_name(const step_context& ctx, int label) {
  return text_of_name(tree_shape(ctx, label).has_name, tree_shape(ctx, label).name);
}

std::string component_name(const step_tree_child& component) {
  return text_of_name(component.has_name, component.name);
}

bool is_part_label(const step_context& ctx, int label);

// A component the reader made for a piece of one product's shape: no usage of a product (whatever
// its name) and referring to a part (a plain shape, or pieces again).
bool is_piece_component(const step_context& ctx, const step_tree_child& component) {
  return !component.product_usage && is_part_label(ctx, component.referred);
}

// A shape is a part when it is a plain shape or an assembly made only of the pieces of one
// product's shape (a solid beside a wireframe set, for one).
bool is_part_label(const step_context& ctx, int label) {
  if (!tree_shape(ctx, label).assembly) return true;
  for (const step_tree_child& component : tree_shape(ctx, label).children)
    if (component.referred >= 0 && !is_piece_component(ctx, component)) return false;
  return true;
}

// The plain shapes of a part with their placements in the part.
void collect_pieces(const step_context& ctx, int label, const TopLoc_Location& location,
                    std::vector<shape_piece>* pieces) {
  if (!tree_shape(ctx, label).assembly) {
    pieces->push_back(shape_piece{label, location});
    return;
  }
  for (const step_tree_child& component : tree_shape(ctx, label).children)
    if (component.referred >= 0) collect_pieces(ctx, component.referred, location * component.location, pieces);
}

// A product without any shape: what the reader keeps of an external reference whose file could
// not be read.
bool is_unresolved_product(const step_context& ctx, int label) {
  if (tree_shape(ctx, label).assembly) return false;
  const TopoDS_Shape shape = step_tree_shape_of(*ctx.tree, label);
  return shape.IsNull() || !TopoDS_Iterator(shape).More();
}

// The last part of an entry path: the product name without separators or control characters.
std::string file_name_text(const std::string& name) {
  std::string text;
  for (char c : name) text += (c == '/' || c == '\\' || (unsigned char)c < 0x20) ? '_' : c;
  return text.empty() ? std::string("unnamed") : text;
}

// Sibling occurrences with the same name get ":1", ":2", ... in order, as the server's
// occurrence names are unique below one parent.
void make_sibling_names_unique(std::vector<apprentice_occurrence>* occurrences) {
  std::map<std::string, int> uses;
  for (const apprentice_occurrence& occ : *occurrences) ++uses[occ.name];
  std::set<std::string> taken;
  for (const apprentice_occurrence& occ : *occurrences)
    if (uses[occ.name] == 1) taken.insert(occ.name);
  std::map<std::string, int> next;
  for (apprentice_occurrence& occ : *occurrences) {
    if (uses[occ.name] == 1) continue;
    std::string unique;
    do unique = occ.name + ":" + std::to_string(++next[occ.name]);
    while (taken.count(unique));
    taken.insert(unique);
    occ.name = unique;
  }
}

bool colour_at(const step_context& ctx, int index, Quantity_ColorRGBA* colour) {
  if (index < 0) return false;
  *colour = ctx.tree->colours[(size_t)index];
  return true;
}

bool label_colour(const step_context& ctx, int label, Quantity_ColorRGBA* colour) {
  return colour_at(ctx, tree_shape(ctx, label).colour, colour);
}

bool sub_shape_colour(const step_context& ctx, int piece, const TopoDS_Shape& sub, Quantity_ColorRGBA* colour) {
  const int child = step_tree_find_sub_shape(*ctx.tree, piece, sub);
  return child >= 0 && colour_at(ctx, tree_shape(ctx, piece).children[(size_t)child].colour, colour);
}

// A colour component (0..1) as a byte; out-of-range values are clamped and a value that is not
// a number (a damaged file's infinite component, converted) gives 0.
unsigned char colour_byte(double value) {
  const double scaled = std::round(value * 255.0);
  return (unsigned char)(scaled > 0.0 ? std::min(scaled, 255.0) : 0.0);
}

// The name of the document's render style for `colour`, added on first use. STEP carries one
// surface colour and its transparency: it becomes the diffuse and the ambient colour and the
// opacity; specular and emissive stay black and the shininess 0.
std::string render_style_for(apprentice_document* doc, const Quantity_ColorRGBA& colour) {
  Standard_Real red, green, blue;
  colour.GetRGB().Values(red, green, blue, Quantity_TOC_sRGB);
  apprentice_render_style style;
  style.diffuse[0] = colour_byte(red);
  style.diffuse[1] = colour_byte(green);
  style.diffuse[2] = colour_byte(blue);
  for (int i = 0; i < 3; ++i) style.ambient[i] = style.diffuse[i];
  style.opacity = colour.Alpha();
  char name[48];
  if (style.opacity < 1.0)
    std::snprintf(name, sizeof name, "#%02X%02X%02X %.3g", style.diffuse[0], style.diffuse[1], style.diffuse[2],
                  style.opacity);
  else
    std::snprintf(name, sizeof name, "#%02X%02X%02X", style.diffuse[0], style.diffuse[1], style.diffuse[2]);
  style.name = name;
  for (const apprentice_render_style& known : doc->render_styles)
    if (known.name == style.name) return style.name;
  doc->render_styles.push_back(style);
  return style.name;
}

void push_xyz(std::vector<double>* data, const gp_XYZ& v) {
  data->push_back(v.X());
  data->push_back(v.Y());
  data->push_back(v.Z());
}

// The full knot vector of a B-spline (each knot repeated by its multiplicity).
std::vector<double> flat_knots(const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults) {
  std::vector<double> flat;
  for (int i = knots.Lower(); i <= knots.Upper(); ++i)
    for (int m = 0; m < mults(i); ++m) flat.push_back(knots(i));
  return flat;
}

// A B-spline curve as curve kind 104 (made non-periodic first).
apprentice_geometry bspline_curve_geometry(Handle(Geom_BSplineCurve) curve) {
  if (curve->IsPeriodic()) {
    curve = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
    curve->SetNotPeriodic();
  }
  apprentice_geometry g;
  g.kind = 104;
  const int n = curve->NbPoles();
  const bool rational = curve->IsRational();
  TColStd_Array1OfReal knots(1, curve->NbKnots());
  TColStd_Array1OfInteger mults(1, curve->NbKnots());
  curve->Knots(knots);
  curve->Multiplicities(mults);
  const std::vector<double> flat = flat_knots(knots, mults);
  g.data = {double(curve->Degree() + 1), double(n), double(flat.size()), rational ? 1.0 : 0.0, 0.0};
  for (int i = 1; i <= n; ++i) push_xyz(&g.data, curve->Pole(i).XYZ());
  g.data.insert(g.data.end(), flat.begin(), flat.end());
  if (rational)
    for (int i = 1; i <= n; ++i) g.data.push_back(curve->Weight(i));
  return g;
}

// The geometry of an edge as the server reports it: lines, circles and ellipses as they are
// (the reader cuts them to the edge's vertices), any other curve as a B-spline covering exactly
// the edge's range, so that its natural range runs from the start to the stop vertex.
apprentice_geometry edge_curve_geometry(const TopoDS_Edge& forward) {
  apprentice_geometry g;
  Standard_Real first = 0.0, last = 0.0;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(forward, first, last);
  if (curve.IsNull()) return g;
  while (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
    curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();
  if (Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve)) {
    g.kind = 101;
    push_xyz(&g.data, line->Position().Location().XYZ());
    push_xyz(&g.data, line->Position().Direction().XYZ());
    return g;
  }
  if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve)) {
    g.kind = 102;
    push_xyz(&g.data, circle->Location().XYZ());
    push_xyz(&g.data, circle->Axis().Direction().XYZ());
    g.data.push_back(circle->Radius());
    return g;
  }
  if (Handle(Geom_Ellipse) ellipse = Handle(Geom_Ellipse)::DownCast(curve)) {
    g.kind = 103;
    push_xyz(&g.data, ellipse->Location().XYZ());
    push_xyz(&g.data, ellipse->Axis().Direction().XYZ());
    push_xyz(&g.data, ellipse->XAxis().Direction().XYZ() * ellipse->MajorRadius());
    g.data.push_back(ellipse->MinorRadius() / ellipse->MajorRadius());
    return g;
  }
  Handle(Geom_BSplineCurve) spline;
  if (Handle(Geom_BSplineCurve) given = Handle(Geom_BSplineCurve)::DownCast(curve)) {
    spline = Handle(Geom_BSplineCurve)::DownCast(given->Copy());
    if (given->IsPeriodic() || first > given->FirstParameter() || last < given->LastParameter())
      spline->Segment(first, last);
  } else {
    spline = GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(curve, first, last));
  }
  return bspline_curve_geometry(spline);
}

// Whether a face with parameter box `box` (u0, v0, u1, v1) lies on the toolkit cone's nappe
// beyond the apex: its radius R + v sin(semi_angle) is negative at one end of the v range and
// at neither end positive.
bool cone_face_beyond_apex(double ref_radius, double semi_angle, const double box[4]) {
  const double sine = std::sin(semi_angle);
  const double ends[2] = {ref_radius + box[1] * sine, ref_radius + box[3] * sine};
  return std::max(ends[0], ends[1]) <= kApexRadius && std::min(ends[0], ends[1]) < -kApexRadius;
}

// The surface of a face as the server reports it: the analytic kinds with their frame, a
// B-spline surface as it is, any other surface cut to the face's parameter box and converted.
apprentice_geometry face_surface_geometry(const TopoDS_Face& face, double box[4]) {
  apprentice_geometry g;
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return g;
  while (surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
    surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
  if (Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface)) {
    const gp_Ax3 frame = plane->Position();
    g.kind = 2;
    push_xyz(&g.data, frame.Location().XYZ());
    push_xyz(&g.data, frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ()));
    push_xyz(&g.data, frame.XDirection().XYZ());
    return g;
  }
  if (Handle(Geom_CylindricalSurface) cylinder = Handle(Geom_CylindricalSurface)::DownCast(surface)) {
    const gp_Ax3 frame = cylinder->Position();
    g.kind = 1;
    push_xyz(&g.data, frame.Location().XYZ());
    push_xyz(&g.data, frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ()));
    g.data.push_back(cylinder->Radius());
    push_xyz(&g.data, frame.XDirection().XYZ());
    return g;
  }
  if (Handle(Geom_ConicalSurface) cone = Handle(Geom_ConicalSurface)::DownCast(surface)) {
    const gp_Ax3 frame = cone->Position();
    g.kind = 3;
    gp_XYZ axis = frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ());
    gp_XYZ x_direction = frame.XDirection().XYZ();
    gp_XYZ base = frame.Location().XYZ();
    double radius = cone->RefRadius();
    if (cone_face_beyond_apex(radius, cone->SemiAngle(), box)) {
      // The toolkit's cone runs on through its apex, where the radius turns negative; the
      // server's cone is one nappe. A face on the far nappe is reported on the cone turned
      // over: the axis and x direction reversed, its reference circle through the face's end
      // farthest from the apex, and the face's parameters mapped to u' = -u, v' = v_ref - v.
      const double sine = std::sin(cone->SemiAngle());
      const double apex_v = -radius / sine;
      const double reference_v = std::fabs(box[1] - apex_v) >= std::fabs(box[3] - apex_v) ? box[1] : box[3];
      base += axis * (reference_v * std::cos(cone->SemiAngle()));
      radius = -(radius + reference_v * sine);
      axis.Reverse();
      x_direction.Reverse();
      const double u_box[2] = {-box[2], -box[0]}, v_box[2] = {reference_v - box[3], reference_v - box[1]};
      const double period = cone->UPeriod();
      const double turns = u_box[0] < 0.0 ? std::ceil(-u_box[0] / period) * period : 0.0;
      box[0] = u_box[0] + turns;
      box[2] = u_box[1] + turns;
      box[1] = v_box[0];
      box[3] = v_box[1];
    }
    // A cone given at its apex has no reference circle there: the server reports the circle
    // through the face's far end instead, and the face's v parameters from that circle.
    if (std::fabs(radius) < kApexRadius) {
      const double far_end = std::fabs(box[3]) >= std::fabs(box[1]) ? box[3] : box[1];
      const double shifted = radius + far_end * std::sin(cone->SemiAngle());
      if (shifted > kApexRadius) {
        base += axis * (far_end * std::cos(cone->SemiAngle()));
        radius = shifted;
        box[1] -= far_end;
        box[3] -= far_end;
      }
    }
    push_xyz(&g.data, base);
    push_xyz(&g.data, axis);
    g.data.push_back(radius);
    g.data.push_back(std::fabs(cone->SemiAngle()));
    g.data.push_back(cone->SemiAngle() > 0.0 ? 1.0 : 0.0);
    push_xyz(&g.data, x_direction);
    return g;
  }
  if (Handle(Geom_SphericalSurface) sphere = Handle(Geom_SphericalSurface)::DownCast(surface)) {
    const gp_Ax3 frame = sphere->Position();
    g.kind = 4;
    push_xyz(&g.data, frame.Location().XYZ());
    g.data.push_back(sphere->Radius());
    push_xyz(&g.data, frame.XDirection().XYZ());
    push_xyz(&g.data, frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ()));
    return g;
  }
  if (Handle(Geom_ToroidalSurface) torus = Handle(Geom_ToroidalSurface)::DownCast(surface)) {
    const gp_Ax3 frame = torus->Position();
    g.kind = 5;
    push_xyz(&g.data, frame.Location().XYZ());
    push_xyz(&g.data, frame.XDirection().XYZ().Crossed(frame.YDirection().XYZ()));
    g.data.push_back(torus->MajorRadius());
    g.data.push_back(torus->MinorRadius());
    push_xyz(&g.data, frame.XDirection().XYZ());
    return g;
  }
  Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(surface);
  if (spline.IsNull()) {
    // The face's box, taken from its uv curves, may pass the ends of a bounded surface (an
    // offset surface, an extrusion) by a rounding error, which the trim refuses: it is cut to
    // the surface's own range.
    double trim[4] = {box[0], box[1], box[2], box[3]}, u0, u1, v0, v1;
    surface->Bounds(u0, u1, v0, v1);
    if (!surface->IsUPeriodic()) {
      trim[0] = std::max(trim[0], u0);
      trim[2] = std::min(trim[2], u1);
    }
    if (!surface->IsVPeriodic()) {
      trim[1] = std::max(trim[1], v0);
      trim[3] = std::min(trim[3], v1);
    }
    spline = GeomConvert::SurfaceToBSplineSurface(
        new Geom_RectangularTrimmedSurface(surface, trim[0], trim[2], trim[1], trim[3]));
  }
  if (spline->IsUPeriodic() || spline->IsVPeriodic()) {
    spline = Handle(Geom_BSplineSurface)::DownCast(spline->Copy());
    if (spline->IsUPeriodic()) spline->SetUNotPeriodic();
    if (spline->IsVPeriodic()) spline->SetVNotPeriodic();
  }
  g.kind = 6;
  const int nu = spline->NbUPoles(), nv = spline->NbVPoles();
  const bool rational = spline->IsURational() || spline->IsVRational();
  TColStd_Array1OfReal uk(1, spline->NbUKnots()), vk(1, spline->NbVKnots());
  TColStd_Array1OfInteger um(1, spline->NbUKnots()), vm(1, spline->NbVKnots());
  spline->UKnots(uk);
  spline->UMultiplicities(um);
  spline->VKnots(vk);
  spline->VMultiplicities(vm);
  const std::vector<double> uflat = flat_knots(uk, um), vflat = flat_knots(vk, vm);
  g.data = {double(spline->UDegree() + 1), double(spline->VDegree() + 1), double(nu), double(nv),
            double(uflat.size()), double(vflat.size()), rational ? 1.0 : 0.0};
  for (int i = 1; i <= nu; ++i)
    for (int j = 1; j <= nv; ++j) push_xyz(&g.data, spline->Pole(i, j).XYZ());
  g.data.insert(g.data.end(), uflat.begin(), uflat.end());
  g.data.insert(g.data.end(), vflat.begin(), vflat.end());
  if (rational)
    for (int i = 1; i <= nu; ++i)
      for (int j = 1; j <= nv; ++j) g.data.push_back(spline->Weight(i, j));
  return g;
}

// One use of an edge in a loop: the edge and the direction it is run in.
struct oriented_use {
  TopoDS_Edge edge;
  TopAbs_Orientation direction;
};

// Start and end of an edge use in the face's parameters; false without a uv curve.
bool use_uv_ends(const TopoDS_Edge& edge, TopAbs_Orientation direction, const TopoDS_Face& face, gp_Pnt2d* start,
                 gp_Pnt2d* end) {
  Standard_Real first = 0.0, last = 0.0;
  Handle(Geom2d_Curve) uv_curve = BRep_Tool::CurveOnSurface(TopoDS::Edge(edge.Oriented(direction)), face, first, last);
  if (uv_curve.IsNull()) return false;
  const gp_Pnt2d a = uv_curve->Value(first), b = uv_curve->Value(last);
  *start = direction == TopAbs_REVERSED ? b : a;
  *end = direction == TopAbs_REVERSED ? a : b;
  return true;
}

// Twice the signed area enclosed by a loop's uses in the face's parameters (each use sampled at
// its ends and middle); positive when the loop runs anticlockwise.
double loop_uv_area(const std::vector<oriented_use>& uses, const TopoDS_Face& face) {
  std::vector<gp_Pnt2d> points;
  for (const oriented_use& use : uses) {
    Standard_Real first = 0.0, last = 0.0;
    Handle(Geom2d_Curve) uv_curve =
        BRep_Tool::CurveOnSurface(TopoDS::Edge(use.edge.Oriented(use.direction)), face, first, last);
    if (uv_curve.IsNull()) continue;
    if (use.direction == TopAbs_REVERSED) std::swap(first, last);
    points.push_back(uv_curve->Value(first));
    points.push_back(uv_curve->Value(0.5 * (first + last)));
  }
  double area = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const gp_Pnt2d& a = points[i];
    const gp_Pnt2d& b = points[(i + 1) % points.size()];
    area += a.X() * b.Y() - b.X() * a.Y();
  }
  return area;
}

// The uses of a wire in order round the loop. The wire explorer gives the order, but it cannot
// tell the direction of a closed edge (one vertex) from the vertices: an edge used once runs in
// the direction the wire holds it in; an edge used twice (a seam) runs in the direction whose
// start in the face's parameters meets the end of the use before it.
std::vector<oriented_use> loop_uses(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  std::map<const void*, std::vector<TopAbs_Orientation>> in_wire;
  for (TopExp_Explorer edges(wire, TopAbs_EDGE); edges.More(); edges.Next())
    in_wire[edges.Current().TShape().get()].push_back(edges.Current().Orientation());
  std::vector<oriented_use> uses;
  std::vector<bool> settled;
  for (BRepTools_WireExplorer it(wire, face); it.More(); it.Next()) {
    const std::vector<TopAbs_Orientation>& held = in_wire[it.Current().TShape().get()];
    const bool once = held.size() == 1 || (held.size() > 1 && held[0] == held[1]);
    uses.push_back({it.Current(), once && !held.empty() ? held[0] : it.Orientation()});
    settled.push_back(once && !held.empty());
  }
  const size_t n = uses.size();
  size_t start = 0;
  while (start < n && !settled[start]) ++start;
  // Settles every use after `from` by the end of the use before it; returns the gap between the
  // last use's end and the first use's start (the loop closes where it is 0).
  auto settle_from = [&](size_t from, std::vector<oriented_use>* chain) {
    std::vector<bool> done = settled;
    done[from] = true;
    for (size_t k = 1; k < n; ++k) {
      const size_t i = (from + k) % n, before = (from + k - 1) % n;
      if (done[i]) continue;
      gp_Pnt2d prev_start, prev_end, forward_start, forward_end, reversed_start, reversed_end;
      if (!use_uv_ends((*chain)[before].edge, (*chain)[before].direction, face, &prev_start, &prev_end) ||
          !use_uv_ends((*chain)[i].edge, TopAbs_FORWARD, face, &forward_start, &forward_end) ||
          !use_uv_ends((*chain)[i].edge, TopAbs_REVERSED, face, &reversed_start, &reversed_end))
        continue;
      (*chain)[i].direction = prev_end.SquareDistance(forward_start) <= prev_end.SquareDistance(reversed_start)
                                  ? TopAbs_FORWARD : TopAbs_REVERSED;
      done[i] = true;
    }
    gp_Pnt2d first_start, first_end, last_start, last_end;
    if (!use_uv_ends(chain->front().edge, chain->front().direction, face, &first_start, &first_end) ||
        !use_uv_ends(chain->back().edge, chain->back().direction, face, &last_start, &last_end))
      return 0.0;
    return last_end.SquareDistance(first_start);
  };
  if (n == 0) return uses;
  if (start < n) {
    settle_from(start, &uses);
    return uses;
  }
  // Only seams: the first use's direction is the one with which the loop closes.
  std::vector<oriented_use> forward = uses, reversed = uses;
  forward[0].direction = TopAbs_FORWARD;
  reversed[0].direction = TopAbs_REVERSED;
  const double forward_gap = settle_from(0, &forward), reversed_gap = settle_from(0, &reversed);
  if (std::fabs(forward_gap - reversed_gap) > kUvClosureTolerance * kUvClosureTolerance)
    return forward_gap < reversed_gap ? forward : reversed;
  // Both close (a torus face bounded by its two seams): the loop runs anticlockwise in the
  // parameters of the face taken with its surface's orientation.
  return loop_uv_area(forward, face) >= 0.0 ? forward : reversed;
}

// Builds one surface body from shells of a piece. Topology is walked on the piece's own shape
// (so that colours are found on its sub-shape labels); geometry is taken from `placed`, the
// same shape moved by the part's placement of the piece and scaled to centimetres.
struct body_builder {
  const step_context* ctx;
  apprentice_document* doc;
  const shape_piece* piece;
  const BRepBuilderAPI_Transform* placed;
  std::string inherited_style;   // of the enclosing solid, shell or piece; empty: none
  apprentice_surface_body body;
  TopTools_IndexedMapOfShape vertex_map, edge_map;

  int vertex_index(const TopoDS_Vertex& vertex) {
    if (vertex.IsNull()) return -1;
    const int known = vertex_map.FindIndex(vertex);
    if (known > 0) return known - 1;
    vertex_map.Add(vertex);
    const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(placed->ModifiedShape(vertex)));
    apprentice_vertex v;
    v.point[0] = point.X();
    v.point[1] = point.Y();
    v.point[2] = point.Z();
    body.vertices.push_back(v);
    return (int)body.vertices.size() - 1;
  }

  int edge_index(const TopoDS_Edge& edge) {
    const TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
    const int known = edge_map.FindIndex(forward);
    if (known > 0) return known - 1;
    edge_map.Add(forward);
    TopoDS_Vertex first, last;
    TopExp::Vertices(forward, first, last);
    apprentice_edge e;
    e.start_vertex = vertex_index(first);
    e.stop_vertex = vertex_index(last);
    e.curve = edge_curve_geometry(TopoDS::Edge(placed->ModifiedShape(forward)));
    body.edges.push_back(e);
    return (int)body.edges.size() - 1;
  }

  std::string face_style(const TopoDS_Face& face) {
    Quantity_ColorRGBA colour;
    if (sub_shape_colour(*ctx, piece->label, face, &colour)) return render_style_for(doc, colour);
    return inherited_style;
  }

  int add_face(const TopoDS_Face& face) {
    apprentice_face f;
    Standard_Real umin, umax, vmin, vmax;
    BRepTools::UVBounds(TopoDS::Face(placed->ModifiedShape(face)), umin, umax, vmin, vmax);
    f.parameter_box[0] = umin;
    f.parameter_box[1] = vmin;
    f.parameter_box[2] = umax;
    f.parameter_box[3] = vmax;
    f.surface = face_surface_geometry(TopoDS::Face(placed->ModifiedShape(face)), f.parameter_box);
    f.parameter_reversed = face.Orientation() == TopAbs_REVERSED;
    // Loops are walked on the face taken with the surface's own orientation, where they run
    // anticlockwise about the surface normal; a reversed face's loops then run the other way
    // round, so that every loop runs anticlockwise about the face's own normal.
    const TopoDS_Face on_surface = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    for (TopoDS_Iterator wires(on_surface); wires.More(); wires.Next()) {
      if (wires.Value().ShapeType() != TopAbs_WIRE) continue;
      apprentice_loop loop;
      for (const oriented_use& use : loop_uses(TopoDS::Wire(wires.Value()), on_surface)) {
        // A degenerated edge (the pole of a sphere) has no curve: the server reports none.
        if (BRep_Tool::Degenerated(use.edge)) continue;
        apprentice_edge_use edge_use;
        edge_use.edge = edge_index(use.edge);
        edge_use.opposed_to_edge = use.direction == TopAbs_REVERSED;
        loop.edge_uses.push_back(edge_use);
      }
      if (f.parameter_reversed) {
        std::reverse(loop.edge_uses.begin(), loop.edge_uses.end());
        for (apprentice_edge_use& use : loop.edge_uses) use.opposed_to_edge = !use.opposed_to_edge;
      }
      f.loops.push_back(std::move(loop));
    }
    f.render_style = face_style(face);
    body.faces.push_back(std::move(f));
    return (int)body.faces.size() - 1;
  }

  void add_shell(const TopoDS_Shape& shell_or_faces, bool is_void) {
    const std::string enclosing = inherited_style;
    Quantity_ColorRGBA colour;
    if (shell_or_faces.ShapeType() == TopAbs_SHELL && sub_shape_colour(*ctx, piece->label, shell_or_faces, &colour))
      inherited_style = render_style_for(doc, colour);
    apprentice_shell shell;
    shell.is_void = is_void;
    for (TopExp_Explorer faces(shell_or_faces, TopAbs_FACE); faces.More(); faces.Next())
      shell.faces.push_back(add_face(TopoDS::Face(faces.Current())));
    body.shells.push_back(std::move(shell));
    inherited_style = enclosing;
  }
};

// The shape with each solid, shell or face its compounds list more than once at the same place
// kept once: a representation may list one solid thousands of times, which would make as many
// identical bodies. A shape with no repeat is returned as it is.
TopoDS_Shape without_repeated_listings(const TopoDS_Shape& shape) {
  if (shape.IsNull() || (shape.ShapeType() != TopAbs_COMPOUND && shape.ShapeType() != TopAbs_COMPSOLID)) return shape;
  std::vector<TopoDS_Shape> items, pending{shape};
  TopTools_IndexedMapOfShape unique_items;
  while (!pending.empty()) {
    const TopoDS_Shape held = pending.back();
    pending.pop_back();
    std::vector<TopoDS_Shape> inside;
    for (TopoDS_Iterator it(held); it.More(); it.Next()) inside.push_back(it.Value());
    // Reversed onto the stack so that items keep the order they are listed in.
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
      if (it->ShapeType() == TopAbs_COMPOUND) pending.push_back(*it);
      else items.push_back(*it);
    }
  }
  for (const TopoDS_Shape& item : items) unique_items.Add(item);
  if (unique_items.Extent() == (int)items.size()) return shape;
  TopoDS_Compound kept;
  BRep_Builder builder;
  builder.MakeCompound(kept);
  for (int i = 1; i <= unique_items.Extent(); ++i) builder.Add(kept, unique_items.FindKey(i));
  return kept;
}

// Adds the bodies of one piece to the part's document and, when it has a shape, that shape
// placed in its part and scaled to cm to *placed_shapes.
void add_piece_bodies(const step_context& ctx, apprentice_document* doc, const shape_piece& piece,
                      const std::string& piece_style, std::vector<TopoDS_Shape>* placed_shapes) {
  const TopoDS_Shape shape = without_repeated_listings(step_tree_shape_of(*ctx.tree, piece.label));
  if (shape.IsNull()) return;
  gp_Trsf to_cm;
  to_cm.SetScale(gp_Pnt(0.0, 0.0, 0.0), ctx.cm_per_unit);
  const BRepBuilderAPI_Transform placed(shape, to_cm * piece.location.Transformation(), Standard_True);
  placed_shapes->push_back(placed.ModifiedShape(shape));
  auto new_builder = [&](const std::string& style) {
    body_builder builder{&ctx, doc, &piece, &placed, style, {}, {}, {}};
    builder.body.name = "Solid" + std::to_string(doc->bodies.size() + 1);
    return builder;
  };

  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    const TopoDS_Solid solid = TopoDS::Solid(solids.Current());
    Quantity_ColorRGBA colour;
    body_builder builder = new_builder(sub_shape_colour(ctx, piece.label, solid, &colour)
                                           ? render_style_for(doc, colour) : piece_style);
    const TopoDS_Shell outer = BRepClass3d::OuterShell(solid);
    if (!outer.IsNull()) builder.add_shell(outer, false);
    for (TopExp_Explorer shells(solid, TopAbs_SHELL); shells.More(); shells.Next())
      if (!shells.Current().IsSame(outer)) builder.add_shell(shells.Current(), true);
    doc->bodies.push_back(std::move(builder.body));
  }
  // Shells outside solids (surface models): a body each. Faces outside shells: one body.
  for (TopExp_Explorer shells(shape, TopAbs_SHELL, TopAbs_SOLID); shells.More(); shells.Next()) {
    body_builder builder = new_builder(piece_style);
    builder.add_shell(shells.Current(), false);
    doc->bodies.push_back(std::move(builder.body));
  }
  TopoDS_Compound loose_faces;
  BRep_Builder compound_builder;
  compound_builder.MakeCompound(loose_faces);
  bool any_loose = false;
  for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next()) {
    compound_builder.Add(loose_faces, faces.Current());
    any_loose = true;
  }
  if (any_loose) {
    body_builder builder = new_builder(piece_style);
    builder.add_shell(loose_faces, false);
    doc->bodies.push_back(std::move(builder.body));
  }
}

// What occurrences of the part report: the volume and centre of its solids, the area of its
// faces (cm), worked out of its placed pieces. Left empty when the part has no volume, or when
// the toolkit fails on the shapes (the occurrences then report none).
void part_mass(const std::vector<TopoDS_Shape>& pieces, apprentice_mass_properties* mass) {
  apprentice_mass_properties sums;
  std::string fault;
  try {
    // A fault leaves what the toolkit had allocated unreachable, as in the reading.
    step_untracked_allocations untracked;
    if (step_run_fault_guarded(
            [&]() {
              double volume = 0.0, area = 0.0, centre[3];
              step_mass_properties(pieces, &volume, centre, &area);
              if (volume <= 0.0) return;
              sums.present = true;
              sums.volume = volume;
              sums.area = area;
              for (int k = 0; k < 3; ++k) sums.center_of_mass[k] = centre[k];
            },
            &fault) != 0)
      return;
  } catch (const Standard_Failure&) {
    return;
  } catch (const std::exception&) {
    return;
  }
  *mass = sums;
}

void fill_part(const step_context& ctx, int label, apprentice_document* doc) {
  doc->document_type = APPRENTICE_DOCUMENT_PART;
  std::vector<shape_piece> pieces;
  collect_pieces(ctx, label, TopLoc_Location(), &pieces);
  Quantity_ColorRGBA colour;
  std::string part_style;
  if (label_colour(ctx, label, &colour)) part_style = render_style_for(doc, colour);
  std::vector<TopoDS_Shape> placed_shapes;
  for (const shape_piece& piece : pieces) {
    std::string piece_style = part_style;
    if (piece.label != label && label_colour(ctx, piece.label, &colour)) piece_style = render_style_for(doc, colour);
    add_piece_bodies(ctx, doc, piece, piece_style, &placed_shapes);
  }
  // The document's own style: the part's colour, else the first colour met in it.
  doc->active_render_style = part_style.empty() && !doc->render_styles.empty() ? doc->render_styles[0].name : part_style;
  // The mass is integrated over the faces, which costs more than the rest of the part: it is
  // worked out only once some occurrence asks for a mass, with the other parts' on other threads
  // (each part's own copies of its shapes are all it reads). The shapes are kept for it until then.
  doc->mass_on_demand = [placed_shapes = std::move(placed_shapes)](apprentice_mass_properties* mass) {
    part_mass(placed_shapes, mass);
  };
}

size_t document_for_label(step_context& ctx, int label, const std::string& path);

apprentice_occurrence make_occurrence(step_context& ctx, const std::string& name, int referred,
                                      const TopLoc_Location& location) {
  apprentice_occurrence occ;
  occ.name = name;
  step_location_to_matrix(location, ctx.cm_per_unit, occ.transform);
  if (is_unresolved_product(ctx, referred)) {
    // The server cannot give the definition of a component whose file is missing.
    occ.suppressed = true;
    return occ;
  }
  // No children: the server takes the sub-occurrences from the referenced document and places
  // them through this occurrence.
  occ.document_path = (*ctx.documents)[document_for_label(ctx, referred, std::string())]->path;
  return occ;
}

void fill_assembly(step_context& ctx, int label, size_t index) {
  std::vector<apprentice_occurrence> occurrences;
  for (size_t c = 0; c < tree_shape(ctx, label).children.size(); ++c) {
    const step_tree_child& component = tree_shape(ctx, label).children[c];
    if (component.referred < 0) continue;
    std::string name = component_name(component);
    if (name.empty() || name.compare(0, sizeof kPieceComponentPrefix - 1, kPieceComponentPrefix) == 0)
      name = label_name(ctx, component.referred);
    if (name.empty()) name = file_name_text(name);
    occurrences.push_back(make_occurrence(ctx, name, component.referred, component.location));
  }
  make_sibling_names_unique(&occurrences);
  apprentice_document* doc = (*ctx.documents)[index].get();
  doc->document_type = APPRENTICE_DOCUMENT_ASSEMBLY;
  doc->occurrences = std::move(occurrences);
}

// The document of a label, made on first use. `path` names the file's top document; empty
// gives the label's entry path.
size_t document_for_label(step_context& ctx, int label, const std::string& path) {
  const std::string entry = step_tree_entry(label);
  const auto known = ctx.document_of_entry.find(entry);
  if (known != ctx.document_of_entry.end()) return known->second;
  const bool part = is_part_label(ctx, label);
  auto doc = std::make_unique<apprentice_document>();
  doc->path = !path.empty() ? path
                            : ctx.file + "#" + entry + "/" + file_name_text(label_name(ctx, label)) + (part ? ".ipt" : ".iam");
  const size_t index = ctx.documents->size();
  ctx.documents->push_back(std::move(doc));
  ctx.document_of_entry[entry] = index;
  if (part)
    fill_part(ctx, label, (*ctx.documents)[index].get());
  else
    fill_assembly(ctx, label, index);
  return index;
}

// Several root products: the file's document is an assembly placing each of them as it is.
void fill_root_assembly(step_context& ctx, const std::vector<int>& roots, const std::string& path) {
  auto doc = std::make_unique<apprentice_document>();
  doc->path = path;
  doc->document_type = APPRENTICE_DOCUMENT_ASSEMBLY;
  ctx.documents->push_back(std::move(doc));
  std::vector<apprentice_occurrence> occurrences;
  for (int root : roots) occurrences.push_back(make_occurrence(ctx, label_name(ctx, root), root, TopLoc_Location()));
  make_sibling_names_unique(&occurrences);
  (*ctx.documents)[0]->occurrences = std::move(occurrences);
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Reads the file's text into *text and checks it (step_file_check.h), filling *table with its
// references. 0, or -1 with a message naming the file.
int read_checked_step_text(const std::string& absolute, std::string* text, step_reference_table* table,
                           std::string* error) {
  if (step_read_text_file(absolute, text) != 0) {
    set_error(error, "cannot read STEP file " + absolute);
    return -1;
  }
  std::string problem;
  if (step_check_file_text(*text, table, &problem) == 0) return 0;
  set_error(error, "STEP file " + absolute + ", " + problem);
  return -1;
}

// The entities the translation starts from: the shape definitions of products, the placements
// of components and the relationships between representations.
bool is_structure_entity(const Handle(Standard_Transient) & entity) {
  return entity->IsKind(STANDARD_TYPE(StepShape_ShapeDefinitionRepresentation)) ||
         entity->IsKind(STANDARD_TYPE(StepShape_ContextDependentShapeRepresentation)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_RepresentationRelationship)) ||
         entity->IsKind(STANDARD_TYPE(StepRepr_NextAssemblyUsageOccurrence));
}

// Presentation entities (annotations, texts, styles, draughting models): the shape translation
// never reads them, though a shape representation may list an annotation among its items or
// relate itself to a draughting model; only PMI reads them, and colours are taken from styled
// items on their own.
bool is_presentation_entity(const Handle(Standard_Transient) & entity) {
  return std::strncmp(entity->DynamicType()->Name(), "StepVisual_", 11) == 0;
}

// 0 for a PCURVE whose parameter-space representation does not start with a curve (the
// toolkit's translation takes its first item as a curve without looking); 1 otherwise.
bool pcurve_has_curve(const Handle(Standard_Transient) & entity) {
  const Handle(StepGeom_Pcurve) pcurve = Handle(StepGeom_Pcurve)::DownCast(entity);
  if (pcurve.IsNull()) return true;
  const Handle(StepRepr_DefinitionalRepresentation) space = pcurve->ReferenceToCurve();
  if (space.IsNull() || space->NbItems() < 1) return false;
  return !Handle(StepGeom_Curve)::DownCast(space->ItemsValue(1)).IsNull();
}

// A number as a message shows it.
std::string shown_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// What is unsound about a length unit or a transformation's scale, which the toolkit would
// take without a word: an SI length unit that is no metre (radians, seconds), read as
// millimetres; a conversion factor that is no positive length (0 makes the model a point, a
// negative one turns it inside out); a scale that is not positive or whose reciprocal is
// beyond the doubles (1E-320). Empty when sound or of another type.
std::string unsound_unit_or_scale(const Handle(Standard_Transient) & entity) {
  const Handle(StepBasic_SiUnitAndLengthUnit) si_length = Handle(StepBasic_SiUnitAndLengthUnit)::DownCast(entity);
  if (!si_length.IsNull() && si_length->Name() != StepBasic_sunMetre)
    return "length unit " + std::string(RWStepBasic_RWSiUnit().EncodeName(si_length->Name()).ToCString()) +
           " is not a length";
  const Handle(StepBasic_ConversionBasedUnitAndLengthUnit) converted =
      Handle(StepBasic_ConversionBasedUnitAndLengthUnit)::DownCast(entity);
  if (!converted.IsNull() && !converted->ConversionFactor().IsNull()) {
    const double factor = converted->ConversionFactor()->ValueComponent();
    if (!(std::isfinite(factor) && factor > 0.0)) {
      const Handle(TCollection_HAsciiString) name = converted->Name();
      return "length unit '" + std::string(name.IsNull() ? "" : name->ToCString()) + "' has a conversion factor of " +
             shown_number(factor) + ", not a positive length";
    }
  }
  const Handle(StepGeom_CartesianTransformationOperator) operation =
      Handle(StepGeom_CartesianTransformationOperator)::DownCast(entity);
  if (!operation.IsNull() && operation->HasScale()) {
    const double scale = operation->Scale();
    if (!(std::isfinite(scale) && scale > 0.0 && std::isfinite(1.0 / scale)))
      return "transformation scale " + shown_number(scale) + " is not a positive size";
  }
  return std::string();
}

// The entity numbers of a read file and the model's numbers of their entities, sorted.
typedef std::vector<std::pair<uint32_t, Standard_Integer>> step_entity_numbers;

step_entity_numbers entity_numbers(const Handle(StepData_StepModel) & model) {
  step_entity_numbers numbers;
  if (model.IsNull()) return numbers;
  for (Standard_Integer num = 1; num <= model->NbEntities(); ++num)
    numbers.emplace_back((uint32_t)model->IdentLabel(model->Value(num)), num);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The model's entity of file entity `id`; null when the model has none.
Handle(Standard_Transient) entity_of_id(const Handle(StepData_StepModel) & model, const step_entity_numbers& numbers,
                                        uint32_t id) {
  const auto found = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(id, Standard_Integer(0)));
  if (found == numbers.end() || found->first != id) return Handle(Standard_Transient)();
  return model->Value(found->second);
}

// 1 when `entity` is a representation and every entity its text lists that the toolkit left out
// of its items (neither an item read nor its context) is of a type the toolkit does not know or
// a presentation entity (an annotation callout among a shape's items). The toolkit leaves such an
// item null and its translation passes null items by; they hold no shape.
bool left_out_items_hold_no_shape(const Handle(Standard_Transient) & entity, const Handle(StepData_StepModel) & model,
                                  const step_entity_numbers& numbers, const step_reference_table& table) {
  const Handle(StepRepr_Representation) representation = Handle(StepRepr_Representation)::DownCast(entity);
  if (representation.IsNull() || representation->Items().IsNull()) return false;
  const uint32_t id = (uint32_t)model->IdentLabel(entity);
  const auto definition = std::find(table.ids.begin(), table.ids.end(), id);
  if (definition == table.ids.end()) return false;
  const size_t k = size_t(definition - table.ids.begin());
  std::vector<const Standard_Transient*> items;
  for (Standard_Integer i = 1; i <= representation->NbItems(); ++i) items.push_back(representation->ItemsValue(i).get());
  std::sort(items.begin(), items.end());
  for (size_t r = table.first_reference[k]; r < table.first_reference[k + 1]; ++r) {
    const Handle(Standard_Transient) listed = entity_of_id(model, numbers, table.ids[table.references[r]]);
    if (listed.IsNull() || listed == representation->ContextOfItems()) continue;
    const bool read = std::binary_search(items.begin(), items.end(), listed.get());
    if (read || listed->IsKind(STANDARD_TYPE(StepData_UndefinedEntity)) || is_presentation_entity(listed)) continue;
    return false;
  }
  return true;
}

// Whether the entity is a unit of solid angle, which no geometry the translation reads is
// measured in.
bool is_solid_angle_unit(const Handle(Standard_Transient) & entity) {
  return entity->IsKind(STANDARD_TYPE(StepBasic_SolidAngleUnit)) ||
         entity->IsKind(STANDARD_TYPE(StepBasic_SiUnitAndSolidAngleUnit)) ||
         entity->IsKind(STANDARD_TYPE(StepBasic_ConversionBasedUnitAndSolidAngleUnit));
}

// The first failure of a check that the translation would meet. A text the toolkit could not
// read (an unset name, "$", where one is required, as some exporters write it) is left empty
// and only ever read as a name, which the translation takes as missing: such failures are
// passed by. So are a unit's dimensional exponents (some exporters write them derived, "*",
// where the toolkit wants an entity): the translation reads a unit's kind and factor only.
// And so are a representation's items the toolkit could not take when `items_hold_no_shape`
// (left_out_items_hold_no_shape). Empty when none is left.
std::string first_translation_failure(const Handle(Interface_Check) & check, bool items_hold_no_shape) {
  if (check.IsNull()) return std::string();
  for (Standard_Integer i = 1; i <= check->NbFails(); ++i) {
    const std::string failure = check->CFail(i);
    if (failure.find("not a quoted String") != std::string::npos) continue;
    if (failure.find("(dimensions)") != std::string::npos) continue;
    if (items_hold_no_shape && failure.find("(representation_item) : Entity has illegal type") != std::string::npos)
      continue;
    return failure;
  }
  return std::string();
}

// The entities reached from those `seed` accepts through the references `follow` accepts,
// directly or not; the seeds themselves count when `with_seeds`. reached[num] for the model's
// entity num.
template <class Seed, class Follow>
std::vector<char> entities_reached(const Handle(Interface_InterfaceModel) & model, const Interface_Graph& graph,
                                   bool with_seeds, Seed seed, Follow follow) {
  const Standard_Integer count = model->NbEntities();
  std::vector<char> reached((size_t)count + 1, 0);
  std::vector<Standard_Integer> pending;
  for (Standard_Integer num = 1; num <= count; ++num) {
    if (!seed(model->Value(num))) continue;
    reached[(size_t)num] = with_seeds;
    pending.push_back(num);
  }
  while (!pending.empty()) {
    const Standard_Integer num = pending.back();
    pending.pop_back();
    for (Interface_EntityIterator shared = graph.Shareds(model->Value(num)); shared.More(); shared.Next()) {
      const Standard_Integer next = model->Number(shared.Value());
      if (next < 1 || next > count || reached[(size_t)next] || !follow(shared.Value())) continue;
      reached[(size_t)next] = 1;
      pending.push_back(next);
    }
  }
  return reached;
}

// The entities the translation follows: the structure entities and, directly or not, what they
// refer to, presentation entities passed by.
std::vector<char> followed_entities(const Handle(Interface_InterfaceModel) & model, const Interface_Graph& graph) {
  return entities_reached(
      model, graph, true, [](const Handle(Standard_Transient) & e) { return is_structure_entity(e); },
      [](const Handle(Standard_Transient) & e) { return !is_presentation_entity(e); });
}

// The styles the colour transfer reads: from each styled item, what it lists of the
// presentation entities that are neither representations nor representation items (style
// assignments, side styles, fill areas, colours), directly or not. The transfer recurses
// through them, so a cycle among them must be refused; their other faults it passes by.
std::vector<char> followed_styles(const Handle(Interface_InterfaceModel) & model, const Interface_Graph& graph) {
  return entities_reached(
      model, graph, false, [](const Handle(Standard_Transient) & e) { return e->IsKind(STANDARD_TYPE(StepVisual_StyledItem)); },
      [](const Handle(Standard_Transient) & e) {
        return is_presentation_entity(e) && !e->IsKind(STANDARD_TYPE(StepRepr_RepresentationItem)) &&
               !e->IsKind(STANDARD_TYPE(StepRepr_Representation));
      });
}

// Checks what the toolkit read against what its translation follows (followed_entities): a
// reference cycle among those entities or the styles it reads (followed_styles) (`table`, the text's references), along which the
// translation would recurse without end, or an entity it could not fill (a parameter of the
// wrong type, a missing one, an unknown type), where the translation would meet a null, or a
// length unit or scale it would take silently though unsound (unsound_unit_or_scale).
// Faults elsewhere (presentation, PMI, properties no shape uses) are common in files written by
// sound systems and are passed by. 0, or -1 with a message naming the file and the entity.
int check_read_entities(const std::string& absolute, const Handle(Interface_InterfaceModel) & model,
                        const Interface_Graph& graph, const step_reference_table& table, std::string* error) {
  if (model.IsNull()) return 0;
  const Handle(Interface_Check)& global = model->GlobalCheck(Standard_True);
  if (!global.IsNull() && global->HasFailed()) {
    set_error(error, "STEP file " + absolute + ": " + global->CFail(1));
    return -1;
  }
  const std::vector<char> reached = followed_entities(model, graph);
  // The entity numbers of the file, which the text's references name.
  const Handle(StepData_StepModel) step_model = Handle(StepData_StepModel)::DownCast(model);
  const step_entity_numbers numbers = entity_numbers(step_model);
  const std::vector<char> styles = followed_styles(model, graph);
  std::vector<uint32_t> followed;
  for (const auto& number : numbers)
    if (reached[(size_t)number.second] || styles[(size_t)number.second]) followed.push_back(number.first);
  std::string problem;
  if (step_find_reference_cycle(table, followed, &problem) != 0) {
    set_error(error, "STEP file " + absolute + ", " + problem);
    return -1;
  }
  for (Standard_Integer num = 1; num < (Standard_Integer)reached.size(); ++num) {
    // A solid angle unit the toolkit could not fill (its records out of order, as some
    // exporters write them) is never used.
    if (!reached[(size_t)num] || is_solid_angle_unit(model->Value(num))) continue;
    const Handle(Interface_Check)& check = model->Check(num, Standard_True);
    std::string failure;
    if (!check.IsNull() && check->HasFailed())
      failure = first_translation_failure(check, !step_model.IsNull() && left_out_items_hold_no_shape(
                                                                             model->Value(num), step_model, numbers, table));
    if (failure.empty() && !pcurve_has_curve(model->Value(num)))
      failure = "Parameter (reference_to_curve) holds no curve";
    if (failure.empty()) failure = unsound_unit_or_scale(model->Value(num));
    if (failure.empty()) continue;
    const Handle(TCollection_HAsciiString) label = model->StringLabel(model->Value(num));
    const std::string name = label.IsNull() ? "#" + std::to_string(num) : std::string(label->ToCString());
    set_error(error, "STEP file " + absolute + ", " + name + ": " + failure);
    return -1;
  }
  return 0;
}

// The name of the product a definition defines, quoted; its entity number when it has none.
std::string product_definition_name(const Handle(StepBasic_ProductDefinition) & definition, uint32_t id) {
  if (!definition.IsNull() && !definition->Formation().IsNull() && !definition->Formation()->OfProduct().IsNull()) {
    const Handle(TCollection_HAsciiString) name = definition->Formation()->OfProduct()->Name();
    if (!name.IsNull() && name->Length() > 0) return "'" + std::string(name->ToCString()) + "'";
  }
  return "#" + std::to_string(id);
}

// Refuses assembly usages that form a cycle (A uses B and B uses A, or a part lists the top
// assembly as its component): the toolkit's transfer would follow them without end or find no
// top product. The self usages of the top product are out of the text by now. 0, or -1 with a
// message naming the usages and the products, e.g.
//     "STEP file f.stp, #31, #32: assembly usages in a cycle: 'A' uses 'B', 'B' uses 'A'".
int check_usage_cycles(const std::string& absolute, const Handle(Interface_InterfaceModel) & model,
                       std::string* error) {
  const Handle(StepData_StepModel) step_model = Handle(StepData_StepModel)::DownCast(model);
  if (step_model.IsNull()) return 0;
  std::vector<step_usage_link> usages;
  std::map<uint32_t, Handle(StepBasic_ProductDefinition)> definitions;
  for (Standard_Integer num = 1; num <= step_model->NbEntities(); ++num) {
    const Handle(StepRepr_NextAssemblyUsageOccurrence) usage =
        Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(step_model->Value(num));
    if (usage.IsNull()) continue;
    const Handle(StepBasic_ProductDefinition) relating = usage->RelatingProductDefinition();
    const Handle(StepBasic_ProductDefinition) related = usage->RelatedProductDefinition();
    if (relating.IsNull() || related.IsNull()) continue;
    step_usage_link link;
    link.id = (uint32_t)step_model->IdentLabel(usage);
    link.relating = (uint32_t)step_model->IdentLabel(relating);
    link.related = (uint32_t)step_model->IdentLabel(related);
    definitions[link.relating] = relating;
    definitions[link.related] = related;
    usages.push_back(link);
  }
  std::vector<step_usage_link> cycle;
  if (step_find_usage_cycle(usages, &cycle) == 0) return 0;
  std::string entities, uses;
  for (size_t k = 0; k < cycle.size(); ++k) {
    if (k == kStepUsagesShown) {
      entities += ", ...";
      uses += ", ...";
      break;
    }
    entities += (k ? ", #" : "#") + std::to_string(cycle[k].id);
    uses += (k ? ", " : "") + product_definition_name(definitions[cycle[k].relating], cycle[k].relating) + " uses " +
            product_definition_name(definitions[cycle[k].related], cycle[k].related);
  }
  set_error(error, "STEP file " + absolute + ", " + entities + ": assembly usages in a cycle: " + uses);
  return -1;
}

// Reads the file and the files it references into `tree`; its top product's usages in itself,
// taken out of the text the toolkit reads, go to *self_usages. A product used in itself below
// the top product is refused. 0 or -1.
int read_step_file(const std::string& absolute, step_product_tree* tree, std::vector<step_self_usage>* self_usages,
                   std::string* error) {
  std::string text;
  step_reference_table table;
  if (read_checked_step_text(absolute, &text, &table, error) != 0) return -1;
  step_take_self_usages(&text, self_usages);
  for (const step_self_usage& usage : *self_usages) {
    if (usage.of_root) continue;
    set_error(error, "STEP file " + absolute + ", #" + std::to_string(usage.id) +
                         ": a product below the top product is listed as its own component");
    return -1;
  }
  const bool latin1_converted = step_latin1_bytes_to_utf8(&text);
  step_init_toolkit();
  STEPControl_Reader reader;
  // The file as it stands, unless its text had to be changed: only then is the text handed over
  // as a stream (a copy of the whole file).
  step_failure_messages failures;   // the parser tells a syntax error, with its line, only there
  IFSelect_ReturnStatus status;
  if (self_usages->empty() && !latin1_converted) {
    status = reader.ReadFile(absolute.c_str());
  } else {
    std::istringstream changed(text);
    status = reader.ReadStream(absolute.c_str(), changed);
  }
  if (status != IFSelect_RetDone) {
    const std::string why = failures.first();
    set_error(error, "cannot read STEP file " + absolute + (why.empty() ? "" : ": " + why));
    return -1;
  }
  if (check_read_entities(absolute, reader.Model(), reader.WS()->Graph(), table, error) != 0) return -1;
  if (check_usage_cycles(absolute, reader.Model(), error) != 0) return -1;
  if (step_transfer_product_tree(reader, tree) != 0) {
    set_error(error, "cannot transfer the shapes of STEP file " + absolute);
    return -1;
  }
  return 0;
}

// Lets go of a tree that a translation cut short by a fault left in an unknown state: it is kept
// alive, unfreed, for the rest of the process.
void abandon_product_tree(std::unique_ptr<step_product_tree>* tree) {
  step_untracked_allocations untracked;
  static std::vector<std::unique_ptr<step_product_tree>>* abandoned =
      new std::vector<std::unique_ptr<step_product_tree>>();
  abandoned->push_back(std::move(*tree));
}

// The placements a walk of the occurrences from the top document (documents[0]) meets, each
// sub-assembly's occurrences counted once per placement of it; each document's own count is
// worked out once. An occurrence of a document whose count is under way (one containing itself)
// counts only itself. Saturates at the largest count instead of overflowing.
uint64_t placement_count(const std::vector<std::unique_ptr<apprentice_document>>& documents) {
  constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
  auto add = [&](uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; };
  std::map<std::string, const apprentice_document*> by_path;
  for (const auto& doc : documents) by_path.emplace(doc->path, doc.get());
  std::map<const apprentice_document*, uint64_t> below;   // absent: not started
  std::map<const apprentice_document*, bool> under_way;
  // Explicit stack of (document, next occurrence): nesting depth must not reach the call stack.
  std::vector<std::pair<const apprentice_document*, size_t>> stack;
  if (documents.empty()) return 0;
  stack.emplace_back(documents[0].get(), 0);
  under_way[documents[0].get()] = true;
  below[documents[0].get()] = 0;
  while (!stack.empty()) {
    const apprentice_document* doc = stack.back().first;
    size_t& next = stack.back().second;
    if (next >= doc->occurrences.size()) {
      under_way[doc] = false;
      stack.pop_back();
      continue;
    }
    const apprentice_occurrence& occ = doc->occurrences[next];
    const auto child = by_path.find(occ.document_path);
    const apprentice_document* referred = child == by_path.end() ? nullptr : child->second;
    if (referred && !below.count(referred)) {
      below[referred] = 0;
      under_way[referred] = true;
      stack.emplace_back(referred, 0);
      continue;
    }
    ++next;
    const uint64_t inside = referred && !under_way[referred] ? below[referred] : 0;
    below[doc] = add(below[doc], add(1, inside));
  }
  return below[documents[0].get()];
}

// The documents of a read file with the top product's usages in itself: 0, or -1 with a
// message when it holds no shape or expands to more placements than kMaxPlacements.
int build_documents(const std::string& absolute, const char* path, const step_product_tree& tree,
                    const std::vector<step_self_usage>& self_usages,
                    std::vector<std::unique_ptr<apprentice_document>>* documents, std::string* error) {
  step_context ctx;
  ctx.tree = &tree;
  if (tree.metres_per_unit > 0.0) ctx.cm_per_unit = tree.metres_per_unit * kCentimetresPerMetre;
  ctx.file = absolute;
  ctx.documents = documents;
  const std::vector<int> roots = step_tree_free_shapes(tree);
  if (roots.empty()) {
    set_error(error, "STEP file " + absolute + " holds no shape");
    return -1;
  }
  if (roots.size() == 1)
    document_for_label(ctx, roots.front(), path);
  else
    fill_root_assembly(ctx, roots, path);
  // The top product listed as its own component: an occurrence of the file's own document, as
  // the server reports such a component; the reader skips it.
  apprentice_document* top = (*documents)[0].get();
  if (top->document_type == APPRENTICE_DOCUMENT_ASSEMBLY && !self_usages.empty()) {
    for (const step_self_usage& usage : self_usages) {
      apprentice_occurrence occ;
      occ.name = usage.name.empty() ? label_name(ctx, roots.front()) : usage.name;
      occ.document_path = top->path;
      top->occurrences.push_back(occ);
    }
    make_sibling_names_unique(&top->occurrences);
  }
  const uint64_t placements = placement_count(*documents);
  if (placements > kMaxPlacements) {
    set_error(error, "STEP file " + absolute + ": " + std::to_string(placements) +
                         " placements of parts and sub-assemblies, more than the " + std::to_string(kMaxPlacements) +
                         " one file may hold");
    return -1;
  }
  return 0;
}

}  // namespace

int step_split_entry_path(const std::string& path, std::string* file, std::string* entry) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return -1;
  const size_t hash = path.rfind('#', slash - 1);
  if (hash == std::string::npos || hash == 0 || hash + 1 == slash) return -1;
  const std::string text = path.substr(hash + 1, slash - hash - 1);
  if (text.find_first_not_of("0123456789:") != std::string::npos || text[0] == ':') return -1;
  if (file) *file = path.substr(0, hash);
  if (entry) *entry = text;
  return 0;
}

int step_load_documents(const char* path, std::vector<std::unique_ptr<apprentice_document>>* documents,
                        std::string* error) {
  documents->clear();
  if (!path || !*path) {
    set_error(error, "no STEP file named");
    return -1;
  }
  std::error_code fs_error;
  const std::string absolute = std::filesystem::absolute(path, fs_error).lexically_normal().string();
  if (fs_error || !std::filesystem::is_regular_file(absolute, fs_error)) {
    set_error(error, std::string("cannot open STEP file ") + path);
    return -1;
  }
  std::string too_large;
  if (apprentice_check_document_file(absolute.c_str(), kApprenticeMaxStepFileBytes, &too_large) != 0) {
    set_error(error, "STEP file " + absolute + ": " + too_large);
    return -1;
  }

  step_quiet_messages quiet;
  auto tree = std::make_unique<step_product_tree>();
  int result = -1;
  std::string fault;
  int faulted = 0;
  std::vector<step_self_usage> self_usages;
  try {
    {
      // A fault in the toolkit's reading leaves what it had allocated unreachable: the
      // toolkit's, not ours to report (the reading loses nothing otherwise).
      step_untracked_allocations untracked;
      // External references are found beside the file only when it is named by a full path.
      faulted =
          step_run_fault_guarded([&]() { result = read_step_file(absolute, tree.get(), &self_usages, error); }, &fault);
    }
    if (faulted == 0 && result == 0) {
      result = -1;
      faulted = step_run_fault_guarded(
          [&]() { result = build_documents(absolute, path, *tree, self_usages, documents, error); }, &fault);
    }
  } catch (const Standard_Failure& failure) {
    set_error(error, "STEP file " + absolute + ": " + failure.GetMessageString());
    result = -1;
  } catch (const std::exception& failure) {   // out of memory, for one: no exception leaves here
    set_error(error, "STEP file " + absolute + ": " + failure.what());
    result = -1;
  }
  if (faulted != 0) {
    set_error(error, "STEP file " + absolute + ": the translation failed on damaged data (" + fault + ")");
    documents->clear();
    // The toolkit stopped half-way: the shapes it made are kept as they are rather than freed.
    abandon_product_tree(&tree);
    return -1;
  }
  if (result != 0) documents->clear();
  return result;
}

int step_document_loader(const char* path, apprentice_document* out, std::string* error) {
  if (!path || !out) {
    set_error(error, "no STEP file named");
    return -1;
  }
  std::string file = path, entry;
  const bool entry_path = step_split_entry_path(path, &file, &entry) == 0;
  std::vector<std::unique_ptr<apprentice_document>> documents;
  if (step_load_documents(file.c_str(), &documents, error) != 0) return -1;
  size_t wanted = 0;
  if (entry_path) {
    wanted = documents.size();
    for (size_t i = 1; i < documents.size(); ++i)
      if (documents[i]->path == path) wanted = i;
    if (wanted == documents.size()) {
      set_error(error, std::string("STEP file ") + file + " has no product " + path);
      return -1;
    }
  }
  // A document already registered stays: the server may have handed it out.
  for (size_t i = 0; i < documents.size(); ++i)
    if (i != wanted && !apprentice_registered_document(documents[i]->path.c_str()))
      apprentice_register_document(std::move(documents[i]));
  *out = std::move(*documents[wanted]);
  return 0;
}
