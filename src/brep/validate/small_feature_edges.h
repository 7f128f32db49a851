// Short edges and the small faces they bound: the length test, the checked deletion of a short
// edge with the surfaces around it made exactly degenerate, the retrim of an edge curve to its
// vertices, and the removal of a face made of one or two short edges.
#pragma once

#include "brep/validate/short_edges.h"
#include "brep/validate/psurface_rows.h"

struct gco_block;
struct psurface;

// Removes a short edge (or the small face it bounds) and refits the remaining vertex. 0 when
// removed; -1 when the edge does not qualify or a step fails; -2 when it bounds a two-edge face
// whose other edge is short at tol while this one is not; else the result of remove_small_face.
int delete_short_edge_checked(gco_block* block, int edge_id, double tol);

// Sets the edge curve's extents to the parameters of its two vertices (a closed curve is
// unwrapped, a closed pcurve reseated when needed). 0, or -1.
int retrim_edge_curve_to_vertices(gco_block* block, int edge_id);

// Removes a face of one domain made of at most two short (or degenerate) edges, closing the
// neighbouring faces over it. 0 when removed; -1 when it does not qualify or a step fails. The
// face's surface goes only when no other live face uses it.
int remove_small_face(gco_block* block, int face_id, double tol);
