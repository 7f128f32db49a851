// Facetted solids as JT shapes in every B-rep mode: an fsol (type 28) as polygon sets (plain
// layout) or tristrip sets (CGR and textured layouts) in chunks of at most `max_shape_size`
// facets, with facet or solid colours, a material and texture images; an fsol2 (type 47) as one
// tristrip set with one tessellation group per face.
#pragma once

#include "model/gco_block.h"

class JtkMaterial;
class JtkPart;

// Facets per shape when `max_shape_size` is not set.
const int DEFAULT_MAX_SHAPE_SIZE = 500000;

// Entry writers: the solid's colour (its COLOUR value, -1 without one) and material, then its
// shapes added to the part at level of detail 0. *status 0.
void WR_Fsol_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part);
void WR_Fsol2_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part);

// The shapes of an fsol and of an fsol2 (solid colour value -1 for none; material may be null).
void write_fsol_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material);
void write_fsol2_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material);
