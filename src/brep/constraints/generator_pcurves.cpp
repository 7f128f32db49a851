// Generator curves as pcurves by Bezier span fits.
#include "brep/constraints/generator_pcurves.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/nurbs/base/arc_approximation.h"
#include "model/curve_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Samples of every span (m per span, ends included, shared ends repeated) with the span-end
// tangents scaled to the segment parameter, as the fits read them.
struct span_samples {
    // Samples per span; at least 2 are needed, since the local parameters are i / (m - 1).
    int spans = 0, m = 0;
    std::vector<double> points;    // spans x m x 3
    std::vector<double> tangents;  // spans x 2 x 3 (start, end)
    // Each vector is the curve's derivative times the span length, that is, the derivative over a
    // local parameter running from 0 to 1.
    std::vector<double> breaks;    // spans + 1 parameter values
};

// Fits every span at order f; the joined pcurve in *out. max_dev receives the largest
// deviation (when not null). 0 or -1.
int fit_spans(const span_samples& s, int f, std::vector<double>* poles, double* max_dev)
{
    std::vector<double> params((size_t)s.m);
    // Even spacing on 0..1 mirrors how both samplers place their points inside a span, so point i
    // belongs to parameter i.
    for (int i = 0; i < s.m; i++) params[i] = (double)i / (s.m - 1);
    poles->assign((size_t)s.spans * f * 3, 0.0);
    double worst = 0.0;
    for (int k = 0; k < s.spans; k++) {
        const double* pts = &s.points[(size_t)k * s.m * 3];
        double* out = &(*poles)[(size_t)k * f * 3];
        if (fit_bezier_poles_with_end_tangents(pts, s.m, params.data(), &s.tangents[6 * (size_t)k], &s.tangents[6 * (size_t)k + 3], 3,
                                               f, out) != 0)
            return -1;
        double dev = 0.0;
        if (calc_max_curve_deviation(pts, s.m, params.data(), 3, f, out, &dev) != 0) return -1;
        if (dev > worst) worst = dev;
    }
    if (max_dev) *max_dev = worst;
    return 0;
}

// Fit of one span at a time with the order rising while a span misses tol (at most 10).
int fit_spans_tol(const span_samples& s, double tol, int* order, std::vector<double>* poles)
{
    // The order is shared by all spans and never drops: a span starts at the order its
    // predecessors reached. Four poles are the least that can hold two end points and two end
    // tangents.
    int f = 4;
    std::vector<double> params((size_t)s.m);
    for (int i = 0; i < s.m; i++) params[i] = (double)i / (s.m - 1);
    for (int k = 0; k < s.spans; k++) {
        const double* pts = &s.points[(size_t)k * s.m * 3];
        for (;;) {
            std::vector<double> seg((size_t)f * 3);
            if (fit_bezier_poles_with_end_tangents(pts, s.m, params.data(), &s.tangents[6 * (size_t)k],
                                                   &s.tangents[6 * (size_t)k + 3], 3, f, seg.data()) != 0)
                return -1;
            double dev = 0.0;
            if (calc_max_curve_deviation(pts, s.m, params.data(), 3, f, seg.data(), &dev) != 0) return -1;
            // At order 10 the span is accepted whatever its deviation, so a return of 0 does not
            // prove that tol was met.
            if (dev <= tol || f >= 10) break;
            f++;
        }
    }
    *order = f;
    // Earlier spans may have passed at a lower order, so everything is fitted again at the final
    // one; join_spans needs the same pole count in every span.
    return fit_spans(s, f, poles, nullptr);
}

// Joins span poles (f each) into one pcurve: (f - 2) x spans + 2 poles, the join poles
// implied; knots at the breaks (ends degree times, interior degree - 1 times).
pcurve* join_spans(const span_samples& s, int f, const std::vector<double>& poles)
{
    const int deg = f - 1;
    std::vector<double> pts;
    for (int k = 0; k < s.spans; k++) {
        const double* sp = &poles[(size_t)k * f * 3];
        // Both copies of a join pole are dropped: the last pole of the span before and the first
        // of the span after. With f = 4 and 3 spans this keeps 3 + 2 + 3 = 8 poles. The dropped
        // pole is recovered from its neighbours, which relies on adjacent spans having the same
        // derivative at the break; that is why tangents are scaled by span length.
        const int first = k == 0 ? 0 : 1;
        const int last = k == s.spans - 1 ? f - 1 : f - 2;
        for (int i = first; i <= last; i++) pts.insert(pts.end(), {sp[3 * i], sp[3 * i + 1], sp[3 * i + 2]});
    }
    const int n = (int)pts.size() / 3;
    std::vector<double> knots;
    // End knots are repeated degree times, not degree + 1, so the knot count is poles + degree -
    // 1. For f = 4 and 3 spans: 3 + 2 + 2 + 3 = 10 = 8 + 3 - 1.
    for (int i = 0; i < deg; i++) knots.push_back(s.breaks.front());
    for (int k = 1; k < s.spans; k++)
        for (int i = 0; i < deg - 1; i++) knots.push_back(s.breaks[k]);
    for (int i = 0; i < deg; i++) knots.push_back(s.breaks.back());
    if ((int)knots.size() != n + deg - 1) return nullptr;
    // Poles are stored relative to the first sample point, which is handed over as the origin; the
    // fourth value of each pole is a constant weight of 1.
    const double origin[3] = {s.points[0], s.points[1], s.points[2]};
    std::vector<double> poles4((size_t)n * 4);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) poles4[4 * (size_t)i + k] = pts[3 * (size_t)i + k] - origin[k];
        poles4[4 * (size_t)i + 3] = 1.0;
    }
    const double extents[2] = {s.breaks.front(), s.breaks.back()};
    return create_pcurve(PCURVE_NURBS, deg, n, poles4.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
}

int conic_span_count(const conic* c, double step)
{
    // One span, plus one when the range crosses zero and one for each side reaching beyond 2 *
    // hmajor. With hmajor = 1, the range -5 to 5 gives 4 spans and 1 to 3 gives 2. Only the count
    // is used: sample_conic divides the range evenly and does not break at these values.
    if (c->form == 'p') {
        int k = 1;
        if ((c->start_angle < 0) != (c->end_angle < 0)) k++;
        if (c->start_angle < -2 * c->hmajor) k++;
        if (c->end_angle > 2 * c->hmajor) k++;
        return k;
    }
    // The callers' steps are slightly over a quarter or half turn, so that exact multiples don't
    // gain a span: a full turn at 0.501 * PI gives (int)3.99 + 1 = 4, and at 1.001 * PI gives 2.
    return (int)((c->end_angle - c->start_angle) / step) + 1;
}

int sample_conic(const conic* c, int spans, int m, span_samples* s)
{
    s->spans = spans;
    s->m = m;
    const double len = (c->end_angle - c->start_angle) / spans;
    // Breaks stay in the conic's own parameter and become the knots of the result. They are
    // appended, so s must arrive empty.
    for (int k = 0; k <= spans; k++) s->breaks.push_back(c->start_angle + k * len);
    s->points.resize((size_t)spans * m * 3);
    s->tangents.resize((size_t)spans * 6);
    for (int k = 0; k < spans; k++) {
        std::vector<double> params((size_t)m);
        // The evaluator is given fractions of the whole conic here, unlike the pcurve sampler,
        // which passes knot values.
        for (int i = 0; i < m; i++) params[i] = ((double)k + (double)i / (m - 1)) / spans;
        if (eval_conic_points(c, m, params.data(), 1, &s->points[(size_t)k * m * 3]) != 0) return -1;
        const double ends[2] = {(double)k / spans, (double)(k + 1) / spans};
        double pd[12];
        if (eval_conic_points_derivs(c, 2, ends, 1, pd) != 0) return -1;
        for (int a = 0; a < 3; a++) {
            // pd holds point then derivative for each end, so the derivatives start at 3 and 9.
            // Multiplying by len turns a rate per unit of conic parameter into one per span.
            s->tangents[6 * (size_t)k + a] = pd[3 + a] * len;
            s->tangents[6 * (size_t)k + 3 + a] = pd[9 + a] * len;
        }
    }
    return 0;
}

int sample_rational_pcurve(pcurve* c, int m, span_samples* s)
{
    const int nk = c->npoints + c->degree - 1;
    const double range = c->knots[nk - 1] - c->knots[0];
    // Repeated knots collapse to one break, with a tolerance relative to the knot range: 0 0 0 1 1
    // 2 2 2 gives breaks 0, 1, 2 and two spans.
    for (int i = 0; i < nk; i++)
        if (s->breaks.empty() || c->knots[i] - s->breaks.back() > 1e-7 * range) s->breaks.push_back(c->knots[i]);
    s->spans = (int)s->breaks.size() - 1;
    s->m = m;
    // A knot vector without two distinct values leaves no span to fit.
    if (s->spans < 1) return -1;
    s->points.resize((size_t)s->spans * m * 3);
    s->tangents.resize((size_t)s->spans * 6);
    for (int k = 0; k < s->spans; k++) {
        const double a = s->breaks[k], b = s->breaks[k + 1];
        std::vector<double> params((size_t)m);
        for (int i = 0; i < m; i++) params[i] = a + (b - a) * i / (m - 1);
        if (eval_pcurve(c, m, params.data(), 0, &s->points[(size_t)k * m * 3]) != 0) return -1;
        const double ends[2] = {a, b};
        double pd[12];
        if (eval_pcurve_points_derivs(c, 2, ends, 0, pd) != 0) return -1;
        for (int j = 0; j < 3; j++) {
            s->tangents[6 * (size_t)k + j] = pd[3 + j] * (b - a);
            s->tangents[6 * (size_t)k + 3 + j] = pd[9 + j] * (b - a);
        }
    }
    return 0;
}

bool known_conic_form(const conic* c) { return c->form == 'a' || c->form == 'e' || c->form == 'h' || c->form == 'p'; }

// Hands the caller a new pcurve and leaves the source untouched. Forms 's' and 'z' have their
// knots replaced by a uniform vector of the same length.
int copy_plain_pcurve(pcurve* c, pcurve** out)
{
    pcurve* copy = copy_pcurve(&c);
    if (!copy) return -1;
    if (copy->form == 's' || copy->form == 'z') {
        const int n = copy->npoints + copy->degree - 1;
        double* knots = (double*)std::malloc(sizeof(double) * (size_t)n);
        if (!knots) {
            free_pcurve(&copy);
            return -1;
        }
        make_uniform_knot_vector(copy->degree, n, knots);
        // The old knots are released only once the new array exists, so the failure path above can
        // still free an intact copy.
        std::free(copy->knots);
        copy->knots = knots;
    }
    *out = copy;
    return 0;
}

} // namespace

int conic_to_pcurve_tol(const conic* c, double tol, pcurve** out)
{
    *out = nullptr;
    if (!c || !known_conic_form(c)) return -1;
    span_samples s;
    if (sample_conic(c, conic_span_count(c, 0.501 * PI), 16, &s) != 0) return -1;
    int f = 4;
    std::vector<double> poles;
    if (fit_spans_tol(s, tol, &f, &poles) != 0) return -1;
    *out = join_spans(s, f, poles);
    return *out ? 0 : -1;
}

int rational_pcurve_to_pcurve_tol(pcurve* c, double tol, pcurve** out)
{
    *out = nullptr;
    if (!c || !c->knots) return -1;
    span_samples s;
    // This equals the larger of 15 and degree + 5, so sampling grows with the source degree.
    if (sample_rational_pcurve(c, c->degree >= 11 ? c->degree + 5 : 15, &s) != 0) return -1;
    int f = 4;
    std::vector<double> poles;
    if (fit_spans_tol(s, tol, &f, &poles) != 0) return -1;
    *out = join_spans(s, f, poles);
    return *out ? 0 : -1;
}

int arc_to_pcurve_table(const conic* c, double tol, pcurve** out)
{
    *out = nullptr;
    if (!c || c->form != 'a') return -1;
    int degree = 0, nseg = 0;
    // Degree and segment count come from the radius, the sweep and tol; no sampling or fitting
    // takes place on this path.
    if (select_arc_approx_order(c->hmajor, c->end_angle - c->start_angle, tol, &degree, &nseg) != 0) return -1;
    return approx_arc_by_pcurve(c, degree, nseg, out) == 0 && *out ? 0 : -1;
}

int conic_to_pcurve_of_degree(const conic* c, int degree, pcurve** out)
{
    *out = nullptr;
    // A degree below 3 would leave fewer than the four poles that the end points and end tangents
    // take up.
    if (!c || !known_conic_form(c) || degree < 3) return -1;
    // Low degrees get quarter-turn spans, higher ones half-turn spans until hmajor grows too large
    // for the degree. With hmajor = 2000, degree 9 still uses quarters while degree 12 uses
    // halves.
    const bool quarter = degree < 9 || (degree <= 10 && c->hmajor > 1300) || c->hmajor > 300000;
    span_samples s;
    const int m = degree > 10 ? degree + 5 : 15;
    if (sample_conic(c, conic_span_count(c, (quarter ? 0.501 : 1.001) * PI), m + 1, &s) != 0) return -1;
    std::vector<double> poles;
    if (fit_spans(s, degree + 1, &poles, nullptr) != 0) return -1;
    *out = join_spans(s, degree + 1, poles);
    return *out ? 0 : -1;
}

int rational_pcurve_to_pcurve_of_degree(pcurve* c, int degree, pcurve** out)
{
    *out = nullptr;
    if (!c || !c->knots || degree < 3) return -1;
    span_samples s;
    // Samples follow the larger of the two degrees plus 5, so there are always more samples than
    // the degree + 1 poles being fitted: degree 5 from a cubic takes 10 samples for 6 poles.
    if (sample_rational_pcurve(c, degree < c->degree ? c->degree + 5 : degree + 5, &s) != 0) return -1;
    std::vector<double> poles;
    if (fit_spans(s, degree + 1, &poles, nullptr) != 0) return -1;
    *out = join_spans(s, degree + 1, poles);
    return *out ? 0 : -1;
}

int curve_to_pcurve_tol(const generator* g, double tol, pcurve** out)
{
    *out = nullptr;
    if (!g || !g->curve) return -1;
    switch (g->curve_type) {
    case 2: return conic_to_pcurve_tol((const conic*)g->curve, tol, out);
    case 3: return convert_string_to_pcurve((const string*)g->curve, out) == 0 && *out ? 0 : -1;
    case 6: {
        pcurve* c = (pcurve*)g->curve;
        // Only rational pcurves are fitted; others are copied, so tol has no effect on them.
        if (c->rational == 1) return rational_pcurve_to_pcurve_tol(c, tol, out);
        return copy_plain_pcurve(c, out);
    }
    default: return -1;
    }
}

int curve_to_pcurve_of_degree(const generator* g, int degree, pcurve** out)
{
    *out = nullptr;
    if (!g || !g->curve) return -1;
    switch (g->curve_type) {
    case 2: {
        const conic* c = (const conic*)g->curve;
        // Arcs try the table route first, at a fixed tolerance, and the result then has the degree
        // chosen there, not the requested one. The requested degree applies only if that route
        // fails.
        if (c->form == 'a' && arc_to_pcurve_table(c, 1e-6, out) == 0) return 0;
        return conic_to_pcurve_of_degree(c, degree, out);
    }
    case 3: return convert_string_to_pcurve((const string*)g->curve, out) == 0 && *out ? 0 : -1;
    case 6: {
        pcurve* c = (pcurve*)g->curve;
        if (c->rational == 1) return rational_pcurve_to_pcurve_of_degree(c, degree, out);
        // The copy keeps its own degree; the requested one is ignored here, as it is for curve
        // type 3.
        return copy_plain_pcurve(c, out);
    }
    default: return -1;
    }
}
