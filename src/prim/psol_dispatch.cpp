/*
 * Reads the primitive kind of one psol entry and hands the work to the builder for that kind,
 * whose result is returned unchanged. Builders of self-contained shapes get just the entry; those
 * whose primitive refers to curves or faces elsewhere in the block also get the entry array to
 * look them up. That array comes without its length, so gco_id and the ids named by the primitive
 * must be known to lie inside it before the call.
 */
#include "prim/psol_dispatch.h"

#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/settings.h"
#include "prim/close_surface_brep.h"
#include "prim/linear_sweep_brep.h"
#include "prim/offset_solid_brep.h"
#include "prim/pipe_brep.h"
#include "prim/ppiped_brep.h"
#include "prim/project_brep.h"
#include "prim/pyramid_brep.h"
#include "prim/revolved_solids.h"
#include "prim/rotational_sweep.h"

int create_psol_brep(gco_data* entries, int gco_id, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    const gco_data entry = entries[gco_id];
    const psol* p = static_cast<const psol*>(entry.data);
    // An entry without data becomes kind 0, so that the missing record is not read.
    const int kind = p ? p->prim_type : 0;
    switch (kind) {
        case PSOL_SPHERE: return create_psphere_brep(entry, out_items, out_count);
        case PSOL_PPIPED: return create_ppiped_brep(entry, out_items, out_count);
        case PSOL_CYLINDER: return create_pcylinder_brep(entry, out_items, out_count);
        case PSOL_CONE: return create_pcone_brep(entry, out_items, out_count);
        case PSOL_VASE: return create_prswp_brep(entry, entries, out_items, out_count);
        case PSOL_PIPE: return create_ppipe_brep(entry, entries, out_items, out_count);
        case PSOL_PRISM: return create_plswp_brep(entry, entries, out_items, out_count);
        case PSOL_PYRAMID: return create_pprmd_brep(entry, entries, out_items, out_count);
        case PSOL_TORUS: return create_ptorus_brep(entry, out_items, out_count);
        case PSOL_CLOSE: return create_pclos_brep(entry, entries, out_items, out_count);
        // The offset builder also takes a tolerance scaled by units_factor: a factor of 1000 gives
        // .000001.
        case PSOL_OFFSET: return create_pofst_brep(entry, entries, .001 / units_factor, out_items, out_count);
        case PSOL_PROJECT: return create_pproj_brep(entry, entries, out_items, out_count);
        default: break;
    }
    print_error_msg("Unsupported prim type %d\n", kind);
    return -1;
}
