// Joins of two edges that continue through a vertex of two edges after the sewing.

#include "brep/repair/sew_edge_join.h"

#include "brep/validate/pcurve_join.h"
#include "brep/repair/sew_common.h"
#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/lines_planes.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/base/pcurve_knot_ops.h"
#include "geom/eval/inversion/curve_inversion.h"
#include "geom/eval/ranges/curve_cut_reverse.h"
#include "model/curve_records.h"
#include "model/vector_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

// Tangent agreement |c - 1| allowed at a vertex between edges of two faces, and of one face.
const double JOIN_TANGENT_TWO_FACES = .0025;
// The compared value is a cosine, so 4e-4 lets the directions differ by about 1.6 degrees, and
// .0025 by about 4 degrees.
const double JOIN_TANGENT_ONE_FACE = 4e-4;
// Tolerance fraction of the uv curves rebuilt on the joined edge.
const double JOIN_UV_FRACTION = .1;

// Whether v has exactly the two edges e0 and e1 (in that order).
bool join_vertex_has_pair(gco_data* entries, int v, int* e0, int* e1)
{
    // A freed slot reads as null here, so a vertex that an earlier join removed is turned down.
    const vertex* vx = sew_vertex(entries, v);
    if (!vx || vx->ncurves != 2) return false;
    *e0 = vx->edgelist[0];
    *e1 = vx->edgelist[1];
    // Both edges must be live and distinct; one edge listed twice at v leaves nothing to join.
    return sew_edge(entries, *e0) && sew_edge(entries, *e1) && *e0 != *e1;
}

// New uv curves of the edge's uses in its faces where they had one.
void join_rebuild_uv_curves(gco_data* entries, int edge_id, double tol)
{
    const edge* e = sew_edge(entries, edge_id);
    for (int j = 0; e && j < e->nface && j < 2; ++j) {
        face* f = sew_face(entries, e->faceid[j]);
        if (!f || !f->curvelist) continue;
        int loop = -1, position = -1, index = -1;
        // A use without a uv curve stays without one.
        if (find_edge_in_face_loops(f, edge_id, &loop, &position, &index) != 0 || !f->curvelist[index]) continue;
        double ends[6];
        pcurve* uv = nullptr;
        if (make_edge_uv_curve_tol(entries, f->surfid, e->curvid, f->direction[index], JOIN_UV_FRACTION * tol, ends,
                                   &uv) == 0 &&
            uv) {
            // The old uv curve is freed only once its replacement exists, so a failed rebuild
            // leaves the face with the curve it had.
            free_pcurve(&f->curvelist[index]);
            f->curvelist[index] = uv;
        }
    }
}

// Removes the second edge at v (v joins into the second edge's far vertex) and frees what is left
// of the edge, its curve and v. false when the removal is refused.
bool join_remove_second_edge(gco_block* block, int v, int e1)
{
    // The curve id is read first because the edge record that holds it is released below.
    const int c1 = sew_edge(block->items, e1)->curvid;
    if (delete_short_edge(block, e1, v) != 0) {
        sew_trace("vertex %d delete face edge failed\n", v);
        return false;
    }
    sew_free_slot(block->items, e1);
    sew_free_slot(block->items, c1);
    sew_free_slot(block->items, v);
    return true;
}

// Moves control point i of the pcurve by the fraction of the gap h.
void join_move_point(pcurve* c, int i, const double* h, double fraction)
{
    for (int k = 0; k < 3; ++k) c->points[i][k] += fraction * h[k];
}

}  // namespace

// Works on copies of both curves: each is cut at v, the second is shifted to meet the first, and
// the two are joined before the topology changes. The arrays must follow the order of v's edge
// list, because index 0 is the edge that survives. -1 means unsuitable input, a failed copy or a
// failed evaluation; a refused cut, join or removal ends with 0.
int join_pcurve_edges_at_vertex(gco_block* block, int v, const int* curves, const int* ends, const double* params,
                                double tol)
{
    gco_data* entries = block->items;
    int e0 = 0, e1 = 0;
    if (!join_vertex_has_pair(entries, v, &e0, &e1)) return -1;
    if (sew_type_of(entries, curves[0]) != GCO_PCURVE || sew_type_of(entries, curves[1]) != GCO_PCURVE) return -1;
    pcurve* k[2] = {copy_pcurve((pcurve**)&entries[curves[0]].data), copy_pcurve((pcurve**)&entries[curves[1]].data)};
    auto release = [&]() {
        free_pcurve(&k[0]);
        free_pcurve(&k[1]);
    };
    if (!k[0] || !k[1]) {
        release();
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        double start = 0, end = 0;
        get_pcurve_extents(k[i], &start, &end);
        // The part beyond v is dropped: for extents 0 to 5 and v at 4.8, an edge ending at v keeps
        // 0 to 4.8, and one starting at v would keep 4.8 to 5.
        if (ends[i] == 1)
            end = params[i];
        else
            start = params[i];
        k[i]->trim = 1;
        k[i]->extents[0] = start;
        k[i]->extents[1] = end;
        if (trim_pcurve_to_range(&k[i]) != 0) {
            release();
            return 0;
        }
    }
    // The cut copies start at parameter 0: their ends at v are read at the normalised ends.
    double p0[3], p1[3];
    const double at0 = ends[0] == 1 ? 1.0 : 0.0, at1 = ends[1] == 1 ? 1.0 : 0.0;
    if (eval_pcurve(k[0], 1, &at0, 1, p0) != 0 || eval_pcurve(k[1], 1, &at1, 1, p1) != 0) {
        release();
        return -1;
    }
    // The gap runs from the second curve's end to the first's, so only the second curve is bent
    // and the first keeps its shape.
    const double h[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    pcurve* joined = nullptr;
    const int np = k[1]->npoints;
    if (ends[0] == 1) {
        // The first curve ends at v, so the second has to start there and follow it. The joined
        // curve then runs in the first curve's direction, as the surviving edge needs.
        if (ends[1] == 1) reverse_pcurve(&k[1]);
        join_move_point(k[1], 0, h, 1);
        if (np > 3) {
            // Moving the two points nearest v by the same vector keeps the direction of the
            // control polygon's leg at the joint.
            join_move_point(k[1], 1, h, 1);
            double f = .5;
            // The shift fades out along the curve: with 9 points, points 2, 3 and 4 move by .5,
            // .25 and .125 of the gap and the rest stay. Below 7 points the loop does nothing.
            for (int i = 2; i <= np - 5; ++i, f *= .5) join_move_point(k[1], i, h, f);
        }
        join_pcurves(k[0], k[1], &joined);
    } else {
        // Mirror case: the first curve starts at v, so the second must end there and comes first
        // in the join.
        if (ends[1] == 0) reverse_pcurve(&k[1]);
        join_move_point(k[1], np - 1, h, 1);
        if (np > 3) {
            join_move_point(k[1], np - 2, h, 1);
            double f = .5;
            // With 9 points, points 6, 5, 4 and 3 move by .5, .25, .125 and .0625 of the gap, and
            // points 0 to 2 stay.
            for (int i = np - 3; i >= 3; --i, f *= .5) join_move_point(k[1], i, h, f);
        }
        join_pcurves(k[1], k[0], &joined);
    }
    release();
    if (!joined) {
        sew_trace("vertex %d join curve failed\n", v);
        return 0;
    }
    // The edge is removed only after the joined curve exists, so a failed join leaves both edges
    // in place.
    if (!join_remove_second_edge(block, v, e1)) {
        free_pcurve(&joined);
        return 0;
    }
    // The removal works on the whole block, so the entry array is fetched again before use.
    entries = block->items;
    free_pcurve((pcurve**)&entries[curves[0]].data);
    // The joined curve takes over the first curve's entry, which now owns it; the surviving edge's
    // curve id stays valid.
    entries[curves[0]].data = joined;
    sew_trace("vertex %d merge edges successful\n", v);
    // This has to follow the exchange, since the uv curves are made from the curve now stored in
    // the entry.
    join_rebuild_uv_curves(entries, e0, tol);
    return 0;
}

// Replaces two straight edges by one: the first line's end at v is moved to the far end of the
// second. All geometric tests come before the removal, so -1 means nothing was changed.
int join_string_edges_at_vertex(gco_block* block, int v, const int* curves, const int* ends, double tol)
{
    gco_data* entries = block->items;
    int e0 = 0, e1 = 0;
    if (!join_vertex_has_pair(entries, v, &e0, &e1)) return -1;
    if (sew_type_of(entries, curves[0]) != GCO_STRING || sew_type_of(entries, curves[1]) != GCO_STRING) return -1;
    string* s0 = (string*)entries[curves[0]].data;
    string* s1 = (string*)entries[curves[1]].data;
    double line0[6], line1[6], dir[3];
    if (get_string_line(s0, line0, dir) != 0 || get_string_line(s1, line1, dir) != 0) return -1;
    // q0 and q1 are the ends away from v, and g is the first line's end at v.
    const double* q0 = ends[0] == 0 ? line0 + 3 : line0;
    const double* q1 = ends[1] == 0 ? line1 + 3 : line1;
    const double* g = ends[0] == 0 ? line0 : line0 + 3;
    double u[3] = {q1[0] - q0[0], q1[1] - q0[1], q1[2] - q0[2]};
    if (normalise_vector(u) != 0) return -1;
    const double along = (g[0] - q0[0]) * u[0] + (g[1] - q0[1]) * u[1] + (g[2] - q0[2]) * u[2];
    double off = 0;
    // Sums the squared distance of g from the line through the far ends. For q0 (0,0,0), q1
    // (10,0,0) and g (4,.003,0), along is 4 and the root is .003, which passes a tolerance of .01.
    for (int k = 0; k < 3; ++k) off += (g[k] - q0[k] - along * u[k]) * (g[k] - q0[k] - along * u[k]);
    if (std::sqrt(off) > tol) return -1;
    const double far1[3] = {q1[0], q1[1], q1[2]};
    if (!join_remove_second_edge(block, v, e1)) return 0;
    entries = block->items;
    s0 = (string*)entries[curves[0]].data;
    // Only the end at v moves, so the line keeps its direction of travel.
    double* moved = ends[0] == 0 ? s0->sections[0].points[0] : s0->sections[0].points[1];
    for (int k = 0; k < 3; ++k) moved[k] = far1[k];
    sew_trace("vertex %d merge edges successful\n", v);
    join_rebuild_uv_curves(entries, e0, tol);
    return 0;
}

// Tests each listed vertex for a smooth continuation between two edges of the same faces and joins
// them when their curve types match. Vertices that fail a test are passed over, and the result is
// 0 regardless.
int join_edges_at_two_edge_vertices(gco_block* block, int nvertices, const int* vertex_list, double tol)
{
    for (int n = 0; n < nvertices; ++n) {
        // Fetched anew for each vertex, because a join in the previous round may have changed the
        // block.
        gco_data* entries = block->items;
        const int v = vertex_list[n];
        int ids[2] = {0, 0};
        if (!join_vertex_has_pair(entries, v, &ids[0], &ids[1])) continue;
        const edge* e[2] = {sew_edge(entries, ids[0]), sew_edge(entries, ids[1])};
        if (e[0]->nface != e[1]->nface) continue;
        int fa[2] = {e[0]->faceid[0], e[0]->nface > 1 ? e[0]->faceid[1] : -1};
        int fb[2] = {e[1]->faceid[0], e[1]->nface > 1 ? e[1]->faceid[1] : -1};
        // Sorting makes the comparison independent of face order: 7, 3 and 3, 7 both become 3, 7.
        // A single face is padded with -1.
        std::sort(fa, fa + 2);
        std::sort(fb, fb + 2);
        if (fa[0] != fb[0] || fa[1] != fb[1]) continue;
        const double* at = sew_vertex(entries, v)->org;
        double tangent[2][3], params[2] = {0, 0};
        int curves[2], ends[2];
        bool usable = true;
        for (int i = 0; i < 2 && usable; ++i) {
            curves[i] = e[i]->curvid;
            ends[i] = e[i]->vertid[0] != v ? 1 : 0;
            double foot[3], dist = 0, d[6];
            // The parameter of v on each curve gives the tangent here and later the place where a
            // pcurve is cut.
            usable = invert_point_on_gco_curve(entries, curves[i], at, foot, &params[i], &dist) == 0 &&
                     eval_gco_curve_derivs(entries, curves[i], 1, &params[i], 0, d) == 0;
            // The sign turns both tangents away from v, whichever way the edges run.
            const double sign = e[i]->vertid[1] == v ? -1 : 1;
            for (int k = 0; k < 3; ++k) tangent[i][k] = sign * d[3 + k];
        }
        if (!usable) continue;
        double c = 0;
        if (normalise_vector(tangent[0]) == 0 && normalise_vector(tangent[1]) == 0) {
            // Tangents leaving v in opposite directions have dot product -1, so a straight
            // continuation gives c = 1, a right angle 0 and a fold back -1.
            c = -(tangent[0][0] * tangent[1][0] + tangent[0][1] * tangent[1][1] + tangent[0][2] * tangent[1][2]);
            const double limit = e[0]->nface == 2 ? JOIN_TANGENT_TWO_FACES : JOIN_TANGENT_ONE_FACE;
            if (std::fabs(c - 1) > limit) continue;
        }
        // A degenerate entry next to the edges at v in a face loop keeps the vertex.
        bool degenerate_next = false;
        for (int j = 0; j < e[0]->nface && j < 2 && !degenerate_next; ++j) {
            const face* f = sew_face(entries, e[0]->faceid[j]);
            int loop = -1, position = -1, index = -1;
            if (!f || find_edge_in_face_loops(f, ids[0], &loop, &position, &index) != 0) continue;
            const int first = index - position, count = f->nedges[loop];
            // True when the loop, walking this edge in its own direction, enters it at v; the
            // neighbour at v is then the previous entry, else the next one.
            const bool at_start = (ends[0] == 0 && f->direction[index] > 0) || (ends[0] == 1 && f->direction[index] < 0);
            // Wraps within the loop: in a loop of 4, position 0 entered at v looks at entry 3, and
            // position 3 left at v looks at entry 0.
            const int next = at_start ? (position == 0 ? count - 1 : position - 1) : (position == count - 1 ? 0 : position + 1);
            degenerate_next = f->edgeptr[first + next] == 0;
        }
        if (degenerate_next) continue;
        sew_trace("vertex %d edges %d %d curves match dot %f\n", v, ids[0], ids[1], c);
        const int t0 = sew_type_of(entries, curves[0]), t1 = sew_type_of(entries, curves[1]);
        // Pcurves are joined only at equal degree; other combinations, such as a conic with a
        // string, keep their vertex.
        if (t0 == GCO_PCURVE && t1 == GCO_PCURVE &&
            ((pcurve*)entries[curves[0]].data)->degree == ((pcurve*)entries[curves[1]].data)->degree) {
            if (join_pcurve_edges_at_vertex(block, v, curves, ends, params, tol) != 0)
                sew_trace("vertex %d edges %d %d pcurve join failure \n", v, ids[0], ids[1]);
        } else if (t0 == GCO_STRING && t1 == GCO_STRING) {
            if (join_string_edges_at_vertex(block, v, curves, ends, tol) != 0)
                sew_trace("vertex %d edges %d %d string join failure \n", v, ids[0], ids[1]);
        }
    }
    return 0;
}
