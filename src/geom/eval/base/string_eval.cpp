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

template <bool WithDerivs>
void eval_string(const string* str, int count, const double* params, int flag, double* out)
{
    const string_section& sec = str->sections[0];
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
}

} // namespace

bool evaluable_string(const string* s)
{
    return s && s->nsections >= 1 && s->sections && s->sections[0].npoints >= 2 && s->sections[0].points;
}

int eval_string_points(const string* s, int count, const double* params, int flag, double* out)
{
    if (!evaluable_string(s)) return -1;
    eval_string<false>(s, count, params, flag, out);
    return 0;
}

int eval_string_points_derivs(const string* s, int count, const double* params, int flag,
                              double* out)
{
    if (!evaluable_string(s)) return -1;
    eval_string<true>(s, count, params, flag, out);
    return 0;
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
