// Direct kernel roads of swept primitives: the mend of contour curve end poles and the pipe
// along straight centre lines.
#pragma once

#include <cstdint>

#include "model/gco_block.h"

// Moves the second (and last-but-one) control point of every pcurve among the `count` curves
// whose first (last) two poles coincide within 1e-5/unit towards the third (third-from-last).
// 0, or -1 for a curve that cannot be mended.
int fix_contour_curve_end_poles(int count, const int32_t* ids, gco_data* entries);

// Pipe of one centre-line curve on the kernel road: a two-point string becomes one cylinder, an
// arc the spin of the profile disc (create_arc_pipe_body_ps). A hollow pipe (inner radius at
// least 1e-6) and any other centre line are left to the gco road: -1 without a message. 0 with
// the body.
int create_toroidal_pipe_body_ps(gco_data entry, gco_data* entries, int* body);
// The pipe of radius `pipe_radius` (model units) along the arc: the profile circle scribed
// whole onto a minimum body at its start, the plane put on the face that checks clean (the
// first, else the second), the disc spun about the arc's axis by its angle. 0 with the body, or
// -1 after "Error in toroidal pipe creation\n" with nothing left.
struct conic;
int create_arc_pipe_body_ps(const conic* arc, double pipe_radius, int* body);

struct cont_sol;
struct pcurve;
struct string;

// Kernel curve of a contour curve for the faces of explicit topology (method 1): a pcurve that
// is an arc within .01/unit becomes a circle ("arc"); any other curve as create_curve_ps.
int create_contour_curve_ps(gco_data entry, int sense, char* type_name, int* tag);
// Kernel curve of a contour curve for scribing (method 2), within 1e-4/unit: a pcurve of two
// poles, or a straight one, becomes a line ("line"); an arc pcurve a circle ("arc"); a conic of
// radius above 10000 x scale_factor its pcurve as a line when straight, else as a B-spline
// curve; anything else as create_curve_ps. 0 or non-zero.
int create_contour_edge_curve_ps(gco_data entry, int sense, char* type_name, int* tag);
// The kernel line through the first point (pole) along second minus first (first minus second
// for a sense below 1): the kernel's ifail, or -1 for a string other than one two-point section
// or a pcurve other than two poles of degree 1.
int create_string_line_ps(const string* s, int sense, int* tag);
int create_pcurve_line_ps(const pcurve* c, int sense, int* tag);

// Planar face body of a closed contour solid by explicit topology (method 1): the contour
// plane from the frame (origin, x axis, y axis; 9 doubles), one loop per domain, the rubber
// face pierced. 0 or -1 after the message.
int create_contour_face_body_ps(const cont_sol* contour, gco_data* entries, const double* frame, int* body);
// The face of a vase's contour solid (method 1): an open profile (closure flag 0) is closed
// against the axis (point and unit direction, model units) by lines from its ends to the axis
// and along it, each left out at an end within .01/unit of the axis.
int create_vase_contour_face_body_ps(const cont_sol* contour, const double* axis_point, const double* axis_direction,
                                     gco_data* entries, const double* frame, int* body);
// The same face by curves scribed onto a minimum body (method 2), for one domain only; the
// plane goes on the first face and the check's faults are reported (the body is still made).
int create_contour_sheet_by_scribe_ps(const cont_sol* contour, gco_data* entries, const double* frame, int* body);
// The vase's face by scribing (method 2, one domain): an open profile (closure flag 0) spun less
// than a full turn gets its closing edges against the axis (ends within 1e-6/unit of the axis
// get none) and the plane; an open profile spun a full turn (`angle` from 6.28318) stays the
// scribed wire, whose spun sheet becomes a solid through CRSOFA; a closed one gets the plane.
int create_vase_contour_sheet_ps(double angle, const cont_sol* contour, const double* axis_point,
                                 const double* axis_direction, gco_data* entries, const double* frame, int* body);
// Kernel sweeps of a prism (linear) or a vase (rotational) by `method` (1 or 2): one body per
// contour solid whose face was made, in the new *bodies list (caller frees). The result of the
// last contour solid.
int create_linear_sweep_bodies_ps(gco_data entry, gco_data* entries, int method, int* count, int** bodies);
int create_rotational_sweep_bodies_ps(gco_data entry, gco_data* entries, int method, int* count, int** bodies);
