// Crossing-free boundaries of the surface blocks of a face set-up: each block's loops as
// polygons of its edges' uv points, checked for crossings within and between loops, and
// repaired by inserting the points of one edge that lie on another into it, or else by
// resampling the crossing edges more densely and refining the grids of their faces.
#pragma once

struct gco_data;
struct ogl_surface_block;
struct ogl_edge_record;
struct ogl_point_store;

// 0 when every block ended clean; -1 when a block failed (the others are still done) or a
// boundary polygon could not be built (at once).
int create_non_overlapping_boundary(gco_data* entries, ogl_surface_block* blocks, int nblocks,
                                    ogl_edge_record* edges, ogl_point_store* store);

// First crossing of two segments of a closed loop of n (u, v) points that share no point:
// -1 with the first point of each segment, else 0.
int find_loop_crossing(const double* points, int n, int* first, int* second);

// True when segment A (A0 along dA) and segment B cross: not parallel, both positions within
// their segments and one of them strictly inside.
bool segments_cross(const double* A0, const double* dA, const double* B0, const double* dB);

// Per edge use of the block: record index, side offset into uv, step (+1 along the record,
// -1 against it) and first point, the steps chained by point ids in loops of three or more
// uses. 0, or -1 after its message.
int orient_ogl_block_edges(const ogl_surface_block* block, int block_index, int nuses,
                           const ogl_edge_record* edges, int* recs, int* offsets, int* steps,
                           int* firsts);
