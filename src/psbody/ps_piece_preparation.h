// The preparation of one open-solid piece before its faces become sheets (option `brep_prep`),
// shared by the open-solid and the separated-face roads.
#pragma once

#include "model/gco_block.h"

// A prepared copy of a piece (the piece at its entry 0) and whether the preparation failed.
struct piece_preparation {
    gco_block block{};
    bool replaced = false;
    bool badly_prepared = false;
    piece_preparation() = default;
    piece_preparation(const piece_preparation&) = delete;
    piece_preparation& operator=(const piece_preparation&) = delete;
    ~piece_preparation();
};

// Prepares piece `piece_id` of `pieces`. A piece of one face first gets its curvelist at
// 1e-4/unit and its corners moved onto the surface's break lines at .0025/unit; when either
// fails and `topology_road` is given, the road is refused for the piece. Then, unless
// `skip_prepare`, prepare_brep: a failure writes "Error in preparation of open solid for
// Parasolid\n", sets the error flag, turns the checks off (`nocheck`; the caller restores them
// after the piece) and marks the piece badly prepared; a prepared copy goes into `out`.
void prepare_open_piece_ps(gco_block* pieces, int piece_id, bool skip_prepare, bool* topology_road,
                           piece_preparation* out);

// The sheet of a badly prepared piece is split (SPLTEN). 0; -1 after the error line (the flag
// set and the body deleted: it is not kept).
int split_badly_prepared_sheet_ps(int body);
