// Psurface degree elevation and knot insertion, line by line across one direction.
#include "brep/fitting/psurface_net_edits.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "model/surface_records.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A net as lines along direction dir (1: the rows, running in u; 2: the columns, in v), each
// point x, y, z, w.
struct pne_lines {
    // Both counts must be set before p is sized, since at() uses npoints as its stride.
    int nlines = 0, npoints = 0;
    std::vector<double> p;   // nlines * npoints * 4
    double* at(int line, int i) { return &p[((size_t)line * npoints + i) * 4]; }
};

// Copies the net, so edits on the lines cannot disturb s until a finished record replaces it. The
// points stay relative to the surface's origin, which pne_build passes on unchanged.
pne_lines pne_take(const psurface* s, int dir)
{
    pne_lines l;
    l.nlines = dir == 1 ? s->nrows : s->ncols;
    l.npoints = dir == 1 ? s->ncols : s->nrows;
    l.p.resize((size_t)l.nlines * l.npoints * 4);
    for (int line = 0; line < l.nlines; line++)
        for (int i = 0; i < l.npoints; i++) {
            const double* q = dir == 1 ? s->rows[line][i] : s->rows[i][line];
            double* o = l.at(line, i);
            for (int k = 0; k < 4; k++) o[k] = q[k];
            // A non-rational net gets weight 1 whatever its fourth value holds, because degree
            // elevation multiplies and divides by it.
            if (s->rational <= 0) o[3] = 1.0;
        }
    return l;
}

// A new 'n' record of s's attributes with the lines l along dir, the knots of that direction
// replaced by knots (stored form) and its degree by degree.
psurface* pne_build(const psurface* s, int dir, pne_lines& l, const std::vector<double>& knots, int degree)
{
    // Turns lines back into rows and columns. For direction 2, 4 lines of 7 points mean 4 columns
    // and 7 rows.
    const int ncols = dir == 1 ? l.npoints : l.nlines, nrows = dir == 1 ? l.nlines : l.npoints;
    std::vector<double> net((size_t)ncols * nrows * 4);
    for (int r = 0; r < nrows; r++)
        for (int c = 0; c < ncols; c++) {
            const double* q = dir == 1 ? l.at(r, c) : l.at(c, r);
            for (int k = 0; k < 4; k++) net[((size_t)r * ncols + c) * 4 + k] = q[k];
        }
    const int du = dir == 1 ? degree : s->degree_u, dv = dir == 2 ? degree : s->degree_v;
    const double* uk = dir == 1 ? knots.data() : s->uknots;
    const double* vk = dir == 2 ? knots.data() : s->vknots;
    // The uniform flag of the edited direction is cleared, as its knot vector has been replaced.
    // The other direction keeps its knots and its flag.
    return create_psurface(PSURFACE_NURBS, du, dv, ncols, nrows, net.data(), s->spare_value, uk, vk, s->origin,
                           dir == 1 ? 0 : (int)s->uniform_u, dir == 2 ? 0 : (int)s->uniform_v, (int)s->rational,
                           (int)s->uclosed, (int)s->vclosed, (int)s->iges_type, (int)s->planar);
}

// Moves the arrays of fresh into s (s keeps its address) and frees the rest.
void pne_adopt(psurface* s, psurface* fresh)
{
    // The first swap exchanges everything, work_flags included, and the second gives s its own
    // flags back. fresh then holds the old arrays, and freeing it releases them.
    std::swap(*s, *fresh);
    std::swap(s->work_flags, fresh->work_flags);
    free_psurface(&fresh);
}

int pne_insert(psurface** address, int dir, const double* values, const int* mults, int count)
{
    psurface* s = address ? *address : nullptr;
    if (!s || s->form != 'n') return -1;
    const int degree = dir == 1 ? s->degree_u : s->degree_v;
    const double* stored = dir == 1 ? s->uknots : s->vknots;
    if (!stored) return -1;
    int total = 0;
    for (int i = 0; i < count; i++) {
        // All multiplicities are checked and summed before any work, so the buffers can be sized
        // for the final count.
        if (mults[i] > degree || mults[i] < 0) return -1;
        total += mults[i];
    }
    pne_lines l = pne_take(s, dir);
    const int n = l.npoints, rational = s->rational > 0;
    pne_lines out;
    out.nlines = l.nlines;
    out.npoints = n + total;
    out.p.resize((size_t)out.nlines * out.npoints * 4);
    std::vector<double> knots;
    // Every line goes through the same insertions on its own copy of the knots. The resulting
    // vector is the same for each, so the one from the first line is kept.
    for (int line = 0; line < l.nlines; line++) {
        std::vector<double> pts((size_t)(n + total) * 3), w((size_t)(n + total));
        std::vector<double> k(stored, stored + n + degree - 1);
        // The stored form has points + degree - 1 knots. For 4 points of degree 3 that is 6, and
        // inserting one value twice gives 6 points and 8 knots.
        k.resize((size_t)(n + total + degree - 1));
        for (int i = 0; i < n; i++) {
            // Here the coordinates stay undivided by weight handling and the weights travel in a
            // separate array, unlike the homogeneous form used for elevation.
            for (int j = 0; j < 3; j++) pts[3 * (size_t)i + j] = l.at(line, i)[j];
            w[i] = l.at(line, i)[3];
        }
        int np = n;
        for (int i = 0; i < count; i++)
            if (mults[i] > 0 && insert_bspline_knot(pts.data(), &np, degree, k.data(), rational, w.data(), 3, values[i],
                                                    mults[i]) != 0)
                return -1;
        if (np != n + total) return -1;
        for (int i = 0; i < np; i++) {
            double* o = out.at(line, i);
            for (int j = 0; j < 3; j++) o[j] = pts[3 * (size_t)i + j];
            o[3] = w[i];
        }
        if (line == 0) knots = k;
    }
    psurface* fresh = pne_build(s, dir, out, knots, degree);
    if (!fresh) return -1;
    // The flags must be copied before the old record is freed. After that, pointers to the old
    // surface are invalid and callers have to read *address again.
    std::memcpy(fresh->work_flags, s->work_flags, sizeof fresh->work_flags);
    free_psurface(address);
    *address = fresh;
    return 0;
}

} // namespace

int elevate_psurface_degree(psurface* s, int direction, int amount)
{
    if (!s || amount < 1 || (direction != 1 && direction != 2)) return -1;
    const int degree = direction == 1 ? s->degree_u : s->degree_v;
    const double* stored = direction == 1 ? s->uknots : s->vknots;
    if (!stored) return -1;
    pne_lines l = pne_take(s, direction);
    const int n = l.npoints;
    std::vector<double> full;
    // Elevation works on the full knot vector, so the first and last stored knots are repeated
    // once more. For a cubic with 4 points, 0 0 0 1 1 1 becomes 0 0 0 0 1 1 1 1.
    full.push_back(stored[0]);
    full.insert(full.end(), stored, stored + n + degree - 1);
    full.push_back(stored[n + degree - 2]);
    std::vector<double> h((size_t)l.nlines * n * 4);
    for (int line = 0; line < l.nlines; line++)
        for (int i = 0; i < n; i++) {
            const double* q = l.at(line, i);
            double* o = &h[((size_t)line * n + i) * 4];
            // The weight is multiplied in so that elevation acts linearly on all four components,
            // which keeps a rational shape exact.
            for (int k = 0; k < 3; k++) o[k] = q[k] * q[3];
            o[3] = q[3];
        }
    int nn = 0, nk = 0;
    double *hp = nullptr, *kv = nullptr;
    if (elevate_bspline_lines_degree(l.nlines, n, h.data(), degree, full.data(), amount, &nn, &hp, &nk, &kv) != 0)
        return -1;
    pne_lines out;
    out.nlines = l.nlines;
    out.npoints = nn;
    out.p.resize((size_t)out.nlines * nn * 4);
    for (int line = 0; line < l.nlines; line++)
        for (int i = 0; i < nn; i++) {
            const double* e = &hp[((size_t)line * nn + i) * 4];
            double* o = out.at(line, i);
            const double w = e[3];
            // Back to plain coordinates. A zero weight cannot be divided out, so the raw values
            // are kept.
            for (int k = 0; k < 3; k++) o[k] = w != 0.0 ? e[k] / w : e[k];
            o[3] = w;
        }
    // Drops the outer knot at each end to return to the stored form. Raising the cubic above by
    // one gives 10 full knots, of which 8 are kept for 5 points of degree 4.
    std::vector<double> knots(kv + 1, kv + nk - 1);
    std::free(hp);
    std::free(kv);
    psurface* fresh = pne_build(s, direction, out, knots, degree + amount);
    if (!fresh) return -1;
    pne_adopt(s, fresh);
    return 0;
}

int insert_psurface_u_knots(psurface** address, const double* values, const int* mults, int count)
{
    return pne_insert(address, 1, values, mults, count);
}

// Works on the columns, so the row count grows by the sum of mults while the column count stays.
int insert_psurface_v_knots(psurface** address, const double* values, const int* mults, int count)
{
    return pne_insert(address, 2, values, mults, count);
}
