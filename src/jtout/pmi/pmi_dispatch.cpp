/*
 * Writes the PMI of one gco entity, choosing the writer by record type and, for dimensions, by
 * dim_type. A stroked dimension can name a partner entity in an attribute;
 * find_linked_semantic_pmi reads that id and the semantic writers get it as `linked`.
 * put_pmi_entity puts the stroked data first and then the semantic entity, marks the gco entry,
 * and adds selection sets and associations. It compares the shared pmi_id_counter with its value
 * at entry to learn whether something was made. The semantic-only mode branches off before all of
 * this, and point sets enter through a loop that recovers gco ids from coordinates.
 */
#include "jtout/pmi/pmi_dispatch.h"

#include "jtout/geometry/selection_set_members.h"
#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_dimensions.h"
#include "jtout/pmi/pmi_feature_control_frames.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_notes.h"
#include "jtout/pmi/pmi_stroked.h"
#include "jtout/pmi/pmi_user_attributes.h"
#include "jtout/pmi/pmi_welds.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_shape.h"

#include <cstring>

namespace {

const dimension2* dimension2_of(gco_data* entries, int gco_id)
{
    // The array comes without its length, so only a negative id is refused here; the id must
    // already lie inside the block.
    if (!entries || gco_id < 0) return nullptr;
    const gco_data& entry = entries[gco_id];
    // The header type is what makes the cast below valid. The result is still null when the entry
    // has no data.
    if (!entry.header || entry.header->type != GCO_DIMENSION2) return nullptr;
    return static_cast<const dimension2*>(entry.data);
}

bool is_stroked(const dimension2* d) { return d->dim_type == 23 || d->dim_type == 24 || d->sub_type == 99; }

// Records what was written on the gco entry: the node id and the PMI id.
void mark_entry(gco_data& entry, JtkHierarchy* node, int pmi_id)
{
    entry.he_id = node->getId();
    entry.mark = pmi_id;
}

} // namespace

int find_linked_semantic_pmi(gco_data* entries, int gco_id)
{
    const dimension2* d = dimension2_of(entries, gco_id);
    if (!d || !is_stroked(d)) return 0;
    print_debug_msg("DIM2 [%d] - has stroked data\n", gco_id);
    const attributes* list = entries[gco_id].attributes;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        // An attribute with the right key but another value type or no value is passed over, not
        // treated as a failure, so a later usable one still counts. The first usable one wins.
        if (a.key != 30311 || a.value_type != 'i' || a.nvalues < 1 || !a.values) continue;
        print_debug_msg("DIM2 [%d] - has linked semantic data id =%d\n", gco_id, a.values[0].i);
        return a.values[0].i;
    }
    return -1;
}

int put_semantic_pmi_only(JtkHierarchy* node, gco_block* block, int gco_id)
{
    // The note made here gets no PMI id, so no association can name it: associations of this
    // mode would land on the entity made before.
    int linked = find_linked_semantic_pmi(block->items, gco_id);
    // A stroked note without a partner id is its own source; 0, for an entry that is not stroked,
    // is passed on as it is.
    if (linked == -1) linked = gco_id;
    const dimension2* d = dimension2_of(block->items, gco_id);
    // The text count tested is that of the entity itself, even when a partner is linked.
    if (d && (d->dim_type == 9 || d->dim_type == 27) && d->ntext > 0)
        put_pmi_note(node, block->items, gco_id, linked, block->items[gco_id].attributes);
    return 0;
}

int put_pmi_entity(JtkHierarchy* node, gco_block* block, int gco_id)
{
    if (!node || !block || gco_id < 0 || gco_id >= block->count) return -1;
    if (semantic_pmi) return put_semantic_pmi_only(node, block, gco_id);
    gco_data* entries = block->items;
    gco_data& entry = entries[gco_id];
    auto* part = dynamic_cast<JtkPart*>(node);
    // The counter is the test for "something was made". A writer's return value cannot serve,
    // because put_pmi_feature_control_frame, for one, returns the current counter also when it
    // made nothing.
    const int before = pmi_id_counter;
    const int type = entry.header ? entry.header->type : 0;
    int result = 0;

    if (type == GCO_DIMENSION2) {
        const int linked = find_linked_semantic_pmi(entries, gco_id);
        if (linked == -1) {
            const int p = put_stroked_pmi(part, block, gco_id);
            if (pmi_id_counter > before) {
                mark_entry(entry, node, p);
                add_entity_to_selection_sets(entry.attributes, p, 99, node->getId());
            }
        } else {
            if (!pmi_attr_map_loaded() && pmi_attr_map) load_pmi_attr_map();
            // The stroked data precedes the semantic entity. p keeps its id unless a case below
            // replaces it, so a dimension without texts or values is still marked with the stroked
            // id.
            int p = put_stroked_pmi(part, block, gco_id);
            const dimension2* d = static_cast<const dimension2*>(entry.data);
            const bool text = d->ntext > 0;
            const bool values = d->nvals > 0;
            switch (d->dim_type) {
            case 9: case 27:
                if (text) {
                    // A filter match turns the note into a user attribute; p then stays the id of
                    // the stroked data.
                    const int filter = find_pmi_attr_filter(entry.attributes);
                    if (filter >= 0) {
                        // Without a partner, or with one that is not a dimension2, the attribute
                        // is filled from the entity itself.
                        const dimension2* partner = linked > 0 ? dimension2_of(entries, linked) : nullptr;
                        put_pmi_user_attribute(part, partner ? partner : d, filter);
                    } else {
                        p = put_pmi_note(node, entries, gco_id, linked, entry.attributes);
                    }
                }
                break;
            case 11:
                if (text) p = put_pmi_datum_feature_symbol(node, entries, gco_id, linked, entry.attributes);
                break;
            case 12:
                if (text) p = put_pmi_datum_target(node, entries, gco_id, linked, entry.attributes);
                break;
            case 10:
                if (text) p = put_pmi_feature_control_frame(node, entries, gco_id, linked, entry.attributes);
                break;
            case 15: case 26:
                if (values) p = put_pmi_weld(node, entries, gco_id);
                break;
            case 25:
                if (values) p = put_pmi_splice(node, entries, d, entry.attributes);
                break;
            case 0: case 1: case 2: case 3:
                if (text) p = put_pmi_dimension(node, entries, gco_id, linked, entry.attributes);
                break;
            case 14:
                if (text) p = put_pmi_surface_finish(node, entries, gco_id, linked, entry.attributes);
                break;
            default:
                // The stroked data put above remains. If it moved the counter, the entry is still
                // marked and its associations are written, but the result of -1 keeps it out of
                // the selection sets.
                error_count = 1;
                print_warn_msg("Unhandled Dimension Type for GCO_ID = %d\n", gco_id);
                print_debug_msg("Unhandled Dimension Type = %d, SubType = %d, GCO_ID = %d\n", d->dim_type, d->sub_type,
                                gco_id);
                result = -1;
                break;
            }
            if (pmi_id_counter > before && p >= 0) {
                mark_entry(entry, node, p);
                if (result == 0) add_entity_to_selection_sets(entry.attributes, pmi_id_counter, 99, node->getId());
            }
        }
    } else if (type == GCO_ESPACE) {
        const int p = put_pmi_coordinate_system(part, static_cast<const espace*>(entry.data));
        if (pmi_id_counter > before && p >= 0) mark_entry(entry, node, p);
    } else if (type == GCO_POINT) {
        // The he_id of a point is read here, not set: the map ties it to the node and the
        // reference point is written with it. Calling mark_entry would overwrite that id.
        he_id_part_map.addTo(entry.he_id, node->getId());
        put_pmi_reference_point(part, static_cast<const point*>(entry.data), entry.he_id);
    } else {
        error_count = 1;
        print_error_msg("Dimension %d does not have correct type\n", gco_id);
        result = -1;
    }
    // Associations belong to the entity this call made; without one there is nothing to link
    // (the PMI id would name the entity of another gco entity).
    if (pmi_id_counter > before) put_pmi_associations(node, block, gco_id);
    return result;
}

int put_point_set_ref_points_pmi(JtkPart* part, JtkPointSet* points, gco_block* block)
{
    if (!part || !points || !block) return 0;
    const int count = points->numPrimitives();
    if (count < 0) return 0;
    for (int i = 0; i < count; ++i) {
        // Declared inside the loop so that each pass starts from null and cannot free the buffers
        // of the previous primitive again.
        float* vertices = nullptr;
        float* normals = nullptr;
        float* colours = nullptr;
        int n_vertices = 0, n_normals = 0, n_colours = 0;
        // The id is stored as a float, so 1203.0 gives entity 1203; a float holds whole numbers
        // exactly up to 16777216. A primitive that cannot be read is skipped but still counted in
        // the result.
        if (points->getPrimitive(i, vertices, n_vertices, normals, n_normals, colours, n_colours) == 1 && vertices &&
            n_vertices > 0)
            put_pmi_entity(part, block, (int)vertices[0]);
        JtkEntityFactory::deleteMemory(vertices);
        JtkEntityFactory::deleteMemory(normals);
        JtkEntityFactory::deleteMemory(colours);
    }
    return count;
}
