// Surface point evaluation by type. Swept and ruled surfaces evaluate their curves once per
// call for all pairs; B-spline surfaces reuse the basis of a direction while its parameter
// stays put, so a grid walked row by row computes each basis once per row or column.
#include "geom/eval/base/surface_eval.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/sin_cos.h"
#include "geom/eval/base/string_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {
// A psurface basis is recomputed when its parameter moves by more than this fraction of the
// knot range.
const double POINT_BASIS_REUSE = 1e-9;
}

// Sums the poles of the current span, each weighted by the product of its u and v basis values.
// The basis state lives for one call, so consecutive pairs with the same u or v share a table.
// Points are written pair by pair; a failing pair ends the call.
int eval_psurface_points(const psurface* s, int count, const double* uv, double* points)
{
    psurface_eval_state st;
    if (psurface_eval_begin(s, 0, &st) != 0) {
        print_error_msg("  Unsupported surface\n");
        return -1;
    }
    const int pu = s->degree_u, pv = s->degree_v;
    const bool rational = s->rational > 0;
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], v = uv[2 * k + 1];
        // u and v are local copies because this call may wrap them into a closed direction's
        // range; the caller's uv list stays as it was.
        if (psurface_eval_bases(s, &st, &u, &v, POINT_BASIS_REUSE) != 0)
            return -1;
        double sum[3] = {0.0, 0.0, 0.0}, wsum = 0.0;
        for (int j = 0; j <= pv; j++) {
            // Rows run along v and columns along u. Just (pu + 1) x (pv + 1) poles have nonzero
            // basis values here, 16 for degree 3 in both directions.
            const double (*row)[4] = s->rows[st.v_first + j];
            const double nv = st.v_basis[j];
            for (int i = 0; i <= pu; i++) {
                const double* pole = row[st.u_first + i];
                double f = st.u_basis[i] * nv;
                if (rational) {
                    // Poles are stored without their weight multiplied in, so the weight enters
                    // both the sum and the divisor wsum.
                    f *= pole[3];
                    wsum += f;
                }
                sum[0] += f * pole[0];
                sum[1] += f * pole[1];
                sum[2] += f * pole[2];
            }
        }
        double* o = points + 3 * k;
        // The origin is added after the division, otherwise the weights would scale it: sum 6,
        // wsum 2 and origin 10 give 13.
        for (int c = 0; c < 3; c++)
            o[c] = (rational ? sum[c] / wsum : sum[c]) + s->origin[c];
    }
    return 0;
}

// Evaluates the generator at all u straight into points, then shifts each point along the
// directrix line. The directrix and the v range are checked before count, so a bad record gives -1
// even for an empty list.
int eval_tcylinder_points(const tcylinder* s, int count, const double* uv, double* points)
{
    const double* d0;
    const double* d1;
    if (get_tcylinder_directrix_points(s, &d0, &d1) != 0)
        return -1;
    const double span = s->high_bound - s->low_bound;
    if (span == 0.0)
        return -1;
    if (count <= 0)
        return 0;
    // The curve evaluator takes its parameters as a contiguous list, while uv interleaves them
    // with v.
    std::vector<double> u((size_t)count);
    for (int k = 0; k < count; k++)
        u[k] = uv[2 * k];
    // eval_swept_generator repeats this test silently; testing here first is what gets the message
    // printed.
    if (!is_swept_curve_type(s->generator)) {
        print_error_msg("  Unsupported Tcylinder generator\n");
        return -1;
    }
    if (eval_swept_generator(s->generator, count, u.data(), 0, points) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        // Bounds 2 and 6 with v = 3 give t = 0.25. A v outside the bounds is not clamped but
        // extended along the line.
        double t = (uv[2 * k + 1] - s->low_bound) / span;
        // The directrix point is added in full, so even at v = low_bound the generator's point is
        // moved by d0.
        for (int c = 0; c < 3; c++)
            points[3 * k + c] += d0[c] + t * (d1[c] - d0[c]);
    }
    return 0;
}

// Evaluates the profile curve at all u into points, then turns each point about the axis by its
// own v, in radians.
int eval_srevolution_points(const srevolution* s, int count, const double* uv, double* points)
{
    double p0[3], axis[3];
    if (get_srevolution_axis(s, p0, axis) != 0)
        return -1;
    if (count <= 0)
        return 0;
    std::vector<double> u((size_t)count);
    for (int k = 0; k < count; k++)
        u[k] = uv[2 * k];
    if (!is_swept_curve_type(s->generator)) {
        print_error_msg("  Unsupported Srevolution generator\n");
        return -1;
    }
    if (eval_swept_generator(s->generator, count, u.data(), 0, points) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double* g = points + 3 * k;
        // Input and output are the same three doubles, which revolve_point allows.
        revolve_point(p0, axis, g, uv[2 * k + 1], g);
    }
    return 0;
}

// Evaluates both curves for all pairs, then blends linearly between matching points. The second
// curve goes straight into points, so only the first needs a buffer of its own.
int eval_rsurface_points(const rsurface* s, int count, const double* uv, double* points)
{
    if (count <= 0)
        return 0;
    std::vector<double> t1((size_t)count), t2((size_t)count), c1((size_t)3 * count);
    for (int k = 0; k < count; k++) {
        t2[k] = uv[2 * k];
        // With jdir 1 the first curve is walked backwards: u = 0.25 is taken at 0.75 on curves[0]
        // and at 0.25 on curves[1].
        t1[k] = s->jdir == 1 ? 1.0 - uv[2 * k] : uv[2 * k];
    }
    if (!is_swept_curve_type(s->curves[0]) || !is_swept_curve_type(s->curves[1])) {
        print_error_msg("  Unsupported Rsurface generator\n");
        return -1;
    }
    // The flag is 1 here, where u is normalised, and 0 for the swept surfaces, which pass native
    // parameters.
    if (eval_swept_generator(s->curves[0], count, t1.data(), 1, c1.data()) != 0
        || eval_swept_generator(s->curves[1], count, t2.data(), 1, points) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double v = uv[2 * k + 1];
        for (int c = 0; c < 3; c++) {
            double a = c1[3 * k + c];
            // points still holds the second curve's coordinate on the right-hand side: a = 2,
            // second curve 10 and v = 0.25 give 4.
            points[3 * k + c] = a + v * (points[3 * k + c] - a);
        }
    }
    return 0;
}

// uvec and vvec are used as stored, so u and v measure lengths only when those vectors are unit.
int eval_plane_points(const plane* s, int count, const double* uv, double* points)
{
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], v = uv[2 * k + 1];
        for (int c = 0; c < 3; c++)
            points[3 * k + c] = s->org[c] + u * s->uvec[c] + v * s->vvec[c];
    }
    return 0;
}

// Builds the frame once, then places each point on the circle spanned by ref_axis and y and moves
// it along the axis. Only y is normalised here; axis and ref_axis must be unit and perpendicular
// in the record for a round section of the given radius.
int eval_cylinder_points(const cylinder* s, int count, const double* uv, double* points)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], cv, sv;
        // The sine is the first output and the cosine the second.
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        for (int c = 0; c < 3; c++)
            points[3 * k + c] = s->point[c] + s->radius * (cv * s->ref_axis[c] + sv * y[c]) + u * s->axis[c];
    }
    return 0;
}

// Works like the cylinder, but the radius changes with u. The cone angle is the same for all
// pairs, so its sine and cosine are taken once before the loop.
int eval_cone_points(const cone* s, int count, const double* uv, double* points)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    double sa, ca;
    eval_sin_cos(s->cone_angle, &sa, &ca);
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        // Radius 2, angle 30 degrees and u = 2 give rho = 3 and a height of about 1.73. Beyond the
        // apex rho turns negative, which puts the point on the opposite half of the cone.
        double rho = s->radius + u * sa;
        for (int c = 0; c < 3; c++)
            points[3 * k + c] = s->point[c] + rho * (cv * s->ref_axis[c] + sv * y[c]) + u * ca * s->axis[c];
    }
    return 0;
}

// u = 0 lies on the equator through ref_axis. At u = pi/2 the cosine factor vanishes, so all v
// give the same pole, point + radius * axis.
int eval_sphere_points(const sphere* s, int count, const double* uv, double* points)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double cu, su;
        eval_sin_cos(uv[2 * k], &su, &cu);
        double cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        for (int c = 0; c < 3; c++)
            points[3 * k + c] = s->point[c] + s->radius * cu * (cv * s->ref_axis[c] + sv * y[c])
                                + s->radius * su * s->axis[c];
    }
    return 0;
}

int eval_torus_points(const torus* s, int count, const double* uv, double* points)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double cu, su;
        eval_sin_cos(uv[2 * k], &su, &cu);
        double cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        // Distance from the axis: radii 5 and 1 give 6 on the outside (u = 0) and 4 on the inside
        // (u = pi).
        double rho = s->major_radius + s->minor_radius * cu;
        for (int c = 0; c < 3; c++)
            points[3 * k + c] = s->point[c] + rho * (cv * s->ref_axis[c] + sv * y[c])
                                + s->minor_radius * su * s->axis[c];
    }
    return 0;
}

// Picks the evaluator from the header type and casts the data to match, so header and data must
// agree. gco_id indexes entries directly and must be in range.
int eval_gco_surface_points(gco_data* entries, int gco_id, int count, const double* uv,
                            double* points)
{
    gco_data& e = entries[gco_id];
    // An entry may lack its header or its data; it is refused before either is read.
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_PSURFACE: return eval_psurface_points((const psurface*)e.data, count, uv, points);
    case GCO_TCYLINDER: return eval_tcylinder_points((const tcylinder*)e.data, count, uv, points);
    case GCO_SREVOLUTION: return eval_srevolution_points((const srevolution*)e.data, count, uv, points);
    case GCO_RSURFACE: return eval_rsurface_points((const rsurface*)e.data, count, uv, points);
    case GCO_PLANE: return eval_plane_points((const plane*)e.data, count, uv, points);
    case GCO_CYLINDER: return eval_cylinder_points((const cylinder*)e.data, count, uv, points);
    case GCO_CONE: return eval_cone_points((const cone*)e.data, count, uv, points);
    case GCO_SPHERE: return eval_sphere_points((const sphere*)e.data, count, uv, points);
    case GCO_TORUS: return eval_torus_points((const torus*)e.data, count, uv, points);
    default: return -1;
    }
}
