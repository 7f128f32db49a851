// Closed-form face measures against OCCT's integration of the same faces.
#include "platform/pskernel/psk_face_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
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

}  // namespace
