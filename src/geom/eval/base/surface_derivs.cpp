// Surface points with first derivatives by type (the surface_eval_point layout of nine
// doubles per pair). Swept surfaces take their curves' tangents; the B-spline member reuses
// a direction's basis while its parameter moves by less than 1e-7 of the knot range.
#include "geom/eval/base/surface_eval.h"

#include "geom/eval/base/sin_cos.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Relative to the knot range, not absolute. Raising it would reuse bases over larger parameter
// steps and so return points evaluated slightly off the requested parameter.
const double DERIV_BASIS_REUSE = 1e-7;

// Spreads count six-double blocks at the start of out to the nine-double stride, from the
// last down, so that they can share the output array.
void spread_six_to_nine(double* out, int count)
{
    // For three blocks, block 2 moves from offset 12 to 18, then block 1 from 6 to 9; block 0 is
    // in place. Going upwards, block 1 would land on 9 to 14 and destroy the start of block 2.
    // Block 1 overlaps its own target, hence memmove. The last three slots of each nine keep stale
    // values until the caller fills them.
    for (int k = count - 1; k >= 1; k--)
        std::memmove(out + 9 * k, out + 6 * k, sizeof(double) * 6);
}

} // namespace

namespace {

// combine_psurface_point_derivs with the u degree fixed at compile time (FIXED_DEGREE_U > 0),
// so that the compiler unrolls the inner loop; 0 takes it from s.
template <int FIXED_DEGREE_U>
void combine_point_derivs(const psurface* s, int u_first, int v_first, const double* nu, const double* du,
                          const double* nv, const double* dv, double* out)
{
    // In the fixed forms the degree is a constant and s->degree_u is not consulted, so the caller
    // must pick the instance that matches the surface.
    const int pu = FIXED_DEGREE_U > 0 ? FIXED_DEGREE_U : s->degree_u;
    const int pv = s->degree_v;
    const bool rational = s->rational > 0;
    // Sums for the point and for its u and v derivatives; for a rational surface w, wu and wv are
    // the matching sums of the weight function.
    double a[3] = {0, 0, 0}, au[3] = {0, 0, 0}, av[3] = {0, 0, 0};
    double w = 0.0, wu = 0.0, wv = 0.0;
    for (int j = 0; j <= pv; j++) {
        // Rows advance with v and poles within a row with u. Only the (pu + 1) by (pv + 1) poles
        // starting at v_first and u_first contribute.
        const double (*row)[4] = s->rows[v_first + j];
        for (int i = 0; i <= pu; i++) {
            const double* pole = row[u_first + i];
            // Tensor product: a derivative in one direction uses that direction's derivative basis
            // and the plain basis of the other.
            double f = nu[i] * nv[j], fu = du[i] * nv[j], fv = nu[i] * dv[j];
            // The poles hold unweighted coordinates with the weight in the fourth slot, so the
            // weight is multiplied in here. Non-rational surfaces never read that slot.
            if (rational) {
                f *= pole[3];
                fu *= pole[3];
                fv *= pole[3];
                w += f;
                wu += fu;
                wv += fv;
            }
            for (int c = 0; c < 3; c++) {
                a[c] += f * pole[c];
                au[c] += fu * pole[c];
                av[c] += fv * pole[c];
            }
        }
    }
    for (int c = 0; c < 3; c++) {
        if (rational) {
            // The quotient is kept without the origin because the derivative formulas below need
            // it that way; adding the origin first would shift both tangents by a multiple of wu
            // and wv.
            double pt = a[c] / w;
            out[c] = pt + s->origin[c];
            // Quotient rule in the form (A' - w' P) / w. With A' = 3, w' = 0.5, P = 2 and w = 1
            // the derivative is 2. The weight sum w must not be zero.
            out[3 + c] = (au[c] - wu * pt) / w;
            out[6 + c] = (av[c] - wv * pt) / w;
        } else {
            // The origin is a constant offset, so it enters the point and neither derivative.
            out[c] = a[c] + s->origin[c];
            out[3 + c] = au[c];
            out[6 + c] = av[c];
        }
    }
}

} // namespace

void combine_psurface_point_derivs(const psurface* s, int u_first, int v_first, const double* nu,
                                   const double* du, const double* nv, const double* dv,
                                   double* out)
{
    // Each u degree up to 15 (the bicubic patches, the degree-12 patches of converted offset
    // surfaces) takes its own unrolled form.
    using combine_fn = void (*)(const psurface*, int, int, const double*, const double*, const double*,
                                const double*, double*);
    // The index is the degree, so the entries must stay in ascending order without gaps. Slot 0
    // holds the general form that reads the degree from the record.
    static const combine_fn BY_DEGREE_U[] = {
        combine_point_derivs<0>,  combine_point_derivs<1>,  combine_point_derivs<2>,  combine_point_derivs<3>,
        combine_point_derivs<4>,  combine_point_derivs<5>,  combine_point_derivs<6>,  combine_point_derivs<7>,
        combine_point_derivs<8>,  combine_point_derivs<9>,  combine_point_derivs<10>, combine_point_derivs<11>,
        combine_point_derivs<12>, combine_point_derivs<13>, combine_point_derivs<14>, combine_point_derivs<15>};
    const int p = s->degree_u;
    // The upper limit comes from the table's size, so appending the next degree extends the range
    // by itself. A degree of 16 or more takes slot 0.
    const bool fixed = p >= 1 && p < (int)(sizeof(BY_DEGREE_U) / sizeof(BY_DEGREE_U[0]));
    BY_DEGREE_U[fixed ? p : 0](s, u_first, v_first, nu, du, nv, dv, out);
}

int eval_nsurface_point_derivs(const psurface* s, int count, const double* uv, double* out)
{
    // The state lives across the whole list and carries the bases from one pair to the next, so
    // lists ordered with one parameter held constant gain most from the reuse.
    psurface_eval_state st;
    if (psurface_eval_begin(s, 1, &st) != 0) {
        print_error_msg("  Unsupported surface\n");
        return -1;
    }
    const int pu = s->degree_u, pv = s->degree_v;
    // Each basis vector holds the degree + 1 function values followed by as many derivatives. The
    // pointers are taken once before the loop and depend on the vectors keeping their storage
    // while the bases are refilled.
    const double* nu = st.u_basis.data();
    const double* du = nu + (pu + 1);
    const double* nv = st.v_basis.data();
    const double* dv = nv + (pv + 1);
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], v = uv[2 * k + 1];
        // The parameters go in by pointer as local copies, so the caller's uv stays as it was. A
        // failure part way returns -1 with the earlier pairs already written to out.
        if (psurface_eval_bases(s, &st, &u, &v, DERIV_BASIS_REUSE) != 0)
            return -1;
        combine_psurface_point_derivs(s, st.u_first, st.v_first, nu, du, nv, dv, out + 9 * k);
    }
    return 0;
}

// The surface is the generator curve at u, shifted by a point on the line between the two
// directrix points at v. The generator's point and tangent are written into out first and then
// completed in place.
int eval_tcylinder_point_derivs(const tcylinder* s, int count, const double* uv, double* out)
{
    const double* d0;
    const double* d1;
    if (get_tcylinder_directrix_points(s, &d0, &d1) != 0)
        return -1;
    const double span = s->high_bound - s->low_bound;
    // span divides both the line parameter and the v derivative, so equal bounds are refused
    // before anything is written.
    if (span == 0.0)
        return -1;
    if (!is_swept_curve_type(s->generator)) {
        print_error_msg("  Unsupported Tcylinder generator\n");
        return -1;
    }
    // Returning here also keeps a negative count from turning into a huge size_t in the vector
    // below. The earlier tests come first, so a bad record gives -1 even for an empty list.
    if (count <= 0)
        return 0;
    std::vector<double> u((size_t)count);
    for (int k = 0; k < count; k++)
        u[k] = uv[2 * k];
    // out serves as scratch space: the curve's blocks of six occupy its first 6 * count doubles,
    // which always fit in the 9 * count the caller provides.
    if (eval_swept_generator_derivs(s->generator, count, u.data(), 0, out) != 0)
        return -1;
    spread_six_to_nine(out, count);
    for (int k = 0; k < count; k++) {
        // Maps the bounds to 0 and 1: with low 2 and high 6, v = 3 gives t = 0.25. Values beyond
        // the bounds are not clamped and extrapolate the line.
        double t = (uv[2 * k + 1] - s->low_bound) / span;
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            o[c] += d0[c] + t * (d1[c] - d0[c]);
            // The chain rule brings in 1 / span, since t and not v runs from 0 to 1. The u
            // derivative in slots 3 to 5 is already the generator's tangent, as the shift does not
            // depend on u.
            o[6 + c] = (d1[c] - d0[c]) / span;
        }
    }
    return 0;
}

// Evaluates the generator at u, then turns each point and tangent about the axis by the angle v.
// Splitting both into a part along the axis and a part across it means only the latter has to be
// rotated.
int eval_srevolution_points_derivs(const srevolution* s, int count, const double* uv,
                                   double* out)
{
    double p0[3], a[3];
    if (get_srevolution_axis(s, p0, a) != 0)
        return -1;
    if (!is_swept_curve_type(s->generator)) {
        print_error_msg("  Unsupported Srevolution generator\n");
        return -1;
    }
    if (count <= 0)
        return 0;
    std::vector<double> u((size_t)count);
    for (int k = 0; k < count; k++)
        u[k] = uv[2 * k];
    if (eval_swept_generator_derivs(s->generator, count, u.data(), 0, out) != 0)
        return -1;
    spread_six_to_nine(out, count);
    for (int k = 0; k < count; k++) {
        double* o = out + 9 * k;
        // Copies are needed because the results overwrite the same slots of out further down.
        double g[3] = {o[0], o[1], o[2]}, t[3] = {o[3], o[4], o[5]};
        double rel[3] = {g[0] - p0[0], g[1] - p0[1], g[2] - p0[2]};
        double e, m;
        dot_product(rel, a, &e);
        dot_product(t, a, &m);
        double f[3], r[3], axr[3], tp[3], axtp[3];
        for (int c = 0; c < 3; c++) {
            // f is the foot of the point on the axis and r the radius vector from it, which holds
            // only if a has unit length. For the z axis through the origin, (2,0,5) gives f =
            // (0,0,5) and r = (2,0,0).
            f[c] = p0[c] + e * a[c];
            r[c] = g[c] - f[c];
            tp[c] = t[c] - m * a[c];
        }
        cross_product(a, r, axr);
        cross_product(a, tp, axtp);
        double cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        for (int c = 0; c < 3; c++) {
            // Rotation in the plane of r and a x r. Continuing the example, a quarter turn gives
            // the point (0,2,5) and the v derivative (-2,0,0); at v = 0 the generator's point
            // comes back unchanged. On the axis r is zero, and so is the v derivative.
            o[c] = f[c] + cv * r[c] + sv * axr[c];
            // The tangent turns in the same way as the point, while its axial part m * a is
            // unaffected by the rotation.
            o[3 + c] = cv * tp[c] + m * a[c] + sv * axtp[c];
            o[6 + c] = cv * axr[c] - sv * r[c];
        }
    }
    return 0;
}

int eval_rsurface_point_derivs(const rsurface* s, int count, const double* uv, double* out)
{
    if (!is_swept_curve_type(s->curves[0]) || !is_swept_curve_type(s->curves[1])) {
        print_error_msg("  Unsupported Rsurface generator\n");
        return -1;
    }
    if (count <= 0)
        return 0;
    // Separate arrays, since every result mixes both curves and out could not hold the two sets of
    // six doubles.
    std::vector<double> t((size_t)count), c1((size_t)6 * count), c2((size_t)6 * count);
    // For jdir 1 the first curve is read from its far end, so u = 0.25 looks it up at 0.75.
    for (int k = 0; k < count; k++)
        t[k] = s->jdir == 1 ? 1.0 - uv[2 * k] : uv[2 * k];
    if (eval_swept_generator_derivs(s->curves[0], count, t.data(), 1, c1.data()) != 0)
        return -1;
    // The parameters are refilled because the second curve is always read forwards, whatever jdir
    // says.
    for (int k = 0; k < count; k++)
        t[k] = uv[2 * k];
    if (eval_swept_generator_derivs(s->curves[1], count, t.data(), 1, c2.data()) != 0)
        return -1;
    for (int k = 0; k < count; k++) {
        double v = uv[2 * k + 1];
        const double* a = &c1[6 * k];
        const double* b = &c2[6 * k];
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            // Straight blend between the curves: v = 0 lies on the first and v = 1 on the second.
            // The v derivative is therefore the full chord between them, the same for every v.
            o[c] = a[c] + v * (b[c] - a[c]);
            o[3 + c] = a[3 + c] + v * (b[3 + c] - a[3 + c]);
            o[6 + c] = b[c] - a[c];
        }
    }
    return 0;
}

// The frame vectors are used as stored, so their lengths set the scale of u and v and come out
// unchanged as the derivatives.
int eval_plane_point_derivs(const plane* s, int count, const double* uv, double* out)
{
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], v = uv[2 * k + 1];
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            o[c] = s->org[c] + u * s->uvec[c] + v * s->vvec[c];
            o[3 + c] = s->uvec[c];
            o[6 + c] = s->vvec[c];
        }
    }
    return 0;
}

// u runs along the axis and v is the angle from ref_axis towards y. The frame's y is found once
// for the list, and a failure there returns before out is touched.
int eval_cylinder_point_derivs(const cylinder* s, int count, const double* uv, double* out)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    const double* x = s->ref_axis;
    const double r = s->radius;
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            o[c] = s->point[c] + r * cv * x[c] + r * sv * y[c] + u * s->axis[c];
            o[3 + c] = s->axis[c];
            o[6 + c] = r * (cv * y[c] - sv * x[c]);
        }
    }
    return 0;
}

int eval_cone_point_derivs(const cone* s, int count, const double* uv, double* out)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    const double* x = s->ref_axis;
    double sa, ca;
    eval_sin_cos(s->cone_angle, &sa, &ca);
    for (int k = 0; k < count; k++) {
        double u = uv[2 * k], cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        // u is measured along the slanted line, not along the axis. With radius 1 and an angle
        // whose sine is 0.5, u = 2 gives rho = 2, and u = -2 reaches the apex, where rho and the v
        // derivative are zero.
        double rho = s->radius + u * sa;
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            double radial = cv * x[c] + sv * y[c];
            o[c] = s->point[c] + rho * radial + u * ca * s->axis[c];
            o[3 + c] = sa * radial + ca * s->axis[c];
            o[6 + c] = rho * (cv * y[c] - sv * x[c]);
        }
    }
    return 0;
}

// u acts as latitude from the plane across the axis and v as longitude. Where the cosine of u
// vanishes, at the two poles, the v derivative shrinks to zero, so a normal cannot be had there
// from the cross product of the derivatives.
int eval_sphere_point_derivs(const sphere* s, int count, const double* uv, double* out)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    const double* x = s->ref_axis;
    const double r = s->radius;
    for (int k = 0; k < count; k++) {
        double cu, su;
        eval_sin_cos(uv[2 * k], &su, &cu);
        double cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            double radial = cv * x[c] + sv * y[c];
            o[c] = s->point[c] + r * cu * radial + r * su * s->axis[c];
            o[3 + c] = -r * su * radial + r * cu * s->axis[c];
            o[6 + c] = r * cu * (cv * y[c] - sv * x[c]);
        }
    }
    return 0;
}

int eval_torus_point_derivs(const torus* s, int count, const double* uv, double* out)
{
    double y[3];
    if (analytic_frame_y(s->axis, s->ref_axis, y) != 0)
        return -1;
    const double* x = s->ref_axis;
    const double big = s->major_radius, small = s->minor_radius;
    for (int k = 0; k < count; k++) {
        double cu, su;
        eval_sin_cos(uv[2 * k], &su, &cu);
        double cv, sv;
        eval_sin_cos(uv[2 * k + 1], &sv, &cv);
        // Distance from the axis, with u going round the tube and v round the axis. For radii 5
        // and 2 it runs from 7 on the outside (u = 0) to 3 on the inside; if it reaches zero the v
        // derivative vanishes.
        double rho = big + small * cu;
        double* o = out + 9 * k;
        for (int c = 0; c < 3; c++) {
            double radial = cv * x[c] + sv * y[c];
            o[c] = s->point[c] + rho * radial + small * su * s->axis[c];
            o[3 + c] = -small * su * radial + small * cu * s->axis[c];
            o[6 + c] = rho * (cv * y[c] - sv * x[c]);
        }
    }
    return 0;
}

// uv must hold two doubles per pair and out nine, for whichever type is found. gco_id has to be a
// valid index into entries. An entry without header or data, or of a type not listed, returns -1
// with out unchanged.
int eval_surface_point_derivs(gco_data* entries, int gco_id, int count, const double* uv,
                              double* out)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_PSURFACE: return eval_nsurface_point_derivs((const psurface*)e.data, count, uv, out);
    case GCO_TCYLINDER: return eval_tcylinder_point_derivs((const tcylinder*)e.data, count, uv, out);
    case GCO_SREVOLUTION: return eval_srevolution_points_derivs((const srevolution*)e.data, count, uv, out);
    case GCO_RSURFACE: return eval_rsurface_point_derivs((const rsurface*)e.data, count, uv, out);
    case GCO_PLANE: return eval_plane_point_derivs((const plane*)e.data, count, uv, out);
    case GCO_CYLINDER: return eval_cylinder_point_derivs((const cylinder*)e.data, count, uv, out);
    case GCO_CONE: return eval_cone_point_derivs((const cone*)e.data, count, uv, out);
    case GCO_SPHERE: return eval_sphere_point_derivs((const sphere*)e.data, count, uv, out);
    case GCO_TORUS: return eval_torus_point_derivs((const torus*)e.data, count, uv, out);
    default: return -1;
    }
}
