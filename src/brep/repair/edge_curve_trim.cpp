// Edge curve trims to the edge's vertices, with the graded warnings of B-spline edge curves
// whose vertices lie outside their knot range.
#include "brep/repair/edge_curve_trim.h"

#include "brep/repair/degenerate_vertices.h"

#include "brep/validate/pcurve_join.h"
#include "brep/validate/repair_entities.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>

static const char* const ORDER_MESSAGE = "Error in vertex trimming points on edge bcurve - incorrect order\n";
static const char* const CYCLE_WARNING = "Closed curve found - curve will be cycled and trimmed - WARNING only\n";

// The two end vertices of an edge; false when either is not a vertex.
static bool edge_vertices(gco_block* block, const edge* e, const vertex** a, const vertex** b)
{
    *a = (const vertex*)repair_record(block, e->vertid[0], GCO_VERTEX);
    *b = (const vertex*)repair_record(block, e->vertid[1], GCO_VERTEX);
    // Both pointers are assigned in either case, so a caller may use them only after a true
    // result.
    return *a && *b;
}

// Takes the angles of the two vertices on the conic as its trim. The record is written only after
// both inversions succeeded, so a failure leaves the old angles.
int trim_conic_edge_to_vertices(gco_block* block, int edge_id)
{
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    conic* c = e ? (conic*)repair_record(block, e->curvid, GCO_CONIC) : nullptr;
    const vertex *va, *vb;
    if (!c || !edge_vertices(block, e, &va, &vb)) return -1;
    double foot[3], a = 0, b = 0, dist = 0;
    if (invert_point_on_conic(c, va->org, foot, &a, &dist) != 0) return -1;
    if (invert_point_on_conic(c, vb->org, foot, &b, &dist) != 0) {
        print_error_msg("Error in location of vertex trimming point on edge conic\n");
        return -1;
    }
    const double gap = std::sqrt((va->org[0] - vb->org[0]) * (va->org[0] - vb->org[0]) +
                                 (va->org[1] - vb->org[1]) * (va->org[1] - vb->org[1]) +
                                 (va->org[2] - vb->org[2]) * (va->org[2] - vb->org[2]));
    // The end angle must lie above the start angle. An arc across angle zero, a = 5.5 and b = 1,
    // becomes 5.5 to 7.283; coinciding vertices with a = b = 0 give the full turn 0 to TWO_PI.
    if (a > b - 1e-7 && (gap < 1e-5 || (b - a) * c->hmajor < 1e-7)) b += TWO_PI;
    c->start_angle = a;
    c->end_angle = b;
    return 0;
}

int trim_string_edge_to_vertices(gco_block* block, int edge_id)
{
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    string* s = e ? (string*)repair_record(block, e->curvid, GCO_STRING) : nullptr;
    const vertex *va, *vb;
    if (!s || !edge_vertices(block, e, &va, &vb)) return -1;
    if (s->nsections < 1 || !s->sections || s->sections[0].npoints < 2) return -1;
    double fa[3], fb[3], t = 0, dist = 0;
    // Both feet are found before either end moves, since moving the first end would change the
    // string that the second vertex is projected onto.
    if (invert_point_on_string2(s, va->org, fa, &t, &dist) != 0) return -1;
    if (invert_point_on_string2(s, vb->org, fb, &t, &dist) != 0) return -1;
    // The string's own ends move: its first point and the last point of its last section, so
    // that the inner points of a longer string stay where they are.
    if (set_string_end_point(s, fa, 0) != 0 || set_string_end_point(s, fb, 1) != 0) return -1;
    return 0;
}

// Parameter tolerances of a pcurve from its first knot span and first control leg.
static void pcurve_param_tolerances(const pcurve* c, double* dpar, double* l)
{
    // The knot array holds npoints + degree - 1 values: four points of degree 3 have knots 0 0 0 1
    // 1 1, the first span being knots[3] - knots[0] = 1.
    const int d = c->degree, np = c->npoints;
    const double s = c->knots[d] - c->knots[0];
    const double* p0 = c->points[0];
    const double* p1 = c->points[1];
    const double L = std::sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) +
                               (p1[2] - p0[2]) * (p1[2] - p0[2]));
    // The speed at the start is d * L / s, so s * 1e-4 / (d * L) is the parameter step that moves
    // the point by 1e-4: d = 3, L = 10 and s = 1 give 3.3e-6. The cap of .001 and the fixed 1e-5
    // cover slow starts and very short legs.
    if (std::fabs(s) > 1e-4) {
        *dpar = L > 1e-4 ? std::min(.001, s * 1e-4 / (d * L)) : 1e-5;
    } else {
        // With a tiny first span the whole knot range decides: a range of 5e-5 gets a tolerance of
        // a tenth of it, 5e-6, as a fixed 1e-5 would be too coarse there.
        const double w = c->knots[np + d - 2] - c->knots[0];
        *dpar = (std::fabs(w) < 1e-4 && w > 1e-13) ? .1 * w : 1e-5;
    }
    *l = (L > 1e-4 && s > 1e-4) ? .001 * s / (d * L) : .001;
}

// Joins the curve with itself, trims the double curve to [ta, tb] and cuts it; the new curve or null.
static pcurve* cycled_curve(const pcurve* c, double ta, double tb)
{
    // Doubling makes a range across the seam one piece: on a curve over 0 to 1, the range .8 to
    // 1.2 lies inside the joined curve. The caller owns the result.
    pcurve* twice = nullptr;
    if (join_pcurves(c, c, &twice) != 0) return nullptr;
    twice->trim = 1;
    twice->extents[0] = ta;
    twice->extents[1] = tb;
    if (trim_pcurve_to_range(&twice) != 0) free_pcurve(&twice);
    return twice;
}

// Finds the vertices' parameters, puts them in rising order by cycling a closed curve if need be,
// and stores them as the trim range. A cycled curve replaces the edge's curve record, so pointers
// to the old one must not be kept across this call.
int trim_pcurve_edge_to_vertices(gco_block* block, int edge_id)
{
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    pcurve* c = e ? (pcurve*)repair_record(block, e->curvid, GCO_PCURVE) : nullptr;
    const vertex *va, *vb;
    if (!c || !edge_vertices(block, e, &va, &vb)) return -1;
    if (c->form != 'n' || !c->knots || c->npoints < 2 || c->degree < 1) return -1;
    gco_data* entries = block->items;
    double foot[3], ta = 0, tb = 0, dist = 0;
    if (invert_point_on_gco_curve(entries, e->curvid, va->org, foot, &ta, &dist) != 0) return -1;
    if (invert_point_on_gco_curve(entries, e->curvid, vb->org, foot, &tb, &dist) != 0) return -1;
    double dpar, l;
    pcurve_param_tolerances(c, &dpar, &l);
    if (ta > tb - 1e-4 * dpar) {
        int closed = 0;
        double range[2];
        // Only a closed curve can be started at another point; on an open one the wrong order is a
        // failure.
        if (get_curve_closed_condition(&entries[e->curvid], &closed, range) != 0 || !closed) {
            print_error_msg("%s", ORDER_MESSAGE);
            return -1;
        }
        bool cycle = true;
        // Both vertices at one parameter ask for the whole closed curve. At the seam its own range
        // serves without any cutting.
        if (std::fabs(ta - tb) < dpar) {
            if (std::fabs(ta - range[0]) < dpar || std::fabs(ta - range[1]) < dpar) {
                ta = range[0];
                tb = range[1];
                cycle = false;
            } else {
                // Away from the seam the curve has to start at the vertex: over the range 0 to 1,
                // ta = tb = .3 becomes .3 to 1.3.
                const double period = range[1] - range[0];
                while (ta < range[0]) ta += period;
                while (ta > range[1]) ta -= period;
                tb = ta + period;
                print_error_msg("Error in vertex trimming points on edge bcurve\n");
                print_warn_msg("%s", CYCLE_WARNING);
            }
        } else {
            print_error_msg("%s", ORDER_MESSAGE);
            // The end lies past the seam, one trim length further on: ta = .8 and tb = .2 with
            // extents 0 to 1 become .8 to 1.2.
            tb += c->extents[1] - c->extents[0];
            print_warn_msg("%s", CYCLE_WARNING);
        }
        if (cycle) {
            pcurve* fresh = cycled_curve(c, ta, tb);
            if (!fresh) {
                print_error_msg("%s", ORDER_MESSAGE);
                return -1;
            }
            // The old curve is freed only once its replacement exists. The block entry and c must
            // both be switched, since the code below goes on with c.
            free_pcurve(&c);
            entries[e->curvid].data = fresh;
            c = fresh;
            ta = c->extents[0];
            tb = c->extents[1];
            // The new curve has another first span and first leg, so the old tolerances no longer
            // apply.
            pcurve_param_tolerances(c, &dpar, &l);
        }
    }
    const double k0 = c->knots[0], k1 = c->knots[c->npoints + c->degree - 2];
    // The curve already ends at the vertices, through its full knot range or its present trim, and
    // the record stays untouched.
    if ((std::fabs(ta - k0) < dpar && std::fabs(tb - k1) < dpar) ||
        (c->trim == 1 && std::fabs(ta - c->extents[0]) < dpar && std::fabs(tb - c->extents[1]) < dpar))
        return 0;
    if (ta < k0 - l || tb > k1 + l) {
        print_error_msg("Error in vertex trimming points on edge bcurve - not on curve\n");
        // Grades the overshoot. Over a range 0 to 1, up to 10 l outside gives a plain warning, ta
        // = -.05 a severe one, -.15 a very severe one, and -.25 fails.
        if (ta >= k0 - 10 * l && tb <= k1 + 10 * l) {
            print_warn_msg("   ... continuing to process - WARNING only\n");
        } else {
            const double A = .1 * (k1 - k0);
            if (ta < k0 - 2 * A || tb > k1 + 2 * A) return -1;
            if (ta < k0 - A || tb > k1 + A) print_warn_msg("   ... continuing to process - VERY SEVERE WARNING!!\n");
            else print_warn_msg("   ... continuing to process - SEVERE WARNING\n");
        }
        // After a warning both ends go to the full knot range, including an end that was inside
        // it.
        ta = k0;
        tb = k1;
    }
    c->trim = 1;
    c->extents[0] = ta;
    c->extents[1] = tb;
    return 0;
}

int trim_edge_curve_to_vertices(gco_block* block, int edge_id)
{
    const edge* e = (const edge*)repair_record(block, edge_id, GCO_EDGE);
    if (!e) return -1;
    // Decided by the type of the curve record, so an edge without a usable curve ends in the
    // default branch.
    switch (repair_entity_type(block, e->curvid)) {
    case GCO_CONIC: return trim_conic_edge_to_vertices(block, edge_id);
    case GCO_STRING: return trim_string_edge_to_vertices(block, edge_id);
    case GCO_PCURVE: return trim_pcurve_edge_to_vertices(block, edge_id);
    default: return -1;
    }
}
