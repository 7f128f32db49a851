// Trims of a face's surface to the face's uv box plus a margin, and the closed-psurface pass
// of the body builder and the facet generator over them.
#include "brep/validate/closed_face_trims.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

namespace {

// Set by each trim_face_surface_with_margin call that cuts a direction.
int closed_trim_done = 0;

// Fraction of the range within which a box end counts as lying at the range end (the seam
// test and the room test of a trim).
const double CLOSED_TRIM_END_FRACTION = 0.05;
// A box at least this fraction of the range wide is left alone.
const double CLOSED_TRIM_WIDTH_LIMIT = 0.9;

int closed_trim_use_count(const face* f)
{
    int total = 0;
    for (int d = 0; f->nedges && d < f->ndom; ++d) total += f->nedges[d];
    return total;
}

// The seam test of one direction d (0 u, 1 v) of a closed surface. 1 when the direction may
// be trimmed; *shift gets the whole period to add to the box (0 when the box stays).
int closed_trim_direction_test(const double* box, const double* range, int d, double* shift)
{
    *shift = 0.0;
    const double lo = range[d], hi = range[d + 2], w = hi - lo, e = CLOSED_TRIM_END_FRACTION * w;
    const double bmin = box[d], bmax = box[d + 2];
    if ((bmin < lo - e && bmax > lo + e) || (bmin < hi - e && bmax > hi + e)) return 0;
    if (lo - w - e < bmin && bmin < lo - e && bmax < lo + 0.01 * e)
        *shift = w;
    else if (hi + e < bmax && bmax < hi + w + e && bmin > hi - 0.01 * e)
        *shift = -w;
    else {
        const double mid = 0.5 * (bmin + bmax);
        if (mid < lo || mid > hi) return 0;
    }
    return 1;
}

// The new [start, end] of direction d for the box, or 0 when neither side has room.
int closed_face_trim_interval(const double* box, const double* range, int d, double x, double* start, double* end)
{
    const double lo = range[d], hi = range[d + 2], w = hi - lo, e = CLOSED_TRIM_END_FRACTION * w;
    const bool room_end = hi - box[d + 2] > e, room_start = box[d] - lo > e;
    if (!room_end && !room_start) return 0;
    *end = room_end ? box[d + 2] + x * w : hi;
    *start = room_start ? box[d] - x * w : lo;
    return 1;
}

bool closed_trim_unit_u_surface(gco_data* entries, int surface_id)
{
    const int type = entity_type(entries, surface_id);
    if (type == GCO_RSURFACE) return true;
    const generator* g = nullptr;
    if (type == GCO_SREVOLUTION) g = static_cast<srevolution*>(entries[surface_id].data)->generator;
    if (type == GCO_TCYLINDER) g = static_cast<tcylinder*>(entries[surface_id].data)->generator;
    return g && g->curve_type == GCO_STRING;
}

}  // namespace

int face_surface_was_trimmed() { return closed_trim_done; }

int trim_face_surface_with_margin(gco_data* entries, int face_id, double x)
{
    closed_trim_done = 0;
    // An id that names no face, or a face without a surface, is bad input: a failure.
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return -1;
    face* f = static_cast<face*>(entries[face_id].data);
    const int sid = f->surfid;
    if (entity_type(entries, sid) <= 0 || !entries[sid].data) return -1;
    double box[4], range[4], closed_box[4];
    if (get_face_uv_extents(f, box) != 0) return 0;
    get_surface_param_range(entries, sid, range);
    int closed[2] = {0, 0};
    if (get_surface_closed_condition(entries, sid, &closed[0], &closed[1], closed_box) != 0) return 0;
    const int type = entity_type(entries, sid);

    int passes[2] = {1, 1};
    for (int d = 0; d < 2; ++d) {
        if (!closed[d]) continue;
        double shift = 0.0;
        passes[d] = closed_trim_direction_test(box, range, d, &shift);
        if (!passes[d] || shift == 0.0) continue;
        // The face's curves move by the same whole period as its box, so that they stay on the
        // part of the surface that the trim keeps.
        double shifted[4] = {box[0], box[1], box[2], box[3]};
        shifted[d] += shift;
        shifted[d + 2] += shift;
        if (rescale_face_pcurves_uv(f, d + 1, box, shifted) != 0) return -1;
        box[d] = shifted[d];
        box[d + 2] = shifted[d + 2];
    }

    for (int d = 0; d < 2; ++d) {
        const double w = range[d + 2] - range[d];
        if (!passes[d] || !(box[d + 2] - box[d] < CLOSED_TRIM_WIDTH_LIMIT * w)) continue;
        if (d == 1 && type == GCO_RSURFACE) continue;
        double start, end;
        if (!closed_face_trim_interval(box, range, d, x, &start, &end)) continue;
        const int r = d == 0 ? trim_gco_surface_u_range(entries, sid, start, end)
                             : trim_gco_surface_v_range(entries, sid, start, end);
        if (r != 0) return -1;
        closed_trim_done = 1;
        if (type == GCO_PSURFACE) {
            psurface* s = static_cast<psurface*>(entries[sid].data);
            if (fill_psurface_uniform_knots(s) != 0) return -1;
            // The cut leaves the direction starting at 0: the shift gives the knots their old values.
            double* knots = d == 0 ? s->uknots : s->vknots;
            const int n = d == 0 ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
            for (int k = 0; k < n; ++k) knots[k] += start;
            if (d == 0)
                s->uclosed = 0;
            else
                s->vclosed = 0;
            free_psurface_aux(&s->aux);
        } else if (d == 0 && closed_trim_unit_u_surface(entries, sid)) {
            const double old_box[4] = {start, 0.0, end, 1.0}, unit_box[4] = {0.0, 0.0, 1.0, 1.0};
            if (rescale_face_pcurves_uv(f, 1, old_box, unit_box) != 0) return -1;
        }
    }
    return 0;
}

int trim_closed_face_surface(gco_data* entries, int face_id)
{
    return trim_face_surface_with_margin(entries, face_id, CLOSED_FACE_TRIM_MARGIN);
}

int trim_closed_face_surfaces(gco_data* entries, int face_id)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return 0;
    face* f = static_cast<face*>(entries[face_id].data);
    const int sid = f->surfid;
    if (entity_type(entries, sid) != GCO_PSURFACE || !entries[sid].data) return 0;
    int uclosed = 0, vclosed = 0;
    double box[4];
    get_psurface_closed_condition(static_cast<psurface*>(entries[sid].data), &uclosed, &vclosed, box);
    if (!uclosed && !vclosed) return 0;
    const bool built = !f->curvelist || closed_trim_use_count(f) == 0 || !f->curvelist[0];
    if (built && make_face_simple_curvelist(entries, face_id) != 0) {
        print_error_msg("Error in processing closed face surface %d edges\n", sid);
        return 0;
    }
    const int he_id = entries[sid].he_id;
    if (trim_closed_face_surface(entries, face_id) != 0) {
        print_info_msg("ERROR Trimming Surface %s %d ", system_label, he_id);
        print_info_msg("to avoid continuity problems\n");
    } else if (closed_trim_done) {
        print_info_msg("Surface %s %d has been ", system_label, he_id);
        print_info_msg("trimmed to avoid continuity problems\n");
    }
    if (built && f->curvelist) {
        const int total = closed_trim_use_count(f);
        for (int k = 0; k < total; ++k) release_pcurve(&f->curvelist[k]);
    }
    return 0;
}
