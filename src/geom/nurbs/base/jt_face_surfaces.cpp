// Explicit knots for B-spline and Bezier form psurfaces, and the bilinear psurface of a plane
// face, for the JT face writer.
#include "geom/nurbs/base/jt_face_surfaces.h"

#include "geom/eval/ranges/face_uv_box.h"
#include "geom/eval/base/spline_record_checks.h"
#include "model/gco_alloc.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <cstdlib>

namespace {

// Smallest width of a plane face's parameter box, model units.
const double MIN_PLANE_BOX_WIDTH = 0.01;

// The pair is allocated with malloc and belongs to the caller; null means out of memory.
double* new_pair(double a, double b)
{
    double* pair = (double*)std::malloc(2 * sizeof(double));
    if (pair) {
        pair[0] = a;
        pair[1] = b;
    }
    return pair;
}

} // namespace

// A surface already in form 'n' has explicit knots and is accepted untouched, so a second call
// does nothing.
int fill_psurface_uniform_knots(psurface* s)
{
    if (s && s->form == 'n')
        return 0;
    if (check_psurface_record(s) != 0)
        return -1;
    // Stored knot counts follow the same rule as for curves: a bicubic patch of 4 x 4 poles gets 6
    // knots in each direction.
    const int nu = s->ncols + s->degree_u - 1, nv = s->nrows + s->degree_v - 1;
    double* uknots = (double*)gco_malloc(sizeof(double) * (size_t)nu);
    double* vknots = (double*)gco_malloc(sizeof(double) * (size_t)nv);
    // Both arrays are obtained before the record is changed, so a failure leaves the surface as it
    // was. Freeing a null pointer is harmless.
    if (!uknots || !vknots) {
        std::free(uknots);
        std::free(vknots);
        return -1;
    }
    make_uniform_knot_vector(s->degree_u, nu, uknots);
    make_uniform_knot_vector(s->degree_v, nv, vknots);
    // The record owns its knot arrays; the old ones are released only once their replacements are
    // filled.
    std::free(s->uknots);
    std::free(s->vknots);
    s->uknots = uknots;
    s->vknots = vknots;
    // The knots only make the implied vectors explicit: the shape, weights included, stays.
    s->uniform_u = 0;
    s->uniform_v = 0;
    s->form = 'n';
    return 0;
}

// On success the caller owns the surface and the four pairs; on -1 none of the outputs is written.
int convert_plane_face_to_psurface(const plane* p, const face* f, int* nu, double** old_u,
                                   double** new_u, int* nv, double** old_v, double** new_v,
                                   psurface** out)
{
    double box[4];
    if (!p || get_face_uv_extents(f, box) != 0)
        return -1;
    double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    // Only the upper limit moves, so a box from 2 to 2.004 becomes 2 to 2.01. This keeps the knot
    // spans below from being empty.
    if (umax < umin + MIN_PLANE_BOX_WIDTH)
        umax = umin + MIN_PLANE_BOX_WIDTH;
    if (vmax < vmin + MIN_PLANE_BOX_WIDTH)
        vmax = vmin + MIN_PLANE_BOX_WIDTH;
    // u varies fastest, then v, which is the order in which the 2 x 2 poles are handed over.
    const double corners[4][2] = {{umin, vmin}, {umax, vmin}, {umin, vmax}, {umax, vmax}};
    double base[3], poles[4][4];
    // The corner at (umin, vmin) becomes the surface's origin and the poles are stored relative to
    // it, so the first pole is (0, 0, 0).
    for (int k = 0; k < 3; k++)
        base[k] = p->org[k] + umin * p->uvec[k] + vmin * p->vvec[k];
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 3; k++)
            poles[c][k] = p->org[k] + corners[c][0] * p->uvec[k] + corners[c][1] * p->vvec[k] - base[k];
        // Equal unit weights keep the patch non-rational.
        poles[c][3] = 1.0;
    }
    // Degree 1 with 2 poles needs 2 + 1 - 1 = 2 knots. They start at 0, not at the face's own
    // lower limit.
    const double uknots[2] = {0.0, umax - umin}, vknots[2] = {0.0, vmax - vmin};
    psurface* s = create_psurface(PSURFACE_NURBS, 1, 1, 2, 2, &poles[0][0], 0.0, uknots, vknots,
                                  base, 0, 0, 0, 0, 0, 0, 0);
    // Each old and new pair describes a linear parameter map: a u range of 2 to 5 becomes 0 to 3,
    // so the old value 3 maps to 1. Pcurves of the face need this shift to stay on the new
    // surface.
    double* maps[4] = {new_pair(umin, umax), new_pair(0.0, umax - umin), new_pair(vmin, vmax),
                       new_pair(0.0, vmax - vmin)};
    // The five allocations succeed or fail together; whatever was obtained is released before
    // returning.
    if (!s || !maps[0] || !maps[1] || !maps[2] || !maps[3]) {
        if (s)
            free_psurface(&s);
        for (double* m : maps)
            std::free(m);
        return -1;
    }
    *nu = 2;
    *old_u = maps[0];
    *new_u = maps[1];
    *nv = 2;
    *old_v = maps[2];
    *new_v = maps[3];
    *out = s;
    return 0;
}
