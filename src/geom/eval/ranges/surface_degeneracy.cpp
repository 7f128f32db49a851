// Degenerate sides by surface type: B-spline sides whose poles coincide, surface-of-revolution
// generator ends on the axis (and their distance from it), ruled surfaces with point-like curves or rulings, the cone apex,
// the sphere's poles and a torus whose tube reaches its axis.
#include "geom/eval/ranges/surface_degeneracy.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/surface_eval_internal.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// Default tolerances of the types.
const double PSURF_DEGEN_TOL = 1e-6;
const double SREV_DEGEN_TOL = 1e-5;
const double RSURF_DEGEN_TOL = 0.001;
// Relative, unlike the lengths above: it is multiplied by the major radius before use.
const double TORUS_DEGEN_FACTOR = 1e-6;
// A whole direction collapsed within this multiple of the tolerance is not degenerate.
const double WHOLE_DIRECTION_FACTOR = 5.0;
// Apex parameters smaller than this are taken as exactly 0.
const double APEX_AT_ORIGIN = 1e-11;

// The order is low u, low v, high u, high v, so box and box + 2 can each be read as a (u, v) pair.
void set_box(double* box, double u0, double v0, double u1, double v1)
{
    box[0] = u0;
    box[1] = v0;
    box[2] = u1;
    box[3] = v1;
}

// Compares coordinate by coordinate and accepts equality, so two points that pass may still be up
// to t times the square root of 3 apart. A fourth pole value is not looked at.
bool within(const double* a, const double* b, double t)
{
    return std::fabs(a[0] - b[0]) <= t && std::fabs(a[1] - b[1]) <= t && std::fabs(a[2] - b[2]) <= t;
}


// Returns -1 for a missing curve or a type without a length routine. The low byte of curve_type
// alone selects the routine.
int curve_length(const generator* g, double* length)
{
    if (!g || !g->curve)
        return -1;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: return calc_conic_length((const conic*)g->curve, length);
    case GCO_STRING: get_string_length((const string*)g->curve, length); return 0;
    case GCO_PCURVE: return get_pcurve_length((pcurve*)g->curve, length);
    default: return -1;
    }
}

// The fallback of 1.0 makes a curve whose length cannot be found count as not point-like under
// tolerances up to 1.
double length_or_one(const generator* g)
{
    double l;
    return curve_length(g, &l) == 0 ? l : 1.0;
}

} // namespace

// Cache slot for the psurface result. A value above 0 holds 4 * vflags + uflags + 1, so 1 to 16
// are results and 0 means nothing is stored yet.
short& psurface_degen_code(psurface* s)
{
    return s->work_flags[0];
}

// The first call on a record decides the flags and stores them; later calls return the stored
// flags whatever t they pass. Code that changes the poles has to reset the slot to get a new test.
// The box is read afresh on each call.
void get_psurface_degeneracy_tol(psurface* s, double t, int* uflags, int* vflags, double* box)
{
    get_psurface_param_range(s, box);
    short& code = psurface_degen_code(s);
    // Decoding example: code 12 gives vflags 11 / 4 = 2 and uflags 12 - 8 - 1 = 3.
    if (code > 0) {
        *vflags = (code - 1) / 4;
        *uflags = code - 4 * *vflags - 1;
        return;
    }
    const int nr = s->nrows, nc = s->ncols;
    auto pole = [s](int r, int c) -> const double* { return s->rows[r][c]; };
    bool u_start = true, u_end = true, v_start = true, v_end = true;
    // Columns run in u, so the u sides are the first and last columns, each compared with its own
    // pole in row 0.
    for (int r = 0; r < nr; r++) {
        u_start = u_start && within(pole(r, 0), pole(0, 0), t);
        u_end = u_end && within(pole(r, nc - 1), pole(0, nc - 1), t);
    }
    for (int c = 0; c < nc; c++) {
        v_start = v_start && within(pole(0, c), pole(0, 0), t);
        v_end = v_end && within(pole(nr - 1, c), pole(nr - 1, 0), t);
    }
    const double whole = WHOLE_DIRECTION_FACTOR * t;
    // If the remaining columns are also within the wider tolerance, the net is thin all along u
    // and has no distinct degenerate end, so both flags are dropped. Columns already found
    // collapsed are skipped; with two columns, both collapsed, the loop is empty and the flags are
    // cleared too.
    if (u_start || u_end) {
        bool all_collapsed = true;
        for (int c = u_start ? 1 : 0; c < (u_end ? nc - 1 : nc) && all_collapsed; c++)
            for (int r = 0; r < nr && all_collapsed; r++)
                all_collapsed = within(pole(r, c), pole(0, c), whole);
        if (all_collapsed)
            u_start = u_end = false;
    }
    // The same test for v, with each row compared with its pole in column 0.
    if (v_start || v_end) {
        bool all_collapsed = true;
        for (int r = v_start ? 1 : 0; r < (v_end ? nr - 1 : nr) && all_collapsed; r++)
            for (int c = 0; c < nc && all_collapsed; c++)
                all_collapsed = within(pole(r, c), pole(r, 0), whole);
        if (all_collapsed)
            v_start = v_end = false;
    }
    *uflags = (u_start ? 1 : 0) + (u_end ? 2 : 0);
    *vflags = (v_start ? 1 : 0) + (v_end ? 2 : 0);
    code = (short)(4 * *vflags + *uflags + 1);
}

void get_psurface_degeneracy(psurface* s, int* uflags, int* vflags, double* box)
{
    get_psurface_degeneracy_tol(s, PSURF_DEGEN_TOL, uflags, vflags, box);
}

// Tests the surface points at the two opposite corners of the box; k + 1 gives flag 1 for the low
// u end and 2 for the high one. A failed evaluation or an unusable axis leaves the flag clear.
void get_srevolution_degeneracy(const srevolution* s, int* uflags, int* vflags, double* box)
{
    get_srevolution_param_range(s, box);
    *uflags = *vflags = 0;
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    for (int k = 0; k < 2; k++) {
        double p[3], d;
        if (eval_srevolution_points(s, 1, corners + 2 * k, p) == 0
            && get_srevolution_axis_distance(s, p, &d) == 0 && d < SREV_DEGEN_TOL)
            *uflags += k + 1;
    }
}

// Takes the end points from the generator itself instead of from the surface, both in one call,
// and compares their axis distances with t.
void get_srevolution_degeneracy_tol(const srevolution* s, double t, int* uflags, int* vflags,
                                    double* box)
{
    get_srevolution_param_range(s, box);
    *uflags = *vflags = 0;
    const double ends[2] = {box[0], box[2]};
    double p[6];
    if (!s->generator || eval_generator_curve(s->generator, 2, ends, 0, p) != 0)
        return;
    double d;
    if (get_srevolution_axis_distance(s, p, &d) == 0 && d < t)
        *uflags += 1;
    if (get_srevolution_axis_distance(s, p + 3, &d) == 0 && d < t)
        *uflags += 2;
}

// Curve 0 is the side at v = 0 and curve 1 the side at v = 1, so a point-like curve sets a v flag,
// while a ruling of no length between matching curve ends sets a u flag.
void get_rsurface_degeneracy(const rsurface* s, int* uflags, int* vflags, double* box)
{
    set_box(box, 0.0, 0.0, 1.0, 1.0);
    *uflags = *vflags = 0;
    if (!s->curves)
        return;
    // The middle sample keeps a closed curve from looking like a point, since its two ends
    // coincide.
    const double t[3] = {0.0, 0.5, 1.0};
    double a[9], b[9];
    if (eval_generator_curve(s->curves[0], 3, t, 1, a) != 0 || eval_generator_curve(s->curves[1], 3, t, 1, b) != 0)
        return;
    const double* pts[2] = {a, b};
    for (int k = 0; k < 2; k++) {
        const double* p = pts[k];
        // The sampled chords are a cheap first test; the full length is calculated only when they
        // are already short.
        if (dist3(p, p + 3) + dist3(p + 3, p + 6) < RSURF_DEGEN_TOL && length_or_one(s->curves[k]) < RSURF_DEGEN_TOL)
            *vflags += k + 1;
    }
    if (dist3(a, b) < RSURF_DEGEN_TOL)
        *uflags += 1;
    if (dist3(a + 6, b + 6) < RSURF_DEGEN_TOL)
        *uflags += 2;
}

// Judges the curves by length alone and the rulings by the four surface corners. If the corners
// cannot be evaluated, the v flags already found are kept.
void get_rsurface_degeneracy_tol(const rsurface* s, double t, int* uflags, int* vflags,
                                 double* box)
{
    set_box(box, 0.0, 0.0, 1.0, 1.0);
    *uflags = *vflags = 0;
    if (!s->curves)
        return;
    for (int k = 0; k < 2; k++)
        if (length_or_one(s->curves[k]) < t)
            *vflags += k + 1;
    // Corner order is (0,0), (1,0), (0,1), (1,1), so points 0 and 2 bound the ruling at u = 0 and
    // points 1 and 3 the one at u = 1.
    const double uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    double p[12];
    if (eval_rsurface_points(s, 4, uv, p) != 0)
        return;
    if (dist3(p, p + 6) < t)
        *uflags += 1;
    if (dist3(p + 3, p + 9) < t)
        *uflags += 2;
}

void get_cone_degeneracy(const cone* s, int* uflags, int* vflags, double* box)
{
    *vflags = 0;
    // A nearly zero angle would make the division by its sine below blow up; such a cone gets the
    // same unbounded box as a cylinder.
    if (std::fabs(s->cone_angle) < CONE_FLAT_ANGLE) {
        *uflags = 0;
        set_box(box, -UNBOUNDED_PARAM, 0.0, UNBOUNDED_PARAM, TWO_PI);
        return;
    }
    // The u at which radius + u * sin(angle) reaches 0. Radius 1 with an angle of PI / 6 gives -2,
    // so the box starts at -2 with flag 1; with -PI / 6 it gives 2, and the box ends there with
    // flag 2.
    double apex = -s->radius / std::sin(s->cone_angle);
    // With the apex at 0 its sign says nothing, so the sign of the angle decides which side the
    // cone opens to.
    if (std::fabs(apex) < APEX_AT_ORIGIN) {
        if (s->cone_angle < 0.0) {
            *uflags = 2;
            set_box(box, -UNBOUNDED_PARAM, 0.0, 0.0, TWO_PI);
        } else {
            *uflags = 1;
            set_box(box, 0.0, 0.0, UNBOUNDED_PARAM, TWO_PI);
        }
    } else if (apex < 0.0) {
        *uflags = 1;
        set_box(box, apex, 0.0, UNBOUNDED_PARAM, TWO_PI);
    } else {
        *uflags = 2;
        set_box(box, -UNBOUNDED_PARAM, 0.0, apex, TWO_PI);
    }
}

// The factor f matters only once the minor radius is at least the major one; any larger major
// radius means no degeneracy.
void get_torus_degeneracy_tol(const torus* s, double f, int* uflags, int* vflags, double* box)
{
    const double big = s->major_radius, small = s->minor_radius;
    *vflags = 0;
    if (big > small) {
        *uflags = 0;
        set_box(box, 0.0, 0.0, TWO_PI, TWO_PI);
        return;
    }
    *uflags = 3;
    // Nearly equal radii, such as 1 and 1.0000005 with f = 1e-6, meet the axis at one point, so u
    // runs a full turn from -PI to PI. Otherwise the range comes from the closed-condition
    // routine, whose closure results are not needed here.
    if (std::fabs(big - small) < f * big) {
        set_box(box, -PI, 0.0, PI, TWO_PI);
    } else {
        int uc, vc;
        get_torus_closed_condition(s, &uc, &vc, box);
    }
}

void get_torus_degeneracy(const torus* s, int* uflags, int* vflags, double* box)
{
    get_torus_degeneracy_tol(s, TORUS_DEGEN_FACTOR, uflags, vflags, box);
}

namespace {

// t is read only when with_tol is set, and for a torus it acts as the relative factor. Cone and
// sphere ignore it. For a type not handled here the flags are 0 and box is left untouched.
void degeneracy_by_type(gco_data* entries, int gco_id, bool with_tol, double t, int* uflags,
                        int* vflags, double* box)
{
    *uflags = *vflags = 0;
    gco_data& e = entries[gco_id];
    int type = (e.header && e.data) ? e.header->type : 0;
    switch (type) {
    case GCO_PSURFACE:
        get_psurface_degeneracy_tol((psurface*)e.data, with_tol ? t : PSURF_DEGEN_TOL, uflags, vflags, box);
        break;
    case GCO_TCYLINDER:
        get_tcylinder_param_range((const tcylinder*)e.data, box);
        break;
    case GCO_SREVOLUTION:
        if (with_tol)
            get_srevolution_degeneracy_tol((const srevolution*)e.data, t, uflags, vflags, box);
        else
            get_srevolution_degeneracy((const srevolution*)e.data, uflags, vflags, box);
        break;
    case GCO_RSURFACE:
        if (with_tol)
            get_rsurface_degeneracy_tol((const rsurface*)e.data, t, uflags, vflags, box);
        else
            get_rsurface_degeneracy((const rsurface*)e.data, uflags, vflags, box);
        break;
    case GCO_PLANE:
        set_box(box, -UNBOUNDED_PARAM, -UNBOUNDED_PARAM, UNBOUNDED_PARAM, UNBOUNDED_PARAM);
        break;
    case GCO_CYLINDER:
        set_box(box, -UNBOUNDED_PARAM, 0.0, UNBOUNDED_PARAM, TWO_PI);
        break;
    case GCO_CONE:
        get_cone_degeneracy((const cone*)e.data, uflags, vflags, box);
        break;
    // Both ends of u are poles whatever the radius.
    case GCO_SPHERE:
        *uflags = 3;
        set_box(box, -PI / 2, 0.0, PI / 2, TWO_PI);
        break;
    case GCO_TORUS:
        get_torus_degeneracy_tol((const torus*)e.data, with_tol ? t : TORUS_DEGEN_FACTOR, uflags, vflags, box);
        break;
    default:
        break;
    }
}

} // namespace

void get_gco_surface_degeneracy(gco_data* entries, int gco_id, int* uflags, int* vflags,
                                double* box)
{
    degeneracy_by_type(entries, gco_id, false, 0.0, uflags, vflags, box);
}

void get_gco_surface_degeneracy_tol(gco_data* entries, int gco_id, double tolerance,
                                    int* uflags, int* vflags, double* box)
{
    degeneracy_by_type(entries, gco_id, true, tolerance, uflags, vflags, box);
}

// Returns -1 when a degenerate point or the line through two of them strays from the given axis by
// more than t, otherwise 0. On success the axis is adjusted to the points found. axis_dir must
// have unit length. With no flags set, box is not filled.
int check_psurface_poles_on_axis(psurface* s, double t, int uflags, int vflags,
                                 double* axis_point, double* axis_dir, double* box)
{
    if (uflags + vflags == 0)
        return 0;
    get_psurface_param_range(s, box);
    // The low corner lies on both the u and v start sides and the high corner on both end sides,
    // so one point stands for a collapsed side in either direction.
    const double corners[4] = {box[0], box[1], box[2], box[3]};
    double p[6];
    if (eval_psurface_points(s, 2, corners, p) != 0)
        return 0;
    const double* start = p;
    const double* end = p + 3;
    // Writes the part of q - a square to the axis and returns its length.
    auto perpendicular = [axis_dir](const double* q, const double* a, double* out) {
        double d[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        double along = d[0] * axis_dir[0] + d[1] * axis_dir[1] + d[2] * axis_dir[2];
        for (int k = 0; k < 3; k++)
            out[k] = d[k] - along * axis_dir[k];
        return std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    };
    auto has = [](int flags, int bit) { return flags == bit || flags == 3; };
    if (has(uflags, 1) || has(vflags, 1)) {
        if (has(uflags, 2) || has(vflags, 2)) {
            double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
            // Coincident points give no direction, in which case the given one is kept.
            if (normalise_vector(d) == 0) {
                double c = d[0] * axis_dir[0] + d[1] * axis_dir[1] + d[2] * axis_dir[2];
                // The new direction keeps the sense of the given axis.
                if (c < 0.0) {
                    for (double& x : d)
                        x = -x;
                    c = -c;
                }
                // This compares a cosine, not an angle: t = 1e-6 admits a tilt of about 0.0014
                // radians.
                if (std::fabs(c - 1.0) > t)
                    return -1;
                for (int k = 0; k < 3; k++)
                    axis_dir[k] = d[k];
            }
        }
        double off[3];
        // Measured against axis_dir as just updated, when both ends are degenerate.
        if (perpendicular(start, axis_point, off) > t)
            return -1;
        for (int k = 0; k < 3; k++)
            axis_point[k] = start[k];
    } else if (has(uflags, 2) || has(vflags, 2)) {
        double off[3];
        if (perpendicular(end, axis_point, off) > t)
            return -1;
        // Shifts the point only sideways, keeping its place along the axis: (0,0,0) on a z axis
        // with an end at (1e-7,0,5) becomes (1e-7,0,0).
        for (int k = 0; k < 3; k++)
            axis_point[k] += off[k];
    }
    return 0;
}

// Needs an axis of one section with exactly two points; for others it returns -1 with dist unset,
// which the callers above take as not degenerate.
int get_srevolution_axis_distance(const srevolution* s, const double* p, double* dist)
{
    if (!s->axis || s->axis->nsections != 1 || s->axis->sections[0].npoints != 2)
        return -1;
    double foot[3], t;
    project_point_to_line(s->axis->sections[0].points[0], s->axis->sections[0].points[1], p, 3, foot, &t, dist);
    return 0;
}
