// Point inversion on conics, strings and pcurves (the latter by the pcurve projection). The arc is solved from the point's angle in the
// arc's plane with a slack around the range that grows with the sweep; the other conics are
// bracketed between two of nine samples whose tangent projections change sign and refined by
// regula falsi on the Newton offsets of the bracket's ends.
#include "geom/eval/inversion/curve_inversion.h"

#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "model/curve_records.h"
#include "model/gco_block.h"

#include <cmath>

namespace {

// Default tolerance of the conic iteration (relative to the major half axis for the bracket).
const double CONIC_ITER_EPS = 1e-6;
// Centre tolerance of the arc: a point this close to the axis takes the start angle.
const double ARC_CENTRE_TOL = 1e-6;
const double ARC_RANGE_TOL = 1e-6;
const int CONIC_ITER_PASSES = 50;
const int CONIC_SAMPLES = 9;
// Tolerance of the pcurve projection behind the fixed-tolerance entry points.
const double PCURVE_INVERSION_TOL = 1e-6;
// Largest squared distance that still counts as "nothing found" for strings.
const double STRING_NONE = 1e10;

// Model point of the conic-plane point (x, y, z): orient x (x, y, z), columns convention.
void conic_to_model(const conic* c, double x, double y, double z, double* out)
{
    for (int i = 0; i < 3; i++)
        out[i] = c->orient[i][0] * x + c->orient[i][1] * y + c->orient[i][2] * z;
}

bool arc_param_on(double t, double s, double e, double d)
{
    return s <= t + d && e >= t - d;
}

// Shared body of both conic iterations; tol_variant selects the differences of the
// tolerance-driven entry point.
int conic_iteration(const conic* c, const double* p, double eps, bool tol_variant,
                    double* foot, double* param, double* dist)
{
    const double r = c->hmajor;
    const double s = c->start_angle, e = c->end_angle;
    double a0 = s, b0 = e;
    if (c->form == 'h' && !tol_variant) {
        if (s > -PI / 2 && s < PI / 2 && e > -PI / 2 && e < PI / 2) {
            const double w = .05 * (e - s);
            a0 = (s - w > -PI / 2) ? s - w / 2 : (s - PI / 2) / 2;
            b0 = (e + w < PI / 2) ? e + w / 2 : (e + PI / 2) / 2;
        }
    } else {
        // Ellipses and parabolas (and hyperbolas of the tolerance variant) widen the range a
        // little at both ends unless it is already a full turn.
        const double w = (c->form == 'h' ? .001 : .05) * (e - s);
        if (s + 6.28 > e + w) {
            a0 = s - w / 2;
            b0 = e + w / 2;
        }
    }

    double params[CONIC_SAMPLES], cd[6 * CONIC_SAMPLES], proj[CONIC_SAMPLES];
    for (int k = 0; k < CONIC_SAMPLES; k++)
        params[k] = a0 + k * (b0 - a0) / (CONIC_SAMPLES - 1);
    if (eval_conic_points_derivs(c, CONIC_SAMPLES, params, 0, cd) != 0)
        return -1;
    for (int k = 0; k < CONIC_SAMPLES; k++) {
        const double* ck = cd + 6 * k;
        const double d[3] = {p[0] - ck[0], p[1] - ck[1], p[2] - ck[2]};
        proj[k] = dot3(d, ck + 3);
    }

    // The span whose chord lies nearest among those where the projection changes sign (or
    // vanishes), plus the end spans when the foot may lie beyond an end.
    double best = 1e9;
    int span = -1;
    auto try_span = [&](int k) {
        double g[3], f, h;
        project_point_to_segment(cd + 6 * (k - 1), cd + 6 * k, p, 3, g, &f, &h);
        if (h < best) {
            best = h;
            span = k;
        }
    };
    const double er = eps * r;
    if (proj[0] < er)
        try_span(1);
    for (int k = 1; k < CONIC_SAMPLES; k++)
        if (proj[k - 1] * proj[k] < 0 || std::fabs(proj[k]) < er)
            try_span(k);
    if (proj[CONIC_SAMPLES - 1] > -er)
        try_span(CONIC_SAMPLES - 1);
    if (span < 0)
        return -1;

    const int k = span;
    double lo = params[k - 1], hi = params[k];
    double da = proj[k - 1], db = proj[k];
    double ea = da / dot3(cd + 6 * (k - 1) + 3, cd + 6 * (k - 1) + 3);
    double eb = db / dot3(cd + 6 * k + 3, cd + 6 * k + 3);
    double prev[3] = {cd[6 * (k - 1)], cd[6 * (k - 1) + 1], cd[6 * (k - 1) + 2]};

    auto secant = [](double ea_, double eb_) {
        // Equal offsets give no secant; the middle of the bracket is the safe choice.
        if (ea_ == eb_)
            return .5;
        return ea_ / (ea_ - eb_);
    };
    double f = secant(ea, eb);
    f = std::fmin(std::fmax(f, .05), .95);
    double u = lo + f * (hi - lo);

    for (int pass = 0; pass < CONIC_ITER_PASSES; pass++) {
        double ce[6];
        if (eval_conic_points_derivs(c, 1, &u, 0, ce) != 0)
            return -1;
        if (dist3(ce, prev) < .01 * eps) {
            foot[0] = ce[0];
            foot[1] = ce[1];
            foot[2] = ce[2];
            *param = u;
            *dist = dist3(p, ce);
            return 0;
        }
        const double d[3] = {p[0] - ce[0], p[1] - ce[1], p[2] - ce[2]};
        const double pe = dot3(d, ce + 3), g = dot3(ce + 3, ce + 3);
        prev[0] = ce[0];
        prev[1] = ce[1];
        prev[2] = ce[2];
        const bool move_upper = tol_variant ? (da * pe < 0) : (da <= 0 || da * pe < 0);
        if (move_upper) {
            hi = u;
            db = pe;
            eb = pe / g;
        } else {
            lo = u;
            da = pe;
            ea = pe / g;
        }
        if ((std::fabs(da) < eps && std::fabs(db) < eps) ||
            (std::fabs(hi - lo) < eps && std::fabs(ea - eb) < eps)) {
            u = (lo + hi) / 2;
        } else {
            f = secant(ea, eb);
            if (c->form == 'h' && pass < 10)
                f = std::fmin(std::fmax(f, .05), .95);
            u = lo + f * (hi - lo);
        }
        if (!tol_variant && c->form == 'e' && (u < s - 3.14 || u > e + 3.14)) {
            if (std::fabs(e - s - TWO_PI) < 1e-5) {
                // A full ellipse steps a quarter turn outside the bracket.
                if (da < 0)
                    u = lo - PI / 2;
                else if (db < 0)
                    u = hi + PI / 2;
            } else {
                // An elliptic arc is solved again on the full turn centred on its range.
                conic full = *c;
                const double m = (s + e) / 2;
                full.start_angle = m - PI;
                full.end_angle = m + PI;
                return conic_iteration(&full, p, eps, tol_variant, foot, param, dist);
            }
        }
    }
    return -1;
}

int string_scan(const string* s, const double* p, double* foot, double* param, double* dist)
{
    double best = STRING_NONE, prev_t = -1.0;
    int k = 0;
    const bool one_section = s->nsections == 1;
    int nseg_total = 0;
    if (s->sections)
        for (int i = 0; i < s->nsections; i++)
            if (s->sections[i].npoints > 1)
                nseg_total += s->sections[i].npoints - 1;
    for (int i = 0; s->sections && i < s->nsections; i++) {
        const string_section& sec = s->sections[i];
        for (int j = 0; j + 1 < sec.npoints; j++) {
            const double* a = sec.points[j];
            const double* b = sec.points[j + 1];
            double g[3], t, h;
            project_point_to_line(a, b, p, 3, g, &t, &h);
            const bool first = k == 0, last = k == nseg_total - 1;
            bool take = false, at_joint = false;
            if (t >= 0 && t <= 1)
                take = true;
            else if (one_section && ((first && t < 0) || (last && t > 1)))
                take = true;
            else if (t <= 0 && prev_t > 0)
                at_joint = true;
            if (at_joint) {
                // Outside a joint the nearest curve point is the joint itself, not the foot
                // on the extended segment line.
                const double hj = dist3(p, a);
                if (hj < best) {
                    best = hj;
                    *param = k;
                    foot[0] = a[0];
                    foot[1] = a[1];
                    foot[2] = a[2];
                    *dist = hj;
                }
            } else if (take && h < best) {
                best = h;
                *param = k + t;
                foot[0] = g[0];
                foot[1] = g[1];
                foot[2] = g[2];
                *dist = h;
            }
            prev_t = t;
            k++;
        }
    }
    return best < 9e9 ? 0 : -1;
}

} // namespace

int invert_point_on_arc(const conic* c, const double* p, double* foot, double* param,
                        double* dist)
{
    const double r = c->hmajor, s = c->start_angle, e = c->end_angle;
    const double col0[3] = {c->orient[0][0], c->orient[1][0], c->orient[2][0]};
    const double col1[3] = {c->orient[0][1], c->orient[1][1], c->orient[2][1]};
    const double dx = dot3(p, col0) - c->vertex.x, dy = dot3(p, col1) - c->vertex.y;
    const double q = dx * dx + dy * dy;

    double ctol = ARC_CENTRE_TOL;
    if (r > 0 && .01 * r < ctol)
        ctol = .01 * r;
    double a = (std::fabs(dx) < ctol && std::fabs(dy) < ctol) ? s : std::atan2(dy, dx);
    const double n = std::trunc(s / TWO_PI);
    double t = a - c->theta + TWO_PI * n;

    double d = ARC_RANGE_TOL;
    if (std::fabs(q - r * r) < .1 * r * r) {
        const double w = e - s;
        if (w < PI / 2)
            d = .1 * PI;
        else if (w < PI)
            d = .2 * w;
        else if (w < 1.5 * PI)
            d = .1 * w;
        else if (w < 1.95 * PI)
            d = .025 * w;
    }

    if (!arc_param_on(t, s, e, d)) {
        bool found = false;
        for (int i = 1; i <= 5 && !found; i++) {
            if (arc_param_on(t + TWO_PI * i, s, e, d)) {
                t += TWO_PI * i;
                found = true;
            } else if (arc_param_on(t - TWO_PI * i, s, e, d)) {
                t -= TWO_PI * i;
                found = true;
            }
        }
        for (int i = 0; i <= 5 && !found; i++) {
            // The far side of the centre: the foot lies opposite the point's direction.
            if (arc_param_on(t + TWO_PI * i + PI, s, e, d)) {
                t += TWO_PI * i + PI;
                a += PI;
                found = true;
            } else if (arc_param_on(t - TWO_PI * i - PI, s, e, d)) {
                t -= TWO_PI * i + PI;
                a += PI;
                found = true;
            }
        }
        if (!found) {
            if (std::fabs(q - r * r) >= .01 * r * r)
                return -1;
            if (t < 0)
                t += TWO_PI;
        }
    }
    conic_to_model(c, c->vertex.x + r * std::cos(a), c->vertex.y + r * std::sin(a), c->vertex.z,
                   foot);
    *param = t;
    *dist = dist3(p, foot);
    return 0;
}

int invert_point_on_conic_iter(const conic* c, const double* p, double* foot, double* param,
                               double* dist)
{
    if (c->form == 'a')
        return invert_point_on_arc(c, p, foot, param, dist);
    return conic_iteration(c, p, CONIC_ITER_EPS, false, foot, param, dist);
}

int invert_point_on_conic_iter_tol(const conic* c, const double* p, double tol, double* foot,
                                   double* param, double* dist)
{
    if (c->form == 'a')
        return invert_point_on_arc(c, p, foot, param, dist);
    return conic_iteration(c, p, tol, true, foot, param, dist);
}

int invert_point_on_conic(const conic* c, const double* p, double* foot, double* param,
                          double* dist)
{
    switch (c->form) {
    case 'a': return invert_point_on_arc(c, p, foot, param, dist);
    case 'e':
    case 'h':
    case 'p': return invert_point_on_conic_iter(c, p, foot, param, dist);
    default: return -1;
    }
}

int invert_point_on_string(const string* s, const double* p, double* foot, double* param,
                           double* dist)
{
    return string_scan(s, p, foot, param, dist);
}

int invert_point_on_string2(const string* s, const double* p, double* foot, double* param,
                            double* dist)
{
    return string_scan(s, p, foot, param, dist);
}

int invert_point_on_pcurve(pcurve* c, const double* p, double* foot, double* param,
                           double* dist)
{
    return project_point_to_pcurve_in_range(c, p, PCURVE_INVERSION_TOL, foot, param, dist);
}

int invert_point_on_curve_tol(void* curve, int type, const double* p, double tol,
                              double* foot, double* param, double* dist)
{
    if (!curve)
        return -1;
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        switch (c->form) {
        case 'a': return invert_point_on_arc(c, p, foot, param, dist);
        case 'e':
        case 'h':
        case 'p': return invert_point_on_conic_iter_tol(c, p, tol, foot, param, dist);
        default: return -1;
        }
    }
    if (type == GCO_STRING)
        return invert_point_on_string((const string*)curve, p, foot, param, dist);
    if (type == GCO_PCURVE)
        return project_point_to_pcurve((pcurve*)curve, p, tol, foot, param, dist);
    return -1;
}

int invert_point_on_gco_curve(gco_data* entries, int gco_id, const double* p, double* foot,
                              double* param, double* dist)
{
    const gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    switch (e.header->type) {
    case GCO_CONIC: return invert_point_on_conic((const conic*)e.data, p, foot, param, dist);
    case GCO_STRING: return invert_point_on_string2((const string*)e.data, p, foot, param, dist);
    case GCO_PCURVE: return invert_point_on_pcurve((pcurve*)e.data, p, foot, param, dist);
    default: return -1;
    }
}

int invert_point_on_generator_curve(generator* g, const double* p, double* foot, double* param,
                                    double* dist)
{
    if (!g || !g->curve)
        return -1;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: return invert_point_on_conic((const conic*)g->curve, p, foot, param, dist);
    case GCO_STRING:
        return invert_point_on_string2((const string*)g->curve, p, foot, param, dist);
    case GCO_PCURVE: return invert_point_on_pcurve((pcurve*)g->curve, p, foot, param, dist);
    default: return -1;
    }
}
