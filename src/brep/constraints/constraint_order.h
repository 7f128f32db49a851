// Ordering of the faces of one constraint group: which face is solved after which (the before
// and after lists of the face constraint sets), recorded by numbered rules applied in repeated
// passes, the removal of constraints that cannot be ordered, and the solution order in which
// the per-type solvers run (faces on psurfaces last). Sets are named by their index in the
// set array (the face-table order). Traces only while the solid fix trace flag is set.
#pragma once

#include "brep/fitting/constraint_records.h"

struct gco_data;
struct face_data;
struct edge_data;
struct vertex_data;

// Modes of apply_constraint_order_rules: the ordinary rules, and the rules that resolve a
// group whose passes stopped making progress.
enum { ORDER_MODE_NORMAL = 1, ORDER_MODE_STALLED = 2 };

// *flag 1 when face a precedes face b (a is b, stands in b's beforelist, or precedes one of
// its entries, recursively; each set visited once), else 0. 0.
int is_constraint_predecessor(face_constraint_set* sets, int a, int b, int* flag);

// 1 when face a precedes face b (is_constraint_predecessor as a value).
int constraint_precedes(face_constraint_set* sets, int a, int b);

// Records later after earlier with no cycle or repeat test (the rules test what they need):
// the two appends, or neither when no room could be had. 1 when recorded, else 0.
int record_constraint_after(face_constraint_set* sets, int earlier, int later);

// Records b after a: a joins b's beforelist and b a's afterlist. -1 with nothing recorded
// when b precedes a (b = a included), a already stands in b's beforelist, or no room could
// be had; else 0.
int add_constraint_after(face_constraint_set* sets, int a, int b);

// The psurface rule for one face on a psurface. 0.
int order_psurf_constraints(gco_data* gco, face_constraint_set* sets, int face);

// The numbered rules 2, 3, 4, 4a, 4b, 5, 7 and 8 for one face whose surface has entity type
// surf_type. In ORDER_MODE_STALLED a face whose open list holds two or more constraints that
// no pair rule orders is put after the face of its first open constraint. 0.
int apply_constraint_order_rules(gco_data* gco, face_constraint_set* sets, int face, int surf_type, double tol,
                                 int mode);

// Pair codes of a face's two open constraints (first, second positions).
int test_tcyl_constraint_pair(gco_data* gco, face_constraint_set* sets, int face, int first, int second, int* code);
int test_srev_constraint_pair(gco_data* gco, face_constraint_set* sets, int face, int first, int second, int* code);
int match_constraint_partner_surfaces(gco_data* gco, face_constraint_set* sets, int face, int first, int second,
                                      double tol, int* flag);

// Removes from every set of the group the face constraints (never type 9) whose face stands
// in neither list. 0.
int delete_unordered_constraints(face_constraint_set* sets, const int* group, int count);

// 0 when every entry of the face's beforelist is among the first placed of order, else -1.
int check_constraint_predecessors(face_constraint_set* sets, int face, const int* order, int placed);

// Appends the face's direct neighbours (types 1 to 3) whose predecessors are placed. 0.
int place_direct_constraint_surfaces(gco_data* gco, face_constraint_set* sets, int face, const int* group,
                                     int* placed_flags, int count, int* order, int* placed);

// Diagnostic dump of the group's sets (INFO level).
void print_face_constraints(face_constraint_set* sets, const int* group, int count);

// The ordering pass of one group: psurface rule, fillet blocks, rule passes with stall
// handling, vertex constraints, placement. 0 with order holding the group's sets in solution
// order, or -1 when no order could be found.
int order_constraint_group(gco_data* gco, face_data* faces, edge_data* edges, vertex_data* vertices,
                           face_constraint_set* sets, const int* group, int count, double tol, int* order);

// Entity type of the surface of a set (0 when unknown).
int constraint_surface_type(gco_data* gco, const face_constraint_set* sets, int face);
