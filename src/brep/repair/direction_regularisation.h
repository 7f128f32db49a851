// Removal of last-digit differences between the directions of a solid's surfaces before the
// surface constraint solver makes its faces meet: plane normals, axis directions and
// extrusion vectors that are meant to be parallel, opposite, perpendicular or along a
// coordinate axis are made exactly so, parallel planes of one cluster share one offset, and
// the axis and generator of a surface of revolution and the conic generator of a tabulated
// cylinder are squared with each other.
#pragma once

struct gco_block;
struct surface_definition;

// Clusters all directions of the count definitions (plane normals, then axis directions, then
// direction entries, record by record) by |c . w -+ 1| < 10 t^2, averages or snaps each
// cluster to one direction, makes representatives within t of perpendicular exactly so and
// unifies the offsets of parallel planes of one cluster that lie within t of each other
// (rounded to a multiple of .01 when they meet one within e). 0; count 0 does nothing.
int regularise_surface_definitions(surface_definition* defs, int count, double t, double e);

// Squares the axis (coordinates below s = t / 10 zeroed, end coordinates within s equalised)
// and the generator of surface of revolution surf_id with each other: a conic whose plane
// holds the axis gets a frame that holds it exactly; a string or pcurve generator lying in a
// plane through the axis is put exactly into it. 0, or -1 when the in-plane direction of a
// line or pcurve generator cannot be formed (generator unchanged).
int regularise_srevolution(gco_block* block, int surf_id, double T, double t);

// Gives the conic generator of tabulated cylinder surf_id the directrix as its exact normal
// when its tilt moves its rim by less than T. 0.
int regularise_tcylinder(gco_block* block, int surf_id, double T, double t);
