// The reference check of a block read from a GCO file. The file's bodies are read one by one,
// so an id inside a record can name anything: an entry beyond the block, an entry of another
// type than the field holds, or (through details, groups and dittos) the entity itself. Every
// routine that walks a block follows those ids without bounds, so the reader accepts a block
// only when every reference names an entry of the block of a type the field allows, and the
// containers (details, groups, dittos) form no cycle.
#include "gcofile/gco_file.h"
#include "gcofile/gco_layout.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/dimension2_records.h"
#include "model/feature_records.h"
#include "model/message_printers.h"
#include "model/topology_records.h"

#include <cstdint>
#include <vector>

namespace {

// What a reference field may name.
enum Gco_Reference_Kind {
    REFERENCE_ANY,        // any entry of the block
    REFERENCE_FACE,       // a face
    REFERENCE_EDGE,       // an edge
    REFERENCE_VERTEX,     // a vertex
    REFERENCE_LOOP_USE,   // an edge, or (a vertex loop) a vertex
    REFERENCE_CONTAINER,  // a detail or a group
    REFERENCE_UNUSABLE,   // a loop use that names nothing (the lowest int): fails unreported
};

struct Reference_Check {
    gco_data* items;
    const int8_t* types;   // the type of each entry, 0 without header
    int count;
    int faults;
};

int entry_type(const Reference_Check& check, int id)
{
    return check.types[id];
}

bool kind_allows(Gco_Reference_Kind kind, int type)
{
    switch (kind) {
        case REFERENCE_ANY: return true;
        case REFERENCE_FACE: return type == GCO_FACE;
        case REFERENCE_EDGE: return type == GCO_EDGE;
        case REFERENCE_VERTEX: return type == GCO_VERTEX;
        case REFERENCE_LOOP_USE: return type == GCO_EDGE || type == GCO_VERTEX;
        case REFERENCE_CONTAINER: return type == GCO_DETAIL || type == GCO_GROUP;
        case REFERENCE_UNUSABLE: return false;
    }
    return false;
}

const char* kind_name(Gco_Reference_Kind kind)
{
    switch (kind) {
        case REFERENCE_FACE: return "a face";
        case REFERENCE_EDGE: return "an edge";
        case REFERENCE_VERTEX: return "a vertex";
        case REFERENCE_LOOP_USE: return "an edge or vertex";
        case REFERENCE_CONTAINER: return "a detail or group";
        case REFERENCE_ANY:
        case REFERENCE_UNUSABLE: break;
    }
    return "an entity";
}

// One gathered reference of entry `ref.owner`. Returns false (reported, but for an unusable
// loop use) when the id names no entry of the block or one of another type.
bool check_reference(Reference_Check& check, const gco_reference& ref)
{
    const int owner = ref.owner;
    const int32_t id = ref.id;
    const Gco_Reference_Kind kind = static_cast<Gco_Reference_Kind>(ref.kind);
    if (kind == REFERENCE_UNUSABLE) return false;
    if (id < 0 && ref.none_allowed) return true;
    const int owner_type = entry_type(check, owner);
    if (id < 0 || id >= check.count) {
        print_error_msg("Error for gco id %d - %s entity: reference to gco id %d outside the file's %d entities\n",
                        owner, gco_entity_type_name(owner_type, check.items[owner].he_id), id, check.count);
        return false;
    }
    const int type = entry_type(check, id);
    if (!kind_allows(kind, type)) {
        print_error_msg("Error for gco id %d - %s entity: gco id %d is a %s entity, not %s\n", owner,
                        gco_entity_type_name(owner_type, check.items[owner].he_id), id,
                        gco_entity_type_name(type, check.items[id].he_id), kind_name(kind));
        return false;
    }
    return true;
}

// The gathering of one record's reference fields, in the order they are checked.
struct Reference_Gather {
    int owner;
    std::vector<gco_reference>* list;

    void add(int32_t id, Gco_Reference_Kind kind, bool none_allowed)
    {
        list->push_back({owner, id, static_cast<int8_t>(kind), static_cast<int8_t>(none_allowed ? 1 : 0)});
    }
    void add_list(const int32_t* ids, int n, Gco_Reference_Kind kind, bool none_allowed)
    {
        for (int k = 0; ids && k < n; ++k) add(ids[k], kind, none_allowed);
    }
    void add_graphics(dimension2_graphic* const* graphics, int n)
    {
        for (int k = 0; graphics && k < n; ++k) {
            const dimension2_graphic* g = graphics[k];
            if (!g) continue;
            if (g->sub_type != DIM2_GRAPHIC_CONIC && g->sub_type != DIM2_GRAPHIC_PCURVE &&
                g->sub_type != DIM2_GRAPHIC_FSOL)
                continue;
            add(g->dim_graphics.gco_id, REFERENCE_ANY, true);
        }
    }
};

// The reference fields of a record of `type`.
void gather_record_references(Reference_Gather& gather, int type, const void* data)
{
    switch (type) {
        case GCO_VERTEX: {
            const vertex* v = static_cast<const vertex*>(data);
            gather.add(v->solid, REFERENCE_ANY, true);
            gather.add_list(v->edgelist, v->ncurves, REFERENCE_EDGE, true);
            return;
        }
        case GCO_EDGE: {
            const edge* ed = static_cast<const edge*>(data);
            // The walks read an edge's curve and a face's surface without a test: both must be there.
            gather.add(ed->curvid, REFERENCE_ANY, false);
            gather.add_list(ed->faceid, ed->nface < 2 ? ed->nface : 2, REFERENCE_FACE, true);
            gather.add_list(ed->vertid, 2, REFERENCE_VERTEX, true);
            return;
        }
        case GCO_FACE: {
            const face* f = static_cast<const face*>(data);
            gather.add(f->solid, REFERENCE_ANY, true);
            gather.add(f->surfid, REFERENCE_ANY, false);
            int64_t uses = 0;
            for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
            for (int64_t u = 0; f->edgeptr && u < uses; ++u) {
                const int32_t use = f->edgeptr[u];
                // 0 is an empty use; a negative use names its entity reversed.
                if (use == 0) continue;
                if (use == INT32_MIN) {
                    gather.add(use, REFERENCE_UNUSABLE, false);
                    return;   // nothing after it is checked
                }
                gather.add(use > 0 ? use : -use, REFERENCE_LOOP_USE, false);
            }
            return;
        }
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            const brep* b = static_cast<const brep*>(data);
            int64_t faces = 0;
            for (int s = 0; b->nfaces && s < b->nshells; ++s) faces += b->nfaces[s];
            for (int64_t k = 0; b->faceid && k < faces; ++k) gather.add(b->faceid[k], REFERENCE_FACE, false);
            return;
        }
        case GCO_DETAIL:
        case GCO_GROUP: {
            const detail* d = static_cast<const detail*>(data);
            gather.add_list(d->items, d->num_ents, REFERENCE_ANY, false);
            return;
        }
        case GCO_DITTO: {
            const ditto* d = static_cast<const ditto*>(data);
            gather.add(d->detail_id, REFERENCE_CONTAINER, true);
            return;
        }
        case GCO_COMP_CRV: {
            const comp_crv* c = static_cast<const comp_crv*>(data);
            gather.add_list(c->curves, c->ncurves, REFERENCE_ANY, false);
            return;
        }
        case GCO_CSOL: {
            const csol* c = static_cast<const csol*>(data);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j)
                    if (c->operations[k][j] > 0) gather.add(c->operations[k][j], REFERENCE_ANY, true);
            gather.add_list(c->list, c->nlist, REFERENCE_ANY, true);
            return;
        }
        case GCO_XHATCH: {
            const xhatch* x = static_cast<const xhatch*>(data);
            gather.add_list(x->ent_list, x->nents, REFERENCE_ANY, true);
            gather.add_graphics(x->graphics, x->ngraphics);
            return;
        }
        case GCO_DIMENSION2: {
            const dimension2* d = static_cast<const dimension2*>(data);
            gather.add_graphics(d->graphics, d->ngraphics);
            return;
        }
        case GCO_SKETCH: {
            const sketch* s = static_cast<const sketch*>(data);
            gather.add_list(s->list1, s->nlist1, REFERENCE_ANY, true);
            gather.add_list(s->list2, s->nlist2, REFERENCE_ANY, true);
            gather.add_list(s->list3a, s->nlist3, REFERENCE_ANY, true);
            gather.add_list(s->list3b, s->nlist3, REFERENCE_ANY, true);
            gather.add_list(s->list4, s->nlist4, REFERENCE_ANY, true);
            return;
        }
        case GCO_CONSTRAINT: {
            const gco_constraint* c = static_cast<const gco_constraint*>(data);
            for (int k = 0; c->geometry && k < c->ngeometry; ++k)
                if (c->geometry[k]) gather.add(c->geometry[k]->code2, REFERENCE_ANY, true);
            return;
        }
        default:
            return;
    }
}

// The containment walks: a detail or group leads to its members, a ditto to its detail,
// which are the references gathered from its record, in order: those of entry id are
// references[first[id]] .. references[first[id + 1] - 1].
struct Containment {
    const gco_reference* references;
    std::vector<int32_t> first;
};

// Number of entries the walk leads to from `id` (0 for any other entry).
int contained_count(const Reference_Check& check, const Containment& walk, int id)
{
    const int type = entry_type(check, id);
    if (type != GCO_DETAIL && type != GCO_GROUP && type != GCO_DITTO) return 0;
    return walk.first[id + 1] - walk.first[id];
}

// Entry `at` of the walk from `id` (negative: none).
int contained_at(const Containment& walk, int id, int at)
{
    return walk.references[walk.first[id] + at].id;
}

// Depth-first over the containers with an explicit stack (a deep assembly must not
// exhaust the call stack); an entry met again while it is still on the path closes a cycle.
// Runs after the reference fields were checked: every id followed names an entry.
bool check_container_cycles(Reference_Check& check, const std::vector<gco_reference>& references)
{
    Containment walk{references.data(), std::vector<int32_t>(static_cast<size_t>(check.count) + 1, 0)};
    for (const gco_reference& ref : references) ++walk.first[ref.owner + 1];
    for (int id = 0; id < check.count; ++id) walk.first[id + 1] += walk.first[id];
    enum : uint8_t { UNSEEN = 0, ON_PATH = 1, DONE = 2 };
    std::vector<uint8_t> state(static_cast<size_t>(check.count), UNSEEN);
    struct Step {
        int id;
        int at;
        int end;
    };
    std::vector<Step> path;
    for (int root = 0; root < check.count; ++root) {
        if (state[root] != UNSEEN || contained_count(check, walk, root) == 0) continue;
        state[root] = ON_PATH;
        path.push_back({root, 0, contained_count(check, walk, root)});
        while (!path.empty()) {
            Step& top = path.back();
            if (top.at >= top.end) {
                state[top.id] = DONE;
                path.pop_back();
                continue;
            }
            const int next = contained_at(walk, top.id, top.at++);
            if (next < 0 || next >= check.count || state[next] == DONE) continue;
            if (state[next] == ON_PATH) {
                const int owner = top.id;
                print_error_msg("Error for gco id %d - %s entity: contains itself through gco id %d\n", next,
                                gco_entity_type_name(entry_type(check, next), check.items[next].he_id), owner);
                return false;
            }
            const int end = contained_count(check, walk, next);
            if (end == 0) {
                state[next] = DONE;
                continue;
            }
            state[next] = ON_PATH;
            path.push_back({next, 0, end});
        }
    }
    return true;
}

}  // namespace

void gather_gco_entry_references(const gco_data* items, int id, int type, std::vector<gco_reference>* list)
{
    const gco_data& e = items[id];
    if (!e.data || e.he_id < 0) return;
    Reference_Gather gather{id, list};
    gather_record_references(gather, type, e.data);
}

int check_gathered_gco_references(gco_data* items, int count, const int8_t* types,
                                  const std::vector<gco_reference>& references)
{
    if (!items || count <= 0) return 0;
    Reference_Check check{items, types, count, 0};
    // An entry's fields are checked in order up to the first fault, which alone is reported.
    int32_t failed_owner = -1;
    for (const gco_reference& ref : references) {
        if (ref.owner == failed_owner) continue;
        if (!check_reference(check, ref)) {
            failed_owner = ref.owner;
            ++check.faults;
        }
    }
    if (check.faults > 0) return -1;
    return check_container_cycles(check, references) ? 0 : -1;
}

int check_gco_block_references(gco_data* items, int count)
{
    if (!items || count <= 0) return 0;
    std::vector<int8_t> types(static_cast<size_t>(count));
    std::vector<gco_reference> references;
    for (int id = 0; id < count; ++id) {
        prefetch_gco_entry(items, count, id);
        types[id] = items[id].header ? items[id].header->type : 0;
        if (items[id].header) gather_gco_entry_references(items, id, types[id], &references);
    }
    return check_gathered_gco_references(items, count, types.data(), references);
}
