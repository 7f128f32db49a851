// Crowded pcurve ends and collapsed psurface boundary segments.
#include "geom/nurbs/base/pole_repairs.h"

#include "geom/eval/base/spline_record_checks.h"
#include "geom/nurbs/base/knot_runs.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Knot differences below this are zero denominators.
const double ZERO_DENOMINATOR = 1e-10;

double length3(const double* d)
{
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Squared length of the first leg at one end, or of the leg weighted by the knot spacing when
// that is shorter: P0 the end point, P1, P2 the next ones; near, far and end the knots k[p],
// k[p + 1] and k[0] of that end (their mirror images at the last end).
double end_measure(const double* p0, const double* p1, const double* p2, int p, double near, double far, double end)
{
    double v[3];
    for (int k = 0; k < 3; k++)
        v[k] = p1[k] - p0[k];
    const double first_leg = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (p <= 1)
        return first_leg;
    const double denominator = far - end;
    double w = near - end;
    if (std::fabs(denominator) < ZERO_DENOMINATOR)
        print_debug_msg("ERROR: pcurve denom is zero\n");
    else
        w /= denominator;
    for (int k = 0; k < 3; k++)
        v[k] = (1.0 - w) * (1.0 - w) * (p1[k] - p0[k]) + (p - 1) * w * (p2[k] - p0[k]);
    // An empty first leg alone already leaves the end without tangent.
    return std::min(first_leg, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Removes control point `at` and stored knot `knot` (arrays keep their allocation).
void remove_point(pcurve* c, int at, int knot)
{
    const int n = c->npoints, nk = n + c->degree - 1;
    std::memmove(&c->points[at], &c->points[at + 1], sizeof(double[4]) * (size_t)(n - at - 1));
    std::memmove(&c->knots[knot], &c->knots[knot + 1], sizeof(double) * (size_t)(nk - knot - 1));
    c->npoints = (int16_t)(n - 1);
}

struct line_access {
    psurface* s;
    int direction, index;
    double* at(int k) { return direction == 1 ? s->rows[index][k] : s->rows[k][index]; }
};

// Finds a unit direction from Q[from] to the first of Q[from + step], Q[from + 2 step], ...
// (while the index stays in [lo, hi]) farther than tol; *count grows by one per point skipped.
bool find_leg(line_access& q, int from, int step, int first, int last, double tol, int* count, double* dir,
              double* length)
{
    for (int j = first; step > 0 ? j <= last : j >= last; j += step) {
        double d[3];
        for (int k = 0; k < 3; k++)
            d[k] = q.at(j)[k] - q.at(from)[k];
        const double len = length3(d);
        if (len > tol) {
            for (int k = 0; k < 3; k++)
                dir[k] = d[k] / len;
            *length = len;
            return true;
        }
        (*count)++;
    }
    return false;
}

double step_for(double length, int count, double tol)
{
    return length > (2 * count + 2) * tol ? 2.0 * tol : length / (count + 1);
}

} // namespace

int fix_degen_pcurve(pcurve* c, double tol)
{
    if (!c || c->type != GCO_PCURVE)
        return -1;
    if (c->form != 'n')
        return 0;
    if (check_pcurve_record(c) != 0)
        return -1;
    const int p = c->degree;
    bool removed = false;
    for (int pass = 0; pass < p; pass++) {
        bool this_pass = false;
        if (c->npoints > p + 1) {
            const double* k = c->knots;
            const double m = end_measure(c->points[0], c->points[1], c->points[2], p, k[p], k[p + 1], k[0]);
            if (m < tol * tol) {
                remove_point(c, 1, p);
                this_pass = true;
            }
        }
        if (c->npoints > p + 1) {
            const int n = c->npoints, f = n + p - 2;
            const double* k = c->knots;
            const double m = end_measure(c->points[n - 1], c->points[n - 2], c->points[n - 3], p, k[f - p],
                                         k[f - p - 1], k[f]);
            if (m < tol * tol) {
                remove_point(c, n - 2, n - 2);
                this_pass = true;
            }
        }
        if (!this_pass)
            break;
        removed = true;
    }
    if (removed)
        free_pcurve_aux(&c->aux);
    return removed ? 1 : 0;
}

int spread_collapsed_poles(psurface* s, double tol, int direction, int index, int c)
{
    if (!s || (direction != 1 && direction != 2))
        return -1;
    const int h = direction == 1 ? s->degree_u : s->degree_v;
    const int count = direction == 1 ? s->ncols : s->nrows;
    const int lines = direction == 1 ? s->nrows : s->ncols;
    if (index < 0 || index >= lines || c < 0 || c >= count)
        return -1;
    line_access q{s, direction, index};
    const int m = c + h / 2 - 1;
    // Incoming leg, then the run before the middle moved back along it.
    int i = h / 2 - 1;
    double dir[3], length = 0.0;
    if (!find_leg(q, c, -1, c - 1, c - (c - 2), tol, &i, dir, &length) || m - i < 0)
        return -1;
    double step = step_for(length, i, tol);
    for (int j = 1; j <= i; j++)
        for (int k = 0; k < 3; k++)
            q.at(m - j)[k] += j * step * dir[k];
    // Outgoing leg, then the run after the middle moved forward along it.
    i = h - h / 2;
    const int e = m + i;
    if (e >= count || !find_leg(q, e, 1, e + 1, count - 1, tol, &i, dir, &length) || m + i >= count)
        return -1;
    step = step_for(length, i, tol);
    for (int j = 1; j <= i; j++)
        for (int k = 0; k < 3; k++)
            q.at(m + j)[k] += j * step * dir[k];
    return 0;
}

int fix_degenerate_psurface_segments(psurface* s, double tol)
{
    if (!s)
        return -1;
    if (s->form != 'n')
        return 0;
    if (check_psurface_record(s) != 0)
        return -1;
    bool repaired = false;
    for (int direction = 1; direction <= 2; direction++) {
        const bool u = direction == 1;
        const int p = u ? s->degree_u : s->degree_v;
        const int count = u ? s->ncols : s->nrows;
        const int nk = count + p - 1;
        const std::vector<int> mult = knot_runs_of(u ? s->uknots : s->vknots, nk, 0.0).mults;
        const int nd = (int)mult.size();
        const int last_line = u ? s->nrows - 1 : s->ncols - 1;
        for (int line : {0, last_line}) {
            line_access q{s, direction, line};
            int c = nd > 0 ? mult[0] : 0;
            for (int k = 1; k < nd - 1; k++) {
                if (mult[k] == p && c + p < count) {
                    bool collapsed = true;
                    for (int j = c + 1; j <= c + p && collapsed; j++)
                        for (int x = 0; x < 3; x++)
                            if (std::fabs(q.at(j)[x] - q.at(c)[x]) > tol)
                                collapsed = false;
                    if (collapsed) {
                        if (spread_collapsed_poles(s, tol, direction, line, c) != 0)
                            return -1;
                        repaired = true;
                        free_psurface_aux(&s->aux);
                    }
                }
                c += mult[k];
            }
        }
    }
    return repaired ? 1 : 0;
}
