// Records of boundary-represented solids: vertex (type 23), edge (24), face (25) and the
// solid (26 closed, 27 open), which refer to each other by gco_id within one block, and
// the two walks over the ids a solid reaches.
#pragma once

#include <cstdint>

#include "model/gco_block.h"

struct pcurve;

// Vertex, type 23.
struct vertex {
    int32_t type;       // 23
    double org[3];      // position
    int32_t solid;      // id of the solid the vertex belongs to
    int32_t ncurves;    // number of edges that meet at the vertex
    int32_t* edgelist;  // owned, ncurves edge ids
};

// Edge, type 24; owns no further memory (released with free_flat_record).
struct edge {
    int32_t type;       // 24
    int32_t curvid;     // id of the edge's curve entity
    int32_t nface;      // 0, 1 or 2
    int32_t faceid[2];  // -1 where there is no face
    int32_t vertid[2];  // start and end vertex
    int32_t work[4];    // working values of other subsystems; 0 on creation and copy
};

// Face, type 25. Edge uses run domain after domain in loop order: a positive value is an
// edge id, a negative one minus a vertex id (a single-vertex domain), 0 a degenerate use.
struct face {
    int32_t type;        // 25
    int32_t solid;       // id of the owning solid, -1 when none
    int32_t surfid;      // id of the face's surface entity
    int32_t ndom;        // number of domains, the outer boundary first
    int32_t* nedges;     // owned, ndom counts of edge uses
    int32_t* edgeptr;    // owned, the edge uses
    int32_t* direction;  // owned, 1 along the edge, -1 against it, per use
    pcurve** curvelist;  // owned, per use the 2-D curve in the surface's parameters, or null
    int32_t dirn;        // 1 with the surface normal, -1 reversed
};

// Solid, types 26 and 27.
struct brep {
    int32_t type;       // 26, also for an open solid (its header carries 27)
    int32_t complet;    // 0 closed; non-zero marks an open solid
    int32_t nshells;
    int32_t* nfaces;    // owned, faces per shell
    int32_t* faceid;    // owned, face ids shell after shell
};

// Create modes.
enum {
    FACE_ARRAYS = 2100,
    EDGE_IDS = 2200,
    VERTEX_EDGES = 2300,
    BREP_SHELLS = 2400
};

// create_vertex (mode, ...): 2300 takes a pointer to the three coordinates, solid,
// ncurves and a pointer to ncurves edge ids, all copied; 0 and -1 a vertex at the origin
// without edges. Another mode: error 2 and that empty vertex. Error 6 and null when out of
// memory, error 7 and null for a missing pointer.
vertex* create_vertex(int mode, ...);
// Copy of a vertex record (type 23); error 1 and null otherwise.
vertex* copy_vertex(vertex** address);
// Frees the edge list and the record and clears the pointer; a null pointer is left alone.
void free_vertex(vertex** address);

// create_edge (mode, ...): 2200 takes curvid, nface, a pointer to the face ids and a
// pointer to the two vertex ids; face ids beyond nface are -1, `work` is 0. 0 and -1 the
// record with curvid 0 and nface 0. Another mode: error 2 and that record. Error 6 and
// null when out of memory, error 7 and null for a missing pointer.
edge* create_edge(int mode, ...);
// Copy of an edge record (type 24) with `work` cleared; error 1 and null otherwise.
edge* copy_edge(edge** address);

// create_face (mode, ...): 2100 takes solid, surfid, ndom, the total number of edge uses
// and dirn, and allocates nedges (max(ndom, 1) entries, for the caller to fill) and
// edgeptr, direction and curvelist (max(total, 1) entries, set to 0, 1 and null). 0 and
// -1 the record without arrays and dirn 1. Another mode: error 2 and that record. Error
// 6 and null when out of memory.
face* create_face(int mode, ...);
// Deep copy, uv curves included; error 1 and null when there is no face.
face* copy_face(face** address);
// Frees every uv curve, the arrays and the record; a null pointer is left alone.
void free_face(face** address);

// create_bsolid (mode, ...): 2400 takes complet, nshells, a pointer to the nshells face
// counts and a pointer to the face ids they add up to; 0 and -1 the empty solid. Another
// mode: error 2 and the empty solid. Error 6 and null when out of memory, error 7 and
// null for a missing pointer.
brep* create_bsolid(int mode, ...);
// Frees the arrays and the record; a null pointer is left alone.
void free_brep(brep** address);

// Sets *low = v when v is below it, else *high = v when v is above it.
void update_index_range(int v, int32_t* low, int32_t* high);

// The range of ids that a solid reaches: its own id, its faces and their surfaces, the
// edges of the faces' loops with their curves and vertices, and single-vertex domains.
// A face entry without a data record is skipped. 0, or -1 when the low end is negative.
int get_brep_id_range(gco_data* items, int solid_id, int32_t* low, int32_t* high);

// Sets marks[id - base] to 1 for every id that the solid reaches (not its own id); the
// caller sizes `marks` from get_brep_id_range. Returns 0.
int mark_brep_entity_ids(gco_data* items, int solid_id, int base, int32_t* marks);
