/*
 * Walks from a psol entry to the block entries it refers to and lets the builder run when each id
 * visited names a filled entry. The primitive's kind decides the walk: a contour, a plain curve
 * list, a face with its topology, or a single id. The steps share one ok flag, which ends the walk
 * at the first bad id. The check has to come before the dispatcher, which receives the bare entry
 * array and can no longer tell where it ends.
 */
#include "prim/psol_references.h"

#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/topology_records.h"
#include "prim/psol_dispatch.h"

namespace {

// State of one walk; ok starts true and, once cleared, is not set again, so a single message is
// printed however many ids are bad.
struct reference_walk {
    const gco_block* block;
    int psol_id;
    bool ok = true;

    // Whether id names a filled entry of the block; the first failure is reported.
    bool inside(int id)
    {
        if (!ok) return false;
        // Id 0 is refused like an id past the end: with a count of 10, ids 1 to 9 can pass.
        if (id > 0 && id < block->count && block->items[id].header && block->items[id].data) return true;
        print_error_msg("Primitive solid %d names entity %d outside the block\n", psol_id, id);
        ok = false;
        return false;
    }
    void ids(int n, const int32_t* list)
    {
        // A positive count without a list is an error; asking for id 0, which cannot pass, reports
        // it through the usual message.
        if (n > 0 && !list) {
            inside(0);
            return;
        }
        for (int i = 0; i < n && ok; ++i) inside(list[i]);
    }
    void contour(const cont_def* def)
    {
        if (!def || def->nsolids <= 0 || !def->solids) return;
        for (int s = 0; s < def->nsolids && ok; ++s) {
            const cont_sol* cs = def->solids[s];
            if (!cs || cs->ndomains <= 0 || !cs->domains) continue;
            for (int d = 0; d < cs->ndomains && ok; ++d)
                if (cs->domains[d]) ids(cs->domains[d]->ncurves, cs->domains[d]->curves);
        }
    }
    void face_of(int id)
    {
        // A filled entry of another type passes without a deeper look, because its data must not
        // be read as a face.
        if (!inside(id) || block->items[id].header->type != GCO_FACE) return;
        const face* f = static_cast<const face*>(block->items[id].data);
        inside(f->surfid);
        if (f->ndom <= 0 || !f->nedges || !f->edgeptr) return;
        int total = 0;
        // edgeptr holds the edges of the domains one after another, so their counts are summed; a
        // negative count adds nothing, and {4, -1, 2} gives 6.
        for (int d = 0; d < f->ndom; ++d) total += f->nedges[d] > 0 ? f->nedges[d] : 0;
        for (int i = 0; i < total && ok; ++i) {
            const int e = f->edgeptr[i];
            if (e <= 0) continue;  // degenerate and vertex-loop entries are refused by the builder
            if (!inside(e) || block->items[e].header->type != GCO_EDGE) continue;
            const edge* ed = static_cast<const edge*>(block->items[e].data);
            inside(ed->curvid);
            inside(ed->vertid[0]);
            inside(ed->vertid[1]);
        }
    }
};

}  // namespace

int check_psol_references(const gco_block* block, int gco_id)
{
    if (!block || gco_id <= 0 || gco_id >= block->count || !block->items[gco_id].header ||
        !block->items[gco_id].data || block->items[gco_id].header->type != GCO_PSOL) {
        print_error_msg("Primitive solid %d is not in the block\n", gco_id);
        return -1;
    }
    const psol* p = static_cast<const psol*>(block->items[gco_id].data);
    reference_walk walk{block, gco_id};
    // With no sub-record there are no ids to follow, so the check succeeds and the builder has to
    // deal with the gap.
    if (!p->sub) return 0;
    switch (p->prim_type) {
        case PSOL_VASE: walk.contour(static_cast<const prswp*>(p->sub)->contour); break;
        case PSOL_PRISM: walk.contour(static_cast<const plswp*>(p->sub)->contour); break;
        case PSOL_PIPE: {
            const ppipe* r = static_cast<const ppipe*>(p->sub);
            walk.ids(r->ncurves, r->curves);
            break;
        }
        case PSOL_PYRAMID: {
            const prmd* r = static_cast<const prmd*>(p->sub);
            walk.ids(r->ncurves, r->curves);
            break;
        }
        case PSOL_PROJECT: walk.face_of(static_cast<const pproj*>(p->sub)->option1); break;
        case PSOL_CLOSE: walk.inside(static_cast<const pclos*>(p->sub)->option1); break;
        case PSOL_OFFSET: walk.face_of(static_cast<const pofst*>(p->sub)->option1); break;
        default: break;
    }
    return walk.ok ? 0 : -1;
}

int create_psol_brep_in_block(gco_block* block, int gco_id, gco_data** out_items, int* out_count)
{
    *out_count = 0;
    *out_items = nullptr;
    // On failure the outputs keep the 0 and null set above.
    if (check_psol_references(block, gco_id) != 0) return -1;
    return create_psol_brep(block->items, gco_id, out_items, out_count);
}
