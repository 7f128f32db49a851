// Builders of the rotational primitive solids: sphere, torus, cone and cylinder. Each
// takes a copy of the psol entry and hands back a new entity array (slot 0 the closed
// solid) and its slot count; 0, or -1 with a message and no array. Radii must be above
// zero, a hollow cylinder's inner radius below its outer one.
#pragma once

#include "model/gco_block.h"

int create_psphere_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
int create_ptorus_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
int create_pcone_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
int create_pcylinder_brep(gco_data psol_entry, gco_data** out_items, int* out_count);

int create_truncated_cone_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
int create_apex_cone_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
int create_hollow_cylinder_brep(gco_data psol_entry, gco_data** out_items, int* out_count);
