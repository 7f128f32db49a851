// Services of the entity listing and its block options: the per-detail entity counters and
// the split of the edges of a solid's spheres and conic-generated surfaces of revolution at
// their degenerate points (the preparation of the model analysis).
#pragma once

#include "model/gco_block.h"

#include <cstdint>

// One node of the list of counted dittos (newest first); each node is malloc'ed, the caller
// frees the list (free_entity_type_counters).
struct counted_ditto {
    int32_t gco_id;
    counted_ditto* next;
};

// What count_entity_by_type counts, all zero at the start.
struct entity_type_counters {
    int32_t points, single_lines, strings, arcs, conics, curves;
    int32_t psurfaces, rsurfaces, planes;
    int32_t closed_breps, open_breps, fsols, psols, csols;
    int32_t faces, edges, vertices, espaces;
    int32_t srevolutions, tcylinders, cones, cylinders, spheres, tori;
    int32_t texts, dimensions, other_dimension2s, drawings, views, xhatches;
    int32_t dittos;
    counted_ditto* ditto_list;
};

// Counts the entry by its type into the counters: a string of one section of two points is a
// single line; a conic is an arc (form "a") or another conic and a curve; a pcurve a curve; a
// text a text; a dimension2 a text (dim_type 9, 10), a dimension (0 .. 8, 16) or another
// dimension2 kind, and in every case also a cross-hatch; a ditto is counted and listed. Other
// types are not counted.
void count_entity_by_type(gco_data* items, int gco_id, entity_type_counters* counters);

// Frees the ditto list and clears it.
void free_entity_type_counters(entity_type_counters* counters);

// Splits the edges of every live face of the solid whose surface is a sphere or a surface of
// revolution with a conic generator at the surface's degenerate points (the block grows first
// to hold every split the face can take). Returns the number of splits, or -1 when the entry
// is dead or not a B-rep solid or the block cannot grow.
int split_solid_edges_at_degenerate_points(gco_block* block, int solid_id);
