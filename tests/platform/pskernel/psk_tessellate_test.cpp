// Tessellation: meshed area converges to the exact area, triangles wind outward, normals come
// from the surface, faces carry their colour, a small body's face keeps the stretch between
// curves less than a micrometre apart; a face whose uv curves cross meshes with uv curves
// projected afresh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <GeomConvert.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Poly_Triangulation.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

namespace {

struct Vec {
  double x, y, z;
};
Vec at(const std::vector<double>& v, int i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }

struct MeshCase {
  const char* name;
  int kind;  // 0 cylinder, 1 sphere, 2 torus
  double exact_area;
};
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshConvergence : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshConvergence, AreaApproachesExactAsChordShrinks) {
  psk_session_reset();
  double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1}, r = 0.01, h = 0.1, big = 0.05;
  int body = 0, ifail = 0;
  switch (GetParam().kind) {
    case 0: CRCYSO(origin, axis, &r, &h, &body, &ifail); break;
    case 1: CRSPSO(origin, &r, &body, &ifail); break;
    default: CRTOSO(origin, axis, &big, &r, &body, &ifail); break;
  }
  ASSERT_EQ(ifail, 0);
  double previous_error = 1e300;
  for (double chord : {1e-3, 1e-4, 1e-5}) {
    std::vector<PskFaceMesh> faces;
    std::vector<int> failed;
    PskMeshParameters p;
    p.chord = chord;
    p.angle = 0.5;
    ASSERT_EQ(psk_tessellate_body(body, p, &faces, &failed), 0);
    EXPECT_TRUE(failed.empty());
    int wrong = 0;
    double error = std::fabs(mesh_area(faces, &wrong) - GetParam().exact_area) / GetParam().exact_area;
    EXPECT_EQ(wrong, 0) << "chord " << chord;
    EXPECT_LT(error, previous_error) << "chord " << chord;
    previous_error = error;
    for (const PskFaceMesh& f : faces)
      for (size_t i = 0; i < f.normals.size() / 3; ++i) EXPECT_NEAR(norm(at(f.normals, static_cast<int>(i))), 1.0, 1e-9);
  }
  EXPECT_LT(previous_error, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, MeshConvergence,
                         ::testing::Values(MeshCase{"cylinder", 0, 2 * M_PI * 0.01 * 0.1 + 2 * M_PI * 1e-4},
                                           MeshCase{"sphere", 1, 4 * M_PI * 1e-4},
                                           MeshCase{"torus", 2, 4 * M_PI * M_PI * 0.05 * 0.01}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tessellation, CubeWithOppositeFacesMeshesOutwardWithItsColour) {
  psk_session_reset();
  CubeBody cube = make_cube(0.01, nullptr, {0, 3, 5});
  int colour = 0, len = 15, none = 0, three = 3, ifail = 0, face = cube.face(3);
  ENDFNM(&len, "SDL/TYSA_COLOUR", &colour, &ifail);
  double rgb[3] = {0.25, 0.5, 1.0};
  CREATT(&face, &colour, &none, nullptr, &three, rgb, &none, nullptr, nullptr, &ifail);
  ASSERT_EQ(ifail, 0);
  std::vector<PskFaceMesh> faces;
  PskMeshParameters p;
  ASSERT_EQ(psk_tessellate_body(cube.body, p, &faces, nullptr), 0);
  ASSERT_EQ(faces.size(), 6u);
  int triangles = 0, wrong = 0;
  for (const PskFaceMesh& f : faces) {
    triangles += static_cast<int>(f.triangles.size() / 3);
    EXPECT_EQ(f.has_colour, f.face == face);
    if (f.face == face) {
      EXPECT_EQ(f.colour[2], 1.0);
    }
  }
  EXPECT_EQ(triangles, 12);
  EXPECT_NEAR(mesh_area(faces, &wrong), 6e-4, 1e-15);
  EXPECT_EQ(wrong, 0);
  // Outward: each face's normals point away from the cube's centre.
  for (const PskFaceMesh& f : faces)
    for (size_t i = 0; i < f.positions.size() / 3; ++i) {
      Vec c = sub(at(f.positions, static_cast<int>(i)), {0.005, 0.005, 0.005});
      EXPECT_GT(dot(c, at(f.normals, static_cast<int>(i))), 0.0);
    }
}

TEST(Tessellation, DeadBodyFails) {
  psk_session_reset();
  std::vector<PskFaceMesh> faces;
  EXPECT_EQ(psk_tessellate_body(999, PskMeshParameters(), &faces, nullptr), -1);
}

// The top of a board LED 1.6 mm by 0.8 mm as a one-face sheet (z = 0, normal +z): a notch in one
// side and a window whose edge passes 0.6 um from the notch's. Meshed in metres, OCCT's
// confusion distance (0.1 um) is too near that gap, and the mesher left out a fifth of the face.
TEST(Tessellate, SmallBodyKeepsTheFaceBetweenCurvesLessThanAMicrometreApart) {
  psk_session_reset();
  const double l = 1.6e-3, w = 0.8e-3, notch_x = 1.36e-3, gap = 0.6e-6;
  const std::vector<std::array<double, 2>> outer = {{0, 0},       {l, 0},           {l, 0.2e-3},
                                                    {notch_x, 0.2e-3}, {notch_x, 0.6e-3}, {l, 0.6e-3},
                                                    {l, w},       {0, w}};
  // The window runs clockwise seen from above, as a hole does.
  const double x0 = 0.24e-3, x1 = notch_x - gap, y0 = 0.02e-3, y1 = 0.78e-3;
  const std::vector<std::array<double, 2>> window = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  const std::vector<std::vector<std::array<double, 2>>> loops = {outer, window};
  // body 1, shell 2, face 3, loops 4-5, then each loop's edges and after them its vertices.
  std::vector<int> types = {PSK_CLASS_BODY, PSK_CLASS_SHELL, PSK_CLASS_FACE, PSK_CLASS_LOOP, PSK_CLASS_LOOP};
  std::vector<std::vector<int>> childs = {{2}, {3}, {4, 5}};
  int next = 6;
  std::vector<int> first_edge, first_vertex;
  for (const auto& loop : loops) {
    const int n = static_cast<int>(loop.size());
    first_edge.push_back(next);
    first_vertex.push_back(next + n);
    childs.emplace_back();
    for (int k = 0; k < n; ++k) childs.back().push_back(next + k);
    next += 2 * n;
  }
  for (size_t li = 0; li < loops.size(); ++li) {
    const int n = static_cast<int>(loops[li].size());
    for (int k = 0; k < n; ++k) {
      types.push_back(PSK_CLASS_EDGE);
      childs.push_back({first_vertex[li] + k, first_vertex[li] + (k + 1) % n});
    }
    for (int k = 0; k < n; ++k) {
      types.push_back(PSK_CLASS_VERTEX);
      childs.push_back({});
    }
  }
  const std::vector<int> tags = make_topology(PSK_TOPOL_SHEET, types, childs);
  ASSERT_EQ(tags.size(), types.size());
  int ifail = 0;
  for (size_t li = 0; li < loops.size(); ++li) {
    const int n = static_cast<int>(loops[li].size());
    for (int k = 0; k < n; ++k) {
      double a[3] = {loops[li][k][0], loops[li][k][1], 0};
      const auto& b = loops[li][(k + 1) % n];
      double dir[3] = {b[0] - a[0], b[1] - a[1], 0};
      int point = 0, vertex = tags[first_vertex[li] + k - 1], curve = 0, edge = tags[first_edge[li] + k - 1];
      CRCAPO(a, &point, &ifail);
      ATTGEO(&vertex, &point, nullptr, &ifail);
      CRLICU(a, dir, &curve, &ifail);
      ATTGEO(&edge, &curve, nullptr, &ifail);
    }
  }
  double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
  int surface = 0, face = tags[2], sense = 1;
  CRPLSU(origin, normal, &surface, &ifail);
  ATTGEO(&face, &surface, &sense, &ifail);
  std::vector<PskFaceMesh> faces;
  std::vector<int> failed;
  ASSERT_TRUE(mesh_faces(tags[0], 2e-6, &faces, &failed));
  EXPECT_TRUE(failed.empty());
  const double exact = l * w - (l - notch_x) * 0.4e-3 - (x1 - x0) * (y1 - y0);
  int wrong = 0;
  EXPECT_NEAR(mesh_area(faces, &wrong), exact, 1e-9 * exact);
  EXPECT_EQ(wrong, 0);
  for (const PskFaceMesh& f : faces)
    for (size_t i = 0; i < f.positions.size() / 3; ++i) {
      const Vec p = at(f.positions, static_cast<int>(i));
      EXPECT_TRUE(p.x > -1e-9 && p.x < l + 1e-9 && p.y > -1e-9 && p.y < w + 1e-9 && std::fabs(p.z) < 1e-12);
    }
}

}  // namespace

namespace {

// Area of the face's triangulation; -1 without one.
double triangulated_area(const TopoDS_Face& face) {
  TopLoc_Location location;
  Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
  if (mesh.IsNull() || mesh->NbTriangles() == 0) return -1.0;
  double area = 0.0;
  for (int t = 1; t <= mesh->NbTriangles(); ++t) {
    int a, b, c;
    mesh->Triangle(t).Get(a, b, c);
    const gp_Vec ab(mesh->Node(a), mesh->Node(b)), ac(mesh->Node(a), mesh->Node(c));
    area += 0.5 * ab.Crossed(ac).Magnitude();
  }
  return area;
}

}  // namespace

TEST(Tessellate, FaceWhoseUvCurvesCrossMeshesWithUvCurvesProjectedAfresh) {
  // A B-spline patch of a cylinder of radius 10 (a radian round, 5 high); the uv curve of its
  // top edge dips below the bottom edge and back, so the loop crosses itself in uv.
  Handle(Geom_Surface) patch = GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(
      new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), 10.0), 0.0, 1.0, 0.0, 5.0));
  double u0, u1, v0, v1;
  patch->Bounds(u0, u1, v0, v1);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(patch, u0, u1, v0, v1, 1e-7).Face();
  GProp_GProps exact;
  BRepGProp::SurfaceProperties(face, exact);
  const double chord = 0.01;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    double t0, t1;
    Handle(Geom2d_Curve) uv = BRep_Tool::CurveOnSurface(edge, face, t0, t1);
    const gp_Pnt2d a = uv->Value(t0), b = uv->Value(t1);
    if (std::fabs(a.Y() - v1) > 1e-9 || std::fabs(b.Y() - v1) > 1e-9) continue;
    TColgp_Array1OfPnt2d poles(1, 3);
    poles(1) = a;
    poles(2) = gp_Pnt2d(0.5 * (a.X() + b.X()), v0 - 2.0 * (v1 - v0));
    poles(3) = b;
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = t0;
    knots(2) = t1;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(3);
    BRep_Builder().UpdateEdge(edge, new Geom2d_BSplineCurve(poles, knots, multiplicities, 2), face,
                              BRep_Tool::Tolerance(edge));
  }
  BRepMesh_IncrementalMesh(face, chord, Standard_False, 0.5, Standard_False);
  ASSERT_LT(triangulated_area(face), 0.0) << "the mesher meshes the crossing loop";

  const TopoDS_Face again = psk_face_with_projected_pcurves(face);
  ASSERT_FALSE(again.IsNull());
  BRepMesh_IncrementalMesh(again, chord, Standard_False, 0.5, Standard_False);
  // A chord c off a surface of radius r loses at most about 2 c / r of its area.
  EXPECT_NEAR(triangulated_area(again), exact.Mass(), 2.0 * chord / 10.0 * exact.Mass());
}
