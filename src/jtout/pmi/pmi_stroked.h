// Stroked PMI: one dimension2 becomes one or more JT PMI entities carrying its visual data (type
// by kind, name, frame, text height, colours and the graphics as polylines in the annotation's
// frame). Entities that would exceed the toolkit's per-entity size are split; the ids of all
// but the last of a split are kept in the split-PMI list.
#pragma once

#include "model/gco_block.h"

#include <vector>

class JtkPart;
class JtkPMIEntity;
class JtkPMIVisualEntity;
struct dimension2;
struct Gco_char_block2;
struct pcurve;

// Text height (model units) of an annotation whose first string gives none.
const double k_pmi_default_text_height = 1.75;

// The JT file version value the exporter was configured with (13 .. 28); sets the size limit.
extern int pmi_jt_file_version;

// The PMI type id for a dim_type (136 with a warning for the kinds without their own type).
int get_stroked_pmi_type(int dim_type);
// The frame attribute (first attribute key 444445 of value type 'd'): true when it holds 8.
bool get_stroked_frame_points(const attributes* list, double* values);
// The name attribute (key 1001) when not empty, else "<default>_<pmi_id_counter>".
const char* make_pmi_name(gco_data* entries, int gco_id, const char* default_text);
// origin + a x + b y + c z, and a x + b y + c z.
void frame_point(double a, double b, double c, const double* origin, const double* x, const double* y,
                 const double* z, double* out);
void frame_vector(double a, double b, double c, const double* x, const double* y, const double* z, double* out);
bool same_point_1e4(const double* a, const double* b);

// Points of the arc of graphic `index` (plane coordinates), about one per millimetre of arc.
void arc_to_polyline_points(std::vector<double>* xs, std::vector<double>* ys, const dimension2* record, int index);
// The control points of a degree-1 pcurve plus its origin.
void pcurve_to_polyline_points(std::vector<double>* xs, std::vector<double>* ys, std::vector<double>* zs,
                               const pcurve* curve);

// Writes the graphics from *first_graphic on into the entity; *first_graphic becomes 0 when all
// were written, else the graphic at which the next entity must start.
void put_stroked_pmi_graphics(gco_data* entries, int gco_id, JtkPMIVisualEntity* entity, const double* data_origin,
                              const double* frame_origin_2d, const double* x_axis, const double* y_axis,
                              const double* z_axis, int* first_graphic);

// The entity's gco attributes as PMI attribute properties (known attributes only with
// keep_qn_attrs, excluded names skipped, names mapped through the CAD property map).
void put_pmi_attribute_properties(JtkPMIEntity* entity, gco_block* block, int gco_id);

void set_pmi_visual_frame(gco_data* entries, int gco_id, JtkPMIVisualEntity* entity, const char* name,
                          const double* origin, const double* frame_x, const double* frame_y,
                          const Gco_char_block2* block);
void put_pmi_text_colour(const Gco_char_block2* block, JtkPMIEntity* entity);
void put_pmi_geometry_colour(const Gco_char_block2* block, JtkPMIEntity* entity);

// The stroked entities of the dimension2 `gco_id`; returns pmi_id_counter after the call.
int put_stroked_pmi(JtkPart* part, gco_block* block, int gco_id);

// The split-PMI list: (gco id, PMI id) of every entity that is not the last of its split.
int get_split_pmi_count();
void get_split_pmi(int index, int* gco_id, int* pmi_id);
void free_split_pmi_list();
