// Soundness checks of pcurve and psurface records before an in-place rewrite.
#include "geom/eval/base/spline_record_checks.h"

#include "geom/eval/base/geom_constants.h"
#include "model/curve_records.h"
#include "model/surface_records.h"

#include <cmath>

namespace {

bool is_spline_form(char form)
{
    return form == 'n' || form == 's' || form == 'z';
}

// Finite x, y, z and, when rational, a finite positive weight.
bool sound_pole(const double* pole, bool rational)
{
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(pole[k]))
            return false;
    // The weight is looked at only for rational records, so a polynomial pole passes whatever its
    // fourth value holds.
    return !rational || (std::isfinite(pole[3]) && pole[3] > 0.0);
}

} // namespace

int check_stored_knots(const double* knots, int count, int degree)
{
    // The last condition keeps the two end groups of degree knots apart and the indices of the
    // clamping test inside the array. A cubic with 4 poles has 6 knots and just passes.
    if (!knots || count < 2 || degree < 1 || 2 * degree > count)
        return -1;
    for (int k = 0; k < count; k++) {
        // Tested before the order, since a NaN compares false and would slip through the next
        // test.
        if (!std::isfinite(knots[k]))
            return -1;
        if (k > 0 && knots[k] < knots[k - 1])
            return -1;
    }
    const double range = knots[count - 1] - knots[0];
    if (!(range > 0.0))
        return -1;
    // Clamped: degree copies of each end knot, within the knot tolerance.
    const double tol = KNOT_TOL_FRACTION * range;
    // The knots are sorted by now, so the outermost difference bounds the whole group. For degree
    // 3 and knots 0 0 0 1 1 1, entries 2 and 0, then 5 and 3, are compared.
    if (knots[degree - 1] - knots[0] > tol || knots[count - 1] - knots[count - degree] > tol)
        return -1;
    return 0;
}

int check_pcurve_record(const pcurve* c)
{
    if (!c || !is_spline_form(c->form) || !c->points || c->degree < 1 || c->npoints <= c->degree)
        return -1;
    if (!std::isfinite(c->origin[0]) || !std::isfinite(c->origin[1]) || !std::isfinite(c->origin[2]))
        return -1;
    for (int i = 0; i < c->npoints; i++)
        if (!sound_pole(c->points[i], c->rational > 0))
            return -1;
    // Stored knots number npoints + degree - 1, one fewer at each end than the common poles +
    // degree + 1 layout. The other two forms are accepted without looking at knots.
    if (c->form == 'n' && check_stored_knots(c->knots, c->npoints + c->degree - 1, c->degree) != 0)
        return -1;
    return 0;
}

int check_psurface_record(const psurface* s)
{
    // Columns run along u and rows along v, so ncols is held against degree_u and nrows against
    // degree_v.
    if (!s || !is_spline_form(s->form) || !s->rows || s->degree_u < 1 || s->degree_v < 1
        || s->ncols <= s->degree_u || s->nrows <= s->degree_v)
        return -1;
    if (!std::isfinite(s->origin[0]) || !std::isfinite(s->origin[1]) || !std::isfinite(s->origin[2]))
        return -1;
    for (int r = 0; r < s->nrows; r++) {
        // Each row is a separate pointer and must be tested before its poles are read.
        if (!s->rows[r])
            return -1;
        for (int i = 0; i < s->ncols; i++)
            if (!sound_pole(s->rows[r][i], s->rational > 0))
                return -1;
    }
    if (s->form == 'n'
        && (check_stored_knots(s->uknots, s->ncols + s->degree_u - 1, s->degree_u) != 0
            || check_stored_knots(s->vknots, s->nrows + s->degree_v - 1, s->degree_v) != 0))
        return -1;
    return 0;
}
