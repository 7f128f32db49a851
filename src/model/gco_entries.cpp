// Whole-entry operations of the gco block: the per-type dispatch of free and copy, block
// release, entry deletion and the entry copy that leaves nothing half-written.
#include "model/gco_entries.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/drawing_records.h"
#include "model/dimension_records.h"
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

// Records of the annotation, dimension, primitive-solid and drawing types (4, 11, 14, 15, 16,
// 29, 37 to 42, 46) are added to both dispatches together with their records.

void free_entity_data(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return;
    gco_data* entry = &items[gco_id];
    if (!entry->header || !entry->data) return;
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
        case GCO_PLANE:
        case GCO_EDGE: free_flat_record(data); break;
        case GCO_CYLINDER: free_cylinder(reinterpret_cast<cylinder**>(data)); break;
        case GCO_CONE: free_cone(reinterpret_cast<cone**>(data)); break;
        case GCO_SPHERE: free_sphere(reinterpret_cast<sphere**>(data)); break;
        case GCO_TORUS: free_torus(reinterpret_cast<torus**>(data)); break;
        case GCO_MATERIAL: free_material(reinterpret_cast<material**>(data)); break;
        case GCO_DRAWING: free_drawing(reinterpret_cast<drawing**>(data)); break;
        case GCO_VIEW: free_view(reinterpret_cast<view**>(data)); break;
        case GCO_ESPACE: free_espace(reinterpret_cast<espace**>(data)); break;
        case GCO_VIEW_3D: free_view_3d(reinterpret_cast<view_3d**>(data)); break;
        case GCO_DESIGN: free_design(reinterpret_cast<design**>(data)); break;
        case GCO_VERTEX: free_vertex(reinterpret_cast<vertex**>(data)); break;
        case GCO_FACE: free_face(reinterpret_cast<face**>(data)); break;
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: free_brep(reinterpret_cast<brep**>(data)); break;
        case GCO_FSOL: free_fsol(reinterpret_cast<fsol**>(data)); break;
        case GCO_CSOL: free_csol(reinterpret_cast<csol**>(data)); break;
        case GCO_DETAIL:
        case GCO_GROUP: free_detail(reinterpret_cast<detail**>(data)); break;
        case GCO_DITTO: free_ditto(reinterpret_cast<ditto**>(data)); break;
        case GCO_COMP_CRV: free_comp_crv(reinterpret_cast<comp_crv**>(data)); break;
        case GCO_FSOL2: free_fsol2(reinterpret_cast<fsol2**>(data)); break;
        case GCO_TEXT: free_text(reinterpret_cast<text**>(data)); break;
        case GCO_DIMENSION: free_dimension(reinterpret_cast<dimension**>(data)); break;
        case GCO_PSOL: free_psol(reinterpret_cast<psol**>(data)); break;
        case GCO_DIMENSION2: free_dimension2(reinterpret_cast<dimension2**>(data)); break;
        case GCO_XHATCH: free_xhatch(reinterpret_cast<xhatch**>(data)); break;
        case GCO_CST: free_cst(reinterpret_cast<cst**>(data)); break;
        case GCO_CONSTRAINT: free_gco_constraint(reinterpret_cast<gco_constraint**>(data)); break;
        case GCO_SKETCH: free_sketch(reinterpret_cast<sketch**>(data)); break;
        case GCO_EXPRESSION: free_expression(reinterpret_cast<expression**>(data)); break;
        default: break;   // a type without a record owns nothing here
    }
}

int free_gco_block(gco_block* block)
{
    if (std::getenv("QN_DONT_FREE_BLOCK")) return 0;
    if (!block) return 0;
    for (int i = 0; block->items && i < block->count; ++i) {
        gco_data* entry = &block->items[i];
        free_entity_data(block->items, i);
        if (entry->header) free_entity_header(&entry->header);
        if (entry->attributes) free_attributes(&entry->attributes);
        if (entry->relations) free_relations(&entry->relations);
    }
    std::free(block->items);
    block->items = nullptr;
    block->count = 0;
    block->capacity = 0;
    return 0;
}

// Empties an entry but keeps its header, as type 0.
static void empty_entry(gco_data* entry, gco_data* items, int gco_id)
{
    free_entity_data(items, gco_id);
    // A record of a type without a free routine is released as a plain block, never leaked.
    free_and_null(&entry->data);
    if (entry->header) entry->header->type = GCO_NONE;
    if (entry->attributes) free_attributes(&entry->attributes);
    if (entry->relations) free_relations(&entry->relations);
    entry->attributes = nullptr;
    entry->relations = nullptr;
}

int delete_gco_entry(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return -1;
    gco_data* entry = &items[gco_id];
    empty_entry(entry, items, gco_id);
    entry->he_id = GCO_DEAD_DELETED;
    entry->mark = GCO_DEAD_DELETED;
    return 0;
}

int delete_entity(gco_data* items, int gco_id)
{
    if (!items || gco_id < 0) return -1;
    gco_data* entry = &items[gco_id];
    empty_entry(entry, items, gco_id);
    entry->he_id = GCO_DEAD_UNFILLED;
    entry->mark = GCO_DEAD_DELETED;
    return 0;
}

// Deep copy of a typed record by its type; null when the type has no copy here or the copy
// failed. *unsupported tells the two apart.
static void* copy_record(int type, void** source, bool* unsupported)
{
    *unsupported = false;
    switch (type) {
        case GCO_POINT: return qn_copy_point(reinterpret_cast<point**>(source));
        case GCO_CONIC: return copy_conic(reinterpret_cast<conic**>(source));
        case GCO_STRING: return copy_string(reinterpret_cast<string**>(source));
        case GCO_PCURVE: return copy_pcurve(reinterpret_cast<pcurve**>(source));
        case GCO_PSURFACE: return copy_psurface(reinterpret_cast<psurface**>(source));
        case GCO_TCYLINDER: return copy_tcylinder(reinterpret_cast<tcylinder**>(source));
        case GCO_SREVOLUTION: return copy_srevolution(reinterpret_cast<srevolution**>(source));
        case GCO_RSURFACE: return copy_rsurface(reinterpret_cast<rsurface**>(source));
        case GCO_PLANE: return copy_plane(reinterpret_cast<plane**>(source));
        case GCO_CYLINDER: return copy_cylinder(reinterpret_cast<cylinder**>(source));
        case GCO_CONE: return copy_cone(reinterpret_cast<cone**>(source));
        case GCO_SPHERE: return copy_sphere(reinterpret_cast<sphere**>(source));
        case GCO_TORUS: return copy_torus(reinterpret_cast<torus**>(source));
        case GCO_MATERIAL: return copy_material(reinterpret_cast<material**>(source));
        case GCO_DRAWING: return copy_drawing(reinterpret_cast<drawing**>(source));
        case GCO_VIEW: return copy_view(reinterpret_cast<view**>(source));
        case GCO_ESPACE: return copy_espace(reinterpret_cast<espace**>(source));
        case GCO_VIEW_3D: return copy_view_3d(reinterpret_cast<view_3d**>(source));
        case GCO_DESIGN: return copy_design(reinterpret_cast<design**>(source));
        case GCO_VERTEX: return copy_vertex(reinterpret_cast<vertex**>(source));
        case GCO_EDGE: return copy_edge(reinterpret_cast<edge**>(source));
        case GCO_FACE: return copy_face(reinterpret_cast<face**>(source));
        case GCO_FSOL: return copy_fsol(reinterpret_cast<fsol**>(source));
        case GCO_DETAIL: return copy_detail(reinterpret_cast<detail**>(source));
        case GCO_DITTO: return copy_ditto(reinterpret_cast<ditto**>(source));
        case GCO_COMP_CRV: return copy_comp_crv(reinterpret_cast<comp_crv**>(source));
        case GCO_FSOL2: return copy_fsol2(reinterpret_cast<fsol2**>(source));
        case GCO_TEXT: return copy_text(reinterpret_cast<text**>(source));
        case GCO_PSOL: return copy_psol(reinterpret_cast<psol**>(source));
        case GCO_DIMENSION2: return copy_dimension2(reinterpret_cast<dimension2**>(source));
        case GCO_XHATCH: return copy_xhatch(reinterpret_cast<xhatch**>(source));
        case GCO_CST: return copy_cst(reinterpret_cast<cst**>(source));
        case GCO_CONSTRAINT: return copy_constraint(reinterpret_cast<gco_constraint**>(source));
        case GCO_SKETCH: return copy_sketch(reinterpret_cast<sketch**>(source));
        case GCO_EXPRESSION: return copy_expression(reinterpret_cast<expression**>(source));
        default: *unsupported = true; return nullptr;
    }
}

// Releases whatever the copy attached to the destination and marks it never filled.
static void leave_entry_dead(gco_data* entry, gco_data* items, int gco_id)
{
    free_entity_data(items, gco_id);
    free_and_null(&entry->data);
    if (entry->header) free_entity_header(&entry->header);
    if (entry->attributes) free_attributes(&entry->attributes);
    if (entry->relations) free_relations(&entry->relations);
    *entry = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
}

int copy_gco_data_entity(gco_data* src_items, int src_id, gco_data* dst_items, int dst_id)
{
    if (!src_items || !dst_items || src_id < 0 || dst_id < 0) return -1;
    if (src_items == dst_items && src_id == dst_id) return 0;   // an entry is its own copy
    gco_data* src = &src_items[src_id];
    gco_data* dst = &dst_items[dst_id];
    *dst = gco_data{GCO_DEAD_UNFILLED, -1, nullptr, nullptr, nullptr, nullptr};
    if (!src->header) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_gco_data_entity");
        return -1;
    }
    int type = src->header->type;
    dst->header = copy_entity_header(&src->header);
    bool ok = dst->header != nullptr;
    if (ok && check_gco_object(GCO_RELATIONS_CODE, &src->relations) == 0) {
        dst->relations = copy_relations(&src->relations);
        ok = dst->relations != nullptr;
    }
    if (ok && check_gco_object(GCO_ATTRIBUTES_CODE, &src->attributes) == 0) {
        dst->attributes = copy_attributes(&src->attributes);
        ok = dst->attributes != nullptr;
    }
    if (ok) {
        bool unsupported;
        dst->data = copy_record(type, &src->data, &unsupported);
        if (unsupported) print_error_msg("Error in copy gco_data entity - unsupported type %d\n", type);
        ok = dst->data != nullptr;
    }
    if (!ok) {
        leave_entry_dead(dst, dst_items, dst_id);
        return -1;
    }
    dst->he_id = src->he_id;
    dst->mark = src->mark;
    return 0;
}

int compare_names_nocase(const char* a, const char* b)
{
    if (!a || !b) return -1;
    char* lower_a = gco_strdup(a);
    char* lower_b = gco_strdup(b);
    int result = -1;
    if (lower_a && lower_b) {
        for (char* c = lower_a; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        for (char* c = lower_b; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        result = std::strcmp(lower_a, lower_b) == 0 ? 0 : -1;
    }
    std::free(lower_a);
    std::free(lower_b);
    return result;
}
