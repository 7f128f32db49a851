// The body reader and writer of each entity type, and the type-specific steps the file
// reader takes after a body. Types without an entry here are written as type 0 and fail
// to read ("unrecognised entity type").
#include "gcofile/gco_layout.h"

#include "gcofile/gco_annotation_bodies.h"
#include "gcofile/gco_bodies.h"
#include "gcofile/gco_dimension_bodies.h"
#include "gcofile/gco_psol_bodies.h"
#include "model/material_print.h"

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/topology_records.h"

namespace {

// Maps an entity type to the pair of functions that read and write its body. The table below is
// the single source; an index built from it on first use answers the look-ups, and the two find
// functions hand out one half of the pair, or null for a type without a row. Once a body has been
// read, after_gco_body_read adjusts the header or record where the shared readers could not know
// the type, so it has to run after the entry's header and data are both set.
struct body_entry {
    int type;
    gco_body_reader reader;
    gco_body_writer writer;
};

// A type should have one row only: for a repeated type the index would keep the last row, while
// the search for types from TYPE_LIMIT up would return the first. Types may share functions, as
// the two breps do.
const body_entry BODY_TABLE[] = {
    {GCO_POINT, get_point, put_point},
    {GCO_CONIC, get_conic, put_conic},
    {GCO_STRING, get_string, put_string},
    {GCO_PCURVE, get_pcurve, put_pcurve},
    {GCO_PSURFACE, get_psurface, put_psurface},
    {GCO_TCYLINDER, get_tcylinder, put_tcylinder},
    {GCO_SREVOLUTION, get_srevolution, put_srevolution},
    {GCO_RSURFACE, get_rsurface, put_rsurface},
    {GCO_PLANE, get_plane, put_plane},
    {GCO_CYLINDER, get_cylinder, put_cylinder},
    {GCO_CONE, get_cone, put_cone},
    {GCO_SPHERE, get_sphere, put_cylinder},
    {GCO_TORUS, get_torus, put_cone},
    {GCO_VERTEX, get_vertex, put_vertex},
    {GCO_EDGE, get_edge, put_edge},
    {GCO_FACE, get_face, put_face},
    {GCO_BREP_CLOSED, get_brep, put_brep},
    {GCO_BREP_OPEN, get_brep, put_brep},
    {GCO_FSOL, get_fsol, put_fsol},
    {GCO_FSOL2, get_fsol2, put_fsol2},
    {GCO_DETAIL, get_detail, put_detail},
    {GCO_GROUP, get_detail, put_detail},
    {GCO_DITTO, get_ditto, put_ditto},
    {GCO_DESIGN, get_design, put_design},
    {GCO_COMP_CRV, get_comp_crv, put_comp_crv},
    {GCO_DRAWING, get_drawing, put_drawing},
    {GCO_VIEW, get_view, put_view},
    {GCO_ESPACE, get_espace, put_espace},
    {GCO_VIEW_3D, get_view_3d, put_view_3d},
    {GCO_TEXT, get_text, put_text},
    {GCO_DIMENSION, get_dimension, put_dimension},
    {GCO_PSOL, get_psol, put_psol},
    {GCO_CSOL, get_csol, put_csol},
    {GCO_DIMENSION2, get_dimension2, put_dimension2},
    {GCO_XHATCH, get_xhatch, put_xhatch},
    {GCO_CST, get_cst, put_cst},
    {GCO_CONSTRAINT, get_constraint, put_constraint},
    {GCO_SKETCH, get_sketch, put_sketch},
    {GCO_EXPRESSION, get_expression, put_expression},
    {GCO_MATERIAL, get_material, put_material},
};

// The look-up made per entity goes through an index by type for the types below this (all
// of them today); any other type is searched for in the table.
const int TYPE_LIMIT = 64;

struct body_index {
    const body_entry* by_type[TYPE_LIMIT] = {};
    body_index()
    {
        // Slots without a row stay null from the initializer, which is how an unknown type is
        // reported. The stored pointers stay valid because the table has static storage.
        for (const body_entry& e : BODY_TABLE)
            if (e.type > 0 && e.type < TYPE_LIMIT) by_type[e.type] = &e;
    }
};

const body_entry* find_entry(int type)
{
    static const body_index index;
    // This must come before the indexing below, since a negative type would reach outside the
    // array.
    if (type <= 0) return nullptr;
    // A null slot is a final answer, because every row below the limit is in the index: type 63 is
    // settled here, type 64 goes to the search.
    if (type < TYPE_LIMIT) return index.by_type[type];
    for (const body_entry& e : BODY_TABLE)
        if (e.type == type) return &e;
    return nullptr;
}

}  // namespace

gco_body_reader find_gco_body_reader(int type)
{
    // Null means the type has no row, so the caller has to test the result before calling through
    // it.
    const body_entry* e = find_entry(type);
    return e ? e->reader : nullptr;
}

gco_body_writer find_gco_body_writer(int type)
{
    const body_entry* e = find_entry(type);
    return e ? e->writer : nullptr;
}

void after_gco_body_read(gco_data* items, int i)
{
    gco_data& entry = items[i];
    if (!entry.header || !entry.data) return;
    // The change goes one way: a header that already says open stays open even if complet is 0.
    if (entry.header->type == GCO_BREP_CLOSED && static_cast<const brep*>(entry.data)->complet != 0)
        entry.header->type = GCO_BREP_OPEN;
    if (entry.header->type == GCO_GROUP) {
        detail* group = static_cast<detail*>(entry.data);
        group->type = GCO_GROUP;
        int num_alloc = 0;
        // num_alloc stays 0 if the attribute is not found, and nothing is then set. A positive
        // value is replaced by the member count just read, so 10 stored for a group of 4 becomes
        // 4.
        get_num_alloc_attribute(items, i, &num_alloc);
        if (num_alloc > 0) set_num_alloc_attribute(items, i, group->num_ents);
    }
    if (entry.header->type == GCO_MATERIAL) print_gco_material(static_cast<const material*>(entry.data));
}
