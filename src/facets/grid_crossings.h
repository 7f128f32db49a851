// The facet grid of a surface block: nodes evaluated on the surface, every cell split along
// its diagonal into a lower and an upper triangle, and the crossings of the boundary polygon
// with the grid lines and diagonals (boundary points close to a line snapped onto it first).
//
// Numbering: node (i, j) is k = i * nvvals + j; the grid line pieces from it are numbered
// 3k (constant u, to (i, j + 1)), 3k + 1 (constant v, to (i + 1, j)) and 3k + 2 (diagonal to
// (i + 1, j + 1)); a node itself is -3k, or -3k - 1 when the boundary runs along its
// constant-u line. Cell (i, j) is entry i * (nvvals - 1) + j of the cell table.
#pragma once

#include <cstdint>

struct gco_data;
struct ogl_surface_block;

enum {
    OGL_NODE_DOUBLES = 5,    // u, v, x, y, z
    OGL_CELL_DOUBLES = 25,   // see eval_ogl_grid
    OGL_GRID_DOUBLES_PER_NODE = 30
};

struct ogl_crossing {
    int32_t num;            // grid line piece, or a node reference (negative)
    int32_t seg;            // boundary point (snapped records) or segment start (crossings)
    int32_t catid;          // facet point index, -1 until assigned
    double seg_param;       // along the boundary segment, 0 for boundary point records
    double line_param;      // along the grid line piece, 0 at a node
    double u, v;
    double next_du, next_dv;
    double prev_du, prev_dv;
    int32_t crossing_sense; // +1 the piece enters the face here, -1 it leaves; 0 points
};

// A growable array of crossing records; the first `nsnapped` are boundary point records.
struct ogl_crossing_list {
    ogl_crossing* items;
    int32_t count;
    int32_t capacity;
    int32_t nsnapped;
};

void init_ogl_crossing_list(ogl_crossing_list* list, ogl_crossing* items, int capacity);
void free_ogl_crossing_list(ogl_crossing_list* list);
// Appends a record, growing the array when full. Index, or -1 when it cannot grow.
int push_ogl_crossing(ogl_crossing_list* list, const ogl_crossing& record);

// Node table (5 doubles per node) and cell table (25 doubles per cell): u(i), du, v(j), dv,
// P00, P10 - P00, P11 - P10, lower normal, P11 - P01, P01 - P00, upper normal. 0, or -1 when a
// node cannot be evaluated (reported).
int eval_ogl_grid(gco_data* entries, const ogl_surface_block* block, double* nodes, double* cells);

// Snaps the boundary points (u, v pairs, loop marks) to the grid and records every crossing.
// tu and tv are the snap tolerances. 0, or -1 when the records cannot grow (reported).
int intersect_ogl_boundary_grid(const ogl_surface_block* block, double* points, int npoints, const int32_t* marks,
                                double tu, double tv, ogl_crossing_list* list);

// The snap tolerances fitted so that no two distinct boundary points, and no turn-back of the
// boundary, fall into one snap window.
void fit_ogl_snap_tolerances(const double* points, int npoints, const int32_t* marks, double* tu, double* tv);

// Segment P0-P1 against Q0-Q1: s along the first, t along the second and the cross value X;
// -10, -10 and 0 when they are nearly parallel.
void intersect_ogl_uv_segments(const double* P0, const double* P1, const double* Q0, const double* Q1, double* s,
                               double* t, double* X);

// Node (i, j), line type of a piece number.
void decode_ogl_line_number(int num, int nvvals, int* i, int* j, int* lntype);
