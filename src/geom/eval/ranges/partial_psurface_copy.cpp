// Partial psurface copies for the pieces of a face split along an iso line.
#include "geom/eval/ranges/partial_psurface_copy.h"

#include "geom/eval/ranges/surface_trim.h"
#include "model/gco_block.h"
#include "model/surface_records.h"

#include <vector>

namespace {

// Leading and trailing poles to leave out in one direction: the stored knots from index
// degree + 1 on that lie below lo, counted from the front while they do (up to index n - 3),
// and those from index n - 3 down that lie above hi, counted from the back (down to index
// degree + 3). Both are 0 when fewer than degree + 1 poles would remain.
void partial_copy_counts(const double* knots, int n, int degree, double lo, double hi, int* lead, int* trail)
{
    *lead = 0;
    *trail = 0;
    for (int i = degree + 1; i <= n - 3 && knots[i] < lo; i++) ++*lead;
    for (int i = n - 3; i >= degree + 3 && knots[i] > hi; i--) ++*trail;
    if (n - *lead - *trail < degree + 1) *lead = *trail = 0;
}

} // namespace

psurface* copy_partial_psurface(psurface* s, double ulo, double uhi, double vlo, double vhi)
{
    if (s == nullptr || s->type != GCO_PSURFACE) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_partial_psurface");
        return nullptr;
    }
    psurface* source = s;
    if (s->form != 'n' || !s->uknots || !s->vknots || !s->rows) return copy_psurface(&source);
    const int nu = s->ncols, nv = s->nrows, du = s->degree_u, dv = s->degree_v;
    int lead_u = 0, trail_u = 0, lead_v = 0, trail_v = 0;
    partial_copy_counts(s->uknots, nu, du, ulo, uhi, &lead_u, &trail_u);
    partial_copy_counts(s->vknots, nv, dv, vlo, vhi, &lead_v, &trail_v);
    if (lead_u + trail_u + lead_v + trail_v == 0) return copy_psurface(&source);

    const int cols = nu - lead_u - trail_u, rows = nv - lead_v - trail_v;
    std::vector<double> poles((size_t)4 * cols * rows);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            for (int k = 0; k < 4; k++) poles[4 * ((size_t)r * cols + c) + k] = s->rows[r + lead_v][c + lead_u][k];
    std::vector<double> uknots(s->uknots + lead_u, s->uknots + (nu + du - 1 - trail_u));
    std::vector<double> vknots(s->vknots + lead_v, s->vknots + (nv + dv - 1 - trail_v));
    psurface* part = create_psurface(PSURFACE_NURBS, du, dv, cols, rows, poles.data(), s->spare_value, uknots.data(),
                                     vknots.data(), s->origin, (int)s->uniform_u, (int)s->uniform_v, (int)s->rational,
                                     (int)s->uclosed, (int)s->vclosed, (int)s->iges_type, (int)s->planar);
    if (part == nullptr) return nullptr;
    if ((lead_u + trail_u > 0 && trim_psurface_u(part, ulo, uhi) != 0) ||
        (lead_v + trail_v > 0 && trim_psurface_v(part, vlo, vhi) != 0)) {
        free_psurface(&part);
        return copy_psurface(&source);
    }
    return part;
}
