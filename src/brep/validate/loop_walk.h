// Walking the loops of a face: first uses, use counts and the surface facts loop work needs,
// and the step from one edge use to the next or previous one that holds an edge,
// passing over a vertex-loop or degenerate entry (at most one at a time). The entries of
// domain d run from first to last (global indices into the face's edgeptr).
#pragma once

struct face;

// 0 with the next entry in *next, -1 when none can be found.
int find_next_loop_edge(const face* f, int i, int d, int first, int last, int* next);
// 0 with the previous entry in *prev, -1 when none can be found.
int find_previous_loop_edge(const face* f, int i, int d, int first, int last, int* prev);

struct gco_data;

// Global index of the first use of loop `loop` (the sum of the counts of the loops before it).
int face_loop_first_use(const face* f, int loop);
// Number of edge uses over all loops of the face.
int face_use_count(const face* f);

// The facts about a face's surface that loop work in parameter space needs: closure flags,
// degeneracy flags and the parameter box of the closure test. 0, or -1 when the closure test
// fails.
int get_face_surface_shape(gco_data* entries, int surface_id, int* closed_u, int* closed_v, int* uflag,
                           int* vflag, double* box);

// 1 when a face with no loop is the whole of the surface: the surface closes on itself in one
// parameter direction at least, and in each direction it either closes on itself or shrinks to
// a point at both sides across it (a sphere, a torus, a profile turned about an axis it meets
// at both ends); 0 otherwise, also when the closure test fails.
int surface_is_whole_face(gco_data* entries, int surface_id);

// The face record of entry face_id, or null when the entry holds no face.
face* face_of_entry(gco_data* entries, int face_id);
// The B-rep record (type 26 or 27) of entry solid_id, or null when the entry holds none. Entry 0
// counts: work copies of one solid keep the solid there.
struct brep;
brep* solid_of_entry(gco_data* entries, int solid_id);
