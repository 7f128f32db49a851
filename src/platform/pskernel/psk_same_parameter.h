// Same-parameter fitting of edges' uv curves to their 3-D curves (BRepLib::SameParameter) done
// once where a second fit would repeat the first: the sewing of a shell fits its merged edges at
// the tolerance the faces are then tightened to, and the tightening fits again only the edges
// whose fit would not leave them as they are. Internal to src/platform/pskernel (OCCT handles).
#pragma once

#include <vector>

#include <Standard_Transient.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

// One curve representation of an edge as the fit reads it: the 3-D curve, or a uv curve (two on
// a closed surface) with its surface; its location (the edge's times its own) and range. The
// handles keep the curves alive, so that no other curve takes their address while a record of
// them is kept.
struct PskEdgeCurve {
  Handle(Standard_Transient) curve, curve2, surface;
  TopLoc_Location location;
  double first = 0.0, last = 0.0;
  bool operator==(const PskEdgeCurve& o) const;
};
using PskEdgeCurves = std::vector<PskEdgeCurve>;

// An edge's curves as a fit left them, with the tolerance it measured (kernel units).
struct PskFittedEdge {
  PskEdgeCurves curves;
  double tolerance = 0.0;
};

// The curve representations of `edge`, in the edge's order.
PskEdgeCurves psk_edge_curves(const TopoDS_Edge& edge);

// Fits the uv curves of `edge` to its 3-D curve at `tolerance` (BRepLib::SameParameter, which
// does nothing to an edge already marked same-parameter) and adds its curves and the tolerance
// the fit measured to `*unchanged` when the fit left the curves as they were and measured a
// tolerance above `tolerance` (an edge within it needs no record) and below the edge's former
// one: not the fall-back to the edge's own tolerance where the fit fails, which depends on that
// tolerance. A fit of the same curves at `tolerance` again does the same computation to the same
// end: it leaves them as they are and measures the same tolerance.
void psk_fit_same_parameter(const TopoDS_Edge& edge, double tolerance, std::vector<PskFittedEdge>* unchanged);

// Sets the tolerance of every face, edge and vertex of `shape` to `tolerance` and fits the uv
// curves of its edges to their 3-D curves at `tolerance`, to the same curves and tolerances as
// ShapeFix_ShapeTolerance::SetTolerance followed by BRepLib::SameParameter forced on every edge
// (which leaves edges and vertices at no less than the tolerance the fit measured), without the
// fits that would leave an edge as it is: of an edge marked same-parameter within `tolerance`
// (its curves lie within its tolerance, so the fit finds them same-parameter and only measures
// them, below the faces' tolerance; it only cuts a range that overshoots the 3-D curve's end),
// or of one whose curves and tolerance are in `unchanged` (it keeps that tolerance).
void psk_refit_same_parameter(const TopoDS_Shape& shape, double tolerance, const std::vector<PskFittedEdge>& unchanged);
