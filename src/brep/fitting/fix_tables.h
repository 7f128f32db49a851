// The work tables of one solid under repair: one face_data per face, the solid's distinct edges
// and vertices as lists of gco_ids, and one edge_data / vertex_data record per list entry,
// linked by table indices. The solid fix, its checks, the analysis and the edge and surface
// fitting read them; the vertex fixes write the fix state of vertex_data.
#pragma once

#include <cstdint>

struct gco_block;

struct face_data {
    int32_t face_id;      // face gco_id
    int32_t nedges;       // real edge uses (positive edge ids) over all loops
    int32_t* edge_index;  // owned (malloc): per real use in loop order its edge-table index, -1 unknown
};

struct edge_data {
    int32_t edge_id;        // edge gco_id
    int32_t vert_index[2];  // vertex-table index of vertid[0] and vertid[1]
    int32_t surf_id[2];     // surfaces of faceid[0] and faceid[1] (-1 with one face)
    int32_t edge_class;     // angle class along the edge (EDGE_CLASS_*)
    int32_t form[2];        // form on each surface (EDGE_FORM_*)
    double iso_value[2];    // the side's or iso line's parameter on each surface
    double curve_gap[2];    // largest distance of the curve from each surface; -1 until measured
    double surf_gap;        // edge tolerance; -1 until measured
};

// Position codes of a vertex in a surface's parameter box.
enum {
    VERTEX_INSIDE = 0,
    VERTEX_CORNER_UMIN_VMIN = 1,
    VERTEX_CORNER_UMAX_VMIN = 2,
    VERTEX_CORNER_UMIN_VMAX = 3,
    VERTEX_CORNER_UMAX_VMAX = 4,
    VERTEX_SIDE_UMIN = 5,
    VERTEX_SIDE_UMAX = 6,
    VERTEX_SIDE_VMIN = 7,
    VERTEX_SIDE_VMAX = 8
};

struct vertex_data {
    int32_t vertex_id;    // vertex gco_id
    int32_t nsurf;        // distinct surfaces around the vertex
    // Owned (malloc) arrays with room for one entry per edge of the vertex (its ncurves).
    int32_t* surf_ids;    // the surfaces' gco_ids
    double* surf_gaps;    // distance of the vertex from each surface
    int32_t* surf_codes;  // position code in each surface's box (VERTEX_*)
    int32_t* edges;       // edge-table indices of the vertex's edges, -1 where not known
    int32_t check_mark;   // 0 at build; 100 out of tolerance; 2, 4 after the surface-count fixes
    // Fix state written by the vertex fixes: 0 at build; -4 / -5 an m-point vertex; after a fix
    // 1 on one curve, 2 on a curve and a surface, 3 at two curves' crossing, 4 on three surfaces.
    int32_t ctype;
    int32_t fix_ref1, fix_ref2, fix_ref3;  // constraint-set indexes or the fixing entities' gco_ids
    double fix_end1, fix_end2;             // end (0 start, 1 end) or parameter of the fixing curves
};

// Lists the faces (all shells in order), the distinct edges and vertices of solid solid_id.
// The caller owns edge_list, vertex_list and the face_data array with its index arrays (free
// with free_face_data_list; the lists with free). 0; -1 (all outputs null and 0) when the id is
// not a solid of the block or an allocation fails. Ids that are not faces, edges or vertices are
// passed over.
int build_solid_entity_lists(gco_block* block, int solid_id, int* nfaces, int* nedges, int* nverts,
                             int32_t** edge_list, int32_t** vertex_list, face_data** faces);
void free_face_data_list(face_data** faces, int nfaces);

// Fills edge_table (nedges records, caller's) from the edge list: surfaces, gaps, class and forms
// measured over each edge's interval. An edge stored with two faces but faceid[1] -1 is
// corrected to one face. 0, or -1 when some edge could not be measured (all are processed).
int build_edge_data(gco_block* block, int nedges, const int32_t* edge_list, edge_data* edge_table);

// Fills vertex_table (nverts records, caller's; its arrays are allocated here and released
// with release_vertex_data) with each vertex's surfaces, gaps and position codes. 0, or -1 when
// a vertex has more distinct surfaces than edges or cannot be given its arrays.
int build_vertex_data(gco_block* block, int nverts, const int32_t* vertex_list, vertex_data* vertex_table);
void release_vertex_data(vertex_data* vertex_table, int nverts);

// Links edges and vertices both ways and replaces a vertex's position code on a surface by the
// corner of the two sides its edges run along there. Needs build_edge_data first. 0.
int link_vertex_edge_data(gco_block* block, int nverts, int nedges, vertex_data* vertex_table, edge_data* edge_table);

// Position code of (u, v) in box (umin, vmin, umax, vmax): a coordinate within 1e-4 of the box
// width of a bound is on it, the minimum tested first.
int vertex_position_code(const double* uv, const double* box);

// Gives every edge and vertex of the solid its EDGE_TOL (5001) / VERTEX_TOL (5002) attribute,
// 1.1 x its tolerance, after widening surfaces and edge curves slightly to reach their vertices.
// With QNC_PS_EDGES set, tolerances above 1e-9 are printed. *largest receives the largest
// tolerance found (without the factor). Returns the sum of the three build results (0 when all
// built); -1 for an id that is not a solid of the block.
int check_vertex_edge_extents(gco_block* block, int solid_id, double* largest);

// Widens each vertex's surfaces and edge curves by at most a hundredth of their range so that
// the vertex lies inside them. 0.
int extend_ranges_to_vertices(gco_block* block, int nverts, vertex_data* vertex_table, edge_data* edge_table);

// Widens direction k (0 u, 1 v) of surface surface_id, whose range is box (umin, vmin, umax,
// vmax), to reach parameter x when x lies outside by more than 1e-11 and less than a hundredth
// of the range (by at least 2e-6 of the range). Returns what it found.
enum { WIDEN_INSIDE = 0, WIDEN_DONE = 1, WIDEN_BELOW_FAR = 2, WIDEN_ABOVE_FAR = 3 };
struct gco_data;
int widen_surface_direction(gco_data* entries, int surface_id, int k, double x, const double* box);
