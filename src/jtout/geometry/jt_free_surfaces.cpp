// Free surfaces in the JT B-rep modes: the surface becomes a psurface in the block, and a copy
// of it, wrapped in a one-face solid in a temporary block, is written as a JT region.
#include "jtout/geometry/jt_brep_writer.h"

#include "geom/nurbs/entities/one_face_brep.h"
#include "model/attributes.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/settings.h"
#include "model/surface_records.h"

#include <cstdlib>

// Entries of the temporary block: the surface copy and its one-face solid.
static const int FREE_SURFACE_BLOCK_SIZE = 50;

JtkRegion* WR_Surface_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index)
{
    if (status) *status = 0;
    if (convert_analytic_surface_to_srev(entries, gco_id) != 0 || convert_surface_to_psurface(entries, gco_id) != 0 ||
        !entries[gco_id].header || entries[gco_id].header->type != GCO_PSURFACE) {
        print_error_msg("in converting to NURBS - GCO Surface %d\n", gco_id);
        return nullptr;
    }
    gco_block work = {};
    work.items = (gco_data*)std::calloc(FREE_SURFACE_BLOCK_SIZE, sizeof(gco_data));
    if (!work.items) return nullptr;
    work.capacity = FREE_SURFACE_BLOCK_SIZE;
    current_face_id_surface = modelviews ? gco_id : -1;

    gco_data& copy = work.items[0];
    copy.he_id = entries[gco_id].he_id;
    copy.mark = entries[gco_id].mark;
    copy.header = copy_entity_header(&entries[gco_id].header);
    if (entries[gco_id].relations) copy.relations = copy_relations(&entries[gco_id].relations);
    if (entries[gco_id].attributes) copy.attributes = copy_attributes(&entries[gco_id].attributes);
    psurface* surface = (psurface*)entries[gco_id].data;
    copy.data = copy_psurface(&surface);
    int next_slot = 1, brep_id = -1;
    JtkRegion* result = nullptr;
    if (copy.header && copy.data && analytic_surface_to_nurbs_brep(work.items, 0, &brep_id, &next_slot) == 0 && brep_id > 0)
    {
        set_jt_temporary_entries(work.items, next_slot);
        result = WR_Brep_to_JT(work.items, brep_id, status, region, part_index);
        set_jt_temporary_entries(nullptr, 0);
    }
    current_face_id_surface = -1;
    work.count = next_slot;
    free_gco_block(&work);
    return result;
}
