// Area and volume share of one face, as BRepGProp gives them, worked out in closed form for
// faces on planes and cylinders (internal to the stand-in).
#pragma once

#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

// The face's area and its share of the divergence integral of volume about `reference`, (1/3)
// of the integral of (P - reference).N over the face, N its outward normal: the Mass of
// OCCT's face integration (BRepGProp_Sinert, BRepGProp_Vinert) located at `reference`. On a
// plane or a cylinder the integrands depend on one parameter at most, so each
// region integral over the face's parameter domain becomes a line integral over its boundary
// (Green's theorem), where the face's own measures integrate the whole domain point by point.
// True with *area and *volume set; false, with nothing written, for another surface or a
// boundary the line integrals cannot settle (the caller then integrates with BRepGProp).
bool psk_face_measures(const TopoDS_Face& face, const gp_Pnt& reference, double* area, double* volume);

// The face's area, and its volume share about `reference`, integrated by OCCT point by point
// over its parameter domain (the values psk_face_measures gives in closed form where it can).
double psk_face_area_integral(const TopoDS_Face& face, const gp_Pnt& reference);
double psk_face_volume_integral(const TopoDS_Face& face, const gp_Pnt& reference);

// A face's area and volume share about `reference` (as psk_face_measures) estimated on any
// surface by Gauss rules along the face's boundary and across the face, each piece halved until
// it settles, with a bound on each one's error: the changes the last halvings made, and no less
// than 3 parts in 10^6 of the integrands' magnitude. The estimates come closer to the true
// values than OCCT's integration, one rule of fixed order over each edge, which on free-form
// faces can be a part in 10^3 away.
struct PskFaceEstimate {
  double area = 0, area_error = 0;
  double volume = 0, volume_error = 0;
};

// True with *estimate set; false, with nothing written, for a face without edges, or when an
// edge inside or outside the face, or one without a uv curve, leaves the boundary integrals
// undefined (the caller then integrates with BRepGProp).
bool psk_face_estimate(const TopoDS_Face& face, const gp_Pnt& reference, PskFaceEstimate* estimate);
