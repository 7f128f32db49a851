// Small geometric routines shared by the primitive builders and the solid checks: a dense
// linear-algebra pair for interpolation solves, a vector sum, the re-origin of a pcurve's
// poles, and the maps of a string or a pcurve into a plane's (u, v) parameter space
// (u = (P - O) . U, v = (P - O) . V, the axes not normalised). No state, no messages.
#pragma once

struct pcurve;
struct string;

// C = A B for an n x n matrix A and an n x 3 matrix B (row-major); C must not share storage.
void multiply_matrix_n_by_3(int n, const double* a, const double* b, double* c);

// Gauss-Jordan inverse of the n x n matrix A without row exchange (pivot threshold 1e-7;
// below a pivot the elimination stops at the first entry of at most 1e-7). 0, or -1 when a
// pivot is too small (ainv then unwritten) or memory runs out.
int invert_square_matrix(const double* a, int n, double* ainv);

// out = a + b (out may be a or b).
void add_vector3(const double* a, const double* b, double* out);

// Moves the first pole to (0, 0, 0) and the origin by as much; absolute poles unchanged.
void rebase_points_on_first(pcurve* c);

// Degree-1 uv curve through the points of the string's first section, knots 0 .. n - 1.
// 0, or -1 when the string has no section of two or more points or memory runs out.
int string_to_plane_uv_curve(const string* s, const double* o, const double* u, const double* v, pcurve** out);

// The pcurve's poles (origin added) mapped into the plane's (u, v), its knots, weights,
// trim and flags kept, form "n". 0, or -1 when memory runs out.
int pcurve_to_plane_uv_curve(const pcurve* c, const double* o, const double* u, const double* v, pcurve** out);

// Whether the points lie in the plane through the line (origin, unit direction and point
// parameters as check_points_collinear gives them) and point k: 1 coplanar within tol, 0
// not, -1 when point k lies within tol of the line. Writes the in-plane direction and the
// points' in-plane coordinates.
int points_coplanar_with_line(const double* points, int n, double tol, const double* origin,
                              const double* direction, const double* params, int k, double* in_plane,
                              double* coords);
