// Cutting a face's psurface at knots that bound the face and widening it to the face's box.
#include "geom/nurbs/entities/psurface_knot_trims.h"

#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/ranges/surface_trim.h"
#include "geom/nurbs/base/knot_runs.h"
#include "model/gco_block.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

namespace {

// Fractions of the box extent: knots within the first count as on the box side; without
// knots, the surface is cut this far outside the box.
const double KNOT_ON_BOX_FRACTION = 5e-6;
const double CUT_MARGIN_FRACTION = 0.001;
// Snap tolerances of full-multiplicity knots under tolerant modelling: absolute for a face
// wider than .1, else a fraction of its extent.
const double TOLERANT_SNAP = 0.01;
// The two tolerance rules meet at this width: a face .1 wide gets .1 * .1 = .01, the same as the
// absolute value, and a face .05 wide gets .005.
const double TOLERANT_WIDE_FACE = 0.1;
const double TOLERANT_SNAP_FRACTION = 0.1;
// Margin of a widened surface beyond the box, as a fraction of the box extent.
const double EXTEND_MARGIN_FRACTION = 5e-5;
// Closeness of a box end to the surface range end, fractions of the range (u, v).
const double U_CLOSENESS = 1e-8;
const double V_CLOSENESS = 2e-7;

// The psurface of the face, or null.
psurface* face_psurface(gco_data* entries, int face_id)
{
    // The array comes without its length, so only negative ids are caught here; the caller must
    // pass an id that lies inside the array.
    if (!entries || face_id < 0 || !entries[face_id].header || entries[face_id].header->type != GCO_FACE)
        return nullptr;
    const face* f = (const face*)entries[face_id].data;
    if (!f || f->surfid < 0)
        return nullptr;
    gco_data& s = entries[f->surfid];
    if (!s.header || s.header->type != GCO_PSURFACE || !s.data)
        return nullptr;
    // This points into the entry array, not to a copy, so a trim through it changes the surface
    // for every entity that refers to it.
    return (psurface*)s.data;
}

// Distinct knots of the direction (the implicit uniform ones for forms 's' and 'z').
bool direction_knots(const psurface* s, int direction, knot_runs& out)
{
    const bool u = direction == 1;
    const int p = u ? s->degree_u : s->degree_v;
    const int n = u ? s->ncols : s->nrows;
    // Knot vectors here leave out the outermost knot at each end: degree 3 with 4 poles has 6
    // knots, not 8. A full-multiplicity knot therefore counts `degree` times at the ends as well
    // as inside.
    const int nk = n + p - 1;
    if (p < 1 || nk < 2)
        return false;
    std::vector<double> uniform;
    const double* knots = u ? s->uknots : s->vknots;
    if (s->form != 'n' || !knots) {
        uniform.resize((size_t)nk);
        make_uniform_knot_vector(p, nk, uniform.data());
        knots = uniform.data();
    }
    out = knot_runs_of(knots, nk, 0.0);
    return out.values.size() >= 2;
}

int trim_direction(psurface* s, int direction, double a, double b)
{
    // Any direction other than 1 is taken as v, here and in the callers.
    return direction == 1 ? trim_psurface_u(s, a, b) : trim_psurface_v(s, a, b);
}

} // namespace

int extend_psurface_to_box(gco_data* entries, int face_id, int direction, const double* box)
{
    psurface* s = face_psurface(entries, face_id);
    if (!s || !box)
        return -1;
    const bool u = direction == 1;
    // The box is ordered umin, vmin, umax, vmax, so a direction's two ends lie two places apart;
    // the range array below has the same order.
    const double lo = u ? box[0] : box[1], hi = u ? box[2] : box[3];
    double range[4];
    get_psurface_param_range(s, range);
    const double s0 = u ? range[0] : range[1], s1 = u ? range[2] : range[3];
    const double margin = EXTEND_MARGIN_FRACTION * (hi - lo);
    const double close = (s1 - s0) * (u ? U_CLOSENESS : V_CLOSENESS);
    // An end moves when the box passes it or comes within the closeness of it. With u range 0 to 1
    // and box 0 to .5, the start moves to -.000025 (5e-5 of .5) while the end stays at 1.
    const bool move_start = lo < s0 + close, move_end = hi > s1 - close;
    if (!move_start && !move_end)
        return 0;
    const double a = move_start ? lo - margin : s0, b = move_end ? hi + margin : s1;
    return trim_direction(s, direction, a, b) == 0 ? 1 : -1;
}

// Picks the last interior knot at or below the box start and the first at or above the box end.
// With knots 0, 1, 2, 3, 4 and a box from 1.5 to 2.5 the surface is cut to 1 to 3. Multiplicity
// plays no part, unlike in trim_face_psurface_at_knots.
int trim_psurface_range_at_knots(gco_data* entries, int face_id, int direction, const double* box)
{
    psurface* s = face_psurface(entries, face_id);
    knot_runs k;
    if (!s || !box || !direction_knots(s, direction, k))
        return -1;
    const bool u = direction == 1;
    const double lo = u ? box[0] : box[1], hi = u ? box[2] : box[3];
    const double extent = hi - lo, f = KNOT_ON_BOX_FRACTION * extent, g = CUT_MARGIN_FRACTION * extent;
    const int nd = (int)k.values.size();
    const double d0 = k.values.front(), e0 = k.values.back();
    double start = d0, end = e0;
    bool taken = false;
    // The first and last knots are skipped because they are the surface's own ends, where there is
    // nothing to cut.
    for (int i = 1; i < nd - 1; i++) {
        if (k.values[i] <= lo + f) {
            start = k.values[i];
            taken = true;
            continue;
        }
        // Knot i is the first one past the box start, so the search for the end begins there and
        // cannot pick a knot already taken as the start.
        for (int j = i; j < nd - 1; j++)
            if (k.values[j] >= hi - f) {
                end = k.values[j];
                taken = true;
                break;
            }
        break;
    }
    bool cut = taken;
    // The margin cut is used when neither side found a knot. If one side did, the other keeps the
    // surface's own end.
    if (!taken) {
        if (d0 < lo - g) {
            start = lo - g;
            cut = true;
        }
        if (e0 > hi + g) {
            end = hi + g;
            cut = true;
        }
    }
    if (!cut || trim_direction(s, direction, start, end) != 0)
        return -1;
    // After the cut the surface no longer runs all the way round in this direction, so its two
    // ends do not meet and the closed flag must go.
    if (u)
        s->uclosed = 0;
    else
        s->vclosed = 0;
    // The stored code belonged to the surface before the cut, whose sides may now be gone.
    psurface_degen_code(s) = 0;
    return extend_psurface_to_box(entries, face_id, direction, box) == 1 ? 1 : 0;
}

int trim_face_psurface_at_knots(gco_data* entries, int face_id, int direction)
{
    psurface* s = face_psurface(entries, face_id);
    if (!s)
        return -1;
    double box[4];
    // Without a uv box there is nothing to fit to, so the surface stays as it is and this counts
    // as no change.
    if (get_face_uv_extents((const face*)entries[face_id].data, box) != 0)
        return 0;
    const bool u = direction == 1;
    const int degree = u ? s->degree_u : s->degree_v;
    bool changed = false;
    knot_runs k;
    // Uniform forms are not cut here, and more than two distinct knots are needed for there to be
    // an interior one.
    if (s->form == 'n' && direction_knots(s, direction, k) && k.values.size() > 2) {
        const double lo = u ? box[0] : box[1], hi = u ? box[2] : box[3];
        const bool tolerant = pstolmodel >= 1 && pstolmodel <= 99;
        const double c = !tolerant ? KNOT_ON_BOX_FRACTION * (hi - lo)
                         : (hi - lo > TOLERANT_WIDE_FACE ? TOLERANT_SNAP : TOLERANT_SNAP_FRACTION * (hi - lo));
        const int nd = (int)k.values.size();
        double start = k.values.front(), end = k.values.back();
        // The surface's own ends set the distance to beat: a knot replaces an end when it lies
        // nearer to the box side.
        double start_dist = std::fabs(start - lo), end_dist = std::fabs(end - hi);
        bool taken = false;
        for (int i = 1; i < nd - 1; i++) {
            const double v = k.values[i];
            // At multiplicity equal to the degree a B-spline is only sure to be continuous, so it
            // may have a crease there. The knot may lie up to c inside the box; the widening below
            // then moves the cut end back out past the box side.
            if (k.mults[i] == degree && v <= lo + c && std::fabs(v - lo) < start_dist) {
                start = v;
                start_dist = std::fabs(v - lo);
                taken = true;
                continue;
            }
            if (v <= lo)
                continue;
            for (int j = i; j < nd - 1; j++) {
                const double w = k.values[j];
                if (k.mults[j] != degree || w < hi - c)
                    continue;
                if (std::fabs(w - hi) < end_dist) {
                    end = w;
                    end_dist = std::fabs(w - hi);
                    taken = true;
                }
                // Later knots lie still farther beyond the box end, so none of them can be nearer.
                if (w >= hi)
                    break;
            }
            break;
        }
        if (taken) {
            if (trim_direction(s, direction, start, end) != 0)
                return -1;
            changed = true;
        }
    }
    const int other = u ? 2 : 1;
    // Widening comes after the cut because it measures the box against the surface's new range.
    // The other direction is widened too, though it was not cut.
    if (extend_psurface_to_box(entries, face_id, direction, box) == 1)
        changed = true;
    if (extend_psurface_to_box(entries, face_id, other, box) == 1)
        changed = true;
    return changed ? 1 : 0;
}
