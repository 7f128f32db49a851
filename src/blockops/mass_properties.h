// Mass values of assembly-level entities: the MPROPS attribute of a detail, ditto or design,
// and the volume-weighted combination of the closed solids of a detail or of the model.
// Mass values are five doubles: volume, surface area, centre of gravity x, y, z.
#pragma once

#include "model/gco_block.h"

// The first five values of the entity's first MPROPS attribute (detail, ditto or design
// only). 0; -1 for another type, no attribute, values not "d", fewer than five or more than
// twenty values (values not written then).
int get_mass_properties_attr(gco_data* items, int gco_id, double* values);

// Sums the MPROPS values of the closed B-rep solids among a detail's members, or for the
// design of the standalone closed solids of the block up to the first standalone ditto:
// volumes and areas added, the centre the volume-weighted mean. 0 with the five values
// written; -1 with nothing written when no solid could be read or for another type.
int sum_detail_mass_properties(gco_block* block, int gco_id, double* values);
