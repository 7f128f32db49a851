// Degenerate sides of surfaces: per parameter direction 0 none, 1 the side at the start of the
// range collapses to a point, 2 the side at its end, 3 both; with each type's default tolerance
// or the caller's (a length in model units; for the torus a factor of the major radius), and
// the parameter box. A B-spline surface caches its answer in its degeneracy code
// (4 x vflags + uflags + 1, 0 when not yet computed), which later tests return whatever their
// tolerance.
#pragma once

struct gco_data;
struct psurface;
struct srevolution;
struct rsurface;
struct cone;
struct torus;

void get_gco_surface_degeneracy(gco_data* entries, int gco_id, int* uflags, int* vflags,
                                double* box);
void get_gco_surface_degeneracy_tol(gco_data* entries, int gco_id, double tolerance,
                                    int* uflags, int* vflags, double* box);

void get_psurface_degeneracy(psurface* s, int* uflags, int* vflags, double* box);
void get_psurface_degeneracy_tol(psurface* s, double tolerance, int* uflags, int* vflags,
                                 double* box);
void get_srevolution_degeneracy(const srevolution* s, int* uflags, int* vflags, double* box);
void get_srevolution_degeneracy_tol(const srevolution* s, double tolerance, int* uflags,
                                    int* vflags, double* box);
void get_rsurface_degeneracy(const rsurface* s, int* uflags, int* vflags, double* box);
void get_rsurface_degeneracy_tol(const rsurface* s, double tolerance, int* uflags, int* vflags,
                                 double* box);
void get_torus_degeneracy(const torus* s, int* uflags, int* vflags, double* box);
void get_torus_degeneracy_tol(const torus* s, double tolerance, int* uflags, int* vflags,
                              double* box);
void get_cone_degeneracy(const cone* s, int* uflags, int* vflags, double* box);

// The cached degeneracy code of a psurface (kept in its first working flag).
short& psurface_degen_code(psurface* s);

// Checks that the degenerate corner points of a B-spline surface lie on the axis (point and
// unit direction, both updated: the direction takes the corner direction when both sides are
// degenerate, the point moves onto the degenerate corner). 0, or -1 when the corners are not
// parallel to or not on the axis within the tolerance.
int check_psurface_poles_on_axis(psurface* s, double tolerance, int uflags, int vflags,
                                 double* axis_point, double* axis_dir, double* box);

// Distance of the point p from the infinite axis line of a surface of revolution. 0, or -1
// (*dist unset) unless the axis is a string of one two-point section.
int get_srevolution_axis_distance(const srevolution* s, const double* p, double* dist);
