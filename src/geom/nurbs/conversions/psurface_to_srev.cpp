// Surfaces of revolution recognised from the iso curves of a psurface.
#include "geom/nurbs/conversions/psurface_to_srev.h"

#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/nurbs/base/curve_recognition.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Normalised inset of the first iso curves from the range ends, and its floor next to a
// collapsed side.
const double MIN_INSET = 1e-5;
// A collapsed side's first control leg shorter than this gives no larger inset.
const double MIN_INSET_LEG = 1e-6;
// Sweeps of the iso arcs must agree within this (radians).
const double SWEEP_TOL = 1e-6;
// Knot spans shorter than this fraction of the range (per sample) are not sampled.
const double SPAN_FRACTION = 1e-7;
// A line generator whose direction has a smaller cosine with the axis is perpendicular to it.
const double PERPENDICULAR_COSINE = 0.001;
// A generator's weights within this of 1 make it non-rational.
const double UNIT_WEIGHT_TOL = 1e-8;
// Joints of a free-form generator are smoothed within this fraction of the tolerance.
const double JOINT_TOL_FRACTION = 0.1;

// An iso curve and what it was recognised as.
struct iso_class {
    pcurve* curve = nullptr;
    conic* arc = nullptr;
    string* line = nullptr;
    bool line_flag = false;
    ~iso_class() { clear(); }
    void clear()
    {
        if (curve)
            free_pcurve(&curve);
        if (arc)
            free_conic(&arc);
        if (line)
            free_string(&line);
        line_flag = false;
    }
    // Extracts and classifies; false when the iso curve cannot be had.
    bool take(const psurface* s, int direction, double parameter, int flag, double tol)
    {
        clear();
        if (get_psurface_iso_curve(s, direction, parameter, flag, &curve) != 0 || !curve)
            return false;
        line_flag = convert_pcurve_to_line(curve, tol, &line) == 0;
        if (convert_pcurve_to_arc(curve, tol, &arc) != 0)
            arc = nullptr;
        return true;
    }
};

struct arc_frame {
    double centre[3], x[3], y[3], normal[3], sweep;
};

void frame_of(const conic* arc, arc_frame& f)
{
    const double v[3] = {arc->vertex.x, arc->vertex.y, arc->vertex.z};
    for (int i = 0; i < 3; i++) {
        f.centre[i] = arc->orient[i][0] * v[0] + arc->orient[i][1] * v[1] + arc->orient[i][2] * v[2];
        f.x[i] = arc->orient[i][0];
        f.y[i] = arc->orient[i][1];
        f.normal[i] = arc->orient[i][2];
    }
    f.sweep = arc->end_angle - arc->start_angle;
}

// Tries the revolution whose circles run along `around` (1: iso curves at fixed u are arcs,
// the surface turns in v; 2: the other way). first is that iso curve, other the first iso
// curve of the other direction. 0 with the srevolution, -1 when not this case.
int try_revolution(psurface* s, int around, iso_class& first, iso_class& other, int uflags, int vflags,
                   double* box, const double* end_insets, double tol, srevolution** out)
{
    if (!first.arc)
        return -1;
    arc_frame f;
    frame_of(first.arc, f);
    if ((uflags || vflags) && check_psurface_poles_on_axis(s, tol, uflags, vflags, f.centre, f.normal,
                                                           box) != 0)
        return -1;
    // Sample across the direction the arcs do not run in.
    const bool across_u = around == 1;
    const int p = across_u ? s->degree_u : s->degree_v;
    const int nk = across_u ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
    const double* k = across_u ? s->uknots : s->vknots;
    const double range = k[nk - 1] - k[0];
    const double end_inset = across_u ? end_insets[0] : end_insets[1];
    double xy[3];
    for (int c = 0; c < 3; c++)
        xy[c] = f.x[c] + f.y[c];
    for (int i = 1; i < nk; i++) {
        const double len = k[i] - k[i - 1];
        if (len <= (p + 2) * SPAN_FRACTION * range)
            continue;
        const bool last = k[i] > k[nk - 1] - SPAN_FRACTION * range;
        for (int j = 1; j <= p + 2; j++) {
            double t = k[i - 1] + j * len / (p + 2);
            if (last && j == p + 2)
                t -= end_inset * range;
            iso_class sample;
            if (!sample.take(s, across_u ? 1 : 2, t, 0, tol) || !sample.arc)
                return -1;
            arc_frame g;
            frame_of(sample.arc, g);
            double d[3];
            for (int c = 0; c < 3; c++)
                d[c] = g.centre[c] - f.centre[c];
            if (std::fabs(dot3(d, xy)) > tol || std::fabs(dot3(f.normal, g.normal) - 1.0) > tol
                || std::fabs(f.sweep - g.sweep) > SWEEP_TOL)
                return -1;
        }
    }
    // The generator: the iso curve of the other direction at 0, reclassified against `other`.
    iso_class gen;
    if (!gen.take(s, across_u ? 2 : 1, 0.0, 1, tol))
        return -1;
    int type = GCO_PCURVE;
    void* curve = gen.curve;
    if (other.line_flag && gen.line_flag && gen.line) {
        type = GCO_STRING;
        curve = gen.line;
    } else if (other.arc && gen.arc) {
        type = GCO_CONIC;
        curve = gen.arc;
    } else if (other.line_flag && other.line) {
        type = GCO_STRING;
        curve = other.line;
    } else if (other.arc) {
        type = GCO_CONIC;
        curve = other.arc;
    }
    if (type == GCO_STRING) {
        double pts[6], dir[3];
        if (get_string_line((const string*)curve, pts, dir) != 0 || std::fabs(dot3(f.normal, dir)) < PERPENDICULAR_COSINE)
            return -1;
    }
    if (type == GCO_PCURVE) {
        pcurve* c = (pcurve*)curve;
        reparameterise_pcurve_at_joints(c, JOINT_TOL_FRACTION * tol);
        if (c->rational > 0) {
            bool unit = true;
            for (int i = 0; i < c->npoints; i++)
                unit = unit && std::fabs(c->points[i][3] - 1.0) <= UNIT_WEIGHT_TOL;
            if (unit)
                c->rational = 0;
        }
    }
    if (!across_u) {
        // Turning in u: the generator runs against the direction of v.
        if (type == GCO_PCURVE) {
            pcurve* c = (pcurve*)curve;
            reverse_pcurve(&c);
        } else if (type == GCO_STRING) {
            string* c = (string*)curve;
            reverse_string_points(&c);
        } else {
            conic* c = (conic*)curve;
            reverse_conic(&c);
        }
    }
    string* axis = create_string(STRING_OP_POINTS, 2, f.centre[0], f.centre[1], f.centre[2], f.centre[0] + f.normal[0],
                                 f.centre[1] + f.normal[1], f.centre[2] + f.normal[2], STRING_OP_END);
    generator* g = create_generator(GENERATOR_COPY, type, &curve);
    srevolution* r = (axis && g) ? create_srevolution(SREVOLUTION_CURVES, 0.0, f.sweep, &axis, &g) : nullptr;
    if (axis)
        free_string(&axis);
    if (g)
        free_generator(&g);
    if (!r)
        return -1;
    *out = r;
    return 0;
}

double leg(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double inset_for(double d, int degree, double tol)
{
    return d > MIN_INSET_LEG ? std::max(2.0 * tol / (d * degree), MIN_INSET) : MIN_INSET;
}

} // namespace

int convert_psurface_to_srev(const psurface* input, srevolution** out, double tol)
{
    if (!out || check_psurface_record(input) != 0)
        return -1;
    // A private copy with explicit knots: the tests cache and extract on it, not on the input.
    psurface* src = const_cast<psurface*>(input);
    psurface* s = copy_psurface(&src);
    if (!s)
        return -1;
    int result = -1;
    if (s->form == 'n' || fill_psurface_uniform_knots(s) == 0) {
        int uflags = 0, vflags = 0;
        double box[4];
        get_psurface_degeneracy_tol(s, tol, &uflags, &vflags, box);
        const int nr = s->nrows, nc = s->ncols;
        double u_start = MIN_INSET, u_end = MIN_INSET, v_start = MIN_INSET, v_end = MIN_INSET;
        if (uflags & 1)
            u_start = inset_for(leg(s->rows[0][0], s->rows[0][1]), s->degree_u, tol);
        if (uflags & 2)
            u_end = inset_for(leg(s->rows[0][nc - 1], s->rows[0][nc - 2]), s->degree_u, tol);
        if (vflags & 1)
            v_start = inset_for(leg(s->rows[0][0], s->rows[1][0]), s->degree_v, tol);
        if (vflags & 2)
            v_end = inset_for(leg(s->rows[nr - 1][0], s->rows[nr - 2][0]), s->degree_v, tol);
        const double end_insets[2] = {u_end, v_end};
        iso_class i1, i2;
        if (i1.take(s, 1, u_start, 1, tol) && i2.take(s, 2, v_start, 1, tol)) {
            result = try_revolution(s, 1, i1, i2, uflags, vflags, box, end_insets, tol, out);
            if (result != 0)
                result = try_revolution(s, 2, i2, i1, uflags, vflags, box, end_insets, tol, out);
        }
    }
    free_psurface(&s);
    return result;
}
