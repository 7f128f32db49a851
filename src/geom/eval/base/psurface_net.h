// B-spline surface nets: Boehm knot insertion into one direction of a control net held in work
// arrays, iso curves of a psurface as new pcurves, and mixed derivatives.
#pragma once

struct psurface;
struct pcurve;

// Inserts the u knot t `count` times into a net of nv rows of nu poles (xyz: three doubles per
// pole, row by row; weights one per pole, used when rational is 1; knots: the stored u knots).
// The arrays must have room for `count` more poles per row and knots; nu grows by count.
// Always 0.
int split_psurface_net_at_u(double* xyz, int* nu, int* nv, int degree, double* knots,
                            int rational, double* weights, double t, int count);
// The same for a v knot, inserting whole rows; nv grows by count. Always 0.
int split_psurface_net_at_v(double* xyz, int* nu, int* nv, int degree, double* knots,
                            int rational, double* weights, double t, int count);

// Iso curve of a form 's' or 'z' psurface: direction 1 at constant u (a curve along v), any
// other direction at constant v. With flag 1 the parameter is a fraction multiplied by the last
// knot of that direction. 0 with a new pcurve (form 'n', the surface's origin), or -1 after
// "Failure to evaluate u basis values for u = %f on bsurface\n" (or its v twin).
int get_bsurface_iso_pcurve(const psurface* s, int direction, double parameter, int flag,
                            pcurve** out);
// Iso curve of a psurface of any form as a new form 'n' pcurve whose origin is the surface's
// origin plus its first pole (which is then 0, 0, 0); parameters within 1e-7 of the range from
// an end take the boundary poles exactly. With flag 1 the value is a fraction of the knot
// range. 0, or -1 after "Failure to evaluate u basis values for u = %f on nsurface\n" (or the v
// twin).
int get_nsurface_iso_pcurve(const psurface* s, int direction, double parameter, int flag,
                            pcurve** out);

// The mixed second derivative of a surface at one parameter pair from the basis derivative
// tables (at least two rows) of both directions; net_rows as for nurbs_surface_derivs_at_span
// (rows along v, homogeneous when rational). u_span and v_span are first pole indices + degree.
// Always 0.
int psurface_twist_at(int du, int u_span, const double* u_basis, int dv, int v_span,
                      const double* v_basis, const double* const* net_rows, int rational,
                      double* out);

// Derivatives at the four corners of every knot-span patch of a psurface, patches with the v
// spans outside and the u spans inside, corners in the order (u start, v start), (u end,
// v start), (u start, v end), (u end, v end). Per corner 9 x order doubles: the u derivatives
// of orders 0 .. order (the point first), the v derivatives of orders 1 .. order, then the
// mixed derivatives (1, 1) .. (order - 1, order - 1). A corner on a knot takes the patch's own
// span (the basis of the side the patch lies on). out holds patches x 4 x 9 x order doubles;
// *npatches receives the patch count. 0, or -1 for an unsupported form or order below 1.
int eval_psurface_patch_corner_derivs(const psurface* s, int order, double* out, int* npatches);
// The number of knot-span patches of a psurface (for sizing the corner derivative output).
int count_psurface_patches(const psurface* s);

// Curvature |d1 x d2| / |d1|^3 of a curve from its first two derivatives; 0 when |d1 x d2| is
// at most 1e-6.
void get_curve_curvature(const double* d1, const double* d2, double* curvature);
