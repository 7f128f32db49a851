// The boundary polygon of a surface block in the parameter plane of its surface: the
// sampled points of the block's edge uses as closed loops (outer loop anticlockwise, holes
// clockwise, the face on the left), free of self-crossings, with points added on the
// constant-u grid lines where the surface bulges away from the boundary's 3-D chords.
#pragma once

#include <cstdint>

struct gco_data;
struct ogl_surface_block;
struct ogl_edge_record;
struct ogl_point_store;

struct ogl_boundary {
    int32_t npoints;     // boundary points, all loops together
    int32_t nuses;       // edge uses, all loops together
    int32_t capacity;    // room for points (and marks and ids)
    double* points;      // owned, (u, v) per point
    int32_t* marks;      // owned, -1 at the first point of every loop, 1 elsewhere
    int32_t* ids;        // owned, the point store id of every point
    int32_t* starts;     // owned, first point of every edge use, negated for a loop's first
    double area;         // sum of (u_k - u_k-1)(v_k + v_k-1): negative for anticlockwise
};

void init_ogl_boundary(ogl_boundary* b);
void free_ogl_boundary(ogl_boundary* b);

// Grid line range of the segment (u_a, v_a)-(u_b, v_b): iu0 the greatest i >= 1 with
// u(i) < min(u), else 0; iu1 the smallest i >= 1 with u(i) > max(u), else nuvals - 1;
// likewise in v.
void find_ogl_grid_range(const ogl_surface_block* block, const double* seg, int* iu0, int* iu1, int* jv0,
                         int* jv1);

// Orders the block's edge uses and gathers their points into the boundary. 0, or -1 when
// the uses do not chain (message printed) or storage runs out.
int assemble_ogl_boundary(const ogl_surface_block* block, int block_index, const ogl_edge_record* edges,
                          ogl_boundary* boundary);

// The boundary of a face that keeps no loop because it covers its whole closed surface (a
// sphere bounded by its seam alone): one anticlockwise loop round the parameter box `box`
// (umin, vmin, umax, vmax), with no edge use. 0, or -1 when storage runs out.
int assemble_ogl_whole_surface_boundary(const double* box, ogl_boundary* boundary);

// Removes the self-crossings of every loop, rewriting the edge starts and edge_list.
void cut_ogl_boundary_loops(ogl_boundary* boundary, int nbounds, int32_t* edge_list);

// -1 after reversing every loop when the area is positive (clockwise), else 1.
int orient_ogl_boundary(ogl_boundary* boundary, int32_t* edge_list);
void reverse_ogl_boundary_loops(ogl_boundary* boundary, int32_t* edge_list);

// Inserts points on the constant-u grid lines where a segment's 3-D chord lies more than a
// quarter of the tolerance from the surface. 0, or -1 when the arrays cannot grow (the
// boundary as before the failed growth).
int refine_ogl_boundary_at_u_lines(gco_data* entries, const ogl_surface_block* block,
                                   const ogl_edge_record* edges, double tolerance, ogl_boundary* boundary);

// Loop of point k: first and last point.
void ogl_boundary_loop_of(const int32_t* marks, int npoints, int k, int* first, int* last);
