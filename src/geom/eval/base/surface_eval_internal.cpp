// Shared machinery of the surface evaluators: B-spline basis state with reuse and wrapping,
// swept-surface checks, analytic frames and rotation about an axis.
#include "geom/eval/base/surface_eval_internal.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {
// Tolerance of the analytic frame's cross product.
const double ANALYTIC_FRAME_TOL = 1e-6;
// A squared length this close to 1 is taken as unit.
const double UNIT_LENGTH2_ROUNDING = 8.0 * 2.220446049250313e-16;
// The first pair always computes its bases: the previous parameter starts this far below.
const double NO_PREVIOUS_PARAM = 1000.0;
}

// The knot pointers may point into the state's own u_room and v_room. After this call the rooms
// must not be resized, nor the state copied and used in place of the original.
int psurface_eval_begin(const psurface* s, int nd, psurface_eval_state* st)
{
    // The stored vector is two knots shorter than the usual poles + degree + 1: 4 columns of
    // degree 3 give 6 knots, not 8.
    st->nku = s->ncols + s->degree_u - 1;
    st->nkv = s->nrows + s->degree_v - 1;
    // Only the uniform forms need room; form 'n' uses the knots stored in the record.
    if (s->form == 's' || s->form == 'z') {
        st->u_room.resize((size_t)st->nku);
        st->v_room.resize((size_t)st->nkv);
    }
    if (get_psurface_knot_vectors(s, st->u_room.data(), st->v_room.data(), &st->u_knots,
                                  &st->v_knots) != 0)
        return -1;
    st->nd = nd;
    // Degree 3 with nd = 1 needs 8 values, four basis values and four first derivatives.
    st->u_basis.assign((size_t)(nd + 1) * (s->degree_u + 1), 0.0);
    st->v_basis.assign((size_t)(nd + 1) * (s->degree_v + 1), 0.0);
    st->u_prev = st->u_knots[0] - NO_PREVIOUS_PARAM;
    st->v_prev = st->v_knots[0] - NO_PREVIOUS_PARAM;
    return 0;
}

// Each direction is tested on its own, so moving along a row recomputes only the u table. Needs a
// state prepared by psurface_eval_begin for the same surface.
int psurface_eval_bases(const psurface* s, psurface_eval_state* st, double* u, double* v,
                        double reuse)
{
    const double ua = st->u_knots[0], ub = st->u_knots[st->nku - 1];
    const double va = st->v_knots[0], vb = st->v_knots[st->nkv - 1];
    // Wrapping comes before the comparison, so the reuse test and the stored parameter both work
    // on values within the knot range.
    if (s->uclosed == 1)
        wrap_parameter_into_range(*u, ua, ub, u);
    if (s->vclosed == 1)
        wrap_parameter_into_range(*v, va, vb, v);
    // u_prev is the parameter the table was computed at, not the last one asked for, so many tiny
    // steps cannot add up to a stale table. With a knot range of 2 and reuse 1e-9 the limit is
    // 2e-9.
    if (std::fabs(*u - st->u_prev) > reuse * (ub - ua)) {
        if (eval_bspline_basis(st->nku, s->degree_u, st->u_knots, *u, st->nd, st->u_basis.data(),
                               &st->u_first) != 0) {
            print_error_msg("  Failure to evaluate u basis values for u = %f, v = %f on nsurface\n", *u, *v);
            print_error_msg("  u limits for surface are %f, %f\n", ua, ub);
            // The failed call may have left the table half written; moving u_prev far away keeps a
            // later call from reusing it.
            st->u_prev = ua - NO_PREVIOUS_PARAM;
            return -1;
        }
        st->u_prev = *u;
    }
    if (std::fabs(*v - st->v_prev) > reuse * (vb - va)) {
        if (eval_bspline_basis(st->nkv, s->degree_v, st->v_knots, *v, st->nd, st->v_basis.data(),
                               &st->v_first) != 0) {
            print_error_msg("  Failure to evaluate v basis values for v = %f, u= %f on nsurface\n", *v, *u);
            print_error_msg("  v limits for surface are %f, %f\n", va, vb);
            st->v_prev = va - NO_PREVIOUS_PARAM;
            return -1;
        }
        st->v_prev = *v;
    }
    return 0;
}

// The returned pointers lead into the record itself, so they hold only as long as the record does.
int get_tcylinder_directrix_points(const tcylinder* s, const double** d0, const double** d1)
{
    const generator* g = s->directrix;
    // Both counts stay 0 when the directrix is no string, and the message then reports them so.
    int nsegs = 0, nlocs = 0;
    const string* str = nullptr;
    if (g && (g->curve_type & 0xff) == GCO_STRING && g->curve) {
        str = (const string*)g->curve;
        nsegs = str->nsections;
        // A null section array leaves nlocs at 0, so the test below refuses it before sections[0]
        // is read.
        nlocs = (nsegs > 0 && str->sections) ? str->sections[0].npoints : 0;
    }
    if (!str || nsegs != 1 || nlocs != 2) {
        print_error_msg("  Tcyl unsupported directrix definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    *d0 = str->sections[0].points[0];
    *d1 = str->sections[0].points[1];
    return 0;
}

// Points (0, 0, 0) and (0, 0, 5) give p0 at the origin and the axis (0, 0, 1). The order of the
// two points sets the sense of rotation.
int get_srevolution_axis(const srevolution* s, double* p0, double* axis)
{
    const string* str = s->axis;
    int nsegs = str ? str->nsections : 0;
    int nlocs = (str && nsegs > 0 && str->sections) ? str->sections[0].npoints : 0;
    if (nsegs != 1 || nlocs != 2) {
        print_error_msg("  Srev unsupported axis definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    const double* a = str->sections[0].points[0];
    const double* b = str->sections[0].points[1];
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Only an exactly zero length is refused, which avoids the division by zero below.
    if (len == 0.0)
        return -1;
    for (int c = 0; c < 3; c++) {
        p0[c] = a[c];
        axis[c] = d[c] / len;
    }
    return 0;
}

int is_swept_curve_type(const generator* g)
{
    if (!g || !g->curve)
        return 0;
    // Only the low byte of curve_type names the type; the higher bits are ignored.
    int t = g->curve_type & 0xff;
    return t == GCO_CONIC || t == GCO_STRING || t == GCO_PCURVE;
}

// Narrows eval_generator_curve to the curve types allowed in swept surfaces. It prints nothing for
// a refused type, so callers that want a message test the type first.
int eval_swept_generator(const generator* g, int count, const double* params, int flag,
                         double* out)
{
    if (!is_swept_curve_type(g))
        return -1;
    return eval_generator_curve(g, count, params, flag, out);
}

int eval_swept_generator_derivs(generator* g, int count, const double* params, int flag,
                                double* out)
{
    if (!is_swept_curve_type(g))
        return -1;
    return eval_generator_curve_derivs(g, count, params, flag, out);
}

// Splits g into its foot f on the axis and the perpendicular rest r, and turns only r. About the z
// axis through the origin, (2, 0, 5) at 90 degrees has f = (0, 0, 5) and r = (2, 0, 0) and becomes
// (0, 2, 5).
void revolve_point(const double* p0, const double* a, const double* g, double v, double* out)
{
    double rel[3] = {g[0] - p0[0], g[1] - p0[1], g[2] - p0[2]};
    double e;
    // e is the distance along the axis only because a is unit; another length would misplace the
    // foot.
    dot_product(rel, a, &e);
    double f[3], r[3], axr[3];
    for (int c = 0; c < 3; c++) {
        f[c] = p0[c] + e * a[c];
        r[c] = g[c] - f[c];
    }
    cross_product(a, r, axr);
    const double cv = std::cos(v), sv = std::sin(v);
    // g is no longer read from here on, which is why out may be g.
    for (int c = 0; c < 3; c++)
        out[c] = f[c] + cv * r[c] + sv * axr[c];
}

int analytic_frame_y(const double* axis, const double* ref_axis, double* y)
{
    // unit_cross_product's tests on squared lengths, so that a frame of unit axes at right
    // angles (the usual record) costs no root: its cross product is kept as it is when its
    // squared length is 1 within a few units of rounding (it would change by one at most).
    const double la = dot3(axis, axis), lb = dot3(ref_axis, ref_axis);
    const double tol2 = ANALYTIC_FRAME_TOL * ANALYTIC_FRAME_TOL;
    if (la < tol2 || lb < tol2)
        return -1;
    y[0] = axis[1] * ref_axis[2] - axis[2] * ref_axis[1];
    y[1] = axis[2] * ref_axis[0] - axis[0] * ref_axis[2];
    y[2] = axis[0] * ref_axis[1] - axis[1] * ref_axis[0];
    const double l2 = dot3(y, y);
    // l2 equals la * lb times the squared sine of the angle, so this refuses angles with a sine
    // below 1e-6 whatever the axis lengths. The negated form also refuses NaN.
    if (!(l2 >= tol2 * la * lb))
        return -1;
    if (std::fabs(l2 - 1.0) > UNIT_LENGTH2_ROUNDING) {
        const double f = 1.0 / std::sqrt(l2);
        y[0] *= f;
        y[1] *= f;
        y[2] *= f;
    }
    return 0;
}

// For form 'n' the room arrays are not touched and may be empty. The pointers then lead into the
// record, otherwise into the caller's arrays, which must outlive their use.
int get_psurface_knot_vectors(const psurface* s, double* u_room, double* v_room,
                              const double** u_knots, const double** v_knots)
{
    const int nku = s->ncols + s->degree_u - 1;
    const int nkv = s->nrows + s->degree_v - 1;
    if (s->form == 'n') {
        *u_knots = s->uknots;
        *v_knots = s->vknots;
        return 0;
    }
    // Tested before anything is written, so an unsupported form leaves rooms and pointers
    // unchanged.
    if (s->form != 's' && s->form != 'z')
        return -1;
    make_uniform_knot_vector(s->degree_u, nku, u_room);
    make_uniform_knot_vector(s->degree_v, nkv, v_room);
    *u_knots = u_room;
    *v_knots = v_room;
    return 0;
}
