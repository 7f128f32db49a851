/*
 * Takes edges that a face uses twice in opposite senses out of its loops, working on the parallel
 * arrays edgeptr, direction and curvelist, in which the domains lie one behind the other with
 * their lengths in nedges. split_closed_face_seams finds such a pair and hands it to
 * process_double_edge_vertices, which cuts the loop in two or, for neighbouring uses, calls
 * remove_face_double_edge. Both check their input before the first change. Positions count over
 * all domains and shift after a removal, which is why the search starts again each time.
 */
#include "brep/validate/seam_edges.h"

#include "brep/validate/face_deletion.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/uv_curve_release.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <vector>

namespace {

edge* edge_of_entry(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_EDGE) return nullptr;
    return (edge*)entries[id].data;
}

vertex* vertex_of_entry(gco_data* entries, int id)
{
    if (id < 1 || !entries[id].header || entries[id].header->type != GCO_VERTEX || entries[id].he_id < 0)
        return nullptr;
    return (vertex*)entries[id].data;
}

int domain_start(const face* f, int d)
{
    int c = 0;
    for (int i = 0; i < d; i++) c += f->nedges[i];
    return c;
}

// The domain holding global position p, or -1.
int domain_of_position(const face* f, int p)
{
    int c = 0;
    for (int d = 0; d < f->ndom; d++) {
        if (p >= c && p < c + f->nedges[d]) return d;
        c += f->nedges[d];
    }
    return -1;
}

// A closed edge can stand twice in its vertex's list, so two entries still count as alone when
// both are this edge.
bool used_by_edge_alone(const vertex* v, int edge_id)
{
    if (v->ncurves == 1) return v->edgelist[0] == edge_id;
    if (v->ncurves == 2) return v->edgelist[0] == edge_id && v->edgelist[1] == edge_id;
    return false;
}

// Whether one of the face's loops is the single vertex.
bool face_holds_vertex_use(const face* f, int vertex_id)
{
    const int total = face_use_count(f);
    for (int k = 0; k < total; k++)
        if (f->edgeptr[k] == -vertex_id) return true;
    return false;
}

// The two positions of a face that hold the edge, when the face uses it exactly twice.
bool seam_positions(const face* f, int edge_id, int* p1, int* p2)
{
    // Counting goes on past two so that a third use makes the answer no; p1 and p2 come out in
    // ascending order.
    int found = 0;
    const int total = face_use_count(f);
    for (int k = 0; k < total; k++)
        if (f->edgeptr[k] == edge_id) {
            if (found == 0) *p1 = k;
            else if (found == 1) *p2 = k;
            found++;
        }
    return found == 2;
}

}  // namespace

int remove_face_double_edge(gco_data* entries, int edge_id, int domain, int first, int second)
{
    edge* e = edge_of_entry(entries, edge_id);
    if (!e || e->nface != 2 || e->faceid[0] != e->faceid[1]) return -1;
    face* f = face_of_entry(entries, e->faceid[0]);
    if (!f || domain < 0 || domain >= f->ndom) return -1;
    const int total = face_use_count(f);
    if (first < 0 || second <= first || second >= total) return -1;
    if (f->edgeptr[first] != edge_id || f->edgeptr[second] != edge_id) return -1;
    const int c = domain_start(f, domain);
    if (first < c || second >= c + f->nedges[domain]) return -1;

    // A vertex that the face also holds as a vertex loop (the apex of a cone whose seam runs up
    // to it) stays, whatever edges it has left.
    bool alone[2] = {false, false};
    // Settled before anything moves, because face_holds_vertex_use reads the edge array and the
    // loop lengths that the steps below change.
    for (int i = 0; i < 2; i++) {
        const vertex* v = vertex_of_entry(entries, e->vertid[i]);
        alone[i] = v && used_by_edge_alone(v, edge_id) && !face_holds_vertex_use(f, e->vertid[i]);
    }
    release_pcurve(&f->curvelist[first]);
    release_pcurve(&f->curvelist[second]);
    // Both gaps close in one pass, through the later domains too. With 6 uses, first 1 and second
    // 4, the uses at 2, 3 and 5 land at 1, 2 and 3, and curve slots 4 and 5 are cleared so that no
    // uv curve is held twice.
    int w = first;
    for (int k = first + 1; k < total; k++) {
        if (k == second) continue;
        f->edgeptr[w] = f->edgeptr[k];
        f->direction[w] = f->direction[k];
        f->curvelist[w] = f->curvelist[k];
        w++;
    }
    for (; w < total; w++) f->curvelist[w] = nullptr;
    f->nedges[domain] -= 2;

    const int v0 = e->vertid[0], v1 = e->vertid[1];
    for (int i = 0; i < 2; i++) {
        const int vid = i == 0 ? v0 : v1;
        // One vertex at both ends is handled a single time, since its entry may be gone after the
        // first.
        if (i == 1 && v1 == v0) break;
        vertex* v = vertex_of_entry(entries, vid);
        if (!v) continue;
        if (alone[i]) delete_entity(entries, vid);
        else remove_vertex_edge(v, edge_id);
    }
    delete_entity(entries, edge_id);
    return 0;
}

int process_double_edge_vertices(gco_data* entries, int edge_id)
{
    edge* e = edge_of_entry(entries, edge_id);
    if (!e || e->nface != 2 || e->faceid[0] != e->faceid[1]) return -1;
    face* f = face_of_entry(entries, e->faceid[0]);
    int p1 = -1, p2 = -1;
    if (!f || !seam_positions(f, edge_id, &p1, &p2)) return -1;
    const int d = domain_of_position(f, p1);
    if (d < 0 || d != domain_of_position(f, p2)) return -1;
    const int c = domain_start(f, d), end = c + f->nedges[d];
    // The uses are also neighbours when they stand first and last, as the loop is cyclic. Past
    // this test the outer and the inner part hold at least one use each, so no empty domain
    // arises.
    if (p2 == p1 + 1 || (p1 == c && p2 == end - 1)) return remove_face_double_edge(entries, edge_id, d, p1, p2);

    // The per-domain counts gain one entry; nothing else changes size.
    int32_t* counts = (int32_t*)realloc(f->nedges, sizeof(int32_t) * (f->ndom + 1));
    // Growing the array comes before any other change: if it fails, the old array is still in
    // place and the face is intact.
    if (!counts) return -1;
    f->nedges = counts;

    const int seam_sense = f->direction[p1];
    // In loop order the first use runs from a to b, the inner part leaves from b and returns to
    // it, and the second use leads back to a. So the outer part closes at a and the inner part at
    // b.
    const int a = seam_sense == 1 ? e->vertid[0] : e->vertid[1];
    const int b = seam_sense == 1 ? e->vertid[1] : e->vertid[0];
    struct use { int32_t id, sense; pcurve* uv; };
    std::vector<use> outer, inner;
    for (int k = c; k < p1; k++) outer.push_back({f->edgeptr[k], f->direction[k], f->curvelist[k]});
    for (int k = p2 + 1; k < end; k++) outer.push_back({f->edgeptr[k], f->direction[k], f->curvelist[k]});
    for (int k = p1 + 1; k < p2; k++) inner.push_back({f->edgeptr[k], f->direction[k], f->curvelist[k]});
    release_pcurve(&f->curvelist[p1]);
    release_pcurve(&f->curvelist[p2]);
    long outer_sum = 0, inner_sum = 0;
    for (const use& u : outer) outer_sum += u.id;
    for (const use& u : inner) inner_sum += u.id;
    bool a_loop = false, b_loop = false;
    if (outer_sum == 0) {
        for (use& u : outer) u.id = -a;
        a_loop = true;
    }
    if (inner_sum == 0) {
        for (use& u : inner) u.id = -b;
        b_loop = true;
    }

    // Rewrite the domain as the outer part then the inner part; later uses move down by two.
    const int total = face_use_count(f);
    int w = c;
    for (const use& u : outer) {
        f->edgeptr[w] = u.id;
        f->direction[w] = u.sense;
        f->curvelist[w++] = u.uv;
    }
    for (const use& u : inner) {
        f->edgeptr[w] = u.id;
        f->direction[w] = u.sense;
        f->curvelist[w++] = u.uv;
    }
    for (int k = end; k < total; k++) {
        f->edgeptr[w] = f->edgeptr[k];
        f->direction[w] = f->direction[k];
        f->curvelist[w++] = f->curvelist[k];
    }
    for (; w < total; w++) f->curvelist[w] = nullptr;
    // Lengths after d move up by one, from the back so that none is overwritten before it is
    // copied. Lengths 4, 7, 3 with domain 1 cut into 2 and 3 uses become 4, 2, 3, 3.
    for (int i = f->ndom; i > d + 1; i--) f->nedges[i] = f->nedges[i - 1];
    f->nedges[d] = (int32_t)outer.size();
    f->nedges[d + 1] = (int32_t)inner.size();
    f->ndom++;

    const int ends[2] = {a, b};
    const bool loops[2] = {a_loop, b_loop};
    for (int i = 0; i < 2; i++) {
        if (i == 1 && b == a) break;
        vertex* v = vertex_of_entry(entries, ends[i]);
        if (!v) continue;
        remove_vertex_edge(v, edge_id);
        // A vertex left without edges is expected only where it now serves as a vertex loop.
        if (v->ncurves == 0 && !loops[i] && !(a == b && (a_loop || b_loop)))
            print_warn_msg("Inconsistency in vertex %d processing for double edge %d\n", ends[i], edge_id);
    }
    free_entity_data(entries, edge_id);
    entries[edge_id].data = nullptr;
    entries[edge_id].he_id = -1;
    if (entries[edge_id].header) entries[edge_id].header->type = GCO_NONE;
    return 0;
}

int split_closed_face_seams(gco_data* entries, int face_id)
{
    for (;;) {
        face* f = face_of_entry(entries, face_id);
        if (!f) return 0;
        bool changed = false;
        int c = 0;
        for (int d = 0; d < f->ndom && !changed; d++) {
            const int n = f->nedges[d];
            for (int i = c; i < c + n - 1 && !changed; i++)
                for (int j = i + 1; j < c + n && !changed; j++) {
                    const int id = f->edgeptr[i];
                    // Zero and negative ids are degenerate uses and vertex loops, not edges; two
                    // uses in the same sense are no seam either.
                    if (id <= 0 || f->edgeptr[j] != id || f->direction[i] != -f->direction[j]) continue;
                    if (n == 2) {
                        // The seam alone bounds the whole surface where nothing else edges it
                        // (a sphere from pole to pole): the seam goes and the face stays, with
                        // no loop. Elsewhere (a cylinder) such a face bounds nothing.
                        if (f->ndom == 1 && surface_is_whole_face(entries, f->surfid) &&
                            remove_face_double_edge(entries, id, d, i, j) == 0)
                            return remove_face_domain(d, f);
                        if (f->ndom == 1) return delete_solid_face(entries, face_id);
                        remove_face_domain(d, f);
                        changed = true;
                    } else if (process_double_edge_vertices(entries, id) == 0 && f->nedges[d] < n) {
                        // Each change takes at least two uses away, so the repetition ends. When
                        // the cut is refused, the scan goes on to the next pair.
                        changed = true;
                    }
                }
            c += n;
        }
        if (!changed) return 0;
    }
}
