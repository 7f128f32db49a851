// Whole-entry operations of the gco block: the per-type dispatch of free and copy, block
// release, entry deletion and the entry copy that leaves nothing half-written.
#include "model/gco_entries.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/dimension2_records.h"
#include "model/dimension_records.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"
#include "model/gco_alloc.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/relations.h"
#include "model/surface_records.h"
#include "model/topology_records.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Frees, empties and copies whole block entries, choosing the routine for the typed record by the
// type code in the entry's header. Since the header is the only key to the record's layout, the
// data is released before the header is freed or its type cleared. An entry copy is built up in
// the destination piece by piece and gets its id only when every piece succeeded; otherwise the
// destination is released and left dead. The functions get a bare array and check only for null
// and negative ids, so the caller must keep each id inside the array.
void free_entity_data(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return;
    gco_data* entry = &items[gco_id];
    // Without a header the record's type is unknown, so the data is left alone.
    if (!entry->header || !entry->data) return;
    // The typed routines get the address of the slot, not just the record. Callers here run
    // free_and_null on the same slot afterwards, so a routine that frees the record must also
    // leave the slot null.
    void** data = &entry->data;
    switch (entry->header->type) {
        case GCO_POINT: free_point(reinterpret_cast<point**>(data)); break;
        case GCO_CONIC: free_conic(reinterpret_cast<conic**>(data)); break;
        case GCO_STRING: free_string(reinterpret_cast<string**>(data)); break;
        case GCO_PCURVE: free_pcurve(reinterpret_cast<pcurve**>(data)); break;
        case GCO_PSURFACE: free_psurface(reinterpret_cast<psurface**>(data)); break;
        case GCO_TCYLINDER: free_tcylinder(reinterpret_cast<tcylinder**>(data)); break;
        case GCO_SREVOLUTION: free_srevolution(reinterpret_cast<srevolution**>(data)); break;
        case GCO_RSURFACE: free_rsurface(reinterpret_cast<rsurface**>(data)); break;
        case GCO_DESIGN: free_design(reinterpret_cast<design**>(data)); break;
        case GCO_DRAWING: free_drawing(reinterpret_cast<drawing**>(data)); break;
        case GCO_VIEW: free_view(reinterpret_cast<view**>(data)); break;
        case GCO_ESPACE: free_espace(reinterpret_cast<espace**>(data)); break;
        case GCO_VIEW_3D: free_view_3d(reinterpret_cast<view_3d**>(data)); break;
        case GCO_TEXT: free_text(reinterpret_cast<text**>(data)); break;
        case GCO_DIMENSION: free_dimension(reinterpret_cast<dimension**>(data)); break;
        case GCO_PSOL: free_psol(reinterpret_cast<psol**>(data)); break;
        case GCO_DIMENSION2: free_dimension2(reinterpret_cast<dimension2**>(data)); break;
        case GCO_XHATCH: free_xhatch(reinterpret_cast<xhatch**>(data)); break;
        case GCO_CST: free_cst(reinterpret_cast<cst**>(data)); break;
        case GCO_CONSTRAINT: free_gco_constraint(reinterpret_cast<gco_constraint**>(data)); break;
        case GCO_SKETCH: free_sketch(reinterpret_cast<sketch**>(data)); break;
        case GCO_EXPRESSION: free_expression(reinterpret_cast<expression**>(data)); break;
        case GCO_PLANE:
        case GCO_EDGE: free_flat_record(data); break;
        case GCO_VERTEX: free_vertex(reinterpret_cast<vertex**>(data)); break;
        case GCO_FACE: free_face(reinterpret_cast<face**>(data)); break;
        // Closed and open solids share one record type, as details and groups do further down;
        // only the type code differs.
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: free_brep(reinterpret_cast<brep**>(data)); break;
        case GCO_FSOL: free_fsol(reinterpret_cast<fsol**>(data)); break;
        case GCO_CSOL: free_csol(reinterpret_cast<csol**>(data)); break;
        case GCO_CYLINDER: free_cylinder(reinterpret_cast<cylinder**>(data)); break;
        case GCO_CONE: free_cone(reinterpret_cast<cone**>(data)); break;
        case GCO_SPHERE: free_sphere(reinterpret_cast<sphere**>(data)); break;
        case GCO_TORUS: free_torus(reinterpret_cast<torus**>(data)); break;
        case GCO_DETAIL:
        case GCO_GROUP: free_detail(reinterpret_cast<detail**>(data)); break;
        case GCO_DITTO: free_ditto(reinterpret_cast<ditto**>(data)); break;
        case GCO_COMP_CRV: free_comp_crv(reinterpret_cast<comp_crv**>(data)); break;
        case GCO_FSOL2: free_fsol2(reinterpret_cast<fsol2**>(data)); break;
        case GCO_MATERIAL: free_material(reinterpret_cast<material**>(data)); break;
        default: break;   // a type without a record owns nothing here
    }
}

int free_gco_block(gco_block* block)
{
    // The variable only has to exist, its value is not looked at. The block then keeps its
    // entries, its count and its array.
    if (std::getenv("QN_DONT_FREE_BLOCK")) return 0;
    if (!block) return 0;
    // Only the entries in use are visited, not those up to capacity, so count must cover every
    // entry that owns something.
    for (int i = 0; block->items && i < block->count; ++i) release_entry_contents(block->items, i);
    std::free(block->items);
    // The gco_block struct itself stays with the caller, and with its array null and both counts 0
    // a second call has nothing to release.
    block->items = nullptr;
    block->count = 0;
    block->capacity = 0;
    return 0;
}

// Empties an entry but keeps its header, as type 0.
static void empty_entry(gco_data* entry, gco_data* items, int gco_id)
{
    // Must come before the type is cleared below, because the type selects the free routine.
    free_entity_data(items, gco_id);
    // Catches a record whose type has no case in free_entity_data.
    free_and_null(&entry->data);
    if (entry->header) entry->header->type = GCO_NONE;
    if (entry->attributes) free_attributes(&entry->attributes);
    if (entry->relations) free_relations(&entry->relations);
    entry->attributes = nullptr;
    entry->relations = nullptr;
}

// The entry stays in the array as a marked hole, so the indexes of the other entries do not shift.
// References to this index held by other records are not touched.
int delete_gco_entry(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return -1;
    gco_data* entry = &items[gco_id];
    empty_entry(entry, items, gco_id);
    entry->he_id = GCO_DEAD_DELETED;
    entry->mark = GCO_DEAD_DELETED;
    return 0;
}

// Same emptying as delete_gco_entry, but he_id becomes -1 instead of -999, so the entry reads as
// unfilled by its id and as deleted by its mark.
int delete_entity(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return -1;
    gco_data* entry = &items[gco_id];
    empty_entry(entry, items, gco_id);
    entry->he_id = GCO_DEAD_UNFILLED;
    entry->mark = GCO_DEAD_DELETED;
    return 0;
}

// Returns a new record for the caller to own, or null both for a type without a case and for a
// failed copy. It covers more types than the entry copy accepts: drawings, views, B-rep and CSG
// solids have a case here but are refused by entry_copy_supports.
void* copy_entity_record(int type, void** address)
{
    switch (type) {
        case GCO_POINT: return qn_copy_point(reinterpret_cast<point**>(address));
        case GCO_CONIC: return copy_conic(reinterpret_cast<conic**>(address));
        case GCO_STRING: return copy_string(reinterpret_cast<string**>(address));
        case GCO_PCURVE: return copy_pcurve(reinterpret_cast<pcurve**>(address));
        case GCO_PSURFACE: return copy_psurface(reinterpret_cast<psurface**>(address));
        case GCO_TCYLINDER: return copy_tcylinder(reinterpret_cast<tcylinder**>(address));
        case GCO_SREVOLUTION: return copy_srevolution(reinterpret_cast<srevolution**>(address));
        case GCO_RSURFACE: return copy_rsurface(reinterpret_cast<rsurface**>(address));
        case GCO_DESIGN: return copy_design(reinterpret_cast<design**>(address));
        case GCO_DRAWING: return copy_drawing(reinterpret_cast<drawing**>(address));
        case GCO_VIEW: return copy_view(reinterpret_cast<view**>(address));
        case GCO_ESPACE: return copy_espace(reinterpret_cast<espace**>(address));
        case GCO_PLANE: return copy_plane(reinterpret_cast<plane**>(address));
        case GCO_VERTEX: return copy_vertex(reinterpret_cast<vertex**>(address));
        case GCO_EDGE: return copy_edge(reinterpret_cast<edge**>(address));
        case GCO_FACE: return copy_face(reinterpret_cast<face**>(address));
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            const brep* solid = address ? static_cast<const brep*>(*address) : nullptr;
            if (!solid) return nullptr;
            // The solid is rebuilt from its own counts and face ids, and the ids are passed on as
            // they stand. In another block they would still be the source's numbers.
            return create_bsolid(BREP_SHELLS, solid->complet, solid->nshells, solid->nfaces, solid->faceid);
        }
        case GCO_FSOL: return copy_fsol(reinterpret_cast<fsol**>(address));
        case GCO_CSOL: return copy_csol(reinterpret_cast<csol**>(address));
        case GCO_CYLINDER: return copy_cylinder(reinterpret_cast<cylinder**>(address));
        case GCO_CONE: return copy_cone(reinterpret_cast<cone**>(address));
        case GCO_SPHERE: return copy_sphere(reinterpret_cast<sphere**>(address));
        case GCO_TORUS: return copy_torus(reinterpret_cast<torus**>(address));
        case GCO_DETAIL: return copy_detail(reinterpret_cast<detail**>(address));
        case GCO_DITTO: return copy_ditto(reinterpret_cast<ditto**>(address));
        case GCO_COMP_CRV: return copy_comp_crv(reinterpret_cast<comp_crv**>(address));
        case GCO_GROUP: {
            const detail* group = address ? static_cast<const detail*>(*address) : nullptr;
            if (!group) return nullptr;
            // Only the member record is made here. No entry is at hand to take an attribute, which
            // is why copy_gco_data_entity sends groups another way.
            return create_detail(GROUP_MEMBERS, group->num_ents, group->items);
        }
        case GCO_VIEW_3D: return copy_view_3d(reinterpret_cast<view_3d**>(address));
        case GCO_TEXT: return copy_text(reinterpret_cast<text**>(address));
        case GCO_PSOL: return copy_psol(reinterpret_cast<psol**>(address));
        case GCO_DIMENSION2: return copy_dimension2(reinterpret_cast<dimension2**>(address));
        case GCO_XHATCH: return copy_xhatch(reinterpret_cast<xhatch**>(address));
        case GCO_CST: return copy_cst(reinterpret_cast<cst**>(address));
        case GCO_CONSTRAINT: return copy_constraint(reinterpret_cast<gco_constraint**>(address));
        case GCO_SKETCH: return copy_sketch(reinterpret_cast<sketch**>(address));
        case GCO_EXPRESSION: return copy_expression(reinterpret_cast<expression**>(address));
        case GCO_FSOL2: return copy_fsol2(reinterpret_cast<fsol2**>(address));
        case GCO_MATERIAL: return copy_material(reinterpret_cast<material**>(address));
        default: return nullptr;
    }
}

// Types the entry copy carries. B-rep solids (26, 27) and CSG solids (30) hold ids that only
// the block copies renumber; drawings (14), views (15) and dimensions (11) are not copied
// entry by entry. Groups (45) go through copy_detail_into_block.
static bool entry_copy_supports(int type)
{
    // A type added here also needs a case in copy_entity_record; without one the record copy is
    // null and the whole entry copy fails.
    switch (type) {
        case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_TEXT: case GCO_PCURVE: case GCO_PSURFACE:
        case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_DESIGN: case GCO_ESPACE:
        case GCO_PLANE: case GCO_VERTEX: case GCO_EDGE: case GCO_FACE: case GCO_FSOL: case GCO_PSOL:
        case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS: case GCO_DETAIL: case GCO_DITTO:
        case GCO_DIMENSION2: case GCO_XHATCH: case GCO_CST: case GCO_CONSTRAINT: case GCO_SKETCH:
        case GCO_EXPRESSION: case GCO_COMP_CRV: case GCO_GROUP: case GCO_VIEW_3D: case GCO_FSOL2:
        case GCO_MATERIAL:
            return true;
        default:
            return false;
    }
}

// Unlike empty_entry this gives up the header too. The data goes first because free_entity_data
// reads the type from the header; he_id and mark are not changed.
void release_entry_contents(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return;
    gco_data* entry = &items[gco_id];
    free_entity_data(items, gco_id);
    // A record of a type without a free routine is released as a plain block, never leaked.
    free_and_null(&entry->data);
    if (entry->header) free_entity_header(&entry->header);
    if (entry->attributes) free_attributes(&entry->attributes);
    if (entry->relations) free_relations(&entry->relations);
}

// Releases whatever the copy attached to the destination and marks it never filled.
static void leave_entry_dead(gco_data* entry, gco_data* items, int gco_id)
{
    // Release first, then overwrite: the other way round the pointers would be lost and their
    // memory leaked.
    release_entry_contents(items, gco_id);
    *entry = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
}

// Copies header, relations, attributes and record in that order, with `ok` stopping the chain at
// the first failure. Returns 0, or -1 with the destination dead; bad arguments also give -1, but
// then nothing is written.
int copy_gco_data_entity(gco_data* src_items, int src_id, gco_data* dst_items, int dst_id)
{
    if (!src_items || !dst_items || src_id < 0 || dst_id < 0) return -1;
    // Without this test the reset below would wipe the source before it had been read.
    if (src_items == dst_items && src_id == dst_id) return 0;   // an entry is its own copy
    gco_data* src = &src_items[src_id];
    // The reset that follows overwrites the entry without releasing it, so the destination must
    // not own anything when this is called.
    gco_data* dst = &dst_items[dst_id];
    *dst = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
    // The destination has already been reset, so it stays behind as a never filled entry.
    if (!src->header) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_gco_data_entity");
        return -1;
    }
    int type = src->header->type;
    dst->header = copy_entity_header(&src->header);
    bool ok = dst->header != nullptr;
    // The check gives 0 only when the list pointer is set. An absent list is therefore skipped and
    // stays null, while a list that is present but cannot be copied fails the whole entry.
    if (ok && check_gco_object(GCO_RELATIONS_CODE, &src->relations) == 0) {
        dst->relations = copy_relations(&src->relations);
        ok = dst->relations != nullptr;
    }
    if (ok && check_gco_object(GCO_ATTRIBUTES_CODE, &src->attributes) == 0) {
        dst->attributes = copy_attributes(&src->attributes);
        ok = dst->attributes != nullptr;
    }
    if (ok && type == GCO_GROUP) {
        // The group record goes in through the destination entry, with its NUM_ALLOC attribute.
        ok = copy_detail_into_block(dst_items, dst_id, reinterpret_cast<detail**>(&src->data)) == 0;
    } else if (ok && !entry_copy_supports(type)) {
        // Placeholders of type 0 end up here too, so copying one returns -1 rather than making
        // another placeholder.
        print_error_msg("Error in copy gco_data entity - unsupported type %d\n", type);
        ok = false;
    } else if (ok) {
        dst->data = copy_entity_record(type, &src->data);
        ok = dst->data != nullptr;
    }
    if (!ok) {
        leave_entry_dead(dst, dst_items, dst_id);
        return -1;
    }
    // Written last, so the destination keeps the dead id -1 until everything is in place. Source
    // and copy then carry the same he_id, which matters when both lie in one block.
    dst->he_id = src->he_id;
    dst->mark = src->mark;
    return 0;
}

// Closes the gaps in place and keeps the order: removing 5 from 5 7 5 9 leaves 7 9 and ncurves 2.
// All occurrences go, the array is not reallocated, and the result is 0 even when the edge was not
// listed.
int remove_vertex_edge(vertex* v, int edge_id)
{
    if (!v || !v->edgelist) return 0;
    int kept = 0;
    for (int i = 0; i < v->ncurves; ++i)
        if (v->edgelist[i] != edge_id) v->edgelist[kept++] = v->edgelist[i];
    v->ncurves = kept;
    return 0;
}

// An equality test, not an ordering: 0 when the names match with A to Z folded, so "Bolt" equals
// "bOLT", and -1 otherwise. A null name gives -1, even against another null.
int compare_names_nocase(const char* a, const char* b)
{
    if (!a || !b) return -1;
    char* lower_a = gco_strdup(a);
    char* lower_b = gco_strdup(b);
    int result = -1;
    // If either copy could not be made the result stays -1, so running out of memory looks like
    // different names.
    if (lower_a && lower_b) {
        for (char* c = lower_a; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        for (char* c = lower_b; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        // The sign of strcmp is dropped, so the result cannot be used for sorting.
        result = std::strcmp(lower_a, lower_b) == 0 ? 0 : -1;
    }
    std::free(lower_a);
    std::free(lower_b);
    return result;
}
