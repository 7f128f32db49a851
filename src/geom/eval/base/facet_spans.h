// Step counts along a pcurve for facetting: how many chords of the chord tolerance
// `facet_tol` each quarter of each knot span needs (a cumulative, real-valued count), the
// rescaling of such a distribution to a whole number of segments, and its inversion into one
// parameter per segment end.
#pragma once

struct pcurve;

// Fills the distribution of a pcurve over its parameter range (the trim extents of a trimmed
// form 'n' curve, else its knot range; forms 's' and 'z' on their uniform knots, without
// weights): every knot span inside the range is cut into four equal quarters, params[i] is
// the parameter of point i, counts[i] the cumulative step count there (0 at the first point)
// and flags[i] 0 at a breakpoint (the first point and the ends of spans where the curve may
// turn sharply: a knot of full multiplicity, a degree-1 curve, the last span; their counts
// are whole numbers) and 1 elsewhere. *n receives N, 4 x the number of spans; the arrays
// hold 4 x (npoints + degree - 1) entries. Reads `facet_tol`. 0, or -1 (nothing usable
// written) for a curve without knot span in its range, a degree below 1, another form or a
// chord tolerance that is not positive.
int count_pcurve_span_points(const pcurve* c, double* counts, double* params, int* flags,
                             int* n);

// Rescales in place the cumulative counts of a distribution of `spans` spans (4 x spans + 1
// values) so that the last becomes total. Where the counts are stretched, the end of a span
// that is not smooth (mode 2: its flag is 0; mode 1: every span of a curve of degree below
// 2) is moved up to a whole number so that breakpoints keep whole counts. params is not used.
void rescale_spans_to_integer_steps(int spans, double total, double* counts,
                                    const double* params, int degree, const int* flags,
                                    int mode);

// The parameters at which the cumulative count reaches 0, 1, .., n_out, by linear
// interpolation in the table counts[0..n_in] / params[0..n_in] (beyond the table the last
// interval extrapolates); out[0] is params[0] and out[n_out] is params[n_in].
void resample_linear_at_integers(int n_in, const double* counts, const double* params,
                                 int n_out, double* out);
