// Associations of a written PMI entity to the faces, edges and vertices it annotates (from the
// association-string attribute or the dimension2's datum list), and to a sub-assembly instance.
#pragma once

#include "model/gco_block.h"

#include <vector>

class JtkHierarchy;
class JtkPMIAnnotationBase;
class JtkReference;
class JtkPMIModelView;
class JtkPMIEntity;
class Generic_Int_List;

// What the PMI writer asks of the JT structure writer, which sits above it; the structure
// writer installs these at start-up. A service left null gives nothing.
struct pmi_structure_services {
    // Follows the ditto he_ids down from the start node, one link per node. 1 or 0.
    int (*build_pmi_reference_path)(gco_data* entries, int count, const int* ditto_he_ids, JtkHierarchy* start,
                                    JtkReference* reference);
    // One link per node of the path from the root to the node with that id. 1 when found.
    int (*set_reference_to_part)(int node_id, JtkReference* reference);
    // The path text of the node with that id (malloc'ed). 1, or 0 and null.
    int (*get_jt_node_path_string)(int node_id, char** text);
    // The unique he_id table: null while no table exists. Kind 25 faces, 24 edges; true with
    // the replacement he_ids when the former he_id is found.
    bool (*find_unique_he_ids)(int kind, int he_id, std::vector<int>* replacements);

    // Model views. The node with that id (the last of its path from the root), or null.
    JtkHierarchy* (*find_node)(int node_id);
    // The path text from one node down to another (malloc'ed, null when none). -1 when either
    // node is missing, else 1.
    int (*get_part_path_string)(int upper_id, int lower_id, char** text);
    // The entity path text of a node (malloc'ed).
    void (*get_jt_entity_path)(JtkHierarchy* node, char** text);
    // The node with that id at or below a sub-assembly node, or null.
    JtkHierarchy* (*find_node_in_sub_assembly)(JtkHierarchy* sub_assembly, int id);
    // The reference path through the dittos of a list, from the start node. 1 or 0.
    int (*build_pmi_reference_path_from_list)(gco_data* entries, Generic_Int_List* ditto_he_ids, JtkHierarchy* start,
                                              JtkReference* reference);
    // The model-view properties from the view's attributes.
    void (*put_model_view_properties)(gco_data* entries, int view_gco_id, JtkPMIModelView* view);
    // The model extents box and the view extents box (six doubles each: minimum, maximum).
    void (*get_extents)(double* model_box, double* view_box);
    // The block's entity count recorded before the parts were written.
    int (*recorded_entity_count)();

    // Attribute properties. The value text of attribute `position` (buffer of at least
    // attribute_text_length + 10 bytes), the CAD property map, the excluded-property list.
    int (*attribute_text_length)(gco_data* entries, int gco_id, int position);
    void (*format_attribute_value)(gco_data* entries, int gco_id, int position, char* buffer);
    int (*map_cad_property)(const char* name, const char** target, int* mode, const char** default_value,
                            const char** value_type, const char** units);
    bool (*is_excluded_property)(const char* name);
    // The associated-geometry properties of a PMI entity (null: none are written).
    void (*put_pmi_associated_geometry)(gco_data* entries, int gco_id, JtkPMIEntity* entity, int count);
};

void set_pmi_structure_services(const pmi_structure_services* services);
const pmi_structure_services& pmi_structure();

// Position of the node's PMI entity with that id, -1 when none.
int find_pmi_entity_index(JtkHierarchy* node, int pmi_id);
// 0 not found; 1 found (with the replacements); -1 found as a wire (the edge's curve id).
int find_he_id_replacements(gco_block* block, int kind, int he_id, std::vector<int>* list);
int associate_pmi_to_geometry(int cad_type, JtkPMIAnnotationBase* annotation, gco_block* block,
                              const std::vector<int>& path_ids, JtkHierarchy* node, int target_type, int target_id,
                              int leader);
int put_pmi_instance_association(JtkHierarchy* node, gco_block* block, int gco_id, int cad_type, const char* text);
// Links the PMI entity with id pmi_id_counter to its geometry. -1 when there is nothing to do.
int put_pmi_associations(JtkHierarchy* node, gco_block* block, int gco_id);
