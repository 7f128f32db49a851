// B-spline surface evaluation for point inversion: the knot arrays an inversion works on for
// one call, the point-and-derivative evaluation with per-direction span hints that makes
// repeated evaluations in one knot span cheap, and the corner search that answers at once
// when the point lies at a corner of the parameter box or on a boundary reached from one.
#pragma once

#include <vector>

struct psurface;

// Knot arrays and basis scratch of one inversion call. ku and kv are the stored knot vectors
// (ncols + degree_u - 1 and nrows + degree_v - 1 values): the record's own arrays for form
// 'n', the uniform vectors of forms 's' and 'z' held in u_room / v_room. Each call owns its
// own arrays, so inversions may run side by side.
struct inversion_knot_arrays {
    const double* ku = nullptr;
    const double* kv = nullptr;
    int nku = 0, nkv = 0;
    std::vector<double> u_room, v_room;
    // 2 x (degree + 1) each: basis values, then first derivatives. They point into
    // basis_room up to degree INVERSION_ROOM_DEGREE in both directions (no allocation per
    // call), else into basis_heap; the record is therefore not copyable.
    static const int INVERSION_ROOM_DEGREE = 15;
    double* bu = nullptr;
    double* bv = nullptr;
    double basis_room[4 * (INVERSION_ROOM_DEGREE + 1)];
    std::vector<double> basis_heap;
    inversion_knot_arrays() = default;
    inversion_knot_arrays(const inversion_knot_arrays&) = delete;
    inversion_knot_arrays& operator=(const inversion_knot_arrays&) = delete;
};

// Prepares the knot arrays of a psurface. 0, or -1 for a form other than 'n', 's', 'z' or a
// degree or pole count that gives no knot span (nothing printed: the caller reports).
int prepare_inversion_knot_arrays(const psurface* s, inversion_knot_arrays* k);

// Point and first derivatives (a surface_eval_point of nine doubles, origin included) at
// uv = (u, v). *hint_u and *hint_v are the first pole indices of the spans found at the last
// evaluation (-1 when unknown); they are tried first and receive the new spans. Parameters
// outside the knot range evaluate the end polynomial pieces continued. Always 0.
int eval_psurface_point_derivs_inv(const double* uv, const psurface* s, inversion_knot_arrays* k,
                                   double* eval_out, int* hint_u, int* hint_v);

// One coordinate step of an inversion from eval (the surface_eval_point at uv): u moves by
// (P - S).Su / |Su|^2, limited to +-max_u, when |(P - S).Su| > |(P - S).Sv|, else v alike when
// |(P - S).Sv| > 1e-9. A new value beyond box (umin, vmin, umax, vmax) stops on that side when
// the side is degenerate (flags 1 start, 2 end, 3 both) or the direction closed. Re-evaluates
// eval at the new uv with fresh span hints and writes |S - P|^2 to *d2. Always 0.
int nsurface_inversion_step(const double* point, const psurface* s, int degen_u, int degen_v,
                            int closed_u, int closed_v, const double* box, double* eval,
                            double* uv, double max_u, double max_v, double* d2,
                            inversion_knot_arrays* k);

// Euclidean length of a 3-vector into *length.
void vector_length_xyz(const double* v, double* length);

// Corner search: tests the four corners of box (those allowed by the start guess in uv when
// use_start is 1) against the point, within tol (50 tol at a corner on a degenerate side),
// and walks along the boundary from a corner within 100 times that distance. closed_u and
// closed_v are the raw closure flags of the surface. 0 with uv and eval_out (a
// surface_eval_point) set when a point was found, else -1 (uv may be unchanged).
int find_psurface_point_from_corners(const double* point, const psurface* s, double tol,
                                     int degen_u, int degen_v, int closed_u, int closed_v,
                                     int use_start, const double* box, double* eval_out,
                                     double* uv, inversion_knot_arrays* k);
