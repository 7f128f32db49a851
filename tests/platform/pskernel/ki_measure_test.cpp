// Boxes of bodies: the box the stand-in measures is OCCT's tight box of the realised shape, to
// the last bit, also where faces on tori, spheres and B-spline surfaces are left out of the
// search because the other faces' boxes already hold them.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_records.h"

namespace {

struct BoxCase {
  const char* name;
  bool sphere;   // a sphere, else a ring (torus)
  bool hollow;   // a block with a void of that shape (its faces inside the block's box), else a segment of it
  bool splines;  // every face converted to a B-spline surface
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

TopoDS_Shape box_case_shape(const BoxCase& c) {
  // Tilted off the axes, so that the extremes are not at the parameter box's corners.
  const gp_Ax2 axis(gp_Pnt(0.05, 0.05, 0.05), gp_Dir(0.2, -0.3, 1.0));
  TopoDS_Shape round;
  if (c.sphere)
    round = c.hollow ? BRepPrimAPI_MakeSphere(axis, 0.026).Shape()
                     : BRepPrimAPI_MakeSphere(axis, 0.026, -0.3, 1.1, 2.0).Shape();
  else
    round = c.hollow ? BRepPrimAPI_MakeTorus(axis, 0.02, 0.006).Shape()
                     : BRepPrimAPI_MakeTorus(axis, 0.02, 0.006, -0.5, 1.2, 2.0).Shape();
  TopoDS_Shape shape = round;
  if (c.hollow) shape = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 0.1, 0.1, 0.1).Shape(), round).Shape();
  if (c.splines) shape = BRepBuilderAPI_NurbsConvert(shape).Shape();
  return shape;
}

class BodyBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BodyBox, IsOcctTightBoxOfTheRealisedShape) {
  psk_session_reset();
  const TopoDS_Shape shape = box_case_shape(GetParam());
  TopExp_Explorer solid(shape, TopAbs_SOLID);
  ASSERT_TRUE(solid.More());
  const int body = psk_import_shape(solid.Current(), PSK_BODY_SOLID);
  PK_BOX_t box{};
  ASSERT_EQ(PK_TOPOL_find_box(body, &box), 0);
  const PskBodyCache* cache = psk_realise(body);
  ASSERT_NE(cache, nullptr);
  Bnd_Box expected;
  BRepBndLib::AddOptimal(cache->shape, expected, Standard_False, Standard_False);
  double e[6];
  expected.Get(e[0], e[1], e[2], e[3], e[4], e[5]);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(box.coord[k], e[k]) << "coordinate " << k;
  // The hollow block is the block's box; a segment lies within its whole shape's bounds.
  if (GetParam().hollow) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box.coord[k], 0.0, 1e-6);
      EXPECT_NEAR(box.coord[k + 3], 0.1, 1e-6);
    }
  } else {
    for (int k = 0; k < 3; ++k) EXPECT_LT(box.coord[k + 3] - box.coord[k], 2 * (0.02 + 0.006) + 1e-6);
  }
}

const BoxCase box_cases[] = {
    {"TorusSegment", false, false, false},
    {"RingHollowBlock", false, true, false},
    {"SplineTorusSegment", false, false, true},
    {"SplineRingHollowBlock", false, true, true},
    {"SphereSegment", true, false, false},
    {"BallHollowBlock", true, true, false},
    {"SplineSphereSegment", true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Shapes, BodyBox, ::testing::ValuesIn(box_cases),
                         [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

}  // namespace
