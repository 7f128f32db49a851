// Preparation of open-solid pieces before their faces become sheets.
#include "psbody/ps_piece_preparation.h"

#include "brep/repair/face_edges_on_surface.h"
#include "brep/validate/brep_preparation.h"
#include "brep/validate/face_curvelist.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"

// Readies one open piece for sheet building and afterwards tests the sheet of a piece whose
// preparation failed. prepare_open_piece_ps leaves its outcome in a piece_preparation, which owns
// the prepared copy and frees it here. With `replaced` unset there is no copy, and the caller's
// own block stays the one to use.
piece_preparation::~piece_preparation()
{
    if (replaced) {
        print_debug_msg("DEBUG : freeing off newgco_data\n");
        free_gco_block(&block);
    }
}

void prepare_open_piece_ps(gco_block* pieces, int piece_id, bool skip_prepare, bool* topology_road,
                           piece_preparation* out)
{
    gco_data* items = pieces->items;
    const brep* piece = static_cast<brep*>(items[piece_id].data);
    // A piece without data or shells leaves `out` as it was, neither replaced nor badly prepared.
    if (!piece || piece->nshells < 1) return;
    if (piece->nfaces[0] == 1 && !ps_use2d) {
        const int face_id = piece->faceid[0];
        // The corner check runs only after the curvelist has been made. Failure of either does not
        // stop the preparation below.
        const bool fitted = make_face_curvelist_tol(items, face_id, 1e-4 / units_factor, 0) == 0 &&
                            check_face_vertices_at_surface_knots(items, face_id, .0025 / units_factor) == 0;
        // The flag is only ever cleared here, so a road the caller has already refused stays
        // refused.
        if (!fitted && topology_road) *topology_road = false;
    }
    if (skip_prepare) return;
    int replaced = 0, count = pieces->count, capacity = 0;
    gco_data* work = nullptr;
    if (prepare_brep(items, piece_id, &replaced, &work, &count, &capacity) != 0) {
        print_error_msg("Error in preparation of open solid for Parasolid\n");
        error_count = 1;
        ps_check = 0;
        out->badly_prepared = true;
        return;
    }
    // The copy needs both the flag and an array; from here on its memory belongs to `out`.
    if (replaced && work) {
        print_debug_msg("prepare_brep successful\n");
        out->block.items = work;
        out->block.count = count;
        out->block.capacity = capacity;
        out->replaced = true;
    }
}

int split_badly_prepared_sheet_ps(int body)
{
    int count = 0, ifail = 0;
    SPLTEN(&body, &count, &ifail);
    if (!ifail) return 0;
    print_error_msg("Error in preparation of open solid for Parasolid\n");
    error_count = 1;
    // The deletion has its own status, which is not looked at; the tag must not be used after the
    // -1.
    int f = 0;
    DELENT(&body, &f);
    return -1;
}
