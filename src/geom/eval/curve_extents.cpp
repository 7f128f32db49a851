// Curve extents, end points, closure tests and reversal by curve type.
#include "geom/eval/curve_extents.h"

#include "geom/eval/conic_eval.h"
#include "geom/eval/curve_cut_reverse.h"
#include "geom/eval/pcurve_eval.h"
#include "geom/eval/pcurve_knot_ops.h"
#include "geom/eval/pcurve_sample_cache.h"
#include "geom/eval/string_eval.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"

#include <algorithm>
#include <cmath>

namespace {

// Reports a curve's parameter range, end points and closure, and changes its range or direction,
// by switching on the record type. Conics keep their range as two angles, strings report a fixed 0
// to 1, and pcurves keep extents with a trim mark. Both range setters meet in one helper but ask
// it for different pcurve trims. Reversal works in place and mirrors the range along with the
// geometry, so a range meant for the original direction has to be set before reversing.
// Unsupported types give -1, except in reversal, which leaves them as they are.
const double TWO_PI = 6.283185307179586;
// Sweep tolerance of a closed conic.
const double CONIC_CLOSURE_TOL = 1e-5;
// First closure tolerance of a pcurve (model units) and the number of tenfold refinements.
const double PCURVE_CLOSURE_TOL = 0.001;
// The passes use 1e-3, 1e-4, 1e-5 and 1e-6 in turn.
const int PCURVE_CLOSURE_PASSES = 4;

// Compares coordinate by coordinate, so the tolerance is a box half-width and not a distance: an
// offset of 0.0009 in x and in y still counts as equal at 0.001.
bool differ(const double* a, const double* b, double tol)
{
    return std::fabs(a[0] - b[0]) > tol || std::fabs(a[1] - b[1]) > tol || std::fabs(a[2] - b[2]) > tol;
}

int set_curve_range(int type, void* curve, double start, double end, bool knot_range_trim)
{
    switch (type) {
    case GCO_CONIC: {
        conic* c = (conic*)curve;
        c->start_angle = start;
        c->end_angle = end;
        return 0;
    }
    case GCO_STRING:
        return cut_string_to_range((string*)curve, start, end);
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)curve;
        c->extents[0] = start;
        c->extents[1] = end;
        // The extents and the trim mark are stored before either trim routine runs, as both get
        // nothing but the curve itself.
        c->trim = 1;
        return knot_range_trim ? trim_pcurve_to_range(&c) : apply_pcurve_trim_extents(&c);
    }
    default:
        return -1;
    }
}

} // namespace

int get_gco_curve_extents(gco_data* entries, int gco_id, double* start, double* end)
{
    gco_data& e = entries[gco_id];
    // A missing header becomes type 0 and is meant to end in the default branch; the data pointer,
    // in contrast, is read unchecked and must be set for a conic.
    int type = e.header ? e.header->type : 0;
    switch (type) {
    case GCO_CONIC:
        *start = ((const conic*)e.data)->start_angle;
        *end = ((const conic*)e.data)->end_angle;
        return 0;
    case GCO_STRING:
        *start = 0.0;
        *end = 1.0;
        return 0;
    case GCO_PCURVE:
        get_pcurve_extents((const pcurve*)e.data, start, end);
        return 0;
    default:
        print_error_msg("Error in definition of curve extents");
        print_error_msg("- unsupported curve type %d\n", type);
        return -1;
    }
}

int set_gco_curve_extents(gco_data* entries, int gco_id, double start, double end)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    return set_curve_range(e.header->type, e.data, start, end, true);
}

int set_curve_trim_range(generator* g, double start, double end)
{
    if (!g || !g->curve)
        return -1;
    // Only the low byte of curve_type selects the record type; higher bits are masked off before
    // the switch.
    return set_curve_range(g->curve_type & 0xff, g->curve, start, end, false);
}

int get_pcurve_end_points(const pcurve* c, double* ends)
{
    // A trimmed NURBS may end anywhere between its poles, so its ends are evaluated at the
    // extents. In the other cases the first and last stored points serve as the ends.
    if (c->form == 'n' && c->trim) {
        return eval_pcurve_nurbs_points(c, 2, c->extents, 0, ends);
    }
    if (c->form != 'n' && c->form != 's' && c->form != 'z')
        return -1;
    for (int k = 0; k < 3; k++) {
        // Points are stored relative to origin, with x, y, z not multiplied by the weight, so
        // adding the origin is enough and no division is needed.
        ends[k] = c->points[0][k] + c->origin[k];
        ends[3 + k] = c->points[c->npoints - 1][k] + c->origin[k];
    }
    return 0;
}

int get_gco_curve_end_points(gco_data* entries, int gco_id, double* ends)
{
    gco_data& e = entries[gco_id];
    if (!e.header || !e.data)
        return -1;
    const double t01[2] = {0.0, 1.0};
    switch (e.header->type) {
    case GCO_CONIC:
        return eval_conic_points((const conic*)e.data, 2, t01, 1, ends) == 0 ? 0 : -1;
    case GCO_STRING:
        return eval_string_points((const string*)e.data, 2, t01, 1, ends);
    case GCO_PCURVE:
        return get_pcurve_end_points((const pcurve*)e.data, ends);
    case GCO_COMP_CRV:
        // The composite routine calls back into this function for its first and last member, so
        // nested composites resolve by recursion.
        return get_comp_crv_end_points(entries, gco_id, ends);
    default:
        return -1;
    }
}

// Only forms 'a' and 'e' can be closed, and the sweep may run either way because its absolute
// value is compared. A sweep from -pi to pi is closed; one from 0 to 6.2831 misses the full turn
// by about 8.5e-5 and stays open.
void get_conic_closed_condition(const conic* c, int* closed, double* range)
{
    range[0] = c->start_angle;
    range[1] = c->end_angle;
    *closed = ((c->form == 'a' || c->form == 'e')
               && std::fabs(std::fabs(c->end_angle - c->start_angle) - TWO_PI) < CONIC_CLOSURE_TOL) ? 1 : 0;
}

// Closed means that the ends meet while the curve between them moves away. If everything lies
// within the tolerance, a tiny loop can't be told from a collapsed curve, so the tolerance shrinks
// tenfold and the test repeats. A loop 0.0005 across with equal ends is undecided at 0.001 and
// closed at 0.0001. A curve still undecided after the last pass counts as open, as does one with
// two points or fewer.
void get_pcurve_closed_condition(const pcurve* c, int* closed, double* range)
{
    *closed = 0;
    double tol = PCURVE_CLOSURE_TOL;
    if (c->npoints > 2) {
        if (c->trim) {
            const double t[3] = {0.0, 0.5, 1.0};
            double p[9];
            if (eval_pcurve(c, 3, t, 1, p) == 0) {
                for (int pass = 0; pass < PCURVE_CLOSURE_PASSES; pass++) {
                    if (differ(p, p + 6, tol)) {
                        *closed = 0;
                        break;
                    }
                    if (differ(p + 3, p, tol)) {
                        *closed = 1;
                        break;
                    }
                    tol *= 0.1;
                }
            }
        } else {
            const int n = c->npoints;
            for (int pass = 0; pass < PCURVE_CLOSURE_PASSES; pass++) {
                *closed = 1;
                // The origin is left out here because it shifts both points equally and cancels in
                // the difference.
                if (differ(c->points[0], c->points[n - 1], tol)) {
                    *closed = 0;
                    break;
                }
                bool spread = false;
                // One interior point away from the end is enough to settle the curve as closed.
                for (int i = 1; i < n - 1 && !spread; i++)
                    spread = differ(c->points[i], c->points[n - 1], tol);
                if (spread)
                    break;
                *closed = 0;
                tol *= 0.1;
            }
        }
    }
    get_pcurve_extents(c, &range[0], &range[1]);
}

int get_curve_closed_condition(gco_data* entry, int* closed, double* range)
{
    int type = entry->header ? entry->header->type : 0;
    switch (type) {
    case GCO_CONIC:
        get_conic_closed_condition((const conic*)entry->data, closed, range);
        return 0;
    case GCO_STRING:
        *closed = 0;
        range[0] = 0.0;
        range[1] = 1.0;
        return 0;
    case GCO_PCURVE:
        get_pcurve_closed_condition((const pcurve*)entry->data, closed, range);
        return 0;
    // closed and range are left unwritten for other types, composites included, so callers must
    // check the result first.
    default:
        print_error_msg("Error in checking of curve for closed condition\n");
        return -1;
    }
}

// Negating columns 1 and 2 of orient is a half turn about the first axis, so the frame keeps its
// handedness. The vertex takes the same signs, which leaves the product of orient and vertex
// unchanged. A point at angle t is now found at -t, so the angles are negated and exchanged: 0 to
// pi/2 becomes -pi/2 to 0, still ascending.
void reverse_conic(conic** address)
{
    conic* c = *address;
    for (int i = 0; i < 3; i++) {
        c->orient[i][1] = -c->orient[i][1];
        c->orient[i][2] = -c->orient[i][2];
    }
    c->vertex.y = -c->vertex.y;
    c->vertex.z = -c->vertex.z;
    c->theta = -c->theta;
    double start = c->start_angle;
    c->start_angle = -c->end_angle;
    c->end_angle = -start;
}

void reverse_pcurve(pcurve** address)
{
    pcurve* c = *address;
    const int n = c->npoints;
    // The knot vector is stored without the extra knot at either end: 5 poles of degree 3 have 7
    // knots, not 9.
    const int nknots = n + c->degree - 1;
    // Read before the knots change, since every mirrored value below is last minus the old one.
    const double last = c->knots[nknots - 1];
    std::reverse(c->points, c->points + n);
    if (c->form == 'n') {
        // Mirroring makes the knots descend, and the reversal restores their order: 0 0 0 1 3 3 3
        // becomes 3 3 3 2 0 0 0, then 0 0 0 2 3 3 3.
        for (int i = 0; i < nknots; i++)
            c->knots[i] = last - c->knots[i];
        std::reverse(c->knots, c->knots + nknots);
    }
    // Forms 's' and 'z' keep their uniform knots, which map onto themselves; the extents of
    // every form follow the reversed parameter.
    double start = c->extents[0];
    c->extents[0] = last - c->extents[1];
    c->extents[1] = last - start;
    pcurve_aux* aux = c->aux;
    drop_pcurve_dense_samples(aux);
    if (aux) {
        for (int i = 0; i < aux->nvalues; i++)
            aux->values[i] = last - aux->values[i];
        std::reverse(aux->values, aux->values + aux->nvalues);
        if (aux->mults)
            std::reverse(aux->mults, aux->mults + aux->nvalues);
        // params may be the same array as values; mirroring it a second time would bring back the
        // old parameters.
        if (aux->params && aux->params != aux->values) {
            for (int i = 0; i < aux->nsamples; i++)
                aux->params[i] = last - aux->params[i];
            std::reverse(aux->params, aux->params + aux->nsamples);
        }
        if (aux->samples) {
            double (*s)[6] = (double (*)[6])aux->samples;
            std::reverse(s, s + aux->nsamples);
            // The first three doubles of a sample keep their values, while the last three change
            // sign, as a first derivative does when the parameter runs backwards.
            for (int i = 0; i < aux->nsamples; i++)
                for (int k = 3; k < 6; k++)
                    s[i][k] = -s[i][k];
        }
    }
}

// Only the first section is turned; a null string or one without sections is left alone.
void reverse_string_points(string** address)
{
    string* s = *address;
    if (!s || s->nsections < 1)
        return;
    string_section& sec = s->sections[0];
    std::reverse(sec.points, sec.points + sec.npoints);
}

void reverse_gco_curve(gco_data* entry)
{
    if (!entry->header || !entry->data)
        return;
    switch (entry->header->type) {
    case GCO_CONIC: {
        conic* c = (conic*)entry->data;
        reverse_conic(&c);
        break;
    }
    case GCO_STRING: {
        string* s = (string*)entry->data;
        reverse_string_points(&s);
        break;
    }
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)entry->data;
        reverse_pcurve(&c);
        break;
    }
    default:
        break;
    }
}
