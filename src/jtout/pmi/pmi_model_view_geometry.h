// The geometry a model view shows: when its view hides some entity, every visible curve, edge,
// face and solid face goes into the view's design group and visible instances are associated
// with the view.
#pragma once

#include "model/gco_block.h"

#include <vector>

class JtkHierarchy;
class JtkPMIModelView;
class JtkPMIDesignGroup;

struct view_membership_context {
    JtkHierarchy* node = nullptr;   // the part node that receives the model views
};

// One visible entity: its gco id, the ditto it was reached through (0 at top level) and the
// chain of ditto entries from the top.
struct view_visible_entity {
    int gco_id;
    int ditto_id;
    std::vector<int> path;
};

void init_view_membership_context(view_membership_context* context, JtkHierarchy* node);
// The type name ("CONIC", "FACE", "DITTO", ...) and 1, or "INVALID" and 0 for a type a view
// cannot hold.
const char* get_entity_type_name(int type, int* flag);
// The face CAD ids of the entity's first attribute 30304.
std::vector<int> get_surface_face_ids(gco_data* entries, int gco_id);
// The visible entities of the view: 1 when everything is visible (nothing listed), 0 when
// something is hidden.
int collect_view_visible_entities(gco_data* entries, int view_gco_id, std::vector<view_visible_entity>* out);

int associateEdgeToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int edge_id, int view_id);
int associateFaceToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int face_id,
                             const char* path, int view_id);
int associateWireToModelView(const view_membership_context* context, JtkPMIDesignGroup* group, int wire_id, int view_id);

// Fills the design group and the instance associations of one model view. *status: 1 when the
// view hides nothing (nothing added), 0 when an instance was associated, -1 otherwise.
void put_model_view_geometry(const view_membership_context* context, int view_id, int group_id, int view_gco_id,
                             JtkPMIModelView* view, gco_data* entries, int* status);
