// Measurements of the solid analysis on the fix tables: how far each vertex lies from the
// surfaces of its faces and from the curves of its edges, and how long each edge's curve is
// between the edge's ends.
#pragma once

struct gco_block;
struct conic;
struct string;
struct vertex_data;
struct edge_data;

// surf_gaps[0] of every record becomes the largest distance of the vertex from the surfaces of
// its slots (a failed projection leaves it as it is); the other slots keep their gaps. 0.
int measure_vertex_surface_gaps(gco_block* block, int nverts, vertex_data* vertex_table);

// surf_gaps[k] of every slot k with an edge becomes the distance of the vertex from that edge's
// curve (0 when the curve cannot be reached). A slot whose edge does not end at the vertex is
// reported with "error in vertex-edge ids\n" and measured all the same. 0.
int measure_vertex_edge_gaps(gco_block* block, int nverts, int nedges, vertex_data* vertex_table,
                             edge_data* edge_table);

// Length of the edge's curve between the edge's end parameters. 0; -1 when the interval cannot
// be found, the length fails or the curve is not a conic, string or pcurve.
int measure_edge_curve_length(gco_block* block, int edge_id, double* length);

// Length of a conic between native parameters t[0] <= t[1]: an arc exactly, other forms by
// trunc(10 (t1 - t0)) + 2 samples corrected by their tangents. 0, or -1 for an unknown form.
int conic_length_between(const conic* c, const double* t, double* length);

// Length of a string between native parameters t[0] <= t[1]: the polyline from P(t0) through
// the string points strictly between to P(t1). 0, or -1 for an empty string.
int string_length_between(const string* s, const double* t, double* length);
