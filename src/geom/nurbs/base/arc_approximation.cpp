// Arc approximation by piecewise polynomial pcurves: table lookup of degree and segment
// count, least-squares Bezier fits with fixed end tangents per segment.
#include "geom/nurbs/base/arc_approximation.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/conic_eval.h"
#include "geom/eval/base/geom_constants.h"
#include "model/curve_records.h"
#include "model/settings.h"

#include <cmath>
#include <vector>

namespace {

const int BANDS = 25;
const int BINS = 12;
// Twelve bins of this width reach exactly PI, so the table has no entry for a segment that sweeps
// more than a half turn.
const double BIN_WIDTH = PI / 12;
// The sweep is reduced by this much before its bin is taken.
const double BIN_ALLOWANCE = 1e-6;
// The tables are for a tolerance of 1e-6 mm.
const double TABLE_TOLERANCE = 1e-6;
const double MIN_UNITS_FACTOR = 1e-5;
const int MAX_DEGREE = 11;
// Samples per segment beyond the degree in the least-squares fit.
const int EXTRA_SAMPLES = 5;

// Upper ends of the ratio bands (radius in mm x 1e-6 / tolerance).
const double BAND_THRESHOLD[BANDS] = {
    0.01,     0.05,      0.12,      0.28,      0.69,       1.36,       2.65,       5.17,      12.62,
    30.81,    75.23,     183.67,    448.42,    1094.76,    2672.76,    6525.3,     15930.92,  38893.85,
    94955.68, 231825.38, 565979.94, 1381786.97, 3373503.34, 8236092.14, 16086117.47};

// Degree per band and per-segment sweep bin (pi / 12 wide); 0 where no degree up to 11 does.
const int DEGREE_TABLE[BANDS][BINS] = {
    {5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 7},        {5, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7},
    {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 8},        {5, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8},
    {5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9},        {5, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9},
    {5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 9, 9},        {5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9},
    {5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9, 9},        {5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 10},
    {5, 6, 6, 7, 8, 8, 8, 9, 9, 9, 10, 10},      {5, 6, 6, 7, 8, 8, 9, 9, 9, 10, 10, 11},
    {5, 6, 7, 8, 8, 8, 9, 9, 10, 10, 11, 11},    {5, 6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11},
    {6, 6, 7, 8, 8, 9, 10, 10, 10, 11, 11, 11},  {6, 6, 8, 8, 9, 9, 10, 10, 11, 11, 11, 0},
    {6, 7, 8, 8, 9, 10, 10, 11, 11, 11, 0, 0},   {6, 7, 8, 9, 9, 10, 10, 11, 11, 0, 0, 0},
    {6, 8, 8, 9, 10, 10, 11, 11, 11, 0, 0, 0},   {6, 8, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0},
    {6, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0, 0},    {6, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0, 0},
    {7, 8, 9, 10, 11, 11, 0, 0, 0, 0, 0, 0},     {7, 8, 9, 10, 11, 0, 0, 0, 0, 0, 0, 0},
    {7, 8, 10, 10, 11, 0, 0, 0, 0, 0, 0, 0}};

// The allowance keeps a sweep lying on a bin boundary in the lower bin: PI / 2 gives 5.99.. and so
// bin 5, PI gives bin 11. A result of BINS or more is possible and is left to the caller to check.
int sweep_bin(double segment_sweep)
{
    return (int)((segment_sweep - BIN_ALLOWANCE) / BIN_WIDTH);
}

int ratio_band(double key)
{
    // The comparison is strict, so a key equal to a threshold belongs to the next band; keys
    // beyond the last threshold share the last band.
    for (int b = 0; b < BANDS; b++)
        if (BAND_THRESHOLD[b] > key)
            return b;
    return BANDS - 1;
}

} // namespace

// Tries one segment, or two above a half turn, and raises the count only where the table holds no
// degree. With r_mm = 100 and tol = 1e-3 the key is 0.1, band 2; a full turn gives two segments in
// bin 11, hence degree 8.
int select_arc_approx_order(double radius, double sweep, double tol, int* degree, int* nseg)
{
    // A units factor at or near zero would collapse the key into the lowest band, so the radius is
    // then used unscaled.
    const double r_mm = units_factor > MIN_UNITS_FACTOR ? radius * units_factor : radius;
    const double key = r_mm * TABLE_TOLERANCE / tol;
    int segments = sweep > PI ? 2 : 1;
    const int band = ratio_band(key);
    int bin = sweep_bin(sweep / segments);
    if (bin < 0)
        bin = 0;
    int d = bin < BINS ? DEGREE_TABLE[band][bin] : 0;
    if (d == 0) {
        // More segments, each below the first sweep bin that the band cannot reach. The
        // degree is then read for the sweep each segment actually has.
        int k = 1;
        while (k < BINS && DEGREE_TABLE[band][k] != 0)
            k++;
        // Truncating after adding 1 keeps each segment below k bins, where the band has a degree.
        // In the last band k is 5: a sweep of PI gives (int)(2.4 + 1) = 3 segments of PI / 3, bin
        // 3, degree 10.
        segments = (int)(sweep / (k * BIN_WIDTH) + 1);
        bin = sweep_bin(sweep / segments);
        if (bin < 0)
            bin = 0;
        d = bin < BINS ? DEGREE_TABLE[band][bin] : 0;
        if (d == 0)
            d = MAX_DEGREE;
    }
    *degree = d;
    *nseg = segments;
    return 0;
}

// Fits each segment separately and chains the poles into one curve whose parameter is the arc's
// angle. *out is written only on success.
int approx_arc_by_pcurve(const conic* arc, int degree, int nseg, pcurve** out)
{
    if (!arc || arc->form != 'a' || degree < 3 || nseg < 1 || !out)
        return -1;
    // Degree 3 is the minimum because the end points and end tangents already fix four poles.
    // Adjacent segments share their boundary sample, hence m * per + 1 samples.
    const int d = degree, m = nseg, per = d + EXTRA_SAMPLES;
    const int nsamples = m * per + 1;
    const double s = arc->end_angle - arc->start_angle;
    std::vector<double> fractions((size_t)nsamples), samples((size_t)3 * nsamples);
    for (int i = 0; i < nsamples; i++)
        fractions[i] = i == nsamples - 1 ? 1.0 : (double)i / (m * per);
    std::vector<double> ends((size_t)m + 1), end_data((size_t)6 * (m + 1));
    for (int i = 0; i <= m; i++)
        ends[i] = i == m ? 1.0 : (double)i / m;
    if (eval_conic_points(arc, nsamples, fractions.data(), 1, samples.data()) != 0
        || eval_conic_points_derivs(arc, m + 1, ends.data(), 1, end_data.data()) != 0)
        return -1;
    std::vector<double> params((size_t)per + 1);
    for (int i = 0; i <= per; i++)
        params[i] = i == per ? 1.0 : (double)i / per;
    // Each segment contributes d - 1 inner poles, plus the two curve ends: d = 5 and m = 2 give
    // 10.
    const int npoints = m * (d - 1) + 2;
    std::vector<double> poles((size_t)4 * npoints, 1.0), seg((size_t)3 * (d + 1));
    const double* origin = samples.data();
    int at = 0;
    auto store = [&](const double* p) {
        for (int k = 0; k < 3; k++)
            poles[(size_t)4 * at + k] = p[k] - origin[k];
        poles[(size_t)4 * at + 3] = 1.0;
        at++;
    };
    store(origin);
    for (int k = 0; k < m; k++) {
        double t0[3], t1[3];
        for (int c = 0; c < 3; c++) {
            // Each end_data entry is a point followed by its derivative. The factor s / m, the
            // angle of one segment, rescales that derivative to the segment's 0 .. 1 parameter.
            t0[c] = end_data[(size_t)6 * k + 3 + c] * s / m;
            t1[c] = end_data[(size_t)6 * (k + 1) + 3 + c] * s / m;
        }
        if (fit_bezier_poles_with_end_tangents(samples.data() + (size_t)3 * k * per, per + 1, params.data(), t0, t1,
                                               3, d + 1, seg.data()) != 0)
            return -1;
        // The pole at an inner junction is not stored: both segments use the same tangent there,
        // so it lies midway between its neighbours and the knot multiplicity d - 1 implies it.
        for (int j = 1; j < d; j++)
            store(&seg[(size_t)3 * j]);
        if (k == m - 1)
            store(&seg[(size_t)3 * d]);
    }
    // The start angle ends up d times (once here, d - 1 times from k = 0), inner junctions d - 1
    // times and the end angle d times. That makes npoints + d - 1 knots, 14 for d = 5 and m = 2.
    std::vector<double> knots;
    knots.push_back(arc->start_angle);
    for (int k = 0; k < m; k++)
        knots.insert(knots.end(), (size_t)(d - 1), arc->start_angle + k * s / m);
    knots.insert(knots.end(), (size_t)d, arc->end_angle);
    const double extents[2] = {arc->start_angle, arc->end_angle};
    pcurve* c = create_pcurve(PCURVE_NURBS, d, npoints, poles.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
    if (!c)
        return -1;
    *out = c;
    return 0;
}
