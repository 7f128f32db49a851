// Rigid transforms of curve records in place.
#include "geom/eval/base/curve_transforms.h"

#include "model/curve_records.h"

namespace {
// Entry j gathers column j of m, so with rows (0,1,0), (-1,0,0), (0,0,1) the point (1,0,0) becomes
// (0,1,0).
void row_times(double* p, const double* m)
{
    // Copied first because the loop overwrites p while later entries still need the old
    // coordinates.
    double x = p[0], y = p[1], z = p[2];
    for (int j = 0; j < 3; j++)
        p[j] = x * m[j] + y * m[3 + j] + z * m[6 + j];
}
}

int rotate_string_points(const double* m, string* s)
{
    if (!s)
        return -1;
    // A string without sections or points passes through unchanged and still returns 0.
    for (int k = 0; k < s->nsections; k++)
        for (int i = 0; i < s->sections[k].npoints; i++)
            row_times(s->sections[k].points[i], m);
    return 0;
}

int translate_string_points(const double* v, string* s)
{
    if (!s)
        return -1;
    for (int k = 0; k < s->nsections; k++)
        for (int i = 0; i < s->sections[k].npoints; i++)
            for (int c = 0; c < 3; c++)
                s->sections[k].points[i][c] += v[c];
    return 0;
}

int rotate_pcurve_poles(const double* m, pcurve* c)
{
    if (!c)
        return -1;
    // Samples cached for the old poles would no longer match the curve once these move.
    free_pcurve_aux(&c->aux);
    for (int i = 0; i < c->npoints; i++)
        row_times(c->points[i], m);
    row_times(c->origin, m);
    return 0;
}

int translate_pcurve_poles(const double* v, pcurve* c)
{
    if (!c)
        return -1;
    free_pcurve_aux(&c->aux);
    for (int i = 0; i < c->npoints; i++)
        for (int k = 0; k < 3; k++)
            c->points[i][k] += v[k];
    return 0;
}

// For row vectors p (a b) = (p a) b, so the product applies a first, then b.
void mult_matrix_3x3(const double* a, const double* b, double* result)
{
    // Built aside because writing straight into a or b would spoil entries that later sums read.
    double r[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    for (int k = 0; k < 9; k++)
        result[k] = r[k];
}
