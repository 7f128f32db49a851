// Small routines on faces, edges, vertices and uv curves: finding an edge in a face's loops,
// the affine rescaling of a face's uv curves, the check of one
// vertex of an edge use, and adding an edge to a vertex's edge list.
#pragma once

struct gco_block;
struct gco_data;
struct face;

// The entity type of entry `id`, or -1 when id is negative or the entry has no header.
int entity_type(const gco_data* entries, int id);

// The first use of the edge in loop order: 0 with its loop, position in the loop and global
// index; -1 when not found (loop -1).
int find_edge_in_face_loops(const face* f, int edge_id, int* loop, int* position, int* index);

// Maps every uv curve of the face affinely from old_box to new_box in direction 1 (u), 2 (v)
// or 3 (both); other directions change nothing. 0, or -1 (nothing changed) when an old range
// in a mapped direction is below 1e-6.
int rescale_face_pcurves_uv(face* f, int direction, const double* old_box, const double* new_box);

// Checks one vertex of the edge use at index `use` of face face_id (codes in order of
// testing): 1 not a vertex; 2 the vertex's edge list lacks the edge; 3 the vertex belongs to
// another solid; 4 the edge curve's end at the vertex lies farther than tol; 5 the surface
// point of the use's uv curve end lies farther than tol while the vertex lies on the surface;
// 6 as 5 with the vertex off the surface too. 0 when all pass. *distance for codes 4 to 6.
int check_edge_vertex(gco_data* entries, int vertex_id, int edge_id, int face_id, int solid_id, double tol, int use,
                      double* distance);

// Appends the edge to the vertex's edge list. 0, or -1 when the entry is no vertex or the list
// cannot be enlarged (the vertex unchanged).
int add_edge_to_vertex(gco_data* entries, int vertex_id, int edge_id);

// Whether every id the solid reaches lies in the first `count` entries: its faces, their
// surfaces, the uses of their loops, the curves, faces and vertices of their edges and the edge
// lists of those vertices. Outside data may name entries past the block's end.
bool solid_ids_in_block(gco_data* entries, int count, int solid_id);

// Whether a live face of the block other than face_id lies on the surface (a surface is deleted
// only when no other face refers to it).
bool surface_used_elsewhere(const gco_block* block, int surface_id, int face_id);
