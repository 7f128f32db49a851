// The remove-features pass of the block options: tiny solids and void shells first, then
// every B-rep solid of every detail or group and every standalone one: curvelists built, a
// closed solid shrink-wrapped, an open one dealt with face by face.
#include "brep/repair/feature_removal.h"

#include "blockops/solid_removal.h"
#include "brep/validate/face_curvelist.h"
#include "brep/validate/loop_walk.h"
#include "brep/validate/shrink_wrap.h"
#include "brep/validate/solid_block_passes.h"
#include "model/assembly_records.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <vector>

namespace {

// Working tolerance of feature removal, in millimetres.
const double FEATURE_TOL_MM = .1;
// First curvelist tolerance as a fraction of the working tolerance; each retry is ten times.
const double FIRST_CURVELIST_FRACTION = 1e-5;

int fr_entry_type(const gco_block* block, int id)
{
    if (!block || id < 0 || id >= block->count) return -1;
    const gco_data& e = block->items[id];
    return e.he_id >= 0 && e.header && e.data ? e.header->type : -1;
}

bool fr_is_brep_type(int type)
{
    return type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN;
}

// Curvelists for every face of the first shell; 0, or -1 when a face got none at any tolerance.
int fr_first_shell_curvelists(gco_block* block, int solid_id, double working_tol)
{
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    int first_shell = solid->nshells > 0 && solid->nfaces ? solid->nfaces[0] : 0;
    for (int k = 0; solid->faceid && k < first_shell; k++) {
        int face_id = solid->faceid[k];
        if (fr_entry_type(block, face_id) != GCO_FACE) continue;
        const face* f = static_cast<const face*>(block->items[face_id].data);
        if (f->curvelist && face_use_count(f) > 0 && f->curvelist[0]) continue;
        int built = 0, reported = 0;
        for (double tol = FIRST_CURVELIST_FRACTION * working_tol; tol < working_tol; tol *= 10.0) {
            if (make_face_curvelist_tol(block->items, face_id, tol, 0) == 0) {
                built = 1;
                break;
            }
            if (!reported) print_error_msg("Error: failed make_face_curvelist %d\n", face_id);
            reported = 1;
        }
        if (!built) return -1;
    }
    return 0;
}

}  // namespace

int remove_features_from_solid(gco_block* block, int solid_id, int detail_id, int position, int* count, int** ids)
{
    (void)position;
    if (count) *count = 0;
    if (ids) *ids = nullptr;
    current_feature_detail = detail_id;
    if (!fr_is_brep_type(fr_entry_type(block, solid_id))) return 0;
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    if (solid->nshells == 1 && (!solid->nfaces || solid->nfaces[0] < 2)) {
        print_error_msg("Error: failed to remove_features from sol gco_id %d\n", solid_id);
        return 0;
    }
    double working_tol = FEATURE_TOL_MM / units_factor;
    if (fr_first_shell_curvelists(block, solid_id, working_tol) != 0 && std::getenv("QN_HONOUR_MFCL_ERRORS")) {
        print_error_msg("Error: failed to remove_features from sol gco_id %d\n", solid_id);
        return 0;
    }
    if (fr_entry_type(block, solid_id) == GCO_BREP_CLOSED) {
        int replacing = 0;
        int* replacing_ids = nullptr;
        shrink_wrap_solid(block, solid_id, &replacing, &replacing_ids);
        if (count) *count = replacing;
        if (ids) *ids = replacing_ids;
        else std::free(replacing_ids);
        return 0;
    }
    // An open solid is not sewn here: its features that can be removed face by face are the
    // inner domains (or, when tagging, reported holes).
    for (int face_id : usable_solid_faces(block, solid_id)) {
        if (tag_holes) tag_possible_holes(block, face_id);
        else remove_face_inner_domains(block->items, face_id);
    }
    return 0;
}

int remove_features_in_block(gco_block* block)
{
    if (!block || !block->items) return 0;
    if (strip_val > 0.0) remove_tiny_solids(block, strip_val);
    if (block->count > 0) {
        if (strip_voids)
            for (int id = 0; id < block->count; id++)
                if (fr_entry_type(block, id) == GCO_BREP_CLOSED &&
                    static_cast<const brep*>(block->items[id].data)->nshells > 1)
                    keep_outer_shell_only(block->items, id);
        for (int id = 0; id < block->count; id++) {
            int type = fr_entry_type(block, id);
            if (type != GCO_DETAIL && type != GCO_GROUP) continue;
            detail* holder = static_cast<detail*>(block->items[id].data);
            for (int k = 0; holder->items && k < holder->num_ents; k++) {
                if (!fr_is_brep_type(fr_entry_type(block, holder->items[k]))) continue;
                int n = 0;
                int* replacing = nullptr;
                remove_features_from_solid(block, holder->items[k], id, k, &n, &replacing);
                if (n > 0 && replacing) {
                    int* grown = static_cast<int*>(std::realloc(holder->items, sizeof(int) * (holder->num_ents + n - 1)));
                    if (grown) {
                        holder->items = grown;
                        grown[k] = replacing[0];
                        for (int r = 1; r < n; r++) {
                            grown[holder->num_ents++] = replacing[r];
                            if (block->items[replacing[r]].header) block->items[replacing[r]].header->state = 'g';
                        }
                    }
                } else if (n == -1) {
                    for (int m = k + 1; m < holder->num_ents; m++) holder->items[m - 1] = holder->items[m];
                    holder->num_ents--;
                    k--;
                }
                std::free(replacing);
            }
        }
        // The solids that replace one are appended: they are not wrapped a second time.
        const int standalone_end = block->count;
        for (int id = 0; id < standalone_end; id++) {
            if (!fr_is_brep_type(fr_entry_type(block, id)) || block->items[id].header->state != 'n') continue;
            int n = 0;
            int* replacing = nullptr;
            remove_features_from_solid(block, id, -1, -1, &n, &replacing);
            std::free(replacing);
        }
    }
    if (remove_features == 2) {
        print_info_msg("Remove Features - cleanup start ...\n");
        run_feature_cleanup(block);
        print_info_msg("Remove Features - cleanup complete\n");
    }
    return 0;
}

