// Closed-form face measures against OCCT's integration of the same faces; estimated measures
// against closed forms and OCCT's adaptive integration, within the error bounds they claim.
#include "platform/pskernel/psk_face_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepLib.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <GProp_GProps.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

namespace {

// Every face of `shape`, as the shape uses it.
std::vector<TopoDS_Face> faces_of(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) faces.push_back(TopoDS::Face(it.Current()));
  return faces;
}

gp_Trsf screw_placement() {
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, -1, 2)), 0.7);
  shift.SetTranslation(gp_Vec(-40, 15, 60));
  return shift * turn;
}

// A cylinder patch on a left-handed frame: its parameter derivatives' cross product points
// into the axis.
TopoDS_Shape left_handed_patch() {
  gp_Ax3 frame(gp_Pnt(5, -3, 2), gp_Dir(0.2, 0.3, 1.0), gp_Dir(1, 0, -0.2));
  frame.YReverse();
  Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(frame, 7.5);
  return BRepBuilderAPI_MakeFace(surface, 0.3, 4.1, -2.0, 9.0, 1e-7).Face();
}

struct face_case {
  const char* name;
  std::function<TopoDS_Shape()> make;
};

const std::vector<face_case>& face_cases() {
  static const std::vector<face_case> cases = {
      {"cylinder about the origin", [] { return BRepPrimAPI_MakeCylinder(20, 50).Shape(); }},
      {"tilted cylinder off the origin",
       [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(3, -2, 5), gp_Dir(1, 1, 1)), 4, 9).Shape(); }},
      {"half cylinder",
       [] { return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-6, 1, 2), gp_Dir(0, 1, 0)), 3, 8, M_PI).Shape(); }},
      {"plate drilled through",
       [] {
         TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 80, 50, 5).Shape();
         for (int i = 0; i < 3; i++)
           plate = BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15 + 25 * i, 20, -1), gp::DZ()), 4, 7).Shape())
                       .Shape();
         return plate;
       }},
      {"placed and turned box",
       [] { return BRepPrimAPI_MakeBox(gp_Pnt(1, 2, 3), 4, 5, 6).Shape().Moved(TopLoc_Location(screw_placement())); }},
      {"placed and turned cylinder",
       [] { return BRepPrimAPI_MakeCylinder(12, 30).Shape().Moved(TopLoc_Location(screw_placement())); }},
      {"left-handed cylinder patch", [] { return left_handed_patch(); }},
  };
  return cases;
}

// Faces on planes and cylinders, each as its shape uses it and turned over, measure as OCCT
// integrates them about the same point: the area and the volume share within a part in 10^9
// of their scale.
TEST(PskFaceMeasures, AgreeWithOcctIntegration) {
  for (const face_case& c : face_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<TopoDS_Face> faces = faces_of(c.make());
    ASSERT_FALSE(faces.empty());
    for (const TopoDS_Face& used : faces)
      for (const TopoDS_Face& face : {used, TopoDS::Face(used.Reversed())}) {
        const gp_Pnt reference(30.0, -20.0, 50.0);
        BRepGProp_Face integrand(face);
        BRepGProp_Domain domain(face);
        BRepGProp_Sinert surface;
        surface.SetLocation(reference);
        surface.Perform(integrand, domain);
        domain.Init(face);
        BRepGProp_Vinert solid;
        solid.SetLocation(reference);
        solid.Perform(integrand, domain);
        double area = -1, volume = -1;
        ASSERT_TRUE(psk_face_measures(face, reference, &area, &volume));
        const double area_scale = std::fabs(surface.Mass()) + 1e-12;
        // The volume share's scale: the area times the reach of the face from the point.
        const double reach = 300.0;
        EXPECT_NEAR(area, surface.Mass(), 1e-9 * area_scale);
        EXPECT_NEAR(volume, solid.Mass(), 1e-9 * area_scale * reach);
      }
  }
}

// Closed forms: about a point of its axis a cylinder's wall of radius r and height h bounds
// the share r^2 (angle) h / 3, whatever the wall's extent round the axis; about the origin the
// faces of a closed box add up to its volume.
TEST(PskFaceMeasures, ClosedForms) {
  const gp_Ax2 axis(gp_Pnt(4, -7, 2), gp_Dir(1, 2, 2));
  for (double angle : {M_PI / 3, M_PI, 2 * M_PI}) {
    SCOPED_TRACE(angle);
    for (const TopoDS_Face& face : faces_of(BRepPrimAPI_MakeCylinder(axis, 3, 8, angle).Shape())) {
      double area = 0, volume = 0;
      ASSERT_TRUE(psk_face_measures(face, axis.Location(), &area, &volume));
      if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Cylinder) continue;
      EXPECT_NEAR(area, 3 * angle * 8, 1e-12 * area);
      EXPECT_NEAR(volume, 9 * angle * 8 / 3, 1e-12 * area * 3);
    }
  }
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-3, 5, 11), 4, 5, 6).Shape().Moved(TopLoc_Location(screw_placement()));
  double total_area = 0, total_volume = 0;
  for (const TopoDS_Face& face : faces_of(box)) {
    double area = 0, volume = 0;
    ASSERT_TRUE(psk_face_measures(face, gp_Pnt(0, 0, 0), &area, &volume));
    total_area += area;
    total_volume += volume;
  }
  EXPECT_NEAR(total_area, 2 * (20 + 24 + 30), 1e-12 * total_area);
  EXPECT_NEAR(total_volume, 120, 1e-12 * total_area * 100);
}

// A face on another surface is left to the integration.
TEST(PskFaceMeasures, OtherSurfacesAreNotMeasured) {
  for (const TopoDS_Face& face : faces_of(BRepPrimAPI_MakeSphere(5).Shape())) {
    double area = -1, volume = -1;
    EXPECT_FALSE(psk_face_measures(face, gp_Pnt(0, 0, 0), &area, &volume));
    EXPECT_EQ(area, -1);
    EXPECT_EQ(volume, -1);
  }
}

// A roof over the unit square of (u, v) in [0, 1] x [0, 2]: x = u, y = v - 1, and z rising
// with slope 1 up to the ridge at v = 1, then falling with slope 2 (degree 1 across, so the
// surface kinks along the ridge). |Su x Sv| is sqrt(2) below the ridge and sqrt(5) above it.
Handle(Geom_BSplineSurface) kinked_roof() {
  TColgp_Array2OfPnt poles(1, 2, 1, 3);
  for (int i = 1; i <= 2; ++i) {
    poles(i, 1) = gp_Pnt(i - 1, -1, 0);
    poles(i, 2) = gp_Pnt(i - 1, 0, 1);
    poles(i, 3) = gp_Pnt(i - 1, 1, -1);
  }
  TColStd_Array1OfReal u_knots(1, 2), v_knots(1, 3);
  TColStd_Array1OfInteger u_mults(1, 2), v_mults(1, 3);
  u_knots(1) = 0, u_knots(2) = 1, u_mults(1) = u_mults(2) = 2;
  v_knots(1) = 0, v_knots(2) = 1, v_knots(3) = 2, v_mults(1) = v_mults(3) = 2, v_mults(2) = 1;
  return new Geom_BSplineSurface(poles, u_knots, v_knots, u_mults, v_mults, 1, 1);
}

// The triangle (0, 0.2), (1, 0.2), (0.5, 1.8) of the roof's parameters, its sides slanting
// across the ridge: 0.6 of its parameter area lies below the ridge and 0.2 above.
TopoDS_Face roof_triangle() {
  const Handle(Geom_BSplineSurface) roof = kinked_roof();
  const gp_Pnt2d corners[3] = {gp_Pnt2d(0, 0.2), gp_Pnt2d(1, 0.2), gp_Pnt2d(0.5, 1.8)};
  BRepBuilderAPI_MakeWire wire;
  for (int i = 0; i < 3; ++i) {
    const gp_Pnt2d& a = corners[i];
    const gp_Pnt2d& b = corners[(i + 1) % 3];
    Handle(Geom2d_Line) side = new Geom2d_Line(a, gp_Dir2d(gp_Vec2d(a, b)));
    wire.Add(BRepBuilderAPI_MakeEdge(side, roof, 0.0, a.Distance(b)).Edge());
  }
  TopoDS_Face face = BRepBuilderAPI_MakeFace(roof, wire.Wire()).Face();
  BRepLib::BuildCurves3d(face);
  return face;
}

// OCCT's adaptive integration of the face's area and volume share about `reference`, to a
// relative error far below the estimates' own.
void adaptive_integrals(const TopoDS_Face& face, const gp_Pnt& reference, double* area, double* volume) {
  BRepGProp_Face integrand(face);
  BRepGProp_Domain domain(face);
  BRepGProp_Sinert surface;
  surface.SetLocation(reference);
  surface.Perform(integrand, domain, 1e-10);
  domain.Init(face);
  BRepGProp_Vinert solid;
  solid.SetLocation(reference);
  solid.Perform(integrand, domain, 1e-10);
  *area = surface.Mass();
  *volume = solid.Mass();
}

// Closed shapes whose faces' estimates, each within its bounds, add up to the shape's area
// and volume in closed form; the volume about any point.
TEST(PskFaceEstimate, ClosedShapesAddUpWithinTheirBounds) {
  const double pi = std::acos(-1.0);
  struct {
    const char* name;
    TopoDS_Shape shape;
    double area, volume;
  } cases[] = {
      {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, -2, 3), 7).Shape(), 4 * pi * 49, 4 * pi * 343 / 3},
      {"torus", BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(-5, 2, 0), gp_Dir(1, 1, 0)), 9, 2).Shape(), 4 * pi * pi * 18,
       2 * pi * pi * 9 * 4},
      {"sphere as NURBS", BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeSphere(gp_Pnt(0, 4, -1), 3).Shape()).Shape(),
       4 * pi * 9, 4 * pi * 27 / 3},
      {"cylinder as NURBS, placed and turned",
       BRepBuilderAPI_NurbsConvert(BRepPrimAPI_MakeCylinder(5, 12).Shape()).Shape().Moved(TopLoc_Location(screw_placement())),
       2 * pi * 25 + 2 * pi * 5 * 12, pi * 25 * 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const gp_Pnt& reference : {gp_Pnt(0, 0, 0), gp_Pnt(30, -20, 50)}) {
      double area = 0, volume = 0, area_error = 0, volume_error = 0;
      for (const TopoDS_Face& face : faces_of(c.shape)) {
        PskFaceEstimate estimate;
        ASSERT_TRUE(psk_face_estimate(face, reference, &estimate));
        area += estimate.area;
        volume += estimate.volume;
        area_error += estimate.area_error;
        volume_error += estimate.volume_error;
      }
      EXPECT_NEAR(area, c.area, area_error);
      EXPECT_NEAR(volume, c.volume, volume_error);
      // The bounds are tight enough to tell a part in 10^4 of the area apart.
      EXPECT_LT(area_error, 1e-5 * c.area);
    }
  }
}

// Single faces, as used and turned over, estimated within their bounds of the closed form or
// of OCCT's adaptive integration: faces where psk_face_measures has the closed form, and a
// triangle whose sides cross the kink of a surface.
TEST(PskFaceEstimate, FacesWithinTheirBounds) {
  std::vector<TopoDS_Face> faces;
  for (const face_case& c : face_cases())
    for (const TopoDS_Face& face : faces_of(c.make())) faces.push_back(face);
  faces.push_back(roof_triangle());
  const gp_Pnt reference(30.0, -20.0, 50.0);
  for (const TopoDS_Face& used : faces)
    for (const TopoDS_Face& face : {used, TopoDS::Face(used.Reversed())}) {
      double area = 0, volume = 0;
      if (!psk_face_measures(face, reference, &area, &volume)) adaptive_integrals(face, reference, &area, &volume);
      PskFaceEstimate estimate;
      ASSERT_TRUE(psk_face_estimate(face, reference, &estimate));
      EXPECT_NEAR(estimate.area, area, estimate.area_error);
      EXPECT_NEAR(estimate.volume, volume, estimate.volume_error);
      EXPECT_LT(estimate.area_error, 1e-5 * area);
    }
  double area = 0, volume = 0;
  PskFaceEstimate estimate;
  ASSERT_TRUE(psk_face_estimate(roof_triangle(), reference, &estimate));
  adaptive_integrals(roof_triangle(), reference, &area, &volume);
  EXPECT_NEAR(estimate.area, 0.6 * std::sqrt(2.0) + 0.2 * std::sqrt(5.0), estimate.area_error);
}

}  // namespace
