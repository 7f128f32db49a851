// Surface parameter boxes and closure by type, with the B-spline closure test and the list of
// tangent-break knots.
#include "geom/eval/ranges/surface_ranges.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <cmath>
#include <cstdlib>

namespace {

// Closure tolerances (model units) of the swept surfaces and B-spline surfaces.
const double TCYL_CLOSURE_TOL = 0.001;
// Applied to lengths and to angles alike: the gap between a pcurve generator's end poles, a conic
// generator's sweep, and the sweep of the revolution itself in radians. A change here moves both
// the u and the v flag.
const double SREV_CLOSURE_TOL = 1e-4;
const double RSURF_CLOSURE_TOL = 0.001;
const double PSURF_CLOSURE_TOL = 0.001;
// A B-spline row is collapsed unless an interior pole lies this many times its end gap away.
const double COLLAPSED_ROW_FACTOR = 10.0;
// Relative difference of the torus radii under which the tube touches the axis.
const double TORUS_TOUCH = 1e-6;
// Tolerance of a tangent break, as a fraction of the knot range.
const double BREAK_TOL_FRACTION = 2e-7;

// The arguments follow the uv_box layout, both minima and then both maxima, not the u range
// followed by the v range.
void set_box(double* box, double u0, double v0, double u1, double v1)
{
    box[0] = u0;
    box[1] = v0;
    box[2] = u1;
    box[3] = v1;
}

// Native parameter range of a swept surface's generator (pcurves by form).
void generator_range(const generator* g, double* a, double* b)
{
    *a = 0.0;
    *b = 1.0;
    // Without a generator or a curve the 0..1 set above stands, as it does for a curve that is
    // neither a conic nor a pcurve.
    if (!g || !g->curve)
        return;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC:
        *a = ((const conic*)g->curve)->start_angle;
        *b = ((const conic*)g->curve)->end_angle;
        break;
    case GCO_PCURVE: {
        // A uniform form needs no knots: its range is 0 to the number of spans, so 5 poles of
        // degree 3 give 0..2. Otherwise a trimmed curve gives its extents and an untrimmed one two
        // of its knots. Index npoints - 1 is where a closing run of degree equal knots begins, for
        // 5 poles of degree 3 index 4 of 7, so it already holds the end value.
        const pcurve* c = (const pcurve*)g->curve;
        if (c->form == 's' || c->form == 'z') {
            *a = 0.0;
            *b = c->npoints - c->degree;
        } else if (c->trim == 1) {
            *a = c->extents[0];
            *b = c->extents[1];
        } else {
            *a = c->knots[0];
            *b = c->knots[c->npoints - 1];
        }
        break;
    }
    default:
        break;
    }
}

// The u box of a closure test: pcurve extents whatever the form, conic angles, else 0..1.
void closure_range(const generator* g, double* a, double* b)
{
    *a = 0.0;
    *b = 1.0;
    if (!g || !g->curve)
        return;
    if ((g->curve_type & 0xff) == GCO_CONIC) {
        *a = ((const conic*)g->curve)->start_angle;
        *b = ((const conic*)g->curve)->end_angle;
    } else if ((g->curve_type & 0xff) == GCO_PCURVE) {
        *a = ((const pcurve*)g->curve)->extents[0];
        *b = ((const pcurve*)g->curve)->extents[1];
    }
}

// Sum of the three coordinate differences. It only serves to compare distances with each other;
// the test against an absolute tolerance is within.
double l1(const double* a, const double* b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Tests each coordinate by itself, so two points that pass may be t apart along all three axes at
// once, about 1.73 t in a straight line.
bool within(const double* a, const double* b, double t)
{
    return std::fabs(a[0] - b[0]) <= t && std::fabs(a[1] - b[1]) <= t && std::fabs(a[2] - b[2]) <= t;
}

// Closure of one direction: `lines` lines of `len` poles each, pole(line, k).
template <class Pole>
int bspline_direction_closed(int lines, int len, Pole pole, double t)
{
    // With fewer than three poles there is no interior pole to show that a line leaves its start
    // and comes back.
    if (len < 3)
        return 0;
    // One line whose ends do not meet is enough to make the whole direction open.
    for (int r = 0; r < lines; r++)
        if (!within(pole(r, 0), pole(r, len - 1), t))
            return 0;
    // Lines shrunk to a point also have meeting ends, so at least one line must really go round.
    // With a gap of 0.0005 between its ends, some interior pole has to lie more than 0.005 from
    // the first pole; with a gap of 0, any interior pole off the first one will do. If no line
    // passes, the direction counts as open.
    for (int r = 0; r < lines; r++) {
        double gap = l1(pole(r, 0), pole(r, len - 1));
        for (int k = 1; k < len - 1; k++)
            if (l1(pole(r, k), pole(r, 0)) > COLLAPSED_ROW_FACTOR * gap)
                return 1;
    }
    return 0;
}

// Works on distinct knot values and their multiplicities, taken from the stored knots or, for a
// uniform form, built from degree and pole count. Degree 3 with knots 0 0 0 1 1 1 2 2 2 has one
// interior value of multiplicity 3, so it yields the list 0, 1, 2 and a count of 2 pieces.
void fill_breaks(const double* knots, int nknots, int degree, int npoints, bool uniform,
                 int* count, double** breaks, double* tol)
{
    int nd = 0;
    double* values = nullptr;
    int* mults = nullptr;
    if (uniform)
        make_knot_values_and_mults(degree, npoints, &nd, &values, &mults);
    else
        get_knot_multiplicities(knots, nknots, &nd, &values, &mults);
    int k = 0;
    // The first and last values are left out: they bound the range and are added to the list
    // separately.
    for (int i = 1; i < nd - 1; i++)
        if (mults[i] == degree)
            k++;
    *count = 0;
    *breaks = nullptr;
    *tol = 0.0;
    if (k > 0) {
        // Room for the k breaks and the two range ends. If the allocation fails, the count stays 0
        // and the list null, the same result as for a direction without breaks.
        double* b = (double*)gco_malloc(sizeof(double) * (size_t)(k + 2));
        if (b) {
            int pos = 0;
            b[pos++] = values[0];
            for (int i = 1; i < nd - 1; i++)
                if (mults[i] == degree)
                    b[pos++] = values[i];
            b[pos++] = values[nd - 1];
            *breaks = b;
            *count = k + 1;
            *tol = BREAK_TOL_FRACTION * (values[nd - 1] - values[0]);
        }
    }
    free(values);
    free(mults);
}

} // namespace

int is_generator_closed(const generator* g, double t)
{
    if (!g || !g->curve)
        return 0;
    switch (g->curve_type & 0xff) {
    case GCO_CONIC: {
        const conic* c = (const conic*)g->curve;
        // Only the forms 'a' and 'e' can close, and their sweep must match a full turn to within t
        // radians: 0 to 6.2832 passes at 0.001, 0 to 6.28 does not.
        return ((c->form == 'a' || c->form == 'e') && std::fabs(c->end_angle - c->start_angle - TWO_PI) < t) ? 1 : 0;
    }
    case GCO_PCURVE: {
        const pcurve* c = (const pcurve*)g->curve;
        // A trimmed pcurve is reported open without looking at its poles, since they describe the
        // untrimmed curve.
        return (c->trim == 0 && within(c->points[0], c->points[c->npoints - 1], t)) ? 1 : 0;
    }
    default:
        return 0;
    }
}

void get_psurface_param_range(const psurface* s, double* box)
{
    // A knot vector here has poles + degree - 1 entries, so the last index is poles + degree - 2.
    // Other forms run from 0 to their number of spans.
    if (s->form == 'n')
        set_box(box, s->uknots[0], s->vknots[0], s->uknots[s->ncols + s->degree_u - 2],
                s->vknots[s->nrows + s->degree_v - 2]);
    else
        set_box(box, 0.0, 0.0, s->ncols - s->degree_u, s->nrows - s->degree_v);
}

void get_tcylinder_param_range(const tcylinder* s, double* box)
{
    double a, b;
    generator_range(s->generator, &a, &b);
    set_box(box, a, s->low_bound, b, s->high_bound);
}

void get_srevolution_param_range(const srevolution* s, double* box)
{
    double a, b;
    generator_range(s->generator, &a, &b);
    set_box(box, a, s->start_angle, b, s->end_angle);
}

void get_cone_param_range(const cone* s, double* box)
{
    // The sine of a nearly zero angle would put the apex at a huge or infinite parameter, so such
    // a cone gets the same box as a cylinder.
    if (std::fabs(s->cone_angle) < CONE_FLAT_ANGLE) {
        set_box(box, -UNBOUNDED_PARAM, 0.0, UNBOUNDED_PARAM, TWO_PI);
        return;
    }
    // The parameter where radius + u * sin(angle) reaches 0. Radius 1 and an angle of 30 degrees
    // put the apex at -2, and the box runs upwards from there; at -30 degrees it lies at +2 and
    // the box ends there. So the box covers one side of the apex only.
    double apex = -s->radius / std::sin(s->cone_angle);
    if (apex <= 0.0)
        set_box(box, apex, 0.0, UNBOUNDED_PARAM, TWO_PI);
    else
        set_box(box, -UNBOUNDED_PARAM, 0.0, apex, TWO_PI);
}

// u is the angle round the tube and v the angle round the axis, so v is closed in every case. The
// distance from the axis is major + minor * cos(u), and the branches choose the u range on which
// it does not turn negative.
void get_torus_closed_condition(const torus* s, int* uclosed, int* vclosed, double* box)
{
    const double big = s->major_radius, small = s->minor_radius;
    *vclosed = 1;
    if (big > small) {
        set_box(box, 0.0, 0.0, TWO_PI, TWO_PI);
        *uclosed = 1;
    } else if (std::fabs(big - small) < TORUS_TOUCH * big) {
        // The tube touches the axis at u = PI, so the range is shifted to put that point at both
        // ends instead of in the middle.
        set_box(box, -PI, 0.0, PI, TWO_PI);
        *uclosed = 1;
    } else if (big > 0.0) {
        // The tube crosses the axis where cos(u) = -major / minor. Radii 1 and 2 give PI -
        // acos(0.5), so u runs from -120 to 120 degrees and is open.
        double a = PI - std::acos(big / small);
        set_box(box, -a, 0.0, a, TWO_PI);
        *uclosed = 0;
    } else {
        // With a major radius of 0 or less only the outer cap remains. Radii -1 and 2 give
        // acos(0.5), a range of -60 to 60 degrees; a major radius of 0 gives -90 to 90, a full
        // sphere.
        double a = std::acos(-big / small);
        set_box(box, -a, 0.0, a, TWO_PI);
        *uclosed = 0;
    }
}

void get_torus_param_range(const torus* s, double* box)
{
    int uc, vc;
    get_torus_closed_condition(s, &uc, &vc, box);
}

void get_surface_param_range(gco_data* entries, int gco_id, double* box)
{
    gco_data& e = entries[gco_id];
    // An entry lacking its header or its data gets type 0, so neither pointer is followed.
    int type = (e.header && e.data) ? e.header->type : 0;
    switch (type) {
    case GCO_PSURFACE: get_psurface_param_range((const psurface*)e.data, box); break;
    case GCO_TCYLINDER: get_tcylinder_param_range((const tcylinder*)e.data, box); break;
    case GCO_SREVOLUTION: get_srevolution_param_range((const srevolution*)e.data, box); break;
    case GCO_CYLINDER: set_box(box, -UNBOUNDED_PARAM, 0.0, UNBOUNDED_PARAM, TWO_PI); break;
    case GCO_CONE: get_cone_param_range((const cone*)e.data, box); break;
    case GCO_SPHERE: set_box(box, -PI / 2, 0.0, PI / 2, TWO_PI); break;
    case GCO_TORUS: get_torus_param_range((const torus*)e.data, box); break;
    default: set_box(box, 0.0, 0.0, 1.0, 1.0); break;
    }
}

void get_psurface_closure_cached(psurface* s, double t, int* uclosed, int* vclosed, double* box)
{
    // The box is filled before the stored flags are looked at, because callers need it on both
    // paths.
    get_psurface_param_range(s, box);
    // Two stored zeros can mean open or not yet tested, so an open surface is tested again on
    // every call. Once either flag is set both are returned as stored, whatever t is.
    if (s->uclosed + s->vclosed > 0) {
        *uclosed = s->uclosed;
        *vclosed = s->vclosed;
        return;
    }
    *uclosed = bspline_direction_closed(s->nrows, s->ncols,
                                        [s](int r, int k) -> const double* { return s->rows[r][k]; }, t);
    *vclosed = bspline_direction_closed(s->ncols, s->nrows,
                                        [s](int c, int k) -> const double* { return s->rows[k][c]; }, t);
    s->uclosed = (int16_t)*uclosed;
    s->vclosed = (int16_t)*vclosed;
}

void get_psurface_closed_condition(psurface* s, int* uclosed, int* vclosed, double* box)
{
    get_psurface_closure_cached(s, PSURF_CLOSURE_TOL, uclosed, vclosed, box);
}

void get_tcylinder_closed_condition(const tcylinder* s, int* uclosed, double* box)
{
    double a, b;
    // The u limits come from closure_range, so for a pcurve they are its extents and can differ
    // from those of get_tcylinder_param_range.
    closure_range(s->generator, &a, &b);
    set_box(box, a, s->low_bound, b, s->high_bound);
    *uclosed = is_generator_closed(s->generator, TCYL_CLOSURE_TOL);
}

void get_srevolution_closed_condition(const srevolution* s, int* uclosed, int* vclosed,
                                      double* box)
{
    double a, b;
    closure_range(s->generator, &a, &b);
    set_box(box, a, s->start_angle, b, s->end_angle);
    *uclosed = is_generator_closed(s->generator, SREV_CLOSURE_TOL);
    *vclosed = std::fabs(s->end_angle - s->start_angle - TWO_PI) < SREV_CLOSURE_TOL ? 1 : 0;
}

void get_rsurface_closed_condition(const rsurface* s, int* uclosed, int* vclosed, double* box)
{
    // The two curves are joined over a u of 0..1 whatever their own ranges are. The surface closes
    // in u only if both of them close.
    set_box(box, 0.0, 0.0, 1.0, 1.0);
    *uclosed = (s->curves && is_generator_closed(s->curves[0], RSURF_CLOSURE_TOL)
                && is_generator_closed(s->curves[1], RSURF_CLOSURE_TOL)) ? 1 : 0;
    *vclosed = 0;
}

int get_surface_closed_condition(gco_data* entries, int gco_id, int* uclosed, int* vclosed,
                                 double* box)
{
    gco_data& e = entries[gco_id];
    int type = (e.header && e.data) ? e.header->type : 0;
    switch (type) {
    case GCO_PSURFACE:
        get_psurface_closed_condition((psurface*)e.data, uclosed, vclosed, box);
        return 0;
    case GCO_TCYLINDER:
        get_tcylinder_closed_condition((const tcylinder*)e.data, uclosed, box);
        *vclosed = 0;
        return 0;
    case GCO_SREVOLUTION:
        get_srevolution_closed_condition((const srevolution*)e.data, uclosed, vclosed, box);
        return 0;
    case GCO_RSURFACE:
        get_rsurface_closed_condition((const rsurface*)e.data, uclosed, vclosed, box);
        return 0;
    case GCO_PLANE:
        set_box(box, -UNBOUNDED_PARAM, -UNBOUNDED_PARAM, UNBOUNDED_PARAM, UNBOUNDED_PARAM);
        *uclosed = *vclosed = 0;
        return 0;
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
        get_surface_param_range(entries, gco_id, box);
        *uclosed = 0;
        *vclosed = 1;
        return 0;
    case GCO_TORUS:
        get_torus_closed_condition((const torus*)e.data, uclosed, vclosed, box);
        return 0;
    default:
        // The outputs have not been written on this path, so a caller must preset them or ignore
        // them.
        print_error_msg("Error in checking of surface for closed condition\n");
        return -1;
    }
}

int get_surface_c0_knots(gco_data* entries, int gco_id, surface_knot_breaks* breaks)
{
    // Preset because a failing closure query writes nothing; the box then stays 0..1 both ways.
    breaks->uclosed = breaks->vclosed = 0;
    breaks->box[0] = breaks->box[1] = 0.0;
    breaks->box[2] = breaks->box[3] = 1.0;
    if (get_surface_closed_condition(entries, gco_id, &breaks->uclosed, &breaks->vclosed, breaks->box) != 0)
        breaks->uclosed = breaks->vclosed = 0;
    breaks->nu = breaks->nv = 0;
    breaks->ubreaks = breaks->vbreaks = nullptr;
    breaks->utol = breaks->vtol = 0.0;
    gco_data& e = entries[gco_id];
    int type = (e.header && e.data) ? e.header->type : 0;
    const generator* g = nullptr;
    if (type == GCO_TCYLINDER)
        g = ((const tcylinder*)e.data)->generator;
    else if (type == GCO_SREVOLUTION)
        g = ((const srevolution*)e.data)->generator;
    // In a swept surface only u follows the generator's knots, so nv stays 0 and vbreaks null.
    if (g && g->curve && (g->curve_type & 0xff) == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)g->curve;
        fill_breaks(c->knots, c->npoints + c->degree - 1, c->degree, c->npoints, c->form != 'n',
                    &breaks->nu, &breaks->ubreaks, &breaks->utol);
    } else if (type == GCO_PSURFACE) {
        const psurface* s = (const psurface*)e.data;
        fill_breaks(s->uknots, s->ncols + s->degree_u - 1, s->degree_u, s->ncols, s->form != 'n',
                    &breaks->nu, &breaks->ubreaks, &breaks->utol);
        fill_breaks(s->vknots, s->nrows + s->degree_v - 1, s->degree_v, s->nrows, s->form != 'n',
                    &breaks->nv, &breaks->vbreaks, &breaks->vtol);
    }
    return 0;
}
