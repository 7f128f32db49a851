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
