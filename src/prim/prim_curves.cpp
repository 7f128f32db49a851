#include "prim/prim_curves.h"

#include "model/curve_records.h"
#include "model/vector_helpers.h"

int pcurve_knot_vector(const pcurve* c, double* knots)
{
    const int p = c->degree, n = c->npoints;
    if (p < 1 || n <= p) return -1;
    const int m = n + p - 1;
    if (c->form == 'n') {
        if (!c->knots) return -1;
        for (int i = 0; i < m; ++i) knots[i] = c->knots[i];
        return 0;
    }
    if (c->form == 's') {
        make_uniform_knot_vector(p, m, knots);
        return 0;
    }
    if (c->form == 'z') {
        if ((n - 1) % p != 0) return -1;
        for (int i = 0; i < m; ++i) knots[i] = i / p;
        return 0;
    }
    return -1;
}
