// Small numeric helpers of the entity library: unit vectors, unit cross products, the
// identity orientation and uniform knot vectors. Pure functions over caller-owned arrays: no allocation, no messages.
#pragma once

// Scales the 3-vector v to unit length in place (also when its squared length overflows).
// 0 on success; -1 when its squared length is below 1e-10 (a length below 1e-5) or a
// component is not finite, v then unchanged.
int normalise_vector(double* v);

// out = (a x b) / |a x b|. -1 with out untouched when |a| or |b| is below tol; -1 with the
// raw cross product in out when the sine of the angle between a and b is below tol.
// out must not alias a or b. 0 on success.
int unit_cross_product(const double* a, const double* b, double* out, double tol);

// Sets the 3 x 3 matrix m (an orientation) to the identity.
void set_identity_orient(double m[3][3]);

// Writes n knots: m zeros, then 1, 2, ..., then the last value repeated m times
// (the stored knot vector of a uniform B-spline of degree m). knots holds at least n doubles.
void make_uniform_knot_vector(int m, int n, double* knots);
