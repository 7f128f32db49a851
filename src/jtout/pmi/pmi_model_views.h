// Model views and view sets: the 3-D views of the model are recorded as captures while the
// parts are written (their cameras computed from the view records), and once per run turned
// into JT model views filed in three view sets, with the PMI and geometry they show and their
// sections.
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

class JtkHierarchy;
class JtkPMIModelView;
class JtkPMIEntity;
struct capture_list;

// Records the camera of a live view_3d entity as a capture. Its index, -1 when the entry is not
// a live view_3d or the capture cannot be recorded.
int put_view_3d_model_view(JtkHierarchy* node, gco_data* entries, int gco_id);
// Turns the recorded captures into model views in the node. pmi_id_counter after the work, -1
// when there is no capture list or it is done already.
int put_captures_as_model_views(JtkHierarchy* node, gco_data* entries);

// The run's capture list (null before the first view); release frees it (end of run, tests).
const capture_list* get_pmi_capture_list();
void release_pmi_capture_list();

// Snaps a unit vector to a coordinate axis within view_axis_tol (nothing when it is not positive).
void snap_axis_to_coordinate_axis(double* v);
// The last attribute with key 444445, type 'd', that name and exactly 3 values: its values into
// out; the number of such attributes.
int get_named_double_attribute(const attributes* list, const char* name, double* out);
// The gco ids of the view's view_visible_pmi attributes.
std::vector<int> get_view_visible_pmi(gco_data* entries, int gco_id);
// The box (minimum then maximum) of the listed live dimension2 entities: 0, -1 when empty.
int get_pmi_box(gco_data* entries, const std::vector<int>& ids, double* box);
// Names made unique by "_<n>" suffixes, a counter rising at every duplicate.
std::vector<std::string> make_unique_view_names(const std::vector<std::string>& names);
// Moves the eye towards the target by the CAPTURE_ZOOM factor (with enable_capture_zoom).
void apply_capture_zoom(JtkPMIModelView* view, const attributes* list);
// A design group (type 151) with the next PMI id; returns that id.
int create_design_group(JtkHierarchy* node, const char* name, JtkPMIEntity** group);
// The PMI entities the view lists as its members. 0, -1 when the view lists none.
int put_view_pmi_members(JtkHierarchy* node, JtkPMIModelView* view, gco_data* entries, const attributes* list);
// A section of the model view with the next PMI id. 0.
int put_model_view_section(JtkHierarchy* node, int view_id, const char* name, const double* origin,
                           const double* normal);
