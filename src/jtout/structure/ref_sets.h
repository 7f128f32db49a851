// Reference sets: the user names JT nodes in a reference-set list file (one name a line);
// the listed assemblies get a hide list of every part below them and an empty show list,
// either as the properties "REFSET002" ("TDD=...") and "REFSET001" ("VIEW=") or, with
// toolkit reference sets, as named reference sets that the node writer fills.
#pragma once

#include "model/generic_containers.h"
#include "model/string_containers.h"

#include <string>

class JtkHierarchy;
class JtkReferenceSet;
class JtkReferenceSetManager;

class RefSetManager {
public:
    // The run's manager, made on the first call. With toolkit reference sets
    // (`ref_set_attr` off) it takes the toolkit's reference-set manager once.
    static RefSetManager* instance();
    // Drops the run's manager (test isolation; the program keeps it to the end).
    static void release();

    RefSetManager();
    RefSetManager(const RefSetManager&) = delete;
    RefSetManager& operator=(const RefSetManager&) = delete;

    // 1 when a line of the list file equals the gco name (no expansion).
    int isListed(const char* name);
    // The filter test of a JT node name: listed, or a sub-node of an expanded listed node,
    // and not itself expanded. 1 found, 0 not.
    int checkFilterListForName(const char* name);
    // checkFilterListForName of the node's name; 0 for a node without a name.
    int isNodeListed(JtkHierarchy* node);
    // Attribute pass from `node` down: listed assemblies (or, for a listed assembly with
    // assemblies two levels below, its lowest assemblies) get REFSET002 and REFSET001.
    void addReferenceSetAttributes(JtkHierarchy* node);
    // The toolkit reference set `set_name` of the node (made once per node path, cached).
    JtkReferenceSet* getReferenceSet(const char* set_name, JtkHierarchy* node);
    // Adds a part node to a toolkit reference set and reports the result.
    void addPartToReferenceSet(JtkReferenceSet* set, JtkHierarchy* part);

private:
    void load_list();
    void expanded_filter(JtkHierarchy* node);
    void collect_sub_nodes(JtkHierarchy* node, int depth);

    JtkReferenceSetManager* toolkit_manager;
    Generic_Str_List cache_keys;
    Generic_Ptr_List cached_sets;
    Generic_Str_List list_lines;          // list file lines, characters below the blank removed
    Generic_Str_List sub_node_names;
    Generic_Str_List expanded_nodes;
    int list_loaded;
};

// Attaches the REFSET property of the node: "REFSET001" = "VIEW=<parts>" (show) or
// "REFSET002" = "TDD=<parts>" (hide), the names of every part below joined by ",", and
// marks every node below with the hierarchy flag.
void CreateReferenceSetHideShow(JtkHierarchy* node, int show);
// The same property with the bare "VIEW=" or "TDD="; nothing is marked.
void CreateReferenceSetHideShowEmpty(JtkHierarchy* node, int show);
// Appends "<name>," for every named part below the node, depth first in child order.
void listAllPartsBuffer(JtkHierarchy* node, std::string* list);
