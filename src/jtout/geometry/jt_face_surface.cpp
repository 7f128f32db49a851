// Face surfaces prepared for JT NURBS faces: analytic surfaces become surfaces of revolution
// over the face, swept and ruled surfaces become psurfaces, planes become bilinear psurfaces
// over the face, and every psurface gets clamped knot vectors running from 0 to 1. The block's
// surface entity is replaced by the prepared psurface, so later faces on it find it ready.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_uv_area.h"
#include "brep/validate/trim_extension.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/swept_to_psurface.h"
#include "geom/nurbs/conversions/analytic_to_srev.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "geom/nurbs/conversions/psurface_degree_reduction.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Relative tolerance (of the knot range) under which knots count as equal.
static const double KNOT_REL_TOL = 1e-7;
// A remainder of a uv span below this (radians) is taken as a whole period.
static const double PERIOD_REMAINDER_TOL = .001;
// A uv span below this (radians) is taken as a whole period.
static const double EMPTY_SPAN_TOL = 1e-4;

static int entity_type(const gco_data* entries, int gco_id)
{
    return entries[gco_id].header ? entries[gco_id].header->type : (int)GCO_NONE;
}

// Frees the entity's data and stores `record` as its data with the type.
static void replace_surface_data(gco_data* entries, int gco_id, int type, void* record)
{
    free_entity_data(entries, gco_id);
    entries[gco_id].data = record;
    entries[gco_id].header->type = type;
}

// Whole analytic surface as a surface of revolution (new record), or -1.
static int analytic_to_srev(int type, void* record, srevolution** out)
{
    switch (type) {
    case GCO_CYLINDER: return convert_cylinder_to_srev((cylinder*)record, out);
    case GCO_CONE: return convert_cone_to_srev((cone*)record, out);
    case GCO_SPHERE: return convert_sphere_to_srev((sphere*)record, out);
    case GCO_TORUS: return convert_torus_to_srev((torus*)record, out);
    default: return -1;
    }
}

static bool is_analytic_surface(int type)
{
    return type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE || type == GCO_TORUS;
}

int convert_analytic_surface_to_srev(gco_data* entries, int gco_id)
{
    const int type = entity_type(entries, gco_id);
    if (!is_analytic_surface(type)) return 0;
    srevolution* srev = nullptr;
    if (analytic_to_srev(type, entries[gco_id].data, &srev) != 0 || !srev) {
        print_error_msg("in Conversion of Analytic Surface GCO %d\n", gco_id);
        return -1;
    }
    replace_surface_data(entries, gco_id, GCO_SREVOLUTION, srev);
    return 0;
}

int convert_surface_to_psurface(gco_data* entries, int gco_id)
{
    const int type = entity_type(entries, gco_id);
    psurface* ps = nullptr;
    int rc;
    switch (type) {
    case GCO_TCYLINDER: rc = convert_tcyl_to_psurface((const tcylinder*)entries[gco_id].data, &ps); break;
    case GCO_SREVOLUTION: rc = convert_srev_to_psurface((const srevolution*)entries[gco_id].data, &ps); break;
    case GCO_RSURFACE: rc = convert_rsurface_to_psurface((const rsurface*)entries[gco_id].data, &ps); break;
    default: return 0;
    }
    if (rc != 0 || !ps) {
        free_psurface(&ps);
        print_error_msg("in Conversion of Analytic Surface GCO %d\n", gco_id);
        return -1;
    }
    replace_surface_data(entries, gco_id, GCO_PSURFACE, ps);
    return 0;
}

// A loop set whose longitude turns by a whole period within this (radians) winds about the axis.
static const double POLE_WINDING_TOL = .1;

// The turn in longitude (v) of the face's loops together: a whole period when they surround a
// pole of the surface (a sphere's pole, a cone's apex) that no uv curve reaches, 0 when their
// turns cancel (a band between two rings) or they do not go round.
static double face_longitude_turn(const face* f)
{
    int uses = 0;
    for (int d = 0; d < f->ndom; d++) uses += f->nedges[d];
    double turn = 0;
    for (int i = 0; i < uses; i++) {
        double ends[6];
        if (f->curvelist[i] && get_pcurve_end_points(f->curvelist[i], ends) == 0) turn += ends[4] - ends[1];
    }
    return turn;
}

static bool winds_once(double turn)
{
    return std::fabs(std::fabs(turn) - TWO_PI) <= POLE_WINDING_TOL;
}

// The sphere pole that a face's boundary surrounds: its loops together turn once about the axis
// in longitude (v), so that the face holds a pole that no uv curve reaches. 1 for the pole at
// latitude (u) pi / 2, -1 for the pole at -pi / 2, 0 when the face holds none. The face lies on
// the left of its boundary in (u, v) when it runs with the surface normal: there a turn of
// +2 pi leaves the pole at -pi / 2 on the left.
static int sphere_face_enclosed_pole(const face* f)
{
    const double turn = face_longitude_turn(f);
    if (!winds_once(turn)) return 0;
    const bool lower = (turn > 0) == (f->dirn >= 0);
    return lower ? -1 : 1;
}

// Widens the side distance range (box[0], box[2]) of a face on a cone to the apex when the
// face's loops surround it (one ring and no curve to the tip): the cone runs on without end on
// the other side, so a bounded face that goes once round holds the apex.
static void reach_cone_apex(const face* f, const cone* c, double* box)
{
    if (!winds_once(face_longitude_turn(f))) return;
    double range[4];
    get_cone_param_range(c, range);
    if (range[0] > -UNBOUNDED_PARAM)
        box[0] = range[0];
    else if (range[2] < UNBOUNDED_PARAM)
        box[2] = range[2];
}

// The lowest longitude (v) of a loop of the face that runs a whole turn round the axis on its
// own (its curves' v span a period within PERIOD_REMAINDER_TOL); false when no loop does. Such
// a loop fixes the face's turn: curves of other loops may lie whole periods away from it.
static bool whole_turn_loop_start(const face* f, double* v0)
{
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], d++) {
        double lo = 0, hi = 0;
        bool started = false;
        for (int i = first; i < first + f->nedges[d]; i++) {
            const pcurve* c = f->curvelist[i];
            for (int k = 0; c && k < c->npoints; k++) {
                const double v = c->points[k][1] + c->origin[1];
                lo = started ? std::min(lo, v) : v;
                hi = started ? std::max(hi, v) : v;
                started = true;
            }
        }
        if (started && hi - lo > TWO_PI - PERIOD_REMAINDER_TOL) {
            *v0 = lo;
            return true;
        }
    }
    return false;
}

// Takes whole periods off the span [lo, hi] so that at most one period remains.
static void reduce_to_one_period(double lo, double* hi)
{
    const double span = *hi - lo;
    if (span <= TWO_PI) return;
    double periods = std::floor(span / TWO_PI);
    if (span - periods * TWO_PI < PERIOD_REMAINDER_TOL) periods -= 1;
    *hi -= periods * TWO_PI;
}

int convert_face_analytic_surface(gco_data* entries, int face_id)
{
    const face* f = (const face*)entries[face_id].data;
    const int surface_id = f->surfid;
    const int type = entity_type(entries, surface_id);
    if (!is_analytic_surface(type)) return 0;
    // Inner loops go into the period window of the outer one, so that the box below spans the
    // face once.
    if (f->ndom > 1 && order_face_domains(entries, face_id) != 0) print_error_msg("in Ordering of Face %d Domains \n", face_id);
    void* record = entries[surface_id].data;
    srevolution* srev = nullptr;
    double box[4];
    int rc;
    if (get_face_uv_extents(f, box) != 0) {
        rc = analytic_to_srev(type, record, &srev);
    } else {
        double turn_start = 0;
        if (whole_turn_loop_start(f, &turn_start)) {
            box[1] = turn_start;
            box[3] = turn_start + TWO_PI;
        }
        reduce_to_one_period(box[1], &box[3]);
        if (std::fabs(box[3] - box[1]) < EMPTY_SPAN_TOL || box[3] - box[1] > TWO_PI) box[3] = box[1] + TWO_PI;
        if (type == GCO_SPHERE) {
            reduce_to_one_period(box[0], &box[2]);
            // The surface reaches the pole a face surrounds, so that the face is whole on it.
            const int pole = sphere_face_enclosed_pole(f);
            if (pole > 0) box[2] = PI / 2;
            if (pole < 0) box[0] = -PI / 2;
        }
        if (type == GCO_CONE) reach_cone_apex(f, (const cone*)record, box);
        switch (type) {
        case GCO_CYLINDER: rc = cylinder_to_srev_in_box((const cylinder*)record, box, &srev); break;
        case GCO_CONE: rc = cone_to_srev_in_box((const cone*)record, box, &srev); break;
        case GCO_SPHERE: rc = sphere_to_srev_in_box((sphere*)record, box, &srev); break;
        default: rc = torus_to_srev_in_box((torus*)record, box, &srev); break;
        }
    }
    if (rc != 0 || !srev) {
        print_error_msg("in Conversion of Analytic Surface GCO %d\n", surface_id);
        return -1;
    }
    replace_surface_data(entries, surface_id, GCO_SREVOLUTION, srev);
    return 0;
}

// One stored knot vector of m values clamped at its ends (degree p): the p values that stand
// for each end's multiplicity are made the end value where they lie within the knot tolerance
// of it. The first knot after them is an interior knot however close it lies (a span of a few
// nanometres at a blend's end), and snapping it too would give the end more than p + 1 knots in
// the full vector, a net no B-spline evaluator takes.
static void clamp_knots(double* k, int m, int p)
{
    if (!k || m < 2) return;
    const double tol = KNOT_REL_TOL * (k[m - 1] - k[0]);
    for (int i = 1; i < p && i < m; ++i) {
        if (k[i] - k[0] < tol) k[i] = k[0];
        if (k[m - 1] - k[m - 1 - i] < tol) k[m - 1 - i] = k[m - 1];
    }
}

int clamp_psurface_end_knots(psurface* s)
{
    if (!s || s->form != 'n') return -1;
    clamp_knots(s->uknots, s->ncols + s->degree_u - 1, s->degree_u);
    clamp_knots(s->vknots, s->nrows + s->degree_v - 1, s->degree_v);
    return 0;
}

// One stored knot vector moved to start at 0 and scaled to end at 1; true when it changed by
// more than the knot tolerance. Ends already within the tolerance are still made exact (a
// change too small to move any uv curve), so that the vector runs from exactly 0 to exactly 1.
static bool normalise_knots(double* k, int m)
{
    if (!k || m < 2) return false;
    const double tol = KNOT_REL_TOL * (k[m - 1] - k[0]);
    const bool shifted = std::fabs(k[0]) > tol;
    if (k[0] != 0) {
        const double k0 = k[0];
        for (int i = 0; i < m; ++i) k[i] -= k0;
    }
    const double last = k[m - 1];
    if (last == 0) return shifted;
    const bool scaled = std::fabs(1.0 / last - 1) > tol;
    // Dividing by the last knot (rather than multiplying by its inverse) makes it exactly 1.
    if (last != 1)
        for (int i = 0; i < m; ++i) k[i] /= last;
    return shifted || scaled;
}

int normalise_psurface_knots(psurface* s)
{
    if (!s || s->form != 'n') return 0;
    const bool u = normalise_knots(s->uknots, s->ncols + s->degree_u - 1);
    const bool v = normalise_knots(s->vknots, s->nrows + s->degree_v - 1);
    return (u || v) ? 1 : 0;
}

// Rebuilds the face's curvelist after its surface changed. The builder's code, or -1 when the
// face is left without a complete curvelist.
static int rebuild_face_curves(gco_data* entries, int face_id)
{
    const int rc = make_face_curvelist(entries, face_id);
    if (rc == 0) return 0;
    print_warn_msg("in Face Curve Re-Evaluation for gco id %d\n", face_id);
    if (entries[face_id].he_id == CURVELIST_FAILED) {
        print_error_msg("Face not completely defined...  Ignoring\n");
        return -1;
    }
    return rc;
}

// A copy of a psurface with explicit knots (form 'n'); null when it cannot be had.
static psurface* copy_with_knots(psurface* s)
{
    psurface* copy = copy_psurface(&s);
    if (!copy || copy->form == 'n') return copy;
    if (fill_psurface_uniform_knots(copy) != 0) free_psurface(&copy);
    return copy;
}

// The face's surface as a new psurface copy (the block's entity may be converted in place on
// the way); *changed when the surface's parameters differ from those of the face's curves.
static psurface* face_psurface_copy(gco_data* entries, int face_id, bool* changed)
{
    const face* f = (const face*)entries[face_id].data;
    const int surface_id = f->surfid;
    const int type = entity_type(entries, surface_id);
    psurface* copy = nullptr;
    if (type == GCO_PSURFACE) {
        copy = copy_with_knots((psurface*)entries[surface_id].data);
    } else if (type == GCO_PLANE) {
        int nu = 0, nv = 0;
        double *old_u = nullptr, *new_u = nullptr, *old_v = nullptr, *new_v = nullptr;
        if (convert_plane_face_to_psurface((const plane*)entries[surface_id].data, f, &nu, &old_u, &new_u, &nv, &old_v,
                                           &new_v, &copy) != 0)
            copy = nullptr;
        std::free(old_u);
        std::free(new_u);
        std::free(old_v);
        std::free(new_v);
        *changed = true;
    } else {
        if (convert_surface_to_psurface(entries, surface_id) != 0 || entity_type(entries, surface_id) != GCO_PSURFACE)
            return nullptr;
        copy = copy_with_knots((psurface*)entries[surface_id].data);
        *changed = true;
    }
    return copy;
}

// Whether the face's surface is a psurface whose knots normalise_psurface_knots changes: the
// face's curvelist is then rebuilt in the new parameters.
static bool psurface_reparametrised(gco_data* entries, int surface_id)
{
    if (entity_type(entries, surface_id) != GCO_PSURFACE) return false;
    psurface* copy = copy_with_knots((psurface*)entries[surface_id].data);
    const bool changed = copy && normalise_psurface_knots(copy);
    free_psurface(&copy);
    return changed;
}

int prepare_face_surface(gco_data* entries, int face_id)
{
    const face* f = (const face*)entries[face_id].data;
    if (!f || !f->nedges) {
        print_info_msg("Ignore Face [%d] - Empty edge list\n", face_id);
        return -1;
    }
    if (f->ndom < 1 || f->nedges[0] == 0) {
        print_info_msg("Ignore Face [%d] - No Edges defined\n", face_id);
        return -1;
    }
    // The fixup curvelist is made in the surface's own parameters. On a psurface whose knots
    // are normalised below, the rebuild in the new parameters replaces it whole (a projection
    // of every edge, costly on a high-degree surface), and a curve of it kept where the
    // rebuild fails would lie in the old parameters: there it is not made.
    if (fixup_face && !psurface_reparametrised(entries, f->surfid)) make_face_curvelist(entries, face_id);
    if (convert_face_analytic_surface(entries, face_id) != 0) return -1;

    f = (const face*)entries[face_id].data;
    const int surface_id = f->surfid;
    bool changed = false;
    psurface* copy = face_psurface_copy(entries, face_id, &changed);
    if (!copy) return -1;
    // The entity's old record is released whatever the min memory setting: nothing refers to it.
    if (normalise_psurface_knots(copy)) changed = true;
    clamp_psurface_end_knots(copy);
    replace_surface_data(entries, surface_id, GCO_PSURFACE, copy);

    int result = 0;
    if (changed) {
        result = rebuild_face_curves(entries, face_id);
        if (result == -1 && entries[face_id].he_id == CURVELIST_FAILED) return -1;
    }
    // Trims that reach past the surface's range (extrapolated trims) widen the surface first;
    // the psurface is extended in place.
    if (extend_surface_for_trim(entries, face_id) != 0) return result;
    copy = (psurface*)entries[surface_id].data;
    double box[4];
    get_psurface_param_range(copy, box);
    if (box[0] >= 0 && box[1] >= 0 && box[2] <= 1 && box[3] <= 1) return result;
    normalise_psurface_knots(copy);
    clamp_psurface_end_knots(copy);
    result = rebuild_face_curves(entries, face_id);
    if (result == -1 && entries[face_id].he_id == CURVELIST_FAILED) return -1;
    return result;
}

JtkNURBSSurface* create_nurbs_surface_jt(gco_data* entries, int surface_id)
{
    if (entity_type(entries, surface_id) != GCO_PSURFACE || !entries[surface_id].data) return nullptr;
    psurface* s = (psurface*)entries[surface_id].data;
    if (s->degree_u > JT_MAX_DEGREE || s->degree_v > JT_MAX_DEGREE) {
        print_debug_msg("Psurface [%d] degree exceeds JT limit U[%d] V[%d] - reduce it\n", surface_id, s->degree_u,
                        s->degree_v);
        if (reduce_psurface_degree(s, JT_DEGREE_REDUCTION_TOL) != 0)
            print_error_msg("failed to reduce PSurface degree\n");
        else
            print_debug_msg("PSurface reduced degree UV(%d %d) and new control points UV(%d %d)\n", s->degree_u,
                            s->degree_v, s->ncols, s->nrows);
    }
    const int nu = s->ncols, nv = s->nrows, du = s->degree_u, dv = s->degree_v;
    if (nu < 1 || nv < 1 || !s->rows) return nullptr;
    std::vector<double> uk((size_t)(nu + du + 1)), vk((size_t)(nv + dv + 1));
    make_jt_knot_vector(s->form, du, nu, s->uknots, uk.data());
    make_jt_knot_vector(s->form, dv, nv, s->vknots, vk.data());
    // Weighted surfaces of the uniform forms are rational too: their weights must not be lost.
    const bool rational = s->rational > 0;
    const int dim = rational ? 4 : 3;
    std::vector<double> poles((size_t)nu * nv * dim);
    size_t at = 0;
    for (int r = 0; r < nv; ++r)
        for (int c = 0; c < nu; ++c) {
            const double* q = s->rows[r][c];
            const double w = rational ? q[3] : 1.0;
            for (int k = 0; k < 3; ++k) poles[at++] = (q[k] + s->origin[k]) * w;
            if (rational) poles[at++] = w;
        }
    JtkNURBSSurface* jt = JtkEntityFactory::createNURBSSurface(du, dv, nu, nv);
    if (!jt) return nullptr;
    if (!jt->setKnots(uk.data(), (int)uk.size(), vk.data(), (int)vk.size()) ||
        !jt->setControlPoints(poles.data(), nu * nv, dim)) {
        abandon_jt_entity(jt);
        return nullptr;
    }
    return jt;
}
