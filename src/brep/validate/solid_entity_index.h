// The largest entity index a B-rep solid refers to, for arrays indexed by gco id.
#pragma once

struct gco_data;

// The largest gco id among the solid, its faces, their surfaces, the edges and vertices of
// their loops, and the edges' curves and vertices; -1 when the entry is not a B-rep solid.
int get_solid_max_entity_index(gco_data* entries, int solid_id);
