/*
 * Links the PMI entity whose id is pmi_id_counter to the geometry or instance it refers to.
 * put_pmi_associations finds that entity, then takes its targets from text attributes with key
 * 8884 or, when there are none, from the datum list of the dimension2. Both routes resolve ids
 * through find_he_id_replacements and end in associate_pmi_to_geometry, while ditto ids met on the
 * way build up the path for the next geometry target. The services held in g_services must be
 * installed first: without them reference paths stay empty and only edges present in the block
 * resolve.
 */
#include "jtout/pmi/pmi_associations.h"

#include "jtout/pmi/pmi_ids.h"
#include "model/dimension2_records.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Held by value, so the struct passed by the caller need not outlive the call. The initial state
// is all null pointers, which is why the code below tests a service before calling it.
pmi_structure_services g_services{};

// The ref() taken here belongs to the caller, who must balance it with unref() once the
// association has been added or given up.
JtkPMIReference* new_reference(int id, int type)
{
    JtkPMIReference* r = JtkEntityFactory::createPMIReference();
    r->ref();
    r->setEntityId(id);
    r->setEntityType(type);
    return r;
}

// Empty fields are kept so that words and ids stay in step: "A,,B" gives three tokens and an empty
// text gives one empty token. The result therefore has at least one element.
std::vector<std::string> split_commas(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        tokens.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return tokens;
}

// An id of an association text: its leading number truncated to an int, as atof and the
// conversion read it; a number outside the int range (or not a number) gives INT_MIN, the value
// the platform's conversion gives it, which names no entity.
int association_text_id(const std::string& token)
{
    const double value = std::atof(token.c_str());
    // -(double)INT_MIN is 2147483648, which a double holds exactly, so the upper bound is
    // exclusive. "12.9" gives 12, and a NaN fails both comparisons and ends as INT_MIN.
    return value >= (double)INT_MIN && value < -(double)INT_MIN ? (int)value : INT_MIN;
}

// The reference-point setting wins when both settings are on. The sphere setting gives 49, the
// same target type that faces use.
int point_target_type()
{
    if (create_point_as_ref_point) return 40;
    if (create_point_sphere) return 49;
    return 50;
}

// Associates h and its replacements (or the curve ids of a wire) with the given leader.
void associate_found(int cad_type, JtkPMIAnnotationBase* annotation, gco_block* block, const std::vector<int>& path,
                     JtkHierarchy* node, int target_type, int h, int found, const std::vector<int>& list, int leader)
{
    // A negative result means a wire: the list then holds curve ids, which are associated as type
    // 52, and h itself is left out.
    if (found < 0) {
        for (int id : list) associate_pmi_to_geometry(cad_type, annotation, block, path, node, 52, id, leader);
        return;
    }
    associate_pmi_to_geometry(cad_type, annotation, block, path, node, target_type, h, leader);
    for (int id : list) associate_pmi_to_geometry(cad_type, annotation, block, path, node, target_type, id, leader);
}

// Reads the text as word and id pairs. DITTO and GROUP ids collect in path until a geometry pair
// uses them up, so "DITTO,12,FACE,34" associates face 34 with path {12} and then clears the path
// for the next target.
void process_pairs(const std::string& text, int cad_type, JtkPMIAnnotationBase* annotation, gco_block* block,
                   JtkHierarchy* node)
{
    const std::vector<std::string> tokens = split_commas(text);
    const int commas = (int)tokens.size() - 1;
    // Equals half the token count rounded down, so a last word without an id is dropped: five
    // tokens make two pairs. DITTO and GROUP pairs are counted here too, which matters for the
    // comparison with the leader count below.
    const int pairs = (commas + 1) / 2;
    const int leaders = annotation ? annotation->numLeaders() : 0;
    std::vector<int> path;
    int n = 0;
    for (int p = 0; p < pairs; ++p) {
        const std::string& kind_word = tokens[2 * p];
        const int value = 2 * p + 1 < (int)tokens.size() ? association_text_id(tokens[2 * p + 1]) : 0;
        if (kind_word == "DITTO" || kind_word == "GROUP") {
            path.push_back(value);
            continue;
        }
        int kind, target_type;
        if (kind_word == "VERTEX") {
            kind = 23;
            target_type = point_target_type();
        } else if (kind_word == "EDGE") {
            kind = 24;
            target_type = 48;
        } else if (kind_word == "FACE") {
            kind = 25;
            target_type = 49;
        } else {
            continue;
        }
        std::vector<int> list;
        const int found = find_he_id_replacements(block, kind, value, &list);
        if (found == 0) {
            print_debug_msg("PMI Assocation he_id %d does NOT exist in geometry\n", value);
            continue;
        }
        // Leader -1 links the entity as a whole; the leader links that follow come on top of it.
        associate_found(cad_type, annotation, block, path, node, target_type, value, found, list, -1);
        // With equal counts, target n goes to leader n. With more leaders than pairs, each leader
        // gets the target: three leaders and "FACE,7" link leaders 0, 1 and 2 to face 7. With
        // fewer leaders, targets take them in turn until they run out. n advances only for targets
        // that were resolved.
        if (leaders == pairs) {
            associate_found(cad_type, annotation, block, path, node, target_type, value, found, list, n);
        } else if (pairs < leaders) {
            for (int l = 0; l < leaders; ++l)
                associate_found(cad_type, annotation, block, path, node, target_type, value, found, list, l);
        } else if (n < leaders) {
            associate_found(cad_type, annotation, block, path, node, target_type, value, found, list, n);
        }
        path.clear();
        ++n;
    }
}

// Here gco_id is an index into the block's items; one outside the block gives -1 instead of
// reading past the array.
int entity_he_id(gco_block* block, int gco_id)
{
    if (gco_id < 0 || gco_id >= block->count) return -1;
    return block->items[gco_id].he_id;
}

} // namespace

// Null puts back the empty set, so a caller can withdraw its services.
void set_pmi_structure_services(const pmi_structure_services* services)
{
    g_services = services ? *services : pmi_structure_services{};
}

const pmi_structure_services& pmi_structure() { return g_services; }

// A node that is not a JtkUnitHierarchy counts as having no entities and gives -1.
// put_pmi_associations relies on this for its cast.
int find_pmi_entity_index(JtkHierarchy* node, int pmi_id)
{
    auto* part = dynamic_cast<JtkUnitHierarchy*>(node);
    const int count = part ? part->numPMI(JtkPMI_GENERIC) : 0;
    for (int i = 0; i < count; ++i) {
        JtkPMIEntity* e = part->getPMI(i, JtkPMI_GENERIC);
        if (e && e->getId() == pmi_id) {
            print_debug_msg("Found PMI entity id %d index %d\n", pmi_id, i);
            return i;
        }
    }
    print_debug_msg("Cant find PMI entity id %d \n", pmi_id);
    return -1;
}

// The table is asked first. An edge it does not know is then searched in the block as a wire,
// while an unknown face is simply not found. Without a table, vertices and faces are not found
// either.
int find_he_id_replacements(gco_block* block, int kind, int he_id, std::vector<int>* list)
{
    list->clear();
    if (g_services.find_unique_he_ids) {
        if (kind != 24 && kind != 25) return 1;   // a vertex counts as found whenever the table exists
        if (g_services.find_unique_he_ids(kind, he_id, list)) return 1;
        // Whatever a failed lookup put in the list must not mix with the curve id added below.
        list->clear();
    }
    if (kind != 24 || !block) return 0;
    for (int i = 0; i < block->count; ++i) {
        const gco_data& item = block->items[i];
        if (!item.header || item.header->type != GCO_EDGE || item.he_id != he_id || !item.data) continue;
        list->push_back(static_cast<const edge*>(item.data)->curvid);
        return -1;
    }
    return 0;
}

// Adds one association from the PMI entity to one target. A non-empty path_ids decides the
// target's path; otherwise the part recorded for target_id in he_id_part_map does, if there is
// one. Without either, the target goes out with its id and type alone.
int associate_pmi_to_geometry(int cad_type, JtkPMIAnnotationBase* annotation, gco_block* block,
                              const std::vector<int>& path_ids, JtkHierarchy* node, int target_type, int target_id,
                              int leader)
{
    JtkPMIReference* source = new_reference(pmi_id_counter, cad_type);
    JtkPMIReference* target = new_reference(0, 0);
    if (!path_ids.empty()) {
        if (g_services.build_pmi_reference_path)
            g_services.build_pmi_reference_path(block ? block->items : nullptr, (int)path_ids.size(), path_ids.data(),
                                                node, target);
    } else {
        int part_id = 0;
        if (he_id_part_map.find(target_id, &part_id) && g_services.set_reference_to_part)
            g_services.set_reference_to_part(part_id, target);
    }
    const std::string path = target->getPath().str();
    if (!path.empty()) print_debug_msg("DIM2-ASSOC he-id %d JTREFP: %s\n", target_id, path.c_str());
    // Set after the path services have worked on the target, so the geometry's id and type are the
    // ones that stand.
    target->setEntityId(target_id);
    target->setEntityType(target_type);
    // Association type 10 is for the entity as a whole, 11 for a single leader, which also gets
    // the target as its own reference.
    node->addAssociation(leader < 0 ? 10 : 11, source, target);
    if (leader >= 0 && annotation) annotation->setLeaderReference(leader, target, 1);
    source->unref();
    target->unref();
    return 0;
}

// Applies only to a text that ends in a ditto pair, or in a ditto pair followed by a vertex pair:
// "DITTO,5,VERTEX,9" gives instance 5. DITTO is matched without regard to case, VERTEX exactly.
// Other texts, and instances without a path, add nothing and give 0.
int put_pmi_instance_association(JtkHierarchy* node, gco_block* block, int gco_id, int cad_type, const char* text)
{
    (void)block;
    const std::vector<std::string> tokens = split_commas(text ? text : "");
    const int n = (int)tokens.size();
    int ditto = -1;
    if (n > 1 && n % 2 == 0 && strcasecmp(tokens[n - 2].c_str(), "DITTO") == 0) {
        ditto = association_text_id(tokens[n - 1]);
    } else if (n > 3 && n % 2 == 0 && strcasecmp(tokens[n - 4].c_str(), "DITTO") == 0 &&
               tokens[n - 2] == "VERTEX") {
        ditto = association_text_id(tokens[n - 3]);
    } else {
        return 0;
    }
    print_info_msg("PMI-INST (INST PATH) found for PMI Id %d Inst Ditto Id %d\n", gco_id, ditto);
    JtkPMIReference* target = new_reference(ditto, 55);
    const int found = g_services.set_reference_to_part ? g_services.set_reference_to_part(ditto, target) : 0;
    if (!found) {
        print_info_msg("failed to make JT path for instance\n");
        target->unref();
        return 0;
    }
    if (target->numLinks() == 0) {
        print_info_msg("No NG ID path found for ditto %d\n", ditto);
        target->unref();
        return 0;
    }
    char* path_text = nullptr;
    if (g_services.get_jt_node_path_string) g_services.get_jt_node_path_string(ditto, &path_text);
    print_info_msg("PMI-INST (INST PATH) NG PATH %s to PMI %d\n", path_text ? path_text : "", pmi_id_counter);
    // The service allocates the text with malloc; it may still be null here, which free accepts.
    std::free(path_text);
    JtkPMIReference* source = new_reference(pmi_id_counter, cad_type);
    target->setEntityType(55);
    const int result = node->addAssociation(10, source, target);
    source->unref();
    target->unref();
    return result;
}

int put_pmi_associations(JtkHierarchy* node, gco_block* block, int gco_id)
{
    if (!node || !block || gco_id < 0 || gco_id >= block->count) return -1;
    // The lookup uses pmi_id_counter, not gco_id, so this must run before the counter moves on to
    // the next entity.
    const int index = find_pmi_entity_index(node, pmi_id_counter);
    if (index < 0) return -1;
    // An index of 0 or more proves that node is a JtkUnitHierarchy, which makes the static_cast
    // valid.
    JtkPMIEntity* entity = static_cast<JtkUnitHierarchy*>(node)->getPMI(index, JtkPMI_GENERIC);
    if (!entity) return -1;
    const int cad_type = entity->getCadType();
    auto* annotation = dynamic_cast<JtkPMIAnnotationBase*>(entity);
    gco_data& entry = block->items[gco_id];

    std::vector<const char*> texts;
    for (int i = 0; entry.attributes && i < entry.attributes->count; ++i) {
        const attribute& a = entry.attributes->items[i];
        if (a.key == 8884 && a.value_type == 't' && a.nvalues > 0 && a.values && a.values[0].t)
            texts.push_back(a.values[0].t);
    }
    if (!texts.empty()) {
        int result = 0;
        if (pmi_assoc_inst) result = put_pmi_instance_association(node, block, gco_id, cad_type, texts[0]);
        // With occur_tree set, each text that contains DITTO is processed; otherwise just the
        // first one, if it is not empty.
        if (occur_tree) {
            for (const char* text : texts)
                if (std::strstr(text, "DITTO")) process_pairs(text, cad_type, annotation, block, node);
        } else if (texts[0][0]) {
            process_pairs(texts[0], cad_type, annotation, block, node);
        }
        (void)result;
        // Having such a text is enough to end here, even when none of its targets was resolved;
        // the datum list is then not consulted.
        return 0;
    }
    if (!entry.header || entry.header->type != GCO_DIMENSION2 || !entry.data) return -1;
    const dimension2* record = static_cast<const dimension2*>(entry.data);
    if (record->ndatum <= 0 || !record->datum) return -1;
    const int leaders = annotation ? annotation->numLeaders() : 0;
    std::vector<int> path;
    int j = 0;
    for (int k = 0; k < record->ndatum; ++k) {
        const dimension2_datum* datum = record->datum[k];
        if (!datum) continue;
        // Despite its name, datum->he_id is used as an index into the block; h is the he_id stored
        // at that entry.
        const int h = entity_he_id(block, datum->he_id);
        int kind, target_type;
        switch (datum->type) {
        case 10: path.push_back(h); continue;
        case 2: kind = 23; target_type = point_target_type(); break;
        case 8: kind = 24; target_type = 48; break;
        case 9: kind = 25; target_type = 49; break;
        default: continue;
        }
        std::vector<int> list;
        const int found = find_he_id_replacements(block, kind, h, &list);
        if (found == 0) {
            print_debug_msg("PMI Assocation he_id %d does NOT exist in geometry\n", h);
            continue;
        }
        // Makes one link per target, unlike process_pairs: to leader j while leaders last, then to
        // the entity as a whole. With one leader and two faces, the first face goes to leader 0
        // and the second is linked with -1.
        associate_found(cad_type, annotation, block, path, node, target_type, h, found, list, j < leaders ? j : -1);
        path.clear();
        ++j;
    }
    return 0;
}
