// Side target records of the psurface solver and curve-record helpers.
#include "brep/fitting/psurface_side_targets.h"

#include "geom/eval/base/curve_eval.h"
#include "geom/eval/inversion/swept_inversion_support.h"
#include "model/curve_records.h"
#include "model/gco_block.h"
#include "model/topology_records.h"

void init_psurf_side_targets(psurf_side_targets* t)
{
    // The integer fields need real defaults because 0 is a usable table index; -1 marks none.
    for (int i = 0; i < 4; i++) {
        t->has_target[i] = 0;
        t->side_edge[i] = -1;
        t->target_surf[i] = -1;
        t->curve_type[i] = 0;
        t->target_curve[i] = nullptr;
    }
}

void release_psurf_side_target(psurf_side_targets* t, int side)
{
    free_curve_by_type(&t->target_curve[side], t->curve_type[side]);
    // The slot is cleared once its record is gone, so a side can still have has_target set while
    // its curve is null.
    t->target_curve[side] = nullptr;
}

void release_psurf_side_targets(psurf_side_targets* t)
{
    for (int i = 0; i < 4; i++) release_psurf_side_target(t, i);
}

int eval_curve_record_derivs(void* curve, int curve_type, double t, double* out)
{
    if (!curve) return -1;
    // The evaluator works on table entries, so the bare record is wrapped in a one-entry table on
    // the stack and addressed as index 0; the record stays the caller's.
    entity_header h{};
    h.type = (int8_t)curve_type;
    gco_data entry{};
    entry.header = &h;
    entry.data = curve;
    return eval_gco_curve_derivs(&entry, 0, 1, &t, 0, out) == 0 ? 0 : -1;
}

void* copy_curve_record(void* curve, int curve_type)
{
    switch (curve_type) {
    case GCO_CONIC: { conic* c = (conic*)curve; return copy_conic(&c); }
    case GCO_STRING: { string* c = (string*)curve; return copy_string(&c); }
    case GCO_PCURVE: { pcurve* c = (pcurve*)curve; return copy_pcurve(&c); }
    default: return nullptr;
    }
}

double* vertex_table_org(gco_data* gco, const vertex_data* vertices, int index)
{
    if (!gco || !vertices || index < 0) return nullptr;
    const int id = vertices[index].vertex_id;
    if (id < 0 || !gco[id].header || gco[id].header->type != GCO_VERTEX || !gco[id].data) return nullptr;
    // This points into the live vertex record, not at a copy: fix_psurf_type10_vertices moves a
    // vertex by writing through it.
    return ((vertex*)gco[id].data)->org;
}
