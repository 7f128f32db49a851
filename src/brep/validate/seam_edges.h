// Seam edges of faces on closed surfaces: an edge that one face uses twice, in opposite senses,
// is taken out of its loop, either with its two neighbouring uses when they are adjacent or by
// cutting the loop in two at it.
#pragma once

#include "model/gco_block.h"

// Removes the two uses of an edge that one face uses twice at the given global positions of
// one loop (first before second): their uv curves are freed, the loop is two uses shorter,
// vertices used by this edge alone are deleted (unless the face holds one as a vertex loop),
// others lose it from their lists, and the edge
// is deleted. 0; -1 (nothing changed) when the edge does not have the face twice or the
// positions do not hold it.
int remove_face_double_edge(gco_data* entries, int edge_id, int domain, int first, int second);

// Takes a seam edge out of its loop: adjacent uses go with remove_face_double_edge; otherwise
// the loop is cut into the part around the seam and the part between its two uses, which
// becomes a new domain right after it; a part of degenerate uses only becomes vertex loops at
// the seam's vertex on its side; the edge's entry becomes an empty placeholder while its curve
// stays. 0, or -1 (nothing changed) when the edge is not used twice by one face in one loop.
int process_double_edge_vertices(gco_data* entries, int edge_id);

// Removes every seam edge of the face, again and again until none is left: a loop made of the
// seam edge alone goes, and the face with it when it was the face's only loop, unless the
// surface is whole without the seam (surface_is_whole_face): then the face stays with no loop
// and the seam edge is deleted. 0, or the result of the face deletion.
int split_closed_face_seams(gco_data* entries, int face_id);
