/*
 * Validates a solid's faces one by one and puts the faces this creates into the solid's own list.
 * Room is estimated first, then seams on closed surfaces are split, then each live face is
 * validated; only when faces were added is the list rebuilt and the ownership of its members
 * renewed. New faces wait in a side list with a count per shell, so the face pass itself leaves
 * positions in the face list alone. Growing the block may move its entries, so pointers into it
 * are fetched again afterwards.
 */
#include "brep/validate/solid_face_validation.h"
#include "brep/validate/topology_utils.h"

#include "brep/validate/face_deletion.h"
#include "brep/validate/face_validation.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_edges.h"
#include "brep/validate/surface_check_points.h"
#include "geom/eval/ranges/surface_ranges.h"
#include "model/block_growth.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int total_faces(const brep* b)
{
    int n = 0;
    for (int s = 0; s < b->nshells; s++) n += b->nfaces[s];
    return n;
}

// Id 0 is refused along with negative ids, because zero stands for no entity in these records.
bool entry_has_type(gco_data* entries, int id, int count, int type)
{
    return id >= 1 && id < count && entries[id].header && entries[id].header->type == type;
}

int report_growth_failure(int solid_id)
{
    print_error_msg("Memory allocation failure in validate process\n");
    print_error_msg("Error processing solid gco id %d\n", solid_id);
    return -1;
}

}  // namespace

// Edge uses count by magnitude and zero uses are skipped, but the other ids enter unfiltered. The
// result can therefore be zero or negative, and validate_solid_faces_block clamps it to 0.
int get_solid_lowest_entity_id(gco_data* entries, int solid_id)
{
    brep* b = solid_of_entry(entries, solid_id);
    if (!b) return -1;
    int low = solid_id;
    auto lower = [&low](int id) {
        if (id < low) low = id;
    };
    const int n = total_faces(b);
    for (int i = 0; i < n; i++) {
        const int fid = b->faceid[i];
        lower(fid);
        face* f = face_of_entry(entries, fid);
        if (!f) continue;
        lower(f->surfid);
        const int uses = face_use_count(f);
        for (int k = 0; k < uses; k++) {
            const int id = f->edgeptr[k];
            if (id < 0) {
                lower(-id);
            } else if (id > 0) {
                lower(id);
                if (entries[id].header && entries[id].header->type == GCO_EDGE && entries[id].data) {
                    const edge* e = (const edge*)entries[id].data;
                    lower(e->curvid);
                    lower(e->vertid[0]);
                    lower(e->vertid[1]);
                }
            }
        }
    }
    return low;
}

// Estimates from the uv boxes of the loops how often a face wraps its closed surface. Example: u
// closed over 0 to 6, v open over 0 to 10, one loop of one pcurve running u 0 to 6 at v 0. The
// single-edge loop gives c = 1, the pcurve adds 2 * 6 / 6 = 2, and the u extent gives bb = 2, so
// the face adds 2 new faces and 2 * 2 + 4 * 3 = 16 entities.
int estimate_validate_growth(gco_data* entries, int solid_id, int* new_faces, int* new_entities)
{
    *new_faces = 0;
    *new_entities = 0;
    brep* b = solid_of_entry(entries, solid_id);
    if (!b) return -1;
    const int n = total_faces(b);
    for (int i = 0; i < n; i++) {
        face* f = face_of_entry(entries, b->faceid[i]);
        if (!f) continue;
        long c = 0, bb = 0;
        for (int d = 0; d < f->ndom; d++)
            if (f->nedges[d] == 1) c++;
        int cu = 0, cv = 0;
        double box[4];
        if (get_surface_closed_condition(entries, f->surfid, &cu, &cv, box) == 0 && (cu || cv)) {
            // The extra 1000 makes an open direction count for almost nothing: a span of 10 in a
            // range of 10 gives 20 / 1010. The .01 floor keeps a collapsed closed range from
            // dividing by zero.
            const double ru = cu ? std::max(.01, box[2] - box[0]) : (box[2] - box[0]) + 1000;
            const double rv = cv ? std::max(.01, box[3] - box[1]) : (box[3] - box[1]) + 1000;
            // The extent starts as the middle of the surface range, so a face without usable
            // pcurves has zero extent and adds no faces.
            double lu = (box[0] + box[2]) / 2, hu = lu, lv = (box[1] + box[3]) / 2, hv = lv;
            const int uses = face_use_count(f);
            for (int k = 0; k < uses; k++) {
                if (f->edgeptr[k] <= 0 || !f->curvelist || !f->curvelist[k]) continue;
                double cb[4];
                get_pcurve_uv_box(f->curvelist[k], cb);
                // The sum is truncated at every use, so fractions do not build up: a pcurve
                // spanning 0.4 of the period offers 0.8 and adds nothing.
                c = (long)std::trunc(c + 2 * (cb[2] - cb[0]) / ru + 2 * (cb[3] - cb[1]) / rv);
                lu = std::min(lu, cb[0]);
                hu = std::max(hu, cb[2]);
                lv = std::min(lv, cb[1]);
                hv = std::max(hv, cb[3]);
            }
            if (hu - lu > ru / 2) bb = (long)std::trunc(2 * (hu - lu) / ru);
            if (hv - lv > rv / 2) bb = (long)std::trunc(bb + 2 * (hv - lv) / rv);
        }
        *new_faces += (int)bb;
        *new_entities += (int)(2 * bb + 4 * c);
    }
    return 0;
}

// Returns 0, -1, or the nonzero result of the face that failed. A failure ends the face pass, but
// faces created before it are still entered in the solid's list.
int validate_solid_faces_block(gco_block* block, int solid_id)
{
    const char* env = std::getenv("QNC_VALIDATE");
    if (env && std::strcmp(env, "OFF") == 0) return 0;
    if (!solid_ids_in_block(block->items, block->count, solid_id)) return -1;
    brep* b = solid_of_entry(block->items, solid_id);
    if (!b) return -1;

    const int nf = total_faces(b);
    const int lowest = std::max(0, get_solid_lowest_entity_id(block->items, solid_id));
    int est_faces = 0, est_entities = 0;
    size_t capacity = (size_t)20 * nf;
    if (estimate_validate_growth(block->items, solid_id, &est_faces, &est_entities) == 0) {
        capacity = std::max(capacity, (size_t)std::max(est_faces, 0));
        // An estimate outside 1 to 99999 is ignored here; the face pass makes its own room before
        // each face.
        if (est_entities >= 1 && est_entities <= 99999 && block->count + est_entities > block->capacity &&
            increase_gco_block_size(block, est_entities) != 0)
            return report_growth_failure(solid_id);
    }
    b = (brep*)block->items[solid_id].data;

    // Seam pass: faces whose seam edges take a whole loop may go, and the shell with them.
    int first = 0;
    for (int s = 0; s < b->nshells; s++) {
        // The index advances only if the shell kept its count. When a split takes the count from 5
        // to 4, the next face has moved into position i and must be looked at there.
        for (int i = 0; i < b->nfaces[s];) {
            const int before = b->nfaces[s];
            const int fid = b->faceid[first + i];
            face* f = face_of_entry(block->items, fid);
            int cu = 0, cv = 0;
            double box[4];
            if (f && block->items[fid].he_id >= 0 &&
                get_surface_closed_condition(block->items, f->surfid, &cu, &cv, box) == 0 && (cu || cv))
                split_closed_face_seams(block->items, fid);
            if (b->nfaces[s] == 0) return 0;
            if (b->nfaces[s] >= before) i++;
        }
        first += b->nfaces[s];
    }

    // Face pass. Every new face id goes into `created`, which grows with it, so no number of
    // new faces can run past its end.
    std::vector<int32_t> created;
    created.reserve(capacity);
    // New faces per shell. The rebuild cuts `created` into shells by these counts, so n_new must
    // equal the number of ids each face appends.
    std::vector<int32_t> added(b->nshells, 0);
    // Running entry count that validate_solid_face advances through its address; it is copied back
    // to the block after every face, including a failed one.
    int count = block->count;
    int result = 0, visited = 0;
    const int total = total_faces(b);
    first = 0;
    for (int s = 0; s < b->nshells && result == 0; s++) {
        const int nshell = b->nfaces[s];
        for (int i = 0; i < nshell; i++, visited++) {
            // Room for what one face can add: the edge cuts and the split append without
            // growing the block, so every face starts with generous spare entries (the split
            // refuses rather than write past them).
            {
                const face* g = face_of_entry(block->items, ((brep*)block->items[solid_id].data)->faceid[first + i]);
                // A face with 10 uses asks for 700 entries, one with 2 uses for the minimum of
                // 300. An actual growth also covers 30 entries for each face still to visit, so
                // that it happens less often.
                const int need = std::max(300, g ? 60 * face_use_count(g) + 100 : 300);
                if (block->count + need > block->capacity &&
                    increase_gco_block_size(block, std::max(need, 30 * (total - visited))) != 0)
                    return report_growth_failure(solid_id);
            }
            b = (brep*)block->items[solid_id].data;
            gco_data* entries = block->items;
            const int fid = b->faceid[first + i];
            face* f = face_of_entry(entries, fid);
            if (!f || entries[fid].he_id < 0) continue;
            const int surface = f->surfid;

            gco_block surface_copy{nullptr, 0, 0, block->source_system};
            bool sharing = false;
            // The surface is copied before validation because the face may come back on another
            // one, while the check data must still be shared out from the original.
            if (surf_check && update_surface_check_uv(entries, fid) == 0) {
                int32_t sid = surface;
                if (copy_entity_list_to_block(entries, &sid, 1, &surface_copy) != 0) {
                    free_gco_block(&surface_copy);
                    return -1;
                }
                sharing = true;
            }

            // Each face gets a fresh copy of the lowest id, so a change made through the address
            // does not reach the next face.
            int lowest_id = lowest, n_new = 0;
            std::vector<int32_t> ids;
            const int r = validate_solid_face(entries, fid, &lowest_id, &count, block->capacity, &n_new, &ids);
            if (r != 0) {
                entries[fid].he_id = -1;
                block->count = count;
                free_gco_block(&surface_copy);
                result = r;
                break;
            }
            if (n_new > 0) {
                f = face_of_entry(entries, fid);
                if (f && f->surfid != surface && surface >= 1) entries[surface].he_id = -1;
                if (sharing) {
                    std::vector<int32_t> list;
                    // The original face goes first, followed by its new faces, so that it takes
                    // its own share of the check data.
                    list.push_back(fid);
                    list.insert(list.end(), ids.begin(), ids.end());
                    apportion_surface_check_data(entries, list.data(), (int)list.size(), surface_copy.items, 0);
                }
                created.insert(created.end(), ids.begin(), ids.end());
                added[s] += n_new;
            }
            free_gco_block(&surface_copy);
            block->count = count;
        }
        first += nshell;
    }

    if (created.empty()) return result;

    // Rebuild the face list: each shell's former faces, then its share of the new ones.
    gco_data* entries = block->items;
    b = (brep*)entries[solid_id].data;
    const int old_total = total_faces(b);
    // Sized for every old and new face; new ids that turn out not to be faces leave the tail
    // unused. It comes from malloc because faceid is released with free.
    int32_t* list = (int32_t*)malloc(sizeof(int32_t) * (old_total + created.size()));
    if (!list) return -1;
    int w = 0, r = 0, c = 0;
    for (int s = 0; s < b->nshells; s++) {
        const int start = w;
        for (int i = 0; i < b->nfaces[s]; i++) list[w++] = b->faceid[c + i];
        // c steps through the old list by the old count, so this must come before nfaces is
        // overwritten. Shells of 3 and 2 faces with 1 and 2 added become 4 and 4.
        c += b->nfaces[s];
        for (int k = 0; k < added[s]; k++, r++) {
            // r advances even when an id is rejected, which keeps the next shell's share aligned.
            const int id = created[r];
            if (id >= 1 && id < count && entries[id].header && entries[id].header->type == GCO_FACE) list[w++] = id;
        }
        b->nfaces[s] = w - start;
    }
    free(b->faceid);
    b->faceid = list;

    for (int i = 0; i < w; i++) {
        face* f = face_of_entry(entries, list[i]);
        if (!f) continue;
        f->solid = solid_id;
        const int uses = face_use_count(f);
        for (int k = 0; k < uses; k++) {
            const int id = f->edgeptr[k];
            if (id >= block->count) {
                print_debug_msg("validate_solid_faces_block edge out of range %d\n", id);
                return -1;
            }
            // Zero and negative uses are both stored as 0, meaning no edge.
            if (id <= 0) {
                f->edgeptr[k] = 0;
                continue;
            }
            if (!entry_has_type(entries, id, block->count, GCO_EDGE) || !entries[id].data) continue;
            const edge* e = (const edge*)entries[id].data;
            for (int j = 0; j < 2; j++)
                if (entry_has_type(entries, e->vertid[j], block->count, GCO_VERTEX) && entries[e->vertid[j]].data)
                    ((vertex*)entries[e->vertid[j]].data)->solid = solid_id;
            // State 'g' sets curves and surfaces apart from the 'n' entries at which
            // orient_solids_in_block starts its walk.
            if (e->curvid >= 1 && e->curvid < block->count && entries[e->curvid].header)
                entries[e->curvid].header->state = 'g';
        }
        if (f->surfid >= 1 && f->surfid < block->count && entries[f->surfid].header)
            entries[f->surfid].header->state = 'g';
    }
    return result;
}
