// Surface parameter trimming: restricts (or moves) the u or v range of a surface in place so
// that it covers [a, b] of that parameter. B-spline nets are cut by knot insertion; swept and
// ruled surfaces change their curves or bounds; planes and analytic surfaces need nothing.
// Every change drops the evaluation caches; a cut psurface has its closure flag of the
// direction and its degeneracy code reset. A face's surface is widened to the face's uv box
// the same way.
#pragma once

struct gco_data;
struct psurface;
struct tcylinder;
struct srevolution;
struct rsurface;

// Dispatch by type (psurface, tcylinder, srevolution, rsurface u; planes and analytic
// surfaces 0 with nothing changed; other types and an rsurface's v -1). The keep-poles forms
// take psurfaces to trim_psurface_u / trim_psurface_v.
int trim_gco_surface_u_range(gco_data* entries, int gco_id, double a, double b);
int trim_gco_surface_v_range(gco_data* entries, int gco_id, double a, double b);
int trim_gco_surface_u_range_keep_poles(gco_data* entries, int gco_id, double a, double b);
int trim_gco_surface_v_range_keep_poles(gco_data* entries, int gco_id, double a, double b);

// Cut a psurface to [a, b] in u (v); the trimmed direction then starts at parameter 0.
// 0 (also when [a, b] is the knot range within 1e-8 of it), or -1 for an interval narrower than
// 1e-4 of the knot range, or after "Error in parametric trimming of surface\n". A form 's'
// surface whose cut knots are no longer uniform becomes form 'n', keeping its shape.
int trim_psurface_u_range(psurface* s, double a, double b);
int trim_psurface_v_range(psurface* s, double a, double b);
// The same, first clamping [a, b] so that it never passes a degenerate side, and without
// moving the knots to start at 0.
int trim_psurface_u(psurface* s, double a, double b);
int trim_psurface_v(psurface* s, double a, double b);

// Cut a net held in work arrays (xyz three doubles per pole row by row, weights one per pole)
// at t: side 2 keeps the part from t to the end, side 1 the part up to t; the pole count of
// the cut direction and its stored knots are rewritten. A cut within 1e-7 of the knot range of
// a knot is made at the knot and its end moved to t by the first-order term. Always 0.
int trim_psurface_net_u(double* xyz, int* ncols, int nrows, int degree, double* knots,
                        int rational, double* weights, double t, int side);
int trim_psurface_net_v(double* xyz, int ncols, int* nrows, int degree, double* knots,
                        int rational, double* weights, double t, int side);

int trim_srevolution_u_range(srevolution* s, double a, double b);
int trim_srevolution_v_range(srevolution* s, double a, double b);
int trim_tcylinder_u_range(tcylinder* s, double a, double b);
// Only for a directrix string of one two-point section (else the unsupported directrix
// message and -1).
int trim_tcylinder_v_range(tcylinder* s, double a, double b);
// Cuts both curves to the same fraction [a, b] of their ranges; the sum of the two results.
int trim_rsurface_u_range(rsurface* s, double a, double b);

// Widens the surface of face face_id, in every open direction whose side is not degenerate,
// so that the face's uv box lies inside it with a margin of 5e-5 of the face's extent in that
// direction (the surface is re-ranged keeping its poles). Nothing changes in a closed
// direction or where the face fits. 0, or -1 when the closure query or the face's uv box
// fails or a re-range fails (u may then be widened already).
int extend_surface_to_face_uv_range(gco_data* entries, int face_id);
