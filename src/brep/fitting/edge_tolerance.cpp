// Edge tolerance measurement: sampling of the edge curve per knot span, projection of the
// samples onto the edge's surfaces, the angle class from the two surface normals, the gaps and
// the edge's form on each surface.
#include "brep/fitting/edge_tolerance.h"

#include "brep/validate/repair_entities.h"
#include "brep/validate/point_list_inversion.h"
#include "brep/validate/surface_normal_degen.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/surface_point_lists.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// Projection tolerance of the samples onto the surfaces.
static const double SAMPLE_PROJECTION_TOL = 1e-8;
// Unit cross product tolerance of the sample normals.
static const double SAMPLE_NORMAL_TOL = 1e-8;
// Normals whose | |na . nb| - 1 | lies below these are tangent / nearly tangent.
static const double TANGENT_LIMIT = 1e-5;
// The compared quantity is 1 - |cos a|, roughly a²/2 for a small angle a between the normals, so
// 1e-5 corresponds to about 0.26 degrees and 1e-4 to about 0.81 degrees.
static const double NEARLY_TANGENT_LIMIT = 1e-4;
// Distance (mm) within which the samples must stay of a side or iso line to take its form.
static const double FORM_TOLERANCE_MM = .02;
// Largest believable gap (mm): a larger one is a failed measurement.
static const double LARGE_GAP_MM = .1;
// Samples per span of a curve without knots.
static const int PLAIN_CURVE_SAMPLES = 10;
// Jump (radians) that marks a seam crossing of a surface of revolution.
static const double ANGLE_JUMP = 6.2;
// Fraction of a period that marks a seam crossing on a closed surface.
static const double PERIOD_JUMP = .9;

// The mm constant is divided by units_factor, which therefore counts mm per model unit: with a
// factor of 25.4 the limit is about .0039 units. A zero or negative factor leaves the mm figure as
// it is.
double large_gap_limit()
{
    return units_factor > 0 ? LARGE_GAP_MM / units_factor : LARGE_GAP_MM;
}

static double form_tolerance()
{
    return units_factor > 0 ? FORM_TOLERANCE_MM / units_factor : FORM_TOLERANCE_MM;
}

// Shifts the second parameter of each entry by whole turns until it follows its predecessor. The
// predecessor is already corrected, so a shift carries down the list: 6.25, .02, .1 becomes 6.25,
// 6.303, 6.383. Results may leave the surface's nominal range.
void unwrap_angle_param_list(double* uv, int n, int stride)
{
    // An entry with fewer than two values has no angle column to correct.
    if (stride < 2) return;
    for (int i = 1; i < n; i++) {
        double& v = uv[stride * i + 1];
        const double prev = uv[stride * (i - 1) + 1];
        while (v - prev > ANGLE_JUMP) v -= TWO_PI;
        while (prev - v > ANGLE_JUMP) v += TWO_PI;
    }
}

void unwrap_periodic_param_list(double* uv, int n, int direction, const double* box)
{
    const int k = direction == 2 ? 1 : 0;
    const double period = box[k + 2] - box[k];
    // A zero period would keep the loops below from ending, since subtracting it never reduces the
    // jump; the negated test also turns away NaN.
    if (!(period > 0)) return;
    for (int i = 1; i < n; i++) {
        double& x = uv[2 * i + k];
        const double prev = uv[2 * (i - 1) + k];
        while (x - prev > PERIOD_JUMP * period) x -= period;
        while (prev - x > PERIOD_JUMP * period) x += period;
    }
}

// Unit normal from a surface_eval_point's derivatives; 0 or -1.
static int regular_normal(const double* sp, double tol, double* normal)
{
    return unit_cross_product(sp + 3, sp + 6, normal, tol);
}

int find_nearby_surface_normal(gco_data* entries, int surface_id, int n, int index,
                               const double* surface_points, const double* uv, double tol, double* normal)
{
    if (n <= 0 || index < 0 || index >= n) return -1;
    double regular[3];
    int found = -1;
    // The first sample has no predecessor, so it searches forward; every other one searches
    // backward only.
    if (index == 0) {
        for (int j = 1; j < n && found < 0; j++)
            if (regular_normal(surface_points + 9 * j, tol, regular) == 0) found = j;
    } else {
        for (int j = index - 1; j >= 0 && found < 0; j--)
            if (regular_normal(surface_points + 9 * j, tol, regular) == 0) found = j;
    }
    if (found < 0) return -1;
    // Steps of a tenth of the way, starting closest to the bad sample, so the normal found belongs
    // as near to it as possible.
    for (int k = 1; k <= 9; k++) {
        const double t = .1 * k;
        const double p[2] = {uv[2 * index] + t * (uv[2 * found] - uv[2 * index]),
                             uv[2 * index + 1] + t * (uv[2 * found + 1] - uv[2 * index + 1])};
        if (eval_surface_normal_degen(entries, surface_id, p, normal) == 0) return 0;
    }
    // None of the nine intermediate points gave a normal, so the regular neighbour's own normal is
    // used.
    for (int k = 0; k < 3; k++) normal[k] = regular[k];
    return 0;
}

// Form from the six flags of the iso classification: the flag's number when exactly one is set.
static int form_from_flags(const int* flags)
{
    // No flag and several flags both give 0, so an ambiguous classification counts as no form.
    int form = 0, set = 0;
    for (int k = 0; k < 6; k++)
        if (flags[k]) {
            set++;
            form = k + 1;
        }
    return set == 1 ? form : 0;
}

// Works in two stages: the uv points must look like a side or iso line in parameter space, then
// the 3D points must also snap to that line within tol. A return of 0 with form 0 means no form
// was found; -5 and -6 mean the first or the widened classification failed.
int classify_edge_uv_form(gco_data* entries, int surface_id, const double* points, const double* uv, int n,
                          const double* box, double tol, int* form, double* iso)
{
    *form = 0;
    *iso = 0;
    const int type = entries[surface_id].header ? entries[surface_id].header->type : -1;
    if (type == GCO_PLANE) return 0;
    const double uw = box[2] - box[0], vw = box[3] - box[1];
    double utol, vtol;
    if (type == GCO_PSURFACE) {
        utol = .001 * uw;
        vtol = .001 * vw;
    } else {
        // Relative width with a ceiling: a range of 2 pi gives about 6.3e-4, while a range of 50
        // would give .005 and is held at .001.
        utol = std::fmin(1e-4 * uw, .001);
        vtol = std::fmin(1e-4 * vw, .001);
    }
    int flags[6] = {0, 0, 0, 0, 0, 0};
    double value = 0;
    if (classify_uv_points_isoparametric(uv, n, box, utol, vtol, &flags[0], &flags[1], &flags[2], &flags[3],
                                         &flags[4], &flags[5], &value) != 0)
        return -5;
    int set = 0;
    for (int k = 0; k < 6; k++) set += flags[k] ? 1 : 0;
    int kind = 0;
    if (set == 1) {
        kind = form_from_flags(flags);
    } else if (set == 0) {
        // Only a result without flags is retried with bands twenty times wider. Several flags are
        // not retried, as wider bands would not make them less ambiguous.
        if (classify_uv_points_isoparametric(uv, n, box, 20 * utol, 20 * vtol, &flags[0], &flags[1], &flags[2],
                                             &flags[3], &flags[4], &flags[5], &value) != 0)
            return -6;
        kind = form_from_flags(flags);
    }
    if (kind == 0) return 0;
    // A constant v line may really be a side of the box, so the side is tried first and its more
    // specific form wins. The result is accepted only if the form returned is one of the four
    // sides.
    if (kind == EDGE_FORM_CONSTANT_V) {
        int snapped = kind;
        double side = value;
        if (try_snap_uv_points_to_box_edge(entries, surface_id, points, uv, n, tol, box, &snapped, &side) == 0 &&
            snapped >= EDGE_FORM_UMIN && snapped <= EDGE_FORM_VMAX) {
            *form = snapped;
            *iso = side;
            return 0;
        }
    }
    // Form and iso value are stored only after the snap succeeds; otherwise they stay 0 and the
    // edge is reported as having no special form.
    if (try_snap_uv_points_to_iso_line(entries, surface_id, points, uv, n, tol, kind, value) == 0) {
        *form = kind;
        *iso = value;
    }
    return 0;
}

// Declared in edge_tolerance.h.
void make_curve_sample_params(const std::vector<double>& knots, int e, std::vector<double>& s)
{
    // Needs at least two knots. With knots 0, 1, 2 and e = 2 the samples are .0001, .1668, .6667,
    // 1, 1.5, 1.833 and 1.9999: interior knots are hit exactly, while the two ends are approached
    // but not sampled.
    const int K = (int)knots.size();
    const double h = .9999 * knots[0] + .0001 * knots[1];
    s.push_back(h);
    s.push_back(h + (knots[1] - h) / (3.0 * e));
    double m = 0;
    for (int i = 1; i < K; i++) {
        const double p = i == 1 ? h : knots[i - 1];
        m = (knots[i] - p) / e;
        for (int j = 0; j < e - 1; j++) s.push_back(s.back() + m);
        s.push_back(knots[i]);
    }
    // Overwrites the end knot pushed by the loop with a point two thirds of a step past the sample
    // before it; in the example 2 becomes 1.5 + .666 * .5 = 1.833.
    s.back() = s[s.size() - 2] + .666 * m;
    s.push_back(.9999 * knots[K - 1] + .0001 * knots[K - 2]);
}

// Narrows the samples to (o1, o2) when o2 lies above o1.
static void restrict_samples(const double* interval, std::vector<double>& s)
{
    // A null interval, or one whose end is not above its start, leaves the full sampling in place.
    if (!interval || !(interval[1] > interval[0])) return;
    const double o1 = interval[0], o2 = interval[1];
    std::vector<double> kept;
    kept.reserve(s.size() + 2);
    // The start becomes the first sample even if it lies below the old one, whereas the end is
    // added only when it cuts samples off. Samples .0001, .6667, 1, 1.9999 with (.5, 1.2) give .5,
    // .6667, 1, 1.2.
    kept.push_back(o1);
    const bool cut_end = o2 < s.back();
    for (double x : s)
        if (x > o1 && (!cut_end || x < o2)) kept.push_back(x);
    if (cut_end) kept.push_back(o2);
    s.swap(kept);
}

// Knots and samples per span of the curve; -1 when its extents cannot be found.
static int curve_sample_params(gco_data* entries, int curve_id, int type, std::vector<double>& s)
{
    std::vector<double> knots;
    int e = PLAIN_CURVE_SAMPLES;
    if (type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)entries[curve_id].data;
        if (c->degree < 1 || c->npoints <= c->degree) return -1;
        if (c->form == 'n' && c->knots) {
            int nd = 0;
            double* v = nullptr;
            // The distinct knots arrive in a malloc block that this function has to free once they
            // are copied.
            get_distinct_knots(c->knots, c->npoints + c->degree - 1, c->degree, &nd, &v);
            if (!v) return -1;
            knots.assign(v, v + nd);
            std::free(v);
        } else {
            // Without stored knots the spans are uniform, with integer knots from 0 to npoints -
            // degree: 7 points of degree 3 give knots 0 to 4.
            for (int i = 0; i <= c->npoints - c->degree; i++) knots.push_back(i);
        }
        e = c->degree + 1;
        const int K = (int)knots.size();
        // Spans plus degree equal the point count when no interior knot is repeated. With more
        // than five knots the samples per span are then about halved: degree 3 goes from 4 to 2,
        // keeping the projection work down on long smooth curves.
        if (K - 1 + c->degree == c->npoints && K > 5) e = (c->degree + 2) / 2;
    } else {
        // A conic or string counts as a single span between its extents.
        double a = 0, b = 0;
        if (get_gco_curve_extents(entries, curve_id, &a, &b) != 0) return -1;
        knots = {a, b};
    }
    if (knots.size() < 2) return -1;
    make_curve_sample_params(knots, e, s);
    return 0;
}

// Running angle class from the two normals at sample i of n.
static void update_edge_class(const double* na, const double* nb, int i, int n, int* edge_class)
{
    // Taking the absolute dot product makes the measure independent of which way either normal
    // points: parallel and opposite normals both give 0, normals 60 degrees apart give .5.
    const double d = std::fabs(std::fabs(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2]) - 1.0);
    if (i == 0) {
        *edge_class = d < TANGENT_LIMIT ? EDGE_CLASS_TANGENT
                      : d < NEARLY_TANGENT_LIMIT ? EDGE_CLASS_NEARLY_TANGENT : EDGE_CLASS_CROSSING;
        return;
    }
    // At the last sample only a crossing reading can change the class; a tangent reading there
    // does not turn a crossing edge into a mixed one.
    const bool last = i == n - 1;
    if (d < TANGENT_LIMIT && !last) {
        if (*edge_class == EDGE_CLASS_CROSSING) *edge_class = EDGE_CLASS_MIXED;
    } else if (d < NEARLY_TANGENT_LIMIT && !last) {
        if (*edge_class == EDGE_CLASS_CROSSING) *edge_class = EDGE_CLASS_MIXED;
        else if (*edge_class == EDGE_CLASS_TANGENT) *edge_class = EDGE_CLASS_NEARLY_TANGENT;
    } else if (d >= NEARLY_TANGENT_LIMIT) {
        // A crossing reading at the second sample overrides whatever the first one gave, so
        // tangency at the very start alone does not make the edge mixed. Once mixed, the class
        // stays mixed.
        if (i == 1) *edge_class = EDGE_CLASS_CROSSING;
        else if (*edge_class == EDGE_CLASS_TANGENT || *edge_class == EDGE_CLASS_NEARLY_TANGENT)
            *edge_class = EDGE_CLASS_MIXED;
    }
}

// Normal of sample i on one surface, through the degenerate fallbacks; 0 or -1.
static int sample_normal(gco_data* entries, int surface_id, int n, int i, const double* sdata, const double* uv,
                         double* normal)
{
    // Cheapest source first: the derivatives already held, then a fresh evaluation at the sample's
    // uv, then the neighbouring samples.
    if (regular_normal(sdata + 9 * i, SAMPLE_NORMAL_TOL, normal) == 0) return 0;
    if (eval_surface_normal_degen(entries, surface_id, uv + 2 * i, normal) == 0) return 0;
    return find_nearby_surface_normal(entries, surface_id, n, i, sdata, uv, SAMPLE_NORMAL_TOL, normal);
}

// The projection of the samples onto one surface and the facts about that surface.
struct surface_samples {
    // Per sample, sdata holds nine values (projected point, then the two derivatives) and uv holds
    // two; both must be sized before projecting.
    int id = -1;
    int closed_u = 0, closed_v = 0;
    double box[4] = {0, 0, 1, 1};
    std::vector<double> sdata, uv;
};

static int project_samples(gco_data* entries, const std::vector<double>& points, int n, surface_samples& s)
{
    // If closure cannot be determined, the plain range is used and the surface is treated as open,
    // which skips the periodic unwrapping below.
    if (get_surface_closed_condition(entries, s.id, &s.closed_u, &s.closed_v, s.box) != 0) {
        get_surface_param_range(entries, s.id, s.box);
        s.closed_u = s.closed_v = 0;
    }
    if (invert_point_list_on_surface(points.data(), n, entries, s.id, SAMPLE_PROJECTION_TOL, s.sdata.data(),
                                     s.uv.data()) != 0)
        return -1;
    // The angle of a revolved surface is unwrapped by 2 pi whether or not the surface is reported
    // closed.
    if (entries[s.id].header->type == GCO_SREVOLUTION) unwrap_angle_param_list(s.uv.data(), n, 2);
    if (s.closed_u) unwrap_periodic_param_list(s.uv.data(), n, 1, s.box);
    if (s.closed_v) unwrap_periodic_param_list(s.uv.data(), n, 2, s.box);
    return 0;
}

// Box of the samples' uv, the surface's own range in a closed direction.
static void samples_uv_box(const surface_samples& s, int n, double* box)
{
    box[0] = box[2] = s.uv[0];
    box[1] = box[3] = s.uv[1];
    for (int i = 1; i < n; i++) {
        box[0] = std::fmin(box[0], s.uv[2 * i]);
        box[2] = std::fmax(box[2], s.uv[2 * i]);
        box[1] = std::fmin(box[1], s.uv[2 * i + 1]);
        box[3] = std::fmax(box[3], s.uv[2 * i + 1]);
    }
    // Unwrapped samples can run past the seam, such as u = 1.02 on a range of 0 to 1, so a closed
    // direction takes the whole range instead of the sample extremes.
    if (s.closed_u) {
        box[0] = s.box[0];
        box[2] = s.box[2];
    }
    if (s.closed_v) {
        box[1] = s.box[1];
        box[3] = s.box[3];
    }
}

static double squared_distance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The gap from a squared measure: its length, or 0 when it is a failed (too large) one.
static double believable_gap(double squared)
{
    // With mm units a squared .0004 gives .02, but .04 (a gap of .2) gives 0. A returned 0 can
    // thus mean either a perfect fit or a rejected measurement.
    const double limit = large_gap_limit();
    return squared < limit * limit ? std::sqrt(std::fmax(squared, 0.0)) : 0.0;
}

static bool is_surface_type(int type)
{
    switch (type) {
    case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_PLANE:
    case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
        return true;
    default:
        return false;
    }
}

// Samples the curve, projects the samples, then derives class, gaps and forms from those shared
// arrays. Returns 0, -1 for unsuitable entities or a failed sampling or projection, 1 or 2 for a
// missing normal, the form classification's code, or 10 when memory runs out. The outputs are
// written only on success.
int compute_edge_tolerance(gco_block* block, int curve_id, int surf1, int surf2, const double* interval,
                           int* edge_class, int* form1, int* form2, double* iso1, double* iso2,
                           double* surf_gap, double* curve_gap1, double* curve_gap2, double* uv_boxes)
{
    const int curve_type = repair_entity_type(block, curve_id);
    if (curve_type != GCO_CONIC && curve_type != GCO_STRING && curve_type != GCO_PCURVE) return -1;
    if (!is_surface_type(repair_entity_type(block, surf1))) return -1;
    // A second surface id of -1 marks an edge with one face: it keeps the single face class, and
    // its second form, iso value and curve gap are 0.
    const bool two = surf2 != -1;
    if (two && !is_surface_type(repair_entity_type(block, surf2))) return -1;
    gco_data* entries = block->items;

    try {
        std::vector<double> params;
        if (curve_sample_params(entries, curve_id, curve_type, params) != 0) return -1;
        restrict_samples(interval, params);
        const int n = (int)params.size();
        // Each evaluated sample takes six values, the point followed by the first derivative; only
        // the point is kept for projection.
        std::vector<double> derivs(6 * (size_t)n), points(3 * (size_t)n);
        surface_samples s[2];
        s[0].id = surf1;
        s[1].id = surf2;
        for (int k = 0; k < (two ? 2 : 1); k++) {
            s[k].sdata.resize(9 * (size_t)n);
            s[k].uv.resize(2 * (size_t)n);
        }
        if (eval_gco_curve_derivs(entries, curve_id, n, params.data(), 0, derivs.data()) != 0) return -1;
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 3; k++) points[3 * i + k] = derivs[6 * i + k];
        for (int k = 0; k < (two ? 2 : 1); k++)
            if (project_samples(entries, points, n, s[k]) != 0) return -1;

        int cls = EDGE_CLASS_SINGLE_FACE;
        if (two) {
            for (int i = 0; i < n; i++) {
                double na[3], nb[3];
                // The code separates a normal missing at the first sample (1) from one missing
                // further along (2).
                if (sample_normal(entries, surf1, n, i, s[0].sdata.data(), s[0].uv.data(), na) != 0 ||
                    sample_normal(entries, surf2, n, i, s[1].sdata.data(), s[1].uv.data(), nb) != 0)
                    return i == 0 ? 1 : 2;
                update_edge_class(na, nb, i, n, &cls);
            }
        }
        // Distances are compared squared, and starting below zero lets the first sample set each
        // maximum.
        double c1 = -1, c2 = -1, ss = -1;
        for (int i = 0; i < n; i++) {
            const double* p = &points[3 * i];
            c1 = std::fmax(c1, squared_distance(p, &s[0].sdata[9 * i]));
            if (two) {
                c2 = std::fmax(c2, squared_distance(p, &s[1].sdata[9 * i]));
                ss = std::fmax(ss, squared_distance(&s[0].sdata[9 * i], &s[1].sdata[9 * i]));
            }
        }
        int f1 = 0, f2 = 0;
        double v1 = 0, v2 = 0;
        // The first four values belong to the first surface and the last four to the second; the
        // latter stay 0 for a single surface.
        double boxes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int r = classify_edge_uv_form(entries, surf1, points.data(), s[0].uv.data(), n, s[0].box, form_tolerance(),
                                      &f1, &v1);
        if (r != 0) return r;
        samples_uv_box(s[0], n, boxes);
        if (two) {
            r = classify_edge_uv_form(entries, surf2, points.data(), s[1].uv.data(), n, s[1].box, form_tolerance(),
                                      &f2, &v2);
            if (r != 0) return r;
            samples_uv_box(s[1], n, boxes + 4);
        }
        // With two surfaces the gap runs between the two projections, not from the curve: a curve
        // .03 away from two coinciding projections has a surface gap of 0 and curve gaps of .03.
        const double E = two ? ss : c1;
        const double limit = large_gap_limit();
        // A large gap is only reported; the call still succeeds and the gap itself comes back as
        // 0.
        if (E >= limit * limit) print_debug_msg("Found large edge tolerance (%f) for edge %d\n", E, curve_id);
        *surf_gap = believable_gap(E);
        *curve_gap1 = believable_gap(c1);
        *curve_gap2 = two ? believable_gap(c2) : 0.0;
        *edge_class = cls;
        *form1 = f1;
        *form2 = f2;
        *iso1 = v1;
        *iso2 = v2;
        // The boxes are optional, and a caller that wants them must provide room for eight values.
        if (uv_boxes)
            for (int k = 0; k < 8; k++) uv_boxes[k] = boxes[k];
        return 0;
    } catch (const std::bad_alloc&) {
        return 10;
    }
}
