// The body reader: the solid bodies of a part, walked through the document server shell by
// shell, face by face and loop by loop, become gco B-rep solids with their faces, surfaces,
// edges, edge curves, vertices and colours. Declares the walk over the access record
// (inventor_access, read_sequence.h), the per-shell edge map, and the readers of surfaces,
// curves, colours, faces and their orientation checks. Lengths stay in the server's
// centimetres; the block's units factor (10) says so.
#pragma once

#include "model/gco_block.h"
#include "reader/read_sequence.h"

#include <cstdint>
#include <vector>

struct IUnknown;

// Entries the block grows by when a body reader runs out of room.
const int BODY_BLOCK_GROWTH = 500;

// ---- edge map -------------------------------------------------------------------------------

// Entry id for an edge entry removed from the map.
const int32_t EDGE_MAP_REMOVED = -999;

// One edge of the current shell: its gco id (positive an edge, negative minus a vertex id for
// a vertex loop, EDGE_MAP_REMOVED) and the server edge it came from (compared by identity;
// the map holds no reference).
struct edge_map_entry {
    int32_t id;
    IUnknown* handle;
};

// The edge map of one shell. `capacity` is the edge total of the pre-count; the map grows
// when a shell needs more entries than its loops reported.
struct edge_map {
    edge_map_entry* entries;   // owned
    int32_t count;
    int32_t capacity;
};

// 0, or -1 when the entries cannot be allocated. free_edge_map releases them (null allowed).
int init_edge_map(edge_map* map, int capacity);
void free_edge_map(edge_map* map);

// ---- bodies and shells ----------------------------------------------------------------------

// Makes body `index` (from 1) of the access record's component definition the current body.
// 1 found, 0 not found or on a server failure.
int RD_component_body_INV(inventor_access* context, int index);
// Every outer shell of the current body as a solid of the block. 0, or -1 when the body has
// no shell or the shell walk fails.
int RD_brep_INVENTOR(inventor_access* context, gco_block* block);
// One solid from the current shell, or from the shell at `outer_position` of the walk, with
// the void shells at `void_positions` as its further shells. 0; -1 pre-count, allocation or
// solid failure; -2 the solid's colours cannot be had.
int extract_gco_block_brep_faces(inventor_access* context, gco_block* block, int outer_position = -1,
                                 const std::vector<int>& void_positions = {});
// The face walk of the current shell: face ids into face_ids (room for the shell's face
// count), their number into *n_faces, and *complet 1 when a face failed. 0, -1 when the
// face walk cannot start, -2 when colours are not available.
int read_shell_faces_inv(inventor_access* context, gco_block* block, edge_map* map, int32_t* face_ids,
                         int* n_faces, int* complet);

// Walk operations (0 or -1 unless stated).
// Fetches the next item of a server enumerator into *slot (releasing what the slot held):
// 0 fetched, 1 at the end, -1 on failure.
int step_enumerator(IUnknown* enumerator, IUnknown** slot);
int count_body_shells_inv(inventor_access* context);   // number of shells, -1 on failure
int reset_shell_walk_inv(inventor_access* context);
int next_shell_inv(inventor_access* context);
int shell_void_flag_inv(inventor_access* context);     // 1 void, 0 not, -1 on failure
int reset_face_walk_inv(inventor_access* context);
int next_face_inv(inventor_access* context);           // 0 fetched, 1 at the end, -1 failure
int count_face_edges_inv(inventor_access* context);    // sum of the loops' edge counts, -1

// Clean-up pass on one face of a solid: restores the second use of a seam edge that a loop
// lists once. 0.
int add_seam_second_uses_inv(gco_block* block, int face_id);
// Keeps a vertex loop only where the face's surface collapses to a point at the vertex (within
// .001); other vertex loops are removed. 0, or -1 when the surface cannot be evaluated.
int check_vertex_loops_at_poles_inv(gco_block* block, int face_id);
// Removes an edge used twice in a row in a loop (its vertices settled by the seam-edge pass)
// and marks it removed in the shell's edge map. 0, or -1 for a non-face or a failed removal.
int remove_double_face_edges_inv(gco_block* block, int face_id, edge_map* map);
// Splits the face's edges where they pass through a pole of its surface, in this face and the
// face across the edge; each split adds an edge, a curve and a vertex. 0, or -1 after its
// message.
int split_face_edges_at_poles_inv(gco_block* block, int face_id);

// ---- surfaces (face's surface into slot block->count) ------------------------------------------

// Kinds of surface the server reports.
enum {
    SURFACE_KIND_CYLINDER = 1,
    SURFACE_KIND_PLANE = 2,
    SURFACE_KIND_CONE = 3,
    SURFACE_KIND_SPHERE = 4,
    SURFACE_KIND_TORUS = 5,
    SURFACE_KIND_BSPLINE = 6,
    SURFACE_KIND_ELLIPTIC_CYLINDER = 7
};

// Creates the current face's surface entity at the block count and sets *sense (1 when the
// server's normal agrees with the gco surface's, else -1). 0, or -1 (no entity).
int read_face_surface_inv(inventor_access* context, gco_block* block, int* sense);
int get_surface_kind_inv(inventor_access* context, int* kind);
int read_plane_inv(inventor_access* context, gco_block* block, int* sense);
int read_cylinder_inv(inventor_access* context, gco_block* block, int* sense);
int read_cone_inv(inventor_access* context, gco_block* block, int* sense);
int read_sphere_inv(inventor_access* context, gco_block* block, int* sense);
int read_torus_inv(inventor_access* context, gco_block* block, int* sense);
int read_bspline_surface_inv(inventor_access* context, gco_block* block);
int read_elliptic_cylinder_inv(inventor_access* context, gco_block* block);

// ---- curves (current edge's curve into slot block->count) ------------------------------------

enum {
    CURVE_KIND_POINT = 100,
    CURVE_KIND_LINE = 101,
    CURVE_KIND_CIRCLE = 102,
    CURVE_KIND_ELLIPSE = 103,
    CURVE_KIND_BSPLINE = 104
};

int read_edge_curve_inv(inventor_access* context, gco_block* block);
int get_curve_kind_inv(inventor_access* context);   // 100..104, -1
int read_point_edge_inv(inventor_access* context, gco_block* block);
int read_line_edge_inv(inventor_access* context, gco_block* block);
int read_circle_edge_inv(inventor_access* context, gco_block* block);
int read_ellipse_edge_inv(inventor_access* context, gco_block* block);
int read_bspline_edge_inv(inventor_access* context, gco_block* block);
// Start and stop point of the current edge: 0 or -1.
int get_edge_end_points_inv(inventor_access* context, double* start, double* stop);
// -1 when the current edge's parameterisation is reversed, else 1.
int get_edge_sense_inv(inventor_access* context);

// ---- colours -----------------------------------------------------------------------------------

// Colour attribute kinds.
enum {
    COLOUR_KIND_AMBIENT = 1,
    COLOUR_KIND_DIFFUSE = 2,
    COLOUR_KIND_SPECULAR = 3,
    COLOUR_KIND_EMISSIVE = 4,
    COLOUR_KIND_SHININESS = 5,
    COLOUR_KIND_OPACITY = 6
};

// The render-style colours of the current face (or the document's) on entity `entity_id`.
// 0 written, -1 no render style, -2 the document's style cannot be asked for.
int read_face_colours_inv(inventor_access* context, gco_block* block, int entity_id, int colour_system);
// One colour attribute (kinds 1-4 take `value` as the 24-bit colour, 5 and 6 as the double).
// 0, or -2 when the entity has that key already.
int add_face_colour_attribute_inv(gco_block* block, int entity_id, int colour_system, double value, int kind);

// ---- faces, loops and edges ------------------------------------------------------------------

int read_face_inv(inventor_access* context, gco_block* block, edge_map* map, int* face_id);
// Entry of the current edge: 0 with *entry, -2 a point edge inside a longer loop, -1 failure.
int read_edge_inv(inventor_access* context, gco_block* block, edge_map* map, int loop_size, int* entry);
int read_edge_vertices_inv(inventor_access* context, gco_block* block);
int find_edge_map_entry_inv(inventor_access* context, const edge_map* map);
int add_edge_map_entry_inv(inventor_access* context, int id, edge_map* map);
int set_loop_senses_inv(inventor_access* context, int32_t* senses, int first, int last);
// Joins the vertices at the corners of one loop (entries first..last with their senses): each
// use's start vertex is merged into the previous use's end vertex when they lie within .01 and
// the kept vertex is refitted to its edges. A loop ending in a vertex loop is left alone.
void merge_loop_vertices_inv(gco_block* block, const int32_t* entries, const int32_t* senses, int first, int last);
int get_face_sense_inv(inventor_access* context, int* sense);
int split_third_face_edge_inv(gco_block* block, int edge_id, int face_id);

int count_face_loops_inv(inventor_access* context);
int count_loop_edges_inv(inventor_access* context, int n, int32_t* counts);
int set_face_loop_enum_inv(inventor_access* context);
int next_face_loop_inv(inventor_access* context);
int set_loop_edge_enums_inv(inventor_access* context);
int next_loop_edge_inv(inventor_access* context);

// ---- face orientation -----------------------------------------------------------------------

int check_face_dirn_opposite_inv(gco_block* block, int face_id);
int check_face_dirn_coincide_inv(gco_block* block, int face_id);
int check_lemon_torus_face_inv(gco_block* block, int face_id);
int order_closed_surface_loops_inv(gco_block* block, int face_id);

// ---- shared by the readers -------------------------------------------------------------------

// Puts `record` (of entity `type`) at slot `id` with a header (layer, 'm', 'y', 'y', state) and
// he_id 1. 0; -1 when the header cannot be made (the record is freed).
int place_body_entity(gco_block* block, int id, int type, int layer, char state, void* record);
// Grows the block by 500 entries when it is full. 0 or -1.
int ensure_body_entity_room(gco_block* block);
// Whether trace lines of the QNC_DEBUG kind are written.
bool body_trace_enabled();
