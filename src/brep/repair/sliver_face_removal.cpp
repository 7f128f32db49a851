// Sliver face removal and the shared edge operations of the small-feature removals.
#include "brep/repair/sliver_face_removal.h"

#include "brep/validate/edge_interval.h"
#include "brep/validate/repair_entities.h"
#include "brep/validate/face_loop_edits.h"
#include "brep/validate/small_feature_edges.h"
#include "brep/validate/edge_split_kit.h"
#include "brep/validate/face_edge_angles.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/short_edges.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/topology_utils.h"
#include "geom/eval/base/pcurve_eval.h"
#include "geom/eval/inversion/curve_projection.h"
#include "model/block_growth.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest result of compute_face_edge_angle, in that function's own unit, at which a corner still
// counts as the sharp tip of a sliver.
const double SLIVER_CORNER_MAX = 3.0;

double sfr_dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// This lookup and its edge and vertex twins give null for an id of 0 or less, an empty entry or
// another type, so callers test one pointer. There is no upper bound test: the id must lie below
// the entry count.
face* sfr_face(gco_data* entries, int id)
{
    if (id <= 0 || entries[id].header == nullptr || entries[id].header->type != GCO_FACE) return nullptr;
    return (face*)entries[id].data;
}

edge* sfr_edge(gco_data* entries, int id)
{
    if (id <= 0 || entries[id].header == nullptr || entries[id].header->type != GCO_EDGE) return nullptr;
    return (edge*)entries[id].data;
}

vertex* sfr_vertex(gco_data* entries, int id)
{
    if (id <= 0 || entries[id].header == nullptr || entries[id].header->type != GCO_VERTEX) return nullptr;
    return (vertex*)entries[id].data;
}

// Start and end vertex of the use at entry k in loop order.
void sfr_use_ends(const face* f, const edge* e, int k, int* start, int* end)
{
    // A face without a direction array has its edges read from vertid[0] to vertid[1]. A direction
    // of zero or less swaps the two ends.
    const bool along = f->direction == nullptr || f->direction[k] > 0;
    *start = along ? e->vertid[0] : e->vertid[1];
    *end = along ? e->vertid[1] : e->vertid[0];
}

// Takes the face out of the solid's face list; the shell's count drops.
void sfr_remove_face_from_solid(gco_data* entries, int solid_id, int face_id)
{
    brep* s = solid_of_entry(entries, solid_id);
    if (s == nullptr) return;
    int k = 0;
    for (int sh = 0; sh < s->nshells; ++sh) {
        // k runs on through all shells because faceid is one flat list. With shells of 3 and 2
        // faces, removing the face at k = 1 shifts slots 2 to 4 down by one, sets slot 4 to -1 and
        // leaves counts of 2 and 2. The total has to be taken before the shell's count drops.
        for (int i = 0; i < s->nfaces[sh]; ++i, ++k) {
            if (s->faceid[k] != face_id) continue;
            int total = 0;
            for (int t = 0; t < s->nshells; ++t) total += s->nfaces[t];
            for (int j = k; j + 1 < total; ++j) s->faceid[j] = s->faceid[j + 1];
            s->faceid[total - 1] = -1;
            s->nfaces[sh]--;
            return;
        }
    }
}

bool sfr_face_in_solid(gco_data* entries, int solid_id, int face_id)
{
    const brep* s = solid_of_entry(entries, solid_id);
    if (s == nullptr) return false;
    int total = 0;
    for (int t = 0; t < s->nshells; ++t) total += s->nfaces[t];
    for (int k = 0; k < total; ++k)
        if (s->faceid[k] == face_id) return true;
    return false;
}

// A face that no longer exists counts as 0 uses, so the progress tests in remove_sliver_face also
// see a drop when an operation deleted the face.
int sfr_loop_count(gco_data* entries, int face_id)
{
    const face* f = sfr_face(entries, face_id);
    return (f != nullptr && f->ndom > 0) ? f->nedges[0] : 0;
}

} // namespace

int remove_small_edge(gco_block* block, int edge_id, double tol)
{
    return delete_short_edge_checked(block, edge_id, tol);
}

// The face is closed up by letting its second edge stand in for the first: the neighbour across e1
// takes e2 into its loop, then e1, the face and its surface go. It returns 0 on each path, also
// when the face does not have exactly one loop of two uses and is left alone.
int collapse_two_edge_face(gco_data* entries, int solid_id, int face_id)
{
    face* f = sfr_face(entries, face_id);
    if (f == nullptr || f->ndom > 1 || f->ndom < 1 || f->nedges[0] != 2) return 0;
    const int e1_id = f->edgeptr[0], e2_id = f->edgeptr[1];
    edge* e1 = sfr_edge(entries, e1_id);
    edge* e2 = sfr_edge(entries, e2_id);
    if (e1 == nullptr || e2 == nullptr) return 0;
    // g is the face on the far side of e1, negative when e1 has no other face.
    const int g = e1->faceid[0] == face_id ? e1->faceid[1] : e1->faceid[0];
    brep* s = solid_of_entry(entries, solid_id);
    auto drop_edge = [&](int id) {
        edge* e = sfr_edge(entries, id);
        if (e == nullptr) return;
        for (int end = 0; end < 2; ++end) {
            vertex* v = sfr_vertex(entries, e->vertid[end]);
            if (v == nullptr) continue;
            // The edge is taken off the vertex before the count is tested, so a vertex goes only
            // with its last edge. The curve is deleted ahead of the edge because its id is read
            // from the edge record.
            remove_vertex_edge(v, id);
            if (v->ncurves == 0) delete_entity(entries, e->vertid[end]);
        }
        delete_entity(entries, e->curvid);
        delete_entity(entries, id);
    };
    // The face is the last one of the first shell and e1 has no neighbour, so nothing can take
    // over an edge: both edges, the surface and the face are deleted and the shell's count becomes
    // 0.
    if (g < 0 && s != nullptr && s->nshells > 0 && s->nfaces[0] < 2) {
        for (int k = 0; k < 2; ++k)
            if (f->edgeptr[k] > 0) drop_edge(f->edgeptr[k]);
        delete_entity(entries, f->surfid);
        delete_entity(entries, face_id);
        s->nfaces[0] = 0;
        return 0;
    }
    if (g < 0) {
        // With no neighbour to receive e2, it only loses this face. The surviving face id moves to
        // slot 0 so that slot 1 is the empty one, and an edge left without faces is dropped.
        if (e2->faceid[0] == face_id) e2->faceid[0] = e2->faceid[1];
        e2->faceid[1] = -1;
        e2->nface--;
        if (e2->nface <= 0) drop_edge(e2_id);
    } else {
        face* gf = sfr_face(entries, g);
        int loop = -1, position = -1, index = -1;
        if (gf == nullptr || find_edge_in_face_loops(gf, e1_id, &loop, &position, &index) != 0) return 0;
        const int d0 = f->direction[0], d1 = f->direction[1];
        gf->edgeptr[index] = e2_id;
        // Equal directions in a two-use loop mean the edges run opposite ways in space, so the
        // neighbour's direction must flip: with d0 = d1 = 1 and -1 in the neighbour, -(1 * -1 * 1)
        // = 1. With d0 = 1 and d1 = -1 the edges run alike, and -(-1 * -1 * 1) = -1 keeps it.
        gf->direction[index] = -(d1 * gf->direction[index] * d0);
        if (e2->faceid[0] == face_id) e2->faceid[0] = g;
        else if (e2->faceid[1] == face_id) e2->faceid[1] = g;
    }
    for (int end = 0; end < 2; ++end) {
        vertex* v = sfr_vertex(entries, e1->vertid[end]);
        if (v != nullptr) remove_vertex_edge(v, e1_id);
    }
    sfr_remove_face_from_solid(entries, solid_id, face_id);
    // Curve and surface ids are read from the edge and face records, so each is deleted before the
    // record that names it.
    delete_entity(entries, e1->curvid);
    delete_entity(entries, e1_id);
    delete_entity(entries, f->surfid);
    delete_entity(entries, face_id);
    return 0;
}

// Two consecutive uses S to C and C to T, with S and T within tol, fold onto each other. One edge
// is left for the neighbouring faces, or none if there are no neighbours, and S and T merge at
// their midpoint. Returns 0, or -1 when the pair does not fit or a step fails.
int merge_sliver_edges(gco_data* entries, int edge1, int edge2, int face_id, double tol)
{
    face* f = sfr_face(entries, face_id);
    if (f == nullptr) return -1;
    int loop = -1, position = -1, index = -1;
    if (find_edge_in_face_loops(f, edge1, &loop, &position, &index) != 0) return -1;
    const int first = face_loop_first_use(f, loop), last = first + f->nedges[loop] - 1;
    int next = -1, prev = -1;
    int k1 = index;
    // The edges may be given in either order. An empty branch means edge2 already follows edge1;
    // if it precedes it, the names are swapped so that edge1 is the earlier use from here on.
    // remove_sliver_face passes them the second way round.
    if (find_next_loop_edge(f, index, loop, first, last, &next) == 0 && f->edgeptr[next] == edge2) {
    } else if (find_previous_loop_edge(f, index, loop, first, last, &prev) == 0 && f->edgeptr[prev] == edge2) {
        std::swap(edge1, edge2);
        k1 = prev;
        next = index;
    } else {
        return -1;
    }
    edge* e1 = sfr_edge(entries, edge1);
    edge* e2 = sfr_edge(entries, edge2);
    if (e1 == nullptr || e2 == nullptr) return -1;
    int s_id, c_id, c2, t_id;
    sfr_use_ends(f, e1, k1, &s_id, &c_id);
    sfr_use_ends(f, e2, next, &c2, &t_id);
    // Both uses have to meet in the same vertex entry; two distinct vertices at one position are
    // refused.
    if (c_id != c2) return -1;
    vertex* S = sfr_vertex(entries, s_id);
    vertex* C = sfr_vertex(entries, c_id);
    vertex* T = sfr_vertex(entries, t_id);
    if (S == nullptr || C == nullptr || T == nullptr || sfr_dist(S->org, T->org) > tol) return -1;
    const int d1 = f->direction[k1], d2 = f->direction[next];
    const bool two1 = e1->nface == 2, two2 = e2->nface == 2;
    bool go1 = false, go2 = false;
    // Which edge goes depends on who else needs it. With neighbours on both, edge1 goes and edge2
    // replaces it in edge1's other face. With one neighbour, the edge without it goes. With none,
    // both go.
    if (two1 && two2) {
        const int f1 = e1->faceid[0] == face_id ? e1->faceid[1] : e1->faceid[0];
        face* other = sfr_face(entries, f1);
        int l2 = -1, p2 = -1, i2 = -1;
        if (other == nullptr || find_edge_in_face_loops(other, edge1, &l2, &p2, &i2) != 0) return -1;
        if (e2->faceid[0] == face_id) e2->faceid[0] = f1;
        else e2->faceid[1] = f1;
        other->edgeptr[i2] = edge2;
        // Equal directions mean edge1 runs S to C while edge2 runs C to T, back the way edge1
        // came, so the other face has to use edge2 in reverse. With unequal directions both run
        // the same way and the sign stays.
        if (d1 == d2) other->direction[i2] = -other->direction[i2];
        go1 = true;
    } else if (two1) {
        if (e1->faceid[0] == face_id) e1->faceid[0] = e1->faceid[1];
        e1->faceid[1] = -1;
        e1->nface = 1;
        go2 = true;
    } else if (two2) {
        if (e2->faceid[0] == face_id) e2->faceid[0] = e2->faceid[1];
        e2->faceid[1] = -1;
        e2->nface = 1;
        go1 = true;
    } else {
        go1 = go2 = true;
    }
    double mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = .5 * (S->org[k] + T->org[k]);
    if (go1 != go2) {
        const int going = go1 ? edge1 : edge2;
        // The vertex at the far end of the departing edge merges into the far end of the kept
        // edge, while C stays as the kept edge's other end.
        const int going_far = go1 ? s_id : t_id, kept_far = go1 ? t_id : s_id;
        remove_vertex_edge(C, going);
        remove_vertex_edge(sfr_vertex(entries, going_far), going);
        vertex* K = sfr_vertex(entries, kept_far);
        // The survivor is moved to the midpoint before the merge, so the two vertices are then at
        // most half of tol apart.
        for (int k = 0; k < 3; ++k) K->org[k] = mid[k];
        if (merge_coincident_vertices(entries, kept_far, going_far, tol) != 0) return -1;
    } else {
        // If C carries only these two edges it disappears with them. Otherwise other edges still
        // need it, and just the two links are removed.
        if (C->ncurves == 2) {
            if (delete_entity(entries, c_id) != 0) return -1;
        } else {
            remove_vertex_edge(C, edge1);
            remove_vertex_edge(C, edge2);
        }
        remove_vertex_edge(S, edge1);
        remove_vertex_edge(T, edge2);
        for (int k = 0; k < 3; ++k) T->org[k] = mid[k];
        if (merge_coincident_vertices(entries, t_id, s_id, tol) != 0) return -1;
    }
    // Both uses leave this face's loops whichever edge survives, since the surviving edge now
    // bounds only the neighbouring faces. The uses go before the edge entries they refer to are
    // deleted.
    if (remove_edge_from_face_loops(f, edge1) != 0 || remove_edge_from_face_loops(f, edge2) != 0) return -1;
    for (int k = 0; k < 2; ++k) {
        const bool goes = k == 0 ? go1 : go2;
        const int id = k == 0 ? edge1 : edge2;
        edge* e = sfr_edge(entries, id);
        if (!goes || e == nullptr) continue;
        if (delete_entity(entries, e->curvid) != 0 || delete_entity(entries, id) != 0) return -1;
    }
    return 0;
}

// The point is projected onto the edge's curve, and the edge is cut there into the old edge and a
// new one with a new vertex between them. The checks come first, so a refusal by them leaves the
// edge and its faces uncut. Returns 0 or -1.
int split_edge_at_point(gco_block* block, int edge_id, const double* point, double tol)
{
    if (repair_record(block, edge_id, GCO_EDGE) == nullptr) return -1;
    gco_data* entries = block->items;
    edge* e = sfr_edge(entries, edge_id);
    if (e == nullptr) return -1;
    double foot[3], t = 0, d = 0;
    if (project_point_to_gco_curve(entries, e->curvid, point, .001 * tol, foot, &t, &d) != 0) return -1;
    double iv[2];
    if (get_edge_curve_interval(block, edge_id, iv) != 0) return -1;
    if (t < std::min(iv[0], iv[1]) || t > std::max(iv[0], iv[1])) return -1;
    for (int end = 0; end < 2; ++end) {
        const vertex* v = sfr_vertex(entries, e->vertid[end]);
        // A foot within tol of an end vertex would create another edge of that length, so the
        // split is refused. Callers with a foot close to an end have to pass a smaller tol.
        if (v == nullptr || sfr_dist(v->org, foot) <= tol) return -1;
    }
    // The split needs three free entries: d0 for the curve, d0 + 1 for the edge and d0 + 2 for the
    // vertex. Growing the block can move its items, so both pointers are fetched again below.
    if (block->capacity - block->count < 3 && increase_gco_block_size(block, 3) != 0) return -1;
    entries = block->items;
    e = sfr_edge(entries, edge_id);
    int faces[2] = {-1, -1}, domains[2] = {-1, -1}, positions[2] = {-1, -1};
    double params[2] = {0, 0};
    bool has_uv[2] = {false, false};
    for (int k = 0; k < e->nface && k < 2; ++k) {
        face* f = sfr_face(entries, e->faceid[k]);
        int loop = -1, position = -1, index = -1;
        if (f == nullptr || find_edge_in_face_loops(f, edge_id, &loop, &position, &index) != 0) return -1;
        faces[k] = e->faceid[k];
        domains[k] = loop;
        positions[k] = index;
        pcurve* uv = f->curvelist ? f->curvelist[index] : nullptr;
        if (uv != nullptr) {
            double s = 0, a = 0, b = 0;
            if (sample_face_edge_curve_points(entries, f->surfid, uv, point, &s) != 0) return -1;
            get_pcurve_extents(uv, &a, &b);
            // The cut has to lie clearly inside the uv curve, not just at its end: for extents 0
            // to 2 the margin is 2e-6, which leaves 2e-6 to 1.999998. The parameter is found
            // separately for each face, as each uv curve has its own.
            const double margin = 1e-6 * std::fabs(b - a);
            if (s < std::min(a, b) + margin || s > std::max(a, b) - margin) return -1;
            params[k] = s;
            has_uv[k] = true;
        }
    }
    const int d0 = block->count;
    if (split_edge_curve_at_param(entries, e->curvid, d0, t) != 0) return -1;
    if (create_split_edge_and_vertex(entries, edge_id, d0, foot, d0 + 1, d0 + 2) != 0) {
        free_split_work_slots(entries, d0);
        return -1;
    }
    // The entries count as part of the block only once curve, edge and vertex exist; a failure
    // before this point leaves the count as it was.
    block->count += 3;
    for (int k = 0; k < 2; ++k) {
        if (faces[k] < 0) continue;
        // A face with a uv curve for the use has that curve split along with it. One without gets
        // just the extra slot for the new edge.
        const int rc = has_uv[k] ? split_face_edge_pcurve(entries, faces[k], domains[k], positions[k], params[k], d0 + 1)
                                 : insert_face_edge_slot((face*)entries[faces[k]].data, domains[k], positions[k], d0 + 1);
        if (rc != 0) return -1;
    }
    return 0;
}

// The face is closed like a zip from its sharpest corner: the two edges meeting there are cut to
// equal length if needed and merged, and the function calls itself on what remains. Those calls
// follow a drop in the use count, so the recursion ends, at the latest in the cases of two uses or
// fewer.
int remove_sliver_face(gco_block* block, int solid_id, int face_id, double tol)
{
    if (repair_record(block, face_id, GCO_FACE) == nullptr || repair_entity_type(block, solid_id) < 0) return -1;
    gco_data* entries = block->items;
    check_brep_topology(entries, solid_id);
    face* f = sfr_face(entries, face_id);
    if (f == nullptr || f->ndom > 1 || f->ndom < 1 || !sfr_face_in_solid(entries, solid_id, face_id)) return -1;
    const double tol1 = 1.01 * tol;
    // Uses without an edge are removed from the back, so a removal does not shift the positions
    // still to be visited.
    for (int k = f->nedges[0] - 1; k >= 0; --k)
        if (f->edgeptr[k] == 0) remove_face_loop_use(f, 0, k);
    f = sfr_face(entries, face_id);
    if (f == nullptr || f->ndom < 1) return -1;
    const int n = f->nedges[0];
    if (n <= 2) {
        int sum = 0;
        for (int k = 0; k < n; ++k)
            if (f->edgeptr[k] > 0) sum += is_short_edge(entries, f->edgeptr[k], tol1);
        // If each remaining edge is short the face is a speck and goes as a whole; a loop emptied
        // by the clean-up above takes this path too, as 0 equals 0. Otherwise it is a strip
        // between two edges and is collapsed onto one.
        if (sum == n) return remove_small_face(block, face_id, tol1);
        return collapse_two_edge_face(entries, solid_id, face_id);
    }
    // The start value of 10 lies above SLIVER_CORNER_MAX, so if no corner is below it fc stays -1
    // and the face is refused. Corners whose angle cannot be computed are passed over.
    double smallest = 10;
    int fc = -1;
    for (int l = 0; l < n; ++l) {
        double a = 0;
        if (compute_face_edge_angle(entries, face_id, l, tol1, &a, nullptr) == 0 && a < smallest) {
            smallest = a;
            fc = l;
        }
    }
    if (fc < 0 || smallest > SLIVER_CORNER_MAX) return -1;
    int p = -1;
    if (find_previous_loop_edge(f, fc, 0, 0, n - 1, &p) != 0) return -1;
    int o_id = f->edgeptr[fc], m_id = f->edgeptr[p];
    // A short edge at the corner is removed instead of merged, and the search starts over.
    // Requiring fewer uses than before stops the recursion from repeating the same state.
    for (int id : {o_id, m_id}) {
        if (is_short_edge(entries, id, tol1) != 1) continue;
        if (remove_small_edge(block, id, tol1) != 0) return -1;
        if (sfr_loop_count(block->items, face_id) >= n) return -1;
        return remove_sliver_face(block, solid_id, face_id, tol);
    }
    edge* o = sfr_edge(entries, o_id);
    edge* m = sfr_edge(entries, m_id);
    if (o == nullptr || m == nullptr) return -1;
    int v_id, a_id, b_id, dummy;
    // Edge o leaves the corner V towards A, and edge m arrives at V from B. D is then the gap
    // between the far ends, which has to close for the edges to be merged.
    sfr_use_ends(f, o, fc, &v_id, &a_id);
    sfr_use_ends(f, m, p, &b_id, &dummy);
    const vertex* V = sfr_vertex(entries, v_id);
    const vertex* A = sfr_vertex(entries, a_id);
    const vertex* B = sfr_vertex(entries, b_id);
    if (V == nullptr || A == nullptr || B == nullptr) return -1;
    double D = sfr_dist(A->org, B->org);
    if (D > tol1) {
        print_debug_msg("INFO : dist (%f) > tol (%f) - attempt to split one of the edges (%d %d)\n", D, tol1, o_id, m_id);
        // Tells whether x falls onto the other edge: its foot must be nearer than 2 * tol1 and
        // strictly inside the edge's interval. That marks the other edge as the longer one, to be
        // cut at the foot.
        auto counts = [&](int edge_id, int curve, const double* x, double* foot_out) {
            double foot[3], t = 0, d = 0, iv[2];
            if (project_point_to_gco_curve(block->items, curve, x, .1 * tol, foot, &t, &d) != 0 || d >= 2 * tol1) return false;
            if (get_edge_curve_interval(block, edge_id, iv) != 0) return false;
            if (!(t > std::min(iv[0], iv[1]) && t < std::max(iv[0], iv[1]))) return false;
            std::copy(foot, foot + 3, foot_out);
            return true;
        };
        double fo[3], fm[3];
        // The positions are copied out because removing or splitting an edge below can delete
        // these vertices or move the block's entries.
        const double vp[3] = {V->org[0], V->org[1], V->org[2]}, ap[3] = {A->org[0], A->org[1], A->org[2]},
                     bp[3] = {B->org[0], B->org[1], B->org[2]};
        const bool on_o = counts(o_id, o->curvid, bp, fo);
        const bool on_m = counts(m_id, m->curvid, ap, fm);
        if (on_m) {
            const double dvm = sfr_dist(vp, fm), dbm = sfr_dist(bp, fm);
            if (dvm < tol && is_short_edge(block->items, o_id, 1.5 * tol) == 1) {
                if (remove_small_edge(block, o_id, 1.5 * tol) != 0) return -1;
                if (sfr_loop_count(block->items, face_id) < n) return remove_sliver_face(block, solid_id, face_id, tol);
            }
            // split_edge_at_point refuses a foot within its tolerance of an end, so that tolerance
            // is set to .9 of the actual distance when the foot is near one. With tol .01 and a
            // foot .004 from V it becomes .0036, and the split is accepted.
            const double st = dvm < tol ? .9 * dvm : (dbm < tol ? .9 * dbm : tol);
            if (split_edge_at_point(block, m_id, ap, st) != 0) return -1;
            // The new use follows p: the piece that ends at the corner is now at p + 1.
            if (fc > p) ++fc;
            ++p;
            m_id = ((face*)block->items[face_id].data)->edgeptr[p];
            // The gap is now measured from A to the cut on m, since the piece of m next to the
            // corner ends there and no longer at B.
            D = sfr_dist(ap, fm);
        } else if (on_o) {
            const double dvo = sfr_dist(vp, fo), dao = sfr_dist(ap, fo);
            if (dvo < tol && is_short_edge(block->items, m_id, 1.5 * tol) == 1) {
                if (remove_small_edge(block, m_id, 1.5 * tol) != 0) return -1;
                if (sfr_loop_count(block->items, face_id) < n) return remove_sliver_face(block, solid_id, face_id, tol);
            }
            const double st = dvo < tol ? .9 * dvo : (dao < tol ? .9 * dao : tol);
            if (split_edge_at_point(block, o_id, bp, st) != 0) return -1;
            // The piece that starts at the corner stays at fc.
            if (p > fc) ++p;
            o_id = ((face*)block->items[face_id].data)->edgeptr[fc];
            D = sfr_dist(fo, bp);
        } else {
            return -1;
        }
    }
    // The foot test admits distances up to 2 * tol1, so after a split the gap is checked again
    // against the tolerance of the merge.
    if (!(D < tol1)) return -1;
    entries = block->items;
    f = sfr_face(entries, face_id);
    print_debug_msg("INFO : dist (%f) < tol (%f) - attempt to merge the %d edges in face %d\n", D, tol1, f->nedges[0],
                    face_id);
    const int count_now = f->nedges[0];
    // With three uses, pp is the edge across the gap from A to B. Removing it leaves a loop of two
    // edges, which collapse_two_edge_face closes.
    if (count_now == 3) {
        int pp = -1;
        if (find_previous_loop_edge(f, p, 0, 0, count_now - 1, &pp) != 0) return -1;
        if (remove_small_edge(block, f->edgeptr[pp], tol1) != 0) return -1;
        return collapse_two_edge_face(block->items, solid_id, face_id);
    }
    // When the corner is formed by one edge used twice in a row, there is no pair to merge and the
    // edge is handled on its own.
    const int rc = o_id == m_id ? process_double_edge_vertices(entries, o_id)
                                : merge_sliver_edges(entries, o_id, m_id, face_id, tol1);
    if (rc != 0) return -1;
    // A split adds one use and a merge takes two: 5 uses become 6 and then 4, or 3 without the
    // split. Both are below n, so the rest is processed again; if the count did not fall, the face
    // is given up.
    if (sfr_loop_count(block->items, face_id) < n) return remove_sliver_face(block, solid_id, face_id, tol);
    return -1;
}
