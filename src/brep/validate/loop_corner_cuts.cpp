// Corner cuts of uv loops: a curve that runs past the corner it shares with its neighbour is
// cut at the neighbour's end, so that the loop turns at the corner instead of doubling back.
#include "brep/validate/loop_corner_cuts.h"

#include "brep/validate/loop_walk.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <cmath>

// An overshoot shorter than this fraction of the chord of the cut curve is cut.
static const double MAX_OVERSHOOT_FRACTION = .1;
// Gaps below this fraction of the chord are joints already.
static const double JOINT_FRACTION = 1e-6;
// The point must lie on the other curve within this fraction of the gap.
static const double ON_CURVE_FRACTION = .01;

static double distance_2d(const double* a, const double* b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Cuts curve *c where point p lies on it short of the end `at_start` names (1: the start is cut
// off, 0: the end). True when the curve was cut.
static bool cut_where_point_lies(pcurve** c, const double* p, double gap, bool at_start)
{
    double ends[6];
    if (get_pcurve_end_points(*c, ends) != 0) return false;
    const double chord = distance_2d(ends, ends + 3);
    if (!(gap > JOINT_FRACTION * chord && gap < MAX_OVERSHOOT_FRACTION * chord)) return false;
    double t0 = 0, t1 = 0;
    get_pcurve_extents(*c, &t0, &t1);
    const double point[3] = {p[0], p[1], 0};
    double foot[3], t = 0, dist = 0;
    if (invert_point_on_pcurve(*c, point, foot, &t, &dist) != 0) return false;
    if (!(dist <= ON_CURVE_FRACTION * gap) || !(t > t0 && t < t1)) return false;
    // The piece cut off must be the overshoot: about as long as the gap.
    if (distance_2d(at_start ? ends : ends + 3, foot) > 2 * gap) return false;
    pcurve* cut = copy_pcurve(c);
    if (!cut) return false;
    cut->trim = 1;
    cut->extents[0] = at_start ? t : t0;
    cut->extents[1] = at_start ? t1 : t;
    if (trim_pcurve_to_range(&cut) != 0 || !cut) {
        if (cut) free_pcurve(&cut);
        return false;
    }
    free_pcurve(c);
    *c = cut;
    return true;
}

int cut_uv_overshoots_at_corners(face* f)
{
    if (!f || !f->curvelist) return 0;
    int cuts = 0;
    for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], l++) {
        const int n = f->nedges[l];
        if (n < 2) continue;
        for (int j = 0; j < n; j++) {
            pcurve** a = &f->curvelist[first + j];
            pcurve** b = &f->curvelist[first + (j + 1) % n];
            if (!*a || !*b || *a == *b) continue;
            double ea[6], eb[6];
            if (get_pcurve_end_points(*a, ea) != 0 || get_pcurve_end_points(*b, eb) != 0) continue;
            const double gap = distance_2d(ea + 3, eb);
            if (gap == 0) continue;
            // The next curve starts before the corner (the end of this one), or this one ends
            // past the corner (the start of the next).
            if (cut_where_point_lies(b, ea + 3, gap, true) || cut_where_point_lies(a, eb, gap, false)) cuts++;
        }
    }
    return cuts;
}
