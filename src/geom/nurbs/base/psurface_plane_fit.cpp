// Plane fitted through the control points of a psurface.
#include "geom/nurbs/base/psurface_plane_fit.h"

#include "geom/eval/base/spline_record_checks.h"
#include "geom/eval/base/vector_ops.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"

#include <cmath>

namespace {

// An in-plane axis shorter than this (sum of the absolute coordinates) is not used.
const double MIN_AXIS_SPAN = 1e-4;
// Cross products of the frame fail below this fraction of the tolerance.
const double FRAME_TOL_FRACTION = 1e-6;
// Jacobi iteration of the scatter matrix: at most this many sweeps, until the off-diagonal
// part is this small against the diagonal.
const int JACOBI_SWEEPS = 50;
const double JACOBI_OFF_DIAGONAL = 1e-30;

// Cyclic Jacobi rotations of a symmetric 3 x 3 matrix (changed) until its off-diagonal part
// vanishes; the column of the eigenvector matrix with the smallest eigenvalue goes to out.
void least_spread_direction(double a[3][3], double* out)
{
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < JACOBI_SWEEPS; sweep++) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off <= JACOBI_OFF_DIAGONAL * diag || off == 0.0)
            break;
        for (int p = 0; p < 2; p++)
            for (int q = p + 1; q < 3; q++) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt(t * t + 1.0), sn = t * cs;
                for (int k = 0; k < 3; k++) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = cs * akp - sn * akq;
                    a[k][q] = sn * akp + cs * akq;
                }
                for (int k = 0; k < 3; k++) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = cs * apk - sn * aqk;
                    a[q][k] = sn * apk + cs * aqk;
                }
                for (int k = 0; k < 3; k++) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = cs * vkp - sn * vkq;
                    v[k][q] = sn * vkp + cs * vkq;
                }
            }
    }
    int smallest = 0;
    for (int k = 1; k < 3; k++)
        if (a[k][k] < a[smallest][smallest])
            smallest = k;
    for (int k = 0; k < 3; k++)
        out[k] = v[k][smallest];
}

} // namespace

int convert_psurface_to_plane(const psurface* s, plane** out, double tol)
{
    if (!out || check_psurface_record(s) != 0)
        return -1;
    const int nr = s->nrows, nc = s->ncols;
    double c[3] = {0, 0, 0};
    for (int r = 0; r < nr; r++)
        for (int i = 0; i < nc; i++)
            for (int k = 0; k < 3; k++)
                c[k] += s->rows[r][i][k];
    for (int k = 0; k < 3; k++)
        c[k] /= (double)nr * nc;
    // Scatter matrix of the control points about their centroid; the normal is its
    // eigenvector of the smallest eigenvalue (the direction of least spread).
    double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int r = 0; r < nr; r++)
        for (int i = 0; i < nc; i++) {
            const double d[3] = {s->rows[r][i][0] - c[0], s->rows[r][i][1] - c[1], s->rows[r][i][2] - c[2]};
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    a[j][k] += d[j] * d[k];
        }
    double n[3];
    least_spread_direction(a, n);
    if (normalise_vector(n) != 0)
        return -1;
    double high = 0.0, low = 0.0;
    for (int r = 0; r < nr; r++)
        for (int i = 0; i < nc; i++) {
            const double d[3] = {s->rows[r][i][0] - c[0], s->rows[r][i][1] - c[1], s->rows[r][i][2] - c[2]};
            const double e = dot3(d, n);
            if (e > high)
                high = e;
            if (e < low)
                low = e;
            if (high - low > 2.0 * tol)
                return -1;
        }
    double at[3];
    for (int k = 0; k < 3; k++)
        at[k] = s->origin[k] + c[k] + n[k] * (high + low) / 2.0;
    int col = nc / 2;
    double u0[3];
    for (int k = 0; k < 3; k++)
        u0[k] = s->rows[nr - 1][col][k] - s->rows[0][0][k];
    if (std::fabs(u0[0]) + std::fabs(u0[1]) + std::fabs(u0[2]) < MIN_AXIS_SPAN && col > 0) {
        col--;
        for (int k = 0; k < 3; k++)
            u0[k] = s->rows[nr - 1][col][k] - s->rows[0][0][k];
    }
    double v[3], u[3];
    if (unit_cross_product(n, u0, v, FRAME_TOL_FRACTION * tol) != 0
        || unit_cross_product(v, n, u, FRAME_TOL_FRACTION * tol) != 0)
        return -1;
    // The plane record keeps a x + b y + c z + d = 0.
    plane* p = create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, at), at, u, v);
    if (!p)
        return -1;
    *out = p;
    return 0;
}
