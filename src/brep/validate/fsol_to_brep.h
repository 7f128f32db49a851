// A facetted solid (fsol: shared vertices and planar facets with loops of vertex indices)
// becomes an exact B-rep solid of plane faces: one plane and one face per facet, one edge with
// a straight string curve per distinct facet side, one vertex per fsol vertex, shells by
// connectivity.
#pragma once

#include <cstdint>

struct fsol;
struct fsol_facet;
struct gco_data;
struct plane;

// New entries (the caller owns the array and its records): the solid at 0, facet i's plane at
// 2i + 1 and face at 2i + 2, edge k at 2F + 1 + k and its string at 2F + 1 + E + k, vertex v at
// 2F + 1 + 2E + v; ids inside the records are positions in the array. 0 with the array and its
// count, or -1 after its message with nothing handed out.
int convert_fsol_to_brep(gco_data* fsol_entry, gco_data** entries, int* count);

// The distinct edges of the solid sorted by key (max + min x vertex count) with their lower
// (first) and higher (last) vertex, and the number of edges at each vertex; *open 1 when some
// side has no partner running the other way. Arrays sized by the caller: first, last and keys
// for the number of loop entries, vertex_edge_counts for nverts. 0, or -1.
int build_fsol_edge_list(const fsol* s, int nverts, int nfacets, int* nedges, int* open, int* first, int* last,
                         int64_t* keys, int* vertex_edge_counts);

// The plane of a facet: origin at the first point of the longest side of its first loop, u axis
// along that side, v axis normal x u; turned over when the first loop runs clockwise about the
// stored normal. u and v receive the plane coordinates of every loop point (room for all), nuses
// their count, dirn 1. 0, or -1 after "Error - Facet normal too small \n".
int make_facet_plane(const fsol_facet* facet, const double (*vertices)[3], plane** out, double* u, double* v,
                     int* nuses, int* dirn);

// The position of the key in the sorted keys (halving search). 0, or -1 when absent.
int find_fsol_edge_key(int64_t key, const int64_t* keys, int n, int* index);
