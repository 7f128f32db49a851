/*
 * Cuts contour curves into Bezier pieces and projects points or curves onto a plane along a given
 * direction. split_contour_curves checks the whole contour first, then turns string segments into
 * degree 1 pieces and passes pcurves to append_pcurve_bezier_pieces; the pieces come out in
 * contour order with a count per curve. free_contour_pieces releases that list. The curve
 * projections move only the poles and keep knots and weights, which is exact because a parallel
 * projection is an affine map.
 */
#include "prim/contour_pieces.h"

#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/nurbs/base/pcurve_degree_reduction.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/vector_helpers.h"
#include "prim/prim_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Gives -1 for a negative id or an entry lacking header or data, which split_contour_curves
// reports as an unsupported type. There is no upper test, so id must lie inside the block.
int entry_type(gco_data* entries, int id)
{
    if (id < 0 || !entries[id].header || !entries[id].data) return -1;
    return entries[id].header->type;
}

// Bezier piece of degree d with d + 1 poles (relative to origin) of weight 1.
pcurve* make_piece(int d, const double* xyz, const double* origin)
{
    std::vector<double> points(4 * (size_t)(d + 1));
    for (int i = 0; i <= d; ++i) {
        for (int c = 0; c < 3; ++c) points[4 * i + c] = xyz[3 * i + c];
        points[4 * i + 3] = 1.0;
    }
    // Knot vectors here hold npoints + degree - 1 values, so d + 1 poles need 2d of them: for d =
    // 3 that is 0 0 0 1 1 1, a single span.
    std::vector<double> knots(2 * (size_t)d);
    for (int i = 0; i < 2 * d; ++i) knots[i] = i < d ? 0.0 : 1.0;
    const double extents[2] = {0.0, 1.0};
    return create_pcurve(PCURVE_NURBS, d, d + 1, points.data(), knots.data(), origin, 0, extents, 0, 0, 0, 0, 0);
}

// Counts the knot steps longer than 1e-7 of the whole knot range. With degree 3, 5 poles and knots
// 0 0 0 .5 1 1 1 the loop visits .5 and 1 and returns 2; a repeated inner knot adds nothing.
// Returns 0 when the degree, pole count or knots cannot form a span.
int count_pcurve_spans(const pcurve* c)
{
    const int d = c->degree, np = c->npoints;
    if (d < 1 || np <= d || !c->knots) return 0;
    const double* k = c->knots;
    double e = k[0];
    const double threshold = 1e-7 * (k[np + d - 2] - k[0]);
    int spans = 0;
    for (int j = d; j <= np - 1; ++j)
        if (k[j] - e > threshold) {
            ++spans;
            // The reference knot moves only when a span is counted, so several tiny steps add up
            // until together they pass the threshold.
            e = k[j];
        }
    return spans;
}

}  // namespace

// Works on the curve in place: a trimmed curve is cut to its range first, through the caller's
// pointer. On failure, pieces already added stay in the list, and the caller has to free them.
int append_pcurve_bezier_pieces(pcurve** address, std::vector<pcurve*>* made)
{
    if ((*address)->trim == 1 && trim_pcurve_to_range(address) != 0) {
        print_error_msg("Pipe centre line curve cannot be trimmed\n");
        print_error_msg("Error in conversion\n");
        return -1;
    }
    // Read only after the trim, which receives the pointer's address and may change what it refers
    // to.
    const pcurve* c = *address;
    const int np = c->npoints, p = c->degree;
    std::vector<double> xyz(3 * (size_t)np), weights((size_t)np), knots((size_t)std::max(1, np + p - 1));
    if (pcurve_knot_vector(c, knots.data()) != 0) {
        print_error_msg("Error - unsupported curve for split contour");
        print_error_msg(" - type %d\n", GCO_PCURVE);
        return -1;
    }
    for (int j = 0; j < np; ++j) {
        for (int k = 0; k < 3; ++k) xyz[3 * j + k] = c->points[j][k];
        weights[j] = c->points[j][3];
    }
    double* segments = nullptr;
    int nseg = 0, q = 0;
    if (decompose_pcurve_to_bezier(xyz.data(), np, p, knots.data(), c->form == 'n' && c->rational > 0,
                                   weights.data(), &segments, &nseg, &q) != 0 ||
        nseg < 1) {
        free(segments);
        print_error_msg("Error in memory allocation\n");
        return -1;
    }
    // Knot spans shorter than 1e-7 of the knot range give no piece: their segments (whose
    // poles all lie within that share of the curve's size) are dropped.
    double size = 0.0;
    for (int j = 1; j < np; ++j)
        for (int k = 0; k < 3; ++k) size = std::max(size, fabs(xyz[3 * j + k] - xyz[k]));
    for (int s = 0; s < nseg; ++s) {
        // Segments lie one after another with q + 1 poles each. q is the degree reported by the
        // decomposition, so it sets the stride and the piece degree, not p.
        const double* seg = segments + 3 * (size_t)s * (q + 1);
        double spread = 0.0;
        for (int j = 1; j <= q; ++j)
            for (int k = 0; k < 3; ++k) spread = std::max(spread, fabs(seg[3 * j + k] - seg[k]));
        // With a size of 10, a segment whose poles stay within 1e-6 of its first pole is skipped.
        // A lone segment is kept however small it is.
        if (nseg > 1 && spread <= 1e-7 * size) continue;
        pcurve* piece = make_piece(q, seg, c->origin);
        if (!piece) {
            free(segments);
            print_error_msg("Error in memory allocation\n");
            return -1;
        }
        made->push_back(piece);
    }
    free(segments);
    return 0;
}

// Frees the pieces and then the array, skipping null slots. The pointer is cleared, so a second
// call returns at once.
void free_contour_pieces(pcurve*** pieces, int npieces)
{
    if (!*pieces) return;
    for (int i = 0; i < npieces; ++i)
        if ((*pieces)[i]) free_pcurve(&(*pieces)[i]);
    free(*pieces);
    *pieces = nullptr;
}

// The first pass validates every curve before anything is trimmed or allocated. On success the
// caller owns the array and its pieces, and the per_curve counts add up to npieces. On failure the
// outputs stay 0 and null, though per_curve may be partly filled and pcurves in the block may
// already be trimmed.
int split_contour_curves(int ncurves, const int32_t* ids, gco_data* entries, int* npieces, int* per_curve,
                         pcurve*** pieces)
{
    *npieces = 0;
    *pieces = nullptr;
    int total = 0;
    for (int i = 0; i < ncurves; ++i) {
        const int type = entry_type(entries, ids[i]);
        if (type == GCO_STRING) {
            const string* s = static_cast<const string*>(entries[ids[i]].data);
            if (s->nsections != 1 || s->sections[0].npoints < 2) {
                print_error_msg("Error - contour string needs one section of two or more points\n");
                return -1;
            }
            // An open run of points gives one piece fewer than it has points: 4 points make 3
            // pieces.
            total += s->sections[0].npoints - 1;
        } else if (type == GCO_PCURVE) {
            const pcurve* c = static_cast<const pcurve*>(entries[ids[i]].data);
            if (c->form != 'n' || count_pcurve_spans(c) < 1) {
                print_error_msg("Error - contour pcurve without knot spans\n");
                return -1;
            }
            total += count_pcurve_spans(c);
        } else {
            print_error_msg("Error - unsupported curve for split contour");
            print_error_msg(" - type %d\n", type);
            return -1;
        }
    }
    // Trimming may add spans to the count, so the list grows as pieces come.
    std::vector<pcurve*> made;
    made.reserve((size_t)total);
    // Until the output array is filled, this list alone holds the pieces, so each later error has
    // to leave through here to release them.
    auto fail = [&]() {
        for (pcurve*& p : made)
            if (p) free_pcurve(&p);
        return -1;
    };
    for (int i = 0; i < ncurves; ++i) {
        const size_t before = made.size();
        if (entry_type(entries, ids[i]) == GCO_STRING) {
            const string_section& sec = static_cast<const string*>(entries[ids[i]].data)->sections[0];
            for (int j = 0; j + 1 < sec.npoints; ++j) {
                const double* p0 = sec.points[j];
                const double* p1 = sec.points[j + 1];
                // The poles are relative to p0, which becomes the origin of the piece. From
                // (2,0,0) to (5,1,0) they are (0,0,0) and (3,1,0). Equal neighbouring points are
                // not filtered out.
                const double xyz[6] = {0.0, 0.0, 0.0, p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                pcurve* piece = make_piece(1, xyz, p0);
                if (!piece) {
                    print_error_msg("Error in memory allocation\n");
                    return fail();
                }
                made.push_back(piece);
            }
        } else {
            // Passes the address of the entry's data slot, so the block itself keeps the trimmed
            // curve.
            if (append_pcurve_bezier_pieces(reinterpret_cast<pcurve**>(&entries[ids[i]].data), &made) != 0)
                return fail();
        }
        // Taken from the growth of the list, since trimming and dropped segments can make it
        // differ from the span count of the first pass.
        per_curve[i] = static_cast<int>(made.size() - before);
    }
    pcurve** out = static_cast<pcurve**>(gco_calloc(made.size(), sizeof(pcurve*)));
    if (!out) {
        print_error_msg("Error in memory allocation\n");
        return fail();
    }
    for (size_t i = 0; i < made.size(); ++i) out[i] = made[i];
    *pieces = out;
    *npieces = static_cast<int>(made.size());
    return 0;
}

// Moves each point along v_dir, not along the normal, until it meets the plane through o spanned
// by u and v. Both checks come before the loop, so a failed call leaves the points unchanged.
int project_points_along_vector(double* points, int count, const double* v_dir, const double* o, const double* u,
                                const double* v)
{
    double n[3];
    if (unit_cross_product(u, v, n, .001) != 0) {
        print_error_msg("Error in linear sweep - plane is not defined\n");
        return -1;
    }
    // dv grows with the length of v_dir, so the .001 limit also refuses a very short vector, not
    // just one nearly parallel to the plane.
    const double dv = n[0] * v_dir[0] + n[1] * v_dir[1] + n[2] * v_dir[2];
    if (fabs(dv) < .001) {
        print_error_msg("Error in linear sweep - sweep vector is parallel to plane\n");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        double* p = points + 3 * i;
        // The length of v_dir cancels out: for the plane z = 0, the point (1,2,3) and v_dir
        // (0,2,2), s is 1.5 and the point lands on (1,-1,0).
        const double s = ((p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]) / dv;
        for (int c = 0; c < 3; ++c) p[c] -= v_dir[c] * s;
    }
    return 0;
}

// frame holds nine numbers: the plane's origin, then its two directions. v_dir must not be
// parallel to the plane, because vn is a divisor. The result is a new curve for the caller to
// free, or null when it cannot be created.
pcurve* project_pcurve_along_vector(const pcurve* c, const double* frame, const double* v_dir)
{
    const double* o = frame;
    const double* u = frame + 3;
    const double* v = frame + 6;
    // The normal is left at its own length, as it appears in both the numerator and the divisor of
    // s and cancels.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double vn = v_dir[0] * n[0] + v_dir[1] * n[1] + v_dir[2] * n[2];
    std::vector<double> points(4 * (size_t)c->npoints);
    for (int i = 0; i < c->npoints; ++i) {
        double p[3];
        // The curve's origin is added to the poles here, so the new curve is created with a zero
        // origin.
        for (int k = 0; k < 3; ++k) p[k] = c->points[i][k] + c->origin[k];
        const double s = ((p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]) / vn;
        for (int k = 0; k < 3; ++k) points[4 * i + k] = p[k] - v_dir[k] * s;
        points[4 * i + 3] = c->points[i][3];
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    return create_pcurve(PCURVE_NURBS, c->degree, c->npoints, points.data(), c->knots, origin, c->trim, c->extents,
                         c->uniform, c->rational, c->closed, c->iges_type, 0);
}

// Projects the poles, then writes them in plane coordinates with z = 0. Knots, trim and extents
// carry over, so a parameter value marks matching points on both curves. If the projection fails,
// out is not touched.
int project_pcurve_to_plane_uv_curve(const pcurve* c, const double* v_dir, const double* o, const double* u,
                                     const double* v, pcurve** out)
{
    std::vector<double> xyz(3 * (size_t)c->npoints);
    for (int i = 0; i < c->npoints; ++i)
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = c->points[i][k] + c->origin[k];
    if (project_points_along_vector(xyz.data(), c->npoints, v_dir, o, u, v) != 0) return -1;
    std::vector<double> points(4 * (size_t)c->npoints);
    for (int i = 0; i < c->npoints; ++i) {
        // The dot products are true plane coordinates only when u and v are perpendicular unit
        // vectors. With o (1,0,0) and u, v along x and y, the projected pole (4,5,0) becomes
        // (3,5).
        const double d[3] = {xyz[3 * i] - o[0], xyz[3 * i + 1] - o[1], xyz[3 * i + 2] - o[2]};
        points[4 * i] = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
        points[4 * i + 1] = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = c->points[i][3];
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    *out = create_pcurve(PCURVE_NURBS, c->degree, c->npoints, points.data(), c->knots, origin, c->trim, c->extents,
                         c->uniform, c->rational, c->closed, c->iges_type, c->planar);
    if (!*out) {
        print_error_msg("Error in memory allocation\n");
        return -1;
    }
    return 0;
}
