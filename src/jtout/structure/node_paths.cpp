// Node searches, node paths and references into the JT tree.
#include "jtout/structure/node_paths.h"

#include "jtout/structure/jt_export_state.h"
#include "model/generic_containers.h"
#include "model/message_printers.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi.h"
#include "platform/jtk/jtk_tables.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Finds nodes of the JT tree by id, turns the way between two nodes into an entity list, and
// renders such a list as NGID text or as links of a JtkReference. The functions that take an id
// search down from export_root_node first, then climb the parents of the hit to build the list. A
// list handed out carries one reference that the receiver drops with unref, and a text handed out
// is malloc'ed and belongs to the caller. The PMI reference builder works without lists: it goes
// down from a start node, matching children by the he_id of their ditto.
static std::string node_name(const JtkHierarchy* node, const char* message)
{
    JtkString name = node->getName();
    if (!name.isUTF8Encoded()) print_info_msg("%s", message);
    return name.str();
}

// Mutually recursive with find_jt_node_by_id. *node is written on a hit and left alone otherwise,
// so a caller that reads it regardless must set it to null first.
int find_jt_node_in_children(JtkHierarchy* assembly, int id, JtkHierarchy** node)
{
    if (!assembly) return 0;
    for (int k = 0; k < assembly->numChildren(); ++k) {
        JtkHierarchy* child = assembly->getChild(k);
        if (child && find_jt_node_by_id(child, id, node)) return 1;
    }
    return 0;
}

int find_jt_node_by_id(JtkHierarchy* start, int id, JtkHierarchy** node)
{
    if (!start) return 0;
    // The returned name is dropped; the call is made for its encoding message, which therefore
    // appears again in each search that passes this node.
    node_name(start, "Name of current node is NOT UTF8 encoded \n");
    if (start->getId() == id) {
        if (node) *node = start;
        return 1;
    }
    // An id that occurs solely below the original of an instance is not reached from here.
    if (start->isOfType(JtkASSEMBLY)) return find_jt_node_in_children(start, id, node);
    return 0;
}

// Climbs the parents, then appends in reverse, so the list runs from the top down: for root R,
// assembly A and part P it holds A, P. The root itself, or a null node, gives an empty list rather
// than null.
void get_path_from_root(JtkHierarchy* node, JtkEntityList** list)
{
    *list = JtkEntityFactory::createEntityList(10);
    if (!*list) return;
    (*list)->ref();
    std::vector<JtkHierarchy*> chain;
    // Two stops: export_root_node, and a node without a parent. The topmost node is left out even
    // when the climb does not meet export_root_node.
    for (JtkHierarchy* at = node; at && at != export_root_node && at->getParent(); at = at->getParent())
        chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*list)->append(*it);
}

// Number of parents above the node: 0 for the topmost one.
static int depth_of(JtkHierarchy* node)
{
    int depth = 0;
    for (JtkHierarchy* at = node; at && at->getParent(); at = at->getParent()) ++depth;
    return depth;
}

// Excludes the upper node and includes the lower one. *list stays null when the lower node does
// not hang below the upper one.
void get_path_between_nodes(JtkHierarchy* upper, JtkHierarchy* lower, JtkEntityList** list)
{
    *list = nullptr;
    if (!upper || !lower) return;
    // A node can lie below another only at a greater depth. Equal depth, which includes upper and
    // lower being the same node, ends here.
    if (depth_of(upper) >= depth_of(lower)) {
        print_info_msg("No path to node is possible\n");
        return;
    }
    std::vector<JtkHierarchy*> chain;
    JtkHierarchy* at = lower;
    for (; at && at != upper; at = at->getParent()) chain.push_back(at);
    // The climb ran past the top without meeting the upper node, so that node sits in another
    // branch.
    if (at != upper) return;
    *list = JtkEntityFactory::createEntityList(10);
    if (!*list) return;
    (*list)->ref();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*list)->append(*it);
}

// The NGID item of one node of a path list: its kind (an instance takes the kind of the node
// it places) with its own name and numbers; nothing for any other node.
static std::string ngid_item(JtkHierarchy* node)
{
    JtkHierarchy* kind = node;
    // An instance without an original leaves kind null, which ends as an empty item.
    if (node->isOfType(JtkINSTANCE)) kind = static_cast<JtkInstance*>(node)->original();
    const char* extension = nullptr;
    if (kind && kind->isOfType(JtkASSEMBLY)) extension = ".asm";
    else if (kind && kind->isOfType(JtkPART)) extension = ".part";
    if (!extension) return std::string();
    std::string name = node_name(node, "Name of current node is NOT UTF8 encoded \n");
    // An instance named Bolt with unique id 7 and id 12 that places a part gives
    // Bolt.part;7;12:\0. The closing \0 is two characters, a backslash and a zero, not a
    // terminator, so c_str() still yields the full path.
    return name + extension + ";" + std::to_string(node->getUniqueId()) + ";" + std::to_string(node->getId()) +
           ":\\0";
}

// A null or empty list still gives a text, made of the $$NGID head and the end mark. *text is null
// only when malloc fails.
void build_ngid_path_string(JtkEntityList* list, char** text)
{
    std::string path = "$$NGID<chain>=\"JT_PROP_NAME\"\\0";
    for (int k = 0; list && k < list->count(); ++k) {
        JtkEntity* entity = list->at(k);
        if (entity && entity->isOfType(JtkHIERARCHY)) path += ngid_item(static_cast<JtkHierarchy*>(entity));
    }
    path += "\\0";
    *text = static_cast<char*>(std::malloc(path.size() + 1));
    if (*text) std::memcpy(*text, path.c_str(), path.size() + 1);
}

// The id of the root itself counts as found: the result is 1 with an empty list.
int get_jt_node_path_list(int id, JtkEntityList** list)
{
    *list = nullptr;
    JtkHierarchy* node = nullptr;
    if (!find_jt_node_by_id(export_root_node, id, &node)) return 0;
    get_path_from_root(node, list);
    return *list ? 1 : 0;
}

int get_jt_node_path_string(int id, char** text)
{
    *text = nullptr;
    JtkEntityList* list = nullptr;
    if (!get_jt_node_path_list(id, &list)) return 0;
    build_ngid_path_string(list, text);
    // The text holds copies of the names and numbers, so the list can go before the text is used.
    list->unref();
    if (*text) print_debug_msg("Path from ROOT to Part ID %d is \"%s\" \n", id, *text);
    return *text ? 1 : 0;
}

void get_jt_entity_path(JtkHierarchy* node, char** text)
{
    JtkEntityList* list = nullptr;
    get_path_from_root(node, &list);
    build_ngid_path_string(list, text);
    if (list) list->unref();
}

// Returns the link total of the reference, including links it had before the call. Entities that
// are not hierarchy nodes get no link.
int set_reference_links(JtkEntityList* list, JtkReference* reference)
{
    if (!reference) return 0;
    for (int k = 0; list && k < list->count(); ++k) {
        JtkEntity* entity = list->at(k);
        if (!entity || !entity->isOfType(JtkHIERARCHY)) continue;
        JtkReferenceLink* link = reference->addLink();
        if (link) link->setNode(static_cast<JtkHierarchy*>(entity));
    }
    return reference->numLinks();
}

// The result tells whether the node was found, not whether links were added: it is 1 for a null
// reference too.
int set_reference_to_part(int id, JtkReference* reference)
{
    JtkEntityList* list = nullptr;
    if (!get_jt_node_path_list(id, &list)) return 0;
    set_reference_links(list, reference);
    list->unref();
    return 1;
}

int get_part_path_string(int upper_id, int lower_id, char** text)
{
    *text = nullptr;
    JtkHierarchy *upper = nullptr, *lower = nullptr;
    if (!find_jt_node_by_id(export_root_node, upper_id, &upper) || !find_jt_node_by_id(export_root_node, lower_id, &lower))
        return -1;
    JtkEntityList* list = nullptr;
    get_path_between_nodes(upper, lower, &list);
    // Two known nodes without a path between them still return 1, so callers must test *text as
    // well as the result.
    if (list && list->count() > 0) {
        build_ngid_path_string(list, text);
        print_debug_msg("Path from Part ID %d to Part ID %d is \"%s\" \n", upper_id, lower_id, *text ? *text : "");
    }
    if (list) list->unref();
    return 1;
}

// Each he_id picks one child of the current node, which then becomes the current node. After a
// miss the current node stays, and the next he_id is looked up among the same children: with ids 5
// and 9, where only 9 matches, one link is added and the result is 1.
int build_pmi_reference_path(gco_data* entries, int count, const int* ditto_he_ids, JtkHierarchy* start,
                             JtkReference* reference)
{
    JtkHierarchy* current = start;
    int result = 0;
    for (int k = 0; k < count && current; ++k) {
        JtkHierarchy* searched = nullptr;
        if (current->isOfType(JtkASSEMBLY)) {
            print_debug_msg("CURRENT NODE IS ASSEMBLY Name %s Pointer %p\n", current->getName().getString(),
                            (void*)current);
            searched = current;
        } else if (current->isOfType(JtkINSTANCE)) {
            print_debug_msg("CURRENT NODE IS INSTANCE Name %s Pointer %p\n", current->getName().getString(),
                            (void*)current);
            // An instance has its structure in the node it places, so the children are taken from
            // there. Any other kind of node, such as a part, leaves nothing to search.
            searched = static_cast<JtkInstance*>(current)->original();
        }
        JtkHierarchy* found = nullptr;
        if (searched) {
            print_debug_msg("Found assembly %s with %d childern\n", searched->getName().getString(),
                            searched->numChildren());
            for (int c = 0; c < searched->numChildren() && !found; ++c) {
                JtkHierarchy* child = searched->getChild(c);
                if (!child) continue;
                int child_id = child->getId();
                print_debug_msg("CURRENT NODE IS PART Name %s Pointer %p\n", child->getName().getString(), (void*)child);
                // The node id of a child doubles as its index in entries, and the he_id compared
                // below is that of the ditto found there.
                if (child_id < 0 || !entries[child_id].header || entries[child_id].header->type != GCO_DITTO) continue;
                print_debug_msg("CURRENT-NODE he_id %d part ID %d\n", entries[child_id].he_id, ditto_he_ids[k]);
                if (entries[child_id].he_id == ditto_he_ids[k]) found = child;
            }
        }
        if (found) {
            JtkReferenceLink* link = reference->addLink();
            if (link) link->setNode(found);
            current = found;
            result = 1;
        } else {
            print_debug_msg("CURRENT NODE Pointer %p\n", (void*)current);
            result = 0;
        }
    }
    return result;
}

int build_pmi_reference_path_from_list(gco_data* entries, Generic_Int_List* ditto_he_ids, JtkHierarchy* start,
                                       JtkReference* reference)
{
    std::vector<int> ids;
    // A null list leaves the vector empty, so the result is 0 and no link is added.
    for (int k = 0; ditto_he_ids && k < ditto_he_ids->getCount(); ++k) ids.push_back(ditto_he_ids->getItem(k));
    return build_pmi_reference_path(entries, (int)ids.size(), ids.data(), start, reference);
}

JtkHierarchy* find_node_in_sub_assembly(JtkHierarchy* sub_assembly, int id)
{
    if (!sub_assembly) return nullptr;
    if (!sub_assembly->getName().isUTF8Encoded()) print_info_msg("Name of sub assembly node is NOT UTF8 encoded \n");
    std::vector<JtkHierarchy*> stack = {sub_assembly};
    JtkHierarchy* found = nullptr;
    // Depth first, children in order.
    while (!stack.empty() && !found) {
        JtkHierarchy* node = stack.back();
        stack.pop_back();
        if (node->getId() == id) {
            found = node;
            break;
        }
        if (!node->isOfType(JtkASSEMBLY)) continue;
        // Pushed last to first, so that child 0 is popped next: children A, B, C go on as C, B, A
        // and come off as A, B, C.
        for (int c = node->numChildren() - 1; c >= 0; --c)
            if (node->getChild(c)) stack.push_back(node->getChild(c));
    }
    if (found) print_debug_msg("Found Node %p Id %d in sub-assembly node : %s\n", (void*)found, id,
                               sub_assembly->getName().getString());
    else print_debug_msg("Unable to find Id %d in sub-assembly node : %s\n", id, sub_assembly->getName().getString());
    return found;
}
