// Surface rotation through vertices where many surfaces meet.
#include "brep/repair/surface_rotation.h"

#include "brep/constraints/vertex_fixes.h"
#include "brep/fitting/fix_tables.h"
#include "brep/validate/repair_entities.h"
#include "brep/fitting/repair_trace.h"
#include "geom/eval/base/vector_ops.h"
#include "model/gco_alloc.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Value of edge_class that rotate_surfaces_through_vertices counts when it decides whether a
// vertex qualifies.
const int ROT_CROSSING = 2;

// Also handles a half-built work record: a missing outer array is skipped, and inner lists not yet
// allocated are null, which free ignores. The inner lists go first because they are reached
// through the outer arrays.
void rot_free_work(rotation_work* w)
{
    for (int i = 0; i < w->nverts; i++) {
        if (w->kept) std::free(w->kept[i]);
        if (w->moved) std::free(w->moved[i]);
    }
    for (int f = 0; f < w->nfaces; f++)
        if (w->face_vertices) std::free(w->face_vertices[f]);
    std::free(w->kept);
    std::free(w->moved);
    std::free(w->nkept_list);
    std::free(w->nmoved);
    std::free(w->kept_count);
    std::free(w->face_vertices);
    std::free(w->face_room);
    std::free(w->face_n);
    std::free(w->face_e);
    *w = rotation_work();
}

// Allocates the work lists; false (all released) when an allocation fails.
bool rot_alloc_work(rotation_work* w, int nverts, int nfaces, const vertex_data* vertices)
{
    // The counts are stored before anything is allocated, because rot_free_work loops over them
    // when an allocation fails.
    w->nverts = nverts;
    w->nfaces = nfaces;
    // At least one element is requested, so that an empty table cannot produce a null pointer that
    // would look like a failed allocation.
    const size_t nv = nverts > 0 ? nverts : 1, nf = nfaces > 0 ? nfaces : 1;
    w->kept = (int32_t**)gco_calloc(nv, sizeof(int32_t*));
    w->moved = (int32_t**)gco_calloc(nv, sizeof(int32_t*));
    w->nkept_list = (int32_t*)gco_calloc(nv, sizeof(int32_t));
    w->nmoved = (int32_t*)gco_calloc(nv, sizeof(int32_t));
    w->kept_count = (int32_t*)gco_calloc(nv, sizeof(int32_t));
    w->face_vertices = (int32_t**)gco_calloc(nf, sizeof(int32_t*));
    w->face_room = (int32_t*)gco_calloc(nf, sizeof(int32_t));
    w->face_n = (int32_t*)gco_calloc(nf, sizeof(int32_t));
    w->face_e = (int32_t*)gco_calloc(nf, sizeof(int32_t));
    bool ok = w->kept && w->moved && w->nkept_list && w->nmoved && w->kept_count && w->face_vertices &&
              w->face_room && w->face_n && w->face_e;
    for (int i = 0; ok && i < nverts; i++) {
        // Each list has room for all of the vertex's surfaces, since the split between kept and
        // moved is not known yet.
        const size_t room = vertices[i].nsurf > 0 ? vertices[i].nsurf : 1;
        w->kept[i] = (int32_t*)gco_calloc(room, sizeof(int32_t));
        w->moved[i] = (int32_t*)gco_calloc(room, sizeof(int32_t));
        ok = w->kept[i] && w->moved[i];
    }
    if (!ok) rot_free_work(w);
    return ok;
}

// The first face whose surface is surf, or -1.
int rot_face_of_surface(gco_block* block, const face_data* faces, int nfaces, int surf)
{
    // When several faces lie on the same surface, the first in table order stands for all of them.
    for (int f = 0; f < nfaces; f++) {
        const face* fr = (const face*)repair_record(block, faces[f].face_id, GCO_FACE);
        if (fr && fr->surfid == surf) return f;
    }
    return -1;
}

// Appends vertex vi to face f's list after its n + e entries unless already recorded there,
// within the list's room (created on first use). 1 when appended, 0 when not, -1 when the
// list cannot be had.
int rot_record_vertex(rotation_work* w, const face_data* faces, int f, int vi)
{
    // The list has two parts: first the face_n vertices that the face's surface is rotated
    // through, then the face_e vertices fixed to it as a kept surface. A new entry goes to the
    // end, so all face_n entries have to be recorded before the first face_e entry.
    const int used = w->face_n[f] + w->face_e[f];
    if (!w->face_vertices[f]) {
        const int room = faces[f].nedges > 0 ? faces[f].nedges : 1;
        w->face_vertices[f] = (int32_t*)gco_calloc(room, sizeof(int32_t));
        if (!w->face_vertices[f]) return -1;
        w->face_room[f] = room;
    }
    for (int k = 0; k < used; k++)
        if (w->face_vertices[f][k] == vi) return 0;
    // A full list drops the vertex and returns 0, the same result as for a duplicate.
    if (used >= w->face_room[f]) return 0;
    // The counts are not raised here. The caller raises face_n or face_e on a result of 1, and
    // without that the next call would overwrite this entry.
    w->face_vertices[f][used] = vi;
    return 1;
}

bool rot_in_list(const int32_t* list, int n, int value)
{
    for (int k = 0; k < n; k++)
        if (list[k] == value) return true;
    return false;
}

// Fixes vertex vi to its three kept surfaces (written on success) and traces it.
void rot_fix_to_kept(gco_block* block, const vertex_data& v, const int32_t* kept)
{
    vertex* vr = (vertex*)repair_record(block, v.vertex_id, GCO_VERTEX);
    if (!vr) return;
    // The fix works on a copy, so a failed intersection leaves the vertex where it was.
    double p[3];
    copy3(vr->org, p);
    if (fix_vertex_to_three_surfaces(block->items, kept[0], kept[1], kept[2], p) == 0) copy3(p, vr->org);
    if (fix_solid_trace)
        print_debug_msg("Vertex %d fixed thro surfaces %d, %d, %d\n", v.vertex_id, kept[0], kept[1], kept[2]);
}

}  // namespace

// Splits the surfaces of vertex vi so that fewer than four stay fixed, the number through which a
// point can be placed. Psurfaces with a corner at the vertex are moved first; if that is not
// enough, others are added in order of how few crowded neighbouring vertices they have. Vertices
// that get there have kept_count set, the others keep the value from allocation.
int select_vertex_rotation_surfaces(gco_block* block, int vi, int nfaces, vertex_data* vertices, edge_data* edges,
                                    face_data* faces, rotation_work* w)
{
    const vertex_data& v = vertices[vi];
    const int N = v.nsurf;
    int32_t* kept = w->kept[vi];
    int32_t* moved = w->moved[vi];
    int& nk = w->nkept_list[vi];
    int& nm = w->nmoved[vi];
    nk = nm = 0;
    for (int k = 0; k < N; k++) {
        const int s = v.surf_ids[k];
        const bool ps = repair_entity_type(block, s) == GCO_PSURFACE;
        const int code = v.surf_codes[k];
        // A psurface whose corner lies at the vertex can follow it by its corner alone, which
        // rotate_psurfaces_and_fix_corners does at the end, so it needs no rotation entry.
        if (ps && code >= VERTEX_CORNER_UMIN_VMIN && code <= VERTEX_CORNER_UMAX_VMAX) moved[nm++] = s;
        else kept[nk++] = s;
        // Enough surfaces have been moved, so the rest are kept without looking at their codes.
        // With N = 5, two corner psurfaces leave 3 and the loop ends.
        if (ps && N - nm < 4) {
            for (int j = k + 1; j < N; j++) kept[nk++] = v.surf_ids[j];
            break;
        }
    }
    if (N - nm < 4) {
        w->kept_count[vi] = nk;
        return 0;
    }
    std::vector<int32_t> candidates(N > 0 ? N : 1);
    const int nc = collect_vertex_psurfaces(block->items, vi, vertices, edges, candidates.data());
    struct keyed {
        int surf, face, key;
    };
    std::vector<keyed> order;
    for (int c = 0; c < nc; c++) {
        const int f = rot_face_of_surface(block, faces, nfaces, candidates[c]);
        // A candidate without a face keeps key 0 and so sorts to the front.
        int key = 0;
        if (f >= 0) {
            std::vector<int32_t> around(2 * (size_t)std::max(faces[f].nedges, 1));
            key = collect_adjacent_multi_surface_vertices(vi, f, vertices, edges, faces, around.data());
        }
        order.push_back({candidates[c], f, key});
    }
    // A lower key goes first, so surfaces whose rotation touches fewer other crowded vertices are
    // preferred. The stable sort keeps candidates with equal keys in the order they were
    // collected.
    std::stable_sort(order.begin(), order.end(), [](const keyed& a, const keyed& b) { return a.key < b.key; });
    for (const keyed& P : order) {
        // The surfaces outside the moved list, and those of them other than P.
        std::vector<int> outside, others;
        for (int k = 0; k < N; k++) {
            const int s = v.surf_ids[k];
            if (rot_in_list(moved, nm, s)) continue;
            outside.push_back(s);
            if (s != P.surf) others.push_back(s);
        }
        // Moving P would leave exactly three surfaces, so they are first tested for a common point
        // near the vertex. If there is none, P is passed over and the next candidate tried. The
        // point found is discarded here; the vertex itself is moved later.
        if (outside.size() == 4 && others.size() == 3) {
            const vertex* vr = (const vertex*)repair_record(block, v.vertex_id, GCO_VERTEX);
            if (!vr) continue;
            double p[3];
            copy3(vr->org, p);
            if (fix_vertex_to_three_surfaces(block->items, others[0], others[1], others[2], p) != 0) continue;
        }
        moved[nm++] = P.surf;
        // This entry makes the later pass rotate P's surface through the vertex.
        if (P.face >= 0 && rot_record_vertex(w, faces, P.face, vi) == 1) w->face_n[P.face]++;
        if (N - nm < 4) {
            // The first pass put every surface without a corner code into kept, so the list is
            // built again from what is outside moved now.
            nk = 0;
            for (int k = 0; k < N; k++)
                if (!rot_in_list(moved, nm, v.surf_ids[k])) kept[nk++] = v.surf_ids[k];
            w->kept_count[vi] = nk;
            break;
        }
    }
    return 0;
}

int rotate_psurfaces_and_fix_corners(gco_block* block, int nverts, vertex_data* vertices, int nfaces,
                                     face_data* faces, rotation_work* w)
{
    // The second part of each list starts empty, while face_n and the entries behind it come from
    // the selection.
    for (int f = 0; f < nfaces; f++) w->face_e[f] = 0;
    for (int f = 0; f < nfaces; f++) {
        const int n = w->face_n[f];
        if (n <= 0) continue;
        for (int k = 0; k < n; k++) {
            const int wi = w->face_vertices[f][k];
            // The vertex is placed on its kept surfaces before the rotation, so that the surface
            // is turned through the new position. Vertices without exactly three kept surfaces
            // stay where they are, but the surface is still rotated through them.
            if (w->kept_count[wi] != 3) continue;
            rot_fix_to_kept(block, vertices[wi], w->kept[wi]);
            // Each kept surface's face remembers that this vertex now lies on it. If that face is
            // itself rotated later in the loop, the vertex is handed over among its face_e
            // entries.
            for (int j = 0; j < 3; j++) {
                const int g = rot_face_of_surface(block, faces, nfaces, w->kept[wi][j]);
                if (g >= 0 && rot_record_vertex(w, faces, g, wi) == 1) w->face_e[g]++;
            }
        }
        rotate_psurface_through_vertices(block->items, faces, f, n, w->face_e[f], w->face_vertices[f], vertices);
        if (fix_solid_trace) {
            const face* fr = (const face*)repair_record(block, faces[f].face_id, GCO_FACE);
            print_debug_msg("Surface %d rotate through vertex %d", fr ? fr->surfid : -1,
                            vertices[w->face_vertices[f][0]].vertex_id);
            for (int k = 1; k < n; k++) print_debug_msg(", %d", vertices[w->face_vertices[f][k]].vertex_id);
            print_debug_msg(" \n");
        }
    }
    // The vertices are fixed a second time, because a surface that one of them rests on may have
    // been rotated after its first fix.
    for (int vi = 0; vi < nverts; vi++) {
        if (w->kept_count[vi] != 3) continue;
        const vertex_data& v = vertices[vi];
        rot_fix_to_kept(block, v, w->kept[vi]);
        const vertex* vr = (const vertex*)repair_record(block, v.vertex_id, GCO_VERTEX);
        if (!vr) continue;
        const int nm = v.nsurf - w->kept_count[vi];
        for (int m = 0; m < nm && m < w->nmoved[vi]; m++) {
            const int P = w->moved[vi][m];
            // The slot of the moved surface is looked up to get its corner code, and the search
            // ends at the first match. Surfaces without a corner code were dealt with by the
            // rotation above.
            for (int k = 0; k < v.nsurf; k++) {
                if (v.surf_ids[k] != P) continue;
                const int code = v.surf_codes[k];
                if (code >= VERTEX_CORNER_UMIN_VMIN && code <= VERTEX_CORNER_UMAX_VMAX) {
                    // The corner goes to the position the vertex has just received, so this has to
                    // follow the second fix.
                    fix_psurface_corner_to_vertex(block->items, P, vr->org, code);
                    if (fix_solid_trace) print_debug_msg("Surface %d corner fixed to vertex %d\n", P, v.vertex_id);
                }
                break;
            }
        }
    }
    return 0;
}

int rotate_surfaces_through_vertices(gco_block* block, double t, int nverts, int nfaces, vertex_data* vertices,
                                     edge_data* edges, face_data* faces)
{
    rotation_work w;
    if (!rot_alloc_work(&w, nverts, nfaces, vertices)) return -1;
    for (int vi = 0; vi < nverts; vi++) {
        const vertex_data& v = vertices[vi];
        bool off = false;
        // The gaps must have been measured beforehand; one slot above t is enough to make the
        // vertex a candidate.
        for (int k = 0; k < v.nsurf; k++)
            if (v.surf_gaps[k] > t) off = true;
        if (!off) continue;
        int crossing = 0;
        for (int k = 0; k < v.nsurf; k++)
            if (v.edges[k] >= 0 && edges[v.edges[k]].edge_class == ROT_CROSSING) crossing++;
        // With three surfaces or fewer a point can be fitted without moving any of them, so both
        // counts have to be at least 4.
        if (v.nsurf > 3 && crossing > 3) {
            select_vertex_rotation_surfaces(block, vi, nfaces, vertices, edges, faces, &w);
            if (fix_solid_trace)
                print_info_msg("Vertex %d fix for ninter %d in %d surfs case processed\n", v.vertex_id, crossing, v.nsurf);
        }
    }
    // This runs once, after the selection has visited all vertices, because a psurface is rotated
    // through all its recorded vertices in one call and its list has to be complete by then.
    rotate_psurfaces_and_fix_corners(block, nverts, vertices, nfaces, faces, &w);
    rot_free_work(&w);
    return 0;
}
