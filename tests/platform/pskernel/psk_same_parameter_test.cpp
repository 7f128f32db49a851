// Same-parameter fitting done once where a second fit would repeat the first: a face whose
// edges are fitted as the sewing fits them (psk_fit_same_parameter) and then tightened by
// psk_refit_same_parameter ends with the curves, ranges and tolerances that OCCT's own forced
// re-fit of every edge (ShapeFix_ShapeTolerance::SetTolerance, BRepLib::SameParameter forced)
// gives the same face fitted by BRepLib::SameParameter: for edges on the surface, edges with a
// gap to it above the tolerance, uv curves running at another pace than the 3-D curve, a range
// that overshoots the 3-D curve's end by a rounding error, and a tolerance raised after the fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Plane.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include "platform/pskernel/psk_same_parameter.h"

namespace {

// The tolerance the edges are fitted and tightened to, and the coarse one they are built at.
const double kTightened = 5e-7;
const double kBuilt = 1e-5;

// How the first side of the unit square on the plane z = 0 is made.
struct SideCase {
  const char* name;
  double gap;         // height of its 3-D curve above the plane
  double uv_pace;     // inner pole of its uv curve (0.5: the 3-D curve's own pace)
  bool fitted;        // marked same-parameter as built (at kBuilt), so that the first fit skips it
  bool overshoot;     // its range ends a rounding error past its 3-D curve's end
  bool raised;        // its tolerance is raised after the first fit (to kRaised), as the sewing may
};

// The tolerance an edge is raised to after its first fit.
const double kRaised = 4e-6;

// The quadratic B-spline over [0, 1] with poles a, b, c (3-D or uv).
template <class Curve, class Poles, class Point>
Handle(Curve) quadratic(const Point& a, const Point& b, const Point& c) {
  Poles poles(1, 3);
  poles.SetValue(1, a);
  poles.SetValue(2, b);
  poles.SetValue(3, c);
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0.0);
  knots.SetValue(2, 1.0);
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(3);
  return new Curve(poles, knots, mults, 2);
}

// The unit square on the plane z = 0 at the coarse tolerance, its first side (from (0,0) to
// (1,0)) made as `side` says, the other three on the plane at their 3-D curves' pace; no side
// fitted yet.
TopoDS_Face square_face(const SideCase& side) {
  BRep_Builder b;
  Handle(Geom_Plane) plane = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  TopoDS_Face face;
  b.MakeFace(face, plane, 1e-7);
  const gp_Pnt2d corner[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  TopoDS_Vertex vertex[4];
  for (int k = 0; k < 4; ++k) b.MakeVertex(vertex[k], gp_Pnt(corner[k].X(), corner[k].Y(), 0), kBuilt);
  TopoDS_Wire wire;
  b.MakeWire(wire);
  for (int k = 0; k < 4; ++k) {
    const gp_Pnt2d& p = corner[k];
    const gp_Pnt2d& q = corner[(k + 1) % 4];
    const gp_Pnt2d mid((p.X() + q.X()) / 2, (p.Y() + q.Y()) / 2);
    const double lift = k == 0 ? side.gap : 0.0;
    Handle(Geom_BSplineCurve) curve = quadratic<Geom_BSplineCurve, TColgp_Array1OfPnt>(
        gp_Pnt(p.X(), p.Y(), lift), gp_Pnt(mid.X(), mid.Y(), lift), gp_Pnt(q.X(), q.Y(), lift));
    const double pace = k == 0 ? side.uv_pace : 0.5;
    Handle(Geom2d_BSplineCurve) uv = quadratic<Geom2d_BSplineCurve, TColgp_Array1OfPnt2d>(
        p, gp_Pnt2d(p.X() + pace * (q.X() - p.X()), p.Y() + pace * (q.Y() - p.Y())), q);
    TopoDS_Edge edge;
    b.MakeEdge(edge, curve, kBuilt);
    b.UpdateEdge(edge, uv, face, kBuilt);
    b.Range(edge, 0.0, k == 0 && side.overshoot ? std::nextafter(1.0, 2.0) : 1.0);
    b.Add(edge, vertex[k].Oriented(TopAbs_FORWARD));
    b.Add(edge, vertex[(k + 1) % 4].Oriented(TopAbs_REVERSED));
    const bool fitted = k == 0 && side.fitted;
    b.SameParameter(edge, fitted);
    b.SameRange(edge, fitted);
    if (fitted) ShapeFix_ShapeTolerance().SetTolerance(edge, 1e-7, TopAbs_EDGE);
    b.Add(wire, edge);
  }
  b.Add(face, wire);
  return face;
}

// Expects the edges and vertices of `got` to have the curves (at 17 parameters of their range),
// ranges, flags and tolerances of those of `want`, which is built alike.
void expect_same_edges(const TopoDS_Shape& got, const TopoDS_Shape& want) {
  TopTools_IndexedMapOfShape got_edges, want_edges, got_vertices, want_vertices;
  TopExp::MapShapes(got, TopAbs_EDGE, got_edges);
  TopExp::MapShapes(want, TopAbs_EDGE, want_edges);
  TopExp::MapShapes(got, TopAbs_VERTEX, got_vertices);
  TopExp::MapShapes(want, TopAbs_VERTEX, want_vertices);
  ASSERT_EQ(want_edges.Extent(), got_edges.Extent());
  ASSERT_EQ(want_vertices.Extent(), got_vertices.Extent());
  for (int k = 1; k <= got_edges.Extent(); ++k) {
    SCOPED_TRACE("edge " + std::to_string(k));
    const TopoDS_Edge g = TopoDS::Edge(got_edges(k)), w = TopoDS::Edge(want_edges(k));
    EXPECT_EQ(BRep_Tool::Tolerance(w), BRep_Tool::Tolerance(g));
    EXPECT_EQ(BRep_Tool::SameParameter(w), BRep_Tool::SameParameter(g));
    EXPECT_EQ(BRep_Tool::SameRange(w), BRep_Tool::SameRange(g));
    const PskEdgeCurves gc = psk_edge_curves(g), wc = psk_edge_curves(w);
    ASSERT_EQ(wc.size(), gc.size());
    for (size_t j = 0; j < gc.size(); ++j) {
      EXPECT_EQ(wc[j].first, gc[j].first);
      EXPECT_EQ(wc[j].last, gc[j].last);
      for (int n = 0; n <= 16; ++n) {
        const double t = gc[j].first + (gc[j].last - gc[j].first) * n / 16;
        if (gc[j].surface.IsNull())
          EXPECT_EQ(0.0, Handle(Geom_Curve)::DownCast(gc[j].curve)->Value(t).Distance(
                             Handle(Geom_Curve)::DownCast(wc[j].curve)->Value(t)));
        else
          EXPECT_EQ(0.0, Handle(Geom2d_Curve)::DownCast(gc[j].curve)->Value(t).Distance(
                             Handle(Geom2d_Curve)::DownCast(wc[j].curve)->Value(t)));
      }
    }
  }
  for (int k = 1; k <= got_vertices.Extent(); ++k)
    EXPECT_EQ(BRep_Tool::Tolerance(TopoDS::Vertex(want_vertices(k))),
              BRep_Tool::Tolerance(TopoDS::Vertex(got_vertices(k))))
        << "vertex " << k;
}

TEST(PskSameParameter, RefitSkipsOnlyFitsThatRepeatThemselves) {
  const SideCase cases[] = {
      {"on the surface", 0.0, 0.5, false, false, false},
      {"gap above the tolerance", 2e-6, 0.5, false, false, false},
      {"uv curve at another pace", 0.0, 0.7, false, false, false},
      {"gap and uv curve at another pace", 2e-6, 0.7, false, false, false},
      {"fitted, range past the curve's end", 0.0, 0.5, true, true, false},
      {"tolerance raised after the fit", 0.0, 0.5, false, false, true},
      {"gap, tolerance raised after the fit", 2e-6, 0.5, false, false, true},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Ours: each edge fitted as the sewing fits it, then the re-fit that skips repeated fits.
    BRep_Builder builder;
    const TopoDS_Face ours = square_face(c);
    std::vector<PskFittedEdge> unchanged;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(ours, TopAbs_EDGE, edges);
    for (int k = 1; k <= edges.Extent(); ++k) psk_fit_same_parameter(TopoDS::Edge(edges(k)), kTightened, &unchanged);
    if (c.gap > kTightened) {
      EXPECT_GT(BRep_Tool::Tolerance(TopoDS::Edge(edges(1))), kTightened);
    }
    if (c.raised) builder.UpdateEdge(TopoDS::Edge(edges(1)), kRaised);
    psk_refit_same_parameter(ours, kTightened, unchanged);

    // OCCT's: the same fits, then every edge fitted again.
    const TopoDS_Face theirs = square_face(c);
    edges.Clear();
    TopExp::MapShapes(theirs, TopAbs_EDGE, edges);
    for (int k = 1; k <= edges.Extent(); ++k) BRepLib::SameParameter(TopoDS::Edge(edges(k)), kTightened);
    if (c.raised) builder.UpdateEdge(TopoDS::Edge(edges(1)), kRaised);
    ShapeFix_ShapeTolerance().SetTolerance(theirs, kTightened);
    BRepLib::SameParameter(theirs, kTightened, Standard_True);

    expect_same_edges(ours, theirs);
  }
}

}  // namespace
