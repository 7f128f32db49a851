// Conic evaluation: points, and points with first derivatives, of arcs, ellipses, hyperbolas
// and parabolas. Each conic is evaluated in its own plane (centre `vertex`, major axis turned
// by `theta`) and carried to model space by P = orient x (vertex + L).
// Calling convention of every list evaluator: (record, count, params, flag, out); any
// non-zero flag means parameters normalised over [start_angle, end_angle]; out holds 3
// doubles per parameter (points) or 6 (point, then dP/d native parameter).
#pragma once

struct conic;

// Form dispatchers: 0, or -1 (nothing written) for a form other than 'a', 'e', 'h', 'p'.
int eval_conic_points(const conic* c, int count, const double* params, int flag, double* out);
int eval_conic_points_derivs(const conic* c, int count, const double* params, int flag,
                             double* out);

// Per-form evaluators; always 0.
int eval_arc_points(const conic* c, int count, const double* params, int flag, double* out);
int eval_ellipse_points(const conic* c, int count, const double* params, int flag, double* out);
int eval_hyperbola_points(const conic* c, int count, const double* params, int flag, double* out);
int eval_parabola_points(const conic* c, int count, const double* params, int flag, double* out);
int eval_arc_conic_derivs(const conic* c, int count, const double* params, int flag, double* out);
int eval_ellipse_conic_derivs(const conic* c, int count, const double* params, int flag,
                              double* out);
int eval_hyperbola_conic_derivs(const conic* c, int count, const double* params, int flag,
                                double* out);
int eval_parabola_conic_derivs(const conic* c, int count, const double* params, int flag,
                               double* out);

// Plane routines: per parameter (the angle, or start (1 - t) + end t for a non-zero flag)
// x = centre.x + L_x and y = centre.y + L_y at out[stride i], out[stride i + 1], and, when
// stride >= 3, z = centre.z at out[stride i + 2].
void eval_circle_points_in_plane(const double* centre, double radius, double start, double end,
                                 int count, const double* params, int stride, int flag,
                                 double* out);
void eval_ellipse_points_in_plane(const double* centre, double a, double b, double start,
                                  double end, double theta, int count, const double* params,
                                  int stride, int flag, double* out);
void eval_hyperbola_points_in_plane(const double* centre, double a, double b, double start,
                                    double end, double theta, int count, const double* params,
                                    int stride, int flag, double* out);
void eval_parabola_points_in_plane(const double* centre, double a, double start, double end,
                                   double theta, int count, const double* params, int stride,
                                   int flag, double* out);

// Plane routines with derivatives: blocks of 2 x stride doubles per parameter, the point
// (centre + L) then, stride doubles later, dL/d parameter; with stride 3 also z = centre.z
// for the point and 0 for the derivative. The circle ignores theta.
void eval_circle_points_derivs(const double* centre, double radius, double start, double end,
                               int count, const double* params, int stride, int flag,
                               double* out);
void eval_ellipse_points_derivs(const double* centre, double a, double b, double start,
                                double end, double theta, int count, const double* params,
                                int stride, int flag, double* out);
void eval_hyperbola_points_derivs(const double* centre, double a, double b, double start,
                                  double end, double theta, int count, const double* params,
                                  int stride, int flag, double* out);
void eval_parabola_points_derivs(const double* centre, double a, double start, double end,
                                 double theta, int count, const double* params, int stride,
                                 int flag, double* out);

// Replaces each of the count triples p of points (row vectors) by p M, in place. Always 0.
int rotate_points_by_matrix(double* points, int count, const double* m);

// Translates a conic by a model-space vector (its vertex gets orient^T x vector added).
// -1 for a null conic, else 0.
int move_origin_by_local_offset(const double* vector, conic* c);
