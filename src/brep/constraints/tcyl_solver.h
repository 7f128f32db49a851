// The tabulated-cylinder solver: moves the tabulated cylinder of one face onto the neighbours
// solved before it (same direction and generator as a neighbour tabulated cylinder, a parallel
// direction with its generator laid onto the neighbour's, a common ruling, a ruling in a plane
// or on a cylinder or cone, a parallel circle or the same cylinder as a surface of revolution,
// an arc blending two neighbours, or through a fixed vertex), then brings the shared edges onto
// the moved surface; with the record operations and the edge re-fixes the fixers share.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

struct gco_data;
struct tcylinder;

// 0 when there is nothing to do, else the last fixer's result; -1 when the dependencies cannot
// be identified or the governing type has no fixer.
int solve_tcyl_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, double fine_tol, double fix_tol);

// Fixers of constraint ci of the set at row for tabulated cylinder tc. Types 1 to 3 fail (-1)
// before any change when either directrix is not a line or (types 1 and 3) the generator
// strings differ in sections or point counts.
int fix_tcyl_type1(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
int fix_tcyl_type2(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
int fix_tcyl_type3(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
// The generator moved by the vertex's offset from the surface (at most .01). 0 or -1.
int fix_tcyl_type8(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci);
// A further plane neighbour: its edges re-fixed onto the ruling in the plane; 0 for another
// neighbour kind.
int fix_tcyl_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices);

// Directrix points s0 d and s1 d (d normalised). 0, or -1 with nothing changed.
int set_tcylinder_direction(tcylinder* t, const double* d, double s0, double s1);
// Generator moved by the model vector s (evaluation cache dropped). 0 or -1.
int translate_tcylinder_generator(const double* s, tcylinder* t);

// Type 6: T's ruling at value1 laid into a neighbour plane or flat tabulated cylinder (T's
// direction turned into it), or onto an arc-cylinder neighbour; edges re-fixed on that ruling.
// A surface of revolution neighbour, or a tabulated cylinder of another generator, gives -1
// before any change.
int fix_tcyl_type6(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);

// Arc fillet between two planes or flat tabulated cylinders (the first two entries of list):
// the arc's centre at its radius from both (midway between facing parallel planes, the radius
// their half distance), its direction their common line; edges re-fixed on the contact lines.
// -1 before any change when the neighbours or the arc do not fit.
int fix_tcyl_2xtype6(gco_data* gco, int row, face_constraint_set* sets, int tc, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices);
// The normal (oriented along *dir) of a plane that both sets set1 and set2 meet at right
// angles; 0 with *dir set (or unchanged when two such planes disagree), -1 when none.
int find_type13_plane_normal(gco_data* gco, const face_constraint_set* sets, int set1, int set2, double* dir);
// Ruling re-fix that respects held vertices: free ends projected onto p + s d, an end held by
// one curve moved to that curve's crossing with the line. 0 or -1.
int fix_tcyl_2x_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges, vertex_data* vertices,
                      const char* label);
int fix_tcyl_2xtype6_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges,
                           vertex_data* vertices);

// Edge re-fixes: between two tabulated cylinders of types 1 to 3; onto the ruling line p + s d.
int fix_tcyl_type1_2_curve(gco_data* gco, int tc, int ei, edge_data* edges, vertex_data* vertices, double tol);
int fix_tcyl_type4_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges,
                         vertex_data* vertices);
int fix_tcyl_type6_curve(gco_data* gco, int ei, const double* p, const double* d, edge_data* edges,
                         vertex_data* vertices);

// Fixers of the relations in which T and its neighbour N share no generator. Type 4: a common
// ruling with a tabulated cylinder of parallel direction (T's generator translated onto the
// point common to both, from the shared edge's start), or, for a strip between two of N's
// rulings, fix_tcyl_type4b (the generator's ends laid onto those rulings). Type 5: T's arc on
// a parallel circle of a surface of revolution (centre on its axis, radius of the circle at
// value2). Type 7: T the same cylinder as a line-generator surface of revolution. Type 12: a
// flat and a curved tabulated cylinder meeting along a ruling. 0 or -1.
int fix_tcyl_type4(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
int fix_tcyl_type4b(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices, const int* two, const int* tforms, const int* nforms);
int fix_tcyl_type5(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
int fix_tcyl_type7(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
int fix_tcyl_type12(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
// Type 6 against a line-generator surface of revolution (iso_type 2, T flat): T's generator
// moved so that its ruling at value1 lies on N's axis projected into T's plane; the ruling's
// point and unit direction out. 0, or -1 (another neighbour, generator or iso kind).
int fix_tcyl_type6_srev(gco_data* gco, int row, face_constraint_set* sets, int tc, int ci, double* x, double* d);

// Edge re-fixes: onto N's parallel circle at p (type 5); onto the surface of revolution N along
// its iso line (type 7); onto the ruling of tabulated cylinder surf at generator parameter x
// (type 12, its vertices through fix_iso_curve_vertices). 0 or -1.
int fix_tcyl_type5_curve(gco_data* gco, int srev, int ei, double p, edge_data* edges, vertex_data* vertices);
int fix_tcyl_type7_curve(gco_data* gco, int srev, int ei, edge_data* edges, vertex_data* vertices);
int fix_tcyl_type12_curve(gco_data* gco, int surf, double x, int ei, edge_data* edges, vertex_data* vertices);
// The two end vertices of edge ei brought onto surf's iso line (direction 1: u = x, 2: v = x):
// free vertices moved onto it, vertices held by a crossing curve to the crossing, fixed ones
// kept (an error names those off the line by more than 1e-7). 0, or -1 (a failed projection).
int fix_iso_curve_vertices(gco_data* gco, int surf, int ei, int direction, double x, const char* label,
                           edge_data* edges, vertex_data* vertices);
// Arc cylinder blending two tabulated cylinders of parallel direction (list[0], list[1]; each
// an arc cylinder or flat): T's centre moved (at most fix_tol) to its radius from both
// cross-sections in its circle's plane (midway between facing parallel strips, the radius
// their half distance), its direction theirs; edges laid onto the contact lines. Nothing moves
// when T already touches both within fine_tol. 0 or -1.
int fix_tcyl_2xtype4(gco_data* gco, int row, face_constraint_set* sets, int tc, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices, double fine_tol, double fix_tol);
