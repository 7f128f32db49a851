/*
 * Cuts the edges of a face on a closed surface where their uv curves cross the lower, middle and
 * upper lines of a period. split_face_edges_at_seam walks the loops, snaps and shifts each curve,
 * collects its crossing parameters and hands them over in ascending order.
 * split_face_edge_at_seam_params then cuts from the last parameter back, keeping the uv curve, the
 * edge's space curve and the uv curve of the edge's other use in step. New records go into the
 * entries from the caller's running count, which advances by three for each finished cut of a real
 * edge.
 */
#include "brep/validate/seam_edge_split.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_crossings.h"
#include "brep/validate/single_edge_domains.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// k counts from 0 here, while dir counts from 1.
double pole_coord(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

int fail(const char* message)
{
    print_error_msg("%s", message);
    return -1;
}

// A split left half made: its entries first .. first + 2 are released before the failure.
int fail_split(gco_data* entries, int first, const char* message)
{
    free_split_work_slots(entries, first);
    return fail(message);
}

// The previous and next use of the loop holding slot, cyclically.
void loop_neighbours(const face* f, int domain, int slot, int* prev, int* next)
{
    // In a loop of 3 uses starting at 4, slot 4 has neighbours 6 and 5, and slot 6 has 5 and 4. In
    // a loop of one use both neighbours are the slot itself.
    const int first = face_loop_first_use(f, domain), n = f->nedges[domain];
    *prev = slot == first ? first + n - 1 : slot - 1;
    *next = slot == first + n - 1 ? first : slot + 1;
}

// Newton correction of a rational curve's point onto the nearest line of the direction.
void correct_rational_point(pcurve* c, const double* lines, int dir, double* t, double* pd)
{
    const int k = dir - 1;
    // lines alternates u and v: low u, low v, middle u, middle v, high u, high v. So dir - 1, dir
    // + 1 and dir + 3 pick the three lines of one direction.
    const double lo = lines[dir - 1], mid = lines[dir + 1], hi = lines[dir + 3], period = hi - lo, e = 5e-6 * period;
    // A point already within e of a line only has its coordinate set; the parameter stays.
    for (double line : {lo, mid, hi})
        if (std::fabs(pd[k] - line) <= e) {
            pd[k] = line;
            return;
        }
    double target = 0;
    bool found = false;
    // The first line within a tenth of the period becomes the target. The crossing was searched on
    // a polynomial replacement of the curve, so its parameter may be slightly off for the rational
    // curve itself.
    for (double line : {lo, mid, hi})
        if (!found && std::fabs(pd[k] - line) <= .1 * period) {
            target = line;
            found = true;
        }
    // pd holds the point in 0..2 and the derivative in 3..5. A curve that runs almost parallel to
    // the line, over 100 times faster along it than across, is left alone, since a Newton step
    // could go far astray.
    if (!found || std::fabs(pd[3 + 1 - k]) > 100 * std::fabs(pd[3 + k]) || pd[3 + k] == 0) return;
    double tt = *t + (target - pd[k]) / pd[3 + k];
    double last[6];
    bool have = false;
    double last_t = tt;
    for (int step = 0; step < 5; step++) {
        double q[6];
        int hint = 0;
        if (eval_pcurve_derivs_at_params(c, 1, &tt, 0, &hint, 0, q) != 0) return;
        for (int j = 0; j < 6; j++) last[j] = q[j];
        last_t = tt;
        have = true;
        if (std::fabs(q[k] - target) <= e) break;
        // Newton goes on while the trial point is nearer to the line than the starting point and
        // the slope is usable; otherwise the trial parameter moves halfway back to the start.
        if (std::fabs(q[k] - target) < std::fabs(pd[k] - target) && std::fabs(q[3 + k]) > 1e-5)
            tt = tt + (target - q[k]) / q[3 + k];
        else
            tt = (tt + *t) / 2;
    }
    // Only an improvement is taken over. last and last_t belong together, whereas tt may already
    // have moved on to a parameter not yet evaluated.
    if (have && std::fabs(last[k] - target) < std::fabs(pd[k] - target)) {
        *t = last_t;
        pd[0] = last[0];
        pd[1] = last[1];
    }
}

}  // namespace

// Looks at the two pieces a cut leaves in slot and slot + 1. In each closed direction a piece with
// no pole strictly inside the range is moved by one period towards it: with range 0..10, poles
// from 10 to 14 become 0 to 4. A piece lying on a bound within h has neither below nor above set
// and stays.
int check_closed_surface_for_edge_split(gco_data* entries, int face_id, int slot)
{
    face* f = face_of_entry(entries, face_id);
    int cu = 0, cv = 0;
    double box[4];
    if (!f || get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) != 0)
        return fail("Error in check for closed surface for edge split");
    const int total = face_use_count(f);
    for (int s = slot; s <= slot + 1 && s < total; s++) {
        pcurve* c = f->curvelist[s];
        if (!c) continue;
        for (int k = 0; k < 2; k++) {
            if ((k == 0 && !cu) || (k == 1 && !cv)) continue;
            const double lo = box[k], hi = box[k + 2], period = hi - lo, h = 2.5e-6 * period;
            bool inside = false, below = false, above = false;
            for (int i = 0; i < c->npoints; i++) {
                const double x = pole_coord(c, i, k);
                if (x < lo - h) below = true;
                else if (x > lo + h && x < hi - h) inside = true;
                else if (x > hi + h) above = true;
            }
            if (inside) continue;
            const double shift = below ? period : (above ? -period : 0);
            for (int i = 0; i < c->npoints; i++) c->points[i][k] += shift;
        }
    }
    return 0;
}

int split_face_edge_at_seam_params(gco_data* entries, int face_id, int* next_id, const double* lines, int* pieces,
                                   const double* params_in, int domain, int slot, int dir, double tol)
{
    int count = *pieces;
    // On return *pieces is the number of cuts made, as crossings that turn out to lie at an edge
    // end are taken off it.
    if (count <= 0) return 0;
    std::vector<double> params(params_in, params_in + count);
    face* f = face_of_entry(entries, face_id);
    if (!f || !f->curvelist[slot]) return -1;
    const int k = dir - 1;
    const double lo = lines[dir - 1], mid = lines[dir + 1], hi = lines[dir + 3], period = hi - lo;
    const double first_knot = f->curvelist[slot]->knots ? f->curvelist[slot]->knots[0] : 0;
    // The last parameter is used first, on the whole curve, and keeps the curve's own numbering.
    // The others are used on the left remainder, whose parameters are taken to start at 0: with a
    // first knot of 2, parameters 3 and 5 become 1 and 5.
    if (std::fabs(first_knot) > 1e-6 && count >= 2)
        for (int i = 0; i + 1 < count; i++) params[i] -= first_knot;
    int n = *next_id;
    // Going from the last parameter back, the remaining ones all lie on the left piece, so a cut
    // does not disturb the next one.
    for (int pi = count - 1; pi >= 0; pi--) {
        // Looked up again in each pass, because the previous cut changed which curve the slot
        // holds.
        f = face_of_entry(entries, face_id);
        pcurve* c = f->curvelist[slot];
        double t = params[pi];
        double pd[6];
        int hint = 0;
        if (eval_pcurve_derivs_at_params(c, 1, &t, 0, &hint, 0, pd) != 0)
            return fail("Error in evaluation of edge curve split point");
        if (c->rational > 0) {
            correct_rational_point(c, lines, dir, &t, pd);
        } else {
            // The line's exact value replaces a coordinate that is off by rounding, so both pieces
            // end on the line itself.
            for (double line : {lo, mid, hi})
                if (std::fabs(pd[k] - line) <= 1e-5 * period) {
                    pd[k] = line;
                    break;
                }
        }
        const double uv[2] = {pd[0], pd[1]};
        const int e_id = f->edgeptr[slot];
        double q[3] = {0, 0, 0}, tau = 0, sigma = 0;
        int partner = -1, partner_pos = -1, partner_domain = -1;
        bool at_end = false;
        // A use with an edge id below 1 has no space curve and no partner, so only its uv curve is
        // cut and both pieces keep that id.
        if (e_id >= 1) {
            edge* e = (edge*)entries[e_id].data;
            double sp[3], dist = 0;
            if (eval_gco_surface_points(entries, f->surfid, 1, uv, sp) != 0)
                return fail("Error in evaluation of edge curve surface point");
            // The cut point found in uv is carried over through space: its surface point is
            // projected onto the edge's curve, giving the point q and the parameter tau there.
            if (project_point_to_gco_curve(entries, e->curvid, sp, 1e-9, q, &tau, &dist) != 0)
                return fail("Error in evaluation of geometry curve split point");
            tau = extents_parameter(entries, e->curvid, tau);
            double t0, t1;
            int closed = 0;
            double crange[2];
            get_gco_curve_extents(entries, e->curvid, &t0, &t1);
            // On a closed curve the projection may land one turn outside the extents. With extents
            // 0..6 a tau of -.5 becomes 5.5; the move is kept only if the curve can be evaluated
            // there.
            if (get_curve_closed_condition(&entries[e->curvid], &closed, crange) == 0 && closed && (tau < t0 || tau > t1)) {
                const double moved = tau < t0 ? tau + (t1 - t0) : tau - (t1 - t0);
                double qq[3];
                if (eval_gco_curve(entries, e->curvid, 1, &moved, 0, qq) == 0) {
                    tau = moved;
                    for (int j = 0; j < 3; j++) q[j] = qq[j];
                }
            }
            // A cut this close to an end, or beyond it, would leave an edge of almost no length,
            // so the end is moved instead.
            at_end = tau < t0 + 1e-6 * (t1 - t0) || tau > t1 - 1e-6 * (t1 - t0);
            // An edge with two faces must be cut in its other use as well. That use may be in the
            // same face, as on a seam, and then the search must not return the slot being cut.
            if (e->nface == 2) {
                partner = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
                if (e->faceid[0] == face_id && e->faceid[1] == face_id) partner = face_id;
                face* g = face_of_entry(entries, partner);
                int c0 = 0;
                // c0 is the first use of loop d; the search ends with the first use that matches.
                for (int d = 0; g && d < g->ndom && partner_pos < 0; c0 += g->nedges[d], d++)
                    for (int i = c0; i < c0 + g->nedges[d]; i++)
                        if (g->edgeptr[i] == e_id && !(partner == face_id && i == slot)) {
                            partner_pos = i;
                            partner_domain = d;
                            break;
                        }
                if (partner_pos < 0) return fail("Failure to identify matching edgelist edge in split process");
                pcurve* pc = g->curvelist[partner_pos];
                if (pc) {
                    // sigma is the parameter on the partner's uv curve that belongs to the space
                    // point q, so both uses are cut at the same place. A partner without a uv
                    // curve needs no sigma.
                    if (sample_face_edge_curve_points(entries, g->surfid, pc, q, &sigma) != 0)
                        return fail("Failure in splitting of seam edge next edge");
                    double s0, s1;
                    get_pcurve_extents(pc, &s0, &s1);
                    // The partner's curve can reach its end where the edge's curve does not quite,
                    // and it must not be left with a tiny piece either.
                    if (std::fabs(sigma - s0) <= 1e-6 * (s1 - s0) || std::fabs(s1 - sigma) <= 1e-6 * (s1 - s0)) at_end = true;
                }
            }
        }
        if (at_end) {
            (*pieces)--;
            double c0, c1;
            get_pcurve_extents(c, &c0, &c1);
            // fr tells which end of the uv curve is meant: the first or last twentieth. Between
            // them no end is moved and the crossing is just dropped.
            const double fr = (t - c0) / (c1 - c0);
            int prev = 0, next = 0;
            loop_neighbours(f, domain, slot, &prev, &next);
            double point[3] = {uv[0], uv[1], 0};
            pcurve* neighbour = nullptr;
            bool start = false;
            if (fr < .05) {
                set_curve_end_point(c, 0, point);
                neighbour = f->curvelist[prev];
                start = true;
            } else if (fr > .95) {
                set_curve_end_point(c, 1, point);
                neighbour = f->curvelist[next];
            } else {
                continue;
            }
            shift_pcurve_into_period(c, lo, hi, tol, dir);
            if (neighbour) {
                const int ni = start ? neighbour->npoints - 1 : 0;
                const double r = point[k], qn = pole_coord(neighbour, ni, k);
                bool set = false;
                // The neighbour may lie on the other side of the period, so the point is also
                // tried one period up and down. With period 10, a point at 10 and a neighbour
                // ending at .1, the candidate 0 fits because it is within .5. If none fits, the
                // neighbour's end stays where it is.
                for (double cand : {r, r + period, r - period})
                    if (!set && std::fabs(cand - qn) < .05 * period) {
                        point[k] = cand;
                        set = true;
                    }
                if (set) set_curve_end_point(neighbour, start ? 1 : 0, point);
                shift_pcurve_into_period(neighbour, lo, hi, tol, dir);
            }
            continue;
        }
        const bool real = e_id >= 1;
        // Entry n is for the new edge, n + 1 for the new vertex and n + 2 for the second half of
        // the space curve.
        if (split_face_edge_pcurve(entries, face_id, domain, slot, t, real ? n : e_id) != 0)
            return fail("Failure in splitting of face edge");
        f = face_of_entry(entries, face_id);
        // The left piece is moved only in the last pass, since before that it still has to be cut
        // at parameters found in its present position.
        if (pi == 0) shift_pcurve_into_period(f->curvelist[slot], lo, hi, tol, dir);
        shift_pcurve_into_period(f->curvelist[slot + 1], lo, hi, tol, dir);
        if (!real) continue;
        edge* e = (edge*)entries[e_id].data;
        if (split_edge_curve_at_param(entries, e->curvid, n + 2, tau) != 0)
            return fail_split(entries, n, "Failure in splitting of edge geometry curve");
        // Neither half of a closed curve is closed any longer.
        if (entries[e->curvid].header->type == GCO_PCURVE) {
            ((pcurve*)entries[e->curvid].data)->closed = 0;
            ((pcurve*)entries[n + 2].data)->closed = 0;
        }
        if (partner >= 0) {
            face* g = face_of_entry(entries, partner);
            bool sorting = false;
            int pos = partner_pos;
            // The cut above added a use to this face, so a partner behind slot has normally moved
            // up by one. The edge id tells which position is right; if neither carries it, the
            // flag only adds a second message should the partner's cut fail.
            if (partner == face_id && partner_pos > slot) {
                if (g->edgeptr[partner_pos + 1] == e_id) pos = partner_pos + 1;
                else if (g->edgeptr[partner_pos] != e_id) sorting = true;
            }
            // Without a uv curve the partner just gets another use carrying the new edge's id.
            const int r = g->curvelist[pos] ? split_face_edge_pcurve(entries, partner, partner_domain, pos, sigma, n)
                                            : insert_face_edge_slot(g, partner_domain, pos, n);
            if (r != 0) {
                print_error_msg("Failure in splitting of seam edge face");
                if (sorting) print_error_msg("Shared edge curve sorting problem");
                free_split_work_slots(entries, n);
                return -1;
            }
            if (check_closed_surface_for_edge_split(entries, partner, pos) != 0) {
                free_split_work_slots(entries, n);
                return -1;
            }
        }
        // Done last, once both uses and the space curve are cut, because it ties the new edge to
        // the curve half in n + 2 and to a vertex at q.
        if (create_split_edge_and_vertex(entries, e_id, n + 2, q, n, n + 1) != 0)
            return fail_split(entries, n, "Failure in splitting of face edge");
        n += 3;
        // Each finished split counts at once, so that the entries release it whatever follows.
        *next_id = n;
    }
    return 0;
}

// Walks all loops of the face for one direction. *count is the next free entry and limit the bound
// it must not pass. A period that is not positive is refused, since it is a divisor in what
// follows.
int split_face_edges_at_seam(gco_data* entries, int face_id, int* count, int limit, int dir, const double* lines)
{
    const double l0 = lines[dir - 1], lm = lines[dir + 1], l1 = lines[dir + 3], period = l1 - l0;
    const double tol = 5e-6 * period;
    const int k = dir - 1;
    face* f = face_of_entry(entries, face_id);
    if (!f || period <= 0) return -1;
    for (int d = 0; d < f->ndom; d++) {
        for (int r = 0; r < f->nedges[d]; r++) {
            f = face_of_entry(entries, face_id);
            const int first = face_loop_first_use(f, d), pos = first + r;
            pcurve* c = f->curvelist[pos];
            if (!c) continue;
            int prev = 0, next = 0;
            loop_neighbours(f, d, pos, &prev, &next);
            double box[4];
            get_pcurve_uv_box(c, box);
            // m runs over the periods the box reaches. With l0 = 0, period 1 and a box from .2 to
            // 1.3 the bounds are trunc(-.4) = 0 and trunc(2.4) = 2, so m is 0 and 1.
            for (int m = (int)std::trunc((box[k] - l0) / period - .6); m < (int)std::trunc((box[k + 2] - l0) / period + 1.1); m++)
                for (double line : {l0, lm, l1}) snap_pcurve_poles_to_value(c, line + m * period, 4 * tol, dir);
            shift_pcurve_into_period(c, l0, l1, tol, dir);
            int crosses = 0;
            // A cheap test on the poles that spares most of the work below for a curve staying on
            // one side of all three lines.
            for (double line : {l0, lm, l1}) {
                int flag = 0;
                pcurve_poles_cross_value(c, line, dir, &flag);
                crosses |= flag;
            }
            if (!crosses) continue;
            double* poles = nullptr;
            double* knots = nullptr;
            int nseg = 0, deg = 0;
            // A curve that cannot be decomposed is left uncut rather than failing the face.
            // Nothing is allocated in that case.
            if (pcurve_to_bezier_polygons(c, &poles, &knots, &nseg, &deg) != 0) continue;
            // Read again, because snapping and shifting have moved the poles.
            get_pcurve_uv_box(c, box);
            std::vector<double> all;
            const int m0 = (int)std::trunc((box[k] - l0) / period - .5001);
            const int m1 = (int)std::trunc((box[k + 2] - l0) / period + 1.001);
            for (int m = m0; m < m1; m++) {
                // The upper line of one period is the lower line of the next, so it is added only
                // for the last period. For periods 0 and 1 of length 1 this gives 0, .5, 1, 1.5
                // and 2, each once.
                std::vector<double> values{l0 + m * period, lm + m * period};
                if (m == m1 - 1) values.push_back(l1 + m * period);
                for (double value : values) {
                    std::vector<double> found;
                    for (int s = 0; s < nseg; s++) {
                        // Neighbouring segments share their join pole, so segment s starts at pole
                        // s * deg and its last pole is the next one's first.
                        double* sp = poles + 3 * s * deg;
                        const double a = sp[k], b = sp[3 * deg + k];
                        std::vector<double> here;
                        // A join lying on the line where the curve passes through it.
                        if (s + 1 < nseg && std::fabs(b - value) <= tol && deg >= 1 &&
                            (sp[3 * (deg - 1) + k] - value) * (sp[3 * (deg + 1) + k] - value) < 0) {
                            // Setting the shared pole exactly onto the line makes the searches in
                            // both segments ignore this end, so the join is recorded here once.
                            sp[3 * deg + k] = value;
                            found.push_back(knots[s + 1]);
                        }
                        double ts[64];
                        int nt = 0;
                        find_coordinate_crossings(sp, deg, value, tol, dir, &nt, ts, 64);
                        // The ends lie on opposite sides, yet the search found nothing, as it
                        // ignores legs no longer than its tolerance. It is repeated with a quarter
                        // of the extent of a short inner leg: with tol 5e-6 and a leg of 2e-6, dd
                        // is 5e-7.
                        if (nt == 0 && (a - value) * (b - value) < 0) {
                            double dd = tol;
                            for (int i = 1; i + 1 < deg; i++) {
                                const double x0 = sp[3 * i + k], x1 = sp[3 * (i + 1) + k], ext = std::fabs(x1 - x0);
                                if ((x0 - value) * (x1 - value) <= 0 && ext > .01 * tol && ext < dd) dd = .25 * ext;
                            }
                            if (dd < tol) find_coordinate_crossings(sp, deg, value, dd, dir, &nt, ts, 64);
                        }
                        // With both ends on the same side a single crossing must be one of a pair
                        // or a touching point.
                        if (nt == 1 && (a - value) * (b - value) > 0) find_double_crossing(sp, deg, value, tol, dir, &nt, ts);
                        for (int i = 0; i < nt; i++) here.push_back(knots[s] + ts[i] * (knots[s + 1] - knots[s]));
                        // An inner join lying on the line counts if the segment's other end is
                        // clearly off it. The same join may be reported by both segments;
                        // split_curve_at_parameters drops the second.
                        if (here.empty()) {
                            if (s + 1 < nseg && std::fabs(a - value) > tol && std::fabs(b - value) <= 1e-6 * tol)
                                here.push_back(knots[s + 1]);
                            else if (s > 0 && std::fabs(b - value) > tol && std::fabs(a - value) <= 1e-6 * tol)
                                here.push_back(knots[s]);
                        }
                        found.insert(found.end(), here.begin(), here.end());
                    }
                    if (found.empty()) continue;
                    f = face_of_entry(entries, face_id);
                    // Crossings at the curve's own ends are settled here by moving the ends, and
                    // the curve in the slot may be replaced. Only the first kept values of found
                    // are cuts still to be made.
                    const int kept = split_curve_at_parameters(found.data(), (int)found.size(), knots[0], knots[nseg], dir,
                                                               value, &f->curvelist[pos], f->curvelist[prev],
                                                               f->curvelist[next]);
                    all.insert(all.end(), found.begin(), found.begin() + kept);
                }
            }
            free(poles);
            free(knots);
            if (all.empty()) continue;
            // Each line contributed its own sorted run, and the cutting function needs one
            // ascending list over all lines.
            sort_doubles_ascending(all.data(), (int)all.size());
            int pieces = (int)all.size();
            // Each cut takes three new entries (edge, vertex, curve half).
            if (*count + 3 * (long)pieces > limit) return fail("Failure in splitting of face edge");
            if (split_face_edge_at_seam_params(entries, face_id, count, lines, &pieces, all.data(), d, pos, dir, tol) != 0)
                return -1;
            // Steps over the pieces just made, which already end on the lines.
            r += pieces;
        }
    }
    return 0;
}

// Splits loops made of a single edge and, only if that added uses, brings the face's uv curves
// into the range of each closed direction. box holds low u, low v, high u, high v. The face is
// looked up again after the split, and uses without a uv curve are passed over.
int prepare_closed_face_uv_curves(gco_data* entries, int face_id, int* count, int closed_u, int closed_v,
                                  const double* box)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    const int before = face_use_count(f);
    if (split_single_edge_domains(entries, face_id, count) != 0) return -1;
    f = face_of_entry(entries, face_id);
    const int after = face_use_count(f);
    if (after == before) return 0;
    for (int i = 0; i < after; i++) {
        pcurve* c = f->curvelist[i];
        if (!c) continue;
        if (closed_u) shift_pcurve_into_period(c, box[0], box[2], 5e-6 * (box[2] - box[0]), 1);
        if (closed_v) shift_pcurve_into_period(c, box[1], box[3], 5e-6 * (box[3] - box[1]), 2);
    }
    return 0;
}
