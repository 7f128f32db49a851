// Free curves and points in JT parts: curves (conics, strings, pcurves) as exact wires of a
// JtkBrep or as sampled line strip sets, with their line styles; points as one point set. The
// writers select live entities (he_id above 0): for the whole block (id -1) the standalone ones
// (state "n"); for the members of a group or detail those of state "g" when they are added to
// an existing part, any member when the writer makes the part itself.
#pragma once

#include "model/gco_block.h"

class JtkBrep;
class JtkLineStripSet;
class JtkPart;
class JtkPointSet;
class JtkWire;

// Line pattern, width class and width of an entity from its LINE_TYPE (key 11111) and
// LINE_WIDTH (key 11112) integer attributes (key and name must both match; the last one wins):
// defaults 0, 0 and 2.0.
void get_line_style_attributes(gco_data* entries, int gco_id, int* pattern, int* width_class, float* width);

// The line strip set of one curve (sampled at the facet generator's segment count), or *out
// null when none is made.
void create_curve_line_strip_set(gco_data* entries, int curve_id, JtkLineStripSet** out);
// The wire of one curve (an exact XYZ curve with its form code), or *out null when none is made
// (a conic of length .001 mm or less is skipped). Arc angles are normalised in the block; a
// pcurve entity is trimmed and reduced in place.
void create_curve_wire(gco_data* entries, int curve_id, JtkWire** out);

// Wires of the selected curves (the whole block for group_id -1; `count` entries) added to the
// brep; line strip sets added to the part at level of detail 0. *status 0.
void add_curves_as_wires(gco_data* entries, int group_id, int count, int* status, JtkBrep* brep);
void add_curves_as_line_strips(gco_data* entries, int group_id, int count, int* status, JtkPart* part);

// New parts (units set, standard properties given) holding the standalone curves of the block,
// the member curves of a group or detail, or its member points. *status 0; null when the part
// cannot be made.
JtkPart* create_part_for_wireframe(gco_data* entries, int count, const char* name, int* status);
JtkPart* create_part_for_curve(gco_data* entries, int group_id, const char* name, int* status);
JtkPart* create_part_for_points(gco_data* entries, int group_id, const char* name, int* status);

// Point sets (colour binding when any selected point has a COLOUR attribute): the standalone
// points of the block, or the member points of a group or detail.
JtkPointSet* create_point_set_of_block(gco_data* entries, int count, int* status);
JtkPointSet* create_point_set_of_entity(gco_data* entries, int group_id);
// One point as a primitive of one vertex (its gco_id three times under
// `create_point_as_ref_point`), black unless its COLOUR is accepted when the set is coloured.
void add_point_to_point_set(gco_data* entries, int point_id, JtkPointSet* set);
