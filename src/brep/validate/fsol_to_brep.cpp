/*
 * Turns a solid of planar facets into a boundary representation held in one entry array.
 * convert_fsol_to_brep first has build_fsol_edge_list merge the sorted facet sides into distinct
 * edges, whose number fixes the array's size and each record's position. It then builds planes and
 * faces, edges with their curves, vertices, and last the solid with its shells. The facet pass
 * records which facets meet at each edge, and the edge and shell steps depend on that. Loops are
 * read throughout as a count followed by that many vertex indices.
 */
#include "brep/validate/fsol_to_brep.h"

#include "brep/validate/fsol_edge_sort.h"
#include "model/colours.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// Steps n + 1 entries per loop, past the count and its indices; a facet with a null loop list adds
// nothing. The total is an upper bound on the number of edges, so callers size their arrays by it.
int loop_entry_total(const fsol* s)
{
    int total = 0;
    for (int j = 0; j < s->nfacets; j++) {
        const int32_t* lp = s->facets[j].loops;
        for (int l = 0; lp && l < s->facets[j].nloops; l++) {
            const int n = *lp;
            // A negative count would move the pointer backwards, and the later loop walks do not
            // test for one.
            if (n < 0) return -1;
            total += n;
            lp += n + 1;
        }
    }
    return total;
}

// Gives the same key for both directions of a side. As both indices are below nverts, keys are
// unique per pair and sort like (smaller, larger): with 8 vertices, sides 5-2 and 2-5 both give 5
// + 2 * 8 = 21.
int64_t edge_key(int a, int b, int nverts)
{
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return (int64_t)hi + (int64_t)lo * nverts;
}

// Frees what each entry holds before the array itself, since the entries are reached through it.
void release_entries(gco_data* items, int count)
{
    for (int i = 0; i < count; i++) release_entry_contents(items, i);
    std::free(items);
}

// The straight uv line of a facet side from the predecessor's plane point by (du, dv).
pcurve* side_uv_line(double u0, double v0, double du, double dv)
{
    // The poles are relative to the origin: a side from (3, 1) to (3, 5) has origin (3, 1) and
    // second pole (0, 4).
    const double poles[8] = {0, 0, 0, 1, du, dv, 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {u0, v0, 0};
    const double extents[2] = {0, 1};
    return create_pcurve(PCURVE_NURBS, 1, 2, poles, knots, origin, 0, extents, 0, 0, 0, 1, 1);
}

// Breadth-first walk over facets sharing edges: shells of connected facets, the first seeded
// at the facet that first uses the vertex of smallest x.
int sort_fsol_faces_into_shells(const fsol* s, int nfacets, const std::vector<std::vector<int>>& facet_edges,
                                const std::vector<int>& edge_faces, int* nshells, std::vector<int>* face_list,
                                std::vector<int>* shell_starts)
{
    // The strict comparison keeps the lowest index among vertices that share the smallest x.
    int seed_vertex = 0;
    for (int v = 1; v < s->nverts; v++)
        if (s->verts[v][0] < s->verts[seed_vertex][0]) seed_vertex = v;
    int seed = -1;
    for (int j = 0; j < nfacets && seed < 0; j++) {
        const int32_t* lp = s->facets[j].loops;
        for (int l = 0; lp && l < s->facets[j].nloops && seed < 0; l++) {
            const int n = *lp++;
            for (int i = 0; i < n; i++)
                if (lp[i] == seed_vertex) seed = j;
            lp += n;
        }
    }
    // The chosen vertex may belong to no facet; the walk then starts at facet 0.
    if (seed < 0) seed = 0;
    std::vector<char> seen(nfacets, 0);
    face_list->clear();
    shell_starts->clear();
    int next_unvisited = 0;
    while ((int)face_list->size() < nfacets) {
        // True on every pass but the first, because the previous shell has consumed its seed.
        // next_unvisited only moves forward, so finding seeds costs one scan over the facets in
        // total.
        if (seen[seed]) {
            while (next_unvisited < nfacets && seen[next_unvisited]) next_unvisited++;
            if (next_unvisited >= nfacets) break;
            seed = next_unvisited;
        }
        shell_starts->push_back((int)face_list->size());
        std::deque<int> queue{seed};
        seen[seed] = 1;
        while (!queue.empty()) {
            const int j = queue.front();
            queue.pop_front();
            face_list->push_back(j);
            for (int k : facet_edges[j])
                for (int side = 0; side < 2; side++) {
                    // A side without a second facet holds -1 here, so the walk stops at an open
                    // border.
                    const int other = edge_faces[2 * k + side];
                    if (other >= 0 && !seen[other]) {
                        // Marking on entry to the queue, not on removal, keeps a facet that is
                        // reached over several edges from being listed twice.
                        seen[other] = 1;
                        queue.push_back(other);
                    }
                }
        }
    }
    *nshells = (int)shell_starts->size();
    if ((int)face_list->size() != nfacets) {
        print_error_msg("Error in sort of faces for shells\n");
        return -1;
    }
    return 0;
}

}  // namespace

// Requires ascending keys, as build_fsol_edge_list leaves them; index is not written when the key
// is absent.
int find_fsol_edge_key(int64_t key, const int64_t* keys, int n, int* index)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (keys[mid] == key) {
            *index = mid;
            return 0;
        }
        if (keys[mid] < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// Merges the forward and backward lists, both already in key order, so the edges come out sorted
// without another sort. Sides with equal keys collapse into one edge, whatever their number.
int build_fsol_edge_list(const fsol* s, int nverts, int nfacets, int* nedges, int* open, int* first, int* last,
                         int64_t* keys, int* vertex_edge_counts)
{
    *nedges = 0;
    *open = 0;
    const int total = loop_entry_total(s);
    if (total < 0) return -1;
    std::vector<int> fwd(2 * (size_t)total + 2), fkeys(2 * (size_t)total + 2), bwd(fwd.size()), bkeys(fwd.size());
    int nf = 0, nb = 0;
    if (sort_fsol_facet_edges(s, nverts, nfacets, fwd.data(), fkeys.data(), bwd.data(), bkeys.data(), &nf, &nb) != 0)
        return -1;
    for (int v = 0; v < nverts; v++) vertex_edge_counts[v] = 0;
    int i = 0, j = 0, n = 0;
    while (i < nf || j < nb) {
        // An exhausted list yields the largest 64-bit value, so the other list supplies the
        // remaining keys.
        const int64_t kf = i < nf ? edge_key(fwd[2 * i], fwd[2 * i + 1], nverts) : INT64_MAX;
        const int64_t kb = j < nb ? edge_key(bwd[2 * j], bwd[2 * j + 1], nverts) : INT64_MAX;
        const int64_t key = kf < kb ? kf : kb;
        const int* pair = kf <= kb ? &fwd[2 * i] : &bwd[2 * j];
        int cf = 0, cb = 0;
        while (i < nf && edge_key(fwd[2 * i], fwd[2 * i + 1], nverts) == key) i++, cf++;
        while (j < nb && edge_key(bwd[2 * j], bwd[2 * j + 1], nverts) == key) j++, cb++;
        // A side run once each way gives 1 and 1 and is closed; a border side gives 1 and 0, and
        // two facets running it the same way give 2 and 0, and both mark the solid open.
        if (cf != cb) *open = 1;
        first[n] = pair[0];
        last[n] = pair[1];
        keys[n] = key;
        vertex_edge_counts[pair[0]]++;
        vertex_edge_counts[pair[1]]++;
        n++;
    }
    *nedges = n;
    return 0;
}

int make_facet_plane(const fsol_facet* facet, const double (*vertices)[3], plane** out, double* u, double* v,
                     int* nuses, int* dirn)
{
    *out = nullptr;
    double n[3] = {facet->normal[0], facet->normal[1], facet->normal[2]};
    const double n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The limit applies to the squared length, so normals shorter than about 0.0032 are refused
    // before the division by the length.
    if (n2 < 1e-5) {
        print_error_msg("Error - Facet normal too small \n");
        return -1;
    }
    const double len = std::sqrt(n2);
    for (double& x : n) x /= len;
    const int32_t* lp = facet->loops;
    const int n0 = lp ? lp[0] : 0;
    if (n0 < 2) return -1;
    const int32_t* first_loop = lp + 1;
    // The longest side of the first loop, from the side (last, first) on.
    int best = 0;
    // Starting below zero means the first side is taken even at zero length; on equal lengths the
    // earlier side stays.
    double best_len = -1;
    for (int i = 0; i < n0; i++) {
        const double* a = vertices[first_loop[(i + n0 - 1) % n0]];
        const double* b = vertices[first_loop[i]];
        const double d = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]);
        if (d > best_len) {
            best_len = d;
            best = i;
        }
    }
    // With every side of zero length there is no u direction, and the division by sl below would
    // fail.
    if (best_len <= 0) return -1;
    const double* o = vertices[first_loop[(best + n0 - 1) % n0]];
    const double* b = vertices[first_loop[best]];
    const double sl = std::sqrt(best_len);
    double ua[3] = {(b[0] - o[0]) / sl, (b[1] - o[1]) / sl, (b[2] - o[2]) / sl};
    double va[3] = {n[1] * ua[2] - n[2] * ua[1], n[2] * ua[0] - n[0] * ua[2], n[0] * ua[1] - n[1] * ua[0]};
    // Chosen so that n . p + d = 0 holds at the origin point o.
    double d = -(o[0] * n[0] + o[1] * n[1] + o[2] * n[2]);
    // k runs on across loops, so u and v number the points flat in loop order;
    // convert_fsol_to_brep counts its edge uses the same way.
    int k = 0;
    for (int l = 0; l < facet->nloops; l++) {
        const int m = *lp++;
        for (int i = 0; i < m; i++, k++) {
            const double* p = vertices[lp[i]];
            const double w[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            u[k] = w[0] * ua[0] + w[1] * ua[1] + w[2] * ua[2];
            v[k] = w[0] * va[0] + w[1] * va[1] + w[2] * va[2];
        }
        lp += m;
    }
    // The sum is minus twice the signed area: the unit square (0,0), (1,0), (1,1), (0,1) gives -2
    // counter-clockwise and +2 clockwise. The first loop's points occupy the first n0 places, so p
    // and i index them directly.
    double sum = 0;
    for (int i = 0; i < n0; i++) {
        const int p = (i + n0 - 1) % n0;
        sum += (u[i] - u[p]) * (v[i] + v[p]);
    }
    if (sum > 0) {
        // The coordinates of all loops, the v axis, the normal and d must change sign together;
        // otherwise the points would no longer match the plane's axes or d its normal. The u axis
        // stays, and v remains normal x u.
        for (int i = 0; i < k; i++) v[i] = -v[i];
        for (int q = 0; q < 3; q++) {
            va[q] = -va[q];
            n[q] = -n[q];
        }
        d = -d;
    }
    *out = create_plane(2500, n[0], n[1], n[2], d, o, ua, va);
    *nuses = k;
    *dirn = 1;
    return *out ? 0 : -1;
}

int convert_fsol_to_brep(gco_data* fsol_entry, gco_data** entries, int* count)
{
    *entries = nullptr;
    *count = 0;
    if (!fsol_entry || !fsol_entry->header || fsol_entry->header->type != GCO_FSOL || !fsol_entry->data) return -1;
    const fsol* s = (const fsol*)fsol_entry->data;
    const int F = s->nfacets, V = s->nverts;
    if (F < 1 || V < 1 || !s->facets || !s->verts) return -1;
    const int total = loop_entry_total(s);
    if (total < 0) return -1;
    // Each loop entry makes at most one edge, so total places suffice.
    std::vector<int> first(total + 1), last(total + 1), vcount(V);
    std::vector<int64_t> keys(total + 1);
    int E = 0, open = 0;
    // This has to come before the facet pass: its sort rejects point indices outside the solid,
    // while make_facet_plane and the edge step read the vertices unchecked.
    if (build_fsol_edge_list(s, V, F, &E, &open, first.data(), last.data(), keys.data(), vcount.data()) != 0) return -1;

    // One solid, a plane and a face per facet, an edge and a string per side, and the vertices. A
    // cube of 6 squares has 12 edges and 8 vertices: 1 + 12 + 24 + 8 = 45.
    const int N = 1 + 2 * F + 2 * E + V;
    gco_data* items = (gco_data*)gco_calloc((size_t)N, sizeof(gco_data));
    if (!items) {
        print_error_msg("Error in plane creation - memory exhausted\n");
        return -1;
    }
    const entity_header* h = fsol_entry->header;
    // Releases all N entries, not just the filled ones. A record not yet stored in items is out of
    // its reach, so the failing step has to free that one itself first.
    auto fail = [&](const char* message) {
        if (message) print_error_msg("%s", message);
        release_entries(items, N);
        return -1;
    };
    auto header_for = [&](int id, int type) {
        items[id].header =
            create_entity_header(HEADER_CREATE_FIELDS, type, h->layer, h->space_flag, h->flag_a, h->visible, id == 0 ? 'n' : 'g');
        return items[id].header != nullptr;
    };
    const int edge0 = 2 * F + 1, curve0 = 2 * F + 1 + E, vert0 = 2 * F + 1 + 2 * E;
    // Two slots per edge, filled in facet order; -1 marks a slot no facet has taken.
    std::vector<int> edge_faces(2 * (size_t)E, -1), edge_nface(E, 0);
    std::vector<std::vector<int>> facet_edges(F);
    std::vector<double> u(total + 1), v(total + 1);
    int filled = 0;
    for (int i = 0; i < F; i++) {
        const fsol_facet& fc = s->facets[i];
        plane* pl = nullptr;
        int nuses = 0, dirn = 1;
        if (make_facet_plane(&fc, s->verts, &pl, u.data(), v.data(), &nuses, &dirn) != 0) {
            // A normal too small has been reported; any other failure leaves no plane.
            const double n2 = fc.normal[0] * fc.normal[0] + fc.normal[1] * fc.normal[1] + fc.normal[2] * fc.normal[2];
            return fail(n2 < 1e-5 ? nullptr : "Error in plane creation - memory exhausted\n");
        }
        if (!header_for(2 * i + 1, GCO_PLANE)) {
            free_and_null((void**)&pl);
            return fail("Error in plane creation - memory exhausted\n");
        }
        items[2 * i + 1].data = pl;
        filled++;
        face* f = create_face(FACE_ARRAYS, 0, 2 * i + 1, fc.nloops, nuses, dirn);
        if (!f || !header_for(2 * i + 2, GCO_FACE)) {
            free_face(&f);
            return fail("Error in face creation - memory exhausted\n");
        }
        items[2 * i + 2].data = f;
        filled++;
        if (!(fc.colour & FACET_NO_COLOUR)) {
            print_info_msg("facet colour added value %d\n", fc.colour);
            add_colour_attribute(items, 2 * i + 2, 100, fc.colour);
        }
        const int32_t* lp = fc.loops;
        int k = 0;
        for (int l = 0; l < fc.nloops; l++) {
            const int m = *lp++;
            f->nedges[l] = m;
            for (int q = 0; q < m; q++, k++) {
                const int J = lp[q], G = lp[(q + m - 1) % m];
                // k - q is where the loop starts in the flat numbering. For a second loop of 4
                // points starting at 4, q = 0 gives 4 + 3 = 7, the loop's last point.
                const int gk = k - q + (q + m - 1) % m;   // the predecessor's plane point
                // Edges run from their lower to their higher vertex, so a side that climbs in
                // index follows its edge and one that descends runs against it.
                f->direction[k] = G < J ? 1 : -1;
                int index = -1;
                if (find_fsol_edge_key(edge_key(G, J, V), keys.data(), E, &index) != 0)
                    return fail("Failure to match an edge in the list \n");
                f->edgeptr[k] = edge0 + index;
                // Checked before the slot is written: a third use would land in the first slot of
                // the next edge.
                if (edge_nface[index] == 2) {
                    print_error_msg("Edge with 3 faces\n");
                    print_error_msg(" ii %d i %d j %d edge %d n %d\n", i, l, q, index, edge_nface[index]);
                    print_error_msg(" Facet Points (%d) :\n", m);
                    for (int r = 0; r < m; r++)
                        print_error_msg("x=%f y=%f z=%f\n", s->verts[lp[r]][0], s->verts[lp[r]][1], s->verts[lp[r]][2]);
                    return fail(nullptr);
                }
                edge_faces[2 * index + edge_nface[index]++] = i;
                facet_edges[i].push_back(index);
                f->curvelist[k] = side_uv_line(u[gk], v[gk], u[k] - u[gk], v[k] - v[gk]);
                if (!f->curvelist[k]) return fail("Error in edge creation - memory exhausted\n");
            }
            lp += m;
        }
    }
    for (int k = 0; k < E; k++) {
        if (edge_nface[k] == 0) return fail("Edge with no faces\n");
        int32_t faces[2] = {-1, -1};
        // Facet i's face sits at 2i + 2; on a border edge the second id stays -1.
        for (int q = 0; q < edge_nface[k]; q++) faces[q] = 2 * edge_faces[2 * k + q] + 2;
        const int32_t verts[2] = {vert0 + first[k], vert0 + last[k]};
        edge* e = create_edge(EDGE_IDS, curve0 + k, edge_nface[k], faces, verts);
        const double* a = s->verts[first[k]];
        const double* b = s->verts[last[k]];
        string* c = create_string(STRING_OP_SEGMENT, a[0], a[1], a[2], b[0], b[1], b[2], STRING_OP_END);
        if (!e || !c || !header_for(edge0 + k, GCO_EDGE) || !header_for(curve0 + k, GCO_STRING)) {
            std::free(e);
            free_string(&c);
            return fail("Error in edge creation - memory exhausted\n");
        }
        items[edge0 + k].data = e;
        items[curve0 + k].data = c;
        filled += 2;
    }
    // The two ends of an edge always differ, as the sort refuses equal ones, so no vertex lists an
    // edge twice.
    std::vector<std::vector<int32_t>> vertex_edges(V);
    for (int k = 0; k < E; k++) {
        vertex_edges[first[k]].push_back(edge0 + k);
        vertex_edges[last[k]].push_back(edge0 + k);
    }
    for (int q = 0; q < V; q++) {
        vertex* vx = create_vertex(VERTEX_EDGES, s->verts[q], 0, (int)vertex_edges[q].size(), vertex_edges[q].data());
        if (!vx || !header_for(vert0 + q, GCO_VERTEX)) {
            free_vertex(&vx);
            return fail("Error in vertex creation - memory exhausted\n");
        }
        items[vert0 + q].data = vx;
        filled++;
    }
    int nshells = 0;
    std::vector<int> order, starts;
    if (sort_fsol_faces_into_shells(s, F, facet_edges, edge_faces, &nshells, &order, &starts) != 0) return fail(nullptr);
    std::vector<int32_t> counts(nshells), ids(F);
    // Each shell ends where the next starts, the last at F: 5 facets with starts {0, 3} give
    // counts 3 and 2.
    for (int q = 0; q < nshells; q++) counts[q] = (q + 1 < nshells ? starts[q + 1] : F) - starts[q];
    // A single shell keeps the facets' own order; several shells need the walk's order, in which
    // each shell's faces lie together as the counts require.
    for (int q = 0; q < F; q++) ids[q] = 2 * (nshells == 1 ? q : order[q]) + 2;
    brep* solid = create_bsolid(BREP_SHELLS, open, nshells, counts.data(), ids.data());
    if (!solid || !header_for(0, GCO_BREP_CLOSED)) {
        free_brep(&solid);
        return fail("Error in entity count \n");
    }
    items[0].data = solid;
    filled++;
    // Every position must have been filled exactly once before the array is handed out.
    if (filled != N) return fail("Error in entity count \n");
    *entries = items;
    *count = N;
    return 0;
}
