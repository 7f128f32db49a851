// Primitive solids in the JT B-rep modes: the primitive is built as a B-rep solid in a
// temporary block, checked, given the primitive's attributes and written like any solid.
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
    const int built = create_psol_brep(entries, gco_id, &items, &count);
    if (status) *status = built;
    if (built != 0 || !items || count < 1) {
        const psol* record = (const psol*)entries[gco_id].data;
        print_debug_msg("PRIM SOLID : gco sub type [%d] not supported\n", record ? record->prim_type : -1);
        release_prim_entity_array(items, count);
        return nullptr;
    }
    JtkRegion* result = nullptr;
    if (check_brep_geometry(items, 0) == 0) {
        if (entries[gco_id].attributes) {
            if (items[0].attributes) free_attributes(&items[0].attributes);
            items[0].attributes = copy_attributes(&entries[gco_id].attributes);
        }
        set_jt_temporary_entries(items, count);
        result = WR_Brep_to_JT(items, 0, status, region, part_index);
        set_jt_temporary_entries(nullptr, 0);
    }
    release_prim_entity_array(items, count);
    return result;
}
