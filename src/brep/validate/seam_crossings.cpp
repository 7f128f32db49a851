/*
 * Finds where a uv curve meets a line of constant u or v and readies the curve for a cut there.
 * The pole functions snap, shift and test control points directly, relative to the curve's origin.
 * pcurve_to_bezier_polygons turns the curve into Bezier segments with the origin added, and the
 * crossing search cuts such a segment recursively where its control polygon meets the line. The
 * parameters found lie in 0..1 of one segment, so the caller maps them to the curve's knots before
 * split_curve_at_parameters sorts and filters them in place.
 */
#include "brep/validate/seam_crossings.h"

#include "brep/validate/face_deletion.h"
#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "model/curve_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// dir counts from 1: dir 1 reads p[0] and dir 2 reads p[1].
double coord(const double* p, int dir) { return p[dir - 1]; }

// Point of a polynomial Bezier segment (x, y, z triples) at t, and its derivative.
void bezier_at(const double* poles, int deg, double t, double* point, double* deriv)
{
    double out[6];
    eval_bezier_point_deriv(poles, deg, 3, t, out);
    for (int j = 0; j < 3; j++) {
        point[j] = out[j];
        if (deriv) deriv[j] = out[3 + j];
    }
}

// de Casteljau cut of a segment at s into left and right halves.
void split_bezier(const double* poles, int deg, double s, double* left, double* right)
{
    // Works on a copy, so poles stays unchanged. Each level can overwrite its points in ascending
    // order because point i needs only points i and i + 1 of the level before.
    std::vector<double> w(poles, poles + 3 * (deg + 1));
    for (int j = 0; j < 3; j++) {
        left[j] = w[j];
        right[3 * deg + j] = w[3 * deg + j];
    }
    for (int r = 1; r <= deg; r++) {
        for (int i = 0; i <= deg - r; i++)
            for (int j = 0; j < 3; j++) w[3 * i + j] = (1 - s) * w[3 * i + j] + s * w[3 * (i + 1) + j];
        // After level r the first remaining point is pole r of the left half and the last is pole
        // deg - r of the right half. At r == deg both are the curve point at s, so the halves
        // share it exactly.
        for (int j = 0; j < 3; j++) {
            left[3 * r + j] = w[j];
            right[3 * (deg - r) + j] = w[3 * (deg - r) + j];
        }
    }
}

// Subdivisions one crossing search may make in all: the search halves a segment on both sides
// of each crossing, so without a bound a polygon that hugs the line (outside data) would
// double the work at every level.
const int SEARCH_SUBDIVISION_BUDGET = 4096;

// Appends the crossings of one segment to out, as parameters of that segment. The first usable leg
// of the control polygon gives the cut parameter, the cut point is listed if it is close enough to
// the line, and both halves are searched the same way. Further crossings are left to the halves,
// so the list is not in order.
void search(const double* poles, int deg, double c, double d, int dir, std::vector<double>& out, int depth,
            int* budget)
{
    // The budget is one counter shared by all branches of the recursion. When it or the depth runs
    // out the branch ends quietly and the crossings listed so far stand.
    if (depth > 40 || (int)out.size() >= 50 || --*budget < 0) return;
    const int n = deg;
    int leg = -1;
    double t = 0;
    for (int j = 0; j < n; j++) {
        const double cj = coord(poles + 3 * j, dir), cn = coord(poles + 3 * (j + 1), dir);
        const double ext = std::fabs(cn - cj);
        // A leg is usable when c lies between its ends, an end on the line included, and when it
        // spans more than d, which also keeps the division below away from zero.
        if ((cn - c) * (c - cj) < 0 || ext <= d) continue;
        const double tt = (c - cj) / (cn - cj);
        // tt * ext is the distance of the segment's start from the line, so the first leg counts
        // only if that exceeds .5 * d / n; the last leg has the same rule for the segment's end.
        // With d = .006 and n = 3 the end must be more than .001 away. Without this, halves that
        // begin or end at a crossing just found would be cut there again.
        if (j == 0 && !(tt > .5 * d / (n * ext))) continue;
        if (j == n - 1 && !(tt < 1 - .5 * d / (n * ext))) continue;
        leg = j;
        t = tt;
        break;
    }
    if (leg < 0) return;
    // Pole j stands for about parameter j / n, so the cut is placed in proportion: leg 1 with t =
    // .5 in a cubic gives s = 1.5 / 3 = .5.
    const double s = (leg + t) / n;
    std::vector<double> left(3 * (n + 1)), right(3 * (n + 1));
    split_bezier(poles, n, s, left.data(), right.data());
    // True when a half stays with the line: its inner poles keep within d, and if they go beyond
    // .25 * d its first and last legs must not point in opposite directions, as they would in a
    // bulge.
    auto along = [&](const double* h, bool right_half) {
        const double* a = right_half ? h : h;
        double far = 0;
        for (int i = 1; i < n; i++) far = std::max(far, std::fabs(coord(a + 3 * i, dir) - c));
        const double d0 = coord(a + 3, dir) - coord(a, dir), d1 = coord(a + 3 * n, dir) - coord(a + 3 * (n - 1), dir);
        return !(far > d || (far > .25 * d && d0 * d1 < 0));
    };
    bool listed = false;
    double first = 0, ptol = 0;
    const double r0 = coord(right.data(), dir);
    // The cut point counts as a crossing within .9 * d of the line, unless the half after it, or
    // failing that the one before, ends on the line and runs along it.
    if (std::fabs(r0 - c) < .9 * d) {
        bool runs = false;
        if (std::fabs(coord(right.data() + 3 * n, dir) - c) <= .1 * d) runs = along(right.data(), true);
        else if (std::fabs(coord(left.data(), dir) - c) <= .1 * d) runs = along(left.data(), false);
        if (!runs) {
            // Derivative at s from the right half's first leg; dividing by 1 - s expresses it in
            // this segment's parameter.
            const double f = s < 1 ? n * (coord(right.data() + 3, dir) - r0) / (1 - s) : 0;
            const double r = c - r0;
            // One Newton step, taken only if it is shorter than .2; otherwise the result moves
            // from s by a fifth of 1 - s, or stays at s when slope or residual is zero. ptol is
            // the parameter distance within which another result counts as the same crossing.
            if (std::fabs(f) > 5 * std::fabs(r)) {
                first = s + r / f;
                ptol = std::fabs(d / f);
            } else {
                first = f * r > 0 ? s + .2 * (1 - s) : (f * r < 0 ? s - .2 * (1 - s) : s);
                ptol = .2 * (1 - s);
            }
            out.push_back(first);
            listed = true;
        }
    }
    std::vector<double> sub;
    search(left.data(), n, c, d, dir, sub, depth + 1, budget);
    for (double x : sub) {
        // Left parameters scale by s, right ones below become s + x * (1 - s): with s = .5, x = .4
        // gives .2 on the left and .7 on the right.
        const double m = s * x;
        if (!listed || std::fabs(m - first) > ptol) out.push_back(m);
    }
    sub.clear();
    search(right.data(), n, c, d, dir, sub, depth + 1, budget);
    for (double x : sub) {
        const double m = s + x * (1 - s);
        if (!listed || std::fabs(m - first) > ptol) out.push_back(m);
    }
}

double coord_at(const double* poles, int deg, double t, int dir)
{
    double p[3];
    bezier_at(poles, deg, t, p, nullptr);
    return coord(p, dir);
}

}  // namespace

void snap_pcurve_poles_to_value(pcurve* c, double value, double tol, int dir)
{
    // k is the snapped coordinate and o the other one: 0 and 1 for dir 1, 1 and 0 for dir 2.
    const int k = dir - 1, o = 2 - dir;
    const double x = value - c->origin[k];
    const int n = c->npoints;
    double prev_before = 0;
    for (int i = 0; i < n; i++) {
        const double ci = c->points[i][k];
        const double saved = ci;
        if (std::fabs(ci - x) < tol) {
            // A pole is held back when a neighbour is nearer to the line and the polygon between
            // them moves more across the line than along it, so a steep crossing is left to its
            // nearer pole.
            bool skip = false;
            if (i > 0) {
                const double cp = dir == 1 ? prev_before : c->points[i - 1][k];
                if (std::fabs(cp - x) < std::fabs(ci - x) && std::fabs(cp - ci) > std::fabs(c->points[i - 1][o] - c->points[i][o]))
                    skip = true;
            }
            if (!skip && i + 1 < n) {
                const double cn = c->points[i + 1][k];
                if (std::fabs(cn - x) < std::fabs(ci - x) && std::fabs(cn - ci) > std::fabs(c->points[i + 1][o] - c->points[i][o]))
                    skip = true;
            }
            if (!skip) {
                // Following poles go onto the line too while they are nearer on the same side, or
                // within tol with a still nearer successor. For x = 0, tol = .1 and poles .08,
                // .05, .02, all three become 0 if the first is not held back.
                int j = i + 1;
                for (; j < n; j++) {
                    const double cj = c->points[j][k];
                    const bool same_side_nearer = (cj - x) * (ci - x) > 0 && std::fabs(cj - x) < std::fabs(ci - x);
                    const bool chained = j < n - 1 && std::fabs(cj - x) < tol &&
                                         std::fabs(c->points[j + 1][k] - x) < std::fabs(cj - x);
                    if (!same_side_nearer && !chained) break;
                    c->points[j][k] = x;
                }
                c->points[i][k] = x;
            }
        }
        prev_before = saved;
    }
}

void shift_pcurve_into_period(pcurve* c, double min, double max, double tol, int dir)
{
    double box[4];
    get_pcurve_uv_box(c, box);
    const int k = dir - 1;
    // The period is a divisor below, so max must differ from min.
    const double lo = box[k], hi = box[k + 2], mid = (lo + hi) / 2, period = max - min;
    double n = 0;
    // With min 0 and max 10, a curve wholly below with middle -3 gives trunc(-1.3) = -1 and lands
    // at 7; one wholly above with middle 23 gives 2 and lands at 3. The last two cases move a
    // curve that lies outside but touches a bound within tol by one period. A curve that really
    // spans a bound stays.
    if (hi < min - tol) n = std::trunc((mid - min - period) / period);
    else if (lo > max + tol) n = std::trunc((mid - min) / period);
    else if (hi < min + tol && mid < min) n = -1;
    else if (lo > max - tol && mid > max) n = 1;
    if (n == 0) return;
    for (int i = 0; i < c->npoints; i++) c->points[i][k] -= n * period;
}

void pcurve_poles_cross_value(const pcurve* c, double value, int dir, int* flag)
{
    *flag = 0;
    const int k = dir - 1;
    const double x = value - c->origin[k];
    int ref = -1;
    // The reference is the first pole more than 1e-9 off the line. Leading poles on the line are
    // passed over, so a curve that starts there and leaves to one side, or lies wholly on it,
    // gives 0.
    for (int i = 0; i < c->npoints; i++) {
        const double ci = c->points[i][k];
        if (ref < 0) {
            if (std::fabs(ci - x) > 1e-9) ref = i;
            continue;
        }
        if ((ci - x) * (c->points[ref][k] - x) <= 0) {
            *flag = 1;
            return;
        }
    }
}

int pcurve_to_bezier_polygons(const pcurve* c, double** poles, double** knots, int* nseg, int* deg)
{
    *poles = nullptr;
    *knots = nullptr;
    const int p = c->degree, n0 = c->npoints;
    // The knot list holds npoints + degree - 1 values, with each end knot repeated degree times.
    if (p < 1 || n0 < p + 1 || !c->knots) return -1;
    const int nk0 = n0 + p - 1;
    const double range = c->knots[nk0 - 1] - c->knots[0], eps = 1e-7 * range;
    // Distinct interior knots with their multiplicities.
    std::vector<double> kv(c->knots, c->knots + nk0);
    std::vector<std::pair<double, int>> interior;
    for (int i = p; i < nk0 - (p - 1); i++) {
        if (!interior.empty() && kv[i] - interior.back().first <= eps && interior.back().second < p) {
            interior.back().second++;
            continue;
        }
        if (kv[i] >= kv[nk0 - 1] - eps) break;
        interior.push_back({kv[i], 1});
    }
    // Raising each interior knot to multiplicity p makes the curve's poles the Bezier poles, with
    // joins shared. A cubic with knots 0 0 0 .5 1 1 1 and 5 poles gains 2 at .5, giving 7 = 2 * 3
    // + 1.
    int extra = 0;
    for (const auto& q : interior) extra += p - q.second;
    const int rational = c->rational > 0;
    std::vector<double> pts(3 * (n0 + extra)), w(n0 + extra, 1.0), knot(nk0 + extra);
    for (int i = 0; i < n0; i++) {
        for (int j = 0; j < 3; j++) pts[3 * i + j] = c->points[i][j];
        w[i] = c->points[i][3];
    }
    std::copy(kv.begin(), kv.end(), knot.begin());
    int np = n0;
    for (const auto& q : interior)
        if (q.second < p) insert_bspline_knot(pts.data(), &np, p, knot.data(), rational, w.data(), 3, q.first, p - q.second);
    const int segments = (int)interior.size() + 1;
    // The indexing by s * p below depends on exactly this count.
    if (np != segments * p + 1) return -1;
    int d = p;
    std::vector<double> out;
    if (!rational) {
        out.assign(pts.begin(), pts.begin() + 3 * np);
    } else {
        // Polynomial replacements within 1e-5, all segments at the highest degree reached.
        int q = p > 2 ? p + 1 : 3;
        // q is not reset between segments, so it ends at the highest degree reached. Degree 9 is
        // the ceiling and is taken even where the tolerance is not met.
        for (int s = 0; s < segments; s++) {
            for (; q <= 9; q++) {
                std::vector<double> seg(3 * (q + 1));
                if (approximate_rational_bezier(&pts[3 * s * p], &w[s * p], p, 3, q, seg.data()) != 0) continue;
                std::vector<double> samples(3 * 15), params(15);
                double worst = 0;
                for (int i = 0; i < 15; i++) {
                    const double t = i / 14.0;
                    double num[3] = {0, 0, 0}, den = 0;
                    // Rational point by Bernstein sums.
                    for (int r = 0; r <= p; r++) {
                        double b = 1;
                        // b grows to the binomial coefficient: for p = 3 and r = 2 it goes 1, 3,
                        // 3.
                        for (int m = 1; m <= r; m++) b = b * (p - m + 1) / m;
                        b *= std::pow(t, r) * std::pow(1 - t, p - r) * w[s * p + r];
                        den += b;
                        for (int j = 0; j < 3; j++) num[j] += b * pts[3 * (s * p + r) + j];
                    }
                    double fit[3];
                    bezier_at(seg.data(), q, t, fit, nullptr);
                    double dd = 0;
                    for (int j = 0; j < 3; j++) dd += (num[j] / den - fit[j]) * (num[j] / den - fit[j]);
                    worst = std::max(worst, std::sqrt(dd));
                }
                if (worst <= 1e-5) break;
            }
            if (q > 9) q = 9;
        }
        d = q;
        out.resize(3 * (segments * d + 1));
        // Segments are fitted again because earlier ones may have stopped at a lower degree.
        // Segment s starts at pole s * d and overwrites the join written by segment s - 1.
        for (int s = 0; s < segments; s++) {
            std::vector<double> seg(3 * (d + 1));
            if (approximate_rational_bezier(&pts[3 * s * p], &w[s * p], p, 3, d, seg.data()) != 0) return -1;
            std::copy(seg.begin(), seg.end(), out.begin() + 3 * s * d);
        }
    }
    for (size_t i = 0; i < out.size() / 3; i++)
        for (int j = 0; j < 3; j++) out[3 * i + j] += c->origin[j];
    *poles = (double*)malloc(sizeof(double) * out.size());
    *knots = (double*)malloc(sizeof(double) * (segments + 1));
    if (!*poles || !*knots) {
        free(*poles);
        free(*knots);
        *poles = *knots = nullptr;
        return -1;
    }
    std::copy(out.begin(), out.end(), *poles);
    (*knots)[0] = kv[0];
    // Segment s covers knots[s] .. knots[s + 1] in the curve's own parameter.
    for (int s = 0; s < (int)interior.size(); s++) (*knots)[s + 1] = interior[s].first;
    (*knots)[segments] = kv[nk0 - 1];
    *nseg = segments;
    *deg = d;
    return 0;
}

void find_coordinate_crossings(const double* poles, int deg, double value, double tol, int dir, int* count,
                               double* params, int capacity)
{
    std::vector<double> out;
    int budget = SEARCH_SUBDIVISION_BUDGET;
    search(poles, deg, value, tol, dir, out, 0, &budget);
    *count = 0;
    for (double t : out)
        if (*count < capacity) params[(*count)++] = t;
}

void find_double_crossing(const double* poles, int deg, double value, double tol, int dir, int* count,
                          double* params)
{
    // The extremum of the coordinate near the crossing, by golden-section search.
    const double sign = value > coord(poles, dir) ? -1 : 1;
    // sign turns a maximum into a minimum, so a curve that begins below the line is searched for
    // its highest point. params[0] holds the known crossing on entry, and params needs room for a
    // second one.
    auto g = [&](double t) { return sign * coord_at(poles, deg, t, dir); };   // minimised at the extremum
    double lo = std::max(params[0] - .1, 0.0), hi = std::min(params[0] + .1, 1.0);
    const double gr = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 50; it++) {
        const double a = hi - gr * (hi - lo), b = lo + gr * (hi - lo);
        if (g(a) < g(b)) hi = b;
        else lo = a;
    }
    const double mid = (lo + hi) / 2, cm = coord_at(poles, deg, mid, dir);
    // An extremum within tol of the line is one touching point.
    if (std::fabs(cm - value) <= tol || sign * (cm - value) > 1) {
        params[0] = mid;
        *count = 1;
        return;
    }
    // One crossing on each side of the extremum, by bisection.
    auto cross = [&](double a, double b) {
        // The sign of fa tells which half holds the root, so a and b must start on opposite sides
        // of the line.
        double fa = coord_at(poles, deg, a, dir) - value;
        for (int it = 0; it < 50; it++) {
            const double m = (a + b) / 2, fm = coord_at(poles, deg, m, dir) - value;
            if (std::fabs(fm) <= tol * 1e-3) return m;
            if (fa * fm <= 0) b = m;
            else {
                a = m;
                fa = fm;
            }
        }
        return (a + b) / 2;
    };
    params[0] = cross(0, mid);
    params[1] = cross(mid, 1);
    *count = 2;
}

void sort_doubles_ascending(double* values, int count)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 1; i < count; i++)
            if (values[i] < values[i - 1]) {
                std::swap(values[i], values[i - 1]);
                swapped = true;
            }
    }
}

void set_curve_end_point(pcurve* c, int end, const double* point)
{
    // The first and last poles are taken as the curve's ends. The weight, the fourth value of a
    // pole, is not touched.
    const int i = end ? c->npoints - 1 : 0;
    c->points[i][0] = point[0] - c->origin[0];
    c->points[i][1] = point[1] - c->origin[1];
    c->points[i][2] = 0;
}

int split_curve_at_parameters(double* params, int count, double a, double b, int dir, double value, pcurve** curve,
                              pcurve* previous, pcurve* next)
{
    sort_doubles_ascending(params, count);
    const double f = 5e-6 * (b - a);
    pcurve* c = *curve;
    // As end knots repeat degree times, index npoints - 1 is the first of the last ones: 5 poles
    // of degree 3 with knots 0 0 0 .5 1 1 1 give knots[4] = 1.
    const double span = c->knots ? c->knots[c->npoints - 1] - c->knots[0] : (b - a);
    int kept = 0;
    for (int i = 0; i < count; i++) {
        const double t = params[i];
        const bool at_start = std::fabs(t - a) <= f, at_end = std::fabs(t - b) <= f;
        if (at_start || at_end) {
            // Farther than 1e-6 of the span from the end, the piece beyond t is trimmed off first;
            // nearer than that, moving the end pole is enough. The trim receives the address of
            // the curve pointer, so c is read again after it.
            if (std::fabs(t - (at_start ? a : b)) > 1e-6 * span) {
                double t0, t1;
                get_pcurve_extents(c, &t0, &t1);
                c->trim = 1;
                c->extents[0] = at_start ? t : t0;
                c->extents[1] = at_start ? t1 : t;
                apply_pcurve_trim_extents(curve);
                c = *curve;
            }
            const int i_end = at_start ? 0 : c->npoints - 1;
            // The end keeps its other coordinate and takes value exactly. The neighbour's
            // adjoining end gets the same point, so the loop stays joined.
            double p[3] = {c->points[i_end][0] + c->origin[0], c->points[i_end][1] + c->origin[1], 0};
            p[dir - 1] = value;
            set_curve_end_point(c, at_start ? 0 : 1, p);
            pcurve* neighbour = at_start ? previous : next;
            if (neighbour) set_curve_end_point(neighbour, at_start ? 1 : 0, p);
            continue;
        }
        // In a sorted list a duplicate can only follow the last one kept. kept never passes i, so
        // writing in place overwrites nothing still unread.
        if (kept > 0 && std::fabs(t - params[kept - 1]) <= f) continue;
        params[kept++] = t;
    }
    return kept;
}
