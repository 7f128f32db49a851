/*
 * Finds where a face's edges pass through points at which a side of its surface collapses, such as
 * a sphere's poles, and splits them there so that the point becomes a vertex. The collapsed points
 * are evaluated and inverted onto the edge curves, the hits are filtered, and then the edge's
 * curve, its uv curves and the edge record are split in turn. Samples on either side of a hit must
 * stay off the collapsed sides. New entries are taken from *count upwards and the array is not
 * grown here, so the caller provides the room beforehand.
 */
#include "brep/validate/degenerate_point_split.h"

#include "brep/validate/edge_split_kit.h"
#include "brep/validate/loop_walk.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/curve_length.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/inversion/surface_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/curve_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cmath>
#include <vector>

namespace {

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Null for an id below 1 or an entry that is not a filled vertex; otherwise a pointer into the
// entry itself, not a copy.
const double* vertex_org(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_VERTEX || !entries[id].data) return nullptr;
    return ((const vertex*)entries[id].data)->org;
}

// The tolerance is relative: with extents 0 to 2 a parameter within 2e-6 of either end counts as
// the end.
bool near_extent_end(const pcurve* c, double s)
{
    double s0, s1;
    get_pcurve_extents(c, &s0, &s1);
    const double tol = 1e-6 * (s1 - s0);
    return std::fabs(s - s0) <= tol || std::fabs(s1 - s) <= tol;
}

}  // namespace

// Inverts one curve point on each side of t and returns 0 only when both land inside the box and
// off the collapsed sides. Bit 1 of du or dv marks the side at the box minimum, bit 2 the one at
// the maximum; box holds umin, vmin, umax, vmax. A use without an edge and a failed evaluation or
// inversion give -1.
int check_split_param_off_poles(gco_data* entries, int face_id, int position, double t, double t0, double t1, int du,
                                int dv, const double* box)
{
    face* f = face_of_entry(entries, face_id);
    if (!f || f->edgeptr[position] <= 0) return -1;
    const edge* e = (const edge*)entries[f->edgeptr[position]].data;
    const double range = t1 - t0;
    // The step is a tenth of the range, or half the way to an end that is nearer than a fifth, so
    // both samples stay inside the curve. For a range of 0 to 10 and t = 1 they are 0.5 and 2.
    const double p[2] = {.2 * range > t - t0 ? (t0 + t) / 2 : t - .1 * range,
                         .2 * range > t1 - t ? (t1 + t) / 2 : t + .1 * range};
    double pts[6];
    if (eval_gco_curve(entries, e->curvid, 2, p, curve_is_string(entries, e->curvid) ? 1 : 0, pts) != 0) return -1;
    const double unit = units_factor != 0 ? units_factor : 1;
    const double ou = 1e-6 * (box[2] - box[0]), ov = 1e-6 * (box[3] - box[1]);
    // The inversion of a closed analytic surface may answer in another period than the box's
    // (a sphere's longitude in -pi .. pi against a box of 0 .. 2 pi): closed directions are
    // brought into the box first.
    int closed[2] = {0, 0};
    double closed_box[4];
    if (get_surface_closed_condition(entries, f->surfid, &closed[0], &closed[1], closed_box) != 0) closed[0] = closed[1] = 0;
    for (int i = 0; i < 2; i++) {
        double res[9], uv[2];
        if (invert_point_on_gco_surface(pts + 3 * i, entries, f->surfid, 1e-4 / unit, 0, 1, res, uv) != 0) return -1;
        for (int k = 0; k < 2; k++) {
            const double lo = box[k], hi = box[k + 2], period = hi - lo, slack = k == 0 ? ou : ov;
            if (!closed[k] || period <= 0) continue;
            // Adds just enough whole periods: in a box of 0 to 2 pi, -pi/2 becomes 3 pi/2. The
            // slack leaves a value that misses an end by rounding where it is, instead of moving
            // it to the opposite side.
            if (uv[k] < lo - slack) uv[k] += period * std::ceil((lo - slack - uv[k]) / period);
            if (uv[k] > hi + slack) uv[k] -= period * std::ceil((uv[k] - hi - slack) / period);
        }
        if (uv[0] < box[0] - ou || uv[0] > box[2] + ou || uv[1] < box[1] - ov || uv[1] > box[3] + ov) return -1;
        if ((du & 1) && std::fabs(uv[0] - box[0]) <= ou) return -1;
        if ((du & 2) && std::fabs(uv[0] - box[2]) <= ou) return -1;
        if ((dv & 1) && std::fabs(uv[1] - box[1]) <= ov) return -1;
        if ((dv & 2) && std::fabs(uv[1] - box[3]) <= ov) return -1;
    }
    return 0;
}

// Scales with the number of uses, for example 126 entries for a face with four uses; a completed
// split consumes three.
int degenerate_split_room(const face* f)
{
    return f ? 9 * (3 * face_use_count(f) + 2) : 0;
}

// On entry *count is the first free entry, and it moves on by 3 with each completed split. Returns
// 0 also when no side collapses or no edge qualifies; -1 can come after some edges have already
// been split.
int split_face_edges_at_degenerate_points(int face_id, gco_data* entries, int* count)
{
    face* f = face_of_entry(entries, face_id);
    if (!f) return -1;
    int du = 0, dv = 0;
    double box[4];
    get_gco_surface_degeneracy(entries, f->surfid, &du, &dv, box);
    if (du + dv == 0) return 0;
    const double unit = units_factor != 0 ? units_factor : 1;

    // The degenerate points: the start sides meet at (umin, vmin); the collapsed end side in u
    // is the point at (umax, vmin), the one in v the point at (umin, vmax).
    std::vector<double> uv;
    // The shared start corner is entered once even if both start sides collapse, so there are at
    // most three points.
    if ((du & 1) || (dv & 1)) uv.insert(uv.end(), {box[0], box[1]});
    if (du & 2) uv.insert(uv.end(), {box[2], box[1]});
    if (dv & 2) uv.insert(uv.end(), {box[0], box[3]});
    const int npoints = (int)uv.size() / 2;
    std::vector<double> poles(3 * npoints);
    if (eval_gco_surface_points(entries, f->surfid, npoints, uv.data(), poles.data()) != 0) {
        print_error_msg("Error in evaluation of degenerate surface %d for edge split\n", f->surfid);
        return -1;
    }
    for (int pi = 0; pi < npoints; pi++) {
        const double* pole = &poles[3 * pi];
        for (int d = 0; d < f->ndom; d++) {
            for (int r = 0; r < f->nedges[d]; r++) {
                f = face_of_entry(entries, face_id);
                // Recomputed on each pass, because a split inserts a use and shifts the positions
                // after it.
                const int first = face_loop_first_use(f, d), n = f->nedges[d], pos = first + r;
                const int edge_id = f->edgeptr[pos];
                if (edge_id <= 0) continue;
                edge* e = (edge*)entries[edge_id].data;
                double length = 0;
                if (calc_gco_curve_length(entries, e->curvid, &length) != 0) {
                    print_error_msg("Error in evaluation of curve %d length for edge split\n", e->curvid);
                    return -1;
                }
                double foot[3], t = 0, dist = 0;
                if (invert_point_on_gco_curve(entries, e->curvid, pole, foot, &t, &dist) != 0 || dist >= .05 / unit)
                    continue;
                t = extents_parameter(entries, e->curvid, t);
                double t0, t1;
                if (get_gco_curve_extents(entries, e->curvid, &t0, &t1) != 0) continue;
                // The hit must lie clearly inside the edge, both in parameter and in length
                // estimated in proportion to the parameter. This also stops an edge that already
                // ends at the pole, such as a piece just made, from being split again. With length
                // 1, range 0 to 1 and unit 1, t = 0.0005 fails on length. The parameter tests come
                // first and keep the divisions from meeting a zero range.
                if (!(t - t0 > 1e-4 && t1 - t > 1e-4 && length * (t - t0) / (t1 - t0) > .001 / unit &&
                      length * (t1 - t) / (t1 - t0) > .001 / unit))
                    continue;
                // A refusal here only clears ok; the lookups below still run, and an error in them
                // still returns -1.
                int ok = check_split_param_off_poles(entries, face_id, pos, t, t0, t1, du, dv, box) == 0;
                double s = 0, s2 = 0;
                pcurve* uvc = f->curvelist[pos];
                if (uvc) {
                    if (sample_face_edge_curve_points(entries, f->surfid, uvc, foot, &s) != 0) {
                        print_error_msg("Error in normal processing for edge split\n");
                        return -1;
                    }
                    // A result at the end of the uv curve contradicts a hit inside the edge, so
                    // the edge's own fraction is used instead: t = 4 in 0 to 10 gives s = 0.8 on
                    // uv extents 0 to 2. Fractions too close to an end are refused.
                    if (near_extent_end(uvc, s)) {
                        const double fr = (t - t0) / (t1 - t0);
                        double s0, s1;
                        get_pcurve_extents(uvc, &s0, &s1);
                        if (fr < .02 || fr > .99) ok = 0;
                        else s = s0 + fr * (s1 - s0);
                    }
                }
                int other_pos = -1, other_face = -1, other_domain = -1;
                // The other use is looked up before anything is changed, so an edge can still be
                // skipped whole. Unlike on this face, a parameter at the end of its uv curve is
                // not replaced but rules the split out.
                const int across = find_face_across_edge(entries, face_id, pos, &other_pos, &other_face, &other_domain);
                if (across == 0 && other_pos >= 0) {
                    face* g = face_of_entry(entries, other_face);
                    if (g && g->curvelist[other_pos]) {
                        if (sample_face_edge_curve_points(entries, g->surfid, g->curvelist[other_pos], foot, &s2) != 0) {
                            print_error_msg("Error in normal processing for edge2 split\n");
                            return -1;
                        }
                        if (near_extent_end(g->curvelist[other_pos], s2)) continue;
                    }
                } else if (across != 0 && e->nface == 2) {
                    continue;
                }
                // Neighbours wrap round within the loop: with first = 4 and n = 3, the use before
                // position 4 is at 6.
                const int prev = r == 0 ? first + n - 1 : pos - 1, next = r == n - 1 ? first : pos + 1;
                const bool both = du == 3 || dv == 3;
                const int start_v = f->direction[pos] >= 1 ? e->vertid[0] : e->vertid[1];
                const int end_v = f->direction[pos] >= 1 ? e->vertid[1] : e->vertid[0];
                // Beside a use without an edge, a split is accepted only if the surface collapses
                // at both ends of one direction and the vertex between them is not at this pole.
                // The same test follows for the next use.
                if (f->edgeptr[prev] == 0) {
                    const double* o = vertex_org(entries, start_v);
                    if (!both || (o && distance(o, pole) < .05 / unit)) ok = 0;
                }
                if (f->edgeptr[next] == 0) {
                    const double* o = vertex_org(entries, end_v);
                    if (!both || (o && distance(o, pole) < .05 / unit)) continue;
                }
                if (!ok) continue;

                // The split takes three consecutive entries: k is the new edge entered in the
                // loops, k + 1 the curve split off, k + 2 the vertex at foot.
                const int k = *count;
                if (split_edge_curve_at_param(entries, e->curvid, k + 1, t) != 0) {
                    print_error_msg("Error in splitting of sphere edge curve\n");
                    return -1;
                }
                const int rs = uvc ? split_face_edge_pcurve(entries, face_id, d, pos, s, k)
                                   : insert_face_edge_slot(f, d, pos, k);
                if (rs != 0) {
                    print_error_msg("Error in edge split process\n");
                    return -1;
                }
                if (create_split_edge_and_vertex(entries, edge_id, k + 1, foot, k, k + 2) != 0) {
                    print_error_msg("Error in edge split process\n");
                    return -1;
                }
                if (e->nface == 2) {
                    if (other_pos < 0) {
                        print_error_msg("Normal at split %f %f %f\n", foot[0], foot[1], foot[2]);
                        print_error_msg("Error in processing for sphere edge split - cannot match edge %d\n", edge_id);
                    } else {
                        // When both uses are in the same face, the slot just inserted has pushed a
                        // later one up by one: with pos 2, position 5 is now 6.
                        if (other_face == face_id && other_pos > pos) other_pos++;
                        face* g = face_of_entry(entries, other_face);
                        const int ro = g->curvelist[other_pos]
                                           ? split_face_edge_pcurve(entries, other_face, other_domain, other_pos, s2, k)
                                           : insert_face_edge_slot(g, other_domain, other_pos, k);
                        if (ro != 0) {
                            print_error_msg("Error in edge split process\n");
                            return -1;
                        }
                    }
                }
                *count += 3;
            }
        }
    }
    return 0;
}
