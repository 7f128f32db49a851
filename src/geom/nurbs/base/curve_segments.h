// Chord segment counts of curves at a chord tolerance and the sample points of such
// polylines, per curve type: arcs, ellipses, hyperbolas, parabolas, line strings and pcurves.
#pragma once

struct conic;
struct pcurve;
struct string;

// Segment counts (at least 2) of a conic at chord tolerance tol.
int calc_arc_nsegs(const conic* c, double tol);
int calc_ellipse_nsegs(const conic* c, double tol);
int calc_parabola_nsegs(const conic* c, double tol);
int calc_hyperbola_nsegs(const conic* c, double tol);

// Segment count of a pcurve from its curvature distribution at the process-wide `facet_tol`
// (tol is not used); -1 when the distribution fails.
int calc_pcurve_nsegs(const pcurve* c, double tol);

// n + 1 normalised parameters i / n and the points there (three doubles each). 0, or -1 when
// the evaluator fails.
int eval_string_nseg_points(const string* s, int n, double* points, double* params);
int eval_arc_nseg_points(const conic* c, int n, double* points, double* params);
int eval_ellipse_nseg_points(const conic* c, int n, double* points, double* params);
int eval_parabola_nseg_points(const conic* c, int n, double* points, double* params);
int eval_hyperbola_nseg_points(const conic* c, int n, double* points, double* params);

// n + 1 points of a pcurve spread by its curvature distribution (at `facet_tol`), with their
// parameters normalised to 0 .. 1. 0, or -1 when the distribution or the evaluation fails.
int eval_pcurve_nseg_points(const pcurve* c, int n, double* points, double* params);
