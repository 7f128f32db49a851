// Realisation of bodies built from records whose faces lie on curved surfaces, elementary or
// the B-spline form readers deliver for them: the edges' uv curves on them, whether lines and
// circles or B-splines, give a valid body with the exact mass and a mesh that encloses it, at
// a part's size in millimetres and at the size a kernel in metres sees it (a thousandth), also
// where an edge ends off its vertex within the vertex's tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp.hxx>

#include "platform/pskernel/psk_fixtures.h"
#include "platform/pskernel/psk_records.h"

namespace {

// How the half cylinder's edges are given.
enum class RealiseEdges { LinesAndCircles, Splines };

// How the half cylinder's side is given: the cylinder, or the exact rational B-spline surface
// of its half (a free-form surface to the realisation).
enum class RealiseSide { Cylinder, Spline };

struct RealiseCase {
  const char* name;
  RealiseEdges edges;
  double tolerance;  // set on every edge; 0 keeps the session's
  RealiseSide side = RealiseSide::Cylinder;
  double scale = 1;  // of the radius and height
  double side_inset = 0;  // how far the spline side lies inside the edges (its radius less this)
};

int realise_point(double x, double y, double z) {
  double p[3] = {x, y, z};
  int tag = 0, ifail = 0;
  CRCAPO(p, &tag, &ifail);
  EXPECT_EQ(ifail, 0);
  return tag;
}

int realise_plane(const double origin[3], const double normal[3]) {
  int tag = 0, ifail = 0;
  CRPLSU(origin, normal, &tag, &ifail);
  EXPECT_EQ(ifail, 0);
  return tag;
}

// The straight edge from a to b: a line, or a degree-1 B-spline over [0, 1].
int realise_straight(const double a[3], const double b[3], RealiseEdges edges) {
  int curve = 0, ifail = 0;
  if (edges == RealiseEdges::LinesAndCircles) {
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    CRLICU(a, d, &curve, &ifail);
  } else {
    const double poles[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    const double knots[4] = {0, 0, 1, 1};
    int dim = 3, order = 2, n = 2, none = 0;
    CRBSPC(&dim, &order, &n, poles, knots, &none, nullptr, &curve, &ifail);
  }
  EXPECT_EQ(ifail, 0);
  return curve;
}

// The half circle of radius r about the z axis at height z from (r, 0) through (0, r) to
// (-r, 0): a circle, or an exact rational B-spline that is C1 throughout (as a kernel asks of
// a curve), whose parameter does not run at the circle's even speed. With a bulge, the
// B-spline's inner poles move that far outward from the axis: the curve leaves the cylinder
// between its ends, as a reader's edge curve may leave its face by more than its tolerance.
int realise_half_circle(double r, double z, RealiseEdges edges, double bulge = 0) {
  int curve = 0, ifail = 0;
  if (edges == RealiseEdges::LinesAndCircles) {
    const double centre[3] = {0, 0, z}, axis[3] = {0, 0, 1};
    CRCICU(centre, axis, &r, &curve, &ifail);
  } else {
    Handle(Geom_TrimmedCurve) arc =
        new Geom_TrimmedCurve(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, z), gp::DZ(), gp::DX()), r), 0, M_PI);
    Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(arc, Convert_RationalC1);
    std::vector<double> poles, knots;
    for (int i = 1; i <= spline->NbPoles(); ++i) {
      const double outward = i > 1 && i < spline->NbPoles() ? 1 + bulge / r : 1;
      poles.insert(poles.end(), {spline->Pole(i).X() * outward, spline->Pole(i).Y() * outward, spline->Pole(i).Z(),
                                 spline->Weight(i)});
    }
    for (int i = 1; i <= spline->NbKnots(); ++i) knots.insert(knots.end(), spline->Multiplicity(i), spline->Knot(i));
    int dim = 4, order = spline->Degree() + 1, n = spline->NbPoles(), none = 0;
    CRBSPC(&dim, &order, &n, poles.data(), knots.data(), &none, nullptr, &curve, &ifail);
  }
  EXPECT_EQ(ifail, 0);
  return curve;
}

// The half (y >= 0) of the cylinder of radius r about the z axis from z = 0 to h as a rational
// B-spline surface that is C1 throughout (as a kernel asks of a surface): u round the axis
// from (r, 0) as the half circle's C1 B-spline, v along the axis, degree 1.
int realise_half_cylinder_surface(double r, double h) {
  Handle(Geom_TrimmedCurve) arc = new Geom_TrimmedCurve(new Geom_Circle(gp_Ax2(gp::Origin(), gp::DZ(), gp::DX()), r), 0, M_PI);
  Handle(Geom_BSplineCurve) spline = GeomConvert::CurveToBSplineCurve(arc, Convert_RationalC1);
  std::vector<double> poles, knots_u, knots_v = {0, 0, h, h};
  for (double z : {0.0, h})
    for (int i = 1; i <= spline->NbPoles(); ++i)
      poles.insert(poles.end(), {spline->Pole(i).X(), spline->Pole(i).Y(), z, spline->Weight(i)});
  for (int i = 1; i <= spline->NbKnots(); ++i) knots_u.insert(knots_u.end(), spline->Multiplicity(i), spline->Knot(i));
  int dim = 4, order_u = spline->Degree() + 1, order_v = 2, n_u = spline->NbPoles(), n_v = 2, none = 0;
  int surface = 0, ifail = 0;
  CRBSPS(&dim, &order_u, &order_v, &n_u, &n_v, poles.data(), knots_u.data(), knots_v.data(), &none, nullptr, &surface,
         &ifail);
  EXPECT_EQ(ifail, 0);
  return surface;
}

// The half (y >= 0) of the cylinder of radius r about z from z = 0 to h, built through CRTOBY;
// with top_r other than r, of the cone frustum of radius r at z = 0 and top_r at z = h.
// ids: body 1, shell 2, faces 3 (side), 4 (flat, y = 0), 5 (bottom), 6 (top), loops 7-10,
// edges 11 bottom arc A->B, 12 top arc C->D, 13 bottom diameter B->A, 14 top diameter D->C,
// 15 generator A->C, 16 generator B->D; vertices 17 A (r,0,0), 18 B (-r,0,0), 19 C (top_r,0,h),
// 20 D (-top_r,0,h). Its side face needs no seam: its loop closes in uv. With a gap, generator
// 15 starts that far from A round the bottom circle, and A's tolerance is twice the gap.
int make_half_frustum(double r, double top_r, double h, const RealiseCase& c, double gap = 0, double bulge = 0) {
  const int B = PSK_CLASS_BODY, S = PSK_CLASS_SHELL, F = PSK_CLASS_FACE, L = PSK_CLASS_LOOP, E = PSK_CLASS_EDGE,
            V = PSK_CLASS_VERTEX;
  const std::vector<int> types = {B, S, F, F, F, F, L, L, L, L, E, E, E, E, E, E, V, V, V, V};
  const std::vector<std::vector<int>> children = {
      {2}, {3, 4, 5, 6}, {7}, {8}, {9}, {10}, {11, 16, -12, -15}, {15, -14, -16, 13}, {-13, -11}, {12, 14},
      {17, 18}, {19, 20}, {18, 17}, {20, 19}, {17, 19}, {18, 20}, {}, {}, {}, {}};
  const std::vector<int> tags = make_solid_topology(types, children);
  if (tags.size() != types.size()) return 0;
  auto attach = [&](int id, int geometry, int sense) {
    int topology = tags[id - 1], ifail_attach = 0;
    ATTGEO(&topology, &geometry, &sense, &ifail_attach);
    EXPECT_EQ(ifail_attach, 0) << id;
  };
  const double A[3] = {r, 0, 0}, Bp[3] = {-r, 0, 0}, C[3] = {top_r, 0, h}, D[3] = {-top_r, 0, h};
  const double A_gap[3] = {r * std::cos(gap / r), r * std::sin(gap / r), 0};
  attach(17, realise_point(A[0], A[1], A[2]), 1);
  attach(18, realise_point(Bp[0], Bp[1], Bp[2]), 1);
  attach(19, realise_point(C[0], C[1], C[2]), 1);
  attach(20, realise_point(D[0], D[1], D[2]), 1);
  attach(11, realise_half_circle(r, 0, c.edges), 1);
  attach(12, realise_half_circle(top_r, h, c.edges, bulge), 1);
  attach(13, realise_straight(Bp, A, c.edges), 1);
  attach(14, realise_straight(D, C, c.edges), 1);
  attach(15, realise_straight(A_gap, C, c.edges), 1);
  attach(16, realise_straight(Bp, D, c.edges), 1);
  const double origin[3] = {0, 0, 0}, z_axis[3] = {0, 0, 1}, top[3] = {0, 0, h};
  const double minus_y[3] = {0, -1, 0}, minus_z[3] = {0, 0, -1};
  int side = 0, ifail = 0;
  if (c.side == RealiseSide::Spline) {
    side = realise_half_cylinder_surface(r - c.side_inset, h);
  } else if (top_r == r) {
    CRCYSU(origin, z_axis, &r, &side, &ifail);
  } else {
    const double angle = std::atan((r - top_r) / h);
    CRCOSU(origin, z_axis, &r, &angle, &side, &ifail);
  }
  EXPECT_EQ(ifail, 0);
  attach(3, side, 1);
  attach(4, realise_plane(origin, minus_y), 1);
  attach(5, realise_plane(origin, minus_z), 1);
  attach(6, realise_plane(top, z_axis), 1);
  if (c.tolerance > 0)
    for (int id = 11; id <= 16; ++id) {
      int list = 0, edge = tags[id - 1];
      SETLEN(&edge, &c.tolerance, &list, &ifail);
      EXPECT_EQ(ifail, 0);
      delete_entity(list);
    }
  if (gap > 0) {
    int list = 0, vertex = tags[17 - 1];
    const double vertex_tolerance = 2 * gap;
    SETLEN(&vertex, &vertex_tolerance, &list, &ifail);
    EXPECT_EQ(ifail, 0);
    delete_entity(list);
  }
  return tags[0];
}

// Every one of the half solid's four faces meshed at the chord, wound outward, with the exact
// area less at most the share inscribed triangles cut off.
void expect_whole_outward_mesh(int body, double chord, double exact_area) {
  std::vector<PskFaceMesh> faces;
  std::vector<int> failed;
  ASSERT_TRUE(mesh_faces(body, chord, &faces, &failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(faces.size(), 4u);
  int wrong = 0;
  EXPECT_NEAR(mesh_area(faces, &wrong), exact_area, 0.01 * exact_area);
  EXPECT_EQ(wrong, 0);
}

class RealiseHalfCylinder : public ::testing::TestWithParam<RealiseCase> {};

TEST_P(RealiseHalfCylinder, IsValidWithExactMassAndAnEnclosingMesh) {
  psk_session_reset(1);
  const double r = 2 * GetParam().scale, h = 3 * GetParam().scale;
  const int body = make_half_frustum(r, r, h, GetParam());
  ASSERT_GT(body, 0);
  EXPECT_TRUE(check_faults(body).empty());
  const double exact_area = M_PI * r * h + 2 * r * h + M_PI * r * r, exact_volume = M_PI * r * r * h / 2;
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  EXPECT_NEAR(area, exact_area, 1e-6 * exact_area);
  EXPECT_NEAR(volume, exact_volume, 1e-6 * exact_volume);
  expect_whole_outward_mesh(body, 1e-3 * GetParam().scale, exact_area);
  delete_entity(body);
}

// The half frustum of a small screw's tip (radius 2 mm at the bottom, 1 mm at the top, height
// 3 mm) whose generator A->C starts 2 um round the bottom circle from A, within A's tolerance
// (4 um), as the edges of a reader's tolerant vertex do: the side face's uv curves miss each
// other at A by more in u than the face fixer takes for closed. The face stays whole and meshes
// all over, and no edge of no length bridges the gap as though a pole lay there (the mesher
// left a screw's cone faces so bridged empty).
TEST(RealiseHalfCone, GeneratorEndingOffItsTolerantVertex) {
  psk_session_reset(1);
  const double r = 2e-3, top_r = 1e-3, h = 3e-3, gap = 2e-6;
  const RealiseCase lines{"lines_and_circles", RealiseEdges::LinesAndCircles, 0};
  const int body = make_half_frustum(r, top_r, h, lines, gap);
  ASSERT_GT(body, 0);
  // The frustum has no apex: no edge of the realised body may be degenerate.
  const PskBodyCache* cache = psk_realise(body);
  ASSERT_NE(cache, nullptr);
  int degenerate = 0;
  for (TopExp_Explorer e(cache->shape, TopAbs_EDGE); e.More(); e.Next())
    degenerate += BRep_Tool::Degenerated(TopoDS::Edge(e.Current())) ? 1 : 0;
  EXPECT_EQ(degenerate, 0);
  const double slant = std::hypot(r - top_r, h);
  const double exact_area = M_PI / 2 * (r + top_r) * slant + (r + top_r) * h + M_PI / 2 * (r * r + top_r * top_r);
  const double exact_volume = M_PI * h * (r * r + r * top_r + top_r * top_r) / 6;
  double area = 0, volume = 0;
  mass_of(body, &area, &volume);
  // Less the sliver the moved generator cuts off the side: at most gap x slant of area and gap x
  // r x h of volume.
  EXPECT_NEAR(area, exact_area, gap * slant);
  EXPECT_NEAR(volume, exact_volume, gap * r * h);
  expect_whole_outward_mesh(body, 1e-5, exact_area);
  delete_entity(body);
}

// The curved (side) face of a realised half solid.
TopoDS_Face side_face(const PskBodyCache* cache) {
  TopoDS_Face face;
  for (TopExp_Explorer f(cache->shape, TopAbs_FACE); f.More(); f.Next()) {
    const TopoDS_Face& each = TopoDS::Face(f.Current());
    if (!BRep_Tool::Surface(each)->IsKind(STANDARD_TYPE(Geom_Plane))) face = each;
  }
  return face;
}

// Checks that the face's uv curve of the edge is the projection of the edge's curve onto the
// surface (OCCT's nearest surface points, to 1e-6 at 51 points); returns the curve's largest
// distance from the surface there.
double expect_uv_curve_is_projection(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  double t0 = 0, t1 = 0, c0 = 0, c1 = 0;
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, t0, t1);
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, c0, c1);
  EXPECT_FALSE(pcurve.IsNull());
  if (pcurve.IsNull() || curve.IsNull()) return 0;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  double widest = 0;
  for (int k = 0; k <= 50; ++k) {
    const double t = t0 + k * (t1 - t0) / 50;
    const gp_Pnt p = curve->Value(t);
    GeomAPI_ProjectPointOnSurf nearest(p, surface);
    EXPECT_TRUE(nearest.IsDone() && nearest.NbPoints() > 0);
    if (!nearest.IsDone() || nearest.NbPoints() == 0) continue;
    const gp_Pnt2d uv = pcurve->Value(t);
    EXPECT_LE(surface->Value(uv.X(), uv.Y()).Distance(nearest.NearestPoint()), 1e-6) << t;
    widest = std::max(widest, nearest.LowerDistance());
  }
  return widest;
}

// The half cylinder as a B-spline surface, whose top arc bulges off it by up to 0.1 mm between
// its ends, far beyond the arc's tolerance: the side face's uv curve of the arc is the arc's
// projection onto the surface (OCCT's nearest surface points).
TEST(RealiseHalfCylinder, EdgeCurveOffItsFaceGetsItsProjection) {
  psk_session_reset(1);
  const double r = 2, h = 3, bulge = 1e-4;
  const RealiseCase c{"bulging_top", RealiseEdges::Splines, 0, RealiseSide::Spline};
  const int body = make_half_frustum(r, r, h, c, 0, bulge);
  ASSERT_GT(body, 0);
  const PskBodyCache* cache = psk_realise(body);
  ASSERT_NE(cache, nullptr);
  const TopoDS_Face face = side_face(cache);
  ASSERT_FALSE(face.IsNull());
  TopoDS_Edge top;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    double t0 = 0, t1 = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), t0, t1);
    const bool high = !curve.IsNull() && curve->Value(0.5 * (t0 + t1)).Z() > 0.5 * h;
    if (high && curve->Value(t0).Distance(curve->Value(t1)) > r) top = TopoDS::Edge(e.Current());  // the arc
  }
  ASSERT_FALSE(top.IsNull());
  EXPECT_GT(expect_uv_curve_is_projection(top, face), 0.5 * bulge);  // the arc does leave the surface
  delete_entity(body);
}

// The half cylinder's B-spline side 0.1 mm inside all its edges (as a reader's approximated
// surface may lie off the edges of its face, corners too, by more than their tolerance): each
// edge's uv curve on it, found from where the loop has come to, is still the edge's projection.
TEST(RealiseHalfCylinder, LoopOffItsFaceGetsTheProjectionOfEachEdge) {
  psk_session_reset(1);
  const double r = 2, h = 3, inset = 1e-4;
  RealiseCase c{"inset_side", RealiseEdges::Splines, 0, RealiseSide::Spline};
  c.side_inset = inset;
  const int body = make_half_frustum(r, r, h, c);
  ASSERT_GT(body, 0);
  const PskBodyCache* cache = psk_realise(body);
  ASSERT_NE(cache, nullptr);
  const TopoDS_Face face = side_face(cache);
  ASSERT_FALSE(face.IsNull());
  int edges = 0;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next(), ++edges)
    EXPECT_NEAR(expect_uv_curve_is_projection(TopoDS::Edge(e.Current()), face), inset, 1e-6) << edges;
  EXPECT_EQ(edges, 4);
  delete_entity(body);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, RealiseHalfCylinder,
    ::testing::Values(RealiseCase{"lines_and_circles", RealiseEdges::LinesAndCircles, 0},
                      RealiseCase{"splines", RealiseEdges::Splines, 0},
                      RealiseCase{"splines_at_reader_tolerance", RealiseEdges::Splines, 1e-5},
                      RealiseCase{"spline_side", RealiseEdges::LinesAndCircles, 0, RealiseSide::Spline},
                      RealiseCase{"spline_side_and_edges", RealiseEdges::Splines, 0, RealiseSide::Spline},
                      RealiseCase{"spline_side_in_metres", RealiseEdges::LinesAndCircles, 0, RealiseSide::Spline, 1e-3}),
    [](const ::testing::TestParamInfo<RealiseCase>& info) { return std::string(info.param.name); });

}  // namespace
