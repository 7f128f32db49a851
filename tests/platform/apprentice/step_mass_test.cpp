// The one-pass mass properties against closed forms and against OpenCASCADE's separate volume
// and surface integrations on the same shapes.
#include "platform/apprentice/step_mass.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Pln.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct mass_sums {
  double volume = 0.0, area = 0.0, centre[3] = {0.0, 0.0, 0.0};
};

// OpenCASCADE's two integrations: volume props of each solid and surface props of each shape,
// every call's result added to the sums.
mass_sums toolkit_mass(const std::vector<TopoDS_Shape>& shapes) {
  GProp_GProps volume;
  mass_sums sums;
  for (const TopoDS_Shape& shape : shapes) {
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
      GProp_GProps solid_volume;
      BRepGProp::VolumeProperties(solids.Current(), solid_volume);
      volume.Add(solid_volume);
    }
    GProp_GProps area;
    BRepGProp::SurfaceProperties(shape, area);
    sums.area += area.Mass();
  }
  sums.volume = volume.Mass();
  const gp_Pnt centre = volume.CentreOfMass();
  sums.centre[0] = centre.X();
  sums.centre[1] = centre.Y();
  sums.centre[2] = centre.Z();
  return sums;
}

mass_sums one_pass_mass(const std::vector<TopoDS_Shape>& shapes) {
  mass_sums sums;
  step_mass_properties(shapes, &sums.volume, sums.centre, &sums.area);
  return sums;
}

TopoDS_Shape moved(const TopoDS_Shape& shape, double x, double y, double z) {
  gp_Trsf move;
  move.SetTranslation(gp_Vec(x, y, z));
  return BRepBuilderAPI_Transform(shape, move, true).Shape();
}

TopoDS_Shape located(const TopoDS_Shape& shape, double x, double y, double z) {
  gp_Trsf move;
  move.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 0)), 0.7);
  move.SetTranslationPart(gp_Vec(x, y, z));
  return shape.Moved(TopLoc_Location(move));
}

// A 10 cm cube at the origin with a 2 cm cubic void whose low corner is at (1, 1, 1).
TopoDS_Shape cube_with_void() {
  const TopoDS_Shape outer = BRepPrimAPI_MakeBox(10.0, 10.0, 10.0).Shape();
  const TopoDS_Shape inner = BRepPrimAPI_MakeBox(gp_Pnt(1.0, 1.0, 1.0), 2.0, 2.0, 2.0).Shape();
  TopoDS_Solid solid;
  BRep_Builder builder;
  builder.MakeSolid(solid);
  builder.Add(solid, TopExp_Explorer(outer, TopAbs_SHELL).Current());
  builder.Add(solid, TopExp_Explorer(inner, TopAbs_SHELL).Current().Reversed());
  return solid;
}

TopoDS_Shape compound_of(const std::vector<TopoDS_Shape>& shapes) {
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& shape : shapes) builder.Add(compound, shape);
  return compound;
}

struct mass_case {
  std::string name;
  std::vector<TopoDS_Shape> shapes;
  double volume, area, centre[3];  // closed forms
  // How close the Gauss integration comes to them: to rounding where the integrands are
  // polynomials of low degree, less close on curved and rational faces.
  double closed_form_tolerance;
};

std::vector<mass_case> mass_cases() {
  const double r = 1.5, h = 2.0, R = 2.0, major = 3.0, minor = 1.0;
  const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(r, h).Shape();
  const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(R).Shape();
  const TopoDS_Face free_face = BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), 0.0, 2.0, 0.0, 3.0).Face();
  return {
      {"box", {moved(BRepPrimAPI_MakeBox(2.0, 3.0, 4.0).Shape(), 5.0, -1.0, 2.0)}, 24.0, 52.0, {6.0, 0.5, 4.0}, 1e-12},
      {"cylinder", {cylinder}, M_PI * r * r * h, 2 * M_PI * r * r + 2 * M_PI * r * h, {0.0, 0.0, 1.0}, 1e-9},
      {"sphere", {moved(sphere, 1.0, 2.0, 3.0)}, 4.0 / 3.0 * M_PI * R * R * R, 4 * M_PI * R * R, {1.0, 2.0, 3.0}, 1e-9},
      {"torus", {BRepPrimAPI_MakeTorus(major, minor).Shape()}, 2 * M_PI * M_PI * major * minor * minor,
       4 * M_PI * M_PI * major * minor, {0.0, 0.0, 0.0}, 1e-9},
      // B-spline faces: bilinear on the box, rational (exact circles) on the cylinder, which
      // the fixed Gauss rules integrate only roughly.
      {"b-spline box", {BRepBuilderAPI_NurbsConvert(moved(BRepPrimAPI_MakeBox(2.0, 3.0, 4.0).Shape(), 1.0, 1.0, 1.0)).Shape()},
       24.0, 52.0, {2.0, 2.5, 3.0}, 1e-12},
      {"b-spline cylinder", {BRepBuilderAPI_NurbsConvert(cylinder).Shape()}, M_PI * r * r * h,
       2 * M_PI * r * r + 2 * M_PI * r * h, {0.0, 0.0, 1.0}, 1e-2},
      {"void", {cube_with_void()}, 1000.0 - 8.0, 600.0 + 24.0,
       {(5.0 * 1000.0 - 2.0 * 8.0) / 992.0, (5.0 * 1000.0 - 2.0 * 8.0) / 992.0, (5.0 * 1000.0 - 2.0 * 8.0) / 992.0}, 1e-12},
      // Two pieces, one a compound of two solids and a face outside them: every solid counts for
      // the volume and the centre, every face for the area.
      {"pieces",
       {BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape(),
        compound_of({moved(BRepPrimAPI_MakeBox(2.0, 2.0, 2.0).Shape(), 4.0, 0.0, 0.0), moved(sphere, 0.0, 0.0, 9.0),
                     free_face})},
       1.0 + 8.0 + 4.0 / 3.0 * M_PI * R * R * R, 6.0 + 24.0 + 4 * M_PI * R * R + 6.0,
       {(0.5 + 8.0 * 5.0) / (9.0 + 4.0 / 3.0 * M_PI * R * R * R), (0.5 + 8.0 * 1.0) / (9.0 + 4.0 / 3.0 * M_PI * R * R * R),
        (0.5 + 8.0 * 1.0 + 9.0 * 4.0 / 3.0 * M_PI * R * R * R) / (9.0 + 4.0 / 3.0 * M_PI * R * R * R)}, 1e-9},
  };
}

double relative(double value, double reference, double scale) {
  return std::fabs(value - reference) / std::max(std::fabs(reference), scale);
}

TEST(StepMass, OnePassAgreesWithTheToolkitAndClosedForms) {
  for (const mass_case& c : mass_cases()) {
    SCOPED_TRACE(c.name);
    const mass_sums ours = one_pass_mass(c.shapes);
    const mass_sums theirs = toolkit_mass(c.shapes);
    const double length = std::cbrt(c.volume);
    // The same points and sums as the toolkit's: equal to rounding.
    EXPECT_LE(relative(ours.volume, theirs.volume, 0.0), 1e-12);
    EXPECT_LE(relative(ours.area, theirs.area, 0.0), 1e-12);
    for (int k = 0; k < 3; ++k) EXPECT_LE(relative(ours.centre[k], theirs.centre[k], length), 1e-12) << k;
    // The integration itself: close to the closed forms.
    EXPECT_LE(relative(ours.volume, c.volume, 0.0), c.closed_form_tolerance);
    EXPECT_LE(relative(ours.area, c.area, 0.0), c.closed_form_tolerance);
    for (int k = 0; k < 3; ++k) EXPECT_LE(relative(ours.centre[k], c.centre[k], length), c.closed_form_tolerance) << k;
  }
}

// A solid placed by a location (not moved into its geometry) and a face outside any solid: the
// centre is the located one, the lone face adds area only.
TEST(StepMass, LocatedSolidsAndLoneFaces) {
  const TopoDS_Shape box = located(BRepPrimAPI_MakeBox(2.0, 3.0, 4.0).Shape(), 1.0, 2.0, 3.0);
  gp_Trsf place = box.Location().Transformation();
  const gp_Pnt centre = gp_Pnt(1.0, 1.5, 2.0).Transformed(place);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(gp::Origin(), gp::DZ()), 0.0, 2.0, 0.0, 3.0).Face();
  const mass_sums ours = one_pass_mass({box, face});
  const mass_sums theirs = toolkit_mass({box, face});
  EXPECT_NEAR(ours.volume, 24.0, 1e-9);
  EXPECT_NEAR(ours.area, 52.0 + 6.0, 1e-9);
  EXPECT_NEAR(ours.centre[0], centre.X(), 1e-9);
  EXPECT_NEAR(ours.centre[1], centre.Y(), 1e-9);
  EXPECT_NEAR(ours.centre[2], centre.Z(), 1e-9);
  EXPECT_LE(relative(ours.volume, theirs.volume, 0.0), 1e-12);
  EXPECT_LE(relative(ours.area, theirs.area, 0.0), 1e-12);
  for (int k = 0; k < 3; ++k) EXPECT_LE(relative(ours.centre[k], theirs.centre[k], 1.0), 1e-12) << k;

  // A face alone: no volume, the centre left at the origin.
  const mass_sums lone = one_pass_mass({face});
  EXPECT_EQ(lone.volume, 0.0);
  EXPECT_NEAR(lone.area, 6.0, 1e-12);
  for (double c : lone.centre) EXPECT_EQ(c, 0.0);
}

}  // namespace
