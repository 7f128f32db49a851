#include "brep/validate/face_curvelist_simple.h"

#include "brep/validate/degenerate_uv_curves.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/seam_alignment.h"
#include "brep/validate/string_edge_uv.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/topology_records.h"

#include <cstdio>

namespace {

// The record of entry id when it lies in the block, is alive and has the given type, else null:
// the face and its edges may come from outside data.
void* simple_curvelist_record(gco_block* block, int id, int type)
{
    if (!block || !block->items || id < 0 || id >= block->count) return nullptr;
    const gco_data& e = block->items[id];
    // A negative he_id alone is a working mark (such as a failed curvelist), not a dead entry.
    if (!e.header || e.header->type != type || !e.data) return nullptr;
    return e.data;
}

}  // namespace

int fill_face_curvelist_simple(gco_block* block, int face_id)
{
    face* f = (face*)simple_curvelist_record(block, face_id, GCO_FACE);
    if (!f || !f->curvelist) return -1;
    gco_data* entries = block->items;
    gco_data& entry = entries[face_id];
    if (entry.he_id == CURVELIST_FAILED) entry.he_id = CURVELIST_SIMPLE_TRIED;
    int k = 0;
    for (int d = 0; d < f->ndom; d++)
        for (int j = 0; j < f->nedges[d]; j++, k++) {
            const int id = f->edgeptr[k];
            if (id <= 0 || f->curvelist[k]) continue;
            const edge* e = (const edge*)simple_curvelist_record(block, id, GCO_EDGE);
            double ends[6];
            if (e && make_edge_uv_curve_sampled(entries, f->surfid, e->curvid, f->direction[k], ends,
                                                &f->curvelist[k]) == 0) {
                print_info_msg("Simple edge generated for face %d edge data\n", face_id);
            } else {
                entry.he_id = CURVELIST_FAILED;
            }
        }
    // Degenerate uses may be taken out of their loop: walk them from the last one down.
    for (int d = f->ndom - 1; d >= 0; d--) {
        const int first = face_loop_first_use(f, d);
        for (int j = f->nedges[d] - 1; j >= 0; j--) {
            if (f->edgeptr[first + j] != 0) continue;
            if (make_degenerate_edge_uv_curve(entries, face_id, d, j, first + j) != 0) {
                if (progress_stream)
                    std::fprintf(progress_stream, "Error in generation of face %d degenerate edge data\n", face_id);
                entry.he_id = CURVELIST_FAILED;
            }
        }
    }
    if (entry.he_id == CURVELIST_FAILED) return -1;
    align_face_pcurves_across_seam(f, entries);
    return 0;
}
