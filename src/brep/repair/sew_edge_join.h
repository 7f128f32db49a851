// Edge joining of the face sewing: a vertex left with two edges that bound the same faces and
// run on smoothly through it is removed, its two edges joined into one (two pcurves of equal
// degree, or two straight two-point strings).
#pragma once

#include "model/gco_block.h"

// Joins the two edges at every list vertex with exactly two edges that bound the same faces and
// continue through it (tangent test |c - 1| <= .0025 with two faces, <= 4e-4 otherwise), unless a
// face loop has a degenerate entry next to them there. Failed joins only trace. Always 0.
int join_edges_at_two_edge_vertices(gco_block* block, int nvertices, const int* vertex_list, double tol);

// Joins pcurves curves[0] and curves[1] of vertex v's two edges: both cut at v (params: v's
// parameters on them; ends: 1 when v is the edge's end), the second moved onto the first's end
// and joined; the second edge and v are removed and the first edge's uv curves rebuilt. -1 when
// v has not two edges, a curve is not a pcurve or a cut copy cannot be evaluated; else 0, joined
// or not.
int join_pcurve_edges_at_vertex(gco_block* block, int v, const int* curves, const int* ends, const double* params,
                                double tol);

// Joins two one-section two-point strings of vertex v's two edges into one straight string from
// far end to far end. -1 when v has not two edges, a curve is no such string, or v's side lies
// farther than tol from the line of the far ends; else 0, joined or not.
int join_string_edges_at_vertex(gco_block* block, int v, const int* curves, const int* ends, double tol);
