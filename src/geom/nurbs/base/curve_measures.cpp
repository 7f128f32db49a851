// Dispatch of curve measures by entity type and the 3-vector operations.
#include "geom/nurbs/base/curve_measures.h"

#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/nurbs/base/curve_segments.h"
#include "model/curve_records.h"
#include "model/gco_block.h"

#include <cmath>

namespace {

// Vectors shorter than this are not normalised.
const double MIN_NORMALISE_LENGTH = 1e-5;

} // namespace

// The type code decides how the untyped pointer is cast, so it must match the record that is
// passed.
int calc_curve_nsegs(void* curve, int type, double tol)
{
    if (!curve)
        return 0;
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        switch (c->form) {
        case 'a': return calc_arc_nsegs(c, tol);
        case 'e': return calc_ellipse_nsegs(c, tol);
        case 'h': return calc_hyperbola_nsegs(c, tol);
        case 'p': return calc_parabola_nsegs(c, tol);
        default: return 0;
        }
    }
    // A string counts as one segment whatever its number of points, and tol plays no part.
    if (type == GCO_STRING)
        return 1;
    if (type == GCO_PCURVE)
        return calc_pcurve_nsegs((const pcurve*)curve, tol);
    return 0;
}

// The caller supplies the room: 3 (n + 1) doubles for points and n + 1 for params. A null curve
// gives 1, the same result as an unsupported type, so 1 means that nothing was evaluated, while -1
// comes from the routine for the type.
int eval_curve_nseg_points(void* curve, int type, int n, double* points, double* params)
{
    if (!curve)
        return 1;
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        switch (c->form) {
        case 'a': return eval_arc_nseg_points(c, n, points, params);
        case 'e': return eval_ellipse_nseg_points(c, n, points, params);
        case 'h': return eval_hyperbola_nseg_points(c, n, points, params);
        case 'p': return eval_parabola_nseg_points(c, n, points, params);
        default: return 1;
        }
    }
    if (type == GCO_STRING)
        return eval_string_nseg_points((const string*)curve, n, points, params);
    if (type == GCO_PCURVE)
        return eval_pcurve_nseg_points((const pcurve*)curve, n, points, params);
    return 1;
}

int invert_point_on_curve_by_type(void* curve, int type, const double* p, double* foot,
                                  double* param, double* dist)
{
    if (!curve)
        return -1;
    if (type == GCO_CONIC) {
        const conic* c = (const conic*)curve;
        // Arcs have a routine of their own; the other three conic forms share one. All the
        // routines take the same outputs, so their result codes are passed on unchanged.
        if (c->form == 'a')
            return invert_point_on_arc(c, p, foot, param, dist);
        if (c->form == 'e' || c->form == 'h' || c->form == 'p')
            return invert_point_on_conic_iter(c, p, foot, param, dist);
        return -1;
    }
    if (type == GCO_STRING)
        return invert_point_on_string((const string*)curve, p, foot, param, dist);
    if (type == GCO_PCURVE)
        return invert_point_on_pcurve((pcurve*)curve, p, foot, param, dist);
    return -1;
}

// The rows start at m, m + 3 and m + 6. Rows (2, 0, 0), (0, 3, 0) and (0, 0, 4) give the cross
// product (12, 0, 0) and the determinant 24.
void calc_matrix3_determinant(const double* m, double* det)
{
    double c[3];
    vector_cross_product(m + 3, m + 6, c);
    *det = vector_dot_product(m, c);
}

void vector_cross_product(const double* a, const double* b, double* out)
{
    // All three components are computed before out is written, so out may be the same array as a
    // or b.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Forwards to cross_product, so whether out may overlap an input depends on that routine, not on
// the one above.
void calc_cross_product(const double* a, const double* b, double* out)
{
    cross_product(a, b, out);
}

double vector_dot_product(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double vector_length(const double* a)
{
    return std::sqrt(vector_dot_product(a, a));
}

void normalise_vector_len(double* v)
{
    const double length = vector_length(v);
    // Guards the division. The limit is an absolute length, so (0, 0, 5e-6) becomes zero while (0,
    // 3, 4) becomes (0, 0.6, 0.8). Callers get no return code and have to allow for a zero vector:
    // its dot product with any finite direction is 0, which the spike check relies on.
    if (length < MIN_NORMALISE_LENGTH) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    for (int k = 0; k < 3; k++)
        v[k] /= length;
}

// The nine doubles hold no translation, so the point turns about the model origin. The coordinates
// go through a local array because the rotation works on three consecutive doubles, and are
// written back afterwards.
int rotate_point_entity(const double* m, point* p)
{
    if (!p)
        return -1;
    double v[3] = {p->x, p->y, p->z};
    rotate_vector_in_place(v, m);
    p->x = v[0];
    p->y = v[1];
    p->z = v[2];
    return 0;
}
