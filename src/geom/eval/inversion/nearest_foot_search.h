// Search of a nearer distance minimum over dense samples of a one-parameter distance (the
// nearest-foot checks of the curve projection and of the swept surface inversions): samples
// of the squared distance and its derivative, the lowest sample or interpolated minimum below
// a limit, its bracket, and the bracket's solve by regula falsi.
#pragma once

#include <functional>
#include <vector>

// The distance reduced to one parameter, one entry per dense sample: t the sample's
// parameter, f2 the squared distance from the point to the curve point (or to the curve the
// sample sweeps), df2 its derivative by the parameter, and `extra` doubles per
// sample for the caller (extra[k * n + i] or in blocks of its own), all in one block.
struct reduced_samples {
    int n;
    std::vector<double> block;
    double* t;
    double* f2;
    double* df2;
    double* extra;
    reduced_samples(int count, int extra_per_sample);
};

// Looks for a sample, or a local minimum of the cubic interpolation between two samples that
// bracket one, whose squared distance lies below limit2; the bracket holding the parameter
// already found (u_found) is passed over, as its minimum is the foot found. The lowest such
// place gives the sample interval *index (left sample), the fraction *frac inside it and the
// parameter *t_best. 0 when one was found, else -1.
int find_nearer_reduced_minimum(const reduced_samples& r, double u_found, double limit2,
                                int* index, double* frac, double* t_best);

// Sign-change bracket of the reduced derivative that holds the place (index, frac) reported by
// find_nearer_reduced_minimum: the left sample of an interval whose derivative goes from
// negative to non-negative. -1 when there is none (a minimum at an end of the samples).
int reduced_bracket_at(const reduced_samples& r, int index, double frac);

// Zero of the reduced derivative inside bracket k of r (see reduced_bracket_at) by regula
// falsi with the Illinois halving; df2_at(u, &g) gives the derivative at u (0, or -1 when it
// cannot). 0 with *u when the bracket or the move has shrunk to a 1e-12 share of the sampled
// range or the derivative vanishes, -1 when an evaluation fails or 100 steps do not settle.
int solve_reduced_bracket(const reduced_samples& r, int k,
                          const std::function<int(double, double*)>& df2_at, double* u);

