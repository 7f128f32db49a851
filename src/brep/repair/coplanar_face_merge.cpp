// Coplanar plane faces merged across their shared edges, and vertices of more than two edges
// split per face loop.
#include "brep/repair/coplanar_face_merge.h"

#include "blockops/face_reversal.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/face_uv_area.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/topology_check.h"
#include "brep/validate/topology_utils.h"
#include "brep/validate/uv_curve_release.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Plane normals whose dot product is within this of 1 (or -1) are parallel (opposite).
const double COPLANAR_DOT_TOL = 1e-9;

// Doubles as the test for a plane face: null stands for an id that is no face, a face without
// data, or a surface of another type.
const plane* merge_plane_of(gco_data* entries, int face_id)
{
    if (entity_type(entries, face_id) != GCO_FACE || !entries[face_id].data) return nullptr;
    const int sid = ((const face*)entries[face_id].data)->surfid;
    return entity_type(entries, sid) == GCO_PLANE ? (const plane*)entries[sid].data : nullptr;
}

// The solid whose face list holds the face, and the position there; -1 when none.
int merge_solid_of(gco_data* entries, int face_id, int* position)
{
    // The entry must already be known as a face with data; it is read here without a check.
    const face* f = (const face*)entries[face_id].data;
    const int s = f->solid;
    if (!(entity_type(entries, s) == GCO_BREP_CLOSED || entity_type(entries, s) == GCO_BREP_OPEN)) return -1;
    const brep* b = (const brep*)entries[s].data;
    int total = 0;
    // One face list serves all shells, one shell after the other, so the position found counts
    // from the start of the first shell.
    for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
    for (int i = 0; i < total; ++i)
        if (b->faceid[i] == face_id) {
            *position = i;
            return s;
        }
    return -1;
}

}  // namespace

// Builds the joined loops in new arrays, moves the uv curves over, swaps the arrays into the first
// face and then removes the second face and the edge. All -1 results come before the first change,
// so a refused merge leaves the topology as it was.
int merge_faces_across_edge(gco_data* entries, int edge_id)
{
    if (entity_type(entries, edge_id) != GCO_EDGE || !entries[edge_id].data) return -1;
    edge* e = (edge*)entries[edge_id].data;
    if (e->nface != 2) return -1;
    const int A = e->faceid[0], B = e->faceid[1];
    // An edge with the same face on both sides is a seam of that face and joins no second one.
    if (A == B || entity_type(entries, A) != GCO_FACE || entity_type(entries, B) != GCO_FACE) return -1;
    face* fa = (face*)entries[A].data;
    face* fb = (face*)entries[B].data;
    int la = -1, pa = -1, ia = -1, lb = -1, pb = -1, ib = -1;
    // Both uses must lie in loop 0. That also makes pa and pb direct indices into edgeptr, because
    // the uses of the outer loop come first in the array.
    if (!fa || !fb || find_edge_in_face_loops(fa, edge_id, &la, &pa, &ia) != 0 ||
        find_edge_in_face_loops(fb, edge_id, &lb, &pb, &ib) != 0 || la != 0 || lb != 0)
        return -1;
    const int na = face_use_count(fa), nb = face_use_count(fb);
    const int outer_a = fa->nedges[0], outer_b = fb->nedges[0];
    // Both uses of the shared edge vanish and two outer loops become one. A square of 4 uses
    // joined to a square with a triangular hole, 7 uses in 2 loops, gives 4 + 7 - 2 = 9 uses in 2
    // + 1 - 1 = 2 loops.
    const int total = na + nb - 2, ndom = fa->ndom + fb->ndom - 1;
    // At least one element is requested, because malloc(0) may return null and would then pass for
    // a failed allocation.
    int32_t* ids = (int32_t*)gco_malloc(sizeof(int32_t) * (total > 0 ? total : 1));
    int32_t* dirs = (int32_t*)gco_malloc(sizeof(int32_t) * (total > 0 ? total : 1));
    pcurve** curves = (pcurve**)gco_calloc(total > 0 ? total : 1, sizeof(pcurve*));
    int32_t* counts = (int32_t*)gco_malloc(sizeof(int32_t) * ndom);
    if (!ids || !dirs || !curves || !counts) {
        std::free(ids);
        std::free(dirs);
        std::free(curves);
        std::free(counts);
        return -1;
    }
    // With opposed dirn signs the second face's outer loop has to be walked backwards, with its
    // directions negated, to continue the first one's.
    const bool opposite = fa->dirn * fb->dirn <= 0;
    int w = 0;
    auto take = [&](face* f, int u, bool negate) {
        ids[w] = f->edgeptr[u];
        dirs[w] = negate ? -f->direction[u] : f->direction[u];
        curves[w] = f->curvelist ? f->curvelist[u] : nullptr;
        // The curve moves with its use. Clearing the old slot leaves it a single owner when the
        // second face is deleted below.
        if (f->curvelist) f->curvelist[u] = nullptr;
        ++w;
    };
    // The second loop is spliced in where the shared edge S was, starting beside S and wrapping
    // round. With A = a0 a1 S a3 and B = b0 S b2 b3, equal senses give a0 a1 b2 b3 b0 a3 and
    // opposed ones a0 a1 b0 b3 b2 a3.
    for (int u = 0; u < pa; ++u) take(fa, u, false);
    if (opposite) {
        for (int u = pb - 1; u >= 0; --u) take(fb, u, true);
        for (int u = outer_b - 1; u > pb; --u) take(fb, u, true);
    } else {
        for (int u = pb + 1; u < outer_b; ++u) take(fb, u, false);
        for (int u = 0; u < pb; ++u) take(fb, u, false);
    }
    for (int u = pa + 1; u < outer_a; ++u) take(fa, u, false);
    // Must be stored before the inner loops are appended, while w still counts the uses of the
    // joined outer loop alone.
    counts[0] = w;
    int d = 1;
    // Loops are located by summing the counts before them, so counts and uses have to be appended
    // in the same order: the inner loops of the first face, then those of the second.
    for (int k = 1; k < fa->ndom; ++k) counts[d++] = fa->nedges[k];
    for (int u = outer_a; u < na; ++u) take(fa, u, false);
    for (int k = 1; k < fb->ndom; ++k) counts[d++] = fb->nedges[k];
    for (int u = outer_b; u < nb; ++u) take(fb, u, false);
    // The uv curves of the shared edge are dropped.
    if (fa->curvelist) release_pcurve(&fa->curvelist[pa]);
    if (fb->curvelist) release_pcurve(&fb->curvelist[pb]);
    // The edges taken over must name the surviving face. One that the two faces also shared then
    // has that face on both sides and is a seam of it. Uses with an id of 0 or less are no edges
    // and are skipped.
    for (int k = 0; k < w; ++k) {
        const int id = ids[k];
        if (id <= 0 || entity_type(entries, id) != GCO_EDGE) continue;
        edge* ek = (edge*)entries[id].data;
        for (int j = 0; j < 2; ++j)
            if (ek->faceid[j] == B) ek->faceid[j] = A;
    }
    std::free(fa->edgeptr);
    std::free(fa->direction);
    std::free(fa->curvelist);
    std::free(fa->nedges);
    fa->edgeptr = ids;
    fa->direction = dirs;
    fa->curvelist = curves;
    fa->nedges = counts;
    fa->ndom = ndom;
    // The sign product and the place in the solid are read now because both need the second face's
    // record, which is deleted next.
    const int dirn_product = fa->dirn * fb->dirn;
    int position = -1;
    const int solid = merge_solid_of(entries, B, &position);
    delete_entity(entries, B);
    // The end vertices drop the edge while its record can still be read; deleting it first would
    // leave e dangling.
    for (int k = 0; k < 2; ++k)
        if (entity_type(entries, e->vertid[k]) == GCO_VERTEX)
            remove_vertex_edge((vertex*)entries[e->vertid[k]].data, edge_id);
    delete_entity(entries, edge_id);
    if (solid >= 0) {
        brep* b = (brep*)entries[solid].data;
        int total_faces = 0, shell = 0, start = 0;
        for (int k = 0; k < b->nshells; ++k) total_faces += b->nfaces[k];
        // Finds the shell whose range holds the position. With nfaces {3, 2} and position 3, the
        // range 0 to 2 misses and 3 to 4 fits, so shell 1 shrinks and the counts become {3, 1}.
        for (int k = 0; k < b->nshells; ++k) {
            if (position >= start && position < start + b->nfaces[k]) shell = k;
            start += b->nfaces[k];
        }
        // Closing the gap shifts the faces of later shells down as well, since the list runs on
        // through all of them.
        for (int i = position; i + 1 < total_faces; ++i) b->faceid[i] = b->faceid[i + 1];
        b->nfaces[shell]--;
        // A topology problem is reported but does not alter the result, as the merge has already
        // been made.
        if (check_brep_topology(entries, solid) != 0) print_info_msg("Solid %d problem in merge\n", solid);
    }
    // After joining faces of opposed senses, the sense of the result is settled by its uv area: a
    // positive one turns the face over. The uv curves are built to measure that area and are
    // released again afterwards.
    if (dirn_product < 0) {
        if (make_face_curvelist(entries, A) == 0) {
            double area = 0;
            if (calc_face_uv_area(entries, A, &area) == 0 && area > 0) reverse_gco_face((face**)&entries[A].data);
        }
        // The record is fetched anew because the reversal was given the address of the entry's
        // pointer and may have replaced it.
        face* merged = (face*)entries[A].data;
        for (int k = 0; k < face_use_count(merged); ++k) release_pcurve(&merged->curvelist[k]);
    }
    return 0;
}

int merge_coplanar_plane_faces(gco_data* entries, int solid_id)
{
    const int type = entity_type(entries, solid_id);
    if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !entries[solid_id].data) return 0;
    for (int i = 0;; ++i) {
        // The face count is taken afresh on each pass, because merges shorten the list while it is
        // being walked.
        const brep* b = (const brep*)entries[solid_id].data;
        int total = 0;
        for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
        if (i >= total) break;
        const int fid = b->faceid[i];
        const plane* pa = merge_plane_of(entries, fid);
        if (!pa) continue;
        bool rescan = true;
        while (rescan) {
            rescan = false;
            const face* f = (const face*)entries[fid].data;
            for (int u = 0; f->nedges && u < f->nedges[0]; ++u) {
                const int e = f->edgeptr[u];
                if (e <= 0 || entity_type(entries, e) != GCO_EDGE) continue;
                const edge* ed = (const edge*)entries[e].data;
                // merge_faces_across_edge keeps the first face of the edge, so only edges listing
                // this face first are taken. Thus fid and its plane pa stay valid through all the
                // merges of the inner loop.
                if (ed->nface != 2 || ed->faceid[0] != fid || ed->faceid[1] == fid) continue;
                const int other = ed->faceid[1];
                const plane* pb = merge_plane_of(entries, other);
                if (!pb) continue;
                // Parallel normals are enough here: the two planes share an edge, so they cannot
                // be offset from each other. For unit normals the tolerance of 1e-9 allows an
                // angle of about 4.5e-5 radians.
                double x = pa->a * pb->a + pa->b * pb->b + pa->c * pb->c;
                if (std::fabs(x + 1) < COPLANAR_DOT_TOL) {
                    reverse_face_orientation(entries, other);
                    // The neighbour has been turned over, so the product changes sign: -1 becomes
                    // 1 and the test below accepts it without computing it again.
                    x = -x;
                }
                if (std::fabs(x - 1) < COPLANAR_DOT_TOL && merge_faces_across_edge(entries, e) == 0) {
                    // Faces that met along several edges leave the others as seams inside the
                    // merged loop, to be dealt with before the next scan.
                    split_closed_face_seams(entries, fid);
                    // The merge replaced the loop arrays under f, so the scan starts over with the
                    // new ones. It ends because each merge uses up one face.
                    rescan = true;
                    break;
                }
            }
        }
    }
    return 0;
}

int separate_face_vertices(gco_block* block, int solid_id)
{
    const int type = entity_type(block->items, solid_id);
    if ((type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) || !block->items[solid_id].data) return 0;
    std::vector<int> faces;
    {
        const brep* b = (const brep*)block->items[solid_id].data;
        int total = 0;
        for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
        faces.assign(b->faceid, b->faceid + total);
    }
    for (int fid : faces) {
        if (entity_type(block->items, fid) != GCO_FACE || !block->items[fid].data) continue;
        const face* f = (const face*)block->items[fid].data;
        int first = 0;
        for (int d = 0; d < f->ndom; first += f->nedges[d], ++d) {
            const int n = f->nedges[d];
            if (n < 1) continue;
            // The edge before the first use is the last one of the loop, as the loop is closed. If
            // that last use is no edge, the one before it is taken.
            int previous = f->edgeptr[first + n - 1];
            if (previous < 1 && n > 1) previous = f->edgeptr[first + n - 2];
            for (int u = first; u < first + n; ++u) {
                const int e = f->edgeptr[u];
                if (e <= 0) continue;
                gco_data* items = block->items;
                edge* ed = (edge*)items[e].data;
                // The vertex where the loop enters this edge: vertid[0] when it is run forwards,
                // vertid[1] when backwards.
                const int o = f->direction[u] < 1 ? ed->vertid[1] : ed->vertid[0];
                // Each split takes two edges from the old vertex. With 4 edges the first loop to
                // arrive gets a new vertex, and the next finds 2 left and keeps the old one.
                if (entity_type(items, o) == GCO_VERTEX && ((vertex*)items[o].data)->ncurves > 2 && previous > 0 &&
                    entity_type(items, previous) == GCO_EDGE) {
                    // Growing may move the entry array, so items is read again before any pointer
                    // into it is used.
                    if (block->count >= block->capacity && increase_gco_block_size(block, 2) != 0) return -1;
                    items = block->items;
                    const vertex* ov = (const vertex*)items[o].data;
                    const int32_t list[2] = {e, previous};
                    vertex* nv = create_vertex(VERTEX_EDGES, ov->org, solid_id, 2, list);
                    entity_header* h = items[o].header;
                    entity_header* nh = h ? copy_entity_header(&h) : nullptr;
                    // Both parts must exist before count is raised, so a failure here leaves no
                    // half-made entry in the block.
                    if (!nv || !nh) {
                        free_vertex(&nv);
                        std::free(nh);
                        return -1;
                    }
                    const int id = block->count++;
                    items[id].header = nh;
                    items[id].data = nv;
                    // The new vertex continues the one it was split from (a live entry, not
                    // the dead-entry mark).
                    items[id].he_id = items[o].he_id;
                    items[id].mark = -1;
                    ed = (edge*)items[e].data;
                    // Both edges of the corner are switched to the new vertex, each at the end
                    // that met the old one, so the loop stays connected.
                    if (f->direction[u] < 1) ed->vertid[1] = id;
                    else ed->vertid[0] = id;
                    edge* pe = (edge*)items[previous].data;
                    if (pe->vertid[0] == o) pe->vertid[0] = id;
                    else pe->vertid[1] = id;
                    // The old vertex must lose both edges at once, since its ncurves decides
                    // whether the next loop arriving there splits it again.
                    remove_vertex_edge((vertex*)items[o].data, e);
                    remove_vertex_edge((vertex*)items[o].data, previous);
                }
                previous = e;
            }
        }
    }
    return 0;
}
