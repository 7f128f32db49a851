// Sample cache of a pcurve and the refinement of a parameter inside one sample interval.
// Samples sit at the distinct knots (on both sides of a knot where the curve is only
// position-continuous) and are evaluated with span hints, so that no knot search is needed;
// intervals where the curve turns, and every interval of a rational or one-span curve, get
// equally spaced extra samples unless the curve already has many samples. The dense samples
// of the nearest-foot check are equal steps inside every knot span.
#include "geom/eval/base/pcurve_sample_cache.h"

#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/knot_utilities.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Fraction of the knot range under which two knots count as one value.
const double CACHE_KNOT_TOL_FRACTION = 1e-7;
// Offset of the two samples around a break, as a fraction of the shorter neighbouring span.
const double BREAK_OFFSET_FRACTION = 0.001;
// Curves with more initial samples than this are not refined.
const int MAX_SAMPLES_FOR_REFINEMENT = 500;
// A chord projection on the start tangent below this marks a turning interval (model units²).
const double MIN_CHORD_PROJECTION = 1e-6;
// Tangent lengths² differing by this factor between the interval ends trigger a probe.
const double TANGENT_RATIO = 10.0;
// Position of that probe before the interval end, as a fraction of the interval.
const double PROBE_FRACTION = 0.001;
const int REFINE_STEPS = 4;
// A point nearer than this fraction of the entry distance² allows one more step only.
const double CLOSE_FRACTION = 0.01;
// Dense samples: steps per knot span, their minimum for curves of many spans, and the budget
// of samples that those curves stay near (the nearest-foot check reads every sample).
const int DENSE_PER_SPAN = 16;
const int DENSE_MIN_PER_SPAN = 2;
const int DENSE_BUDGET = 512;

// Per-sample work data while building.
enum { MARK_PLAIN = 0, MARK_BEFORE_BREAK = 1, MARK_AFTER_BREAK = 2 };

struct sample_list {
    std::vector<double> params;
    std::vector<int> hints;
    std::vector<int> marks;
    void add(double t, int hint, int mark)
    {
        params.push_back(t);
        hints.push_back(hint);
        marks.push_back(mark);
    }
};

// Samples of a form 'n' curve from its distinct knots (see the file comment).
void list_nurbs_samples(int degree, int n, const double* values, const int* mults,
                        sample_list* s)
{
    int hint = mults[0] - degree;
    s->add(values[0], hint, MARK_PLAIN);
    for (int i = 1; i < n - 1; i++) {
        const double c = values[i];
        if (mults[i] < degree) {
            hint += mults[i];
            s->add(c, hint, MARK_PLAIN);
        } else {
            const double shorter = std::fmin(c - values[i - 1], values[i + 1] - c);
            const double eps = BREAK_OFFSET_FRACTION * shorter;
            s->add(c - eps, hint, MARK_BEFORE_BREAK);
            hint += mults[i];
            s->add(c + eps, hint, MARK_AFTER_BREAK);
        }
    }
    s->add(values[n - 1], hint, MARK_PLAIN);
}

// An unclamped start or end leaves the first or last spans without a full set of poles: the
// hints there are moved to the first (last) span that has one.
void fix_unclamped_hints(int degree, int nknots, int n, const int* mults, sample_list* s)
{
    const int m = (int)s->hints.size();
    if (mults[0] < degree) {
        int sum = 0;
        for (int i = 0; i < n; i++) {
            sum += mults[i];
            if (sum >= degree) {
                const int h = sum - degree;
                for (int j = 0; j < m && j < n; j++) {
                    if (s->hints[j] >= h)
                        break;
                    s->hints[j] = h;
                }
                break;
            }
        }
    }
    if (mults[n - 1] < degree) {
        int sum = mults[n - 1];
        for (int i = n - 2; sum < degree && i >= 1; i--)
            sum += mults[i];
        if (sum >= degree) {
            const int h = nknots - sum - degree;
            // From the last sample down: with samples on both sides of a break the sample
            // count exceeds the number of distinct knots.
            for (int j = m - 1; j >= 1; j--) {
                if (s->hints[j] <= h)
                    break;
                s->hints[j] = h;
            }
        }
    }
}

// Whether interval (c - 1, c) of the evaluated samples is to get extra samples, and the
// value a of its test (negative when the tangents at its ends are opposed).
bool turns(const sample_list& s, const std::vector<double>& data, int c, int degree,
           bool rational, double* a_out)
{
    const double dt = s.params[c] - s.params[c - 1];
    const double* p0 = &data[6 * (c - 1)];
    const double* p1 = &data[6 * c];
    const double chord[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double a = dot3(p0 + 3, p1 + 3) * dt;
    const double b = dot3(p0 + 3, p0 + 3) * dt;
    const double e = dot3(chord, p0 + 3);
    *a_out = a;
    return a < 0 || e < MIN_CHORD_PROJECTION || std::fabs(a + b) > std::fabs(e * degree)
           || s.params.size() == 2 || rational || s.marks[c - 1] == MARK_AFTER_BREAK
           || s.marks[c] == MARK_BEFORE_BREAK;
}

// Extra samples inside the turning intervals, merged into params / data in parameter order.
void refine_samples(pcurve* c, sample_list* s, std::vector<double>* data)
{
    const int m = (int)s->params.size();
    const bool rational = c->rational > 0;
    int parts = 0;
    std::vector<double> added;
    std::vector<int> added_hints;
    for (int k = 1; k < m; k++) {
        if (s->marks[k - 1] == MARK_BEFORE_BREAK || s->marks[k] == MARK_AFTER_BREAK)
            continue;
        double a;
        if (!turns(*s, *data, k, c->degree, rational, &a))
            continue;
        if (parts == 0) {
            // Fixed at the first interval so that every subdivided interval gets the same.
            if (a < 0 && rational)
                parts = 8;
            else
                parts = c->degree < 4 ? 4 : c->degree + 1;
            added.reserve((size_t)(m - 1) * parts + 1);
        }
        const double dt = s->params[k] - s->params[k - 1];
        for (int j = 1; j < parts; j++) {
            added.push_back(s->params[k - 1] + j * dt / parts);
            added_hints.push_back(s->hints[k - 1]);
        }
    }
    if (added.empty())
        return;
    std::vector<double> added_data(added.size() * 6);
    if (eval_pcurve_derivs_at_params(c, (int)added.size(), added.data(), 0, added_hints.data(),
                                     1, added_data.data()) != 0)
        return;
    std::vector<double> params;
    std::vector<double> merged;
    params.reserve(m + added.size());
    merged.reserve(6 * (m + added.size()));
    size_t i = 0, j = 0;
    while (i < (size_t)m || j < added.size()) {
        const bool take_old = j >= added.size() || (i < (size_t)m && s->params[i] <= added[j]);
        const double* src = take_old ? &(*data)[6 * i] : &added_data[6 * j];
        params.push_back(take_old ? s->params[i] : added[j]);
        merged.insert(merged.end(), src, src + 6);
        if (take_old)
            i++;
        else
            j++;
    }
    s->params.swap(params);
    data->swap(merged);
}

// Copies v into a new array taken from the record allocator; null when out of memory.
template <typename T>
T* copy_array(const std::vector<T>& v)
{
    T* out = (T*)gco_malloc(sizeof(T) * (v.empty() ? 1 : v.size()));
    if (out && !v.empty())
        std::memcpy(out, v.data(), sizeof(T) * v.size());
    return out;
}

} // namespace

int build_pcurve_sample_cache(pcurve* c)
{
    free_pcurve_aux(&c->aux);
    if (!c->knots || !c->points || c->degree < 1 || c->npoints < c->degree + 1)
        return -1;
    pcurve_aux* aux = (pcurve_aux*)gco_calloc(1, sizeof(pcurve_aux));
    if (!aux)
        return -1;
    const int nknots = c->npoints + c->degree - 1;
    int n = 0;
    double* values = nullptr;
    int* mults = nullptr;
    if (c->form == 'n')
        get_knot_multiplicities_tol(c->knots, nknots, CACHE_KNOT_TOL_FRACTION, &n, &values,
                                    &mults);
    else
        make_knot_values_and_mults(c->degree, c->npoints, &n, &values, &mults);
    aux->values = values;
    aux->mults = mults;
    aux->nvalues = n;
    if (n < 2 || !values || !mults) {
        free_pcurve_aux(&aux);
        return -1;
    }

    sample_list s;
    if (c->form == 'n') {
        list_nurbs_samples(c->degree, n, values, mults, &s);
    } else {
        for (int i = 0; i < n; i++)
            s.add(values[i], i < n - 1 ? i : i - 1, MARK_PLAIN);
    }
    fix_unclamped_hints(c->degree, nknots, n, mults, &s);

    const int m = (int)s.params.size();
    std::vector<double> data((size_t)m * 6);
    if (eval_pcurve_derivs_at_params(c, m, s.params.data(), 0, s.hints.data(), 1, data.data())
        != 0) {
        free_pcurve_aux(&aux);
        return -1;
    }
    if (m <= MAX_SAMPLES_FOR_REFINEMENT)
        refine_samples(c, &s, &data);

    aux->params = copy_array(s.params);
    aux->samples = copy_array(data);
    if (!aux->params || !aux->samples) {
        free_pcurve_aux(&aux);
        return -1;
    }
    aux->nsamples = (int32_t)s.params.size();
    c->aux = aux;
    return 0;
}

int refine_pcurve_param_in_span(pcurve* c, const double* x, int a, double* foot, double* param,
                                double* dist)
{
    const pcurve_aux* aux = c->aux;
    if (!aux || a < 1 || a >= aux->nsamples)
        return -1;
    double t0 = aux->params[a - 1], t1 = aux->params[a];
    const double* s0 = aux->samples + 6 * (a - 1);
    const double* s1 = aux->samples + 6 * a;
    double f0 = diff_dot3(x, s0, s0 + 3), f1 = diff_dot3(x, s1, s1 + 3);
    double g0 = dot3(s0 + 3, s0 + 3), g1 = dot3(s1 + 3, s1 + 3);
    const bool uneven = g1 * TANGENT_RATIO < g0 || g0 * TANGENT_RATIO < g1;
    double pd[6];
    if (uneven) {
        // A tangent that changes length sharply (near a cusp) misleads the right end; a
        // probe just inside the interval replaces it when it sees the foot behind it.
        double t = t1 - PROBE_FRACTION * (t1 - t0);
        if (eval_pcurve_nurbs_points_derivs(c, 1, &t, 0, pd) != 0)
            return -1;
        const double f = diff_dot3(x, pd, pd + 3);
        if (f < 0) {
            t1 = t;
            f1 = f;
            g1 = dot3(pd + 3, pd + 3);
        }
    }
    double q0 = f0 / g0, q1 = f1 / g1;
    auto secant = [&]() {
        return q0 == q1 ? (t0 + t1) / 2 : t0 + (t1 - t0) * q0 / (q0 - q1);
    };
    double t;
    if (f1 >= 0)
        t = t0 + q0;
    else if (f0 > 0)
        t = uneven ? (t0 + t1) / 2 : secant();
    else
        t = t1 + q1;

    const double d2 = *dist * *dist;
    double e = 0.0, t_eval = t;
    bool evaluated = false;
    int steps = REFINE_STEPS;
    for (int k = 0; k < steps; k++) {
        if (eval_pcurve_nurbs_points_derivs(c, 1, &t, 0, pd) != 0)
            return -1;
        evaluated = true;
        t_eval = t;
        const double f = diff_dot3(x, pd, pd + 3);
        const double g = dot3(pd + 3, pd + 3);
        const double v[3] = {x[0] - pd[0], x[1] - pd[1], x[2] - pd[2]};
        e = dot3(v, v);
        if (k < 2 && e < CLOSE_FRACTION * d2 && steps > k + 2)
            steps = k + 2;
        if (f0 * f1 >= 0) {
            if (f0 <= 0) {
                if (f <= 0) {
                    t += f / g;
                } else {
                    t0 = t;
                    f0 = f;
                    q0 = f / g;
                }
            } else if (f >= 0) {
                t += f / g;
            } else {
                t1 = t;
                f1 = f;
                q1 = f / g;
                t = secant();
            }
        } else {
            if (f0 * f >= 0) {
                t0 = t;
                f0 = f;
                q0 = f / g;
            } else {
                t1 = t;
                f1 = f;
                q1 = f / g;
            }
            t = secant();
        }
    }
    if (evaluated && e <= d2) {
        *dist = std::sqrt(e);
        foot[0] = pd[0];
        foot[1] = pd[1];
        foot[2] = pd[2];
        *param = t_eval;
    }
    return 0;
}

std::vector<double> dense_pcurve_sample_params(const pcurve* c, double start, double end)
{
    std::vector<double> breaks = {start};
    const double eps = CACHE_KNOT_TOL_FRACTION * std::fabs(end - start);
    if (c->knots) {
        const int nk = c->npoints + c->degree - 1;
        for (int i = 0; i < nk; i++)
            if (c->knots[i] > breaks.back() + eps && c->knots[i] < end - eps)
                breaks.push_back(c->knots[i]);
    } else {
        const int pieces = std::max(1, c->npoints - c->degree);
        for (int i = 1; i < pieces; i++)
            breaks.push_back(start + i * (end - start) / pieces);
    }
    const int per_span = std::max(DENSE_MIN_PER_SPAN,
                                  std::min(DENSE_PER_SPAN, DENSE_BUDGET / (int)breaks.size()));
    breaks.push_back(end);
    std::vector<double> t;
    t.reserve((breaks.size() - 1) * per_span + 1);
    for (size_t i = 0; i + 1 < breaks.size(); i++)
        for (int k = 0; k < per_span; k++)
            t.push_back(breaks[i] + k * (breaks[i + 1] - breaks[i]) / per_span);
    t.push_back(end);
    return t;
}

int build_pcurve_dense_samples(pcurve* c)
{
    if (!c->aux && build_pcurve_sample_cache(c) != 0)
        return -1;
    pcurve_aux* aux = c->aux;
    if (aux->ndense >= 2)
        return 0;
    drop_pcurve_dense_samples(aux);
    if (aux->nsamples < 2)
        return -1;
    const std::vector<double> t =
        dense_pcurve_sample_params(c, aux->params[0], aux->params[aux->nsamples - 1]);
    std::vector<double> data(t.size() * 6);
    if (eval_pcurve_nurbs_points_derivs(c, (int)t.size(), t.data(), 0, data.data()) != 0)
        return -1;
    aux->dense_params = copy_array(t);
    aux->dense_samples = copy_array(data);
    if (!aux->dense_params || !aux->dense_samples) {
        drop_pcurve_dense_samples(aux);
        return -1;
    }
    aux->ndense = (int32_t)t.size();
    return 0;
}

void drop_pcurve_dense_samples(pcurve_aux* aux)
{
    if (!aux)
        return;
    std::free(aux->dense_params);
    std::free(aux->dense_samples);
    aux->dense_params = nullptr;
    aux->dense_samples = nullptr;
    aux->ndense = 0;
}
