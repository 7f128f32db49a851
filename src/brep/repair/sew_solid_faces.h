// Face sewing: the faces of one or more B-rep solids whose boundary edges are not shared are
// stitched into new bodies, one per connected set of faces: short edges, thin and sliver faces
// go first; the free edges' end vertices are matched, edges split at T-junctions, coincident
// free edges merged, non-manifold vertices separated and continuing edges joined; the faces are
// then regrouped with consistent directions, a body being a closed solid when no free edge is
// left in it. Traces only while QN_DEBUG_SEW_SOLID is set.
#pragma once

#include "model/gco_block.h"

struct face;

// Sews the bodies ids[0 .. *count - 1] (types 26 and 27) at tolerance tol (model units). 0 with
// ids overwritten by the new bodies and *count their number (0 when the clean-up left no body);
// the input brep records are deleted, their faces, edges, vertices, surfaces and curves reused;
// the block may grow. Otherwise: 1001 a bad id; 1002 no body or fewer than two faces; 1003 an
// allocation failed; 1008 an edge missing from its neighbour face's loops; 1009 more face sets
// than input bodies; 1004 to 1007 from the sewing steps. After a failure past the vertex
// matching the block is left partly sewn: the caller discards it.
int sew_solid_faces(gco_block* block, int* ids, int* count, double tol);

// Prints the face's topology (no uv curves) through the INFO printer.
void print_gco_face_topology(const face* f);
