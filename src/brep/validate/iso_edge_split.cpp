// First phase of the iso split of a face: the crossings of every uv curve with the line, the
// stretches running along it, and the cut of each crossing use with its edge, 3-D curve, end
// vertex and the edge's other use; and the entry routines of the split.
#include "brep/validate/iso_face_split.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/iso_split_journal.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_crossings.h"
#include "brep/validate/seam_edge_split.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "geom/eval/inversion/pcurve_projection.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/face_uv_box.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/surface_records.h"
#include "model/topology_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Cuts a trimmed face along a line of constant u (direction 1) or constant v (direction 2).
// split_face_at_iso derives the tolerance and opens a journal, then split_face_edges_at_iso walks
// the uses of every loop, turns each uv curve into Bezier polygons, collects and thins the
// crossing parameters and has the use cut at them. A cut reports back through iso_pieces_added and
// iso_first_piece, which must be read before the next cut. sort_iso_split_face_edges then makes
// the new faces, and a failure in either phase rolls the journal back. A nonzero
// degenerate_split_mode also allows cuts that leave a piece collapsed to a point on the surface.
int degenerate_split_mode = 0;

namespace {

// Split tolerance: 5e-6 of the face's extent in the split coordinate, at most 5e-6.
const double ISO_SPLIT_TOL_FRACTION = 5e-6;
// Projections of split points onto the edge's 3-D curve.
const double ISO_PROJECT_TOL = 1e-9;
// Fraction of a knot range within which a parameter counts as a curve end.
const double ISO_END_FRACTION = 1e-6;
// Tolerance of the degenerate-piece test of the degenerate split (model units; mm / factor).
const double ISO_DEGENERATE_PIECE_TOL = 0.01;
// Stretches of a uv curve shorter than this on the surface count as running along the line.
const double ISO_ALONG_LINE_GAP = 1e-5;

// Of the last split_face_edge_at_iso call: the uses the cut use gained, and where its first
// piece ended up (a seam use cut before it moves it on).
int iso_pieces_added = 0;
int iso_first_piece = 0;

// Prints the message and hands back -1, so a failing step can report and leave in one return
// statement.
int iso_fail(const char* message)
{
    print_error_msg("%s", message);
    return -1;
}

// Poles are stored relative to the curve's origin, so the origin is added to get the real
// coordinate; k is 0 for u and 1 for v. Code that writes a pole has to subtract it again.
double iso_pole(const pcurve* c, int i, int k) { return c->points[i][k] + c->origin[k]; }

// -1 below the value, +1 at or above it.
int iso_side_of(double x, double value) { return x < value ? -1 : 1; }

// Strict test: with the line at 2, the values 1 and 3 are opposite, but 2 and 3 are not, since the
// product is 0. A pole lying exactly on the line therefore needs the touch handling of the
// crossing search.
bool iso_opposite(double a, double b, double value) { return (a - value) * (b - value) < 0; }

// The uses of a loop lie at consecutive positions and wrap around at its ends. A loop starting at
// 4 with three uses gives use 4 the neighbours 6 and 5; in a loop of one use both neighbours are
// the use itself.
void iso_loop_neighbours(const face* f, int domain, int use, int* prev, int* next)
{
    const int first = face_loop_first_use(f, domain), n = f->nedges[domain];
    *prev = use == first ? first + n - 1 : use - 1;
    *next = use == first + n - 1 ? first : use + 1;
}

// Point (u, v) and derivative of a uv curve at parameter t; 0 or -1.
int iso_uv_point(pcurve* c, double t, double* out6)
{
    int hint = 0;
    return eval_pcurve_derivs_at_params(c, 1, &t, 0, &hint, 0, out6);
}

// The parameters where the Bezier polygons of a uv curve cross the line (steps of the
// crossing search over the spans; the polygon coordinates may be snapped onto the line).
void iso_crossing_search(double* poles, const double* knots, int n, int p, int k, double value, double tol,
                         int direction, std::vector<double>* found)
{
    std::vector<double>& L = *found;
    // Neighbouring spans share their joint pole: for degree 3, pole 3 of span 0 and pole 0 of span
    // 1 are the same entry. Snapping a pole at a join therefore changes both spans.
    auto x = [&](int s, int j) -> double& { return poles[3 * (s * p + j) + k]; };
    auto add = [&](double t) {
        // Compares with the last value only. That is enough to drop a join that is found at the
        // end of one span and again at the start of the next with nothing in between.
        if (L.empty() || std::fabs(L.back() - t) > 1e-8) L.push_back(t);
    };
    const double first = x(0, 0);
    // Side 0 means that the curve starts on the line. No later side equals -0, so leaving the line
    // after such a start is not taken for a crossing by the touch test below.
    int side = std::fabs(first - value) < tol ? 0 : (first < value ? -1 : 1);
    bool pending = false;
    double touch = 0;
    for (int s = 0; s < n; ++s) {
        const double tk = knots[s], tk1 = knots[s + 1];
        const size_t before = L.size();
        if (!pending)
            for (int j = 0; j <= p; ++j)
                if (std::fabs(x(s, j) - value) < tol) {
                    pending = true;
                    // The touch parameter is only an estimate from the pole's place in the
                    // polygon: pole 1 of a cubic span from 2 to 4 gives about 2.667.
                    touch = tk + (tk1 - tk) * j / p;
                    break;
                }
        if (s > 0 && p >= 1 && std::fabs(x(s, 0) - value) < tol) {
            const double before_pole = x(s - 1, p - 1);
            // The join pole lies on the line, so the poles on either side of it decide: opposite
            // sides mean that the curve passes through at the knot, the same side means that it
            // only touches.
            bool through = iso_opposite(x(s, 1), before_pole, value);
            // The nearest pole may itself lie on the line and make the product 0, so for degree 3
            // and up a pole farther along is tried too.
            if (!through && p >= 3) through = iso_opposite(x(s, 3), before_pole, value);
            if (through) {
                add(tk);
                // Snapped exactly onto the line, so the span search below works with the same end
                // value that decided the join.
                x(s, 0) = value;
            }
        }
        if (s < n - 1 && p >= 1 && std::fabs(x(s, p) - value) < tol) {
            const double next_pole = x(s + 1, 1);
            bool through = iso_opposite(next_pole, x(s, p - 1), value);
            if (!through && p >= 3) through = iso_opposite(next_pole, x(s, p - 3), value);
            if (through) {
                add(tk1);
                x(s, p) = value;
                pending = false;
                // The crossing at the join is settled here, so the remembered side becomes that of
                // the next span and the pending touch is dropped.
                side = next_pole > value ? 1 : -1;
            }
        }
        double ts[64];
        int nt = 0;
        double* span = poles + 3 * s * p;
        find_coordinate_crossings(span, p, value, tol, direction, &nt, ts, 64);
        const double xf = x(s, 0), xl = x(s, p);
        // A span with its ends on opposite sides must cross. When the tolerance is coarse against
        // the span, the search is repeated with 5% of the span's extent: ends 0 and 4e-6 around a
        // line at 2e-6 turn a tolerance of 5e-6 into 2e-7.
        if (nt == 0 && iso_opposite(xf, xl, value) && tol > 0.05 * std::fabs(xl - xf))
            find_coordinate_crossings(span, p, value, 0.05 * std::fabs(xl - xf), direction, &nt, ts, 64);
        // The search answers within the span from 0 to 1, and this maps the answer to the curve's
        // knots: 0.25 in a span from 2 to 4 becomes 2.5.
        for (int i = 0; i < nt; ++i) L.push_back(tk + (tk1 - tk) * ts[i]);
        const bool added = L.size() != before;
        const double last = x(s, p);
        // An earlier pole touched the line, no crossing was found in this span, and the span ends
        // clearly on the other side: the curve went through at the touch, so its estimated
        // parameter is taken.
        if (!added && pending && std::fabs(last - value) > tol && iso_side_of(last, value) == -side) {
            L.push_back(touch);
            pending = false;
            side = iso_side_of(last, value);
        }
        // A span ending on the line leaves the question open for the next one. Otherwise the side
        // is updated, except within 1e-5 of the tolerance around the line, where the old side is
        // kept.
        if (std::fabs(last - value) < tol && !added) {
            if (!pending) {
                pending = true;
                touch = tk1;
            }
        } else if (last < value - 1e-5 * tol) {
            pending = false;
            side = -1;
        } else if (last > value + 1e-5 * tol) {
            pending = false;
            side = 1;
        }
    }
    // The passes below are fallbacks; they run only when the span scan found nothing.
    if (!L.empty()) return;
    const double x_first = x(0, 0), x_last = x(n - 1, p);
    // Both ends are clear of the line and on opposite sides, so a crossing must exist; the joins
    // lying within a tenth of the tolerance are accepted for it.
    if (n > 1 && iso_opposite(x_first, x_last, value) && std::fabs(x_first - value) > tol &&
        std::fabs(x_last - value) > tol) {
        for (int s = 1; s < n; ++s)
            if (std::fabs(x(s, 0) - value) < 0.1 * tol) L.push_back(knots[s]);
        if (!L.empty()) return;
    }
    // A curve touching the line at span joins: the scan arms a join on the line and adds it
    // when a later pole lies on the other side.
    int start_span = 0;
    bool armed = false;
    double armed_t = 0;
    if (std::fabs(x_first - value) < 0.1 * tol) {
        side = 0;
        // For a curve starting on the line, the first pole that is not exactly on it gives the
        // starting side.
        for (int s = 0; s < n && side == 0; ++s)
            for (int j = 0; j <= p && side == 0; ++j)
                if (x(s, j) != value) {
                    side = iso_side_of(x(s, j), value);
                    start_span = s + 1;
                }
        // Every pole equals the value: the whole curve runs on the line and has no crossing.
        if (side == 0) return;
        armed = true;
        armed_t = knots[0];
    } else {
        side = iso_side_of(x_first, value);
        for (int s = 1; s < n && !armed; ++s)
            if (std::fabs(x(s, 0) - value) < 0.1 * tol) {
                armed = true;
                armed_t = knots[s];
                start_span = s;
            }
        if (!armed) return;
    }
    for (int s = start_span; s < n; ++s) {
        for (int j = 0; j <= p; ++j) {
            const int ps = iso_side_of(x(s, j), value);
            // Only a pole on the far side confirms the armed join. The side then flips, so the
            // next join on the line needs a change back to be accepted. A pole exactly on the line
            // counts as above it.
            if (ps == -side && armed) {
                L.push_back(armed_t);
                armed = false;
                side = ps;
            }
        }
        if (std::fabs(x(s, 0) - value) < 0.1 * tol && !armed) {
            armed = true;
            armed_t = knots[s];
        }
    }
}

// The face across the edge of a use: its gco_id, the use's position there and its loop (for a
// seam edge the other use in this face, passing over the use and, once it is cut, its second
// piece). 0, or -1 when the other use is not there.
int iso_other_use(gco_data* entries, int face_id, int use, bool cut, int edge_id, int* other_face, int* other_pos,
                  int* other_domain)
{
    // With a single face on the edge the answer depends on the stored face ids alone, so the
    // caller asks for the other use before the cut only when nface is 2.
    const edge* e = (const edge*)entries[edge_id].data;
    *other_face = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
    if (e->faceid[0] == face_id && e->faceid[1] == face_id) *other_face = face_id;
    *other_pos = -1;
    const face* g = face_of_entry(entries, *other_face);
    if (!g) return -1;
    int first = 0;
    // The uses of all loops share one array, so first moves on by the size of each loop passed;
    // the search stops at the first match.
    for (int d = 0; d < g->ndom && *other_pos < 0; first += g->nedges[d], ++d)
        for (int i = first; i < first + g->nedges[d]; ++i)
            if (g->edgeptr[i] == edge_id && !(*other_face == face_id && (i == use || (cut && i == use + 1)))) {
                *other_pos = i;
                *other_domain = d;
                break;
            }
    return *other_pos >= 0 ? 0 : -1;
}

// Improves a split point on a psurface: a step along the line's direction on the surface
// toward the 3-D curve (the foot of the first projection).
void iso_improve_point(gco_data* entries, int surface_id, int curve_id, int direction, double* uv, double* point,
                       double* curve_t, double distance, const double* foot)
{
    // The cast relies on the caller, which calls this only when the surface entry is of type
    // GCO_PSURFACE.
    const psurface* s = (const psurface*)entries[surface_id].data;
    double d[9];
    if (eval_nsurface_point_derivs(s, 1, uv, d) != 0) return;
    const double* su = d + 3;
    const double* sv = d + 6;
    double n[3];
    // Without a usable normal no step can be computed; the point becomes the foot on the 3-D
    // curve, while uv and the curve parameter stay as they were.
    if (unit_cross_product(su, sv, n, 1e-7) != 0) {
        for (int k = 0; k < 3; ++k) point[k] = foot[k];
        return;
    }
    // On a line of constant u the free movement is along v, and the other way round, so the
    // derivative of the free coordinate is the step direction.
    const double* T = direction == 1 ? sv : su;
    double g[3];
    for (int k = 0; k < 3; ++k) g[k] = foot[k] - point[k];
    const double ng = n[0] * g[0] + n[1] * g[1] + n[2] * g[2];
    double tg = 0, tt = 0;
    for (int k = 0; k < 3; ++k) {
        // The gap to the foot loses its part along the normal and is then projected onto T. With T
        // = (2, 0, 0) and a tangential gap of 0.01 along x, tg is 0.02, tt is 4 and the parameter
        // step is 0.005.
        tg += T[k] * (g[k] - n[k] * ng);
        tt += T[k] * T[k];
    }
    // Gives up when the derivative nearly vanishes or when the step would exceed 10 in the
    // parameter, where a linear step means little.
    if (std::fabs(tt) < 1e-11 || std::fabs(tt) < 0.1 * std::fabs(tg)) return;
    const double delta = tg / tt;
    double moved[3], foot2[3], t2 = 0, dist2 = 0;
    for (int k = 0; k < 3; ++k) moved[k] = point[k] + delta * T[k];
    if (project_point_to_gco_curve(entries, curve_id, moved, ISO_PROJECT_TOL, foot2, &t2, &dist2) != 0) return;
    // The step is kept only when it brings the point closer to the 3-D curve. Just the free
    // coordinate changes, so the point stays on the split line.
    if (dist2 < distance) {
        for (int k = 0; k < 3; ++k) point[k] = moved[k];
        *curve_t = extents_parameter(entries, curve_id, t2);
        uv[direction == 1 ? 1 : 0] += delta;
    }
}

}  // namespace

// Samples the range at its ends and quarter points and compares the surface points with the first
// one: 1 when all lie within tol of it, 0 as soon as one does not, -1 when an evaluation fails. A
// curve can be long in uv and still degenerate, for instance along a pole of a sphere.
int check_degenerate_uv_curve_range(gco_data* entries, int surface_id, pcurve* uv, double t0, double t1, double tol)
{
    double uvp[10];
    for (int i = 0; i < 5; ++i) {
        double q[6];
        if (iso_uv_point(uv, t0 + (t1 - t0) * i / 4, q) != 0) return -1;
        uvp[2 * i] = q[0];
        uvp[2 * i + 1] = q[1];
    }
    double p[15];
    if (eval_gco_surface_points(entries, surface_id, 5, uvp, p) != 0) return -1;
    for (int i = 1; i < 5; ++i) {
        const double dx = p[3 * i] - p[0], dy = p[3 * i + 1] - p[1], dz = p[3 * i + 2] - p[2];
        if (dx * dx + dy * dy + dz * dz > tol * tol) return 0;
    }
    return 1;
}

int check_degenerate_uv_curve(gco_data* entries, int surface_id, pcurve* uv, double tol)
{
    double s0, s1;
    get_pcurve_extents(uv, &s0, &s1);
    return check_degenerate_uv_curve_range(entries, surface_id, uv, s0, s1, tol);
}

int snap_face_uv_curves_to_iso(face* f, int first, int n_added, int direction, double value, double tol)
{
    const int k = direction - 1;
    // The upper bound is inclusive because n_added cuts leave n_added + 1 pieces.
    for (int i = first; i <= first + n_added && i < face_use_count(f); ++i) {
        pcurve* c = f->curvelist[i];
        if (!c) continue;
        double lo = 0, hi = 0;
        for (int j = 0; j < c->npoints; ++j) {
            const double d = iso_pole(c, j, k) - value;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        // The larger deviation decides on which side the piece belongs. Both extremes start at 0,
        // so a piece wholly on one side compares against 0; a tie counts as above.
        const bool below = hi < std::fabs(lo);
        for (int j = 0; j < c->npoints; ++j) {
            const double x = iso_pole(c, j, k);
            // A pole straying too far over the line is pulled back to 0.9 of the tolerance, not
            // onto the line: with the line at 1 and a tolerance of 5e-6, 1.00002 becomes
            // 1.0000045.
            if (below && x > value + tol) c->points[j][k] = value + 0.9 * tol - c->origin[k];
            if (!below && x < value - tol) c->points[j][k] = value - 0.9 * tol - c->origin[k];
        }
        // Dropped after the poles may have moved, so that nothing kept there for the old poles is
        // used again.
        free_pcurve_aux(&c->aux);
    }
    return 0;
}

// Decides whether a use may be cut at t: 1 for a real split point, 0 when the point falls on an
// end of the use, -1 on failure. An answer of 0 is not passive: the uv curves of the use and its
// neighbour are changed to meet exactly at uv. A negative curve_id means a use without a 3-D
// curve, judged in uv alone.
int check_edge_split_param(gco_data* entries, int face_id, int domain, int use, double t, int curve_id,
                           double curve_t, double distance, const double* uv)
{
    face* f = face_of_entry(entries, face_id);
    if (!f || !f->curvelist[use]) return -1;
    pcurve* c = f->curvelist[use];
    const bool forward = f->direction[use] >= 0;
    int answer = 1;
    bool near = false;
    bool near_start = false;   // the remembered 3-D extent: its start (else its end)
    double e0 = 0, e1 = 0;
    if (curve_id >= 0) {
        if (get_gco_curve_extents(entries, curve_id, &e0, &e1) != 0) return -1;
        if (curve_t < e0 - ISO_END_FRACTION * std::fabs(e1 - e0) || curve_t > e1 + ISO_END_FRACTION * std::fabs(e1 - e0))
            return -1;
        if (entries[curve_id].header && entries[curve_id].header->type == GCO_PCURVE) {
            const pcurve* pc = (const pcurve*)entries[curve_id].data;
            // The last knot has index npoints + degree - 2, which is 5 for a cubic with four
            // poles. The margin comes from the full knot range, even when the extents are trimmed
            // to less.
            const double cc = pc->knots ? ISO_END_FRACTION * (pc->knots[pc->npoints + pc->degree - 2] - pc->knots[0])
                                        : ISO_END_FRACTION * (e1 - e0);
            // Two bands around each end: within one margin the point is the end itself, within a
            // hundred margins it is only suspect and the distance test below decides.
            if (std::fabs(curve_t - e0) <= cc || std::fabs(curve_t - e1) <= cc) answer = 0;
            else if (std::fabs(curve_t - e0) <= 100 * cc || std::fabs(curve_t - e1) <= 100 * cc) {
                near = true;
                near_start = std::fabs(curve_t - e0) <= 100 * cc;
            }
        }
    }
    double s0, s1;
    get_pcurve_extents(c, &s0, &s1);
    const double cu = c->knots ? ISO_END_FRACTION * (c->knots[c->npoints + c->degree - 2] - c->knots[0])
                               : ISO_END_FRACTION * (s1 - s0);
    if (answer == 1) {
        // The same two bands on the uv curve. The outer one needs a 3-D curve, because the
        // distance test is made there.
        if (std::fabs(t - s0) <= cu || std::fabs(t - s1) <= cu) answer = 0;
        else if (curve_id >= 0 && (std::fabs(t - s0) <= 100 * cu || std::fabs(t - s1) <= 100 * cu)) {
            near = true;
            const bool at_s0 = std::fabs(t - s0) <= 100 * cu;
            // Translates the uv end to the 3-D one: a use running forward starts where the edge
            // curve starts, a reversed use starts at its end.
            near_start = (forward && at_s0) || (!forward && !at_s0);
        }
    }
    if (answer == 1 && near) {
        double a[3], b[3];
        const double at = near_start ? e0 : e1;
        if (eval_gco_curve(entries, curve_id, 1, &at, 0, a) != 0 || eval_gco_curve(entries, curve_id, 1, &curve_t, 0, b) != 0)
            return -1;
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        // The piece must be clearly longer than the misfit between surface and 3-D curve. For a
        // distance of 0.001, a split point 0.003 from the end is cut and one 0.002 away becomes
        // the corner.
        answer = d >= 2.2 * distance ? 1 : 0;
    }
    // In this mode a cut refused for being at an end is still allowed when the short piece
    // collapses to a point on the surface; a failed test leaves the refusal in place.
    if (answer == 0 && degenerate_split_mode) {
        // The 0.01 mm limit is converted to model units, about 0.00039 for a factor of 25.4; a
        // factor of 1e-4 or less is not divided by.
        const double tol = units_factor > 1e-4 ? ISO_DEGENERATE_PIECE_TOL / units_factor : ISO_DEGENERATE_PIECE_TOL;
        const bool nearer_end = curve_id >= 0 ? std::fabs(curve_t - e1) < std::fabs(curve_t - e0) : std::fabs(t - s1) < std::fabs(t - s0);
        // The nearer end was measured on the 3-D curve or on the uv curve; for a reversed use the
        // result is turned round to find the short piece in uv.
        const bool to_s1 = forward ? nearer_end : !nearer_end;
        const int r = to_s1 ? check_degenerate_uv_curve_range(entries, f->surfid, c, t, s1, tol)
                            : check_degenerate_uv_curve_range(entries, f->surfid, c, s0, t, tol);
        if (r == 1) answer = 1;
    }
    if (answer == 1) return 1;
    // Not a split point: the uv point becomes the exact corner of the use and its neighbour.
    int prev = 0, next = 0;
    iso_loop_neighbours(f, domain, use, &prev, &next);
    const bool at_start = std::fabs(t - s0) < std::fabs(t - s1);
    const double point[3] = {uv[0], uv[1], 0};
    // A point farther than the margin from the end needs the surplus removed first: extents 0 to 1
    // with t = 0.00005 become 0.00005 to 1. Moving only the end point would bend the curve back on
    // itself.
    if (std::fabs(t - (at_start ? s0 : s1)) > cu) {
        c->trim = 1;
        c->extents[0] = at_start ? t : s0;
        c->extents[1] = at_start ? s1 : t;
        if (apply_pcurve_trim_extents(&f->curvelist[use]) != 0) return -1;
        // The trim is given the address of the slot and may put another curve there, so the
        // pointer is read again.
        c = f->curvelist[use];
    }
    set_curve_end_point(c, at_start ? 0 : 1, point);
    // The start of this use is the end of the previous one, and its end is the start of the next,
    // hence the crossed choice of ends from here on.
    pcurve* nb = f->curvelist[at_start ? prev : next];
    if (nb && nb != c) {
        double n0, n1;
        get_pcurve_extents(nb, &n0, &n1);
        const double cn = nb->knots ? ISO_END_FRACTION * (nb->knots[nb->npoints + nb->degree - 2] - nb->knots[0])
                                    : ISO_END_FRACTION * (n1 - n0);
        double foot[3], param = 0, dist = 0;
        const double end_param = at_start ? n1 : n0, other_param = at_start ? n0 : n1;
        // The neighbour is shortened only if the point lies inside it and the lost part is under a
        // tenth of the rest. On 0 to 1, a foot at 0.95 trims it (0.05 against 0.095), one at 0.9
        // does not, and just the end point moves.
        if (project_point_to_pcurve(nb, point, 0.01 * cn, foot, &param, &dist) == 0 &&
            std::fabs(param - end_param) > cn && std::fabs(param - end_param) < 0.1 * std::fabs(param - other_param)) {
            nb->trim = 1;
            nb->extents[0] = at_start ? n0 : param;
            nb->extents[1] = at_start ? param : n1;
            if (apply_pcurve_trim_extents(&f->curvelist[at_start ? prev : next]) != 0) return -1;
            nb = f->curvelist[at_start ? prev : next];
        }
        set_curve_end_point(nb, at_start ? 1 : 0, point);
    }
    return 0;
}

// Thins the crossing parameters of one use where its uv curve runs along the line rather than
// across it. The first parameter stays; each later one stays if the curve really leaves the line
// since the last one kept, or if the side rule for stretches asks for it. The array and count are
// rewritten in place. Fewer than two parameters, or a use without an edge, are left unchanged.
int find_face_edge_iso_crossing(gco_data* entries, int face_id, int use, int direction, double value, double tol4,
                                int* count, double* params)
{
    face* f = face_of_entry(entries, face_id);
    if (*count < 2 || !f || f->edgeptr[use] <= 0) return 0;
    pcurve* c = f->curvelist[use];
    const int edge_id = f->edgeptr[use], k = direction - 1;
    const int curve_id = ((const edge*)entries[edge_id].data)->curvid;
    // Yields the uv point, the surface point and, as the result needed here, how far the edge's
    // 3-D curve lies from the surface at t.
    auto point_at = [&](double t, double* uv6, double* sp, double tol, double* dist) -> int {
        if (iso_uv_point(c, t, uv6) != 0) return -1;
        const double uv[2] = {uv6[0], uv6[1]};
        if (eval_gco_surface_points(entries, f->surfid, 1, uv, sp) != 0) return -1;
        double foot[3], param;
        return project_point_to_gco_curve(entries, curve_id, sp, tol, foot, &param, dist);
    };
    double uv6[6], sp[3], dist_prev = 0;
    if (point_at(params[0], uv6, sp, 1e-6, &dist_prev) != 0) return -1;
    double start_uv[6];
    double s0, s1;
    get_pcurve_extents(c, &s0, &s1);
    if (iso_uv_point(c, s0, start_uv) != 0) return -1;
    // Side of the line on which the use starts, 0 when that start is within tol4 of it.
    const int h = start_uv[k] < value - tol4 ? -1 : (start_uv[k] > value + tol4 ? 1 : 0);
    std::vector<double> kept(params, params + *count);
    std::vector<double> out{kept[0]};
    for (size_t i = 1; i < kept.size(); ++i) {
        // The stretch begins at the last parameter kept, not at the last one examined, so dropped
        // parameters merge into one longer stretch.
        const double a = out.back(), b = kept[i];
        double dist_b = 0;
        if (point_at(b, uv6, sp, 1e-6, &dist_b) != 0) return -1;
        // The quarter points need no finer projection than 5% of the two end misfits: 0.0004 and
        // 0.0006 give 0.00005, never below 1e-6.
        const double step_tol = std::max(1e-6, 0.05 * (dist_b + dist_prev));
        const double w = (b - a) / 4;
        bool stays = false;
        double quarter_uv[3][2];
        for (int q = 1; q <= 3 && !stays; ++q) {
            double qp[6];
            if (iso_uv_point(c, a + q * w, qp) != 0) return -1;
            quarter_uv[q - 1][0] = qp[0];
            quarter_uv[q - 1][1] = qp[1];
            double line_uv[2] = {qp[0], qp[1]};
            // The same point moved onto the split line; its distance from the original on the
            // surface is the gap tested below.
            line_uv[k] = value;
            const double cuv[2] = {qp[0], qp[1]};
            double cp[3], lp[3], foot[3], param, dq = 0;
            if (eval_gco_surface_points(entries, f->surfid, 1, cuv, cp) != 0 ||
                eval_gco_surface_points(entries, f->surfid, 1, line_uv, lp) != 0)
                return -1;
            if (project_point_to_gco_curve(entries, curve_id, cp, step_tol, foot, &param, &dq) != 0) return -1;
            const double gap = std::sqrt((cp[0] - lp[0]) * (cp[0] - lp[0]) + (cp[1] - lp[1]) * (cp[1] - lp[1]) +
                                         (cp[2] - lp[2]) * (cp[2] - lp[2]));
            // One sample is enough to show that the curve leaves the line, but its gap must exceed
            // the misfit to the 3-D curve, the fixed limit and, in uv, the tolerance; otherwise
            // the departure could be noise.
            if (gap > dq && gap > ISO_ALONG_LINE_GAP && std::fabs(qp[k] - value) > tol4) stays = true;
        }
        // For a stretch along the line, the far end is kept only if the use started to the right
        // of the stretch's direction of travel in uv. Going up a line of constant u, the right is
        // larger u (h = 1); going right along constant v, it is smaller v (h = -1), hence the
        // swapped signs. A start on the line drops the far end.
        if (!stays && h != 0) {
            if (direction == 1) {
                const bool up = quarter_uv[2][1] > quarter_uv[0][1];
                stays = (up && h == 1) || (!up && h == -1);
            } else {
                const bool right = quarter_uv[2][0] > quarter_uv[0][0];
                stays = (right && h == -1) || (!right && h == 1);
            }
        }
        if (stays) out.push_back(b);
        dist_prev = dist_b;
    }
    for (size_t i = 0; i < out.size(); ++i) params[i] = out[i];
    *count = (int)out.size();
    return 0;
}

// Cuts one use at the given parameters, together with its edge, 3-D curve and the edge's other
// use. It works from the last parameter to the first, so what remains to be cut is on the first
// piece, which stays at position use. The parameters must be ascending, and the caller must have
// set up the active journal, since every entry is saved there before it changes.
int split_face_edge_at_iso(gco_block* block, int face_id, int count, const double* params_in, int domain,
                           int first_use, int direction, double value)
{
    int use = first_use;
    // Reset before the first return, so the caller cannot read the numbers of an earlier use.
    iso_pieces_added = 0;
    iso_first_piece = use;
    iso_split_journal* j = active_iso_journal;
    gco_data* entries = block->items;
    face* f = face_of_entry(entries, face_id);
    if (!f || !f->curvelist[use] || count <= 0) return -1;
    if (iso_journal_save(j, face_id) != 0) return -1;
    const int k = direction - 1, line = 1 - k;
    std::vector<double> params(params_in, params_in + count);
    const pcurve* c0 = f->curvelist[use];
    // The last parameter is applied to the curve as it stands; the earlier ones meet a piece left
    // by a cut and are shifted by the first knot. With knots from 2, the parameters 2.5 and 3
    // become 0.5 and 3.
    if (c0->knots && std::fabs(c0->knots[0]) > 1e-6 && count >= 2)
        for (int i = 0; i + 1 < count; ++i) params[i] -= c0->knots[0];
    const int edge_id = f->edgeptr[use];
    const bool forward = f->direction[use] >= 0;
    int other_face = -1, other_pos = -1, other_domain = -1;
    if (edge_id > 0) {
        const edge* e = (const edge*)entries[edge_id].data;
        if (!e) return -1;
        if (iso_journal_save(j, edge_id) != 0 || iso_journal_save(j, e->curvid) != 0 ||
            iso_journal_save(j, e->vertid[1]) != 0)
            return -1;
        // The other use must be there before anything is cut.
        if (e->nface == 2) {
            if (iso_other_use(entries, face_id, use, false, edge_id, &other_face, &other_pos, &other_domain) != 0)
                return iso_fail("Failure in splitting of seam edge next edge\n");
            if (iso_journal_save(j, other_face) != 0) return -1;
        }
    }
    for (int pi = count - 1; pi >= 0; --pi) {
        // Each cut of an edge takes up to three entries from block->count on: the new edge, then
        // its vertex, then the second half of the 3-D curve. The entry and face pointers are read
        // again because reserving may move the array.
        if (iso_journal_reserve(j, 3) != 0) return -1;
        entries = block->items;
        f = face_of_entry(entries, face_id);
        pcurve* c = f->curvelist[use];
        const double t = params[pi];
        double q[6];
        if (iso_uv_point(c, t, q) != 0) return iso_fail("Error in evaluation of edge curve split point\n");
        double uv[2] = {q[0], q[1]};
        const double d_split = q[3 + k], d_line = q[3 + line];
        // The parameter is approximate, so the point is slid along the tangent onto the line:
        // (0.999, 0.5) with derivative (2, 1) and the line at u = 1 becomes (1, 0.5005). A curve
        // almost parallel to the line would slide too far and keeps its other coordinate.
        if (std::fabs(d_split) * 100 > std::fabs(d_line) && d_split != 0.0)
            uv[line] += (value - uv[k]) * d_line / d_split;
        uv[k] = value;
        const int cur_edge = f->edgeptr[use];
        int curve_id = -1;
        double curve_t = 0, distance = 0, point[3] = {0, 0, 0};
        if (cur_edge > 0) {
            curve_id = ((const edge*)entries[cur_edge].data)->curvid;
            if (eval_gco_surface_points(entries, f->surfid, 1, uv, point) != 0)
                return iso_fail("Error in evaluation of edge curve surface point\n");
            double foot[3];
            if (project_point_to_gco_curve(entries, curve_id, point, ISO_PROJECT_TOL, foot, &curve_t, &distance) != 0)
                return iso_fail("Error in evaluation of geometry curve split point\n");
            curve_t = extents_parameter(entries, curve_id, curve_t);
            if (distance > ISO_PROJECT_TOL && entries[f->surfid].header && entries[f->surfid].header->type == GCO_PSURFACE)
                iso_improve_point(entries, f->surfid, curve_id, direction, uv, point, &curve_t, distance, foot);
        }
        const int check = check_edge_split_param(entries, face_id, domain, use, t, curve_id, curve_t, distance, uv);
        if (check < 0) return iso_fail("Failure in edge split parameter check\n");
        // The point has become a corner of the loop, so nothing is inserted and the reserved
        // entries stay available for the next parameter.
        if (check == 0) continue;
        const int new_edge = block->count;
        // A use without an edge passes its own value on, so both pieces remain without one.
        if (split_face_edge_pcurve(entries, face_id, domain, use, t, cur_edge > 0 ? new_edge : cur_edge) != 0)
            return iso_fail("Failure in splitting of face edge\n");
        f = face_of_entry(entries, face_id);
        const double uvp[3] = {uv[0], uv[1], 0};
        // Both pieces get the identical uv point, which keeps the loop closed and puts the joint
        // exactly on the line.
        set_curve_end_point(f->curvelist[use], 1, uvp);
        set_curve_end_point(f->curvelist[use + 1], 0, uvp);
        if (cur_edge <= 0) {
            ++iso_pieces_added;
            continue;
        }
        // The cut may lie at an end of the 3-D curve while still dividing the uv curve. The 3-D
        // curve is then left whole, and no edge, vertex or curve entry is used up.
        if (degenerate_split_mode) {
            double c0s, c0e;
            get_gco_curve_extents(entries, curve_id, &c0s, &c0e);
            const double span = std::fabs(c0e - c0s);
            const bool at_start = std::fabs(curve_t - c0s) <= ISO_END_FRACTION * span;
            const bool at_end = std::fabs(curve_t - c0e) <= ISO_END_FRACTION * span;
            if (at_start || at_end) {
                // The piece toward that end of the 3-D curve.
                const int piece = at_start ? (forward ? use : use + 1) : (forward ? use + 1 : use);
                const int r = check_degenerate_uv_curve(entries, f->surfid, f->curvelist[piece], ISO_DEGENERATE_PIECE_TOL);
                if (r == 1) {
                    // The degenerate piece becomes a degenerate use; the other keeps the edge.
                    f->edgeptr[piece] = 0;
                    f->edgeptr[piece == use ? use + 1 : use] = cur_edge;
                }
                if (r != 0) {
                    // When the test itself fails, both pieces go back to the old edge; the new id
                    // must not remain in the face, because no entry is made for it.
                    if (r < 0) f->edgeptr[use + 1] = f->edgeptr[use] = cur_edge;
                    ++iso_pieces_added;
                    continue;
                }
            }
        }
        if (split_edge_curve_at_param(entries, curve_id, new_edge + 2, curve_t) != 0)
            return iso_fail("Failure in splitting of edge geometry curve\n");
        if (entries[curve_id].header->type == GCO_PCURVE) {
            pcurve* a = (pcurve*)entries[curve_id].data;
            pcurve* b = (pcurve*)entries[new_edge + 2].data;
            // Halves of a closed curve are open, so the flag is cleared on both.
            a->closed = 0;
            b->closed = 0;
            // The halves may have different origins, so the common point is made relative to each
            // one before it replaces the last pole of the first and the first pole of the second.
            const double p3[3] = {point[0] - a->origin[0], point[1] - a->origin[1], point[2] - a->origin[2]};
            const double p3b[3] = {point[0] - b->origin[0], point[1] - b->origin[1], point[2] - b->origin[2]};
            for (int m = 0; m < 3; ++m) {
                a->points[a->npoints - 1][m] = p3[m];
                b->points[0][m] = p3b[m];
            }
            free_pcurve_aux(&a->aux);
            free_pcurve_aux(&b->aux);
        }
        if (other_face >= 0) {
            // The other use: found again (positions move as uses are inserted).
            int pos = -1, odom = -1, oface = -1;
            if (iso_other_use(entries, face_id, use, true, cur_edge, &oface, &pos, &odom) != 0)
                return iso_fail("Failure in splitting of seam edge next edge\n");
            face* g = face_of_entry(entries, oface);
            double sigma = 0;
            // The other use has its own uv curve, so the cut point is located on it through the
            // 3-D point; t is valid only for this use.
            if (g->curvelist[pos] && sample_face_edge_curve_points(entries, g->surfid, g->curvelist[pos], point, &sigma) != 0)
                return iso_fail("Failure in splitting of seam edge next edge\n");
            // A use without a uv curve has nothing to cut and only gains a slot for the new edge.
            const int r = g->curvelist[pos] ? split_face_edge_pcurve(entries, oface, odom, pos, sigma, new_edge)
                                            : insert_face_edge_slot(g, odom, pos, new_edge);
            if (r != 0) return iso_fail("Failure in splitting of seam edge face\n");
            if (check_closed_surface_for_edge_split(entries, oface, pos) != 0) return -1;
            // A seam use before this one moves this use on by the use it gained.
            if (oface == face_id && pos < use) ++use;
            iso_first_piece = use;
        }
        if (create_split_edge_and_vertex(entries, cur_edge, new_edge + 2, point, new_edge, new_edge + 1) != 0)
            return iso_fail("Failure in splitting of face edge\n");
        // The count moves only when edge, vertex and curve are all in place, so new_edge is right
        // again for the next cut.
        block->count += 3;
        ++iso_pieces_added;
    }
    return 0;
}

// Walks the uses of every loop and cuts those crossing the line. The loop bound is read from the
// face again after each cut, since cuts lengthen the loop. Uses without a uv curve are passed
// over, and the first failure ends the walk with -1, leaving the undoing to the caller's journal.
int split_face_edges_at_iso(gco_block* block, int face_id, int direction, double value, double tol)
{
    const int k = direction - 1;
    face* f = face_of_entry(block->items, face_id);
    if (!f) return -1;
    if (iso_journal_save(active_iso_journal, face_id) != 0) return -1;
    for (int d = 0; d < f->ndom; ++d) {
        for (int r = 0; r < f->nedges[d]; ++r) {
            f = face_of_entry(block->items, face_id);
            const int use = face_loop_first_use(f, d) + r;
            pcurve* c = f->curvelist[use];
            if (!c) continue;
            int prev = 0, next = 0;
            iso_loop_neighbours(f, d, use, &prev, &next);
            // Poles close to the line are put on it first, so the crossing test and the search do
            // not answer to tiny wiggles around it.
            snap_pcurve_poles_to_value(c, value, 4 * tol, direction);
            int crosses = 0;
            pcurve_poles_cross_value(c, value, direction, &crosses);
            if (!crosses) continue;
            double* poles = nullptr;
            double* knots = nullptr;
            int nseg = 0, deg = 0;
            if (pcurve_to_bezier_polygons(c, &poles, &knots, &nseg, &deg) != 0) return -1;
            std::vector<double> found;
            if (nseg > 0 && deg > 0) iso_crossing_search(poles, knots, nseg, deg, k, value, tol, direction, &found);
            // The range is read before the arrays are freed, as the filter below still needs both
            // ends.
            const double t0 = knots[0], tn = knots[nseg];
            std::free(poles);
            std::free(knots);
            if (found.empty()) continue;
            int kept = split_curve_at_parameters(found.data(), (int)found.size(), t0, tn, direction, value,
                                                 &f->curvelist[use], prev != use ? f->curvelist[prev] : nullptr,
                                                 next != use ? f->curvelist[next] : nullptr);
            // A single crossing cannot bound a stretch along the line, so thinning starts at two.
            if (kept >= 2 &&
                find_face_edge_iso_crossing(block->items, face_id, use, direction, value, 4 * tol, &kept, found.data()) != 0)
                return -1;
            if (kept <= 0) continue;
            if (split_face_edge_at_iso(block, face_id, kept, found.data(), d, use, direction, value) != 0) return -1;
            f = face_of_entry(block->items, face_id);
            const int added = iso_pieces_added;
            // Some parameters were refused as corners, so a piece may still reach over the line
            // there; its stray poles are pulled back to the piece's own side.
            if (added > 0 && added < kept) snap_face_uv_curves_to_iso(f, iso_first_piece, added, direction, value, tol);
            // Steps over the pieces just made, so they are not searched again. In the first loop,
            // a use at 2 cut once and pushed to 3 leaves pieces at 3 and 4; r becomes 4 and the
            // walk goes on at 5.
            r += added + (iso_first_piece - use);
        }
    }
    return 0;
}

// Entry routine of the split. Returns 0 with no new faces when the line misses the face's uv box
// or the box cannot be found, and -1 for bad arguments or a failed split, which is rolled back. On
// success the caller receives the new_faces array.
int split_face_at_iso(gco_block* block, int face_id, int direction, double value, int* n_new, int** new_faces)
{
    if (n_new) *n_new = 0;
    if (new_faces) *new_faces = nullptr;
    if (!block || !n_new || !new_faces || (direction != 1 && direction != 2) || face_id < 0 || face_id >= block->count)
        return -1;
    face* f = face_of_entry(block->items, face_id);
    if (!f) return -1;
    double box[4];
    if (get_face_uv_extents(f, box) != 0) return 0;
    const int k = direction - 1;
    // The box holds both minima, then both maxima, so k and k + 2 select the range of the split
    // coordinate. A value exactly on the border still goes through.
    if (value < box[k] || value > box[k + 2]) return 0;
    // An extent of 0.2 gives 1e-6; from an extent of 1 upward the tolerance stays at 5e-6.
    const double tol = std::min(ISO_SPLIT_TOL_FRACTION, ISO_SPLIT_TOL_FRACTION * (box[k + 2] - box[k]));
    iso_split_journal journal;
    iso_journal_begin(&journal, block);
    // The previous journal is remembered and put back, so a split started inside another one
    // leaves the outer journal active.
    iso_split_journal* outer = active_iso_journal;
    active_iso_journal = &journal;
    int r = split_face_edges_at_iso(block, face_id, direction, value, tol);
    if (r == 0) r = sort_iso_split_face_edges(block, face_id, direction, value, tol, n_new, new_faces);
    // A split that ran through still fails if an entry could not be saved, since the journal would
    // then be incomplete.
    if (r == 0 && journal.failed_save) r = -1;
    active_iso_journal = outer;
    if (r != 0) {
        // The sorting phase may already have made the list before failing; it is freed because the
        // faces it names do not survive the rollback.
        std::free(*new_faces);
        *new_faces = nullptr;
        *n_new = 0;
        iso_journal_rollback(&journal);
        return -1;
    }
    iso_journal_commit(&journal);
    return 0;
}

// Plain forward to split_face_at_iso with the same arguments and results.
int split_face_at_param(gco_block* block, int face_id, int direction, double value, int* n_new, int** new_faces)
{
    return split_face_at_iso(block, face_id, direction, value, n_new, new_faces);
}
