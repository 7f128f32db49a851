// Per-type rewrite of the reference fields of a record through an id map, the entity
// references held in attributes, and the two passes that must wait until every record of a
// copy is in place: the datums of the dimensions listed by sketches and the subordinate state
// of the entities that primitive solids build on.
#include "blockops/reference_remap.h"

#include "model/annotation_records.h"
#include "model/assembly_records.h"
#include "model/dimension2_records.h"
#include "model/feature_records.h"
#include "model/psol_records.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstddef>

// Attribute whose integer value names the dimension2 holding the same annotation's semantics.
static const int semantic_pmi_key = 30311;
// Attribute (of views and of the PMI they show) whose integer values name entities in a view.
static const int view_visible_pmi_key = 30301;
// Attribute whose first integer value names another entity of the block.
static const int entity_reference_key = 60010;

bool is_block_copy_type(int type)
{
    if (type < GCO_POINT || type > GCO_MATERIAL) return false;
    switch (type) {
        case GCO_DESIGN_INSTANCE: case GCO_DIMENSION: case GCO_COMPLEX: case GCO_HEADER_CODE:
        case GCO_RELATIONS_CODE: case GCO_ATTRIBUTES_CODE: case GCO_GENERATOR_CODE: case 21: case 43:
            return false;
        default:
            return true;
    }
}

// ---- primitive solids ----

static void remap_feature_info(feature_info* info, const id_map& map)
{
    if (!info) return;
    remap_id_list(info->list1, info->nlist1, map);
    remap_id_list(info->list2, info->nlist2, map);   // list3 runs parallel but holds no ids
    remap_id_list(info->list4, info->nlist4, map);
    remap_id_list(info->list5, info->nlist5, map);
}

// Maps an id list whose entities the solid is built from, noting them as subordinate.
static void remap_building_ids(int32_t* ids, int n, const id_map& map, remap_notes* notes)
{
    for (int k = 0; ids && k < n; ++k) {
        ids[k] = map(ids[k]);
        if (ids[k] >= 0) notes->subordinate.push_back(ids[k]);
    }
}

static void remap_contour(cont_def* contour, const id_map& map, remap_notes* notes)
{
    for (int s = 0; contour && contour->solids && s < contour->nsolids; ++s) {
        cont_sol* region = contour->solids[s];
        for (int d = 0; region && region->domains && d < region->ndomains; ++d) {
            cont_dom* loop = region->domains[d];
            if (loop) remap_building_ids(loop->curves, loop->ncurves, map, notes);
        }
    }
}

// A single id of a sweep: positive ids only, 0 or less names no entity.
static void remap_positive_building_id(int32_t* id, const id_map& map, remap_notes* notes)
{
    if (*id <= 0) return;
    *id = map(*id);
    if (*id >= 0) notes->subordinate.push_back(*id);
}

// The feature information of the sub-record, found through its field table, and that of
// each thicken entry of a shell, whose lists name the faces thickened.
static void remap_sub_record_feature_info(int kind, void* sub, const id_map& map)
{
    int nfields = 0;
    const psol_field* fields = psol_sub_record_fields(kind, &nfields);
    for (int k = 0; fields && k < nfields; ++k) {
        char* at = static_cast<char*>(sub) + fields[k].offset;
        if (fields[k].kind == PSOL_FIELD_FEATURE_INFO) {
            remap_feature_info(*reinterpret_cast<feature_info**>(at), map);
        } else if (fields[k].kind == PSOL_FIELD_THICKEN) {
            int n = *reinterpret_cast<int32_t*>(at);
            pthck** thicken = *reinterpret_cast<pthck***>(static_cast<char*>(sub) + fields[k].offset2);
            for (int t = 0; thicken && t < n; ++t)
                if (thicken[t]) remap_feature_info(thicken[t]->feature_info, map);
        }
    }
}

static void remap_single_id(void* sub, size_t offset, const id_map& map)
{
    int32_t* id = reinterpret_cast<int32_t*>(static_cast<char*>(sub) + offset);
    *id = map(*id);
}

static void remap_psol(psol* p, const id_map& map, remap_notes* notes)
{
    int kind = p->prim_type;
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) {
        p->gco_id = map(p->gco_id);
        return;
    }
    if (kind == PSOL_PLANE || !p->sub) return;
    remap_sub_record_feature_info(kind, p->sub, map);
    switch (kind) {
        case PSOL_VASE: remap_contour(static_cast<prswp*>(p->sub)->contour, map, notes); break;
        case PSOL_PRISM: remap_contour(static_cast<plswp*>(p->sub)->contour, map, notes); break;
        case PSOL_PIPE: {
            ppipe* pipe = static_cast<ppipe*>(p->sub);
            remap_id_list(pipe->curves, pipe->ncurves, map);
            break;
        }
        case PSOL_PYRAMID: {
            prmd* pyramid = static_cast<prmd*>(p->sub);
            remap_id_list(pyramid->curves, pyramid->ncurves, map);
            break;
        }
        // Close, offset and project name the surface or face they work on in option1.
        case PSOL_CLOSE: remap_single_id(p->sub, offsetof(pclos, option1), map); break;
        case PSOL_OFFSET: remap_single_id(p->sub, offsetof(pofst, option1), map); break;
        case PSOL_PROJECT: remap_single_id(p->sub, offsetof(pproj, option1), map); break;
        case PSOL_SWEEP: {
            pswgd* sweep = static_cast<pswgd*>(p->sub);
            remap_contour(sweep->contour, map, notes);
            remap_building_ids(sweep->list, sweep->nlist, map, notes);
            remap_positive_building_id(&sweep->option1, map, notes);
            remap_positive_building_id(&sweep->option2, map, notes);
            break;
        }
        default:
            break;
    }
}

// ---- annotation ----

// The graphics kinds drawn by another entity, whose geometry holds that entity's id.
static bool is_entity_graphic(int sub_type)
{
    return sub_type == DIM2_GRAPHIC_CONIC || sub_type == DIM2_GRAPHIC_PCURVE || sub_type == DIM2_GRAPHIC_FSOL;
}

static void remap_entity_graphics(dimension2_graphic** graphics, int n, const id_map& map)
{
    for (int k = 0; graphics && k < n; ++k) {
        dimension2_graphic* g = graphics[k];
        if (g && is_entity_graphic(g->sub_type)) g->dim_graphics.gco_id = map(g->dim_graphics.gco_id);
    }
}

// A cross hatch names the entities it fills in its entity list and, like a PMI annotation,
// the entities that draw its boundary graphics: left as they were, they would name unrelated
// entries of the target.
static void remap_xhatch(xhatch* x, const id_map& map)
{
    remap_id_list(x->ent_list, x->nents, map);
    remap_entity_graphics(x->graphics, x->ngraphics, map);
}

// The constraint geometry entry names its entity in code2; code1 is the entry's kind.
static void remap_constraint(gco_constraint* c, const id_map& map)
{
    for (int k = 0; c->geometry && k < c->ngeometry; ++k)
        if (c->geometry[k]) c->geometry[k]->code2 = map(c->geometry[k]->code2);
}

static void remap_sketch(sketch* s, const id_map& map, remap_notes* notes)
{
    remap_id_list(s->list1, s->nlist1, map);
    remap_id_list(s->list2, s->nlist2, map);
    remap_id_list(s->list3a, s->nlist3, map);
    remap_id_list(s->list3b, s->nlist3, map);
    remap_id_list(s->list4, s->nlist4, map);
    for (int k = 0; s->list3a && k < s->nlist3; ++k)
        if (s->list3a[k] >= 0) notes->sketch_dimensions.push_back(s->list3a[k]);
}

// ---- every type ----

void remap_record(int type, void* record, const id_map& map, remap_notes* notes)
{
    if (!record) return;
    switch (type) {
        case GCO_VERTEX: {
            vertex* v = static_cast<vertex*>(record);
            v->solid = v->solid < 0 ? -1 : map(v->solid);
            remap_id_list(v->edgelist, v->ncurves, map);
            break;
        }
        case GCO_EDGE: {
            edge* e = static_cast<edge*>(record);
            e->curvid = map(e->curvid);
            remap_id_list(e->faceid, std::min<int>(e->nface, 2), map);
            remap_id_list(e->vertid, 2, map);
            break;
        }
        case GCO_FACE: {
            face* f = static_cast<face*>(record);
            f->solid = map(f->solid);
            f->surfid = map(f->surfid);
            remap_face_loops(f, map);
            break;
        }
        case GCO_BREP_CLOSED:
        case GCO_BREP_OPEN: {
            brep* solid = static_cast<brep*>(record);
            remap_id_list(solid->faceid, brep_face_total(solid), map);
            break;
        }
        case GCO_PSOL: remap_psol(static_cast<psol*>(record), map, notes); break;
        case GCO_CSOL: {
            csol* c = static_cast<csol*>(record);
            for (int k = 0; c->operations && k < c->noperations; ++k)
                for (int j = 1; j <= 2; ++j)
                    if (c->operations[k][j] > 0) c->operations[k][j] = map(c->operations[k][j]);
            remap_id_list(c->list, c->nlist, map);
            break;
        }
        case GCO_DETAIL:
        case GCO_GROUP: {
            detail* d = static_cast<detail*>(record);
            remap_id_list(d->items, d->num_ents, map);
            break;
        }
        case GCO_DITTO: {
            ditto* d = static_cast<ditto*>(record);
            d->detail_id = map(d->detail_id);
            break;
        }
        case GCO_DIMENSION2: {
            dimension2* d = static_cast<dimension2*>(record);
            remap_entity_graphics(d->graphics, d->ngraphics, map);
            break;
        }
        case GCO_XHATCH: remap_xhatch(static_cast<xhatch*>(record), map); break;
        case GCO_CONSTRAINT: remap_constraint(static_cast<gco_constraint*>(record), map); break;
        case GCO_SKETCH: remap_sketch(static_cast<sketch*>(record), map, notes); break;
        case GCO_COMP_CRV: {
            comp_crv* c = static_cast<comp_crv*>(record);
            remap_id_list(c->curves, c->ncurves, map);
            break;
        }
        default:
            break;
    }
}

void remap_attribute_references(attributes* list, const id_map& map, int source_count)
{
    bool reference_seen = false;
    for (int k = 0; list && list->items && k < list->count; ++k) {
        attribute& attr = list->items[k];
        if (attr.value_type != 'i' || !attr.values) {
            if (attr.key == entity_reference_key) reference_seen = true;
            continue;
        }
        if (attr.key == semantic_pmi_key || attr.key == view_visible_pmi_key) {
            for (int v = 0; v < attr.nvalues; ++v) attr.values[v].i = map(attr.values[v].i);
        } else if (attr.key == entity_reference_key && !reference_seen) {
            reference_seen = true;
            if (attr.nvalues < 1) continue;
            int v = attr.values[0].i;
            if (v >= 0 && v < source_count) attr.values[0].i = map(v);
        }
    }
}

void remap_sketch_dimension_datums(gco_data* items, const remap_notes& notes, const id_map& map)
{
    // A dimension listed by several sketches (or twice by one) is rewritten once: a second
    // rewrite would send its datums through the map again, to unrelated entities.
    std::vector<int> ids = notes.sketch_dimensions;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (int id : ids) {
        gco_data& e = items[id];
        if (!e.header || e.header->type != GCO_DIMENSION2 || !e.data) continue;
        dimension2* d = static_cast<dimension2*>(e.data);
        for (int k = 0; d->datum && k < d->ndatum; ++k)
            if (d->datum[k]) d->datum[k]->he_id = map(d->datum[k]->he_id);
    }
}

void mark_subordinates(gco_data* items, const remap_notes& notes)
{
    for (int id : notes.subordinate)
        if (items[id].header) items[id].header->state = 'g';
}
