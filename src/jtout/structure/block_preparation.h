// Preparation of the gco block just before the JT export: the fix phase of B-rep solids, the
// conversion of facetted solids to B-rep, the grouping of root solids into generated part
// definitions and the switch of B-rep solids to facetted types for tessellated output.
#pragma once

#include "model/gco_block.h"

// The B-rep validation services the fix phase and the conversion use: by default the B-rep
// validation routines (the conversion of facetted solids has none yet); others may be
// registered in their place. A run without them omits both steps.
struct brep_validation_services {
    int (*validate_solid_faces_block)(gco_block* block, int solid_id);
    int (*make_face_curvelist)(gco_data* entries, int face_id);
    int (*make_face_curvelist_tol)(gco_data* entries, int face_id, double tolerance, int verbosity);
    int (*delete_solid_face)(gco_data* entries, int face_id);
    int (*extract_solid_faces)(gco_block* work, int solid_index);
    int (*convert_fsol_to_brep)(gco_data* fsol_entry, gco_data** entries_out, int* count_out);
};
// Registers the services (copied; null clears them).
void set_brep_validation_services(const brep_validation_services* services);
// Registers the B-rep validation routines again.
void use_default_brep_validation_services();

// 1 when the phase is omitted, else 0; adds one to *failures per solid dropped or not rebuilt.
// A solid that fails validation is replaced by its rebuilt faces; it is dropped only once the
// replacement is in the block.
int fixup_block_solids(gco_block* block, int* failures);
// Newly allocated name of the detail that lists the solid, or null.
char* solid_detail_name(gco_block* block, int solid_id);
// 0 when the detail's items hold the id, else -1.
int detail_lists_entity(gco_block* block, int detail_id, int gco_id);
// Converts every live facetted solid after `start_after` (-1: from the start) below `limit`;
// a facetted solid is removed only when its B-rep replacement was appended.
void convert_block_fsols(gco_block* block, int limit, int start_after);
// The first live detail whose items hold the id, or -1.
int detail_of_entity(gco_block* block, int gco_id);
// 1 with the entity's COLOUR as RGB (0..1), else 0.
int get_entity_rgb(gco_block* block, int gco_id, double* rgb);
// Adds a COLOUR attribute (system 100, packed 0xRRGGBB) of an RGB triple (0..1, or 0..255 when
// any component is above 1).
void add_rgb_colour(gco_block* block, int gco_id, const double* rgb);
// (The option `split_master_geom` names the setting, so the routine carries a longer name.)
// Gathers the standalone solids, at most `per_group` at a time, into generated details named
// "<root>_geom<n>", each placed once by an unscaled generated ditto. 1, or 0 on failure.
int split_master_geom_into_parts(gco_block* block, const char* root_name, int per_group);
// Direction 0 marks live B-rep solids as facetted solids (type 28); 1 turns them back.
int toggle_breps_as_fsols(gco_block* block, int direction);
