// String (polyline) evaluation over the first section only. Native parameter: segment index
// plus the fraction along the segment, 0 .. npoints - 1; flag exactly 1: normalised 0 .. 1
// with every segment given the same parameter length. Parameters outside the range
// extrapolate the first or last segment; derivatives are by the native parameter.
#pragma once

struct string;

// Whether the string has a first section of at least two points (what every reader of a
// string's points needs).
bool evaluable_string(const string* s);

// Each returns -1 (nothing written) for a string without a first section of at least two
// points, else 0.

// count triples into out.
int eval_string_points(const string* s, int count, const double* params, int flag, double* out);
// count blocks of 6 doubles (point, derivative) into out.
int eval_string_points_derivs(const string* s, int count, const double* params, int flag,
                              double* out);

// The straight line of a string's first two points: for each parameter t, out receives
// P0 + t (P1 - P0) (three doubles per point; t outside 0 .. 1 extrapolates).
int eval_string_line_points(const string* s, int count, const double* params, double* out);
