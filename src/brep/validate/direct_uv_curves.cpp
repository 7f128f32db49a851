// Plane mappings, pole lines and iso lines: uv curves of edges made without fitting.

#include "brep/validate/direct_uv_curves.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/uv_sample_prep.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <vector>

// Coordinate tolerance of the iso-line tests (parameter units).
static const double ISO_COORD_TOL = 1e-5;

// The axis is not normalised here, so the result is a true coordinate only for an axis of unit
// length.
static double plane_coord(const double* x, const double* o, const double* axis)
{
    return (x[0] - o[0]) * axis[0] + (x[1] - o[1]) * axis[1] + (x[2] - o[2]) * axis[2];
}

// The origin and the poles are projected onto the plane's axes. This map is affine, so the curve
// of the mapped poles is the mapped curve, also for a rational one. Any distance of the curve from
// the plane is lost.
int map_pcurve_to_plane_uv(const plane* p, const pcurve* c, double* ends, pcurve** out)
{
    *out = nullptr;
    // The cast only serves the pointer-to-pointer argument. All later changes are made to the
    // copy, which is released here when the trim fails and handed to the caller otherwise.
    pcurve* src = const_cast<pcurve*>(c);
    pcurve* copy = copy_pcurve(&src);
    if (!copy) return -1;
    if (trim_pcurve_to_range(&copy) != 0) {
        release_pcurve(&copy);
        return -1;
    }
    const double ub = plane_coord(copy->origin, p->org, p->uvec);
    const double vb = plane_coord(copy->origin, p->org, p->vvec);
    for (int i = 0; i < copy->npoints; i++) {
        double x[3];
        // Poles are stored relative to the origin. The full point goes into x first because the
        // lines below overwrite the pole it is read from.
        for (int k = 0; k < 3; k++) x[k] = copy->origin[k] + copy->points[i][k];
        // The new pole is again relative to the new origin. With the plane at zero and uvec along
        // x, an origin of 5 and a pole of 2 give 7 - 5 = 2, and ub = 5 makes up the rest.
        copy->points[i][0] = plane_coord(x, p->org, p->uvec) - ub;
        copy->points[i][1] = plane_coord(x, p->org, p->vvec) - vb;
        copy->points[i][2] = 0;
    }
    copy->origin[0] = ub;
    copy->origin[1] = vb;
    copy->origin[2] = 0;
    // The poles have changed, so the aux data that came with the copy is dropped.
    free_pcurve_aux(&copy->aux);
    // The ends are the first and last poles taken back to 3-D. This relies on the trimmed curve
    // starting and ending at these poles, and it gives points in the plane even when the edge
    // curve lies off it.
    for (int end = 0; end < 2; end++) {
        const int i = end == 0 ? 0 : copy->npoints - 1;
        const double u = ub + copy->points[i][0], v = vb + copy->points[i][1];
        for (int k = 0; k < 3; k++) ends[3 * end + k] = p->org[k] + u * p->uvec[k] + v * p->vvec[k];
    }
    *out = copy;
    return 0;
}

static void swap_ends(double* ends)
{
    for (int k = 0; k < 3; k++) {
        const double s = ends[k];
        ends[k] = ends[3 + k];
        ends[3 + k] = s;
    }
}

// A conic or string is first converted to a pcurve owned by temp, while a stored pcurve is only
// borrowed from its entry. Both then go through map_pcurve_to_plane_uv.
int plane_edge_uv_curve(gco_data* entries, int plane_id, int curve_id, int direction, double* ends,
                        pcurve** out)
{
    *out = nullptr;
    const int type = entity_type(entries, curve_id);
    pcurve* temp = nullptr;
    const pcurve* c = nullptr;
    if (type == GCO_CONIC) {
        if (convert_conic_to_pcurve((const conic*)entries[curve_id].data, &temp) != 0) return -1;
        c = temp;
    } else if (type == GCO_STRING) {
        if (convert_string_to_pcurve((const string*)entries[curve_id].data, &temp) != 0) return -1;
        c = temp;
    } else if (type == GCO_PCURVE) {
        c = (const pcurve*)entries[curve_id].data;
    } else {
        print_error_msg("Error in creation of edge curve ");
        print_error_msg("- unsupported curve type %d\n", type);
        return -1;
    }
    const int rc = map_pcurve_to_plane_uv((const plane*)entries[plane_id].data, c, ends, out);
    // temp is still null when the curve was borrowed, so this frees only a converted curve and not
    // the one in the entry.
    release_pcurve(&temp);
    if (rc != 0) return -1;
    // A direction of 0 counts as against the edge. The curve and its end points are turned
    // together so that ends[0..2] stays the start of the use.
    if (direction <= 0) {
        reverse_pcurve(out);
        swap_ends(ends);
    }
    return 0;
}

// Parameter of the sample point on the edge curve and whether the projection lies within tol.
static bool surface_point_on_curve(gco_data* entries, int curve_id, const double* sp, double tol, double* param)
{
    double foot[3], dist = 0;
    // A failed inversion counts as a point off the curve.
    if (invert_point_on_gco_curve(entries, curve_id, sp, foot, param, &dist) != 0) return false;
    return dist <= tol;
}

// The end of the edge that lies at a pole gives only one coordinate, the box limit. The other
// coordinate is taken by inverting a point away from the pole, and the resulting line is accepted
// only if its surface points follow the edge curve.
int pole_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, int uflag, int vflag,
                       double tol, int direction, double* ends, pcurve** out)
{
    *out = nullptr;
    const double ends_t[3] = {0.0, 0.5, 1.0};
    double cp[9];
    if (eval_gco_curve(entries, curve_id, 3, ends_t, 1, cp) != 0) return -1;
    const double* c0 = cp;
    const double* cm = cp + 3;
    const double* c1 = cp + 6;
    double box[4];
    get_surface_param_range(entries, surface_id, box);
    // The low and the high corner of the parameter box. A collapsed side is a single point in 3-D,
    // so whichever corner lies on it gives the pole: the first one for the start side, the second
    // one for the end side.
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    double ab[6];
    if (eval_gco_surface_points(entries, surface_id, 2, corners, ab) != 0) return -1;
    auto near = [&](const double* p, const double* q) {
        double d2 = 0;
        for (int k = 0; k < 3; k++) d2 += (p[k] - q[k]) * (p[k] - q[k]);
        return d2 < tol * tol;
    };
    // d: the coordinate that varies along the line (0 u, 1 v); flag of its direction.
    const int d = uflag != 0 ? 0 : 1;
    // When both flags are set, u is taken and the v flag is ignored.
    const int flag = uflag != 0 ? uflag : vflag;
    if (flag == 0) return -1;
    const int o = 1 - d;
    const double lo = box[d], hi = box[d + 2];
    const bool a_pole = start_side_collapsed(flag), b_pole = end_side_collapsed(flag);
    const bool s_at_a = a_pole && near(c0, ab), e_at_a = a_pole && near(c1, ab);
    const bool s_at_b = b_pole && near(c0, ab + 3), e_at_b = b_pole && near(c1, ab + 3);
    const double inv_tol = 0.01 * tol;
    auto invert = [&](const double* p, double* uv) {
        double res[9];
        return invert_point_on_gco_surface(p, entries, surface_id, inv_tol, 0, 1, res, uv) == 0;
    };
    double s0, s1, constant;
    double uv_e[2], uv_m[2];
    if (s_at_a) {
        // Both ends are poles, where the constant coordinate is undetermined, so it is read from
        // the middle of the edge.
        if (flag == 3 && e_at_b) {
            if (!invert(cm, uv_m)) return -1;
            s0 = lo; s1 = hi; constant = uv_m[o];
        } else {
            // Start and end at the same pole leave no second coordinate for the line.
            if (e_at_a) return -1;
            if (!invert(c1, uv_e)) return -1;
            s0 = lo; s1 = uv_e[d]; constant = uv_e[o];
            // The start is near both poles, so they coincide in space and the middle point decides
            // from which side the edge comes. With a box from 0 to 10 and the end at 4, a middle
            // at 7 means the edge comes down from 10, and a middle at 2 leaves the start at 0.
            if (flag == 3 && s_at_b) {
                if (!invert(cm, uv_m)) return -1;
                if (uv_m[d] > uv_e[d]) s0 = hi;
            }
        }
    } else if (e_at_a) {
        // The same cases as above with the roles of start and end exchanged.
        if (flag == 3 && s_at_b) {
            if (!invert(cm, uv_m)) return -1;
            s0 = hi; s1 = lo; constant = uv_m[o];
        } else {
            if (!invert(c0, uv_e)) return -1;
            s0 = uv_e[d]; s1 = lo; constant = uv_e[o];
            if (flag == 3 && e_at_b) {
                if (!invert(cm, uv_m)) return -1;
                if (uv_m[d] > uv_e[d]) s1 = hi;
            }
        }
    } else if (s_at_b) {
        // From here on neither end is at the low pole, so a single inversion of the other end is
        // enough.
        if (e_at_b) return -1;
        if (!invert(c1, uv_e)) return -1;
        s0 = hi; s1 = uv_e[d]; constant = uv_e[o];
    } else if (e_at_b) {
        if (!invert(c0, uv_e)) return -1;
        s0 = uv_e[d]; s1 = hi; constant = uv_e[o];
    } else {
        return -1;
    }
    // Check 11 points along the line against the edge curve.
    const double step = (s1 - s0) / 10;
    double prev_param = 0;
    int decreasing = 0;
    for (int i = 0; i <= 10; i++) {
        double s = s0 + i * step;
        // The first and last checks move inwards by a fifth of a step, because at a pole each
        // value of the constant gives the same point and the test would show nothing. For a line
        // from 0 to 10 the points are 0.2, 1, 2 up to 9 and 9.8.
        if (i == 0) s = s0 + 0.2 * step;
        if (i == 10) s = s1 - 0.2 * step;
        double uv[2];
        uv[d] = s;
        uv[o] = constant;
        double sp[3], param = 0;
        if (eval_gco_surface_points(entries, surface_id, 1, uv, sp) != 0) return -1;
        if (!surface_point_on_curve(entries, curve_id, sp, tol, &param)) return -1;
        if (i > 0 && param < prev_param) decreasing++;
        prev_param = param;
    }
    // Eleven points give ten comparisons, so 10 means that the edge parameter fell at each step.
    // On a closed curve start and end coincide and the tests above cannot tell the direction; the
    // falling parameters show that the line runs against the edge, so its ends are exchanged.
    if (decreasing == 10) {
        int closed = 0;
        double range[2];
        if (get_curve_closed_condition(&entries[curve_id], &closed, range) == 0 && closed == 1) {
            const double s = s0;
            s0 = s1;
            s1 = s;
        }
    }
    double a[2], b[2];
    a[d] = s0; a[o] = constant;
    b[d] = s1; b[o] = constant;
    if (!create_uv_line_pcurve(a[0], a[1], b[0], b[1], out)) return -1;
    // The end points come from the edge curve itself, not from the surface at the ends of the uv
    // line.
    for (int k = 0; k < 3; k++) {
        ends[k] = c0[k];
        ends[3 + k] = c1[k];
    }
    if (direction < 1) {
        reverse_pcurve(out);
        swap_ends(ends);
    }
    return 0;
}

// Whether the sample's 3-D point is within tol of the surface point, or the surface point
// within tol of the edge curve.
static bool sample_passes(gco_data* entries, int curve_id, const double* pt, const double* sp, double tol)
{
    double d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (pt[k] - sp[k]) * (pt[k] - sp[k]);
    // The plain distance is tried first because it needs no inversion. The second test accepts a
    // surface point that has slid along the edge away from its sample.
    if (d2 <= tol * tol) return true;
    double param = 0;
    return surface_point_on_curve(entries, curve_id, sp, tol, &param);
}

// Shared body of the two constant-coordinate checks: c the constant coordinate (0 u, 1 v).
static int const_line_check(gco_data* entries, int surface_id, int curve_id, const double* points,
                            const double* uv, int n, double tol, int c, pcurve** out)
{
    *out = nullptr;
    if (n < 2) return -1;
    const int last = n - 1;
    // The negated form also rejects a NaN. The two end samples must agree within 1e-5, while the
    // samples between may stray by 0.01, since the 3-D test below judges them.
    if (!(std::fabs(uv[c] - uv[2 * last + c]) < ISO_COORD_TOL)) return -1;
    for (int i = 0; i < n; i++)
        if (!(std::fabs(uv[2 * i + c] - uv[c]) <= 0.01)) return -1;
    int tested = last;
    // A constant v line runs in u and may end on a collapsed u side, where v has no meaning. The
    // last sample is then left out of the 3-D test.
    if (c == 1) {
        int uflag = 0, vflag = 0;
        double box[4];
        get_gco_surface_degeneracy(entries, surface_id, &uflag, &vflag, box);
        const double ul = uv[2 * last];
        if ((start_side_collapsed(uflag) && std::fabs(ul - box[0]) < 1e-4) ||
            (end_side_collapsed(uflag) && std::fabs(ul - box[2]) < 1e-4))
            tested = last - 1;
    }
    for (int i = 1; i <= tested; i++) {
        double q[2] = {uv[2 * i], uv[2 * i + 1]};
        // The surface is evaluated on the line and not at the sample. Sample 0 needs no test
        // because it supplies the constant.
        q[c] = uv[c];
        double sp[3];
        if (eval_gco_surface_points(entries, surface_id, 1, q, sp) != 0) return -1;
        if (!sample_passes(entries, curve_id, points + 3 * i, sp, tol)) return -1;
    }
    double e[2] = {uv[2 * last], uv[2 * last + 1]};
    // The constant is forced onto the end too, so the line is exactly iso: v of 1.0 and 1.000004
    // both become 1.0.
    e[c] = uv[c];
    return create_uv_line_pcurve(uv[0], uv[1], e[0], e[1], out) ? 0 : -1;
}

int const_v_line_check(gco_data* entries, int surface_id, int curve_id, const double* points,
                       const double* uv, int n, double tol, pcurve** out)
{
    return const_line_check(entries, surface_id, curve_id, points, uv, n, tol, 1, out);
}

int const_u_line_check(gco_data* entries, int surface_id, int curve_id, const double* points,
                       const double* uv, int n, double tol, pcurve** out)
{
    return const_line_check(entries, surface_id, curve_id, points, uv, n, tol, 0, out);
}

int iso_line_check(gco_data* entries, int surface_id, const double* points, const double* uv, int n,
                   int direction, double value, double tol, pcurve** out, double* deviation)
{
    *out = nullptr;
    if (n < 2) return -1;
    const int c = direction == 1 ? 0 : 1;
    // Only interior samples are compared with value. An end sample may be far off in this
    // coordinate, as happens at a pole, and is moved onto the line below.
    for (int i = 1; i < n - 1; i++)
        if (!(std::fabs(uv[2 * i + c] - value) <= 0.1)) return -1;
    std::vector<double> moved(uv, uv + 2 * n), sp(3 * n);
    for (int i = 0; i < n; i++) moved[2 * i + c] = value;
    if (eval_gco_surface_points(entries, surface_id, n, moved.data(), sp.data()) != 0) return -1;
    double worst = 0;
    for (int i = 1; i < n; i++) {
        const double* pt = points + 3 * i;
        double dist = std::sqrt((pt[0] - sp[3 * i]) * (pt[0] - sp[3 * i]) + (pt[1] - sp[3 * i + 1]) * (pt[1] - sp[3 * i + 1]) +
                                (pt[2] - sp[3 * i + 2]) * (pt[2] - sp[3 * i + 2]));
        if (dist > tol) {
            double foot[3], t = 0;
            // The sample may lie between two surface points, so its distance to the line through
            // the previous and the current one is tried before giving up. That smaller distance is
            // then the one that counts for worst.
            project_point_to_line(&sp[3 * (i - 1)], &sp[3 * i], pt, 3, foot, &t, &dist);
            if (dist > tol) return -1;
        }
        if (dist > worst) worst = dist;
    }
    *deviation = worst;
    const int l = n - 1;
    return create_uv_line_pcurve(moved[0], moved[1], moved[2 * l], moved[2 * l + 1], out) ? 0 : -1;
}

int iso_line_edge_uv_curve(gco_data* entries, int surface_id, int curve_id, const double* points,
                           const double* uv, int n, double tol, pcurve** out)
{
    *out = nullptr;
    if (n < 2) return -1;
    const int N = n - 1;
    // Only the first and last samples are compared here; the checks called below look at those
    // between.
    const double du_ends = std::fabs(uv[0] - uv[2 * N]), dv_ends = std::fabs(uv[1] - uv[2 * N + 1]);
    if (du_ends < ISO_COORD_TOL) {
        bool failed = false;
        // Both coordinates agree at the ends, so the one that agrees better is tried first and u
        // is the second choice.
        if (dv_ends < du_ends) {
            if (const_v_line_check(entries, surface_id, curve_id, points, uv, n, tol, out) == 0) return 0;
            failed = true;
        }
        if (const_u_line_check(entries, surface_id, curve_id, points, uv, n, tol, out) == 0) return 0;
        // v has already been tried and failed. Otherwise the code goes on to the v tests below.
        if (failed) return -1;
    } else {
        double value = 0;
        bool has = false;
        // The ends differ in u, but one end pair may still share it. For u samples 3, 3, 3, 7 the
        // value is 3 and the last sample is taken as the stray one.
        if (std::fabs(uv[0] - uv[2]) < ISO_COORD_TOL) { value = uv[2]; has = true; }
        else if (std::fabs(uv[2 * (N - 1)] - uv[2 * N]) < ISO_COORD_TOL) { value = uv[2 * (N - 1)]; has = true; }
        if (has) {
            double dev_u = 0;
            if (iso_line_check(entries, surface_id, points, uv, n, 1, value, tol, out, &dev_u) == 0) {
                if (dv_ends < du_ends) {
                    pcurve* vline = nullptr;
                    double dev_v = 0;
                    if (iso_line_check(entries, surface_id, points, uv, n, 2, uv[1], tol, &vline, &dev_v) == 0) {
                        // Both lines fit, so the one with the smaller deviation is kept and the
                        // other released. The caller receives exactly one curve.
                        if (dev_v < dev_u) {
                            release_pcurve(out);
                            *out = vline;
                        } else {
                            release_pcurve(&vline);
                        }
                    }
                }
                return 0;
            }
        }
    }
    if (dv_ends < ISO_COORD_TOL) return const_v_line_check(entries, surface_id, curve_id, points, uv, n, tol, out);
    double value;
    // The same search for a shared value in v, at the first pair and then at the last.
    if (std::fabs(uv[1] - uv[3]) < ISO_COORD_TOL) value = uv[3];
    else if (std::fabs(uv[2 * (N - 1) + 1] - uv[2 * N + 1]) < ISO_COORD_TOL) value = uv[2 * (N - 1) + 1];
    else return -1;
    double dev = 0;
    return iso_line_check(entries, surface_id, points, uv, n, 2, value, tol, out, &dev);
}
