// The copy of one detail with the closure of its members into a compact temporary block:
// the closure (members and everything they reference), its id range, the renumbering in
// ascending old id, and the record rules by type with the subordinate states.
#include "blockops/detail_explosion.h"

#include "blockops/id_map.h"
#include "blockops/reference_remap.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/dimension2_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/psol_records.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <algorithm>
#include <vector>

// Builds a self-contained block from one detail, with copy_detail_block driving the steps in a
// fixed order. A closure_walk gathers the old ids, sorting them gives the new positions from 1 up,
// and an id_map carries the renumbering. Headers, relations and attributes of the members are
// copied before the records, because renumbering an attribute may already change the state of
// another entry. Members start in state 'n' and later passes turn those that another record is
// built from to 'g', so those left in 'n' stand on their own. Slot 0 is the detail itself, without
// a record.
static const int semantic_pmi_key = 30311;
static const int view_visible_pmi_key = 30301;
static const int entity_reference_key = 60010;

// Gives 0 for a negative id or a slot without a header, so callers can compare types without
// testing first. There is no upper bound check: the id must lie inside the array.
static int entry_type(gco_data* items, int id)
{
    return id >= 0 && items[id].header ? static_cast<int>(items[id].header->type) : 0;
}

// The closure walk: ids reached, each once. A negative id where a solid's topology needs an
// entity makes the copy impossible.
struct closure_walk {
    gco_data* items;
    std::vector<int> ids;
    // Indexed by old id and grown on demand, since the walk is not told how many entries the block
    // has.
    std::vector<char> seen;
    // Set during the walk but tested once after it, in copy_detail_block, before anything is
    // allocated for the result.
    bool broken = false;

    // True means the id is new, and callers use that as the signal to go on into the entity; this
    // is what ends the walk on shared or cyclic references. Negative ids are refused, 0 is
    // accepted as an ordinary id. With seen holding 8 flags, id 12 grows it to 13.
    bool add(int id)
    {
        if (id < 0) return false;
        if (id >= static_cast<int>(seen.size())) seen.resize(id + 1, 0);
        if (seen[id]) return false;
        seen[id] = 1;
        ids.push_back(id);
        return true;
    }
    void add_edge(int id);
    void add_face(int id);
    void add_brep(int id);
    void add_psol(int id);
    void add_entity(int id);
};

void closure_walk::add_edge(int id)
{
    if (!add(id) || entry_type(items, id) != GCO_EDGE || !items[id].data) return;
    const edge* e = static_cast<const edge*>(items[id].data);
    // The negative ids are refused by add below, so without this flag the copied edge would
    // silently lack its curve or a vertex.
    if (e->curvid < 0 || e->vertid[0] < 0 || e->vertid[1] < 0) broken = true;
    add(e->curvid);
    add(e->vertid[0]);
    add(e->vertid[1]);
}

void closure_walk::add_face(int id)
{
    if (!add(id) || entry_type(items, id) != GCO_FACE || !items[id].data) return;
    const face* f = static_cast<const face*>(items[id].data);
    if (f->surfid < 0) broken = true;
    add(f->surfid);
    int uses = 0;
    // The edge uses of all domains lie one after another in edgeptr, so the loop below needs their
    // sum: two domains with 4 and 3 edges give 7 uses.
    for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
    for (int k = 0; f->edgeptr && k < uses; ++k) {
        int use = f->edgeptr[k];
        // The sign selects the kind of use: 15 is walked as an edge with its curve and vertices,
        // -15 records entity 15 without entering it, and 0 is skipped.
        if (use > 0) add_edge(use);
        else if (use < 0) add(-use);
    }
}

void closure_walk::add_brep(int id)
{
    // The solid's own id is not recorded here, so callers add it themselves. The type test also
    // lets them pass an id that may not be a solid at all, including a negative one.
    if (entry_type(items, id) != GCO_BREP_CLOSED && entry_type(items, id) != GCO_BREP_OPEN) return;
    const brep* b = static_cast<const brep*>(items[id].data);
    if (!b) return;
    int faces = brep_face_total(b);
    for (int k = 0; b->faceid && k < faces; ++k) add_face(b->faceid[k]);
}

static void add_list(closure_walk* w, const int32_t* ids, int n)
{
    for (int k = 0; ids && k < n; ++k) w->add(ids[k]);
}

static void add_contour(closure_walk* w, const cont_def* contour)
{
    // A null at one level of the contour drops just that branch. The curves are recorded as plain
    // ids and not entered.
    for (int s = 0; contour && contour->solids && s < contour->nsolids; ++s) {
        const cont_sol* region = contour->solids[s];
        for (int d = 0; region && region->domains && d < region->ndomains; ++d)
            if (region->domains[d]) add_list(w, region->domains[d]->curves, region->domains[d]->ncurves);
    }
}

// Expects an id that the caller has already added and that is a valid index; it collects what the
// primitive refers to, not the primitive itself.
void closure_walk::add_psol(int id)
{
    const psol* p = static_cast<const psol*>(items[id].data);
    if (!p) return;
    int kind = p->prim_type;
    if (kind == PSOL_VOLUME) {
        add(p->gco_id);
        // Needed besides the add above, because add_brep records the faces but not the solid. If
        // the solid was reached before, its faces are turned away by add_face.
        add_brep(p->gco_id);
        return;
    }
    if (kind == PSOL_ISOL) {
        add(p->gco_id);
        return;
    }
    if (kind == PSOL_PLANE || !p->sub) return;
    // The sub record of each remaining kind is read as if a feature_info pointer were its first
    // member. Moving that member in one of those structures would break this read.
    const feature_info* info = *static_cast<feature_info* const*>(p->sub);
    if (info) {
        for (const int32_t* list : {info->list1, info->list4}) {
            // The count is chosen by comparing the list pointer with list1, so the two edge lists
            // share one loop. Entries of zero or below are not edges to collect and are passed
            // over.
            int n = list == info->list1 ? info->nlist1 : info->nlist4;
            for (int k = 0; list && k < n; ++k)
                if (list[k] > 0) add_edge(list[k]);
        }
        for (int k = 0; info->list2 && k < info->nlist2; ++k) add_face(info->list2[k]);
        for (int k = 0; info->list5 && k < info->nlist5; ++k) add_face(info->list5[k]);
    }
    // Besides the feature lists, the kinds below have their own generating geometry, held as
    // contours, curve lists or single ids.
    switch (kind) {
        case PSOL_VASE: add_contour(this, static_cast<const prswp*>(p->sub)->contour); break;
        case PSOL_PRISM: add_contour(this, static_cast<const plswp*>(p->sub)->contour); break;
        case PSOL_PIPE: add_list(this, static_cast<const ppipe*>(p->sub)->curves, static_cast<const ppipe*>(p->sub)->ncurves); break;
        case PSOL_PYRAMID: add_list(this, static_cast<const prmd*>(p->sub)->curves, static_cast<const prmd*>(p->sub)->ncurves); break;
        case PSOL_CLOSE:
        case PSOL_OFFSET:
        case PSOL_PROJECT: {
            int single = kind == PSOL_CLOSE    ? static_cast<const pclos*>(p->sub)->option1
                         : kind == PSOL_OFFSET ? static_cast<const pofst*>(p->sub)->option1
                                               : static_cast<const pproj*>(p->sub)->option1;
            // A face must bring its surface and edges with it; for other types the id alone is
            // recorded.
            if (entry_type(items, single) == GCO_FACE) add_face(single);
            else add(single);
            break;
        }
        case PSOL_SWEEP: {
            const pswgd* s = static_cast<const pswgd*>(p->sub);
            add_contour(this, s->contour);
            add_list(this, s->list, s->nlist);
            // Zero is filtered here because add would take it as a real id.
            if (s->option1 > 0) add(s->option1);
            if (s->option2 > 0) add(s->option2);
            break;
        }
        default:
            break;
    }
}

// An entity and everything it references, by its type.
void closure_walk::add_entity(int id)
{
    // An entity already reached is not entered twice, so a group that contains itself, directly or
    // through others, ends the recursion here.
    if (!add(id) || !items[id].header) return;
    gco_data& e = items[id];
    int position = -1;
    // Read before the test for a record, so an entry without one still brings the entity its
    // attribute refers to. The first value alone is followed, matching the one value that
    // remap_detail_attributes renumbers.
    if (find_attribute(items, id, entity_reference_key, &position) == 0) {
        const attribute& a = e.attributes->items[position];
        if (a.value_type == 'i' && a.nvalues > 0 && a.values) add(a.values[0].i);
    }
    if (!e.data) return;
    switch (e.header->type) {
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: add_brep(id); break;
        case GCO_PSOL: add_psol(id); break;
        case GCO_CSOL: {
            const csol* c = static_cast<const csol*>(e.data);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j) {
                    int operand = c->operations[k][j];
                    // Columns 1 and 2 of an operation hold the operands, and zero or below means
                    // there is none. A solid used by several operations is entered the first time
                    // it is added.
                    if (operand <= 0 || !add(operand)) continue;
                    if (entry_type(items, operand) == GCO_PSOL) add_psol(operand);
                    else add_brep(operand);
                }
            add_list(this, c->list, c->nlist);
            break;
        }
        case GCO_DIMENSION2: {
            const dimension2* d = static_cast<const dimension2*>(e.data);
            for (int k = 0; d->graphics && k < d->ngraphics; ++k) {
                const dimension2_graphic* g = d->graphics[k];
                // The test relies on the order of the subtype constants: those from conic to fsol
                // carry an entity id in dim_graphics. mark_building_entities uses the same range,
                // and the two must stay in step.
                if (g && g->sub_type >= DIM2_GRAPHIC_CONIC && g->sub_type <= DIM2_GRAPHIC_FSOL) add(g->dim_graphics.gco_id);
            }
            if (find_attribute(items, id, semantic_pmi_key, &position) == 0) {
                const attribute& a = e.attributes->items[position];
                if (a.value_type == 'i' && a.nvalues > 0 && a.values) add(a.values[0].i);
            }
            break;
        }
        case GCO_XHATCH: {
            const xhatch* x = static_cast<const xhatch*>(e.data);
            add_list(this, x->ent_list, x->nents);
            for (int k = 0; x->graphics && k < x->ngraphics; ++k) {
                const dimension2_graphic* g = x->graphics[k];
                if (g && g->sub_type >= DIM2_GRAPHIC_CONIC && g->sub_type <= DIM2_GRAPHIC_FSOL) add(g->dim_graphics.gco_id);
            }
            break;
        }
        case GCO_CONSTRAINT: {
            const gco_constraint* c = static_cast<const gco_constraint*>(e.data);
            for (int k = 0; c->geometry && k < c->ngeometry; ++k)
                if (c->geometry[k]) add(c->geometry[k]->code2);
            break;
        }
        case GCO_SKETCH: {
            const sketch* s = static_cast<const sketch*>(e.data);
            add_list(this, s->list1, s->nlist1);
            add_list(this, s->list2, s->nlist2);
            add_list(this, s->list3a, s->nlist3);
            add_list(this, s->list3b, s->nlist3);
            add_list(this, s->list4, s->nlist4);
            // The datums of dimensions in this list name further entities through he_id. They are
            // gathered so that these ids have a place in the map when
            // remap_sketch_dimension_datums runs.
            for (int k = 0; s->list3a && k < s->nlist3; ++k) {
                int dim = s->list3a[k];
                if (entry_type(items, dim) != GCO_DIMENSION2 || !items[dim].data) continue;
                const dimension2* d = static_cast<const dimension2*>(items[dim].data);
                for (int j = 0; d->datum && j < d->ndatum; ++j)
                    if (d->datum[j]) add(d->datum[j]->he_id);
            }
            break;
        }
        case GCO_COMP_CRV: {
            const comp_crv* c = static_cast<const comp_crv*>(e.data);
            add_list(this, c->curves, c->ncurves);
            break;
        }
        case GCO_GROUP:
        case GCO_DETAIL: {
            // A group's members, and those of a detail held as a member, come with it.
            const detail* d = static_cast<const detail*>(e.data);
            // Members are entered recursively, unlike the plain lists above, so nested groups and
            // solids bring their full contents.
            for (int k = 0; d->items && k < d->num_ents; ++k) add_entity(d->items[k]);
            break;
        }
        default:
            break;
    }
}

// ---- subordinate states ----

static void make_subordinate(gco_data* out, int id)
{
    // Ids here are positions in the new block. Slot 0 is the detail, already in state 'g', and a
    // reference that the map left at -1 has no entry to mark.
    if (id > 0 && out[id].header) out[id].header->state = 'g';
}

static void make_list_subordinate(gco_data* out, const int32_t* ids, int n)
{
    for (int k = 0; ids && k < n; ++k) make_subordinate(out, ids[k]);
}

// Entities that the copied record at `id` is built from become subordinate.
static void mark_building_entities(gco_data* out, int id, int type)
{
    void* record = out[id].data;
    if (!record) return;
    switch (type) {
        // Vertices and edges mark themselves, whether or not another copied record refers to them,
        // so they do not count as standalone entities.
        case GCO_VERTEX: make_subordinate(out, id); break;
        case GCO_EDGE:
            make_subordinate(out, id);
            make_subordinate(out, static_cast<edge*>(record)->curvid);
            break;
        case GCO_FACE: make_subordinate(out, static_cast<face*>(record)->surfid); break;
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            const brep* b = static_cast<const brep*>(record);
            // The record has been renumbered by now, so faceid indexes the new block; marking from
            // old ids would hit unrelated entries.
            make_list_subordinate(out, b->faceid, brep_face_total(b));
            break;
        }
        case GCO_PSOL: {
            const psol* p = static_cast<const psol*>(record);
            int kind = p->prim_type;
            // These two kinds refer to one entity through gco_id and take nothing from the sub
            // record, so they leave before it is read.
            if (kind == PSOL_VOLUME || kind == PSOL_ISOL) {
                make_subordinate(out, p->gco_id);
                break;
            }
            if (kind == PSOL_PLANE || !p->sub) break;
            const feature_info* info = *static_cast<feature_info* const*>(p->sub);
            if (info) {
                make_list_subordinate(out, info->list1, info->nlist1);
                make_list_subordinate(out, info->list2, info->nlist2);
                make_list_subordinate(out, info->list4, info->nlist4);
                make_list_subordinate(out, info->list5, info->nlist5);
            }
            if (kind == PSOL_PIPE) make_list_subordinate(out, static_cast<const ppipe*>(p->sub)->curves, static_cast<const ppipe*>(p->sub)->ncurves);
            if (kind == PSOL_PYRAMID) make_list_subordinate(out, static_cast<const prmd*>(p->sub)->curves, static_cast<const prmd*>(p->sub)->ncurves);
            if (kind == PSOL_CLOSE) make_subordinate(out, static_cast<const pclos*>(p->sub)->option1);
            if (kind == PSOL_OFFSET) make_subordinate(out, static_cast<const pofst*>(p->sub)->option1);
            if (kind == PSOL_PROJECT) make_subordinate(out, static_cast<const pproj*>(p->sub)->option1);
            break;
        }
        case GCO_CSOL: {
            const csol* c = static_cast<const csol*>(record);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j) make_subordinate(out, c->operations[k][j]);
            make_list_subordinate(out, c->list, c->nlist);
            break;
        }
        case GCO_DIMENSION2:
        case GCO_XHATCH: {
            // Both records hold the same kind of graphics array, so one loop serves them once the
            // pointer and count are picked by type.
            dimension2_graphic** graphics = type == GCO_XHATCH ? static_cast<xhatch*>(record)->graphics : static_cast<dimension2*>(record)->graphics;
            int n = type == GCO_XHATCH ? static_cast<xhatch*>(record)->ngraphics : static_cast<dimension2*>(record)->ngraphics;
            for (int k = 0; graphics && k < n; ++k)
                if (graphics[k] && graphics[k]->sub_type >= DIM2_GRAPHIC_CONIC && graphics[k]->sub_type <= DIM2_GRAPHIC_FSOL)
                    make_subordinate(out, graphics[k]->dim_graphics.gco_id);
            break;
        }
        case GCO_COMP_CRV: {
            const comp_crv* c = static_cast<const comp_crv*>(record);
            make_list_subordinate(out, c->curves, c->ncurves);
            break;
        }
        case GCO_GROUP:
        case GCO_DETAIL: {
            const detail* d = static_cast<const detail*>(record);
            // The members give up state 'n' and the group keeps its own, so a caller that collects
            // 'n' entries gets the group once and not its parts as well.
            make_list_subordinate(out, d->items, d->num_ents);
            break;
        }
        default:
            break;
    }
}

// Attribute references of a copied entry: SEMANTIC_PMI mapped (its entity subordinate),
// view_visible_pmi values mapped only where the map knows them, the first entity reference
// mapped.
static void remap_detail_attributes(gco_data* out, int id, const id_map& map)
{
    attributes* list = out[id].attributes;
    bool reference_seen = false;
    for (int k = 0; list && list->items && k < list->count; ++k) {
        attribute& a = list->items[k];
        if (a.value_type != 'i' || !a.values) {
            // A reference attribute without integer values still counts as the first, so a later
            // one with the same key is left alone.
            if (a.key == entity_reference_key) reference_seen = true;
            continue;
        }
        if (a.key == semantic_pmi_key) {
            for (int v = 0; v < a.nvalues; ++v) {
                a.values[v].i = map(a.values[v].i);
                make_subordinate(out, a.values[v].i);
            }
        } else if (a.key == view_visible_pmi_key) {
            for (int v = 0; v < a.nvalues; ++v)
                if (map(a.values[v].i) >= 0) a.values[v].i = map(a.values[v].i);
        } else if (a.key == entity_reference_key && !reference_seen) {
            reference_seen = true;
            if (a.nvalues > 0) a.values[0].i = map(a.values[0].i);
        }
    }
}

static bool is_detail_copy_type(int type)
{
    // Beyond the block copy's types, a nested detail record is carried as well.
    return is_block_copy_type(type) || type == GCO_DETAIL;
}

static bool copy_lists(gco_data& src, gco_data& dst, char state)
{
    // Results are stored in dst before they are tested, so when a later copy fails the pieces
    // already made belong to a counted entry and fail_copy frees them. The caller's state replaces
    // the one copied from the source.
    if (!(dst.header = copy_entity_header(&src.header))) return false;
    dst.header->state = state;
    if (src.relations && !(dst.relations = copy_relations(&src.relations))) return false;
    if (src.attributes && !(dst.attributes = copy_attributes(&src.attributes))) return false;
    return true;
}

static int fail_copy(gco_block* out)
{
    // Relies on out->count covering the entries written so far. Afterwards the caller holds an
    // empty block and need not free it.
    free_gco_block(out);
    *out = gco_block{nullptr, 0, 0, -1};
    return -1;
}

// Returns 0 with the detail in slot 0 and its closure behind it, or -1 with an empty block. The
// old content of out is overwritten without being freed, so it must own nothing. detail_id must be
// a valid index, as no count is passed in.
int copy_detail_block(gco_data* items, int detail_id, gco_block* out)
{
    if (!out) return -1;
    *out = gco_block{nullptr, 0, 0, -1};
    if (!items || detail_id < 0 || !items[detail_id].header || !items[detail_id].data) return -1;
    int detail_type = items[detail_id].header->type;
    if (detail_type != GCO_DETAIL) return -1;

    closure_walk walk{items, {}, {}};
    walk.seen.assign(detail_id + 1, 0);
    // Marked before the walk so that a member referring back to the detail does not pull it in as
    // its own member.
    walk.seen[detail_id] = 1;
    const detail* d = static_cast<const detail*>(items[detail_id].data);
    for (int k = 0; d->items && k < d->num_ents; ++k) walk.add_entity(d->items[k]);
    if (walk.broken) return -1;
    std::vector<int> ids = walk.ids;
    std::sort(ids.begin(), ids.end());
    // The range starts from the detail's own id, so references to it fall inside the map, where
    // its place stays -1.
    int low = detail_id, high = detail_id;
    if (!ids.empty()) low = std::min(low, ids.front()), high = std::max(high, ids.back());

    id_map map{low, std::vector<int>(high - low + 1, -1)};
    // With detail 30 and a closure of 12, 25 and 40, the map covers 12 to 40 in 29 places: 12
    // becomes 1, 25 becomes 2, 40 becomes 3, and total is 4.
    for (size_t k = 0; k < ids.size(); ++k) map.new_ids[ids[k] - low] = static_cast<int>(k) + 1;
    int total = static_cast<int>(ids.size()) + 1;
    if (increase_gco_block_size(out, total) != 0) {
        print_error_msg("Error - Out of Memory for detail processing - Aborting\n");
        return fail_copy(out);
    }
    gco_data* copy = out->items;
    // Entries are counted as they are written, so that a failure frees exactly those.
    copy[0].he_id = -1;
    copy[0].mark = -1;
    out->count = 1;
    // State 'g' and the he_id of -1 make transform_gco_block pass over this slot, and explosion
    // does not pick it up as a member.
    if (!copy_lists(items[detail_id], copy[0], 'g')) return fail_copy(out);

    for (size_t k = 0; k < ids.size(); ++k) {
        gco_data& src = items[ids[k]];
        gco_data& dst = copy[k + 1];
        // A negative he_id would make standalone_record reject the entry, and the copy would then
        // not be moved with the rest.
        dst.he_id = src.he_id < 0 ? 0 : src.he_id;
        dst.mark = src.mark;
        out->count = static_cast<int>(k) + 2;
        if (src.header && !copy_lists(src, dst, 'n')) return fail_copy(out);
    }

    // A second loop is needed because marking an entry 'g' may reach one further on. In a single
    // loop, copy_lists would later set that entry back to 'n'. The notes collect over all records
    // what the two passes after the loop need.
    remap_notes notes;
    for (size_t k = 0; k < ids.size(); ++k) {
        int old_id = ids[k];
        int to = static_cast<int>(k) + 1;
        gco_data& src = items[old_id];
        gco_data& dst = copy[to];
        if (!src.header) continue;
        int type = src.header->type;
        // One unsupported type fails the whole copy, so no member is dropped silently; this holds
        // even when the entry has no record.
        if (!is_detail_copy_type(type)) {
            print_error_msg("Error in copy detail block - unsupported type %d\n", type);
            return fail_copy(out);
        }
        // A ditto is carried with header, relations and attributes but without its record, which
        // is why the missing record is no error below. Nested dittos therefore have to be resolved
        // before the detail is copied.
        if (type != GCO_DITTO && src.data) {
            if (type == GCO_GROUP) {
                if (copy_detail_into_block(copy, to, reinterpret_cast<detail**>(&src.data)) != 0) return fail_copy(out);
            } else if (!(dst.data = copy_entity_record(type, &src.data))) {
                return fail_copy(out);
            }
            remap_record(type, dst.data, map, &notes);
        }
        if (dst.data) {
            remap_detail_attributes(copy, to, map);
        } else if (type != GCO_DITTO) {
            print_error_msg("Error in copy detail block - gco_id %d to %d\n", old_id, to);
            return fail_copy(out);
        }
    }
    // These passes read renumbered ids, so they must follow the loop over all records.
    remap_sketch_dimension_datums(copy, notes, map);
    mark_subordinates(copy, notes);
    // Starts at 1, since slot 0 has no record to read references from.
    for (int k = 1; k < total; ++k)
        if (copy[k].header) mark_building_entities(copy, k, copy[k].header->type);
    out->count = total;
    return 0;
}
