// Psurface degree reduction: common cut parameters of all rows (columns), boundary poles from
// exact iso curves, interior poles from corner twists, knot removal, and the optional
// comparison of input and result along the diagonal of the parameter box.
#include "geom/nurbs/conversions/psurface_degree_reduction.h"

#include "geom/eval/base/bezier_tools.h"
#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/knot_removal.h"
#include "geom/eval/base/psurface_net.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/nurbs/base/jt_face_surfaces.h"
#include "geom/nurbs/base/knot_runs.h"
#include "geom/eval/base/spline_record_checks.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "geom/nurbs/base/surface_diagnostics.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Fraction of the knot range within which knots count as one in the multiplicity lists.
const double MULTIPLICITY_FRACTION = 1e-8;
// Absolute distance within which a piece parameter of a rational surface is an input knot.
const double BREAK_MATCH_TOL = 1e-8;
// Degree of the polynomial refit of rational rows (input degree above 2, and up to 2).
const int RATIONAL_REFIT_HIGH = 11;
const int RATIONAL_REFIT_LOW = 9;
// Points of the diagnostic comparison along the diagonal of the parameter box.
const int DIAGONAL_POINTS = 50;
// Pole counts are 16-bit in the record.
const int MAX_PSURFACE_POLES = 32767;

const char* const ISO_V_ERROR = "Error: Unable to obtain iso-v curve from surface\n";
const char* const ISO_U_ERROR = "Error: Unable to obtain iso-u curve from surface\n";
// Also printed when plan_direction finds that the spans do not match the distinct knots (-2).
const char* const INTERIOR_ERROR = "Error: Unable to obtain internal poles for surface\n";

// Result of planning one direction: the distinct input knots, the piece parameters and the
// breaks (index of the parameter that ends each input span but the last).
struct direction_plan {
    int degree = 0;   // input degree
    int target = 0;   // degree after the reduction
    int nseg = 0;     // input spans
    // values and mults run in parallel with nseg + 1 entries each; the multiplicities are those of
    // the stored vector, without the outermost knots.
    std::vector<double> values;
    std::vector<int> mults;
    // Increasing, from the first knot to the last, with the input knots among them. Knots 0, 1, 2
    // with an extra cut at 0.5 give params 0, 0.5, 1, 2 and breaks {2}.
    std::vector<double> params;
    std::vector<int> breaks;
};

// Poles of one line of the net (a row along u, or a column along v) as triples relative to
// the origin, and its weights.
void net_line(const psurface* s, bool along_u, int index, std::vector<double>& xyz,
              std::vector<double>& w)
{
    const int n = along_u ? s->ncols : s->nrows;
    xyz.resize((size_t)3 * n);
    w.resize((size_t)n);
    for (int i = 0; i < n; i++) {
        // Coordinates are passed on as stored, not multiplied by the weight;
        // reduce_psurface_degree forms the weighted net separately for the twists.
        const double* pole = along_u ? s->rows[index][i] : s->rows[i][index];
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = pole[k];
        w[i] = s->rational > 0 ? pole[3] : 1.0;
    }
}

// Plans the direction. 0; -1 when an interior knot has more copies than the degree; -2 when
// the Bezier decomposition and the distinct knots disagree on the number of spans.
int plan_direction(const psurface* s, bool along_u, double tol, direction_plan& d)
{
    const int n = along_u ? s->ncols : s->nrows;
    const int p = along_u ? s->degree_u : s->degree_v;
    const double* knots = along_u ? s->uknots : s->vknots;
    const int nlines = along_u ? s->nrows : s->ncols;
    const int rational = s->rational > 0;
    // Nearly equal knots are merged here, and the number of spans that results must match the
    // Bezier decomposition further down.
    knot_runs runs = knot_runs_of(knots, n + p - 1, MULTIPLICITY_FRACTION);
    d.values.swap(runs.values);
    d.mults.swap(runs.mults);
    const int nd = (int)d.values.size();
    if (nd < 2)
        return -1;
    for (int k = 1; k < nd - 1; k++)
        if (d.mults[k] > p)
            return -1;   // a discontinuous net: its iso curves would not fit the pole grid
    d.degree = p;
    d.nseg = nd - 1;
    // Rational input becomes polynomial cubic even from degree 1 or 2, while polynomial input of
    // degree 1 or 2 keeps its degree.
    d.target = rational ? 3 : std::min(p, 3);
    // The -1 marks a break that has not been set; set_psurface_interior_poles rejects it, because
    // breaks must lie above index 0.
    d.breaks.assign((size_t)std::max(d.nseg - 1, 0), -1);
    // Polynomial directions up to degree 3 and rational ones of degree 1 need no extra cuts: each
    // input span is one piece, so break b is simply parameter b + 1.
    if (!(p > 3 || (p > 1 && rational))) {
        d.params = d.values;
        for (int b = 0; b < d.nseg - 1; b++)
            d.breaks[b] = b + 1;
        return 0;
    }
    // The null entries let the cleanup below run over all lines even when the loop stops early.
    std::vector<double*> coeffs((size_t)nlines, nullptr);
    std::vector<double> xyz, w;
    double* breakpoints = nullptr;
    int result = 0, q = 0;
    // All lines are decomposed before any cut is chosen, because the result is a tensor grid and a
    // cut in one row has to exist in every row.
    for (int line = 0; line < nlines && result == 0; line++) {
        net_line(s, along_u, line, xyz, w);
        double* bps = nullptr;
        int nseg = 0;
        if (decompose_pole_row_to_power_basis(xyz.data(), n, p, knots, rational, w.data(), &coeffs[line],
                                              &bps, &nseg, &q) != 0)
            result = -1;
        else if (nseg != d.nseg)
            result = -2;
        // All lines share one knot vector, so the first breakpoint array serves them all and the
        // later ones are freed at once.
        if (!breakpoints)
            breakpoints = bps;
        else
            std::free(bps);
    }
    if (result == 0) {
        // Room for the largest number of pieces in every span plus the starting parameter; the
        // vector is cut to the real count afterwards.
        d.params.assign((size_t)d.nseg * SURFACE_PIECES_PER_SEGMENT + 1, 0.0);
        int count = 0;
        find_rows_cubic_split_params(coeffs.data(), nlines, d.nseg, q, breakpoints, tol, &count,
                                     d.params.data(), d.breaks.data());
        d.params.resize((size_t)count);
        if (rational && d.nseg > 1) {
            // The refit segments of a rational surface may place a cut near, not on, an input
            // knot: the break is the parameter that lies on the knot.
            int next = 1;
            // `next` moves on only after a match, so knots are matched in order. For values 0, 1,
            // 2 and params 0, 0.4, 1, 1.5, 2 the match is at i = 2, and breaks[0] becomes 2.
            for (int i = 1; i + 1 < count && next < d.nseg; i++)
                if (std::fabs(d.params[i] - d.values[next]) <= BREAK_MATCH_TOL)
                    d.breaks[next++ - 1] = i;
        }
    }
    for (double* c : coeffs)
        std::free(c);
    std::free(breakpoints);
    return result;
}

// The grid: rows of triples (absolute coordinates).
struct pole_grid {
    int nrows = 0, ncols = 0;
    std::vector<std::vector<double>> rows;
    // These point into `rows`, so a copied pole_grid would still refer to the poles of the
    // original; the grid is therefore filled and used in place.
    std::vector<double*> row_pointers;
    void allocate(int r, int c)
    {
        nrows = r;
        ncols = c;
        rows.assign((size_t)r, std::vector<double>((size_t)3 * c, 0.0));
        row_pointers.resize((size_t)r);
        for (int i = 0; i < r; i++)
            row_pointers[i] = rows[i].data();
    }
};

// Writes the poles of one grid line (the row at v index `line` x dv when along_u, else the
// column at u index `line` x du) from the iso curve c of that line. 0 or -1.
int write_grid_line(pcurve* c, const direction_plan& d, bool along_u, int line, int step,
                    int rational, pole_grid& grid)
{
    const int length = along_u ? grid.ncols : grid.nrows;
    auto put = [&](int i, const double* xyz) {
        double* at = along_u ? &grid.rows[(size_t)line * step][3 * i] : &grid.rows[i][(size_t)3 * line * step];
        for (int k = 0; k < 3; k++)
            at[k] = xyz[k];
    };
    const int n = c->npoints;
    std::vector<double> xyz((size_t)3 * n), w((size_t)n);
    for (int i = 0; i < n; i++) {
        // The grid holds absolute coordinates, so the origin of the curve is added here;
        // rewrite_surface subtracts that of the surface at the end.
        for (int k = 0; k < 3; k++)
            xyz[3 * i + k] = c->points[i][k] + c->origin[k];
        w[i] = rational ? c->points[i][3] : 1.0;
    }
    const int count = (int)d.params.size();
    if (d.target == 3 || rational) {
        // Neighbouring cubic pieces share an end pole: 4 parameters make 3 pieces and 10 poles.
        // Any other length would write outside the grid line or leave gaps.
        if (3 * (count - 1) + 1 != length)
            return -1;
        // Nine doubles per parameter, plus one more set for each interior break, where the
        // derivatives may differ between the two sides.
        std::vector<double> derivs((size_t)9 * (count + d.nseg - 1));
        if (get_split_derivative_data(c, xyz.data(), w.data(), d.params.data(), count, d.breaks.data(),
                                      d.nseg, d.mults.data(), 1, derivs.data()) != 0)
            return -1;
        std::vector<double> poles((size_t)3 * length);
        fit_hermite_cubic_pieces(derivs.data(), d.params.data(), count, d.breaks.data(), d.nseg, poles.data());
        for (int i = 0; i < length; i++)
            put(i, &poles[(size_t)3 * i]);
        return 0;
    }
    if (d.target == 2) {
        double* segments = nullptr;
        int nseg = 0, q = 0;
        if (decompose_pcurve_to_bezier(xyz.data(), n, 2, c->knots, 0, nullptr, &segments, &nseg, &q) != 0)
            return -1;
        // Never more poles than the grid line holds.
        if (2 * nseg + 1 != length) {
            std::free(segments);
            return -1;
        }
        // The segments hold three poles each with the joint stored twice, while the grid holds it
        // once. From the second segment on the first pole is skipped: s = 1 writes grid poles 3
        // and 4, pole 2 having come from s = 0.
        for (int s = 0; s < nseg; s++)
            for (int k = (s == 0 ? 0 : 1); k < 3; k++)
                put(2 * s + k, segments + (size_t)3 * (3 * s + k));
        std::free(segments);
        return 0;
    }
    // Only polynomial degree 1 is left: the poles are copied, which needs one pole per distinct
    // knot.
    if (n != length)
        return -1;
    for (int i = 0; i < n; i++)
        put(i, &xyz[(size_t)3 * i]);
    return 0;
}

// A private form 'n' copy of the surface (explicit uniform knots for forms 's' and 'z').
psurface* nurbs_work_copy(psurface* s)
{
    // Everything is computed from this copy, so the caller's surface stays as it was until
    // rewrite_surface has all its memory.
    psurface* work = copy_psurface(&s);
    if (!work)
        return nullptr;
    if (work->form != 'n' && fill_psurface_uniform_knots(work) != 0)
        free_psurface(&work);
    return work;
}

// The full knot vector of the pieces: each parameter `degree` times, the ends once more.
void piece_knots(const std::vector<double>& params, int degree, std::vector<double>& full,
                 std::vector<int>& mults)
{
    // Parameters 0, 1, 2 at degree 3 give 0 0 0 0 1 1 1 2 2 2 2 with multiplicities 4, 3, 4: 11
    // knots for 7 poles. The list of parameters must not be empty.
    full.clear();
    full.push_back(params.front());
    for (double t : params)
        full.insert(full.end(), (size_t)degree, t);
    full.push_back(params.back());
    mults.assign(params.size(), degree);
    mults.front() = mults.back() = degree + 1;
}

// Points of the surface at the diagonal samples (null surface: nothing).
void diagonal_points(const psurface* s, const std::vector<double>& uv, std::vector<double>& out)
{
    out.assign((size_t)3 * DIAGONAL_POINTS, 0.0);
    eval_psurface_points(s, DIAGONAL_POINTS, uv.data(), out.data());
}

void print_diagonal_comparison(const std::vector<double>& uv, const std::vector<double>& before,
                               const std::vector<double>& after, const std::vector<double>& uparams,
                               const std::vector<double>& vparams, double tol)
{
    print_info_msg("Comparing original and new surfaces at 50 points across main diagonal\n");
    // pu and pv number the pieces of the plan, not the input spans. The samples rise along the
    // diagonal, so both indices only move forward; a sample on a cut belongs to the later piece,
    // and the `+ 2` bound keeps the last sample within the last piece.
    size_t pu = 0, pv = 0;
    for (int k = 0; k < DIAGONAL_POINTS; k++) {
        const double u = uv[2 * k], v = uv[2 * k + 1];
        while (pu + 2 < uparams.size() && u >= uparams[pu + 1])
            pu++;
        while (pv + 2 < vparams.size() && v >= vparams[pv + 1])
            pv++;
        const double* a = &before[(size_t)3 * k];
        const double* b = &after[(size_t)3 * k];
        const double dist = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                                      + (a[2] - b[2]) * (a[2] - b[2]));
        print_info_msg("Patch(%d,%d), uv = (%f %f)\n", (int)pu, (int)pv, u, v);
        print_info_msg("  Original pt[%d] = (%f %f %f)\n", k, a[0], a[1], a[2]);
        print_info_msg("  New      pt[%d] = (%f %f %f)\n", k, b[0], b[1], b[2]);
        if (dist > tol)
            print_info_msg("* Difference = %f\n", dist);
        else
            print_info_msg("  Difference = %f\n", dist);
    }
}

// Moves the rebuilt net into the surface (poles relative to its origin, weight 1).
int rewrite_surface(psurface* s, double** rows4, int nrows, int ncols, int du, int dv,
                    const double* ufull, int nuk, const double* vfull, int nvk)
{
    // All four allocations come before the first change to s, so a failure returns -1 with the
    // surface intact.
    double (**rows)[4] = (double (**)[4])gco_malloc(sizeof(double (*)[4]) * (size_t)nrows);
    double (*block)[4] = (double (*)[4])gco_malloc(sizeof(double[4]) * (size_t)nrows * (size_t)ncols);
    double* uknots = (double*)gco_malloc(sizeof(double) * (size_t)(nuk - 2));
    double* vknots = (double*)gco_malloc(sizeof(double) * (size_t)(nvk - 2));
    if (!rows || !block || !uknots || !vknots) {
        std::free(rows);
        std::free(block);
        std::free(uknots);
        std::free(vknots);
        return -1;
    }
    for (int r = 0; r < nrows; r++) {
        // The poles form one block and rows[0] is its start; that is why freeing rows[0] and then
        // the row table releases a whole net.
        rows[r] = block + (size_t)r * ncols;
        for (int c = 0; c < ncols; c++) {
            const double* h = rows4[r] + 4 * c;
            // The incoming poles are homogeneous, hence the division by the weight before the
            // origin is taken off.
            for (int k = 0; k < 3; k++)
                rows[r][c][k] = h[k] / h[3] - s->origin[k];
            rows[r][c][3] = 1.0;
        }
    }
    // The record stores the vector without its first and last knot: 0 0 0 0 1 1 1 1 is kept as 0 0
    // 0 1 1 1.
    std::memcpy(uknots, ufull + 1, sizeof(double) * (size_t)(nuk - 2));
    std::memcpy(vknots, vfull + 1, sizeof(double) * (size_t)(nvk - 2));
    if (s->rows) {
        // This needs the old row count, so it has to run before nrows is overwritten below.
        if (s->nrows > 0)
            std::free(s->rows[0]);
        std::free(s->rows);
    }
    std::free(s->uknots);
    std::free(s->vknots);
    s->rows = rows;
    s->uknots = uknots;
    s->vknots = vknots;
    s->form = 'n';
    s->degree_u = (int16_t)du;
    s->degree_v = (int16_t)dv;
    // The narrowing is covered by the MAX_PSURFACE_POLES test in reduce_psurface_degree, made on
    // the grid before knot removal.
    s->ncols = (int16_t)ncols;
    s->nrows = (int16_t)nrows;
    s->rational = 0;
    // The cached knot runs describe the old vectors; left in place, psurface_is_tangent_continuous
    // would read them instead of the new knots.
    free_psurface_aux(&s->aux);
    return 0;
}

} // namespace

// On success the caller owns *coeffs and *breakpoints and releases them with std::free; on -1 none
// of the outputs is written.
int decompose_pole_row_to_power_basis(const double* xyz, int n, int p, const double* knots,
                                      int rational, const double* weights, double** coeffs,
                                      double** breakpoints, int* nseg, int* seg_degree)
{
    std::vector<double> pts, w, bps;
    const int segs = split_bspline_into_bezier_segments(xyz, n, p, knots, rational, weights, pts, w, bps);
    if (segs < 1)
        return -1;
    // A rational segment has no exact power basis, so it is refitted by a polynomial of higher
    // degree: input degree 2 gives q = 9, degree 3 gives q = 11. Polynomial input keeps its
    // degree.
    const int q = rational ? (p > 2 ? RATIONAL_REFIT_HIGH : RATIONAL_REFIT_LOW) : p;
    double* out = (double*)std::malloc(sizeof(double) * 3 * (size_t)(q + 1) * (size_t)segs);
    double* ends = (double*)std::malloc(sizeof(double) * (size_t)(segs + 1));
    if (!out || !ends) {
        std::free(out);
        std::free(ends);
        return -1;
    }
    for (int s = 0; s < segs; s++) {
        // Input segments share their end poles, so segment s starts at pole s * p; the output
        // shares nothing and gives each segment q + 1 triples. For polynomial p = 3, segment 1
        // reads from pole 3 and writes from triple 4.
        const double* seg = pts.data() + (size_t)3 * s * p;
        double* dst = out + (size_t)3 * s * (q + 1);
        if (rational)
            refit_rational_bezier_polynomial(seg, w.data() + (size_t)s * p, p, 3, q, dst);
        else
            bezier_to_power_basis(seg, p, 3, dst);
    }
    std::memcpy(ends, bps.data(), sizeof(double) * (size_t)(segs + 1));
    *coeffs = out;
    *breakpoints = ends;
    *nseg = segs;
    *seg_degree = q;
    return 0;
}

void find_rows_cubic_split_params(const double* const* row_coeffs, int nrows, int nseg,
                                  int seg_degree, const double* breakpoints, double tol,
                                  int* count, double* params, int* breaks)
{
    const size_t block = (size_t)3 * (seg_degree + 1);
    std::vector<double> rows((size_t)nrows * block);
    int n = 0;
    params[n++] = breakpoints[0];
    for (int s = 0; s < nseg; s++) {
        // The same segment of every row is gathered into one block, so that the cuts found below
        // suit all rows together.
        for (int r = 0; r < nrows; r++)
            std::memcpy(&rows[(size_t)r * block], row_coeffs[r] + (size_t)s * block, sizeof(double) * block);
        double splits[MAX_BEZIER_SPLITS];
        int m = 0;
        find_bezier_rows_cubic_splits(rows.data(), nrows, seg_degree, tol, &m, splits);
        // Split 0 is skipped because the start of the segment is already in the list as the end of
        // the one before. Breakpoints 0, 2, 4 with local splits 0, 0.5, 1 and then 0, 1 give
        // parameters 0, 1, 2, 4.
        for (int j = 1; j < m; j++)
            params[n++] = breakpoints[s] + splits[j] * (breakpoints[s + 1] - breakpoints[s]);
        // The last parameter written is taken as the end of this segment; in the example above
        // breaks[0] is 2.
        if (s < nseg - 1)
            breaks[s] = n - 1;
    }
    *count = n;
}

int set_psurface_interior_poles(const double* const* hnet_rows, int degu, int degv,
                                const double* uknots, const double* vknots, const int* umults,
                                const int* vmults, int rational, double** grid_rows,
                                const double* uparams, int nu, const double* vparams, int nv,
                                int du, int dv, const int* ubreaks, int nubreaks,
                                const int* vbreaks, int nvbreaks)
{
    // Span boundaries: 0, the breaks, the last parameter index.
    auto bounds = [](const int* breaks, int nbreaks, int n, std::vector<int>& out) {
        out.assign(1, 0);
        for (int b = 0; b < nbreaks; b++) {
            // Breaks must rise strictly and lie between the first and last parameter, otherwise a
            // span would hold no piece.
            if (breaks[b] <= out.back() || breaks[b] >= n - 1)
                return -1;
            out.push_back(breaks[b]);
        }
        out.push_back(n - 1);
        return 0;
    };
    std::vector<int> ub, vb;
    if (bounds(ubreaks, nubreaks, nu, ub) != 0 || bounds(vbreaks, nvbreaks, nv, vb) != 0)
        return -1;
    const int nd = 2;
    std::vector<double> ubasis((size_t)(nd + 1) * (degu + 1)), vbasis((size_t)(nd + 1) * (degv + 1));
    // vfirst and ufirst are the first control row and column acting on the current span. Crossing
    // a knot moves them by its multiplicity: with cubic knots 0 0 0 1 2 2 2 the two spans start at
    // poles 0 and 1.
    int vfirst = 0;
    for (size_t bv = 0; bv + 1 < vb.size(); bv++) {
        if (bv > 0)
            vfirst += vmults[bv];
        int ufirst = 0;
        for (size_t bu = 0; bu + 1 < ub.size(); bu++) {
            if (bu > 0)
                ufirst += umults[bu];
            const int i0 = ub[bu], pcu = ub[bu + 1] - ub[bu];
            const int j0 = vb[bv], pcv = vb[bv + 1] - vb[bv];
            // Twists are computed anew for each input span, including its borders, so that at a
            // knot each side uses the polynomial of its own span; the twist may jump there.
            std::vector<double> twists((size_t)3 * (pcu + 1) * (pcv + 1));
            for (int jj = 0; jj <= pcv; jj++) {
                eval_bspline_basis_derivs(degv, vknots, vparams[j0 + jj], nd, vfirst, vbasis.data());
                for (int ii = 0; ii <= pcu; ii++) {
                    eval_bspline_basis_derivs(degu, uknots, uparams[i0 + ii], nd, ufirst, ubasis.data());
                    psurface_twist_at(degu, ufirst + degu, ubasis.data(), degv, vfirst + degv, vbasis.data(),
                                      hnet_rows, rational, &twists[(size_t)3 * (jj * (pcu + 1) + ii)]);
                }
            }
            for (int pj = 0; pj < pcv; pj++)
                for (int pi = 0; pi < pcu; pi++) {
                    const double hu = uparams[i0 + pi + 1] - uparams[i0 + pi];
                    const double hv = vparams[j0 + pj + 1] - vparams[j0 + pj];
                    // The first pole of the piece in the grid is its lower corner: cubic piece (1,
                    // 2), counted in v and u, starts at row 3, column 6. The twist indices count
                    // from the start of the span, with pcu giving the row length of the twist
                    // array.
                    if (set_patch_interior_poles(grid_rows, (j0 + pj) * dv, (i0 + pi) * du, twists.data(), pj,
                                                 pi, hu, hv, du, dv, pcu) != 0)
                        return -1;
                }
        }
    }
    return 0;
}

int remove_psurface_knots(double** grid_rows, int* nrows, int* ncols, int du, int dv,
                          int rational, double* ufull, int* nuk, double* vfull, int* nvk,
                          int* umults, const double* uvalues, int nuv, int* vmults,
                          const double* vvalues, int nvv, double tol)
{
    // The two directions are reduced one after the other and their deviations add up, so each gets
    // half: tol 0.01 allows 0.005 per direction.
    const double work_tol = tol / 2.0;
    // One direction over lines (each a separate array of *count poles of four doubles).
    auto remove_direction = [&](std::vector<double*>& lines, int* count, int degree, double* full,
                                int* nfull, int* mults, const double* values, int nvalues) -> int {
        if (nvalues < 3)
            return 0;
        // The lines share one knot vector, so a knot loses only as many copies as its most
        // restrictive line permits: counts 2, 1 and 3 give 1. The end knots are fixed at 0 to keep
        // the parameter range.
        std::vector<int> removals((size_t)nvalues, degree), counts((size_t)nvalues);
        removals.front() = removals.back() = 0;
        for (double* line : lines) {
            if (count_removable_psurface_knots_tol(line, *count, degree, rational, nvalues, full, *nfull,
                                                   work_tol, counts.data()) < 0)
                return -1;
            for (int k = 1; k < nvalues - 1; k++)
                removals[k] = std::min(removals[k], counts[k]);
        }
        if (std::none_of(removals.begin(), removals.end(), [](int r) { return r > 0; }))
            return 0;
        std::vector<int> new_mults((size_t)nvalues);
        std::vector<double> new_knots((size_t)*nfull);
        int new_count = *nfull, n = *count;
        for (double* line : lines) {
            // Each line starts from the old pole count, as the pass overwrites n. The shared
            // count, knots and multiplicities are replaced only after the last line, because every
            // line still needs the old ones.
            n = *count;
            remove_psurface_knots_pass(line, &n, degree, mults, values, nvalues, full, *nfull, removals.data(),
                                       new_mults.data(), new_knots.data(), &new_count);
        }
        *count = n;
        *nfull = new_count;
        std::memcpy(full, new_knots.data(), sizeof(double) * (size_t)new_count);
        std::memcpy(mults, new_mults.data(), sizeof(int) * (size_t)nvalues);
        return 1;
    };
    std::vector<double*> rows(grid_rows, grid_rows + *nrows);
    int rc = remove_direction(rows, ncols, du, ufull, nuk, umults, uvalues, nuv);
    if (rc < 0)
        return -1;
    // The columns as lines of their own.
    std::vector<std::vector<double>> columns((size_t)*ncols, std::vector<double>((size_t)4 * *nrows));
    for (int c = 0; c < *ncols; c++)
        for (int r = 0; r < *nrows; r++)
            std::memcpy(&columns[c][(size_t)4 * r], grid_rows[r] + 4 * c, sizeof(double) * 4);
    std::vector<double*> lines((size_t)*ncols);
    for (int c = 0; c < *ncols; c++)
        lines[c] = columns[c].data();
    rc = remove_direction(lines, nrows, dv, vfull, nvk, vmults, vvalues, nvv);
    if (rc < 0)
        return -1;
    // With rc 0 the net was not changed in v and needs no copying back; otherwise *nrows is the
    // new count and the rows beyond it are no longer used.
    if (rc > 0)
        for (int c = 0; c < *ncols; c++)
            for (int r = 0; r < *nrows; r++)
                std::memcpy(grid_rows[r] + 4 * c, &columns[c][(size_t)4 * r], sizeof(double) * 4);
    return 0;
}

int reduce_psurface_degree(psurface* s, double tol)
{
    if (!s || check_psurface_record(s) != 0)
        return -1;
    const bool diagnose = std::getenv("DEG_RED_PSURF") != nullptr;
    if (diagnose)
        print_psurface_derivatives(s, tol);
    // Polynomial surfaces of degree 3 or less in both directions are left alone; a rational one
    // goes on whatever its degrees, since its weights are to be removed.
    if (s->degree_u < 4 && s->degree_v < 4 && s->rational <= 0)
        return 0;
    psurface* work = nurbs_work_copy(s);
    if (!work)
        return -1;
    const int rational = work->rational > 0;
    direction_plan pu, pv;
    pole_grid grid;
    int result = -1;
    int rcu = plan_direction(work, true, tol, pu);
    // v is planned only when u succeeded; if not, the u result alone leads to the exit below.
    int rcv = rcu == 0 ? plan_direction(work, false, tol, pv) : 0;
    if (rcu == -2 || rcv == -2)
        print_error_msg("%s", INTERIOR_ERROR);
    const int nu = (int)pu.params.size(), nv = (int)pv.params.size();
    // Declared before the first goto, because a jump may not pass over an initialisation in the
    // same scope.
    long gcols = 0, grows = 0;
    if (rcu != 0 || rcv != 0)
        goto done;
    // Six parameters at target degree 3 make 16 columns. The size is computed as long and tested
    // before the grid is allocated, since the record could not hold a larger count.
    gcols = (long)(nu - 1) * pu.target + 1;
    grows = (long)(nv - 1) * pv.target + 1;
    if (gcols > MAX_PSURFACE_POLES || grows > MAX_PSURFACE_POLES)
        goto done;
    grid.allocate((int)grows, (int)gcols);
    // Rows at the v parameters, then columns at the u parameters, from exact iso curves.
    for (int pass = 0; pass < 2; pass++) {
        const bool rows_pass = pass == 0;
        const direction_plan& fixed = rows_pass ? pv : pu;
        // An iso-v curve fills a row and uses the pieces planned in u, while its row number comes
        // from the v plan; the second pass swaps the roles and writes the shared corner poles
        // again.
        const direction_plan& along = rows_pass ? pu : pv;
        for (size_t j = 0; j < fixed.params.size(); j++) {
            pcurve* c = nullptr;
            if (get_nsurface_iso_pcurve(work, rows_pass ? 2 : 1, fixed.params[j], 0, &c) != 0 || !c) {
                print_error_msg("%s", rows_pass ? ISO_V_ERROR : ISO_U_ERROR);
                goto done;
            }
            int rc = write_grid_line(c, along, rows_pass, (int)j, fixed.target, rational, grid);
            // Freed before rc is tested, so the error exit does not lose the curve.
            free_pcurve(&c);
            if (rc != 0)
                goto done;
        }
    }
    {
        // The weighted net (wx, wy, wz, w) for the twists. The origin is left out, because a shift
        // does not change mixed derivatives.
        std::vector<std::vector<double>> hnet((size_t)work->nrows, std::vector<double>((size_t)4 * work->ncols));
        std::vector<const double*> hnet_rows((size_t)work->nrows);
        for (int r = 0; r < work->nrows; r++) {
            for (int c = 0; c < work->ncols; c++) {
                const double* pole = work->rows[r][c];
                const double w = rational ? pole[3] : 1.0;
                for (int k = 0; k < 3; k++)
                    hnet[r][(size_t)4 * c + k] = pole[k] * w;
                hnet[r][(size_t)4 * c + 3] = w;
            }
            hnet_rows[r] = hnet[r].data();
        }
        // With target degree 1 in a direction no poles lie between neighbouring boundary lines, so
        // the iso curves have already filled the whole grid.
        if (pu.target > 1 && pv.target > 1
            && set_psurface_interior_poles(hnet_rows.data(), work->degree_u, work->degree_v, work->uknots,
                                           work->vknots, pu.mults.data(), pv.mults.data(), rational,
                                           grid.row_pointers.data(), pu.params.data(), nu, pv.params.data(), nv,
                                           pu.target, pv.target, pu.breaks.data(), (int)pu.breaks.size(),
                                           pv.breaks.data(), (int)pv.breaks.size()) != 0) {
            print_error_msg("%s", INTERIOR_ERROR);
            goto done;
        }
        // Knot vectors of the pieces; then the tolerance knot removal on the homogeneous grid.
        std::vector<double> ufull, vfull;
        std::vector<int> umults, vmults;
        piece_knots(pu.params, pu.target, ufull, umults);
        piece_knots(pv.params, pv.target, vfull, vmults);
        int nuk = (int)ufull.size(), nvk = (int)vfull.size(), ncols = grid.ncols, nrows = grid.nrows;
        std::vector<std::vector<double>> grid4((size_t)nrows, std::vector<double>((size_t)4 * ncols));
        std::vector<double*> grid4_rows((size_t)nrows);
        for (int r = 0; r < nrows; r++) {
            for (int c = 0; c < ncols; c++) {
                std::memcpy(&grid4[r][(size_t)4 * c], &grid.rows[r][(size_t)3 * c], sizeof(double) * 3);
                grid4[r][(size_t)4 * c + 3] = 1.0;
            }
            grid4_rows[r] = grid4[r].data();
        }
        // The result is not tested: a direction that fails keeps its counts and knots, and a
        // finished u reduction has already updated its own, so the values passed to
        // rewrite_surface belong together.
        remove_psurface_knots(grid4_rows.data(), &nrows, &ncols, pu.target, pv.target, 0, ufull.data(), &nuk,
                              vfull.data(), &nvk, umults.data(), pu.params.data(), nu, vmults.data(),
                              pv.params.data(), nv, tol);
        std::vector<double> uv, before;
        if (diagnose) {
            uv.resize((size_t)2 * DIAGONAL_POINTS);
            // Dividing by 51 keeps all 50 samples inside the box: a range from 0 to 51 is sampled
            // at 1 to 50.
            const double su = (pu.params.back() - pu.params.front()) / (DIAGONAL_POINTS + 1);
            const double sv = (pv.params.back() - pv.params.front()) / (DIAGONAL_POINTS + 1);
            for (int k = 0; k < DIAGONAL_POINTS; k++) {
                uv[2 * k] = pu.params.front() + (k + 1) * su;
                uv[2 * k + 1] = pv.params.front() + (k + 1) * sv;
            }
            diagonal_points(work, uv, before);
        }
        if (rewrite_surface(s, grid4_rows.data(), nrows, ncols, pu.target, pv.target, ufull.data(), nuk,
                            vfull.data(), nvk) != 0)
            goto done;
        if (diagnose) {
            print_psurface_derivatives(s, tol);
            std::vector<double> after;
            diagonal_points(s, uv, after);
            print_diagonal_comparison(uv, before, after, pu.params, pv.params, tol);
        }
        result = 0;
    }
done:
    // Success and failure both pass here to release the work copy; result stays -1 unless the
    // rewrite has succeeded.
    free_psurface(&work);
    return result;
}
