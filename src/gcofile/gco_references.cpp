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
};

struct Reference_Check {
    gco_data* items;
    int count;
    int faults;
};

int entry_type(const Reference_Check& check, int id)
{
    const gco_data& e = check.items[id];
    return e.header ? e.header->type : 0;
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
        case REFERENCE_ANY: break;
    }
    return "an entity";
}

// One reference of entry `owner`; `none_allowed`: a negative id means "no entity".
// Returns false (reported) when the id names no entry of the block or one of another type.
bool check_reference(Reference_Check& check, int owner, int32_t id, Gco_Reference_Kind kind, bool none_allowed)
{
    const int owner_type = entry_type(check, owner);
    if (id < 0 && none_allowed) return true;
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

bool check_list(Reference_Check& check, int owner, const int32_t* ids, int n, Gco_Reference_Kind kind,
                bool none_allowed)
{
    for (int k = 0; ids && k < n; ++k)
        if (!check_reference(check, owner, ids[k], kind, none_allowed)) return false;
    return true;
}

bool check_graphics(Reference_Check& check, int owner, dimension2_graphic* const* graphics, int n)
{
    for (int k = 0; graphics && k < n; ++k) {
        const dimension2_graphic* g = graphics[k];
        if (!g) continue;
        if (g->sub_type != DIM2_GRAPHIC_CONIC && g->sub_type != DIM2_GRAPHIC_PCURVE &&
            g->sub_type != DIM2_GRAPHIC_FSOL)
            continue;
        if (!check_reference(check, owner, g->dim_graphics.gco_id, REFERENCE_ANY, true)) return false;
    }
    return true;
}

// The reference fields of entry `id`'s record, by its type.
bool check_entry_references(Reference_Check& check, int id)
{
    const gco_data& e = check.items[id];
    if (!e.header || !e.data || e.he_id < 0) return true;
    switch (e.header->type) {
        case GCO_VERTEX: {
            const vertex* v = static_cast<const vertex*>(e.data);
            return check_reference(check, id, v->solid, REFERENCE_ANY, true) &&
                   check_list(check, id, v->edgelist, v->ncurves, REFERENCE_EDGE, true);
        }
        case GCO_EDGE: {
            const edge* ed = static_cast<const edge*>(e.data);
            // The walks read an edge's curve and a face's surface without a test: both must be there.
            return check_reference(check, id, ed->curvid, REFERENCE_ANY, false) &&
                   check_list(check, id, ed->faceid, ed->nface < 2 ? ed->nface : 2, REFERENCE_FACE, true) &&
                   check_list(check, id, ed->vertid, 2, REFERENCE_VERTEX, true);
        }
        case GCO_FACE: {
            const face* f = static_cast<const face*>(e.data);
            if (!check_reference(check, id, f->solid, REFERENCE_ANY, true) ||
                !check_reference(check, id, f->surfid, REFERENCE_ANY, false))
                return false;
            int64_t uses = 0;
            for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
            for (int64_t u = 0; f->edgeptr && u < uses; ++u) {
                const int32_t use = f->edgeptr[u];
                // 0 is an empty use; a negative use names its entity reversed.
                if (use == 0) continue;
                if (use == INT32_MIN ||
                    !check_reference(check, id, use > 0 ? use : -use, REFERENCE_LOOP_USE, false))
                    return false;
            }
            return true;
        }
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            const brep* b = static_cast<const brep*>(e.data);
            int64_t faces = 0;
            for (int s = 0; b->nfaces && s < b->nshells; ++s) faces += b->nfaces[s];
            for (int64_t k = 0; b->faceid && k < faces; ++k)
                if (!check_reference(check, id, b->faceid[k], REFERENCE_FACE, false)) return false;
            return true;
        }
        case GCO_DETAIL:
        case GCO_GROUP: {
            const detail* d = static_cast<const detail*>(e.data);
            return check_list(check, id, d->items, d->num_ents, REFERENCE_ANY, false);
        }
        case GCO_DITTO: {
            const ditto* d = static_cast<const ditto*>(e.data);
            return check_reference(check, id, d->detail_id, REFERENCE_CONTAINER, true);
        }
        case GCO_COMP_CRV: {
            const comp_crv* c = static_cast<const comp_crv*>(e.data);
            return check_list(check, id, c->curves, c->ncurves, REFERENCE_ANY, false);
        }
        case GCO_CSOL: {
            const csol* c = static_cast<const csol*>(e.data);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j)
                    if (c->operations[k][j] > 0 &&
                        !check_reference(check, id, c->operations[k][j], REFERENCE_ANY, true))
                        return false;
            return check_list(check, id, c->list, c->nlist, REFERENCE_ANY, true);
        }
        case GCO_XHATCH: {
            const xhatch* x = static_cast<const xhatch*>(e.data);
            return check_list(check, id, x->ent_list, x->nents, REFERENCE_ANY, true) &&
                   check_graphics(check, id, x->graphics, x->ngraphics);
        }
        case GCO_DIMENSION2: {
            const dimension2* d = static_cast<const dimension2*>(e.data);
            return check_graphics(check, id, d->graphics, d->ngraphics);
        }
        case GCO_SKETCH: {
            const sketch* s = static_cast<const sketch*>(e.data);
            return check_list(check, id, s->list1, s->nlist1, REFERENCE_ANY, true) &&
                   check_list(check, id, s->list2, s->nlist2, REFERENCE_ANY, true) &&
                   check_list(check, id, s->list3a, s->nlist3, REFERENCE_ANY, true) &&
                   check_list(check, id, s->list3b, s->nlist3, REFERENCE_ANY, true) &&
                   check_list(check, id, s->list4, s->nlist4, REFERENCE_ANY, true);
        }
        case GCO_CONSTRAINT: {
            const gco_constraint* c = static_cast<const gco_constraint*>(e.data);
            for (int k = 0; c->geometry && k < c->ngeometry; ++k)
                if (c->geometry[k] && !check_reference(check, id, c->geometry[k]->code2, REFERENCE_ANY, true))
                    return false;
            return true;
        }
        default:
            return true;
    }
}

// The containment walks: a detail or group leads to its members, a ditto to its detail.
// Number of entries the walk leads to from `id` (0 for any other entry).
int contained_count(const Reference_Check& check, int id)
{
    const gco_data& e = check.items[id];
    if (!e.header || !e.data || e.he_id < 0) return 0;
    switch (e.header->type) {
        case GCO_DETAIL:
        case GCO_GROUP: {
            const detail* d = static_cast<const detail*>(e.data);
            return d->items && d->num_ents > 0 ? d->num_ents : 0;
        }
        case GCO_DITTO: return 1;
        default: return 0;
    }
}

// Entry `at` of the walk from `id` (negative: none).
int contained_at(const Reference_Check& check, int id, int at)
{
    const gco_data& e = check.items[id];
    if (e.header->type == GCO_DITTO) return static_cast<const ditto*>(e.data)->detail_id;
    return static_cast<const detail*>(e.data)->items[at];
}

// Depth-first over the containers with an explicit stack (a deep assembly must not
// exhaust the call stack); an entry met again while it is still on the path closes a cycle.
// Runs after the reference fields were checked: every id followed names an entry.
bool check_container_cycles(Reference_Check& check)
{
    enum : uint8_t { UNSEEN = 0, ON_PATH = 1, DONE = 2 };
    std::vector<uint8_t> state(static_cast<size_t>(check.count), UNSEEN);
    struct Step {
        int id;
        int at;
        int end;
    };
    std::vector<Step> path;
    for (int root = 0; root < check.count; ++root) {
        prefetch_gco_entry(check.items, check.count, root);
        if (state[root] != UNSEEN || contained_count(check, root) == 0) continue;
        state[root] = ON_PATH;
        path.push_back({root, 0, contained_count(check, root)});
        while (!path.empty()) {
            Step& top = path.back();
            if (top.at >= top.end) {
                state[top.id] = DONE;
                path.pop_back();
                continue;
            }
            const int next = contained_at(check, top.id, top.at++);
            if (next < 0 || next >= check.count || state[next] == DONE) continue;
            if (state[next] == ON_PATH) {
                const int owner = top.id;
                print_error_msg("Error for gco id %d - %s entity: contains itself through gco id %d\n", next,
                                gco_entity_type_name(entry_type(check, next), check.items[next].he_id), owner);
                return false;
            }
            const int end = contained_count(check, next);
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

int check_gco_block_references(gco_data* items, int count)
{
    if (!items || count <= 0) return 0;
    Reference_Check check{items, count, 0};
    for (int id = 0; id < count; ++id) {
        prefetch_gco_entry(items, count, id);
        if (!check_entry_references(check, id)) ++check.faults;
    }
    if (check.faults > 0) return -1;
    return check_container_cycles(check) ? 0 : -1;
}
