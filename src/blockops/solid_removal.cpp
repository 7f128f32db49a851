// Tiny-solid and void-shell removal, and whole-solid face reversal.
#include "blockops/solid_removal.h"

#include "blockops/face_reversal.h"
#include "geom/eval/ranges/entity_extents.h"
#include "model/assembly_records.h"
#include "model/topology_records.h"

#include <cmath>

// Starting corners of a solid's box: a solid without geometry keeps an inverted box whose
// diagonal no strip value reaches.
static const double START_BOX_CORNER = 9999999.0;

// The id must lie inside the block before the entry is read. A solid that remove_tiny_solids has
// marked with he_id -1 fails here, so its second pass does not measure it again.
static int is_live_brep(const gco_data* items, int count, int id)
{
    if (id < 0 || id >= count) return 0;
    const gco_data& e = items[id];
    return e.he_id >= 0 && e.header && e.data &&
           (e.header->type == GCO_BREP_CLOSED || e.header->type == GCO_BREP_OPEN);
}

// Compares the box diagonal with the strip value, equality included: a box of 3 by 4 by 0 has
// diagonal 5 and counts as tiny at a strip value of 5.
static int is_tiny(gco_data* items, int solid_id, double strip_value)
{
    double box[6] = {START_BOX_CORNER, START_BOX_CORNER, START_BOX_CORNER,
                     -START_BOX_CORNER, -START_BOX_CORNER, -START_BOX_CORNER};
    add_brep_extent(items, solid_id, box);
    double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    return strip_value >= std::sqrt(dx * dx + dy * dy + dz * dz);
}

void remove_tiny_solids(gco_block* block, double strip_value)
{
    if (!block || !block->items) return;
    gco_data* items = block->items;
    for (int id = 0; id < block->count; id++) {
        const gco_data& e = items[id];
        if (e.he_id < 0 || !e.header || !e.data || (e.header->type != GCO_DETAIL && e.header->type != GCO_GROUP))
            continue;
        detail* holder = static_cast<detail*>(e.data);
        // The member list is compacted in place. kept never runs ahead of k, so a write cannot
        // overwrite a member not yet read: with 5, 8, 9 and 8 tiny, the list becomes 5, 9 and
        // num_ents 2.
        int kept = 0;
        for (int k = 0; holder->items && k < holder->num_ents; k++) {
            int member = holder->items[k];
            if (is_live_brep(items, block->count, member) && is_tiny(items, member, strip_value)) {
                items[member].he_id = -1;
                continue;
            }
            holder->items[kept++] = member;
        }
        if (holder->items) holder->num_ents = kept;
    }
    // Runs after the member lists are cleaned, and takes just the solids whose header state is
    // 'n'; those already marked above are no longer live.
    for (int id = 0; id < block->count; id++)
        if (is_live_brep(items, block->count, id) && items[id].header->state == 'n' && is_tiny(items, id, strip_value))
            items[id].he_id = -1;
}

// Negative ids mean nothing to mark. There is no upper check, so the id must be a valid index of
// the items.
static void mark_unused(gco_data* items, int id)
{
    if (id >= 0) items[id].he_id = -1;
}

int keep_outer_shell_only(gco_data* items, int solid_id)
{
    if (!items || solid_id < 0 || !items[solid_id].data) return 0;
    brep* solid = static_cast<brep*>(items[solid_id].data);
    if (solid->nshells <= 1 || !solid->nfaces || !solid->faceid) return 0;
    int total = 0;
    for (int s = 0; s < solid->nshells; s++) total += solid->nfaces[s];
    // faceid lists the faces shell after shell, so the first shell's count is the index of the
    // first inner face: nfaces of 6, 4, 2 gives a total of 12 and visits 6 to 11.
    for (int k = solid->nfaces[0]; k < total; k++) {
        int face_id = solid->faceid[k];
        if (face_id < 0 || !items[face_id].data || !items[face_id].header || items[face_id].header->type != GCO_FACE)
            continue;
        const face* f = static_cast<const face*>(items[face_id].data);
        int uses = 0;
        for (int d = 0; f->nedges && d < f->ndom; d++) uses += f->nedges[d];
        for (int u = 0; f->edgeptr && u < uses; u++) {
            int edge_id = f->edgeptr[u];
            if (edge_id <= 0 || !items[edge_id].data || !items[edge_id].header || items[edge_id].header->type != GCO_EDGE)
                continue;
            const edge* e = static_cast<const edge*>(items[edge_id].data);
            mark_unused(items, e->curvid);
            mark_unused(items, e->vertid[0]);
            mark_unused(items, e->vertid[1]);
            // Marking leaves header and data in place, so an edge shared by two inner faces passes
            // the checks again and is marked twice without effect.
            mark_unused(items, edge_id);
        }
        mark_unused(items, f->surfid);
        mark_unused(items, face_id);
    }
    // Must follow the loop, whose total is summed over the old shell count.
    solid->nshells = 1;
    return 0;
}

int reverse_solid_faces(gco_block* block, int solid_id)
{
    if (!block || !is_live_brep(block->items, block->count, solid_id)) return 2;
    const brep* solid = static_cast<const brep*>(block->items[solid_id].data);
    int total = 0;
    for (int s = 0; solid->nfaces && s < solid->nshells; s++) total += solid->nfaces[s];
    for (int k = 0; solid->faceid && k < total; k++) {
        int face_id = solid->faceid[k];
        if (face_id < 0 || face_id >= block->count || !block->items[face_id].header ||
            block->items[face_id].header->type != GCO_FACE)
            continue;
        face* f = static_cast<face*>(block->items[face_id].data);
        reverse_gco_face(&f);
    }
    return 2;
}
