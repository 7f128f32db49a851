/*
 * Works out which entities of a gco block a 3D view shows and records them in the JT part. The
 * walk in collect_view_visible_entities lists the visible entities, entering dittos through
 * collect_ditto, and put_model_view_geometry turns that list into design group members and
 * instance associations. A visibility_walk carries the state of one walk; its status stays 1 until
 * a hidden entity turns up. The design group must already be in the part, since it is looked up by
 * its id. Entity count and node paths come from the callbacks in pmi_structure().
 */
#include "jtout/pmi/pmi_model_view_geometry.h"

#include "jtout/pmi/pmi_associations.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/drawing_records.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cstdlib>
#include <string>

namespace {

// The part id each add operation was first used with in the run (for its debug line).
int g_edge_part = -1, g_face_part = -1, g_wire_part = -1;

// The slot is written only while it is negative, so later calls with another part still report the
// first id. It stays -1 as long as no context had a node.
int first_part_id(int* slot, const view_membership_context* context)
{
    if (*slot < 0 && context && context->node) *slot = context->node->getId();
    return *slot;
}

// Zero when the callback is not set; the walk then visits no entity and the view counts as hiding
// nothing.
int membership_entity_count()
{
    const pmi_structure_services& s = pmi_structure();
    return s.recorded_entity_count ? s.recorded_entity_count() : 0;
}

// An entry without a header gives 0, which get_entity_type_name rejects, so such entries drop out
// of the walk.
int entry_type(gco_data* entries, int id)
{
    return entries[id].header ? entries[id].header->type : 0;
}

// Null unless the entry is a ditto with data whose detail_id names a detail with data inside the
// block. Callers need no further check before reading the detail's own fields.
const detail* detail_of_ditto(gco_data* entries, int ditto_id, int count)
{
    if (entry_type(entries, ditto_id) != GCO_DITTO || !entries[ditto_id].data) return nullptr;
    const int d = static_cast<const ditto*>(entries[ditto_id].data)->detail_id;
    if (d < 0 || d >= count || entry_type(entries, d) != GCO_DETAIL || !entries[d].data) return nullptr;
    return static_cast<const detail*>(entries[d].data);
}

// State of one walk, passed by reference through the recursion of collect_ditto. The status starts
// at 1 and can only change to 0; the depth is raised and lowered around each ditto.
struct visibility_walk {
    gco_data* entries;
    const attributes* view_attributes;
    int bits;     // gco ids the visibility bit string covers
    int count;    // entities of the block
    int status;
    std::vector<view_visible_entity>* out;
    int depth;
};

// The bit that stands for an entity: its id, or for a ditto beyond the bit string its detail.
int visibility_bit(const visibility_walk& w, int id)
{
    // With 100 bits, a ditto 120 whose detail_id is 40 is tested by bit 40, so dittos of one
    // detail beyond the string share a bit. Other ids past the end come back unchanged and are
    // then dropped by nameable.
    if (id >= w.bits && entry_type(w.entries, id) == GCO_DITTO && w.entries[id].data)
        return static_cast<const ditto*>(w.entries[id].data)->detail_id;
    return id;
}

// True for entities the walk may list: a type in the table of get_entity_type_name and a bit
// inside the string. The walk tests this first, so is_ent_erased_in_view is asked only about bits
// the string covers.
bool nameable(const visibility_walk& w, int id)
{
    int flag = 0;
    get_entity_type_name(entry_type(w.entries, id), &flag);
    const int bit = visibility_bit(w, id);
    return flag && bit >= 0 && bit < w.bits;
}

// Lists what is visible below one ditto. A detail without nested dittos and without hidden members
// gives one entry, the ditto itself; otherwise its visible members are listed singly and nested
// dittos add their own through the recursion. Three faces with none hidden give just the ditto;
// with one hidden they give the two other faces. `a` is passed down unchanged and becomes the
// ditto_id of every entry.
void collect_ditto(visibility_walk& w, int ditto_id, int a, std::vector<int>& path)
{
    const detail* members = detail_of_ditto(w.entries, ditto_id, w.count);
    // Detail chains deeper than the block has entries are cycles.
    if (!members || w.depth > w.count) return;
    ++w.depth;
    // The path holds this ditto while its members are handled and is popped at the end, so an
    // entry copies the chain from the outermost ditto down to this one.
    path.push_back(ditto_id);
    char* name = dup_tag_attribute(w.entries, ditto_id);
    const int detail_id = static_cast<const ditto*>(w.entries[ditto_id].data)->detail_id;
    bool has_dittos = false, all_visible = true;
    std::vector<int> visible;
    for (int k = 0; k < members->num_ents && members->items; ++k) {
        const int m = members->items[k];
        // Members that cannot be named are passed over without counting as hidden, so they do not
        // stop the ditto from being listed as a whole.
        if (m < 0 || m >= w.count || !nameable(w, m)) continue;
        int flag = 0;
        const char* type_name = get_entity_type_name(entry_type(w.entries, m), &flag);
        const bool erased = is_ent_erased_in_view(w.view_attributes, visibility_bit(w, m)) != 0;
        if (entry_type(w.entries, m) == GCO_DITTO) {
            // Set before the nested ditto is entered and whatever the result: something deeper may
            // be hidden, so a detail that holds dittos is not listed as one entry.
            has_dittos = true;
            if (!erased) collect_ditto(w, m, a, path);
            continue;
        }
        if (erased) {
            print_debug_msg("DITTO GCO_ID %d DETAIL %d (%s) Item GCO_ID %d type %s is NOT visible in view\n", ditto_id,
                            detail_id, name ? name : "", m, type_name);
            // One hidden member is enough to make the whole view a partial one.
            w.status = 0;
            all_visible = false;
        } else {
            print_debug_msg("DITTO GCO_ID %d DETAIL %d (%s) Item GCO_ID %d type %s is visible in view\n", ditto_id,
                            detail_id, name ? name : "", m, type_name);
            visible.push_back(m);
        }
    }
    if (!has_dittos && all_visible)
        w.out->push_back({ditto_id, a, path});
    else
        for (int m : visible) w.out->push_back({m, a, path});
    std::free(name);
    path.pop_back();
    --w.depth;
}

// The reference comes back with one count taken for the caller, who must give it up with unref()
// after the association is made.
JtkPMIReference* membership_reference(int id, int type)
{
    JtkPMIReference* r = JtkEntityFactory::createPMIReference();
    r->ref();
    r->setEntityId(id);
    r->setEntityType(type);
    return r;
}

// Empty when the callback is not set, does not return 1 or yields no text. The buffer belongs to
// this function after the call and is freed even when the call failed.
std::string part_path_text(int part_id)
{
    std::string path;
    char* text = nullptr;
    if (pmi_structure().get_jt_node_path_string && pmi_structure().get_jt_node_path_string(part_id, &text) == 1 && text)
        path = text;
    std::free(text);
    return path;
}

} // namespace

void init_view_membership_context(view_membership_context* context, JtkHierarchy* node)
{
    context->node = node;
}

// Doubles as the filter of the walk: a type outside the table is neither listed nor counted as
// hidden. A type added here also needs a case in put_model_view_geometry, or it ends in the
// default branch there.
const char* get_entity_type_name(int type, int* flag)
{
    *flag = 1;
    switch (type) {
    case 2: return "CONIC";
    case 3: return "STRING";
    case 6: return "PCURVE";
    case 7: return "PSURFACE";
    case 8: return "TCYLINDER";
    case 9: return "SREVOLUTION";
    case 10: return "RSURFACE";
    case 24: return "EDGE";
    case 25: return "FACE";
    case 26: return "BREPSOL";
    case 27: return "OPENSOL";
    case 31: return "CYLINDER";
    case 32: return "CONE";
    case 33: return "SPHERE";
    case 34: return "TORUS";
    case 36: return "DITTO";
    default: *flag = 0; return "INVALID";
    }
}

// Reads the numbers with strtol and moves on one character wherever no number starts, so
// "12,-3;45" gives 12, -3 and 45. The search ends at the first attribute that has a text; without
// one the list is empty.
std::vector<int> get_surface_face_ids(gco_data* entries, int gco_id)
{
    std::vector<int> ids;
    const attributes* list = entries[gco_id].attributes;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& a = list->items[i];
        if (a.key != 30304 || a.value_type != 't' || a.nvalues < 1 || !a.values || !a.values[0].t) continue;
        const char* p = a.values[0].t;
        while (*p) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 10);
            if (end == p) {
                ++p;
                continue;
            }
            ids.push_back((int)v);
            p = end;
        }
        break;
    }
    return ids;
}

// The attribute with key 1 gives the number of visibility bits; without it nothing can be hidden
// and 1 is returned at once. A view of state 'g' is handled through the first ditto whose detail
// lists it, any other view through the block's entities of state 'n'.
int collect_view_visible_entities(gco_data* entries, int view_gco_id, std::vector<view_visible_entity>* out)
{
    const int count = membership_entity_count();
    print_debug_msg("gco ents (original) [%d]\n", count);
    print_debug_msg("View 3D id [%d]\n", view_gco_id);
    out->clear();
    visibility_walk w{entries, entries[view_gco_id].attributes, 0, count, 1, out, 0};
    const attributes* list = w.view_attributes;
    for (int i = 0; list && i < list->count; ++i)
        if (list->items[i].key == 1 && list->items[i].nvalues >= 2 && list->items[i].values)
            w.bits = list->items[i].values[0].i;
    if (w.bits <= 0) return 1;
    std::vector<int> path;
    const bool standalone = !entries[view_gco_id].header || entries[view_gco_id].header->state != 'g';
    if (standalone) {
        for (int j = 0; j < count; ++j) {
            if (!entries[j].header || entries[j].header->state != 'n' || !nameable(w, j)) continue;
            if (is_ent_erased_in_view(list, visibility_bit(w, j))) {
                // A hidden ditto is not entered, so nothing below it is listed either.
                w.status = 0;
                continue;
            }
            if (entry_type(entries, j) == GCO_DITTO) {
                // Passing 0 gives everything below a top-level ditto the ditto_id 0; the dittos on
                // the way are then found only in the path.
                collect_ditto(w, j, 0, path);
            } else {
                int flag = 0;
                print_debug_msg("GCO_ID %d type %s on root node is visible in view %d\n", j,
                                get_entity_type_name(entry_type(entries, j), &flag), view_gco_id);
                out->push_back({j, 0, {}});
            }
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const detail* members = detail_of_ditto(entries, j, count);
            bool holds = false;
            for (int k = 0; members && members->items && k < members->num_ents; ++k)
                if (members->items[k] == view_gco_id) holds = true;
            if (!holds) continue;
            // Here the entries carry the ditto that holds the view, which later supplies the
            // instance path of a visible solid.
            collect_ditto(w, j, j, path);
            break;
        }
    }
    // The entries gathered so far are dropped when nothing was hidden, so status 1 goes with an
    // empty list.
    if (w.status == 1) out->clear();
    return w.status;
}

// Returns what addEntity returns, or 0 when there is no group to add to.
int associateEdgeToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int edge_id, int view_id)
{
    print_debug_msg("associateEdgeToModelView --- part %d edge %d model View %d\n", first_part_id(&g_edge_part, context),
                    edge_id, view_id);
    return group ? group->addEntity(edge_id, 48, JtkString(""), 14) : 0;
}

// A null path is stored as an empty one. The caller's case for type 25 takes any result but 1 as a
// failure, which includes the 0 given for a missing group.
int associateFaceToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int face_id,
                             const char* path, int view_id)
{
    (void)first_part_id(&g_face_part, context);
    if (path && path[0])
        print_debug_msg("associateFaceToModelView --- face %d model View %d path %s\n", face_id, view_id, path);
    else
        print_debug_msg("associateFaceToModelView --- face %d model View %d\n", face_id, view_id);
    return group ? group->addEntity(face_id, 49, JtkString(path ? path : ""), 14) : 0;
}

// Differs from the edge version in the entity type, 52 instead of 48, and in the slot for the part
// id.
int associateWireToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int wire_id, int view_id)
{
    print_debug_msg("associateWireToModelView --- part %d wire %d model View %d\n", first_part_id(&g_wire_part, context),
                    wire_id, view_id);
    return group ? group->addEntity(wire_id, 52, JtkString(""), 14) : 0;
}

// The early returns leave *status as the caller set it. put_captures_as_model_views starts with 1,
// so a view without a positive gco id is treated like one that hides nothing. A group that is not
// found does not end the work: visible instances are still associated with the view.
void put_model_view_geometry(const view_membership_context* context, int view_id, int group_id, int view_gco_id,
                             JtkPMIModelView* view, gco_data* entries, int* status)
{
    (void)view;
    JtkHierarchy* node = context ? context->node : nullptr;
    auto* part = dynamic_cast<JtkUnitHierarchy*>(node);
    if (!part || !entries || view_gco_id <= 0) return;
    const int group_index = find_pmi_entity_index(node, group_id);
    auto* group = group_index >= 0 ? dynamic_cast<JtkPMIDesignGroup*>(part->getPMI(group_index, JtkPMI_GENERIC)) : nullptr;
    std::vector<view_visible_entity> visible;
    *status = collect_view_visible_entities(entries, view_gco_id, &visible);
    if (*status == 1) return;
    *status = -1;
    if (visible.empty()) print_info_msg("View 3d - has no related GEOM\n");
    else print_info_msg("View 3d geom count [%d]\n", (int)visible.size());
    const pmi_structure_services& s = pmi_structure();
    const int count = membership_entity_count();
    for (const view_visible_entity& v : visible) {
        const int id = v.gco_id;
        if (id < 0 || id >= count) {
            print_warn_msg("Capture Geom Id out of gco block range [%d]\n", id);
            continue;
        }
        const int type = entry_type(entries, id);
        const int he_id = entries[id].he_id;
        print_debug_msg("Processing gco_id %d he_id %d type %d - ditto id %d\n", id, he_id, type, v.ditto_id);
        int part_id = 0;
        switch (type) {
        case 2: case 3: case 6:
            // Curves and edges go in by gco id, while faces go in by CAD id; the two must not be
            // mixed up.
            associateWireToModelView(context, group, id, view_id);
            break;
        case 7: case 8: case 9: case 10: case 31: case 32: case 33: case 34:
            // The surface itself is not added, its related faces are. A face that he_id_part_map
            // does not know is skipped.
            for (int face : get_surface_face_ids(entries, id)) {
                print_info_msg("surface [%d] has a related face cad id [%d]\n", id, face);
                if (he_id_part_map.find(face, &part_id))
                    associateFaceToModelView(context, group, face, part_path_text(part_id).c_str(), view_id);
            }
            break;
        case 24:
            associateEdgeToModelView(context, group, id, view_id);
            break;
        case 25:
            if (he_id_part_map.find(he_id, &part_id) &&
                associateFaceToModelView(context, group, he_id, part_path_text(part_id).c_str(), view_id) != 1)
                print_error_msg("Error adding face %d to model View %d\n", he_id, view_id);
            break;
        case 26: case 27: {
            print_debug_msg("Adding visible SOLID gco id %d he_id %d ditto_id %d to model view %d\n", id, he_id, v.ditto_id,
                            view_id);
            std::string path;
            // Only a solid with a positive ditto_id gets an instance path; otherwise, or when a
            // callback is not set, the path stays empty.
            if (v.ditto_id > 0 && s.find_node_in_sub_assembly && s.get_jt_entity_path) {
                if (JtkHierarchy* ditto_node = s.find_node_in_sub_assembly(node, entries[v.ditto_id].he_id)) {
                    char* text = nullptr;
                    s.get_jt_entity_path(ditto_node, &text);
                    if (text) path = text;
                    std::free(text);
                }
            }
            const brep* solid = static_cast<const brep*>(entries[id].data);
            // faceid is one flat list for all shells, so the index runs on across them: with 6 and
            // 4 faces the second shell starts at index 6.
            int face_index = 0;
            for (int shell = 0; solid && shell < solid->nshells && solid->nfaces; ++shell)
                for (int f = 0; f < solid->nfaces[shell] && solid->faceid; ++f, ++face_index) {
                    const int face = solid->faceid[face_index];
                    if (face >= 0 && face < count)
                        associateFaceToModelView(context, group, entries[face].he_id, path.c_str(), view_id);
                }
            break;
        }
        case 36: {
            char* name = dup_tag_attribute(entries, id);
            print_info_msg("Adding visible DITTO gco id %d (%s) he_id %d ditto_id %d to model view %d\n", id,
                           name ? name : "", he_id, v.ditto_id, view_id);
            std::free(name);
            JtkPMIReference* source = membership_reference(id, 55);
            JtkPMIReference* target = membership_reference(view_id, 98);
            // The path holds gco ids, but the path builder is given the he_id of each ditto,
            // outermost first.
            if (s.build_pmi_reference_path_from_list) {
                Generic_Int_List dittos;
                for (int d : v.path) dittos.add(entries[d].he_id);
                s.build_pmi_reference_path_from_list(entries, &dittos, node, source);
            }
            // One successful association is enough for status 0; a later failure does not take it
            // back.
            if (node->addAssociation(99, source, target) == 1) *status = 0;
            else print_error_msg("Error associating Part Instance to Model View\n");
            source->unref();
            target->unref();
            break;
        }
        default:
            print_debug_msg("Default clause when processing DG - entity %d type %d \n", id, type);
            break;
        }
    }
    // A group that received nothing is not associated with the view.
    if (group && group->numEntities() > 0) {
        JtkPMIReference* source = membership_reference(group_id, 31);
        JtkPMIReference* target = membership_reference(view_id, 98);
        if (node->addAssociation(10, source, target) != 1) print_error_msg("Error associating design group to Model View\n");
        source->unref();
        target->unref();
    }
}
