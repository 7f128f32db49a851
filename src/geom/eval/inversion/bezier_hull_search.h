// Global search of distance minima on B-spline curves and surfaces (form 'n', positive
// weights): the knot spans are cut into rational Bezier pieces, and a piece is dropped when the
// box of its poles, or their least extent toward the point, lies no nearer than a limit (a
// piece lies in the hull of its poles) or when the distance is monotone along one of its
// parameters over the whole piece (interval bounds of the gradient from the homogeneous
// poles). The pieces left after a few halvings are the places where a nearer foot may lie:
// the inversions start a local pass from each.
#pragma once

struct pcurve;
struct psurface;

// The pieces of curve c within [t0, t1] that may hold a local distance minimum nearer to p
// than limit, nearest bound first, at most max_starts as parameter intervals (a, b) into
// starts. The pieces next to parameter skip (the foot already found: its own basin) are
// halved foot_halvings times more, so that a second minimum close to the foot gets a piece
// of its own, and then left out. Returns their count, or -1 when c is not of form 'n', has a
// weight that is not positive or a degree above 15.
int find_pcurve_hull_starts(const pcurve* c, const double* p, double t0, double t1, double limit,
                            double skip, int foot_halvings, int max_starts, double* starts);

// The same on surface s over its knot box, skip a (u, v) pair: the pieces' parameter boxes
// (u0, u1, v0, v1) into starts, four doubles each. The knot spans' Bezier patches are kept
// with the surface's sample cache (built on first use); -1 as well when s has no cache.
int find_psurface_hull_starts(psurface* s, const double* p, double limit, const double* skip,
                              int foot_halvings, int max_starts, double* starts);

// Builds the Bezier patches of the knot spans of s into its sample cache (s->aux): 0, or -1
// for a surface without the hull search (see find_pcurve_hull_starts) or no cache.
int build_psurface_hull_patches(psurface* s);
