// Curve refit as a pcurve.
#include "brep/fitting/curve_refit.h"

#include "brep/fitting/intersection_projection.h"
#include "brep/fitting/massage_fit.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/gco_block.h"

#include <cmath>
#include <vector>

double refit_turning_limit(int p, int q)
{
    if (p <= 3) return q < p ? 0.2 : 0.5;
    // With q below p the limit climbs evenly from 0.2 at degree 3 to 0.5 at degree 8: degree 5
    // gives 0.2 + 0.3 * 2 / 5 = 0.32.
    if (p <= 8) return q < p ? 0.2 + 0.3 * (p - 3) / 5.0 : 0.5 + (double)((p - 3) / 5);
    return q < p ? 0.5 : 1.57079;
}

namespace {

// Sample parameters of the source curve (native parameters).
bool refit_samples(gco_data* gco, int curve_id, int type, int p, std::vector<double>* out)
{
    out->clear();
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)gco[curve_id].data;
        const double s = c->end_angle - c->start_angle;
        int k = 1;
        // Form 'p' gets one more piece for crossing parameter 0 and one for each side that runs
        // past 2 * hmajor. With hmajor 1, a range from -3 to 3 makes 4 pieces and samples at -3,
        // -1.5, 0, 1.5 and 3.
        if (c->form == 'p') {
            if ((c->start_angle < 0) != (c->end_angle < 0)) k++;
            if (c->start_angle < -2 * c->hmajor) k++;
            if (c->end_angle > 2 * c->hmajor) k++;
        } else {
            const double piece = p <= 4 ? 2.0 : (p <= 8 ? 4.0 : PI);
            k = (int)(s / piece) + 1;
        }
        for (int i = 0; i <= k; i++) out->push_back(c->start_angle + i * s / k);
        return true;
    }
    if (type == GCO_PCURVE) {
        const pcurve* c = (const pcurve*)gco[curve_id].data;
        if (!c->knots || c->npoints < 2) return false;
        const int nk = c->npoints + c->degree - 1;
        const double range = c->knots[nk - 1] - c->knots[0];
        std::vector<double> d;
        for (int i = 0; i < nk; i++)
            if (d.empty() || c->knots[i] - d.back() > 1e-7 * range) d.push_back(c->knots[i]);
        out->push_back(d[0]);
        // A span between distinct knots gives degree samples besides its start, which is already
        // in the list: a cubic span from 0 to 1 adds 1/3, 2/3 and 1.
        for (size_t i = 1; i < d.size(); i++)
            for (int s = 1; s <= c->degree; s++) out->push_back(d[i - 1] + s * (d[i] - d[i - 1]) / c->degree);
        return true;
    }
    return false;
}

// Knots where the tangent has turned by more than e, and at inflections.
std::vector<double> place_knots(const std::vector<double>& t, const std::vector<double>& derivs, double e)
{
    std::vector<double> knots{t[0]};
    double carried = 0.0, prev_axis[3] = {0, 0, 0};
    const size_t n = t.size();
    for (size_t i = 1; i < n; i++) {
        const double* a = &derivs[6 * (i - 1) + 3];
        const double* b = &derivs[6 * i + 3];
        const double la = std::sqrt(dot3(a, a)), lb = std::sqrt(dot3(b, b));
        const double d = dot3(a, b);
        double turn = 0.0;
        if (la * lb > 1e-7 && !(la * lb < d)) {
            double cosv = d / (la * lb);
            cosv = cosv > 1 ? 1 : (cosv < -1 ? -1 : cosv);
            turn = std::acos(cosv);
        }
        double axis[3];
        cross_product(a, b, axis);
        bool inflection = false;
        // The cross products of successive tangents point opposite ways when the bend changes
        // side, so the sample between the two intervals gets a knot.
        if (i >= 2 && dot3(axis, prev_axis) < -1e-4) {
            inflection = true;
            const double k = t[i - 1];
            if (knots.size() >= 2) {
                const double last = knots.back(), before = knots[knots.size() - 2];
                // Pulls the last knot back when the new one would follow too closely: knots 0 and
                // 1 with k = 1.3 become 0, 0.8, 1.3.
                if (k - last < 0.5 * (last - before)) knots.back() = last - 0.2 * (last - before);
            }
            if (k > knots.back()) knots.push_back(k);
        }
        if (!inflection) turn += carried;
        copy3(axis, prev_axis);
        if (i == n - 1) {
            // At the last sample a small leftover turn just stretches the final span to the end.
            // Otherwise the end becomes a new knot, and the one before it may not lie past the
            // middle of the last two spans: 0, 8, 10 becomes 0, 5, 10.
            if (turn < e / 10 && knots.size() >= 2) {
                knots.back() = t[i];
            } else {
                knots.push_back(t[i]);
                if (knots.size() >= 3) {
                    const double mid = 0.5 * (knots[knots.size() - 3] + t[i]);
                    if (knots[knots.size() - 2] > mid) knots[knots.size() - 2] = mid;
                }
            }
            break;
        }
        if (turn > e) {
            // A turn of 1.2 with e = 0.5 over parameters 0 to 3 places r = 2 knots, at 1.25 and
            // 2.5, and carries 0.2 into the next interval.
            const int r = (int)(turn / e);
            const double base = knots.back();
            const double step = (t[i] - base) * e / turn;
            for (int s = 1; s <= r; s++) knots.push_back(base + s * step);
            turn -= r * e;
        }
        carried = turn;
    }
    return knots;
}

void spread_inside(double a, double b, int h, std::vector<double>* out)
{
    for (int i = 1; i <= h; i++) out->push_back(a + i * (b - a) / (h + 1));
}

// Parameters of the n = p + g - 1 points.
std::vector<double> point_params(int p, std::vector<double>* knots)
{
    std::vector<double> params;
    std::vector<double>& k = *knots;
    int g = (int)k.size();
    if (p % 2 == 1) {
        // An odd degree puts a point on each inner knot and h extra points inside the first and
        // the last span, p + g - 1 in all. Degree 3 with knots 0, 1, 2 gives 0, 0.5, 1, 1.5, 2.
        const int h = (p - 1) / 2;
        if (g == 2) {
            for (int i = 0; i <= p; i++) params.push_back(k[0] + i * (k[1] - k[0]) / p);
            return params;
        }
        params.push_back(k[0]);
        spread_inside(k[0], k[1], h, &params);
        for (int j = 1; j <= g - 2; j++) params.push_back(k[j]);
        spread_inside(k[g - 2], k[g - 1], h, &params);
        params.push_back(k[g - 1]);
        return params;
    }
    if (g < 4) {
        // Too few knots for the midpoint scheme below: the inner ones are dropped from the
        // caller's vector as well, which is why the caller counts its knots only after this call.
        k = {k.front(), k.back()};
        for (int i = 0; i <= p; i++) params.push_back(k[0] + i * (k[1] - k[0]) / p);
        return params;
    }
    // An even degree puts its inner points on span midpoints instead: degree 2 with knots 0, 1, 2,
    // 3 gives 0, 0.75, 1.5, 2.25, 3.
    const int h = p / 2;
    auto mid = [&](int j) { return 0.5 * (k[j] + k[j + 1]); };
    params.push_back(k[0]);
    spread_inside(k[0], mid(1), h, &params);
    for (int j = 1; j <= g - 3; j++) params.push_back(mid(j));
    spread_inside(mid(g - 3), k[g - 1], h, &params);
    params.push_back(k[g - 1]);
    return params;
}

} // namespace

int refit_curve_as_pcurve(gco_data* gco, int curve_id, int p, int q, int surf_a, int surf_b, double tol, pcurve** out)
{
    if (!out) return -1;
    *out = nullptr;
    if (!gco || curve_id < 0 || !gco[curve_id].header || !gco[curve_id].data || p < 1) return -1;
    const int type = gco[curve_id].header->type;
    if (type == GCO_STRING) {
        string* s = (string*)gco[curve_id].data;
        pcurve* c = nullptr;
        if (convert_string_to_pcurve(s, &c) != 0 || !c) return -1;
        free_string(&s);
        // free_string got the address of the local pointer, so the slot has to be cleared here or
        // it would keep the freed address.
        gco[curve_id].data = nullptr;
        *out = c;
        return 0;
    }
    std::vector<double> samples;
    if (!refit_samples(gco, curve_id, type, p, &samples) || samples.size() < 2) return -1;
    std::vector<double> derivs(samples.size() * 6);
    if (eval_gco_curve_derivs(gco, curve_id, (int)samples.size(), samples.data(), 0, derivs.data()) != 0) return -1;
    std::vector<double> knots = place_knots(samples, derivs, refit_turning_limit(p, q));
    if (knots.size() < 2) knots = {samples.front(), samples.back()};
    const std::vector<double> params = point_params(p, &knots);
    const int g = (int)knots.size();
    const int n = p + g - 1;
    if ((int)params.size() != n) return -1;
    std::vector<double> pts((size_t)n * 3);
    if (eval_gco_curve(gco, curve_id, n, params.data(), 0, pts.data()) != 0) return -1;
    int mode = MASSAGE_INTERSECTION;
    const int second = surf_b >= 1 ? surf_b : -1;
    if (second >= 0 && surf_a >= 0) {
        double uv1[2] = {0, 0}, uv2[2] = {0, 0};
        // One failed projection, or normals within about 31 degrees of parallel (cosine beyond
        // 0.86), switches the whole fit to the mean mode. The uv pairs stand outside the loop so
        // that they carry over from point to point.
        for (int i = 0; i < n; i++) {
            double n1[3], n2[3];
            if (project_point_to_two_surfaces_mean(gco, surf_a, second, tol * 0.1, &pts[3 * (size_t)i], n1, n2, uv1, uv2,
                                                   i > 0 ? 1 : 0) != 0 ||
                std::fabs(dot3(n1, n2)) > 0.86)
                mode = MASSAGE_MEAN;
        }
    }
    // Interpolating points become control points: twice the point less its foot on the line
    // through its (replaced) predecessor and its successor.
    for (int i = 1; i + 1 < n; i++) {
        double foot[3], t, d;
        project_point_to_line(&pts[3 * (size_t)(i - 1)], &pts[3 * (size_t)(i + 1)], &pts[3 * (size_t)i], 3, foot, &t, &d);
        // A point at height 1 above that line becomes a control point at height 2, since the curve
        // stays below its control points. The two end points are left alone, so the curve starts
        // and ends on them.
        for (int k = 0; k < 3; k++) pts[3 * (size_t)i + k] = 2 * pts[3 * (size_t)i + k] - foot[k];
    }
    std::vector<double> kv;
    // End knots are repeated p times, not p + 1, which makes 2p + g - 2 = n + p - 1 knots, the
    // count the pcurve's other readers expect.
    for (int i = 0; i < p; i++) kv.push_back(knots.front());
    for (int j = 1; j + 1 < g; j++) kv.push_back(knots[j]);
    for (int i = 0; i < p; i++) kv.push_back(knots.back());
    std::vector<double> poles4((size_t)n * 4);
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) poles4[4 * (size_t)i + k] = pts[3 * (size_t)i + k] - pts[k];
        poles4[4 * (size_t)i + 3] = 1.0;
    }
    const double extents[2] = {knots.front(), knots.back()};
    pcurve* c = create_pcurve(PCURVE_NURBS, p, n, poles4.data(), kv.data(), pts.data(), 1, extents, 0, 0, 0, 0, 0);
    if (!c) return -1;
    std::vector<double> weights((size_t)n, 1.0);
    *out = c;
    return massage_pcurve_to_curve(gco, curve_id, surf_a, second, c, tol, n, p, kv.data(), pts.data(), weights.data(), 0, 0,
                                   mode);
}
