// Reference sets from the list file: the filter test, the expanded filter that moves the
// hide lists of a listed assembly down to its lowest assemblies, the REFSET properties and
// the toolkit reference sets with their cache. A part list never ends with a separator.
#include "jtout/structure/ref_sets.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Decides which assemblies of a node tree carry reference set properties, and creates toolkit
// reference sets on request. Names come from the list file, loaded on first need.
// addReferenceSetAttributes walks the tree: a listed assembly with deeper nesting is replaced in
// the filter by its lowest assemblies, and each assembly that then matches gets a hide list and an
// empty show list. The filter state lives in the single RefSetManager, so results depend on which
// nodes were visited before. getReferenceSet and addPartToReferenceSet serve the toolkit sets
// separately from those properties.
const int LIST_LINE_SIZE = 1024;      // at most 1023 characters a piece
const size_t LONG_LINE = 512;         // reported as too long from this length on

// Owns the one manager. Releasing it discards the loaded list, the expanded names and the set
// cache together.
std::unique_ptr<RefSetManager> ref_set_manager;

// The node's name ("NULL" for no node); a copy, as the toolkit hands names out by value.
std::string name_of(JtkHierarchy* node)
{
    return node ? node->getName().str() : std::string("NULL");
}

bool is_assembly(JtkHierarchy* node)
{
    return node && node->isOfType(JtkAssembly::classTypeID);
}

bool is_part(JtkHierarchy* node)
{
    return node && node->isOfType(JtkPart::classTypeID);
}

// 1 when one of the node's child assemblies has a child assembly of its own.
bool has_nested_assembly(JtkHierarchy* node)
{
    // Looks exactly two levels down. For A > B > C, all assemblies, A has nesting and B does not,
    // since C has no child assembly.
    for (int i = 0; i < node->numChildren(); ++i) {
        JtkHierarchy* child = node->getChild(i);
        if (!is_assembly(child)) continue;
        for (int k = 0; k < child->numChildren(); ++k) {
            if (is_assembly(child->getChild(k))) return true;
        }
    }
    return false;
}

void attach_property(JtkHierarchy* node, const char* key, const std::string& value)
{
    JtkProperty* property = JtkEntityFactory::createProperty(JtkString(key), JtkString(value), 0, debug_on ? 1 : 0);
    if (property) node->addAttrib(property);
}

// Flags the parts and assemblies at every depth below the node, but not the node itself. Children
// of other types are neither flagged nor entered.
void mark_nodes_below(JtkHierarchy* node)
{
    for (int i = 0; i < node->numChildren(); ++i) {
        JtkHierarchy* child = node->getChild(i);
        if (is_part(child)) {
            child->setHierarchyFlag(1);
            print_debug_msg("%s [%s]\n", "sub-node-part", name_of(child).c_str());
        } else if (is_assembly(child)) {
            child->setHierarchyFlag(1);
            print_debug_msg("%s [%s]\n", "sub-node-assy", name_of(child).c_str());
            mark_nodes_below(child);
        }
    }
}

}  // namespace

// After release, the next call builds a fresh manager that reads the options and the list anew.
RefSetManager* RefSetManager::instance()
{
    if (!ref_set_manager) ref_set_manager.reset(new RefSetManager());
    return ref_set_manager.get();
}

void RefSetManager::release()
{
    ref_set_manager.reset();
}

// With ref_set_attr set, the toolkit manager stays null, and getReferenceSet then creates no sets;
// the result is carried by node properties instead.
RefSetManager::RefSetManager() : toolkit_manager(nullptr), list_loaded(0)
{
    if (!ref_set_attr) {
        toolkit_manager = JtkEntityFactory::getReferenceSetManager();
    } else {
        print_info_msg("RefSet Manager - created\n");
    }
}

void RefSetManager::load_list()
{
    // Lines already present mean the list is loaded. A missing or empty file leaves the count at
    // 0, so the next query tries again.
    if (list_lines.count() > 0 || !ref_set_list || get_file_size(ref_set_list) <= 0) return;
    FILE* file = std::fopen(ref_set_list, "r");
    if (!file) return;
    char piece[LIST_LINE_SIZE];
    // A line longer than 1023 characters arrives in several pieces, and each piece becomes an
    // entry of its own.
    while (std::fgets(piece, sizeof piece, file)) {
        // The length includes the line end, so a name of 511 characters plus its newline is
        // already reported. The message is only a notice; the piece is still stored.
        if (std::strlen(piece) >= LONG_LINE) print_info_msg("Refset List file line too long !\n");
        // Line ends, carriage returns and tabs are not part of a name; blanks are.
        std::string line;
        for (const char* p = piece; *p; ++p) {
            // The cast keeps bytes from 0x80 up, which would be negative and fall below the blank
            // where char is signed.
            if (static_cast<unsigned char>(*p) >= ' ') line += *p;
        }
        list_lines.append(line.c_str());
    }
    std::fclose(file);
}

// Tests the file's names alone; unlike checkFilterListForName it ignores expansion.
int RefSetManager::isListed(const char* name)
{
    if (list_lines.count() == 0) load_list();
    return name && list_lines.index(name) >= 0 ? 1 : 0;
}

// The effective filter. An expanded name no longer matches although it is in the file, and the
// names collected below it match in its place. The list is not loaded here, so callers that need
// it load it first.
int RefSetManager::checkFilterListForName(const char* name)
{
    int found = 0;
    if (name && expanded_nodes.index(name) < 0) {
        found = list_lines.index(name) >= 0;
        if (!found && sub_node_names.count() > 0 && sub_node_names.index(name) >= 0) {
            print_debug_msg("checkFilterListForName Sub-Node-Name [%s] matched\n", name);
            found = 1;
        }
    }
    print_debug_msg("checkFilterListForName [%s] %s\n", name ? name : "NULL", found ? "found" : "not found");
    return found;
}

int RefSetManager::isNodeListed(JtkHierarchy* node)
{
    if (list_lines.count() == 0) load_list();
    if (!node || node->getName().isEmpty()) return 0;
    return checkFilterListForName(name_of(node).c_str());
}

// Descends until an assembly has no nested assemblies and records that one. For A > B > C > D it
// records C, not D, because D's parts are covered by the list made for C.
void RefSetManager::collect_sub_nodes(JtkHierarchy* node, int depth)
{
    print_debug_msg("Expand Node %s\n", name_of(node).c_str());
    if (!node) return;
    // Depth 0 is the listed assembly being replaced, so it is never recorded itself.
    if (depth > 0 && !has_nested_assembly(node)) {
        print_info_msg("RefSet ExpandedFilter Sub-Node-Name %s\n", name_of(node).c_str());
        sub_node_names.append(name_of(node).c_str());
        return;
    }
    for (int i = 0; i < node->numChildren(); ++i) {
        JtkHierarchy* child = node->getChild(i);
        if (is_assembly(child)) collect_sub_nodes(child, depth + 1);
    }
}

void RefSetManager::expanded_filter(JtkHierarchy* node)
{
    std::string name = name_of(node);
    if (!checkFilterListForName(name.c_str()) || !has_nested_assembly(node)) return;
    print_info_msg("RefSet ExpandedFilter - Expand-Node %s\n", name.c_str());
    // Must precede any later filter test: from here on the name no longer matches, which also
    // prevents a second expansion of the same name.
    expanded_nodes.append(name.c_str());
    collect_sub_nodes(node, 0);
}

// Works from the given node downwards and stops at each match, since the properties put there
// already cover everything below it. Only assemblies are visited.
void RefSetManager::addReferenceSetAttributes(JtkHierarchy* node)
{
    if (!node) return;
    if (list_lines.count() == 0) load_list();
    // Runs before the filter test because it may take this very node out of the filter; the walk
    // then continues to its children, where the collected names match.
    expanded_filter(node);
    print_debug_msg("%s [%s]\n", "ref-set-attrs-added-to", name_of(node).c_str());
    if (is_assembly(node) && checkFilterListForName(name_of(node).c_str())) {
        print_debug_msg("%s [%s]\n", "ref-set-attrs-added-to", name_of(node).c_str());
        // The parts go into the hide list, REFSET002, and the show list REFSET001 is attached
        // empty, so a matching assembly carries both keys.
        CreateReferenceSetHideShow(node, 0);
        CreateReferenceSetHideShowEmpty(node, 1);
        return;
    }
    for (int i = 0; i < node->numChildren(); ++i) {
        JtkHierarchy* child = node->getChild(i);
        if (is_assembly(child)) addReferenceSetAttributes(child);
    }
}

JtkReferenceSet* RefSetManager::getReferenceSet(const char* set_name, JtkHierarchy* node)
{
    if (!set_name || !node) return nullptr;
    std::string key = set_name;
    // The key joins the set name with the names from the node up to the root, such as "S-P-A-TOP".
    // The path separates equally named nodes under different parents.
    for (JtkHierarchy* link = node; link; link = link->getParent()) key += std::string("-") + name_of(link);
    int position = cache_keys.index(key.c_str());
    if (position >= 0) {
        JtkReferenceSet* cached = static_cast<JtkReferenceSet*>(cached_sets.getItem(position));
        print_info_msg("RefSet cached  %s (%s) [%p]\n", set_name, key.c_str(), static_cast<void*>(cached));
        return cached;
    }
    if (!toolkit_manager) return nullptr;
    JtkReferenceSet* set = toolkit_manager->createReferenceSet(node, JtkString(set_name));
    if (set) {
        print_info_msg("RefSet store  %s (%s) [%p]\n", set_name, key.c_str(), static_cast<void*>(set));
        // Keys and sets are two parallel lists matched by position, so a set is added only when
        // its key was stored.
        if (cache_keys.append(key.c_str())) cached_sets.add(set);
    }
    return set;
}

void RefSetManager::addPartToReferenceSet(JtkReferenceSet* set, JtkHierarchy* part)
{
    if (!set) {
        if (part) print_info_msg("RefSet RefSet Ptr NULL (Part %s)\n", name_of(part).c_str());
        else print_info_msg("RefSet RefSet Ptr NULL (NULL Part)\n");
        return;
    }
    if (!part) {
        print_info_msg("RefSet Part Ptr NULL\n");
        return;
    }
    // The part is flagged before it is added, so the flag is set whatever the toolkit answers.
    part->setHierarchyFlag(1);
    std::string set_name = set->getName().str();
    int before = set->numMembers();
    int answer = set->addMember(part);
    int after = set->numMembers();
    // The member count decides about failure, not the returned value: an unchanged count is
    // reported as failed even if the answer is 1.
    if (after == before) {
        print_info_msg("RefSet Name %s - add-part name %s *** FAILED ! (count %d) ***\n", set_name.c_str(),
                       name_of(part).c_str(), after);
    } else if (answer == 1) {
        print_info_msg("RefSet Name %s - add-part name %s SUCCESSFUL  (count %d)\n", set_name.c_str(), name_of(part).c_str(),
                       after);
    } else {
        print_info_msg("RefSet Name %s - add-part name %s count %d -> %d\n", set_name.c_str(), name_of(part).c_str(), before,
                       after);
    }
}

// Appends to the text already in the list, so the caller's prefix stays in front. Nested
// assemblies are flattened: parts p and q at different depths give "p,q,". Unnamed parts are
// skipped.
void listAllPartsBuffer(JtkHierarchy* node, std::string* list)
{
    if (!node || !list) return;
    for (int i = 0; i < node->numChildren(); ++i) {
        JtkHierarchy* child = node->getChild(i);
        if (!child) {
            print_info_msg("RefSet Manager::listAllPartsBuffer - NULL part\n");
        } else if (is_part(child)) {
            if (!child->getName().isEmpty()) *list += child->getName().str() + ",";
        } else if (is_assembly(child)) {
            listAllPartsBuffer(child, list);
        }
    }
}

// Attaches the names of all parts below the node as one property, then flags those nodes.
// "TDD=p12," has 8 characters and becomes "TDD=p12"; with no parts the bare prefix stays whole, as
// it is shorter than the limit.
void CreateReferenceSetHideShow(JtkHierarchy* node, int show)
{
    if (!node) return;
    print_debug_msg("%s [%s]\n", "Hide-show-node", name_of(node).c_str());
    std::string text = show ? "VIEW=" : "TDD=";
    print_debug_msg("%s [%s]\n", "List-parts-below", name_of(node).c_str());
    listAllPartsBuffer(node, &text);
    // Only a text longer than 7 characters loses its final comma: readers of the short lists
    // ("TDD=p1,", "VIEW=p,") expect the comma kept.
    if (text.size() > 7) text.pop_back();
    print_debug_msg("RefSetManager::CreateReferenceSetHideShow %s[%s]\n", show ? "SHOW:" : "HIDE:", text.c_str());
    attach_property(node, show ? "REFSET001" : "REFSET002", text);
    mark_nodes_below(node);
}

// Writes just the prefix under the same key that the filled list would use, so for one node it is
// meant for the opposite value of show.
void CreateReferenceSetHideShowEmpty(JtkHierarchy* node, int show)
{
    if (!node) return;
    std::string text = show ? "VIEW=" : "TDD=";
    print_debug_msg("RefSetManager::CreateReferenceSetHideShowEmpty %s[%s]\n", show ? "SHOW:" : "HIDE:", text.c_str());
    attach_property(node, show ? "REFSET001" : "REFSET002", text);
}
