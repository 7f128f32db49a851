// JT nodes found by id, node path lists from the root or between two nodes, path texts in
// the NGID form and JT references with one link per node, for PMI associations, model views
// and selection sets.
#pragma once

#include "model/gco_block.h"

class JtkEntityList;
class JtkHierarchy;
class JtkReference;

// Searches (depth first, children in order, first match wins; instances are compared but
// not entered). 1 with the node when found, else 0.
int find_jt_node_by_id(JtkHierarchy* start, int id, JtkHierarchy** node);
int find_jt_node_in_children(JtkHierarchy* assembly, int id, JtkHierarchy** node);
// The path list from the JT root (excluded) to the node with that id. 1, or 0 and null.
int get_jt_node_path_list(int id, JtkEntityList** list);
// The NGID path text of that path (malloc'ed). 1, or 0 and null.
int get_jt_node_path_string(int id, char** text);
// One link per node of the path from the root to the node with that id. 1 when found.
int set_reference_to_part(int id, JtkReference* reference);
// -1 and null when either id is not found; else 1 with the NGID text of the nodes below the
// upper node down to the lower one (null when there is no such path).
int get_part_path_string(int upper_id, int lower_id, char** text);
void get_jt_entity_path(JtkHierarchy* node, char** text);
void get_path_from_root(JtkHierarchy* node, JtkEntityList** list);
void get_path_between_nodes(JtkHierarchy* upper, JtkHierarchy* lower, JtkEntityList** list);
void build_ngid_path_string(JtkEntityList* list, char** text);
int set_reference_links(JtkEntityList* list, JtkReference* reference);
// Follows the ditto he_ids down from the start node, one link per child found. 1 or 0: the
// result of the last step (0 for an empty list).
int build_pmi_reference_path(gco_data* entries, int count, const int* ditto_he_ids, JtkHierarchy* start,
                             JtkReference* reference);
class Generic_Int_List;
// The same for the ditto he_ids of a list.
int build_pmi_reference_path_from_list(gco_data* entries, Generic_Int_List* ditto_he_ids, JtkHierarchy* start,
                                       JtkReference* reference);
// The node with that id at or below the sub-assembly node, or null.
JtkHierarchy* find_node_in_sub_assembly(JtkHierarchy* sub_assembly, int id);
