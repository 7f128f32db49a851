// The transform matrix of the block operations: twelve doubles, the 3x3 part R row by row
// (element R[k][j] at 3k + j) and the translation t (values 9 to 11). Points are row vectors
// on the left: p maps to p R + t, a direction v to v R. Also the derived arguments of a
// per-entity transform, composition, the instance matrix of a ditto and small 3x3 helpers.
#pragma once

struct ditto;
struct point;

// The rotation-only part N (R / f, translation zero), the scale f (length of R's first
// column) and the determinant d of R (negative for a mirror) of a transform matrix.
struct transform_parts {
    double n[12];
    double f;
    double d;
};

// Fills `parts` from m. A zero first column gives f 0 and N all zero.
void derive_transform_parts(const double* m, transform_parts* parts);

// out = A followed by M: out.R = A.R M.R, out.t = A.t M.R + M.t. out may be the same
// storage as a (or m). Returns 0.
int compose_transforms(const double* m, const double* a, double* out);

// The instance matrix of a ditto: rows scale times each rotation row, then the translation.
void ditto_instance_matrix(const ditto* d, double* m);

// *out = det(m) of a 3x3 matrix given row by row.
void calc_matrix3_determinant(const double* m, double* out);

// out = a + b; out may alias a or b.
void add_vectors_3d(const double* a, const double* b, double* out);

// The point's x, y, z := (x, y, z) A. 0, or -1 when the record is missing.
int rotate_point_entity(const double* a, point** address);
