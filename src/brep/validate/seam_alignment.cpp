// Whole-period alignment of the uv curves of a face's loops.

#include "brep/validate/seam_alignment.h"

#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_sample_prep.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

// Nearness of a joint to a collapsed side (parameter units).
static const double POLE_JOINT_TOL = 0.01;

static double pole_c(const pcurve* c, int i, int d) { return c->origin[d] + c->points[i][d]; }
static double start_c(const pcurve* c, int d) { return pole_c(c, 0, d); }
static double end_c(const pcurve* c, int d) { return pole_c(c, c->npoints - 1, d); }
static double second_c(const pcurve* c, int d) { return pole_c(c, c->npoints > 1 ? 1 : 0, d); }
static double second_last_c(const pcurve* c, int d) { return pole_c(c, c->npoints > 1 ? c->npoints - 2 : 0, d); }

// The whole part toward zero (defined for every value, unlike a cast to an integer type).
static double whole(double x) { return std::trunc(x); }

// Alignment in one closed direction d (0 u, 1 v) of curve cur after prev; o the other
// direction, whose collapsed sides (flag oflag) are the poles. Returns true when this joint is
// a pole joint.
static bool align_joint(pcurve* prev, pcurve* cur, bool both_real, bool first_use, int d, int oflag, const double* box,
                        double tol_period, double q)
{
    const int o = 1 - d;
    const double e_d = end_c(prev, d), e_o = end_c(prev, o);
    const double s_d = start_c(cur, d), s_o = start_c(cur, o);
    const double diff = e_d - s_d, c = std::fabs(diff);
    const double m = c > 1.5 * q ? whole((0.1 * q + c) / q) : 1;
    const double lo = box[o], hi = box[o + 2];
    // At the low side of o the loop comes down to it and leaves upward; at the high side the
    // other way. The u side rules compare the second points the other way round from v's.
    const bool at_lo = start_side_collapsed(oflag) && std::fabs(s_o - lo) < POLE_JOINT_TOL &&
                       std::fabs(e_o - lo) < POLE_JOINT_TOL && both_real && e_o < second_last_c(prev, o) &&
                       s_o < second_c(cur, o);
    const bool at_hi = end_side_collapsed(oflag) && std::fabs(s_o - hi) < POLE_JOINT_TOL &&
                       std::fabs(e_o - hi) < POLE_JOINT_TOL && both_real && e_o > second_last_c(prev, o) &&
                       s_o > second_c(cur, o);
    if (std::fabs(c - m * q) < tol_period) {
        cur->origin[d] += diff;
        const double cur2 = second_c(cur, d), prev2 = second_last_c(prev, d);
        if (d == 0) {
            if (at_lo && !(cur2 > prev2)) { cur->origin[d] -= diff; return true; }
            if (!at_lo && at_hi && !(cur2 < prev2)) { cur->origin[d] -= diff; return true; }
        } else {
            if (at_lo && !(cur2 < prev2)) { cur->origin[d] -= diff; return true; }
            if (!at_lo && at_hi && !(cur2 > prev2)) { cur->origin[d] -= diff; return true; }
        }
        if (!at_lo && !at_hi && first_use) {
            const double dmin = box[d], dmax = box[d + 2];
            if ((std::fabs(s_d - dmin) < tol_period && std::fabs(s_d - dmin) < std::fabs(e_d - dmin)) ||
                (std::fabs(s_d - dmax) < tol_period && std::fabs(s_d - dmax) < std::fabs(e_d - dmax)))
                cur->origin[d] -= diff;
        }
        return false;
    }
    if (!(c > 0.001) || oflag == 0) return false;
    if (d == 0) {
        if (at_lo) {
            if (e_d > s_d) cur->origin[d] += whole(diff / q + 1) * q;
            else cur->origin[d] -= whole((s_d - e_d) / q) * q;
        } else if (at_hi) {
            if (s_d > e_d) cur->origin[d] -= whole((s_d - e_d) / q + 1) * q;
            else cur->origin[d] += whole(diff / q) * q;
        }
    } else {
        if (at_hi) {
            if (e_d > s_d) cur->origin[d] += whole(diff / q + 1) * q;
            else cur->origin[d] -= whole((s_d - e_d) / q) * q;
        } else if (at_lo) {
            if (s_d > e_d) cur->origin[d] -= whole((s_d - e_d) / q + 1) * q;
            else cur->origin[d] += whole(diff / q) * q;
        }
    }
    return false;
}

static void rotate_loop(face* f, int first, int count, int n)
{
    std::vector<int> ids(count), dirs(count);
    std::vector<pcurve*> curves(count);
    for (int j = 0; j < count; j++) {
        ids[j] = f->edgeptr[first + (j + n) % count];
        dirs[j] = f->direction[first + (j + n) % count];
        curves[j] = f->curvelist[first + (j + n) % count];
    }
    for (int j = 0; j < count; j++) {
        f->edgeptr[first + j] = ids[j];
        f->direction[first + j] = dirs[j];
        f->curvelist[first + j] = curves[j];
    }
}

// Pass 2 or 3: loops lying wholly outside the range in direction d move back by one period.
// Every loop is examined: a hole listed before the outer bound (as STEP allows) being inside
// says nothing of the outer bound.
static void bring_loops_into_range(face* f, int d, const double* box)
{
    const double lo = box[d], hi = box[d + 2], period = hi - lo, g = 0.001 * period;
    int first = 0;
    for (int l = 0; l < f->ndom; first += f->nedges[l], l++) {
        const int count = f->nedges[l];
        if (count < 1 || f->edgeptr[first] < 0) continue;
        int verdict = 0;   // 1 right, -1 left
        bool inside = false;
        for (int j = 0; j < count; j++) {
            const pcurve* c = f->curvelist[first + j];
            if (!c) continue;
            const double hs = start_c(c, d), he = end_c(c, d), hm = 0.5 * (hs + he);
            auto in = [&](double x) { return x > lo + g && x < hi - g; };
            if (in(hs) || in(he) || in(hm)) {
                inside = true;
                break;
            }
            if (hs > hi + g) verdict = 1;
            else if (hs < lo - g) verdict = -1;
            else if (he > hi + g) verdict = 1;
            else if (he < lo - g) verdict = -1;
            else if (hm > hi + g) verdict = 1;
            else if (hm < lo - g) verdict = -1;
        }
        if (inside || verdict == 0) continue;
        for (int j = 0; j < count; j++)
            if (f->curvelist[first + j]) f->curvelist[first + j]->origin[d] += verdict < 0 ? period : -period;
    }
}

int align_face_pcurves_across_seam(face* f, gco_data* entries)
{
    if (!f || !f->curvelist) return 0;
    int uflag = 0, vflag = 0, cu = 0, cv = 0;
    double box[4];
    if (get_face_surface_shape(entries, f->surfid, &cu, &cv, &uflag, &vflag, box) != 0) return 0;
    if (cu != 1 && cv != 1) return 0;
    const double pu = box[2] - box[0], pv = box[3] - box[1];
    const double tu = pu < 1e-4 ? 1e-5 : 0.1 * pu, tv = pv < 1e-4 ? 1e-5 : 0.1 * pv;
    const double qu = std::fmax(pu, 1e-9), qv = std::fmax(pv, 1e-9);
    int first = 0;
    for (int l = 0; l < f->ndom; first += f->nedges[l], l++) {
        const int count = f->nedges[l];
        if (count < 1 || f->edgeptr[first] < 0) continue;
        pcurve* prev = f->curvelist[first + count - 1];
        int prev_id = f->edgeptr[first + count - 1];
        int joints = 0, joint_at = 0;
        for (int j = 0; j < count; j++) {
            pcurve* cur = f->curvelist[first + j];
            const int cur_id = f->edgeptr[first + j];
            if (!cur) continue;
            if (prev && prev != cur) {
                const bool both_real = prev_id > 0 && cur_id > 0;
                bool joint = false;
                if (cu == 1) joint = align_joint(prev, cur, both_real, j == 0, 0, vflag, box, tu, qu) || joint;
                if (cv == 1) joint = align_joint(prev, cur, both_real, j == 0, 1, uflag, box, tv, qv) || joint;
                if (joint) {
                    joints++;
                    joint_at = j;
                }
            }
            prev = cur;
            prev_id = cur_id;
        }
        if (joints == 1 && joint_at != 0) rotate_loop(f, first, count, joint_at);
    }
    if (cu == 1) bring_loops_into_range(f, 0, box);
    if (cv == 1) bring_loops_into_range(f, 1, box);
    return 0;
}
