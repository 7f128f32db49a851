// Conic evaluation: local points and tangents of each conic form in its plane, carried to
// model space in one rotation pass over the caller's array.
#include "geom/eval/base/conic_eval.h"

#include "geom/eval/base/sin_cos.h"
#include "model/curve_records.h"

#include <cmath>

namespace {

// A non-zero flag makes t a fraction of the span: with start 1 and end 3, t = 0.25 gives 0.75 +
// 0.75 = 1.5, and t = 0 or 1 lands on start or end. A zero flag takes t as the conic's own
// parameter and ignores start and end. Nothing is clamped, so a t outside the range extends the
// curve past its ends.
inline double conic_param(double t, double start, double end, int flag)
{
    return flag ? start * (1.0 - t) + end * t : t;
}

// Carries count triples of local coordinates into model space: each row vector p becomes
// p orient^T (the rotation of rotate_points_by_matrix with the transposed orientation).
inline void place_in_model(const conic* c, double* triples, int count)
{
    // No translation is added here: the centre is already part of each local point and turns with
    // it. Tangent triples can therefore go through the same loop as points.
    const double(*o)[3] = c->orient;
    for (int i = 0; i < count; i++) {
        double* p = triples + 3 * i;
        // All three coordinates are copied first because the result overwrites them in place.
        const double x = p[0], y = p[1], z = p[2];
        p[0] = x * o[0][0] + y * o[0][1] + z * o[0][2];
        p[1] = x * o[1][0] + y * o[1][1] + z * o[1][2];
        p[2] = x * o[2][0] + y * o[2][1] + z * o[2][2];
    }
}

// cos and sin of a conic's axis angle; an unturned axis (the usual case) needs no call.
inline void axis_cos_sin(double theta, double* ct, double* st)
{
    // The exact 1 and 0 also keep an unturned conic free of rounding from the rotation terms.
    if (theta == 0.0) {
        *ct = 1.0;
        *st = 0.0;
    } else {
        eval_sin_cos(theta, st, ct);
    }
}

// The centre is in the same plane coordinates as x and y. With a stride of 2 neither out[2] nor
// centre[2] is touched, so flat callers can pass two-element arrays.
inline void put_point(double* out, int stride, const double* centre, double x, double y)
{
    out[0] = centre[0] + x;
    out[1] = centre[1] + y;
    if (stride >= 3)
        out[2] = centre[2];
}

// The centre is constant along the curve and drops out of the derivative, as does its z.
inline void put_deriv(double* out, int stride, double x, double y)
{
    out[0] = x;
    out[1] = y;
    if (stride >= 3)
        out[2] = 0.0;
}

} // namespace

// Multiplies each point, as a row vector, by the 3 x 3 matrix m stored row by row, in place.
// Passing the rows of an orientation gives the opposite turn to place_in_model, which uses the
// transpose.
int rotate_points_by_matrix(double* points, int count, const double* m)
{
    for (int i = 0; i < count; i++) {
        double* p = points + 3 * i;
        double x = p[0], y = p[1], z = p[2];
        p[0] = x * m[0] + y * m[3] + z * m[6];
        p[1] = x * m[1] + y * m[4] + z * m[7];
        p[2] = x * m[2] + y * m[5] + z * m[8];
    }
    return 0;
}

// The stride counts doubles between consecutive points. The circle needs no axis angle, so angles
// are measured from the local x axis. The parameters are read while out is being filled, so the
// two arrays must not overlap.
void eval_circle_points_in_plane(const double* centre, double radius, double start, double end,
                                 int count, const double* params, int stride, int flag,
                                 double* out)
{
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double cp, sp;
        eval_sin_cos(phi, &sp, &cp);
        put_point(out + stride * i, stride, centre, radius * cp, radius * sp);
    }
}

// The point is built on the ellipse's own axes as (a cos, b sin) and then turned by theta. The
// angle is the ellipse parameter, not the polar angle of the point, unless a equals b.
void eval_ellipse_points_in_plane(const double* centre, double a, double b, double start,
                                  double end, double theta, int count, const double* params,
                                  int stride, int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double cp, sp;
        eval_sin_cos(phi, &sp, &cp);
        // With a = 2, b = 1, theta a quarter turn and phi = 0, this gives (0, 2): the end of the a
        // axis, turned onto local y.
        put_point(out + stride * i, stride, centre, a * cp * ct - b * sp * st, a * cp * st + b * sp * ct);
    }
}

// Uses the secant and tangent form, which satisfies (x/a)^2 - (y/b)^2 = 1 before the turn by
// theta. Parameters between -pi/2 and pi/2 trace the branch on the positive side of the a axis;
// the cosine must not be zero, as the point runs off to infinity there.
void eval_hyperbola_points_in_plane(const double* centre, double a, double b, double start,
                                    double end, double theta, int count, const double* params,
                                    int stride, int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double sec = a / std::cos(phi), tn = b * std::tan(phi);
        put_point(out + stride * i, stride, centre, sec * ct - tn * st, sec * st + tn * ct);
    }
}

// The parameter is the signed distance from the parabola's axis, not an angle, and the centre is
// the apex. Here a is a divisor and must be non-zero; its sign selects the side to which the curve
// opens.
void eval_parabola_points_in_plane(const double* centre, double a, double start, double end,
                                   double theta, int count, const double* params, int stride,
                                   int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double h = conic_param(params[i], start, end, flag);
        // With a = 4 and h = 2, q is 1, so the unturned point is (1, 2) from the apex.
        double q = h * h / a;
        put_point(out + stride * i, stride, centre, q * ct - h * st, q * st + h * ct);
    }
}

// Each parameter yields two consecutive rows of stride doubles, the point and then its first
// derivative. The derivative is taken by the angle itself, also when flag is set: no factor (end -
// start) is applied.
void eval_circle_points_derivs(const double* centre, double radius, double start, double end,
                               int count, const double* params, int stride, int flag,
                               double* out)
{
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double cp, sp;
        eval_sin_cos(phi, &sp, &cp);
        // With stride 3, parameter i starts at double 6 i and its derivative at 6 i + 3.
        double* o = out + 2 * stride * i;
        put_point(o, stride, centre, radius * cp, radius * sp);
        put_deriv(o + stride, stride, -radius * sp, radius * cp);
    }
}

// Same row layout and derivative convention as eval_circle_points_derivs.
void eval_ellipse_points_derivs(const double* centre, double a, double b, double start,
                                double end, double theta, int count, const double* params,
                                int stride, int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double cp, sp;
        eval_sin_cos(phi, &sp, &cp);
        double* o = out + 2 * stride * i;
        put_point(o, stride, centre, a * cp * ct - b * sp * st, a * cp * st + b * sp * ct);
        // Theta is constant, so the derivative (-a sin, b cos) gets the same turn as the point.
        put_deriv(o + stride, stride, -a * sp * ct - b * cp * st, -a * sp * st + b * cp * ct);
    }
}

// Row layout as for the circle; the cosine must again be non-zero, and the derivatives grow with
// its inverse square.
void eval_hyperbola_points_derivs(const double* centre, double a, double b, double start,
                                  double end, double theta, int count, const double* params,
                                  int stride, int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double phi = conic_param(params[i], start, end, flag);
        double cp, sp;
        eval_sin_cos(phi, &sp, &cp);
        double sec = a / cp, tn = b * std::tan(phi);
        // These are the derivatives of a / cos and b tan by phi.
        double dsec = a * sp / (cp * cp), dtn = b / (cp * cp);
        double* o = out + 2 * stride * i;
        put_point(o, stride, centre, sec * ct - tn * st, sec * st + tn * ct);
        put_deriv(o + stride, stride, dsec * ct - dtn * st, dsec * st + dtn * ct);
    }
}

// Differentiates by h, the distance from the axis, so the component across the axis is always 1
// before the turn.
void eval_parabola_points_derivs(const double* centre, double a, double start, double end,
                                 double theta, int count, const double* params, int stride,
                                 int flag, double* out)
{
    double ct, st;
    axis_cos_sin(theta, &ct, &st);
    for (int i = 0; i < count; i++) {
        double h = conic_param(params[i], start, end, flag);
        double q = h * h / a, dq = 2.0 * h / a;
        double* o = out + 2 * stride * i;
        put_point(o, stride, centre, q * ct - h * st, q * st + h * ct);
        // For a = 4 and h = 2, dq is 1 and the unturned tangent is (1, 1).
        put_deriv(o + stride, stride, dq * ct - st, dq * st + ct);
    }
}

// The vertex is stored in the conic's local frame, which is why it goes in as the centre before
// the rotation rather than being added afterwards. The hmajor field serves as the radius, and
// theta is not used.
int eval_arc_points(const conic* c, int count, const double* params, int flag, double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_circle_points_in_plane(centre, c->hmajor, c->start_angle, c->end_angle, count, params, 3,
                                flag, out);
    place_in_model(c, out, count);
    return 0;
}

// Both half axes and theta come from the record; the centre is local, as for the arc.
int eval_ellipse_points(const conic* c, int count, const double* params, int flag, double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_ellipse_points_in_plane(centre, c->hmajor, c->hminor, c->start_angle, c->end_angle,
                                 c->theta, count, params, 3, flag, out);
    place_in_model(c, out, count);
    return 0;
}

int eval_hyperbola_points(const conic* c, int count, const double* params, int flag, double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_hyperbola_points_in_plane(centre, c->hmajor, c->hminor, c->start_angle, c->end_angle,
                                   c->theta, count, params, 3, flag, out);
    place_in_model(c, out, count);
    return 0;
}

// hmajor is the divisor a of the parabola; hminor is not read.
int eval_parabola_points(const conic* c, int count, const double* params, int flag, double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_parabola_points_in_plane(centre, c->hmajor, c->start_angle, c->end_angle, c->theta,
                                  count, params, 3, flag, out);
    place_in_model(c, out, count);
    return 0;
}

// out must hold six doubles per parameter, a model space point followed by its tangent.
int eval_arc_conic_derivs(const conic* c, int count, const double* params, int flag, double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_circle_points_derivs(centre, c->hmajor, c->start_angle, c->end_angle, count, params, 3,
                              flag, out);
    // Two triples per parameter, hence twice the count; passing count alone would leave the later
    // half in local coordinates.
    place_in_model(c, out, 2 * count);
    return 0;
}

int eval_ellipse_conic_derivs(const conic* c, int count, const double* params, int flag,
                              double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_ellipse_points_derivs(centre, c->hmajor, c->hminor, c->start_angle, c->end_angle,
                               c->theta, count, params, 3, flag, out);
    place_in_model(c, out, 2 * count);
    return 0;
}

int eval_hyperbola_conic_derivs(const conic* c, int count, const double* params, int flag,
                                double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_hyperbola_points_derivs(centre, c->hmajor, c->hminor, c->start_angle, c->end_angle,
                                 c->theta, count, params, 3, flag, out);
    place_in_model(c, out, 2 * count);
    return 0;
}

// start_angle and end_angle hold distances from the axis here, not angles, despite their names.
int eval_parabola_conic_derivs(const conic* c, int count, const double* params, int flag,
                               double* out)
{
    const double centre[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    eval_parabola_points_derivs(centre, c->hmajor, c->start_angle, c->end_angle, c->theta, count,
                                params, 3, flag, out);
    place_in_model(c, out, 2 * count);
    return 0;
}

// Dispatches on the form letter. An unknown form returns -1 with out untouched; a count of zero
// writes nothing and returns 0 for the known forms.
int eval_conic_points(const conic* c, int count, const double* params, int flag, double* out)
{
    switch (c->form) {
    case 'a': return eval_arc_points(c, count, params, flag, out);
    case 'e': return eval_ellipse_points(c, count, params, flag, out);
    case 'h': return eval_hyperbola_points(c, count, params, flag, out);
    case 'p': return eval_parabola_points(c, count, params, flag, out);
    default: return -1;
    }
}

// Same dispatch as eval_conic_points, but with six doubles written per parameter.
int eval_conic_points_derivs(const conic* c, int count, const double* params, int flag,
                             double* out)
{
    switch (c->form) {
    case 'a': return eval_arc_conic_derivs(c, count, params, flag, out);
    case 'e': return eval_ellipse_conic_derivs(c, count, params, flag, out);
    case 'h': return eval_hyperbola_conic_derivs(c, count, params, flag, out);
    case 'p': return eval_parabola_conic_derivs(c, count, params, flag, out);
    default: return -1;
    }
}

// Shifts the conic by a vector given in model space. The vertex is kept in local coordinates, so
// the vector is first turned into the local frame and then added. A null conic gives -1; the
// orientation stays as it is.
int move_origin_by_local_offset(const double* vector, conic* c)
{
    if (!c)
        return -1;
    double local[3];
    // Multiplies by the transposed orientation, which undoes place_in_model as long as the
    // orientation is orthonormal. With orient rows (0, -1, 0), (1, 0, 0), (0, 0, 1), the vector
    // (1, 0, 0) becomes (0, -1, 0), and place_in_model turns that back into (1, 0, 0).
    for (int k = 0; k < 3; k++)
        local[k] = c->orient[0][k] * vector[0] + c->orient[1][k] * vector[1] + c->orient[2][k] * vector[2];
    c->vertex.x += local[0];
    c->vertex.y += local[1];
    c->vertex.z += local[2];
    return 0;
}
