// Work records of facetting one face: a surface block per face (its loops and uv grid), an
// edge record per edge (its samples in 3-D and in each face's parameter space), a vertex
// record per vertex, and the point store that numbers the 3-D points and holds the facet
// records made from them. They live in memory only, for one set-up or one facetting.
#pragma once

#include <cstdint>

struct ogl_surface_block {
    int32_t surface_id;    // entity index of the face's surface
    int32_t surface_type;  // header type of that surface (7, 8, 9, 10, 22 ...)
    int32_t dirn;          // the face's sense relative to its surface
    int32_t nbounds;       // loops of the face
    int32_t* nedges;       // owned, per loop the uses with a positive edge id
    int32_t* edge_list;    // owned, n edge ids then their n edge record indices
    int32_t nuvals;        // grid values in u; 0 = no grid
    int32_t nvvals;        // grid values in v
    double* uvals;         // owned when nuvals > 0, ascending
    double* vvals;         // owned when nuvals > 0, ascending
};

struct ogl_edge_record {
    int32_t curve_id;        // entity index of the edge's curve
    int32_t npoints;         // points along the edge
    int32_t target_npoints;  // points to make; npoints when not positive
    double* params;          // owned, normalised curve parameter per point
    int32_t vertex[2];       // vertex record indices (entity ids in the facetting)
    int32_t face_pos[2];     // position of the edge in each face's full edge list
    int32_t face_id[2];      // face on each side, -1 when missing
    int32_t block[2];        // surface block of each side, -1 when missing
    double end_params[4];    // per side: uv-curve parameter at the first and last point
    double end_points[6];    // first point, last point
    int32_t* point_ids;      // owned, point store index per point
    double* uv;              // owned, side 1 (u, v) per point, then side 2 after 2 npoints
};

struct ogl_vertex_record {
    int32_t id;           // the vertex's he_id, then its point store index
    double position[3];
    int32_t nedges;
    int32_t* edge_recs;   // owned, edge record index per edge at the vertex
    int32_t* edge_ends;   // owned, 0 when the vertex is the edge's first, 1 its second
};

struct ogl_store_facet {
    double normal[3];
    int32_t nloops;
    int32_t* loops;       // owned: per loop its count, then that many catids
};

struct ogl_point_store {
    int32_t npoints;
    int32_t nfacets;
    double* points;       // owned, 3 doubles per point
    ogl_store_facet* facets;
    int32_t max_points;
    int32_t max_facets;
    int32_t increment;    // growth step of points and facet records
};

// Allocates the point and facet arrays of the store for the two maxima. When an
// allocation fails both maxima are cut to 80 % (truncated) and both arrays allocated
// afresh, at most twice; -1 when the second reduction fails too. Messages on the ERROR
// printer.
int alloc_ogl_point_store(ogl_point_store* store, int max_points, int max_facets, int increment);

// Releases the loops of the facets in use, then both arrays; counts back to 0.
void free_ogl_point_store(ogl_point_store* store);

// Room for at least `request` more facet records. 0, or -1 with the store unchanged.
int grow_ogl_facet_records(ogl_point_store* store, int request);

// Room for n more points: when npoints + n exceeds max_points the new maximum is
// max(npoints, max_points) + increment (+ n when n is at least the increment). 0, or -1
// with the store unchanged.
int grow_point_buffer(ogl_point_store* store, int n);

// Appends one point, growing the store first when it is full. The new index, or -1 when
// the store cannot grow (nothing written).
int append_store_point(ogl_point_store* store, const double* p);

// Releases every owned array of the edge records and surface blocks (the grid values only
// when nuvals is positive), then both arrays. Null arrays are fine.
void free_ogl_surface_blocks(ogl_surface_block* blocks, ogl_edge_record* edges, int nblocks,
                             int nedges);

// Test hook: the next `count` store allocations (points or facets arrays) fail as if memory
// were short. 0 turns it off.
void set_ogl_store_alloc_failures(int count);
