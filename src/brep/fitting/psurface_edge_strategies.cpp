// Boundary rows of psurfaces refitted onto string, conic and pcurve targets.
#include "brep/fitting/psurface_edge_strategies.h"

#include "brep/fitting/massage_fit.h"
#include "brep/fitting/psurface_rows.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/conic_to_pcurve.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/vector_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "geom/eval/ranges/iso_curves.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/message_printers.h"
#include "model/surface_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// L1 distance of two points.
double pes_l1(const double* a, const double* b)
{
    // This sum is never smaller than the straight distance, so a limit on it is at least as
    // strict.
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Splits absolute x, y, z, w quadruples into positions and weights.
void pes_split(const double* points, int count, std::vector<double>& xyz, std::vector<double>& w)
{
    xyz.resize(3 * (size_t)count);
    w.resize((size_t)count);
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) xyz[3 * (size_t)i + k] = points[4 * (size_t)i + k];
        w[i] = points[4 * (size_t)i + 3];
    }
}

} // namespace

// Works in two stages: the corners a and b must lie on the target line in the order sense asks
// for, then the row is projected onto the line through a and b, so that it meets the corners
// exactly. The row keeps its weights.
int fix_psurf_edge_string(gco_data*, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                          const double* a, const double* b, int count, int, const double*, const double* points)
{
    if (fix_solid_trace) print_debug_msg("Using fix_psurf_edge_string\n");
    if (!target || !*target || *curve_type != GCO_STRING) return -1;
    string* str = (string*)*target;
    double pts[6], dir[3];
    if (get_string_line(str, pts, dir) != 0) return -1;
    double foot[3], ta = 0, tb = 0, da = 0, db = 0;
    project_point_to_line(pts, pts + 3, a, 3, foot, &ta, &da);
    project_point_to_line(pts, pts + 3, b, 3, foot, &tb, &db);
    // Corners further than .001 from the target line are refused before anything is changed.
    if (da > .001 || db > .001) return -1;
    // The parameters grow along the string, so a positive sense needs a before b and a negative
    // one b before a. Equal parameters pass in both cases.
    if ((sense > 0 && ta > tb) || (sense < 0 && ta < tb)) return -1;
    std::vector<double> xyz, w;
    pes_split(points, count, xyz, w);
    for (int i = 0; i < count; i++) {
        double t = 0, d = 0;
        project_point_to_line(a, b, &points[4 * (size_t)i], 3, &xyz[3 * (size_t)i], &t, &d);
    }
    const int result = fix_psurf_to_points(s, side, xyz.data(), w.data(), count, nullptr, 0);
    double f0[3], f1[3], t0 = 0, t1 = 0, d0 = 0, d1 = 0;
    project_point_to_line(a, b, pts, 3, f0, &t0, &d0);
    project_point_to_line(a, b, pts + 3, 3, f1, &t1, &d1);
    // The row now follows the corners, so a string whose ends are off that line by more than tol
    // is moved onto it. This is limited to a single section of two points, where those two points
    // are the whole curve.
    if ((d0 > tol || d1 > tol) && str->nsections == 1 && str->sections[0].npoints == 2) {
        copy3(f0, str->sections[0].points[0]);
        copy3(f1, str->sections[0].points[1]);
    }
    return result;
}

// Turns a one-span curve of degree p, given as p + 1 homogeneous points, into one with n points by
// inserting the interior knots of K one at a time. Both arrays are rewritten in place and must
// have room for n points and n + p - 1 knots. The shape is unchanged, and K must cover the same
// range as knots.
int insert_target_knots(int p, int n, double* points, double* knots, const double* K)
{
    // Relative to the knot range, so the scale of the parameter does not matter.
    const double tol = 1e-7 * (K[p + n - 2] - K[0]);
    // Full knot vector (the stored values with their outermost value added at each end).
    int np = p + 1;
    std::vector<double> U;
    U.push_back(knots[0]);
    for (int i = 0; i < np + p - 1; i++) U.push_back(knots[i]);
    U.push_back(knots[np + p - 2]);
    std::vector<double> P(points, points + 4 * (size_t)np);
    // Indexes p to n - 2 are the interior values of K. There are n - 1 - p of them and each adds
    // one point, so p + 1 points grow to n; for p = 2 and n = 5, two insertions take 3 points to
    // 5.
    for (int idx = p; idx < n - 1;) {
        const double u = K[idx];
        // A run of nearly equal knots is inserted as exact repeats of its first value, which keeps
        // the multiplicity and avoids tiny spans.
        int r = 1;
        while (idx + r < n - 1 && std::fabs(K[idx + r] - u) <= tol) r++;
        for (int rep = 0; rep < r; rep++) {
            // Finds the last span starting at or before u, so a repeated insertion lands behind
            // the earlier copies.
            int span = p;
            while (span < np - 1 && U[span + 1] <= u) span++;
            std::vector<double> Q(4 * (size_t)(np + 1));
            // Points up to span - p are kept, those after span move up by one, and the p between
            // are blended from two old neighbours. For p = 2, range 0 to 1 and u = .5, the points
            // become P0, the middle of P0 P1, the middle of P1 P2, and P2.
            for (int i = 0; i <= np; i++) {
                double* q = &Q[4 * (size_t)i];
                if (i <= span - p) {
                    std::copy(&P[4 * (size_t)i], &P[4 * (size_t)i] + 4, q);
                } else if (i > span) {
                    std::copy(&P[4 * (size_t)(i - 1)], &P[4 * (size_t)(i - 1)] + 4, q);
                } else {
                    const double len = U[i + p] - U[i];
                    // Guards the division when the knots around this point coincide.
                    if (len < tol) {
                        std::copy(&P[4 * (size_t)i], &P[4 * (size_t)i] + 4, q);
                    } else {
                        const double alpha = (u - U[i]) / len;
                        for (int k = 0; k < 4; k++)
                            q[k] = alpha * P[4 * (size_t)i + k] + (1 - alpha) * P[4 * (size_t)(i - 1) + k];
                    }
                }
            }
            U.insert(U.begin() + span + 1, u);
            P.swap(Q);
            np++;
        }
        idx += r;
    }
    std::copy(P.begin(), P.end(), points);
    // Skips the value that was added in front, returning to the stored form without the extra end
    // knots.
    for (int i = 0; i < np + p - 1; i++) knots[i] = U[i + 1];
    return 0;
}

// Takes one of two routes. A row of degree 2 with 3 points is built directly as an arc; for other
// rows the conic is converted and handed to fix_psurf_edge_pcurve, with the direct construction as
// the fallback if conversion fails. On either route the conic may be freed and *target and
// *curve_type replaced, so the caller must not keep an older pointer to it.
int fix_psurf_edge_conic(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                         const double* a, const double* b, int count, int degree, const double* knots,
                         const double* points)
{
    if (!target || !*target || *curve_type != GCO_CONIC) return -1;
    if (fix_solid_trace) print_debug_msg("Using fix_psurf_edge_conic");
    conic* c = (conic*)*target;
    if (degree != 2 || count != 3) {
        if (fix_solid_trace) print_debug_msg("- warning conic for degree %d np %d - use pcurve\n", degree, count);
        pcurve* pc = nullptr;
        if (convert_conic_to_pcurve(c, &pc) == 0 && pc) {
            void* rec = pc;
            int type = GCO_PCURVE;
            // The pcurve routine can itself swap the record, so rec is read back afterwards. The
            // target becomes that pcurve whatever result is returned.
            const int result = fix_psurf_edge_pcurve(gco, s, side, &rec, &type, sense, tol, a, b, count, degree, knots,
                                                     points);
            free_conic(&c);
            *target = rec;
            *curve_type = type;
            return result;
        }
    } else if (fix_solid_trace) {
        print_debug_msg(" \n");
    }
    if (c->form != 'a' && c->form != 'e') return -1;
    if (degree < 2 || count < degree + 1) return -1;
    double foot[3], t0 = 0, t1 = 0, d0 = 0, d1 = 0;
    if (invert_point_on_conic(c, a, foot, &t0, &d0) != 0 || invert_point_on_conic(c, b, foot, &t1, &d1) != 0) return -1;
    if (d0 > .001 || d1 > .001) return -1;
    // Unwraps the end angle so that the sweep runs in the direction of sense: 350 to 20 degrees
    // with a positive sense becomes 350 to 380, a sweep of 30 with its middle at 365.
    if (sense > 0 && t1 < t0) t1 += 2 * M_PI;
    if (sense < 0 && t1 >= t0) t1 -= 2 * M_PI;
    const double ra = c->hmajor, rb = c->form == 'a' ? c->hmajor : c->hminor;
    const double m = (t0 + t1) / 2;
    const int p = std::max(degree, 2);
    // Homogeneous points (x w, y w, 0, w) in the conic's plane, room for count points. The
    // middle one divided by its weight, the cosine of half the sweep, lies at the radius over
    // that cosine.
    std::vector<double> h(4 * (size_t)std::max(count, p + 1), 0.0);
    const double wm = std::cos((t1 - t0) / 2);
    // For a unit circle from 0 to 90 degrees the middle entry is (.7071, .7071) with weight .7071,
    // which divides out to (1, 1), where the two end tangents meet.
    const double plane_pts[3][3] = {{ra * std::cos(t0), rb * std::sin(t0), 1},
                                    {ra * std::cos(m), rb * std::sin(m), wm},
                                    {ra * std::cos(t1), rb * std::sin(t1), 1}};
    for (int i = 0; i < 3; i++) {
        h[4 * (size_t)i] = plane_pts[i][0];
        h[4 * (size_t)i + 1] = plane_pts[i][1];
        h[4 * (size_t)i + 3] = plane_pts[i][2];
    }
    for (int d = 2; d < p; d++) {
        // Degree elevation d -> d + 1 of the homogeneous Bezier.
        std::vector<double> e(4 * (size_t)(d + 2));
        // The guards stand in for neighbours that do not exist at the two ends, where their factor
        // is zero anyway. Going from degree 2 to 3, new point 1 is one third of old point 0 plus
        // two thirds of old point 1.
        for (int i = 0; i <= d + 1; i++) {
            const double f = (double)i / (d + 1);
            for (int k = 0; k < 4; k++) {
                const double prev = i > 0 ? h[4 * (size_t)(i - 1) + k] : 0.0;
                const double here = i <= d ? h[4 * (size_t)i + k] : 0.0;
                e[4 * (size_t)i + k] = f * prev + (1 - f) * here;
            }
        }
        std::copy(e.begin(), e.end(), h.begin());
    }
    // Into space: the ellipse's angle in its plane, then the orientation's columns.
    const double ct = c->form == 'e' ? std::cos(c->theta) : 1.0, st = c->form == 'e' ? std::sin(c->theta) : 0.0;
    // The coordinates are still multiplied by their weights, so only rotations may be applied
    // here; the centre is added after the division by the weight. The third column of the
    // orientation is left out because the points have no height above the plane.
    for (int i = 0; i <= p; i++) {
        double* q = &h[4 * (size_t)i];
        const double x = ct * q[0] - st * q[1], y = st * q[0] + ct * q[1];
        for (int k = 0; k < 3; k++) q[k] = c->orient[k][0] * x + c->orient[k][1] * y;
    }
    // Starts with p copies of each end of the row's range, the knots of a single span, and is then
    // sized for the knots still to be inserted.
    std::vector<double> kv(2 * (size_t)p + (size_t)std::max(0, count - p - 1), 0.0);
    for (int i = 0; i < p; i++) {
        kv[i] = knots[0];
        kv[p + i] = knots[count + degree - 2];
    }
    kv.resize((size_t)std::max(count + p - 1, 2 * p));
    insert_target_knots(p, count, h.data(), kv.data(), knots);
    // The vertex is stored in the conic's own frame and needs the full orientation to become a
    // point in space.
    const double local[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    double centre[3];
    for (int k = 0; k < 3; k++) centre[k] = c->orient[k][0] * local[0] + c->orient[k][1] * local[1] + c->orient[k][2] * local[2];
    std::vector<double> xyz(3 * (size_t)count), w((size_t)count);
    for (int i = 0; i < count; i++) {
        const double wi = h[4 * (size_t)i + 3];
        for (int k = 0; k < 3; k++) xyz[3 * (size_t)i + k] = h[4 * (size_t)i + k] / wi + centre[k];
        w[i] = wi;
    }
    // The computed ends can miss the corners by up to about the .001 accepted above. They are set
    // to the corners exactly so that adjoining rows still meet there.
    bool set_end = false;
    for (int e = 0; e < 2; e++) {
        double* q = &xyz[e == 0 ? 0 : 3 * (size_t)(count - 1)];
        const double* corner = e == 0 ? a : b;
        if (pes_l1(q, corner) > 1e-10) {
            if (fix_solid_trace) {
                print_debug_msg("Conic curve edge fix %.10f %.10f %.10f\n", q[0], q[1], q[2]);
                print_debug_msg("  to                 %.10f %.10f %.10f\n", corner[0], corner[1], corner[2]);
            }
            copy3(corner, q);
            set_end = true;
        }
    }
    const int result = fix_psurf_to_points(s, side, xyz.data(), w.data(), count, nullptr, 0);
    // Once an end was moved, the conic no longer matches the row exactly, so it is replaced by a
    // pcurve whose ends can be moved too. If the conversion fails the conic stays as the target.
    if (!set_end) return result;
    pcurve* pc = nullptr;
    if (convert_conic_to_pcurve(c, &pc) != 0 || !pc) return result;
    // The pcurve runs in the curve's own direction, so with a negative sense its first point
    // belongs to corner b.
    const double* first = sense > 0 ? a : b;
    const double* last = sense > 0 ? b : a;
    double* p0 = pc->points[0];
    double* pn = pc->points[pc->npoints - 1];
    double abs0[3], absn[3];
    for (int k = 0; k < 3; k++) {
        abs0[k] = p0[k] + pc->origin[k];
        absn[k] = pn[k] + pc->origin[k];
    }
    // Each end is tested separately and moved only when it is already within .001 of its corner.
    // Points are stored relative to the origin, hence the subtraction.
    if (pes_l1(abs0, first) < .001)
        for (int k = 0; k < 3; k++) p0[k] = first[k] - pc->origin[k];
    if (pes_l1(absn, last) < .001)
        for (int k = 0; k < 3; k++) pn[k] = last[k] - pc->origin[k];
    // Dropped because the end points it accompanied may just have moved.
    if (pc->aux) free_pcurve_aux(&pc->aux);
    free_conic(&c);
    *target = pc;
    *curve_type = GCO_PCURVE;
    return result;
}

namespace {

// Whether the pcurve's interior stored knots, mapped onto the row's knot range, lie within
// 1e-5 of that range of the row's knots.
bool pes_knots_proportional(const pcurve* c, const double* knots, int count, int degree)
{
    // The length comes from the row, so the pcurve must already be known to have the same point
    // count and degree; otherwise the reads could run past its knots.
    const int m = count + degree - 1;
    if (!c->knots) return false;
    const double c0 = c->knots[0], c1 = c->knots[m - 1], k0 = knots[0], k1 = knots[m - 1];
    if (c1 - c0 <= 0 || k1 - k0 <= 0) return false;
    for (int i = 1; i < m - 1; i++) {
        // A pcurve knot .25 in the range 0 to 1 maps to 3 in a row range of 2 to 6, where a
        // difference of up to 4e-5 is accepted.
        const double mapped = k0 + (c->knots[i] - c0) * (k1 - k0) / (c1 - c0);
        if (std::fabs(mapped - knots[i]) > 1e-5 * (k1 - k0)) return false;
    }
    return true;
}

} // namespace

// Copies the pcurve's points straight into the row when count, degree, knots and ends agree, and
// otherwise has massage_psurf_boundary_to_curve fit the existing row to the curve. A pcurve marked
// 1012 skips the copy and is afterwards replaced by the curve read back from the surface.
int fix_psurf_edge_pcurve(gco_data* gco, psurface* s, int side, void** target, int* curve_type, int sense, double tol,
                          const double* a, const double* b, int count, int degree, const double* knots,
                          const double* points)
{
    if (fix_solid_trace) print_debug_msg("Using fix_psurf_edge_pcurve\n");
    if (!target || !*target || *curve_type != GCO_PCURVE) return -1;
    pcurve* c = (pcurve*)*target;
    const bool remapped = c->proj_mark == 1012;
    // The order of the tests matters: count and degree must match before the knots are compared.
    if (!remapped && c->npoints == count && c->degree == degree && pes_knots_proportional(c, knots, count, degree)) {
        double first[3], last[3];
        for (int k = 0; k < 3; k++) {
            first[k] = c->points[0][k] + c->origin[k];
            last[k] = c->points[count - 1][k] + c->origin[k];
        }
        const double* at_first = sense > 0 ? a : b;
        const double* at_last = sense > 0 ? b : a;
        bool ends = true;
        for (int k = 0; k < 3; k++)
            if (std::fabs(first[k] - at_first[k]) > .001 || std::fabs(last[k] - at_last[k]) > .001) ends = false;
        // When an end is off by more than .001 in some coordinate, the code falls through to the
        // fit below.
        if (ends) {
            std::vector<double> xyz(3 * (size_t)count), w((size_t)count);
            for (int i = 0; i < count; i++) {
                // With a negative sense the curve is read backwards, so row point 0 takes the
                // pcurve's last point.
                const int j = sense > 0 ? i : count - 1 - i;
                for (int k = 0; k < 3; k++) xyz[3 * (size_t)i + k] = c->points[j][k] + c->origin[k];
                w[i] = c->points[j][3];
            }
            // Removes the remaining difference of up to .001 per coordinate at the corners.
            copy3(a, &xyz[0]);
            copy3(b, &xyz[3 * (size_t)(count - 1)]);
            const int result = fix_psurf_to_points(s, side, xyz.data(), w.data(), count, nullptr, 0);
            if (result != 0 && fix_solid_trace) print_debug_msg("fix psurf pcurv edge calcs required\n");
            return result;
        }
    }
    std::vector<double> xyz, w;
    pes_split(points, count, xyz, w);
    int rational = 0;
    // The row counts as rational when some weight differs from the first, so equal weights other
    // than 1 do not set the flag.
    for (int i = 1; i < count; i++)
        if (std::fabs(w[i] - w[0]) > 1e-7) rational = 1;
    // The fit gets its own copy of the knots, since the caller's array is const.
    std::vector<double> kv(knots, knots + count + degree - 1);
    const int result = massage_psurf_boundary_to_curve(gco, s, side, c, tol, count, degree, kv.data(), xyz.data(),
                                                       w.data(), rational, 0);
    if (remapped) {
        pcurve* own = nullptr;
        const int direction = side <= 2 ? 1 : 2;
        // The first column or row is taken at 0 and the last at 1.
        const double at = side == 1 || side == 3 ? 0.0 : 1.0;
        if (get_psurface_iso_curve(s, direction, at, 1, &own) == 0 && own) {
            // Reversed so that the new target keeps the relation to the side that sense describes.
            // The old pcurve is freed only once its replacement exists; if extraction fails it
            // stays the target.
            if (sense < 0) reverse_pcurve(&own);
            free_pcurve(&c);
            *target = own;
            if (fix_solid_trace) print_debug_msg("fix psurf pcurv edge new pcurve extracted\n");
        }
    }
    if (result != 0 && fix_solid_trace) print_debug_msg("fix psurf pcurv edge calcs required\n");
    return result;
}
