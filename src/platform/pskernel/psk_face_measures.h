// Area and volume share of one face, as BRepGProp gives them, worked out in closed form for
// faces on planes and cylinders (internal to the stand-in).
#pragma once

#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

// The face's area and its share of the divergence integral of volume about `reference`, (1/3)
// of the integral of (P - reference).N over the face, N its outward normal: the Mass of
// BRepGProp::SurfaceProperties and of BRepGProp::VolumeProperties on the face alone when
// `reference` is psk_face_vertex_centre of the face, about which BRepGProp measures it. On a plane or a cylinder the integrands depend on one parameter at most, so each
// region integral over the face's parameter domain becomes a line integral over its boundary
// (Green's theorem), where the face's own measures integrate the whole domain point by point.
// True with *area and *volume set; false, with nothing written, for another surface or a
// boundary the line integrals cannot settle (the caller then integrates with BRepGProp).
bool psk_face_measures(const TopoDS_Face& face, const gp_Pnt& reference, double* area, double* volume);

// The mean of the face's vertices, each counted as often as the face's edges meet it (the
// origin for a face without vertices).
gp_Pnt psk_face_vertex_centre(const TopoDS_Face& face);
