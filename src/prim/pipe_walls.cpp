// Segment road of the pipe: calculation positions along each Bezier segment of the centre
// line, circular sections in a frame carried along without twist, and rational half-tube
// psurfaces interpolated through the sections' poles with cubic B-splines in u.
#include "prim/pipe_brep.h"

#include "geom/eval/base/bspline_basis.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/shared_geometry.h"
#include "geom/eval/base/vector_ops.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/record_lifecycle.h"
#include "model/surface_records.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double pipe_pi = 4.0 * std::atan(1.0);

// Beyond this many positions per segment the interpolation matrix would take more memory
// and time than any sensible tolerance needs.
const int max_pipe_positions = 2000;

plane* section_plane(const double* c, const double* u, const double* v, const double* n)
{
    return create_plane(PLANE_FRAME, n[0], n[1], n[2], -dot3(n, c), c, u, v);
}

// Plane and the two half circles of a section; false (nothing left) when a create fails.
bool make_section(const double* c, double r, const double* u, const double* v, plane** out_plane, pcurve** arcs)
{
    double n[3];
    if (unit_cross_product(u, v, n, .001) != 0) return false;
    *out_plane = section_plane(c, u, v, n);
    arcs[0] = make_pipe_section_arc(0.0, pipe_pi, r, c, u, v);
    arcs[1] = make_pipe_section_arc(pipe_pi, 2.0 * pipe_pi, r, c, u, v);
    if (*out_plane && arcs[0] && arcs[1]) return true;
    if (*out_plane) free_flat_record(out_plane);
    if (arcs[0]) free_pcurve(&arcs[0]);
    if (arcs[1]) free_pcurve(&arcs[1]);
    return false;
}

void free_arcs(pcurve** arcs)
{
    for (int h = 0; h < 2; ++h)
        if (arcs[h]) free_pcurve(&arcs[h]);
}

}  // namespace

void release_pipe_wall(pipe_wall* w)
{
    for (size_t i = 0; i < w->surfaces.size(); ++i) {
        if (!w->surfaces[i]) continue;
        if (w->surface_types[i] == GCO_PSURFACE)
            free_psurface(reinterpret_cast<psurface**>(&w->surfaces[i]));
        else
            free_srevolution(reinterpret_cast<srevolution**>(&w->surfaces[i]));
    }
    for (size_t i = 0; i < w->curves.size(); ++i) {
        if (!w->curves[i]) continue;
        if (w->curve_types[i] == GCO_PCURVE)
            free_pcurve(reinterpret_cast<pcurve**>(&w->curves[i]));
        else if (w->curve_types[i] == GCO_CONIC)
            free_conic(reinterpret_cast<conic**>(&w->curves[i]));
        else
            free_string(reinterpret_cast<string**>(&w->curves[i]));
    }
    for (plane*& p : w->planes)
        if (p) free_flat_record(&p);
    w->surfaces.clear();
    w->curves.clear();
}

pcurve* make_pipe_section_arc(double a, double b, double r, const double* c, const double* u, const double* v)
{
    // Taking .1 off keeps an exact multiple of pi / 3 from rounding up: a half circle gives 1 +
    // 2.90 = 3.90, so 3 pieces and 7 poles, the count the surface grid relies on.
    const int d = (int)(1.0 + (b - a - .1) / (pipe_pi / 3.0));
    const double delta = (b - a) / d;
    const int np = 2 * d + 1;
    std::vector<double> pts(4 * (size_t)np), knots(2 * ((size_t)d + 1));
    const double wm = std::cos(delta / 2.0);
    for (int i = 0; i < np; ++i) {
        const double th = a + i * delta / 2.0;
        // Odd poles lie outside the circle at r / cos(delta / 2), and their weight pulls the curve
        // back onto it; for pieces of pi / 3 that is 1.155 r with weight 0.866.
        const double w = i % 2 ? wm : 1.0;
        for (int k = 0; k < 3; ++k) pts[4 * i + k] = (r * std::cos(th) / w) * u[k] + (r * std::sin(th) / w) * v[k];
        pts[4 * i + 3] = w;
    }
    for (int i = 0; i <= d; ++i) knots[2 * i] = knots[2 * i + 1] = i * delta;
    const double ext[2] = {0.0, d * delta};
    return create_pcurve(PCURVE_NURBS, 2, np, pts.data(), knots.data(), c, 0, ext, 0, 1, 0, 2, 0);
}

int make_pipe_start_section(const double* pt, double r, double* u, double* v, plane** out_plane, pcurve** arcs)
{
    const double* t = pt + 3;
    int k = 0;
    // The coordinate axis least along the tangent keeps the cross product well away from zero; a
    // tie keeps the lower index. For t = (0, 0, 1) axis 0 is used, giving u = (0, -1, 0) and v =
    // (1, 0, 0), with u x v = t.
    for (int i = 1; i < 3; ++i)
        if (std::fabs(t[i]) < std::fabs(t[k])) k = i;
    double ek[3] = {0, 0, 0};
    ek[k] = 1.0;
    double n[3];
    if (unit_cross_product(ek, t, u, .001) != 0 || unit_cross_product(t, u, v, .001) != 0 ||
        unit_cross_product(u, v, n, .001) != 0)
        return -1;
    return make_section(pt, r, u, v, out_plane, arcs) ? 0 : -1;
}

int make_pipe_next_section(const double* pt, double r, double* u, double* v, plane** out_plane, pcurve** arcs)
{
    const double* t = pt + 3;
    double nu[3], nv[3], n[3];
    // (t x u) x t is u with its part along t removed, so the frame turns no more than the tangent
    // forces it to. When t is nearly parallel to u that product vanishes, and the frame is built
    // from v in the same way instead.
    if (unit_cross_product(t, u, nv, .001) == 0) {
        if (unit_cross_product(nv, t, nu, .001) != 0) return -1;
    } else {
        if (unit_cross_product(v, t, nu, .001) != 0 || unit_cross_product(t, nu, nv, .001) != 0) return -1;
    }
    if (unit_cross_product(nu, nv, n, .001) != 0) return -1;
    copy3(nu, u);
    copy3(nv, v);
    return make_section(pt, r, u, v, out_plane, arcs) ? 0 : -1;
}

int get_pipe_step_counts(pcurve* seg, double tol, std::vector<double>* counts, std::vector<double>* params,
                         std::vector<int>* flags, int* last)
{
    // End knots are held degree times, not degree + 1 times, so there are np + p - 1 of them: a
    // cubic Bezier over 0 .. 1 has 4 poles and the knots 0, 0, 0, 1, 1, 1.
    const int p = seg->degree, np = seg->npoints, nk = np + p - 1;
    std::vector<double> K((size_t)nk);
    if (pcurve_knot_vector(seg, K.data()) != 0) return -1;
    const bool nurbs = seg->form == 'n';
    const int rational = nurbs && seg->rational > 0;
    double t0 = K.front(), t1 = K.back();
    if (nurbs && seg->trim == 1) t0 = seg->extents[0], t1 = seg->extents[1];
    const double d = 1e-5 * (K.back() - K.front());
    const double eps = std::min(d * tol, 1e-6);
    const double len = t1 - t0;
    std::vector<double> xyz(3 * (size_t)np), w((size_t)np);
    for (int i = 0; i < np; ++i) {
        for (int c = 0; c < 3; ++c) xyz[3 * i + c] = seg->points[i][c];
        w[i] = seg->points[i][3];
    }
    std::vector<double>& c = *counts;
    std::vector<double>& pp = *params;
    std::vector<int>& fl = *flags;
    c.assign(1, 0.0);
    pp.assign(1, t0);
    fl.assign(1, 0);
    int k = 0, q = 0;
    // The first span goes from knot 0 to knot p, past the repeated start knots; after that i and j
    // are neighbours.
    for (int j = p, i = 0; j < np; i = j, ++j) {
        if (!(K[j] > K[i] + d && K[j] - d > t0 && K[i] + d < t1)) continue;
        // 1 for a simple knot, across which counting runs on; 0 at a repeated knot or the end of
        // the curve, which must become a position of its own.
        const int flag = (j + 1 < nk && K[j + 1] - K[j] > d) ? 1 : 0;
        const double alpha = std::max(K[i], t0), beta = std::min(K[j], t1), h = (beta - alpha) / 4.0;
        double s[5];
        for (int l = 0; l < 5; ++l) {
            double out[9];
            if (eval_nurbs_curve_derivs(xyz.data(), np, p, K.data(), rational, w.data(), 3, 2, alpha + l * h, out) != 0)
                return -1;
            const double* d1 = out + 3;
            const double* d2 = out + 6;
            const double dd = dot3(d1, d1);
            // Where the first derivative all but vanishes the bending across it cannot be found,
            // so the whole count fails.
            if (dd < eps) return -1;
            const double f = dot3(d1, d2) / dd;
            const double cp[3] = {d2[0] - f * d1[0], d2[1] - f * d1[1], d2[2] - f * d1[2]};
            const double cn = std::sqrt(dot3(cp, cp));
            // A chord over a parameter step h strays by about cn h^2 / 8, and solving that for the
            // tolerance gives the step. With cn = 8, tol = .01 and len = 1 the step is .1. If one
            // chord over the whole length already keeps within tol, the step is len, which also
            // avoids dividing by a zero cn.
            s[l] = cn * len * len * 0.125 > tol ? std::sqrt(8.0 * tol / cn) : len;
        }
        const int start = k;
        double sigma = 0.0;
        for (int l = 0; l < 4; ++l) {
            // A quarter's count is its length over the mean step of its two ends: with steps of .1
            // and h = .25 each quarter adds 2.5 and the span 10.
            sigma += 2.0 * h / (s[l] + s[l + 1]);
            ++k;
            pp.push_back(pp[k - 1] + h);
            c.push_back(c[start] + sigma);
            fl.push_back(1);
        }
        if (flag == 0 || p < 2) {
            // Counts since the last break q are scaled so that this break falls on a whole number,
            // and so on a position. An excess of up to a hundredth of the span's count is let go:
            // a lone span of 9.3 becomes 10, and one of 10.05 also becomes 10.
            const double lifted = std::ceil(c[k] - .01 * sigma);
            if (c[k] > c[q])
                for (int l = q + 1; l <= k; ++l) c[l] = c[q] + (c[l] - c[q]) * (lifted - c[q]) / (c[k] - c[q]);
            q = k;
            fl[k] = 0;
        }
    }
    *last = k;
    return 0;
}

// Inverts the counts by straight lines between the samples. With counts 0, 2.5, 5 at parameters 0,
// .25, .5, step 3 lies in the second piece: .25 + .5 / 2.5 * .25 = .3. The first and last
// positions are copied, so rounding cannot move them off the ends.
void place_pipe_positions(int last, const double* c, const double* p, int b, double* positions)
{
    positions[0] = p[0];
    positions[b] = p[last];
    int l = 0;
    for (int q = 1; q < b; ++q) {
        while (l + 1 < last && c[l + 1] < q) ++l;
        positions[q] = p[l] + (q - c[l]) / (c[l + 1] - c[l]) * (p[l + 1] - p[l]);
    }
}

int get_pipe_calculation_positions(pcurve* seg, double tol, std::vector<double>* positions)
{
    std::vector<double> c, p;
    std::vector<int> fl;
    int k = 0;
    if (get_pipe_step_counts(seg, tol, &c, &p, &fl, &k) != 0) return -1;
    const double top = std::ceil(c[k] - .01);
    // Tested before the cast to int, and phrased so that a NaN fails too.
    if (!(top < max_pipe_positions)) return -1;
    const int b = (int)top;
    // A cubic needs four points, so fewer than three steps become the positions 0, len / 3, 2 len
    // / 3 and len. They count from 0, as the knots of the Bezier segments do.
    if (b < 3) {
        std::vector<double> K((size_t)seg->npoints + seg->degree - 1);
        pcurve_knot_vector(seg, K.data());
        const double len = K.back() - K.front();
        positions->assign(4, 0.0);
        for (int i = 0; i < 4; ++i) (*positions)[i] = i * len / 3.0;
        return 0;
    }
    positions->assign((size_t)b + 1, 0.0);
    place_pipe_positions(k, c.data(), p.data(), b, positions->data());
    return 0;
}

// Row j holds the basis values at parameter j, so the inverse takes points on the curve to poles.
// The end rows are unit rows because a curve with fully repeated end knots passes through its
// first and last pole.
int make_pipe_interpolation_matrix(int m, const double* params, int degree, const double* knots, double* inverse)
{
    std::vector<double> mat((size_t)m * m, 0.0);
    mat[0] = 1.0;
    mat[(size_t)m * m - 1] = 1.0;
    for (int j = 1; j < m - 1; ++j) {
        double basis[8];
        int first = 0;
        if (eval_bspline_basis(m + degree - 1, degree, knots, params[j], 0, basis, &first) != 0) {
            print_error_msg("Pipe primitive surface matrix inversion failed\n");
            return -1;
        }
        for (int c = 0; c <= degree; ++c) mat[(size_t)j * m + first + c] = basis[c];
    }
    if (invert_square_matrix(mat.data(), m, inverse) == 0) return 0;
    print_error_msg("Pipe primitive surface matrix inversion failed\n");
    print_error_msg("input mat\n");
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) print_error_msg(" %f", mat[(size_t)i * m + j]);
        print_error_msg(" \n");
    }
    print_error_msg("output mat\n");
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) print_error_msg(" %f", inverse[(size_t)i * m + j]);
        print_error_msg(" \n");
    }
    return -1;
}

namespace {

// Surface of one half (h) of a segment from the grid of section poles (7 rows of m points).
psurface* half_tube_surface(int m, const std::vector<double>& inv, const std::vector<double>& grid,
                            const double* weights, const std::vector<double>& uknots, const double* vknots,
                            const double* o, std::vector<double>* rows)
{
    rows->assign(4 * 7 * (size_t)m, 0.0);
    std::vector<double> ctrl(3 * (size_t)m);
    for (int i = 0; i < 7; ++i) {
        // The weights change only from row to row, not along the pipe, so each row of plain poles
        // can be interpolated alone and the surface still meets the arcs at the calculation
        // positions.
        multiply_matrix_n_by_3(m, inv.data(), &grid[3 * (size_t)m * i], ctrl.data());
        for (int j = 0; j < m; ++j) {
            double* pole = &(*rows)[4 * ((size_t)m * i + j)];
            for (int c = 0; c < 3; ++c) pole[c] = ctrl[3 * j + c];
            pole[3] = weights[i];
        }
    }
    return create_psurface(PSURFACE_NURBS, 3, 2, m, 7, rows->data(), 0.0, uknots.data(), vknots, o, 0, 0, 1, 0, 0, 0,
                           0);
}

// A seam: row `row` of the surface's poles as a cubic pcurve with unit weights.
pcurve* seam_curve(int m, const std::vector<double>& rows, int row, const std::vector<double>& uknots, const double* o)
{
    // Rows 0 and 6 hold the ends of the arcs, where the weight is 1, so unit weights give the very
    // border of the surface.
    std::vector<double> pts(4 * (size_t)m);
    for (int j = 0; j < m; ++j) {
        for (int c = 0; c < 3; ++c) pts[4 * j + c] = rows[4 * ((size_t)m * row + j) + c];
        pts[4 * j + 3] = 1.0;
    }
    const double ext[2] = {0.0, uknots.back()};
    return create_pcurve(PCURVE_NURBS, 3, m, pts.data(), uknots.data(), o, 0, ext, 0, 0, 0, 0, 0);
}

int pipe_wall_failure()
{
    print_error_msg("Error in generation of pipe surfaces\n");
    return -1;
}

void first_pole(const pcurve* c, double* out)
{
    for (int k = 0; k < 3; ++k) out[k] = c->origin[k] + c->points[0][k];
}

struct wall_work {
    pcurve* arcs[2] = {nullptr, nullptr};
    plane* last_plane = nullptr;
    ~wall_work()
    {
        free_arcs(arcs);
        if (last_plane) free_flat_record(&last_plane);
    }
};

}  // namespace

// Works in two passes: positions and centre-line points of all segments first, then sections and
// surfaces in order. One frame u, v is carried through the segments, so they must be taken in
// sequence. On failure the records made so far stay in out, and assemble_pipe_array releases them.
int make_pipe_wall_surfaces(const ppipe* rec, double r, int n, pcurve** segs, pipe_wall* out)
{
    const double tol = rec->param3;
    std::vector<std::vector<double>> positions((size_t)n), evals((size_t)n);
    for (int s = 0; s < n; ++s)
        if (get_pipe_calculation_positions(segs[s], tol, &positions[s]) != 0) {
            print_error_msg("Error in evaluating pipe calculation positions\n");
            return -1;
        }
    for (int s = 0; s < n; ++s) {
        evals[s].resize(6 * positions[s].size());
        if (eval_pcurve_nurbs_points_derivs(segs[s], (int)positions[s].size(), positions[s].data(), 0,
                                            evals[s].data()) != 0) {
            print_error_msg("Error in evaluating pipe centre line points\n");
            return -1;
        }
    }
    init_pipe_wall(out, n, GCO_PSURFACE, GCO_PCURVE);
    wall_work work;
    double u[3], v[3];
    if (make_pipe_start_section(evals[0].data(), r, u, v, &out->planes[0], work.arcs) != 0) {
        print_error_msg("Error in calculating pipe starting plane\n");
        return -1;
    }
    for (int h = 0; h < 2; ++h) {
        out->curves[h] = copy_pcurve(&work.arcs[h]);
        if (!out->curves[h]) return pipe_wall_failure();
    }
    first_pole(work.arcs[0], &out->points[0]);
    first_pole(work.arcs[1], &out->points[3]);
    for (int s = 0; s < n; ++s) {
        const int m = (int)positions[s].size();
        const double* ev = evals[s].data();
        const double o[3] = {ev[0], ev[1], ev[2]};
        std::vector<double> tau((size_t)m), uknots;
        for (int j = 0; j < m; ++j) tau[j] = positions[s][j] - positions[s][0];
        uknots.assign(3, 0.0);
        // The second and the last but one parameter get no knot, which leaves 3 + (m - 4) + 3 = m
        // + 2 knots for m cubic poles. With m = 4 there are no inner knots; with m = 6 they are
        // tau[2] and tau[3].
        for (int j = 2; j <= m - 3; ++j) uknots.push_back(tau[j]);
        uknots.insert(uknots.end(), 3, tau[m - 1]);
        // Grid per half: 7 rows (arc poles) of m points relative to o.
        std::vector<double> grid[2] = {std::vector<double>(21 * (size_t)m), std::vector<double>(21 * (size_t)m)};
        for (int j = 0; j < m; ++j) {
            // For j = 0 the start section, or the arcs of the previous segment's last position,
            // are used again, so neighbouring segments share one cross-section.
            if (j > 0) {
                pcurve* next[2] = {nullptr, nullptr};
                plane* pl = nullptr;
                if (make_pipe_next_section(ev + 6 * j, r, u, v, &pl, next) != 0) return pipe_wall_failure();
                free_arcs(work.arcs);
                work.arcs[0] = next[0];
                work.arcs[1] = next[1];
                if (work.last_plane) free_flat_record(&work.last_plane);
                work.last_plane = pl;
            }
            // An arc's poles are relative to its own centre, so they are moved to the segment's
            // origin o before they are interpolated together.
            for (int h = 0; h < 2; ++h)
                for (int i = 0; i < 7; ++i)
                    for (int c = 0; c < 3; ++c)
                        grid[h][3 * ((size_t)m * i + j) + c] =
                            work.arcs[h]->origin[c] + work.arcs[h]->points[i][c] - o[c];
        }
        std::vector<double> inv((size_t)m * m);
        if (make_pipe_interpolation_matrix(m, tau.data(), 3, uknots.data(), inv.data()) != 0) return -1;
        double weights[7];
        for (int i = 0; i < 7; ++i) weights[i] = work.arcs[0]->points[i][3];
        std::vector<double> rows;
        for (int h = 0; h < 2; ++h) {
            psurface* ps = half_tube_surface(m, inv, grid[h], weights, uknots, work.arcs[h]->knots, o, &rows);
            out->surfaces[2 * s + h] = ps;
            if (!ps) return pipe_wall_failure();
            // One pair of seams serves both halves: half B's row 0 is at angle pi and its row 6 at
            // angle 0, the same lines the other way about.
            if (h == 0) {
                out->curves[4 * s + 2] = seam_curve(m, rows, 0, uknots, o);
                out->curves[4 * s + 3] = seam_curve(m, rows, 6, uknots, o);
            }
            // Copied, since the next segment still starts from these arcs.
            out->curves[4 * s + 4 + h] = copy_pcurve(&work.arcs[h]);
        }
        for (int c = 4 * s + 2; c < 4 * s + 6; ++c)
            if (!out->curves[c]) return pipe_wall_failure();
        first_pole(work.arcs[0], &out->points[3 * (2 * s + 2)]);
        first_pole(work.arcs[1], &out->points[3 * (2 * s + 3)]);
    }
    // The end plane: the plane of the very last section (the start plane when there is only
    // one position, which cannot happen: every segment has at least four).
    out->planes[1] = work.last_plane;
    work.last_plane = nullptr;
    return out->planes[1] ? 0 : pipe_wall_failure();
}
