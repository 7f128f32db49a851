// Control-point massage fits: a B-spline curve given as arrays (absolute control points, stored
// knots, weights) is brought onto a target (another curve entity, one surface, the intersection
// of two surfaces, their mean, or a target pcurve for a psurface boundary row) by moving its
// control points sweep after sweep, and its knot vector is refined where the curve between
// two control points still misses the target by more than tol. Only the last level of a chain
// writes: the pcurve record, or the psurface row through fix_psurf_to_points. 0, or -1 (nothing
// written; the caller's point array may hold moved points).
#pragma once

struct gco_data;
struct pcurve;
struct psurface;

// Modes of the surface-pair target.
enum { MASSAGE_INTERSECTION = 1, MASSAGE_MEAN = 2 };

// Onto the curve entity curve_id; when no knots are needed, the same arrays go on to
// massage_pcurve_to_surface_pair with surf1, surf2 and mode. A negative surf1 there means no
// surface target (the curve fit is written as it stands).
int massage_pcurve_to_curve(gco_data* gco, int curve_id, int surf1, int surf2, pcurve* pc, double tol, int ncp,
                            int degree, double* knots, double* points, double* weights, int rational, int level, int mode);
int massage_refined_pcurve_to_curve(gco_data* gco, int curve_id, pcurve* pc, double tol, int ncp, int degree,
                                    double* knots, double* points, double* weights, int rational, int level);
// Negative surf2: onto surf1 alone; else mode 1 the intersection, mode 2 the mean.
int massage_pcurve_to_surface_pair(gco_data* gco, int surf1, int surf2, pcurve* pc, double tol, int ncp, int degree,
                                   double* knots, double* points, double* weights, int rational, int level, int mode);
// Negative surf2: onto surf1 alone; else onto the intersection. Drops the pcurve's cache.
int massage_pcurve_to_intersection(gco_data* gco, int surf1, int surf2, pcurve* pc, double tol, int ncp, int degree,
                                   double* knots, double* points, double* weights, int rational, int level);
// The boundary row of side (1 to 4) of the psurface onto the target pcurve (or onto the
// surface the target was projected onto), within the target's range widened by 5 % each end.
int massage_psurf_boundary_to_curve(gco_data* gco, psurface* ps, int side, pcurve* target, double tol, int ncp,
                                    int degree, double* knots, double* points, double* weights, int rational, int level);
