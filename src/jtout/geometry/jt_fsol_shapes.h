// Facetted solids as JT shapes in every B-rep mode: an fsol (type 28) as polygon sets (plain
// layout) or tristrip sets (CGR and textured layouts) in chunks of at most `max_shape_size`
// facets, with facet or solid colours, a material and texture images; an fsol2 (type 47) as one
// tristrip set with one tessellation group per face.
#pragma once

#include "model/gco_block.h"

class JtkMaterial;
class JtkPart;
class JtkPolygonSet;

// Facets per shape when `max_shape_size` is not set.
const int DEFAULT_MAX_SHAPE_SIZE = 500000;

// Entry writers: the solid's colour (its COLOUR value, -1 without one) and material, then its
// shapes added to the part at level of detail 0. *status 0. In a tessellated-output run
// (`tess_output`) a B-rep solid arrives at WR_Fsol_to_JT under the facetted solid's type and is
// written through write_brep_as_facets.
void WR_Fsol_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part);
void WR_Fsol2_to_JT(gco_data* entries, int gco_id, int* status, JtkPart* part);

// The shapes of an fsol and of an fsol2 (solid colour value -1 for none; material may be null).
void write_fsol_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material);
void write_fsol2_shapes(gco_data* entries, int gco_id, int solid_colour, JtkPart* part, JtkMaterial* material);

// A B-rep solid (its record a B-rep record) facetted face by face through the facet generator
// into one polygon set of triangles with vertex normals and per-facet colours: the face's own
// COLOUR, else the solid's (white without one). The entry's type goes back to 26 or 27. A face
// that cannot be facetted is reported and ends the solid (the faces before it are kept). Null
// when the entry holds no B-rep record.
JtkPolygonSet* write_brep_as_facets(gco_data* entries, int gco_id, int solid_colour);
