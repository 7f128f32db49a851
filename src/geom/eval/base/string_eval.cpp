// String evaluation: linear interpolation on the segments of the first section.
#include "geom/eval/base/string_eval.h"

#include "model/curve_records.h"

namespace {

// Segment index and fraction of native parameter s on a polyline of n points.
inline int string_segment(double s, int n, double* f)
{
    int i;
    if (s < 1.0)
        i = 0;
    else if (s < n - 1)
        i = (int)s;
    else
        i = n - 2;
    *f = s - i;
    return i;
}

// One point of a line, the commonest string: one segment, whose fraction is the parameter
// itself in both parameterisations.
template <bool WithDerivs>
inline void eval_line_point(const double* a, const double* b, double f, double* o)
{
    // All six coordinates read before any write: out may alias the points as far as the
    // compiler knows, and would otherwise make it read them again after each store.
    const double a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    const double g = 1.0 - f;
    o[0] = g * a0 + f * b0;
    o[1] = g * a1 + f * b1;
    o[2] = g * a2 + f * b2;
    if (WithDerivs) {
        o[3] = b0 - a0;
        o[4] = b1 - a1;
        o[5] = b2 - a2;
    }
}

// A list of points of a line. Kept out of line, as its vectorised loop needs a stack frame
// that the callers' path for a single point should not pay.
template <bool WithDerivs>
__attribute__((noinline)) int eval_line_segment(const double* a, const double* b, int count, const double* params,
                                                 double* out)
{
    // A local copy of the ends, which out cannot alias, so that the loop keeps them in
    // registers.
    const double ab[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    const int stride = WithDerivs ? 6 : 3;
    for (int k = 0; k < count; k++)
        eval_line_point<WithDerivs>(ab, ab + 3, params[k], out + stride * k);
    return 0;
}

// Strings of more than two points, segment by segment. Kept out of line so that the callers'
// path for a line needs no registers saved.
template <bool WithDerivs>
__attribute__((noinline)) int eval_polyline(const string_section& sec, int count, const double* params, int flag,
                                             double* out)
{
    const int n = sec.npoints;
    const int stride = WithDerivs ? 6 : 3;
    for (int k = 0; k < count; k++) {
        double s = params[k];
        if (flag == 1)
            s *= (n - 1);
        double f;
        int i = string_segment(s, n, &f);
        const double* a = sec.points[i];
        const double* b = sec.points[i + 1];
        double* o = out + stride * k;
        for (int c = 0; c < 3; c++) {
            o[c] = (1.0 - f) * a[c] + f * b[c];
            if (WithDerivs)
                o[3 + c] = b[c] - a[c];
        }
    }
    return 0;
}

// The tests of evaluable_string, then the evaluation: 0, or -1 for a string that cannot be
// evaluated. The count of points is tested once, for the line first, and the list loops
// return 0 themselves so that they are reached by a jump, leaving the path of a single point
// on a line without a stack frame.
template <bool WithDerivs>
inline int eval_string(const string* str, int count, const double* params, int flag, double* out)
{
    if (!str || str->nsections < 1 || !str->sections)
        return -1;
    const string_section& sec = str->sections[0];
    if (!sec.points)
        return -1;
    if (sec.npoints != 2)
        return sec.npoints < 2 ? -1 : eval_polyline<WithDerivs>(sec, count, params, flag, out);
    // One parameter (evaluation point by point) goes straight through, without the list
    // loop's set-up.
    if (count != 1)
        return eval_line_segment<WithDerivs>(sec.points[0], sec.points[1], count, params, out);
    eval_line_point<WithDerivs>(sec.points[0], sec.points[1], params[0], out);
    return 0;
}

} // namespace

bool evaluable_string(const string* s)
{
    return s && s->nsections >= 1 && s->sections && s->sections[0].npoints >= 2 && s->sections[0].points;
}

int eval_string_points(const string* s, int count, const double* params, int flag, double* out)
{
    return eval_string<false>(s, count, params, flag, out);
}

int eval_string_points_derivs(const string* s, int count, const double* params, int flag,
                              double* out)
{
    return eval_string<true>(s, count, params, flag, out);
}

int eval_string_line_points(const string* s, int count, const double* params, double* out)
{
    if (!evaluable_string(s)) return -1;
    const double* a = s->sections[0].points[0];
    const double* b = s->sections[0].points[1];
    for (int k = 0; k < count; k++)
        for (int c = 0; c < 3; c++)
            out[3 * k + c] = a[c] + params[k] * (b[c] - a[c]);
    return 0;
}
