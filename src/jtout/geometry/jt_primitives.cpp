// Primitive solids in the JT B-rep modes: the primitive becomes a temporary entity array of a
// closed B-rep solid, which is checked and written like any other solid, then released.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/topology_check.h"
#include "model/attributes.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"

JtkRegion* WR_Primsol_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index)
{
    gco_data* items = nullptr;
    int count = 0;
    const int rc = create_psol_brep(entries, gco_id, &items, &count);
    if (status) *status = rc;
    if (rc != 0) {
        const psol* p = static_cast<const psol*>(entries[gco_id].data);
        print_debug_msg("PRIM SOLID : gco sub type [%d] not supported\n", p ? p->prim_type : 0);
        return nullptr;
    }
    JtkRegion* result = nullptr;
    if (check_brep_geometry(items, 0) == 0) {
        if (entries[gco_id].attributes) items[0].attributes = copy_attributes(&entries[gco_id].attributes);
        result = WR_Brep_to_JT(items, 0, status, region, part_index);
    }
    release_prim_entity_array(items, count);
    return result;
}
