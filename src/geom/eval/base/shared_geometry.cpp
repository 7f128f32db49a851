/*
 * Dense matrix arithmetic for small solves, plus helpers that move, project and test points. Both
 * uv maps send every point through plane_uv and finish in create_pcurve with poles of four doubles
 * (u, v, 0, weight) and a zero origin, so a stored pole is already its uv position. Only the
 * rebase rewrites its input record; the other routines deliver through output arguments.
 */
#include "geom/eval/base/shared_geometry.h"

#include "model/curve_records.h"
#include "model/vector_helpers.h"

#include <cmath>
#include <vector>

void multiply_matrix_n_by_3(int n, const double* a, const double* b, double* c)
{
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            double s = 0.0;
            for (int m = 0; m < n; ++m) s += a[i * n + m] * b[m * 3 + k];
            c[i * 3 + k] = s;
        }
}

// Works on the rows [A | I]: forward elimination leaves a unit upper triangle, back substitution
// then turns the right half into the inverse. For A = (2 1; 4 4) the rows become (1 0.5 | 0.5 0)
// and (0 1 | -1 0.5), and the result is (1 -0.25; -1 0.5).
int invert_square_matrix(const double* a, int n, double* ainv)
{
    if (n < 1) return -1;
    const int w = 2 * n;
    std::vector<double> m((size_t)n * w, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) m[i * w + j] = a[i * n + j];
        m[i * w + n + i] = 1.0;
    }
    auto pivot = [&](int k) {
        const double p = m[k * w + k];
        if (fabs(p) < 1e-7) return -1;
        // Stopping at column n + k is enough: row k has only had earlier rows subtracted, so its
        // right half is still zero beyond its own unit entry.
        for (int j = k + 1; j <= n + k; ++j) m[k * w + j] /= p;
        m[k * w + k] = 1.0;
        return 0;
    };
    if (pivot(0) != 0) return -1;
    for (int k = 1; k < n; ++k) {
        for (int l = k; l < n; ++l) {
            const double e = m[l * w + k - 1];
            // Suits banded matrices, where everything below the first negligible entry of a column
            // is zero as well.
            if (!(fabs(e) > 1e-7)) break;
            m[l * w + k - 1] = 0.0;
            for (int j = k; j <= n + k; ++j) m[l * w + j] -= e * m[(k - 1) * w + j];
        }
        if (pivot(k) != 0) return -1;
    }
    // Only the right half is updated. Row r is zero left of its pivot, so the factors still to be
    // read from the upper triangle stay valid.
    for (int r = n - 1; r >= 1; --r)
        for (int row = 0; row < r; ++row) {
            const double f = m[row * w + r];
            for (int j = n; j < w; ++j) m[row * w + j] -= f * m[r * w + j];
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) ainv[i * n + j] = m[i * w + n + j];
    return 0;
}

void add_vector3(const double* a, const double* b, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void rebase_points_on_first(pcurve* c)
{
    if (!c || c->npoints < 1 || !c->points) return;
    // Copied first, because the loop's first pass zeroes the pole it comes from. With origin x = 1
    // and pole x values 2 and 5, the result is origin 3 and poles 0 and 3.
    const double p0[3] = {c->points[0][0], c->points[0][1], c->points[0][2]};
    for (int i = 0; i < c->npoints; ++i)
        for (int k = 0; k < 3; ++k) c->points[i][k] -= p0[k];
    for (int k = 0; k < 3; ++k) c->origin[k] += p0[k];
}

namespace {

void plane_uv(const double* p, const double* o, const double* u, const double* v, double* out)
{
    const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    out[0] = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
    out[1] = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
}

}  // namespace

int string_to_plane_uv_curve(const string* s, const double* o, const double* u, const double* v, pcurve** out)
{
    if (!s || s->nsections < 1 || !s->sections || s->sections[0].npoints < 2) return -1;
    const string_section& sec = s->sections[0];
    const int n = sec.npoints;
    std::vector<double> points(4 * (size_t)n), knots((size_t)n);
    for (int i = 0; i < n; ++i) {
        plane_uv(sec.points[i], o, u, v, &points[4 * i]);
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = 1.0;
        // A degree-1 curve stores n + 1 - 1 = n knots, and whole-number knots put point i at
        // parameter i.
        knots[i] = i;
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, double(n - 1)};
    *out = create_pcurve(PCURVE_NURBS, 1, n, points.data(), knots.data(), origin, 0, extents, 0, 0, 0, 1, 1);
    return *out ? 0 : -1;
}

int pcurve_to_plane_uv_curve(const pcurve* c, const double* o, const double* u, const double* v, pcurve** out)
{
    std::vector<double> points(4 * (size_t)c->npoints);
    for (int i = 0; i < c->npoints; ++i) {
        // The origin is added before projecting because the new curve gets a zero origin. The map
        // is affine, so the weights carry over unchanged.
        const double p[3] = {c->points[i][0] + c->origin[0], c->points[i][1] + c->origin[1],
                             c->points[i][2] + c->origin[2]};
        plane_uv(p, o, u, v, &points[4 * i]);
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = c->points[i][3];
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    *out = create_pcurve(PCURVE_NURBS, c->degree, c->npoints, points.data(), c->knots, origin, c->trim, c->extents,
                         c->uniform, c->rational, c->closed, c->iges_type, c->planar);
    return *out ? 0 : -1;
}

int points_coplanar_with_line(const double* points, int n, double tol, const double* origin,
                              const double* direction, const double* params, int k, double* in_plane,
                              double* coords)
{
    double w[3];
    // Offset of point k from its foot on the line; its direction and the line's span the plane.
    for (int i = 0; i < 3; ++i) w[i] = points[3 * k + i] - origin[i] - params[k] * direction[i];
    const double lw = sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (lw < tol) return -1;
    for (int i = 0; i < 3; ++i) in_plane[i] = w[i] / lw;
    double normal[3];
    if (unit_cross_product(direction, in_plane, normal, tol) != 0) return -1;
    // The end points are taken to lie on the line, so they get coordinate 0 and are left out of
    // the distance test; k must therefore be an interior point.
    coords[0] = 0.0;
    coords[n - 1] = 0.0;
    double worst = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        const double d[3] = {points[3 * i] - origin[0], points[3 * i + 1] - origin[1], points[3 * i + 2] - origin[2]};
        coords[i] = d[0] * in_plane[0] + d[1] * in_plane[1] + d[2] * in_plane[2];
        // Distance from the plane, measured along its unit normal; the largest one decides the
        // result.
        worst = std::fmax(worst, fabs(d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]));
    }
    return worst <= tol ? 1 : 0;
}
