// Edge merge of the face sewing: two free edges found to be one edge seen from the two faces
// beside a gap become one shared edge, keeping the first edge's curve, taking the second's when
// it is simpler, or rebuilding it between the two faces' surfaces. Also a deep copy of any edge
// curve record.
#pragma once

#include "model/gco_block.h"

// Merges edge pair[1] (B, which goes) into pair[0] (A, which stays); dirs are their directions
// (dirs[0] * dirs[1] -1 when B runs against A), offset the largest distance of A's samples from
// B's curve, tol the sewing tolerance. A takes B's place in B's face; A's curve is kept or
// replaced (offset below .1 tol: the simpler curve of the two; else rebuilt between the two
// surfaces); B and its curve are freed (he_id -999); the end vertices drop B and are refitted.
// 0; 1008 with nothing changed when B is not in its face's loops or an end vertex of an open A
// does not list B.
int merge_sew_edges(gco_data* entries, const int* pair, const int* dirs, double offset, double tol);

// Replaces A's curve record by a copy of B's when B's is simpler (string before conic before
// pcurve; among pcurves the lower degree, then fewer points), reversed when B runs against A.
void copy_simpler_edge_curve(gco_data* entries, const int* pair, const int* dirs);

// A new curve record for A running between the surfaces of A's two faces (the exact plane
// section of a cone or cylinder for two conics, the two-point string with ends moved onto both
// surfaces, or a cubic pcurve fitted onto the intersection), or a copy of A's curve when that
// cannot be had. *out and *out_type receive it (owned by the caller). Always 0.
int merge_edge_curves(gco_data* entries, const int* pair, double tol, void** out, int* out_type);

// Deep copy of a conic (2), string (3), pcurve (6) or composite curve (44) record; null, after
// the library error 1 for "copy_curve", for a null record or another type.
void* copy_curve(void** address, int type);
