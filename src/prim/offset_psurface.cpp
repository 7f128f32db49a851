/*
 * Builds surfaces at a given distance from a base psurface by sampling points and normals,
 * shifting the samples and interpolating new poles patch by patch. offset_psurface_at runs the
 * chain: check the patch structure, choose sample parameters, evaluate the base, read its weights,
 * invert one small matrix per patch and direction, then compute points and poles for each
 * distance. The sample grid and the matrices do not depend on the distance, so two offsets share
 * them. Sampling moves the poles of degenerate boundary lines in the base itself, so a copy of the
 * untouched base has to be taken before the first offset, as create_offset_surface_pair does.
 */
#include "prim/offset_psurface.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"
#include "brep/validate/psurface_rows.h"

#include <cmath>
#include <vector>

namespace {

// Patch reading of a base: degrees, pole counts, patch counts and full stored knots.
struct offset_patch_grid {
    // Breakpoint b of a direction starts at knot index b * degree. Degree 3 with 7 columns gives 2
    // patches and 7 + 3 - 1 = 9 knots, with breakpoints at indices 0, 3 and 6.
    int degu = 0, degv = 0, ncols = 0, nrows = 0, npu = 0, npv = 0;
    std::vector<double> uk, vk;
};

bool knots_form_patches(const std::vector<double>& k, int deg, int np)
{
    // The comparison is exact, so copies of a breakpoint that differ by rounding are refused.
    for (int b = 0; b <= np; ++b)
        for (int m = 1; m < deg; ++m)
            if (k[(size_t)b * deg + m] != k[(size_t)b * deg]) return false;
    // Breakpoints must rise strictly, because solve_offset_interpolation later divides by the
    // parameter length of a patch.
    for (int b = 0; b < np; ++b)
        if (!(k[(size_t)(b + 1) * deg] > k[(size_t)b * deg])) return false;
    return true;
}

int read_offset_patch_grid(const psurface* s, offset_patch_grid* g)
{
    g->degu = s->degree_u, g->degv = s->degree_v, g->ncols = s->ncols, g->nrows = s->nrows;
    // The degrees are tested first because they serve as divisors further on in the same
    // condition. Neighbouring patches share a line of poles, so the count less one must be a
    // multiple of the degree: at degree 3, 7 poles pass and 8 do not.
    if (g->degu < 1 || g->degv < 1 || g->ncols <= g->degu || g->nrows <= g->degv || !s->rows ||
        (g->ncols - 1) % g->degu != 0 || (g->nrows - 1) % g->degv != 0) {
        print_error_msg("Error - offset surface primitive base is not made of Bezier patches\n");
        return -1;
    }
    g->npu = (g->ncols - 1) / g->degu, g->npv = (g->nrows - 1) / g->degv;
    g->uk.resize((size_t)g->ncols + g->degu - 1);
    g->vk.resize((size_t)g->nrows + g->degv - 1);
    // Direction 1 fills the u knots and 2 the v knots. Both vectors must have their full size by
    // now, since the call gets a bare pointer to write through.
    if (psurface_knot_vector(s, 1, g->uk.data()) != 0 || psurface_knot_vector(s, 2, g->vk.data()) != 0 ||
        !knots_form_patches(g->uk, g->degu, g->npu) || !knots_form_patches(g->vk, g->degv, g->npv)) {
        print_error_msg("Error - offset surface primitive base is not made of Bezier patches\n");
        return -1;
    }
    return 0;
}

// Sample parameters of one direction: deg + 1 per patch, inset slightly past each interior knot.
std::vector<double> offset_sample_params(const std::vector<double>& k, int deg, int np)
{
    std::vector<double> t;
    // The last sample of a patch sits on its end knot and the first of the next patch just past
    // it, so both sides of a crease can be sampled. For breakpoints 0, 1, 2 at degree 3 the
    // parameters are 0, 1/3, 2/3, 1 and then 1.00001, 1.33334, 1.66667, 2.
    for (int i = 0; i < np; ++i) {
        const double a = k[(size_t)i * deg], d = k[(size_t)(i + 1) * deg] - a;
        for (int m = 0; m <= deg; ++m)
            t.push_back(i == 0 ? a + m * d / deg : a + 1e-5 * d + m * .99999 * d / deg);
    }
    return t;
}

// Point, derivatives and unit normal (12 doubles) of every sample, row after row.
int sample_psurface_offset_grid(psurface* s, const std::vector<double>& tu, const std::vector<double>& tv,
                                std::vector<double>* grid)
{
    // Must come before the evaluation: where a boundary line is drawn together in one point, a
    // derivative vanishes and the cross product below gives no normal. The moved poles stay in s
    // after the return.
    spread_degenerate_boundary_rows(s);
    const size_t nsu = tu.size();
    grid->assign(12 * nsu * tv.size(), 0.0);
    std::vector<double> uv(2 * nsu), out(9 * nsu);
    for (size_t r = 0; r < tv.size(); ++r) {
        for (size_t c = 0; c < nsu; ++c) uv[2 * c] = tu[c], uv[2 * c + 1] = tv[r];
        if (eval_nsurface_point_derivs(s, (int)nsu, uv.data(), out.data()) != 0) {
            print_error_msg("Error - failure to evaluate surface for offset\n");
            return -1;
        }
        for (size_t c = 0; c < nsu; ++c) {
            // A sample holds its point at 0 to 2, the two derivatives at 3 to 5 and 6 to 8, and
            // the normal at 9 to 11.
            double* g = grid->data() + 12 * (r * nsu + c);
            for (int k = 0; k < 9; ++k) g[k] = out[9 * c + k];
            // The order of the two factors fixes which side a positive distance leads to; swapping
            // them would mirror the offsets to the other side of the base.
            if (unit_cross_product(g + 3, g + 6, g + 9, 1e-9) != 0) {
                print_error_msg("Error - failure to evaluate surface normal for offset -");
                print_error_msg("surface is degenerate\n");
                return -1;
            }
        }
    }
    return 0;
}

// Offset points at distance d, with the common point of creased patch seams.
void offset_surface_grid_points(const std::vector<double>& grid, const offset_patch_grid& g, double d,
                                std::vector<double>* q)
{
    // These count samples, not poles. Patches do not share samples, so 2 patches of degree 3 have
    // 8 samples in a row but 7 poles.
    const int nsu = g.npu * (g.degu + 1), nsv = g.npv * (g.degv + 1);
    q->assign(3 * (size_t)nsu * nsv, 0.0);
    auto P = [&](int s) { return grid.data() + 12 * (size_t)s; };
    auto N = [&](int s) { return grid.data() + 12 * (size_t)s + 9; };
    for (int s = 0; s < nsu * nsv; ++s)
        for (int k = 0; k < 3; ++k) (*q)[3 * s + k] = P(s)[k] + d * N(s)[k];
    // Gives two samples on either side of a seam one common point, so that the patches still meet
    // when their normals differ. The point of a serves both, which drops the tiny parameter inset
    // of b. With equal normals c is 1 and the result is the plain offset P + d N.
    auto seam = [&](int a, int b) {
        const double c = dot3(N(a), N(b));
        for (int k = 0; k < 3; ++k) {
            const double v = P(a)[k] + 0.5 * d * (N(a)[k] + N(b)[k]) / (c * c);
            (*q)[3 * a + k] = v, (*q)[3 * b + k] = v;
        }
    };
    // True for the sample rows next to an interior v breakpoint. With degree 3 and 2 patches these
    // are rows 3 and 4 out of 0 to 7; rows 0 and 7 lie on the outer boundary and do not count.
    // on_u_seam does the same for columns.
    auto on_v_seam = [&](int row) {
        const int m = row % (g.degv + 1), j = row / (g.degv + 1);
        return (m == 0 && j > 0) || (m == g.degv && j < g.npv - 1);
    };
    auto on_u_seam = [&](int col) {
        const int m = col % (g.degu + 1), i = col / (g.degu + 1);
        return (m == 0 && i > 0) || (m == g.degu && i < g.npu - 1);
    };
    for (int i = 0; i + 1 < g.npu; ++i)
        for (int row = 0; row < nsv; ++row)
            if (!on_v_seam(row)) {
                // The last sample of patch i in this row; a + 1 is the first one of patch i + 1.
                // Rows on a v seam are left out, since four samples meet there and the last loop
                // handles them together.
                const int a = row * nsu + i * (g.degu + 1) + g.degu;
                seam(a, a + 1);
            }
    for (int j = 0; j + 1 < g.npv; ++j)
        for (int col = 0; col < nsu; ++col)
            if (!on_u_seam(col)) {
                const int a = (j * (g.degv + 1) + g.degv) * nsu + col;
                seam(a, a + nsu);
            }
    for (int i = 0; i + 1 < g.npu; ++i)
        for (int j = 0; j + 1 < g.npv; ++j) {
            // Four patches meet here: a and b end the lower row of patches, e and f start the
            // upper one. All four must get the same point, or the patches would claim different
            // positions for the one pole they share.
            const int a = (j * (g.degv + 1) + g.degv) * nsu + i * (g.degu + 1) + g.degu;
            const int b = a + 1, e = a + nsu, f = e + 1;
            const double c1 = dot3(N(a), N(b)), c2 = dot3(N(e), N(f));
            double m1[3], m2[3];
            for (int k = 0; k < 3; ++k) m1[k] = 0.5 * (N(a)[k] + N(b)[k]), m2[k] = 0.5 * (N(e)[k] + N(f)[k]);
            // Joins the mean normals of the lower and upper pair. When all four normals agree, c1,
            // c2, mm and gg are 1, and the point is again P + d N.
            const double mm = dot3(m1, m2), gg = c1 * c1 * c2 * c2 / (mm * mm);
            for (int k = 0; k < 3; ++k) {
                const double v = P(a)[k] + 0.5 * d * gg * (m1[k] / c1 + m2[k] / c2);
                for (int s : {a, b, e, f}) (*q)[3 * s + k] = v;
            }
        }
}

void print_offset_matrix(const double* m, int n)
{
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) print_error_msg(" %f", m[r * n + c]);
        print_error_msg(" \n");
    }
}

// Inverse interpolation matrices of one direction, one per patch.
int solve_offset_interpolation(int np, int deg, const std::vector<double>& t, std::vector<double>* inv)
{
    const int n = deg + 1;
    inv->assign((size_t)np * n * n, 0.0);
    std::vector<double> m((size_t)n * n);
    for (int i = 0; i < np; ++i) {
        const double* ti = t.data() + (size_t)i * n;
        const double len = ti[deg] - ti[0];
        for (int k = 0; k < n; ++k) {
            // The position is taken relative to the patch's own samples, so an inset patch is
            // treated as running from 0 to 1 like the first one.
            const double x = (ti[k] - ti[0]) / len;
            double binom = 1.0;
            for (int c = 0; c < n; ++c) {
                // Row k holds the Bernstein values at sample k. The end rows are unit rows, so the
                // end poles of a patch equal its end samples, and two patches with a common seam
                // point agree on their shared pole.
                if (k == 0 || k == deg) m[(size_t)k * n + c] = (c == k) ? 1.0 : 0.0;
                else m[(size_t)k * n + c] = binom * std::pow(x, c) * std::pow(1.0 - x, deg - c);
                // Steps the binomial coefficient to the next column: 1, 3, 3, 1 for degree 3.
                binom = binom * (deg - c) / (c + 1);
            }
        }
        // The inverse turns samples into poles. At degree 2 the middle row of the matrix is .25,
        // .5, .25 and that of the inverse -.5, 2, -.5, so the middle pole is twice the middle
        // sample less half the sum of the ends.
        if (invert_square_matrix(m.data(), n, inv->data() + (size_t)i * n * n) != 0) {
            print_error_msg("Offset surface primitive matrix inversion failed\n");
            print_error_msg("input mat\n");
            print_offset_matrix(m.data(), n);
            print_error_msg("output mat\n");
            print_offset_matrix(inv->data() + (size_t)i * n * n, n);
            return -1;
        }
    }
    return 0;
}

// Weight of a rational base at every sample (rows of constant v, as the offset grid): the
// denominator W(u, v) of the base. Empty for a base whose weights are not in use or all 1, so
// that such a base keeps the polynomial construction exactly.
int sample_offset_base_weights(const psurface* s, const offset_patch_grid& g, const std::vector<double>& tu,
                               const std::vector<double>& tv, std::vector<double>* w)
{
    w->clear();
    bool weighted = false;
    // One weight other than exactly 1 is enough to switch to the weighted construction, and the
    // search stops there.
    for (int r = 0; s->rational > 0 && r < g.nrows && !weighted; ++r)
        for (int c = 0; c < g.ncols && !weighted; ++c) weighted = s->rows[r][c][3] != 1.0;
    if (!weighted) return 0;
    std::vector<double> bu((size_t)g.degu + 1), bv((size_t)g.degv + 1);
    w->assign(tu.size() * tv.size(), 0.0);
    for (size_t r = 0; r < tv.size(); ++r) {
        int fv = 0;
        // fv receives the index of the first pole row that the basis values belong to, and fu
        // below that of the first column; the sum then covers the degree + 1 poles that count in
        // each direction.
        if (eval_bspline_basis((int)g.vk.size(), g.degv, g.vk.data(), tv[r], 0, bv.data(), &fv) != 0) return -1;
        for (size_t c = 0; c < tu.size(); ++c) {
            int fu = 0;
            if (eval_bspline_basis((int)g.uk.size(), g.degu, g.uk.data(), tu[c], 0, bu.data(), &fu) != 0) return -1;
            double sum = 0.0;
            for (int j = 0; j <= g.degv; ++j)
                for (int i = 0; i <= g.degu; ++i) sum += bv[j] * bu[i] * s->rows[fv + j][fu + i][3];
            // Written as a negation so that a NaN is refused too. No message is printed here;
            // offset_psurface_at does that.
            if (!(sum > 0.0)) return -1;
            (*w)[r * tu.size() + c] = sum;
        }
    }
    return 0;
}

// The new psurface from offset points q (model coordinates) and the inverse matrices. With
// sample weights w (a rational base) the weighted points W q and the weights W are
// interpolated, and the poles take the interpolated weights: the offset of a circular
// cylinder, cone, sphere or torus patch is then the exact rational surface, and distance 0
// gives the base back. Without weights every pole has weight 1.
psurface* create_offset_psurface(const psurface* base, const offset_patch_grid& g, std::vector<double> q,
                                 const std::vector<double>& w, const std::vector<double>& mu,
                                 const std::vector<double>& mv)
{
    const int nsu = g.npu * (g.degu + 1), du = g.degu + 1, dv = g.degv + 1;
    // The first offset point becomes the origin of the new surface, and the poles are stored
    // relative to it.
    const double origin[3] = {q[0], q[1], q[2]};
    const size_t ns = q.size() / 3;
    std::vector<double> h(4 * ns, 1.0);   // x, y, z (weighted) and weight per sample
    for (size_t s = 0; s < ns; ++s) {
        const double ws = w.empty() ? 1.0 : w[s];
        // The origin is subtracted before weighting. Dividing the interpolated values by the pole
        // weight then gives coordinates relative to the origin; the other way round the origin
        // would be weighted as well.
        for (int k = 0; k < 3; ++k) h[4 * s + k] = ws * (q[3 * s + k] - origin[k]);
        h[4 * s + 3] = ws;
    }
    // out (n x 4) = m (n x n) times in (n x 4).
    auto interpolate = [](int n, const double* m, const double* in, double* out) {
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < 4; ++k) {
                double sum = 0.0;
                for (int c = 0; c < n; ++c) sum += m[r * n + c] * in[4 * c + k];
                out[4 * r + k] = sum;
            }
    };
    std::vector<double> poles(4 * (size_t)g.ncols * g.nrows, 1.0);
    std::vector<double> rowin((size_t)du * 4), tmp((size_t)dv * du * 4), colin((size_t)dv * 4), colout((size_t)dv * 4);
    for (int i = 0; i < g.npu; ++i)
        for (int j = 0; j < g.npv; ++j) {
            // First pass: each sample row of the patch is solved along u into tmp. The second pass
            // solves the columns of tmp along v, so two small matrices replace one system over the
            // whole patch.
            for (int r = 0; r < dv; ++r) {
                const int s0 = (j * dv + r) * nsu + i * du;
                for (int c = 0; c < du; ++c)
                    for (int k = 0; k < 4; ++k) rowin[4 * c + k] = h[4 * (size_t)(s0 + c) + k];
                interpolate(du, mu.data() + (size_t)i * du * du, rowin.data(), tmp.data() + 4 * (size_t)r * du);
            }
            for (int l = 0; l < du; ++l) {
                for (int r = 0; r < dv; ++r)
                    for (int k = 0; k < 4; ++k) colin[4 * r + k] = tmp[4 * ((size_t)r * du + l) + k];
                interpolate(dv, mv.data() + (size_t)j * dv * dv, colin.data(), colout.data());
                for (int r = 0; r < dv; ++r) {
                    // Patches advance by the degree in poles but by degree + 1 in samples. At
                    // degree 3, l = 3 of patch 0 and l = 0 of patch 1 both address column 3; the
                    // later patch overwrites it, which does no harm to the position because the
                    // seam samples were made equal.
                    double* p = poles.data() + 4 * ((size_t)(j * g.degv + r) * g.ncols + i * g.degu + l);
                    const double wp = w.empty() ? 1.0 : colout[4 * r + 3];
                    // Positive samples do not guarantee positive pole weights: at degree 2,
                    // samples 1, .2, 1 give a middle weight of 2 * .2 - 1 = -.6. Such a surface is
                    // refused and the caller gets null.
                    if (!(wp > 0.0)) return nullptr;
                    for (int k = 0; k < 3; ++k) p[k] = colout[4 * r + k] / wp;
                    p[3] = wp;
                }
            }
        }
    return create_psurface(802, g.degu, g.degv, g.ncols, g.nrows, poles.data(), base->spare_value, g.uk.data(),
                           g.vk.data(), origin, (int)base->uniform_u, (int)base->uniform_v, (int)base->rational,
                           (int)base->uclosed, (int)base->vclosed, (int)base->iges_type, (int)base->planar);
}

// Shared steps of both forms: nd distances, one result per distance.
int offset_psurface_at(psurface* base, int nd, const double* d, psurface** out)
{
    // Results are null from the start, so an early return leaves no stale pointers with the
    // caller.
    for (int k = 0; k < nd; ++k) out[k] = nullptr;
    offset_patch_grid g;
    if (read_offset_patch_grid(base, &g) != 0) return -1;
    const std::vector<double> tu = offset_sample_params(g.uk, g.degu, g.npu), tv = offset_sample_params(g.vk, g.degv, g.npv);
    std::vector<double> grid, mu, mv, w;
    if (sample_psurface_offset_grid(base, tu, tv, &grid) != 0) return -1;
    // An empty w is a valid outcome and means a base without weights; only a failed evaluation or
    // a weight sum that is not positive ends here.
    if (sample_offset_base_weights(base, g, tu, tv, &w) != 0) {
        print_error_msg("Error - failure to evaluate surface for offset\n");
        return -1;
    }
    if (solve_offset_interpolation(g.npu, g.degu, tu, &mu) != 0 || solve_offset_interpolation(g.npv, g.degv, tv, &mv) != 0)
        return -1;
    int uf = 0, vf = 0;
    double box[4];
    // Read once from the base, after sampling has already moved its degenerate lines. The two
    // flags decide for all distances whether the results are passed to
    // collapse_psurface_degenerate_rows.
    get_psurface_degeneracy_tol(base, .01 / units_factor, &uf, &vf, box);
    for (int k = 0; k < nd; ++k) {
        std::vector<double> q;
        offset_surface_grid_points(grid, g, d[k], &q);
        out[k] = create_offset_psurface(base, g, q, w, mu, mv);
        if (!out[k]) {
            print_error_msg("Error - cannot create offset surface\n");
            // The results are handed out together or not at all: if the second distance fails, the
            // surface of the first is freed.
            for (int m = 0; m < k; ++m) free_psurface(&out[m]);
            return -1;
        }
        if (uf || vf) collapse_psurface_degenerate_rows(out[k], uf, vf);
    }
    return 0;
}

} // namespace

void spread_degenerate_boundary_rows(psurface* s)
{
    const double t = .0025 / units_factor;
    const int nr = s->nrows, nc = s->ncols;
    // A second line of poles is needed to give the direction inward.
    if (nr < 2 || nc < 2) return;
    for (int line = 0; line < 4; ++line) {
        const bool row = line < 2;
        const int m = row ? nc : nr;
        // Pole j along the current boundary line; inner is 0 on the boundary itself and 1 on the
        // neighbouring line. It lets one loop serve both rows and columns.
        auto pole = [&](int j, int inner) -> double* {
            if (row) {
                const int r = line == 0 ? inner : nr - 1 - inner;
                return s->rows[r][j];
            }
            const int c = line == 2 ? inner : nc - 1 - inner;
            return s->rows[j][c];
        };
        bool degenerate = true;
        // Neighbouring poles are compared coordinate by coordinate, so the test limits single
        // steps along the line, not its total extent.
        for (int j = 0; j + 1 < m && degenerate; ++j)
            for (int k = 0; k < 3; ++k)
                if (std::fabs(pole(j + 1, 0)[k] - pole(j, 0)[k]) > t) degenerate = false;
        if (!degenerate) continue;
        for (int j = 0; j < m; ++j) {
            double* p = pole(j, 0);
            const double* in = pole(j, 1);
            double dvec[3] = {in[0] - p[0], in[1] - p[1], in[2] - p[2]};
            const double r = std::sqrt(dot3(dvec, dvec));
            // Each pole moves a fixed length of 10 t towards its own inner neighbour, which
            // spreads poles that coincided. The test also keeps r = 0 out of the division.
            if (r > t)
                for (int k = 0; k < 3; ++k) p[k] += 10.0 * t / r * dvec[k];
        }
    }
}

int offset_psurface_by_distance(psurface* base, double distance, psurface** out)
{
    return offset_psurface_at(base, 1, &distance, out);
}

int offset_psurface_by_two_distances(psurface* base, double d1, double d2, psurface** out1, psurface** out2)
{
    const double d[2] = {d1, d2};
    // Results go to a local array first, so out1 and out2 are left as they were on failure.
    psurface* res[2];
    if (offset_psurface_at(base, 2, d, res) != 0) return -1;
    *out1 = res[0], *out2 = res[1];
    return 0;
}

int create_offset_surface_pair(psurface* base, double d1, double d2, psurface** out1, psurface** out2)
{
    *out1 = *out2 = nullptr;
    // If both distances are below .001, the first result is the copy and the second still goes
    // through the offset construction.
    const bool first_copy = std::fabs(d1) < .001;
    if (first_copy || std::fabs(d2) < .001) {
        // The copy must precede the offset call, which moves poles of the base. With d1 = 0 and d2
        // = 2, out1 is this copy and out2 the offset at 2; the caller owns both.
        psurface* copy = copy_psurface(&base);
        if (!copy) {
            print_error_msg("Error - cannot create offset surface\n");
            return -1;
        }
        psurface* off = nullptr;
        if (offset_psurface_by_distance(base, first_copy ? d2 : d1, &off) != 0) {
            free_psurface(&copy);
            return -1;
        }
        *out1 = first_copy ? copy : off;
        *out2 = first_copy ? off : copy;
        return 0;
    }
    return offset_psurface_by_two_distances(base, d1, d2, out1, out2);
}
