// Same-parameter fitting of edges' uv curves done once where a second fit would repeat the first
// (see psk_same_parameter.h). An edge with a gap to a face's surface above the tolerance costs
// Approx_SameParameter its whole interpolation loop: most of a shell's meshing time when it is
// run twice.
#include "platform/pskernel/psk_same_parameter.h"

#include <algorithm>
#include <utility>

#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeFix_ShapeTolerance.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

bool PskEdgeCurve::operator==(const PskEdgeCurve& o) const {
  return curve == o.curve && curve2 == o.curve2 && surface == o.surface && location.IsEqual(o.location) &&
         first == o.first && last == o.last;
}

PskEdgeCurves psk_edge_curves(const TopoDS_Edge& edge) {
  PskEdgeCurves curves;
  const Handle(BRep_TEdge) shape = Handle(BRep_TEdge)::DownCast(edge.TShape());
  if (shape.IsNull()) return curves;
  for (BRep_ListIteratorOfListOfCurveRepresentation it(shape->Curves()); it.More(); it.Next()) {
    const Handle(BRep_GCurve) rep = Handle(BRep_GCurve)::DownCast(it.Value());
    if (rep.IsNull()) continue;
    PskEdgeCurve c;
    if (rep->IsCurve3D()) {
      c.curve = rep->Curve3D();
    } else if (rep->IsCurveOnSurface()) {
      c.curve = rep->PCurve();
      if (rep->IsCurveOnClosedSurface()) c.curve2 = rep->PCurve2();
      c.surface = rep->Surface();
    } else {
      continue;
    }
    c.location = edge.Location() * rep->Location();
    rep->Range(c.first, c.last);
    curves.push_back(c);
  }
  return curves;
}

void psk_fit_same_parameter(const TopoDS_Edge& edge, double tolerance, std::vector<PskFittedEdge>* unchanged) {
  PskEdgeCurves before = psk_edge_curves(edge);
  const double tolerance_before = BRep_Tool::Tolerance(edge);
  BRepLib::SameParameter(edge, tolerance);
  const double measured = BRep_Tool::Tolerance(edge);
  // An edge fitted within `tolerance` needs no record: the re-fit keeps it by its tolerance.
  if (BRep_Tool::SameParameter(edge) && measured > tolerance && measured < tolerance_before &&
      psk_edge_curves(edge) == before)
    unchanged->push_back({std::move(before), measured});
}

// Whether a fit of `edge` at `tolerance` would leave its curves as they are and its tolerance,
// once raised to its faces' `tolerance`, as it is (see psk_refit_same_parameter).
static bool fit_would_keep(const TopoDS_Edge& edge, double tolerance, const std::vector<PskFittedEdge>& unchanged) {
  if (!BRep_Tool::SameParameter(edge) || BRep_Tool::Degenerated(edge)) return false;
  const double edge_tolerance = BRep_Tool::Tolerance(edge);
  if (edge_tolerance <= tolerance) return true;
  if (unchanged.empty()) return false;
  const PskEdgeCurves curves = psk_edge_curves(edge);
  return std::any_of(unchanged.begin(), unchanged.end(), [&](const PskFittedEdge& fit) {
    return fit.tolerance == edge_tolerance && fit.curves == curves;
  });
}

// Cuts the range of `edge` to the one of its 3-D curve (but of a periodic curve or a piece of
// one), as a fit does before all else: a range that overshoots the curve's end by a rounding
// error is left so by the builder.
static void cut_range_to_curve(const TopoDS_Edge& edge, BRep_Builder& builder) {
  TopLoc_Location location;
  double first = 0.0, last = 0.0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  if (curve.IsNull() || curve->IsPeriodic()) return;
  const Handle(Geom_TrimmedCurve) piece = Handle(Geom_TrimmedCurve)::DownCast(curve);
  if (!piece.IsNull() && piece->BasisCurve()->IsPeriodic()) return;
  const double cut_first = std::max(first, curve->FirstParameter()), cut_last = std::min(last, curve->LastParameter());
  if (cut_first != first || cut_last != last) builder.Range(edge, cut_first, cut_last);
}

void psk_refit_same_parameter(const TopoDS_Shape& shape, double tolerance, const std::vector<PskFittedEdge>& unchanged) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  std::vector<std::pair<TopoDS_Edge, double>> kept;
  std::vector<TopoDS_Edge> refitted;
  for (int k = 1; k <= edges.Extent(); ++k) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(k));
    if (fit_would_keep(edge, tolerance, unchanged))
      kept.emplace_back(edge, BRep_Tool::Tolerance(edge));
    else
      refitted.push_back(edge);
  }
  ShapeFix_ShapeTolerance().SetTolerance(shape, tolerance);
  BRep_Builder builder;
  // A kept edge above `tolerance` keeps the tolerance its fit measured, as the fit again would
  // set it; the tolerance update that ends the fitting raises its vertices to it.
  for (const auto& [edge, edge_tolerance] : kept) {
    cut_range_to_curve(edge, builder);
    builder.UpdateEdge(edge, edge_tolerance);
  }
  for (const TopoDS_Edge& edge : refitted) {
    builder.SameRange(edge, Standard_False);
    builder.SameParameter(edge, Standard_False);
  }
  BRepLib::SameParameter(shape, tolerance, Standard_False);
}
