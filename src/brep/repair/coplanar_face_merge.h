// Reshaping a solid's topology before its faces go to the sewing: neighbouring plane faces in
// one plane merged into one face, and vertices where more than two edges meet split so that
// each face loop reaching them first gets a vertex of its own.
#pragma once

#include "model/gco_block.h"

// Merges every chain of neighbouring coplanar plane faces of the solid (a neighbour whose
// plane faces the other way is turned over first). 0, also when the entity is not a B-rep
// solid (left alone).
int merge_coplanar_plane_faces(gco_data* entries, int solid_id);

// Merges the edge's two faces (both on outer loops) into the first: the second face, the edge
// and the second face's place in its solid's face list go. 0 when merged, -1 when nothing was
// changed.
int merge_faces_across_edge(gco_data* entries, int edge_id);

// Splits the vertices of the solid where more than two edges meet: at such a vertex the two
// edges of the face loop reaching it first get a new vertex at the same point (with a copy of
// the old vertex's header and its he_id). 0, or -1 when the block cannot grow or a vertex
// cannot be made (the splits before stand).
int separate_face_vertices(gco_block* block, int solid_id);
