// The compact copy of one B-rep solid into a block of its own: the solid at entry 0 and
// exactly the topology and geometry it reaches at 1..N, renumbered in ascending old id. The
// id map spans only the solid's own id range, so the cost follows the solid, not the block.
// Also the coloured copy of one face's geometry into a diagnostic block.
#include "blockops/block_copy.h"

#include "blockops/id_map.h"

#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/colours.h"
#include "model/entity_header.h"
#include "model/gco_alloc.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/relations.h"
#include "model/topology_records.h"

#include <cstdlib>
#include <vector>

// Colours of the diagnostic face geometry: surfaces green, edge curves red.
static const int diagnostic_colour_system = 100;
static const int surface_colour = 0x00FF00;
static const int curve_colour = 0xFF0000;

bool is_brep_member_type(int type)
{
    switch (type) {
        case GCO_VERTEX: case GCO_EDGE: case GCO_FACE: case GCO_CONIC: case GCO_STRING: case GCO_PCURVE:
        case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE: case GCO_PLANE:
        case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
            return true;
        default:
            return false;
    }
}

static void* copy_member_record(int type, void** source, const id_map& map)
{
    switch (type) {
        case GCO_VERTEX: {
            // Edges of other solids outside the range are dropped; inside it they become -1.
            const vertex* v = static_cast<const vertex*>(*source);
            std::vector<int32_t> edges;
            for (int i = 0; v->edgelist && i < v->ncurves; ++i)
                if (map.in_range(v->edgelist[i])) edges.push_back(map(v->edgelist[i]));
            return create_vertex(VERTEX_EDGES, v->org, 0, static_cast<int>(edges.size()), edges.data());
        }
        case GCO_EDGE: {
            const edge* e = static_cast<const edge*>(*source);
            int32_t faces[2] = {-1, -1};
            for (int k = 0; k < e->nface && k < 2; ++k) faces[k] = map(e->faceid[k]);
            const int32_t vertices[2] = {map(e->vertid[0]), map(e->vertid[1])};
            return create_edge(EDGE_IDS, map(e->curvid), e->nface, faces, vertices);
        }
        case GCO_FACE: {
            face* f = static_cast<face*>(copy_entity_record(GCO_FACE, source));
            if (!f) return nullptr;
            f->solid = 0;
            f->surfid = map(f->surfid);
            remap_face_loops(f, map);
            return f;
        }
        default:
            return copy_entity_record(type, source);   // curves and surfaces hold no ids
    }
}

static bool copy_member_lists(gco_data& src, gco_data& dst)
{
    if (src.header && !(dst.header = copy_entity_header(&src.header))) return false;
    if (src.relations && !(dst.relations = copy_relations(&src.relations))) return false;
    if (src.attributes && !(dst.attributes = copy_attributes(&src.attributes))) return false;
    return true;
}

// Releases a partly built copy: every entry's record, header and lists, then the array.
static void release_entries(gco_data* items, int count)
{
    for (int i = 0; i < count; ++i) release_entry_contents(items, i);
    std::free(items);
}

int copy_brep_block(gco_data* items, int solid_id, gco_block* out)
{
    if (!out) return -1;
    *out = gco_block{nullptr, 0, 0, -1};
    if (!items || solid_id < 0 || !items[solid_id].header || !items[solid_id].data) return -1;
    int solid_type = items[solid_id].header->type;
    if (solid_type != GCO_BREP_CLOSED && solid_type != GCO_BREP_OPEN) return -1;
    int32_t low = solid_id, high = solid_id;
    if (get_brep_id_range(items, solid_id, &low, &high) != 0 || low < 0) return -1;

    id_map map{low, std::vector<int>(high - low + 1, -1)};
    std::vector<int32_t> marks(high - low + 1, 0);
    mark_brep_entity_ids(items, solid_id, low, marks.data());
    marks[solid_id - low] = 0;   // the solid is entry 0, not a member
    std::vector<int> members;
    for (int k = 0; k < static_cast<int>(marks.size()); ++k) {
        if (!marks[k]) continue;
        members.push_back(low + k);
        map.new_ids[k] = static_cast<int>(members.size());
    }
    int n = static_cast<int>(members.size());
    int capacity = 2 * (n + 1);
    gco_data* copy = static_cast<gco_data*>(gco_calloc(capacity, sizeof(gco_data)));
    if (!copy) return -1;

    for (int k = 0; k < n; ++k) {
        gco_data& src = items[members[k]];
        gco_data& dst = copy[k + 1];
        dst.he_id = src.he_id > 0 ? src.he_id : 0;
        dst.mark = src.mark;
        int type = src.header ? static_cast<int>(src.header->type) : 0;
        bool ok = copy_member_lists(src, dst);
        if (ok && src.data) {
            if (is_brep_member_type(type)) {
                dst.data = copy_member_record(type, &src.data, map);
                ok = dst.data != nullptr;
            } else {
                print_error_msg("Error in copy brep block - unsupported type %d\n", type);
                ok = false;
            }
        }
        if (!ok) {
            release_entries(copy, k + 2);
            return -1;
        }
    }

    gco_data& src = items[solid_id];
    gco_data& dst = copy[0];
    dst.he_id = src.he_id;
    dst.mark = src.mark;
    bool ok = copy_member_lists(src, dst);
    if (ok) {
        const brep* solid = static_cast<const brep*>(src.data);
        int faces = brep_face_total(solid);
        std::vector<int32_t> face_ids(faces > 0 ? faces : 1, -1);
        for (int f = 0; solid->faceid && f < faces; ++f) face_ids[f] = map(solid->faceid[f]);
        dst.data = create_bsolid(BREP_SHELLS, solid->complet, solid->nshells, solid->nfaces, face_ids.data());
        ok = dst.data != nullptr;
    }
    if (!ok) {
        release_entries(copy, n + 1);
        return -1;
    }
    *out = gco_block{copy, n + 1, capacity, -1};
    return 0;
}

// Appends a copy of one entity, coloured and on the next layer; a copy that fails is skipped.
static void append_coloured_copy(gco_block* target, int* layer, gco_data* items, int id, int colour)
{
    if (id < 0) return;
    int to = target->count;
    if (copy_gco_data_entity(items, id, target->items, to) != 0) return;
    set_colour_attribute(target->items, to, diagnostic_colour_system, colour);
    target->items[to].header->state = 'n';
    target->items[to].header->layer = (*layer)++;
    target->count++;
}

int copy_face_geometry_coloured(gco_block* target, int* layer, gco_data* items, int face_id)
{
    if (!target || !layer || !items || face_id < 0 || !items[face_id].header || items[face_id].header->type != GCO_FACE ||
        !items[face_id].data)
        return -1;
    const face* f = static_cast<const face*>(items[face_id].data);
    int uses = 0;
    for (int d = 0; f->nedges && d < f->ndom; ++d) uses += f->nedges[d];
    int n = 1 + uses;
    if (target->capacity < target->count + n && increase_gco_block_size(target, n) != 0) return -1;
    append_coloured_copy(target, layer, items, f->surfid, surface_colour);
    for (int k = 0; f->edgeptr && k < uses; ++k) {
        int e = f->edgeptr[k];
        if (e <= 0 || !items[e].header || items[e].header->type != GCO_EDGE || !items[e].data) continue;
        append_coloured_copy(target, layer, items, static_cast<const edge*>(items[e].data)->curvid, curve_colour);
    }
    return 0;
}
