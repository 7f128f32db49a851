/*
 * Measures edges, collapses an edge into one of its end vertices and merges two vertices that lie
 * together. Topology is linked by entry ids in both directions, a vertex listing its edges and an
 * edge naming its vertices and faces, so each change rewrites both sides. Collapse and merge run
 * their checks and allocate the new edge list before they touch vertices or loops; that is why
 * later steps use looked-up records without testing them again. Removed entities keep their slots
 * as dead entries, so that ids elsewhere stay valid. The collapse takes the edge out of its faces
 * first, then joins the vertices, and deletes the curve and the edge last.
 */
#include "brep/validate/short_edges.h"

#include "brep/validate/edge_uv_dispatch.h"
#include "brep/validate/face_deletion.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_curve_release.h"
#include "geom/eval/ranges/curve_extents.h"
#include "geom/eval/base/curve_eval.h"
#include "geom/eval/base/surface_eval.h"
#include "geom/eval/ranges/surface_degeneracy.h"
#include "geom/eval/uvspace/edge_curves_from_uv.h"
#include "model/attributes.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

double dist(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Null for an id below 1, a dead entry or another type, so callers can pass codes such as -1
// unchecked. There is no upper bound here: the id has to lie below the block's count.
vertex* vertex_at(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_VERTEX || !entries[id].data) return nullptr;
    return (vertex*)entries[id].data;
}

edge* edge_at(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_EDGE || !entries[id].data) return nullptr;
    return (edge*)entries[id].data;
}

// The slot and its header stay; with the data gone and the type cleared, vertex_at and edge_at
// give null for the id from then on.
void mark_dead(gco_data* entries, int id)
{
    free_entity_data(entries, id);
    entries[id].data = nullptr;
    entries[id].he_id = -1;
    if (entries[id].header) entries[id].header->type = GCO_NONE;
}

// Faces of the solid whose loops hold vertex `from` as a single-vertex use (a cone's apex, a
// sphere's pole) name vertex `to` instead, so that no face keeps the id of a merged vertex.
void relink_vertex_uses(gco_data* entries, int solid_id, int from, int to)
{
    const brep* b = solid_of_entry(entries, solid_id);
    if (!b) return;
    int nfaces = 0;
    // The faces of all shells lie one after another in faceid, so the sum over the shells is
    // enough for one flat walk.
    for (int s = 0; s < b->nshells; s++) nfaces += b->nfaces[s];
    for (int i = 0; i < nfaces; i++) {
        face* f = face_of_entry(entries, b->faceid[i]);
        if (!f) continue;
        const int uses = face_use_count(f);
        for (int u = 0; u < uses; u++)
            if (f->edgeptr[u] == -from) f->edgeptr[u] = -to;
    }
}

// index and first count through the whole face, as edgeptr, direction and curvelist do, while loop
// indexes nedges. An index of -1 means that no use was found.
struct use_place {
    int face = -1, loop = -1, index = -1, first = 0, count = 0;
};

// Before use `index` (of the loop starting at `first`, `count` uses) of the collapsing edge leaves
// the face: the uv curve next to it that met it at the removed vertex is moved to end where the
// use met the kept vertex, so that the loop still closes in (u, v). Nothing for a closed edge or
// a use without uv curves about it.
void join_uv_gap_of_removed_use(face* f, const edge* e, int vertex_id, int index, int first, int count)
{
    if (count < 2 || e->vertid[0] == e->vertid[1]) return;
    // Neighbours wrap inside the loop: with first 4 and count 3, index 4 has 6 before it and 5
    // after it.
    const int prev = index == first ? first + count - 1 : index - 1;
    const int next = index == first + count - 1 ? first : index + 1;
    pcurve* own = f->curvelist[index];
    if (!own || !f->curvelist[prev] || !f->curvelist[next]) return;
    // A use with direction 1 or more runs from vertid[0] to vertid[1], any other the opposite way,
    // so the vertex where the use starts depends on it.
    const bool removed_at_start = (f->direction[index] >= 1 ? e->vertid[0] : e->vertid[1]) == vertex_id;
    double ends[6];
    if (get_pcurve_end_points(own, ends) != 0) return;
    // ends holds the start in its first three values and the end in the last three. If the use
    // started at the removed vertex, the previous curve ended there and its end moves to this
    // use's end; otherwise the next curve's start moves to this use's start.
    set_pcurve_end_point(removed_at_start ? f->curvelist[prev] : f->curvelist[next], removed_at_start ? ends + 3 : ends,
                         removed_at_start ? 1 : 0);
}

}  // namespace

int is_short_edge(gco_data* entries, int edge_id, double tol)
{
    const edge* e = edge_at(entries, edge_id);
    if (!e) return -1;
    const vertex* a = vertex_at(entries, e->vertid[0]);
    const vertex* b = vertex_at(entries, e->vertid[1]);
    if (!a || !b) return -1;
    // The polyline can't be shorter than the straight distance between its ends, so this settles
    // the long edges without evaluating the curve.
    if (dist(a->org, b->org) >= tol) return 0;
    const double t[3] = {.25, .5, .75};
    double p[9];
    if (eval_gco_curve(entries, e->curvid, 3, t, 1, p) != 0) return -1;
    // The inner points matter for edges whose ends meet: a full circle of radius 1 on one vertex
    // has end distance 0, but its quarter points give four chords of 1.414, about 5.66 in all.
    const double length = dist(a->org, p) + dist(p, p + 3) + dist(p + 3, p + 6) + dist(p + 6, b->org);
    return length < tol ? 1 : 0;
}

int merge_coincident_vertices(gco_data* entries, int keep, int merge, double tol)
{
    if (keep == merge) return 0;
    vertex* k = vertex_at(entries, keep);
    vertex* m = vertex_at(entries, merge);
    if (!k || !m || k->solid != m->solid || dist(k->org, m->org) > tol) return -1;
    // Each edge of the vertex that goes must be alive and name it. This is checked before any
    // change, and the loop that renames the ends relies on it.
    for (int i = 0; i < m->ncurves; i++) {
        const edge* e = edge_at(entries, m->edgelist[i]);
        if (!e || (e->vertid[0] != merge && e->vertid[1] != merge)) return -1;
    }
    // The extra element keeps the request above zero bytes when neither vertex has edges.
    int32_t* list = (int32_t*)gco_malloc(sizeof(int32_t) * (size_t)(k->ncurves + m->ncurves + 1));
    if (!list) return -1;
    for (int i = 0; i < k->ncurves; i++) list[i] = k->edgelist[i];
    for (int i = 0; i < m->ncurves; i++) {
        list[k->ncurves + i] = m->edgelist[i];
        edge* e = edge_at(entries, m->edgelist[i]);
        // Both ends are tested because a closed edge names the merged vertex twice.
        for (int j = 0; j < 2; j++)
            if (e->vertid[j] == merge) e->vertid[j] = keep;
    }
    const int total = k->ncurves + m->ncurves;
    free(k->edgelist);
    k->edgelist = list;
    k->ncurves = total;
    // This reads m->solid, so it has to come before the vertex is freed.
    relink_vertex_uses(entries, m->solid, merge, keep);
    free_vertex(&m);
    // free_vertex was given the address of the local pointer, so the entry's own pointer has to be
    // cleared separately.
    entries[merge].data = nullptr;
    if (entries[merge].attributes) free_attributes(&entries[merge].attributes);
    if (entries[merge].relations) free_relations(&entries[merge].relations);
    entries[merge].he_id = -1;
    if (entries[merge].header) entries[merge].header->type = GCO_NONE;
    return 0;
}

int delete_short_edge(gco_block* block, int edge_id, int vertex_id)
{
    // Ids from outside are looked at only when they lie in the block.
    if (!block || edge_id < 1 || edge_id >= block->count || vertex_id < 1 || vertex_id >= block->count) return -1;
    gco_data* entries = block->items;
    edge* e = edge_at(entries, edge_id);
    if (!e || e->nface > 2) return -1;
    // A seam edge is used twice by one face, so both of its face slots hold the same id.
    const bool seam = e->nface == 2 && e->faceid[0] == e->faceid[1];
    // Faces made of this edge alone go with it.
    for (int i = 0; i < e->nface && i < 2; i++) {
        face* f = face_of_entry(entries, e->faceid[i]);
        if (!f || f->ndom != 1 || f->nedges[0] != 1 || f->edgeptr[0] != edge_id) continue;
        const int solid = f->solid;
        if (delete_solid_face(entries, e->faceid[i]) != 0) return -1;
        brep* b = solid_of_entry(entries, solid);
        if (b && b->nshells == 1 && b->nfaces[0] == 0) delete_entity(entries, solid);
        // Deleting the face may take the edge with it; then nothing is left to collapse and the
        // call has succeeded.
        if (!entries[edge_id].data) return 0;
        e = edge_at(entries, edge_id);
        if (!e) return 0;
    }
    // Where the edge lies in each face: the last use in the first face, the first in the second.
    std::vector<use_place> places;
    for (int i = 0; i < e->nface && i < 2; i++) {
        face* f = face_of_entry(entries, e->faceid[i]);
        if (!f) return -1;
        use_place p;
        p.face = e->faceid[i];
        int c = 0;
        // For the first face later matches overwrite earlier ones, for the second the first match
        // stays. On a seam with uses at 1 and 3 the first place takes 3 and the second 1, so the
        // two places differ.
        for (int d = 0; d < f->ndom; c += f->nedges[d], d++)
            for (int k = c; k < c + f->nedges[d]; k++)
                if (f->edgeptr[k] == edge_id && (i == 0 || p.index < 0) && !(seam && i == 1 && k == places[0].index)) {
                    p.loop = d;
                    p.index = k;
                    p.first = c;
                    p.count = f->nedges[d];
                }
        if (p.index < 0) return -1;
        // An outer loop may not become empty, so the collapse is refused when it consists of this
        // edge alone or of the two uses of a seam. Inner loops may vanish.
        if (p.loop == 0 && p.count == 1 && !seam) return -1;
        if (seam && p.loop == 0 && p.count == 2) return -1;
        places.push_back(p);
    }
    // For a closed edge keep equals vertex_id, which later means that no vertices are joined. If
    // vertex_id isn't an end, keep is -1 and the null test below refuses.
    const int keep = e->vertid[0] == vertex_id ? e->vertid[1] : (e->vertid[1] == vertex_id ? e->vertid[0] : -1);
    vertex* kv = vertex_at(entries, keep);
    vertex* gv = vertex_at(entries, vertex_id);
    if (keep < 0 || !kv || !gv) return -1;
    for (int i = 0; i < gv->ncurves; i++) {
        const edge* o = edge_at(entries, gv->edgelist[i]);
        if (gv->edgelist[i] != edge_id && (!o || (o->vertid[0] != vertex_id && o->vertid[1] != vertex_id))) return -1;
    }
    bool listed = false;
    for (int i = 0; i < kv->ncurves; i++) listed |= kv->edgelist[i] == edge_id;
    if (!listed) return -1;
    // The kept vertex's new edge list is allocated before anything changes, so that a failed
    // allocation refuses the collapse with the block as it was.
    int32_t* merged_list = nullptr;
    if (keep != vertex_id) {
        // Starting at 1 keeps the request above zero bytes when this edge was the only one at both
        // vertices.
        size_t n = 1;
        for (int i = 0; i < kv->ncurves; i++) n += kv->edgelist[i] != edge_id;
        for (int i = 0; i < gv->ncurves; i++) n += gv->edgelist[i] != edge_id;
        merged_list = (int32_t*)gco_malloc(sizeof(int32_t) * n);
        if (!merged_list) return -1;
    }

    // Process the uses from the second face back to the first; a seam's use removed before
    // the other in the same loop moves that one down.
    bool removed_earlier = false;
    for (int pi = (int)places.size() - 1; pi >= 0; pi--) {
        use_place& p = places[pi];
        face* f = face_of_entry(entries, p.face);
        // With uses at 1 and 3 in a loop of four, taking out use 1 moves the other to 2 and leaves
        // three uses, so the stored place is corrected before it is used.
        if (pi == 0 && places.size() == 2 && places[1].face == p.face && places[1].index < p.index && removed_earlier) {
            p.index--;
            p.count--;
        }
        int du = 0, dv = 0;
        double box[4];
        get_gco_surface_degeneracy_tol(entries, f->surfid, .001, &du, &dv, box);
        int pole = 0;
        double q[6];
        const double corners[4] = {box[0], box[1], box[2], box[3]};
        // A side of the parameter box that shrinks to a point has that point at each of its
        // corners, so evaluating two opposite corners is enough to see whether the kept vertex
        // sits on a pole.
        if ((du | dv) && eval_gco_surface_points(entries, f->surfid, 2, corners, q) == 0) {
            if (((du & 1) || (dv & 1)) && dist(q, kv->org) <= .001) pole = 1;
            else if (((du & 2) || (dv & 2)) && dist(q + 3, kv->org) <= .001) pole = 2;
        }
        const int prev = p.index == p.first ? p.first + p.count - 1 : p.index - 1;
        const int next = p.index == p.first + p.count - 1 ? p.first : p.index + 1;
        // A neighbour with code 0 is already a degenerate use; this use is then taken out like an
        // ordinary one, so that two don't follow each other.
        if (pole && (f->edgeptr[prev] == 0 || f->edgeptr[next] == 0)) pole = 0;
        if (pole && p.count > 1) {
            f->edgeptr[p.index] = 0;
            if (f->curvelist[p.index]) {
                // Curve points are stored relative to the curve's origin, which is added back on.
                // The new uv line runs from the end of the previous curve to the start of the next
                // and so keeps the loop closed in (u, v).
                const pcurve* a = f->curvelist[prev];
                const pcurve* b = f->curvelist[next];
                release_pcurve(&f->curvelist[p.index]);
                if (a && b)
                    create_uv_line_pcurve(a->points[a->npoints - 1][0] + a->origin[0], a->points[a->npoints - 1][1] + a->origin[1],
                                          b->points[0][0] + b->origin[0], b->points[0][1] + b->origin[1],
                                          &f->curvelist[p.index]);
            }
        } else if (pole) {
            // The loop had only this use, so it becomes a vertex loop, written as the negated
            // vertex id that relink_vertex_uses also looks for.
            f->edgeptr[p.index] = -keep;
        } else {
            // This has to precede the release and the shift below: it reads the end points of the
            // curve that goes and finds the neighbours by their present positions.
            join_uv_gap_of_removed_use(f, e, vertex_id, p.index, p.first, p.count);
            const int total = face_use_count(f);
            release_pcurve(&f->curvelist[p.index]);
            for (int k = p.index; k + 1 < total; k++) {
                f->edgeptr[k] = f->edgeptr[k + 1];
                f->direction[k] = f->direction[k + 1];
                f->curvelist[k] = f->curvelist[k + 1];
            }
            // The last curve has moved down one slot; clearing the old slot keeps it from being
            // owned twice.
            f->curvelist[total - 1] = nullptr;
            f->nedges[p.loop]--;
            removed_earlier = true;
            if (f->nedges[p.loop] == 0) {
                for (int d = p.loop; d + 1 < f->ndom; d++) f->nedges[d] = f->nedges[d + 1];
                f->ndom--;
            }
        }
    }
    // Vertices.
    if (keep == vertex_id) {
        remove_vertex_edge(kv, edge_id);
    } else {
        int32_t n = 0;
        for (int i = 0; i < kv->ncurves; i++)
            if (kv->edgelist[i] != edge_id) merged_list[n++] = kv->edgelist[i];
        for (int i = 0; i < gv->ncurves; i++) {
            const int id = gv->edgelist[i];
            if (id == edge_id) continue;
            edge* o = edge_at(entries, id);
            for (int j = 0; j < 2; j++)
                if (o->vertid[j] == vertex_id) o->vertid[j] = keep;
            merged_list[n++] = id;
        }
        // The old list goes only now, after its ids have been copied into the new one.
        free(kv->edgelist);
        kv->edgelist = merged_list;
        kv->ncurves = n;
        mark_dead(entries, vertex_id);
    }
    // The curve id is read from the edge record, so the curve has to go before mark_dead frees
    // that record.
    if (e->curvid >= 1) delete_entity(entries, e->curvid);
    mark_dead(entries, edge_id);
    return 0;
}
