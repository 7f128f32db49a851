// Moving the ends of a surface of revolution's generator onto its axis: where a corner of the
// surface lies within a tolerance of the axis, the generator's end there is replaced by the
// generator's crossing with the axis, so that the side collapses to an exact point.
#include "geom/eval/inversion/srevolution_snap.h"

#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_intersection.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <cmath>

namespace {

// A generator end is moved onto the axis only when it is off by more than this fraction of
// the tolerance, and only within this fraction of the u range of its parameter.
const double SNAP_MIN_FRACTION = 1e-4;
const double SNAP_MAX_SHIFT = 0.1;

// Moves the start (at_end false) or end of the generator to x, the crossing with the axis
// found at generator parameter p, when p lies within g of that end's parameter. Caches built
// from the old shape are dropped. 0, or -1 when the move is refused.
int move_generator_end(srevolution* s, bool at_end, const double* x, double p, double umin,
                       double umax, double g)
{
    generator* gen = s->generator;
    switch (gen->curve_type & 0xff) {
    case GCO_CONIC: {
        conic* c = (conic*)gen->curve;
        double& angle = at_end ? c->end_angle : c->start_angle;
        if (std::fabs(angle - p) >= g)
            return -1;
        angle = p;
        break;
    }
    case GCO_STRING: {
        string* str = (string*)gen->curve;
        // Taken as a two-point line: parameter 0 at its first point, 1 at its second.
        if (str->nsections != 1 || str->sections[0].npoints != 2
            || std::fabs(p - (at_end ? 1.0 : 0.0)) >= g)
            return -1;
        double* point = str->sections[0].points[at_end ? 1 : 0];
        for (int k = 0; k < 3; k++)
            point[k] = x[k];
        break;
    }
    case GCO_PCURVE: {
        pcurve* c = (pcurve*)gen->curve;
        if (std::fabs(p - (at_end ? umax : umin)) >= g)
            return -1;
        double* pole = c->points[at_end ? c->npoints - 1 : 0];
        for (int k = 0; k < 3; k++)
            pole[k] = x[k] - c->origin[k];
        free_pcurve_aux(&c->aux);
        break;
    }
    default:
        return -1;
    }
    free_srevolution_aux(&s->aux);
    return 0;
}

} // namespace

int snap_srevolution_generator_to_axis(srevolution* s, double tolerance, int* uflags,
                                       int* vflags, double* box)
{
    *uflags = *vflags = 0;
    get_srevolution_param_range(s, box);
    if (!s->generator || !s->generator->curve)
        return -1;
    const double min_move = SNAP_MIN_FRACTION * tolerance;
    const double umin = box[0], umax = box[2];
    const double g = SNAP_MAX_SHIFT * (umax - umin);
    int result = 0;
    bool touched = false;
    for (int end = 0; end < 2 && result == 0; end++) {
        const double corner[2] = {box[2 * end], box[2 * end + 1]};
        double p[3], d;
        if (eval_srevolution_points(s, 1, corner, p) != 0
            || get_srevolution_axis_distance(s, p, &d) != 0) {
            result = -1;
            break;
        }
        if (d >= tolerance)
            continue;
        *uflags += end + 1;
        if (d <= min_move)
            continue;
        touched = true;
        double param;
        if (intersect_string_curve_near_point(s->generator->curve, s->generator->curve_type & 0xff,
                                              s->axis, p, min_move, &param)
            != 0)
            continue;   // no crossing found: the generator stays as it is
        if (move_generator_end(s, end == 1, p, param, umin, umax, g) != 0)
            result = -1;
    }
    if (touched)
        get_srevolution_param_range(s, box);
    return result;
}
