// Short-edge deletion with the thin-face check, and the collapse of thin two-edge faces.

#include "brep/repair/sew_thin_faces.h"

#include "brep/validate/edge_interval.h"
#include "brep/repair/sew_common.h"
#include "brep/repair/sew_curve_measures.h"
#include "brep/repair/sliver_face_removal.h"
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/vertex_position_fix.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_extents.h"
#include "model/message_printers.h"

#include <cmath>
#include <vector>

namespace {

// Two curves count as one where every sample lies within this factor of the tolerance.
const double THIN_FACE_TOL_FACTOR = 1.01;
// Foot-point tolerance (parameter space of the other curve) of the thin test.
const double THIN_FACE_INVERT_TOL = 1e-9;
// The other curve's range is pulled in by this fraction at each end before the overlap count.
const double THIN_FACE_RANGE_PULL = .005;

double thin_distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Whether the edge is short at tol: ends closer than tol and the curve, measured from its first
// point at the quarter points of its interval, staying within tol.
bool thin_edge_is_short(gco_block* block, int edge_id, double tol)
{
    gco_data* entries = block->items;
    const edge* e = sew_edge(entries, edge_id);
    if (e == nullptr) return false;
    const vertex* v0 = sew_vertex(entries, e->vertid[0]);
    const vertex* v1 = sew_vertex(entries, e->vertid[1]);
    if (v0 == nullptr || v1 == nullptr) return false;
    double last = thin_distance(v0->org, v1->org);
    if (!(last < tol)) return false;
    double interval[2] = {0, 1};
    int flag = 0;
    if (get_edge_curve_interval(block, edge_id, interval) != 0 || !(interval[1] > interval[0])) {
        interval[0] = 0;
        interval[1] = 1;
        flag = 1;
    }
    const double step = (interval[1] - interval[0]) / 4;
    double first[3];
    if (eval_gco_curve(entries, e->curvid, 1, &interval[0], flag, first) != 0) return last < tol;
    for (int k = 1; k <= 3; ++k) {
        const double p = interval[0] + k * step;
        double point[3];
        if (eval_gco_curve(entries, e->curvid, 1, &p, flag, point) != 0) continue;
        last = thin_distance(first, point);
        if (last > tol) break;
    }
    return last < tol;
}

// Whether every sample of curve `sampled` lies within 1.01 tol of curve `other` and some of their
// feet fall inside other's slightly narrowed range.
bool thin_curve_within(gco_data* entries, int sampled, int other, double tol)
{
    std::vector<double> params;
    if (sew_curve_sample_params(entries, sampled, 3, false, params) != 0) return false;
    std::vector<double> points(3 * params.size());
    if (eval_gco_curve(entries, sampled, (int)params.size(), params.data(), sew_sample_eval_flag(entries, sampled),
                       points.data()) != 0)
        return false;
    double w = 0, v = 0;
    if (get_gco_curve_extents(entries, other, &w, &v) != 0) return false;
    const double w_in = w + THIN_FACE_RANGE_PULL * (v - w);
    const double v_in = v - THIN_FACE_RANGE_PULL * (v - w_in);
    int inside = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        double foot[3], param = 0, dist = 0;
        if (invert_point_on_curve_tol(entries[other].data, sew_type_of(entries, other), &points[3 * i],
                                      THIN_FACE_INVERT_TOL, foot, &param, &dist) != 0)
            return false;
        if (dist > THIN_FACE_TOL_FACTOR * tol) return false;
        param = extents_parameter(entries, other, param);
        if (param > w_in && param < v_in) ++inside;
    }
    return inside > 0;
}

bool thin_face_has_two_edges(const face* f)
{
    return f != nullptr && f->ndom == 1 && f->nedges[0] == 2;
}

// Position of face_id in the body's flat face list, or -1.
int thin_face_position(const brep* b, int face_id)
{
    const int total = sew_body_face_count(b);
    for (int k = 0; k < total; ++k)
        if (b->faceid[k] == face_id) return k;
    return -1;
}

}  // namespace

int collapse_thin_two_edge_face(gco_block* block, int body_id, int face_id, double tol)
{
    gco_data* entries = block->items;
    face* f = sew_face(entries, face_id);
    if (f == nullptr || f->ndom > 1 || f->ndom < 1 || f->nedges[0] != 2) return 0;
    const int a_id = f->edgeptr[0], b_id = f->edgeptr[1];
    edge* a = sew_edge(entries, a_id);
    edge* b = sew_edge(entries, b_id);
    if (a_id <= 0 || b_id <= 0 || a == nullptr || b == nullptr) return 0;
    if (!thin_curve_within(entries, a->curvid, b->curvid, tol)) return 0;
    if (!thin_curve_within(entries, b->curvid, a->curvid, tol)) return 0;
    const int g = a->faceid[0] == face_id ? a->faceid[1] : a->faceid[0];
    if (g >= 0) {
        // B takes A's place in G: refused when G already uses B or does not use A.
        const face* gf = sew_face(entries, g);
        int loop = -1, position = -1, index = -1;
        if (gf == nullptr || find_edge_in_face_loops(gf, a_id, &loop, &position, &index) != 0) return 0;
        if (find_edge_in_face_loops(gf, b_id, &loop, &position, &index) == 0) return 0;
    }
    return collapse_two_edge_face(entries, body_id, face_id);
}

int process_two_edge_faces(gco_block* block, int body_id, double tol)
{
    brep* b = sew_body(block->items, body_id);
    if (b == nullptr) return 0;
    for (int k = 0; k < sew_body_face_count(b);) {
        const int face_id = b->faceid[k];
        if (thin_face_has_two_edges(sew_face(block->items, face_id)))
            collapse_thin_two_edge_face(block, body_id, face_id, tol);
        b = sew_body(block->items, body_id);
        if (b == nullptr) return 0;
        // A removed face hands its position to the next one, which is examined there.
        if (k < sew_body_face_count(b) && b->faceid[k] != face_id) continue;
        ++k;
    }
    return 0;
}

int delete_short_edge_thin_check(gco_block* block, int body_id, double tol)
{
    if (sew_body(block->items, body_id) == nullptr) return 0;
    int k = 0;       // face position in the body's flat list
    int entry = 0;   // loop entry of that face
    while (true) {
        brep* b = sew_body(block->items, body_id);
        if (b == nullptr) return 0;
        if (k >= sew_body_face_count(b)) return 0;
        const int face_id = b->faceid[k];
        face* f = sew_face(block->items, face_id);
        if (f == nullptr || entry >= sew_face_entry_count(f)) {
            ++k;
            entry = 0;
            continue;
        }
        const int edge_id = f->edgeptr[entry];
        const edge* e = edge_id > 0 ? sew_edge(block->items, edge_id) : nullptr;
        // A shared edge is examined from the face that uses it along its own sense.
        const bool examine = e != nullptr && (f->direction[entry] * f->dirn > 0 || e->nface == 1);
        if (!examine || !thin_edge_is_short(block, edge_id, tol)) {
            ++entry;
            continue;
        }
        const int v0_id = e->vertid[0], v1_id = e->vertid[1];
        double p0[3], p1[3];
        for (int i = 0; i < 3; ++i) {
            p0[i] = sew_vertex(block->items, v0_id)->org[i];
            p1[i] = sew_vertex(block->items, v1_id)->org[i];
        }
        const int faces[2] = {e->nface > 0 ? e->faceid[0] : -1, e->nface > 1 ? e->faceid[1] : -1};
        const int entries_before = sew_face_entry_count(f);
        const std::vector<int> list_before(b->faceid, b->faceid + sew_body_face_count(b));
        if (delete_short_edge(block, edge_id, v0_id) != 0) {
            print_error_msg("Error in deletion of short edge %d\n", edge_id);
            ++entry;
            continue;
        }
        if (vertex* v1 = sew_vertex(block->items, v1_id)) {
            if (fix_vertex_position_from_edges(block->items, v1_id, .1 * tol) != 0)
                for (int i = 0; i < 3; ++i) v1->org[i] = .5 * (p0[i] + p1[i]);
        }
        for (int face_of_edge : faces)
            if (thin_face_has_two_edges(sew_face(block->items, face_of_edge)))
                collapse_thin_two_edge_face(block, body_id, face_of_edge, tol);
        // Continue where the scan was: the scanned face's new position, or the face that now
        // holds the place of a removed one; a loop that lost entries is looked at again at the
        // same entry.
        b = sew_body(block->items, body_id);
        if (b == nullptr) return 0;
        const int now = thin_face_position(b, face_id);
        int before_k = 0;
        for (int i = 0; i < k; ++i)
            if (thin_face_position(b, list_before[i]) >= 0) ++before_k;
        if (now >= 0) {
            k = now;
            face* g = sew_face(block->items, face_id);
            if (g == nullptr || sew_face_entry_count(g) >= entries_before) ++entry;
        } else {
            k = before_k;
            entry = 0;
        }
    }
}
