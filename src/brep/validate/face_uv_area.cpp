// Signed uv area of a face and alignment of its inner loops into the outer loop's window.

#include "brep/validate/face_uv_area.h"
#include "brep/validate/uv_curve_release.h"

#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_loop_boxes.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "geom/eval/uvspace/face_loop_uv.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

#include <cmath>
#include <utility>
#include <vector>

// A first area from a simple curvelist within (RETRY_LOW, RETRY_HIGH) is measured again on the
// full curvelist: the sampled polylines may misjudge a nearly degenerate face.
static const double RETRY_LOW = -0.001;
static const double RETRY_HIGH = 0.1;


static void free_face_curves(face* f)
{
    const int total = face_use_count(f);
    for (int i = 0; i < total; i++) release_pcurve(&f->curvelist[i]);
}

// The surface facts the area needs.
struct area_surface {
    // Closure flags are 0 or 1. In du and dv, bit 1 marks the low side as degenerate and bit 2 the
    // high side, so 3 means both.
    int uc, vc, du, dv;
    double box[4];
    bool fully_closed;
    double full;
};


// Steps 4 to 7 on a face that has its curvelist.
static double integrate_face_area(face* f, const area_surface& s)
{
    int w = 0, nA = 0;
    // A positive result means that the loop runs around the surface, 1 in u and 2 in v. The call
    // may also move the origins of the curves, which is why measure_with_restore saves them.
    auto align = [&](int l) { return align_face_loop_uv_curves(f, l, s.uc, s.vc, s.du, s.dv, s.box); };
    if (s.uc + s.vc == 1) {
        w = align(0);
        if (s.du == 3 || s.dv == 3) {
            for (int l = 0; l < f->ndom; l++) {
                const int r = align(l);
                if (r > 0) nA++;
                w = r;
            }
        } else if (s.vc == 1) {
            w = 2;
        }
    } else if (s.uc + s.vc == 2) {
        for (int l = 0; l < f->ndom; l++) {
            w = align(l);
            if (w > 0) nA++;
        }
    } else {
        w = s.du > 0 ? 2 : (s.dv > 0 ? 1 : 0);
    }
    // The two modes count the same loop with opposite signs, so the result of mode 2 is negated
    // and a loop run the right way comes out negative in both.
    const int mode = w == 2 ? 2 : 1;
    const double sign = w == 2 ? -1 : 1;
    double total = 0;
    int nW = 0, first_wrapping = -1;
    bool negative_loop = false;
    for (int l = 0; l < f->ndom; l++) {
        // A wrapping loop ends a period away from its start, so it is integrated with closing off.
        // A loop whose integral fails adds nothing to the total.
        int closing = 1;
        if ((s.uc == 1 || s.vc == 1) && align(l) > 0) {
            closing = 0;
            nW++;
            if (first_wrapping < 0) first_wrapping = l;
        }
        double a = 0;
        if (integrate_face_loop_uv_area(f, l, closing, mode, &a) == 0) {
            total += sign * a;
            if (sign * a < 0) negative_loop = true;
        }
    }
    const double urange = s.box[2] - s.box[0], vrange = s.box[3] - s.box[1];
    bool correction_a = false;
    // A positive total on a fully closed surface means that the loops bound what is left out of
    // the face, so the whole surface is taken off. In a 6 by 3 box full is 36; a lone hole of area
    // 2 measures 4 and gives 4 - 36 = -32, twice the 16 that remain. Where one direction is closed
    // and the other has two degenerate ends, each wrapping loop counts for half of full.
    if (total > 0 && s.fully_closed) {
        if (s.uc + s.vc == 2) { total -= s.full; correction_a = true; }
        else if (nA > 0) { total -= s.full * nA / 2; correction_a = true; }
        else if (!negative_loop) { total -= s.full; correction_a = true; }
    }
    if (!correction_a && total > 0 && nW == 1 && s.du + s.dv > 0 && first_wrapping >= 0) {
        const int wl = align(first_wrapping);
        const int first = face_loop_first_use(f, first_wrapping), last = first + f->nedges[first_wrapping] - 1;
        const pcurve* a = f->curvelist[first];
        const pcurve* b = f->curvelist[last];
        if (a && b) {
            const double us = a->origin[0] + a->points[0][0], vs = a->origin[1] + a->points[0][1];
            const double ue = b->origin[0] + b->points[b->npoints - 1][0], ve = b->origin[1] + b->points[b->npoints - 1][1];
            if (wl == 1 && s.dv > 0) {
                if (ue > us && s.dv > 1) total += 2 * sign * s.box[3] * urange;
                else if (us > ue && s.dv != 2) total += 2 * sign * s.box[1] * urange;
            } else if (wl == 2 && s.du > 0) {
                if (vs > ve && s.du > 1) total += 2 * sign * s.box[2] * vrange;
                else if (ve > vs && s.du != 2) total += 2 * sign * s.box[0] * (s.box[1] - s.box[3]);
            }
        }
    }
    return total;
}

// The area on the face's current curves, origins restored afterwards.
static double measure_with_restore(face* f, const area_surface& s)
{
    const int total = face_use_count(f);
    std::vector<double> origins;
    // integrate_face_area aligns loops only when a direction is closed, so on an open surface
    // there is nothing to put back.
    const bool save = s.uc == 1 || s.vc == 1;
    if (save) {
        origins.resize(2 * (size_t)total);
        for (int i = 0; i < total; i++)
            if (f->curvelist[i]) {
                origins[2 * i] = f->curvelist[i]->origin[0];
                origins[2 * i + 1] = f->curvelist[i]->origin[1];
            }
    }
    const double area = integrate_face_area(f, s);
    if (save)
        for (int i = 0; i < total; i++)
            if (f->curvelist[i]) {
                f->curvelist[i]->origin[0] = origins[2 * i];
                f->curvelist[i]->origin[1] = origins[2 * i + 1];
            }
    return area;
}

int calc_face_uv_area(gco_data* entries, int face_id, double* area)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    area_surface s{};
    double cbox[4];
    if (get_surface_closed_condition(entries, f->surfid, &s.uc, &s.vc, cbox) != 0) return -1;
    get_gco_surface_degeneracy(entries, f->surfid, &s.du, &s.dv, s.box);
    // A surface closed in one direction, with both ends of the other degenerate as on a sphere,
    // has no border either.
    s.fully_closed = s.uc + s.vc == 2 || (s.uc == 1 && s.dv == 3) || (s.vc == 1 && s.du == 3);
    s.full = 2 * (s.box[2] - s.box[0]) * (s.box[3] - s.box[1]);
    // A face without edges is the whole surface, so its area is minus full. On a surface with a
    // border that has no meaning, and the call fails with area 0.
    if (f->ndom == 0 || (f->ndom == 1 && f->nedges[0] == 0)) {
        *area = s.fully_closed ? -s.full : 0;
        return s.fully_closed ? 0 : -1;
    }
    // The first slot stands for the whole list. Curves already on the face are measured as they
    // are, without a second try; only curves built here may be replaced by the full curvelist, and
    // they are freed afterwards.
    const bool built_here = !f->curvelist || !f->curvelist[0];
    if (built_here) {
        if (make_face_simple_curvelist(entries, face_id) != 0) return -1;
        f = face_of_entry(entries, face_id);
        *area = integrate_face_area(f, s);
        free_face_curves(f);
    } else {
        *area = measure_with_restore(f, s);
        return 0;
    }
    if (*area > RETRY_LOW && *area < RETRY_HIGH) {
        // When the full curvelist cannot be built, the first area stands and the result is still
        // 0.
        if (make_face_curvelist(entries, face_id) == 0) {
            f = face_of_entry(entries, face_id);
            *area = integrate_face_area(f, s);
        }
        f = face_of_entry(entries, face_id);
        free_face_curves(f);
    }
    return 0;
}

int order_face_domains(gco_data* entries, int face_id)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    int cu = 0, cv = 0, uflag = 0, vflag = 0;
    double box[4];
    if (get_face_surface_shape(entries, f->surfid, &cu, &cv, &uflag, &vflag, box) != 0) return -1;
    if (cu != 1 && cv != 1) return 0;
    if (!f->curvelist || !f->curvelist[0]) return 0;
    // A loop that wraps or fails to align hands the whole face over, since a window test means
    // nothing for a loop that spans the period. The loops before it have been aligned by then.
    for (int l = 0; l < f->ndom; l++)
        if (align_face_loop_uv_curves(f, l, cu, cv, uflag, vflag, box) != 0) return align_face_loops_by_period(entries, face_id);
    const double pu = cu == 1 ? box[2] - box[0] : 0, pv = cv == 1 ? box[3] - box[1] : 0;
    if ((cu == 1 && pu < 0.001) || (cv == 1 && pv < 0.001)) return -1;
    double b0[4];
    // Loop 0 is taken as the outer loop, so the loops have to be in order before this function is
    // called.
    if (get_face_loop_uv_box(f, 0, b0) != 0) return -1;
    for (int l = 1; l < f->ndom; l++) {
        double bi[4];
        if (get_face_loop_uv_box(f, l, bi) != 0) return -1;
        const double before[4] = {bi[0], bi[1], bi[2], bi[3]};
        for (int d = 0; d < 2; d++) {
            const double p = d == 0 ? pu : pv;
            if (!(p > 0)) continue;
            // The number of periods is the gap divided by the period, plus one, cut to a whole
            // number. With period 10, an outer window of 0 to 8 and an inner loop at 23 to 25, 15
            // / 10 + 1 = 2.5 gives 2 periods and the loop goes to 3 to 5.
            double shift = 0;
            if (before[d] > b0[d + 2]) shift = -(double)(long long)((before[d] - b0[d + 2]) / p + 1) * p;
            else if (b0[d] > before[d + 2]) shift = (double)(long long)((b0[d] - before[d + 2]) / p + 1) * p;
            if (shift == 0) continue;
            const double lo = before[d] + shift, hi = before[d + 2] + shift;
            // A shift that does not bring the loop strictly within the window is dropped, and the
            // loop stays where it was in this direction.
            if (!(lo > b0[d] && lo < b0[d + 2] && hi > b0[d] && hi < b0[d + 2])) continue;
            const int first = face_loop_first_use(f, l);
            for (int i = first; i < first + f->nedges[l]; i++)
                if (f->curvelist[i]) f->curvelist[i]->origin[d] += shift;
        }
    }
    return 0;
}

// Loops of a face in loop order: the first use and the count of each.
static std::vector<std::pair<int, int>> face_loops(const face* f)
{
    std::vector<std::pair<int, int>> loops;
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d) loops.emplace_back(first, f->nedges[d]);
    return loops;
}

// A jump between consecutive curve ends of more than this share of a closed range crosses the
// seam.
static const double SEAM_JUMP_SHARE = .1;

int compute_face_loop_uv_area(face* f, int uclosed, int vclosed, const double* box)
{
    if (!f || !f->curvelist || f->ndom < 1) return -1;
    const std::vector<std::pair<int, int>> loops = face_loops(f);
    const double urange = box[2] - box[0], vrange = box[3] - box[1];
    int chosen = -1;
    for (size_t d = 0; d < loops.size() && chosen < 0; ++d) {
        const int first = loops[d].first, n = loops[d].second;
        for (int k = 0; k < n && chosen < 0; ++k) {
            // End of this use's uv curve against the start of the next one's.
            const pcurve* here = f->curvelist[first + k];
            // The last use is compared with the first one, and in a loop of one use the curve's
            // end is compared with its own start.
            const pcurve* next = f->curvelist[first + (k + 1) % n];
            double a[6], b[6];
            if (!here || !next || get_pcurve_end_points(here, a) != 0 || get_pcurve_end_points(next, b) != 0) continue;
            if ((uclosed && std::fabs(b[0] - a[3]) > SEAM_JUMP_SHARE * urange) ||
                (vclosed && std::fabs(b[1] - a[4]) > SEAM_JUMP_SHARE * vrange))
                chosen = (int)d;
        }
    }
    if (chosen < 0) {
        // The signed area as the face's orientation measure counts it: a loop running
        // anticlockwise in (u, v), the outer loop of a face the right way round, is negative.
        double lowest = 0;
        for (size_t d = 0; d < loops.size(); ++d) {
            double twice_area = 0;
            if (integrate_face_loop_uv_area(f, (int)d, 1, 2, &twice_area) != 0) continue;
            // The first loop measured is taken whatever its sign, so that lowest has a real value
            // to compare with. Twice areas of 8 and -2 become -8 and 2, and the first loop stays
            // chosen.
            if (chosen < 0 || -twice_area < lowest) {
                chosen = (int)d;
                lowest = -twice_area;
            }
        }
    }
    if (chosen <= 0) return 0;
    // The chosen loop's uses go in front; the other loops keep their order.
    const int total = loops.back().first + loops.back().second;
    // The new order is gathered in copies because the loops are read from the same arrays that are
    // overwritten. Counts of 4, 2 and 3 with loop 2 chosen become 3, 4 and 2. Only the curve
    // pointers move, so each curve still sits in a single slot.
    std::vector<int32_t> edges, senses, counts;
    std::vector<pcurve*> curves;
    auto take = [&](int d) {
        counts.push_back(loops[d].second);
        for (int k = loops[d].first; k < loops[d].first + loops[d].second; ++k) {
            edges.push_back(f->edgeptr[k]);
            senses.push_back(f->direction[k]);
            curves.push_back(f->curvelist[k]);
        }
    };
    take(chosen);
    for (int d = 0; d < (int)loops.size(); ++d)
        if (d != chosen) take(d);
    for (int k = 0; k < total; ++k) {
        f->edgeptr[k] = edges[k];
        f->direction[k] = senses[k];
        f->curvelist[k] = curves[k];
    }
    for (size_t d = 0; d < counts.size(); ++d) f->nedges[d] = counts[d];
    return 0;
}
