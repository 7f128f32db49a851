// Contour curves of the sweep primitives cut into pieces, one per side face, and the moves
// of points and curves along a sweep vector onto a plane, in space or into the plane's own
// (u, v) coordinates. A plane frame is nine doubles: origin o, u vector, v vector.
#pragma once

#include "model/gco_block.h"

#include <vector>

struct pcurve;

// Cuts the curves (strings and pcurves of `entries`, in loop order) into Bezier pieces of
// form "n": a string gives one straight piece per segment of its single section, a pcurve
// one piece per knot span of non-zero length (trimmed in place first when its trim flag
// is set). *pieces (owned by the caller, free_contour_pieces) holds *npieces curves;
// per_curve[i] the pieces of curve i. 0, or -1 with a message and nothing handed over.
int split_contour_curves(int ncurves, const int32_t* ids, gco_data* entries, int* npieces, int* per_curve,
                         pcurve*** pieces);
void free_contour_pieces(pcurve*** pieces, int npieces);

// Appends the Bezier pieces (form "n", knots 0 .. 1, the curve's origin) of the pcurve at
// *address, trimmed in place first when its trim flag is set; knot spans of no length give
// none. Forms "s" and "z" use their implied knots. 0, or -1 with a message (nothing appended).
int append_pcurve_bezier_pieces(pcurve** address, std::vector<pcurve*>* made);

// Moves every point (three doubles, in place) along v_dir onto the plane (o, u, v). -1 with
// "Error in linear sweep - plane is not defined\n" or "Error in linear sweep - sweep
// vector is parallel to plane\n".
int project_points_along_vector(double* points, int count, const double* v_dir, const double* o, const double* u,
                                const double* v);

// The pcurve with its poles moved along v_dir onto the plane frame; null when memory runs out.
pcurve* project_pcurve_along_vector(const pcurve* c, const double* frame, const double* v_dir);

// The pcurve moved along v_dir onto the plane and written in the plane's (u, v); 0 or -1.
int project_pcurve_to_plane_uv_curve(const pcurve* c, const double* v_dir, const double* o, const double* u,
                                     const double* v, pcurve** out);
