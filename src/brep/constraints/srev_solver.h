// The surface-of-revolution solver: moves the surface of revolution of one face onto the
// neighbours solved before it (same surface, same axis with another angle range, common axis
// line, parallel axis along a circle or a meridian, lying on flat neighbours, capping an arc
// cylinder, pipe bend joints, fillet blocks, bends, the same surface defined otherwise), then
// brings the edges it shares with them onto the moved surface, echoing further constraints;
// and the point constraint fix that moves a vertex to the crossing of a curve and a surface,
// which the plane and tabulated-cylinder solvers share.
#pragma once

#include "brep/fitting/constraint_records.h"
#include "brep/fitting/fix_tables.h"

#include <cstdint>
#include <vector>

struct gco_data;
struct conic;

// Solves the set at row (its surface a surface of revolution) against its before list, by the
// governing constraint and the echo fixers of the secondary ones. 0 when there is nothing to
// do, else the last fixer's result; -1 when the dependencies cannot be identified or the
// governing type has no fixer.
int solve_srev_constraints(gco_data* gco, int row, face_constraint_set* sets, face_data* faces, edge_data* edges,
                           vertex_data* vertices, double fine_tol, double fix_tol);

// Governing fixers of constraint ci of the set at row for surface srev: S takes N's axis, angles
// and generator (type 1), the same with the angle range joined to N's (type 2), or its axis and
// generator moved onto N's axis line and generator (type 3); then the constraint edges are
// re-fixed. 0, or -1 (N not a surface of revolution, a generator kind not handled, no
// constraint edge, a failed edge re-fix; S stays changed).
int fix_srev_type1(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
int fix_srev_type2(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
int fix_srev_type3(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices, double fine_tol);
// Type 4 (parallel axes): S made coaxial with N; along a shared parallel circle (iso_type 1)
// its generator moved onto N's circle at value2 and the edge rebuilt as S's circle, without an
// iso relation (0) a straight generator laid onto N's cone; along a meridian (2) see
// fix_srev_type4v.
int fix_srev_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
// Along a shared meridian: S's axis turned parallel to N's, a straight generator put at the
// radius that touches N (beside it, inside it or around it, from the first vertex's position),
// the edge rebuilt as S's meridian at its angle. 0, or -1 (no single edge, an unsettled
// position, a failed re-fix).
int fix_srev_type4v(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
// Edge ei rebuilt as S's meridian at angle v, running as before: free vertices moved onto it,
// a vertex held by one curve moved to where their tangent lines meet, fixed ones kept. 0 or -1.
int fix_srev_type4v_curve(gco_data* gco, int srev, int ei, double v, edge_data* edges, vertex_data* vertices);
// Edge ei rebuilt as S's parallel circle at u (held vertices respected). 0 or -1.
int fix_srev_type4_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices);

// Echo fixer of a secondary constraint of types 1 to 3: re-fixes its constraint edges only.
int fix_srev_echo_type3(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices, double fine_tol);

// The angle range (a0, a1) of S joined to N's (b0, b1) for a type-2 pair (radians, in place).
void join_srev_angle_ranges(double* a0, double* a1, double b0, double b1);

// Moves the end vertices of edge ei onto srev and rebuilds its curve between them (a straight
// meridian, a parallel circle or meridian of srev, or the edge mapped onto srev). 0 or -1.
int fix_srev_type1_2_curve(gco_data* gco, int srev, int ei, edge_data* edges, vertex_data* vertices, double tol);

// Replaces the conic of edge edge_id (S's generator straight) by the cut of S with the plane
// through the foot of the conic's centre on S's axis and the edge's two vertices, running as
// the old conic ran and trimmed to the vertices. 0 or -1.
int make_srev_plane_section_edge(gco_data* gco, int srev, int edge_id);

// Type 5, S lying on a flat neighbour N (a plane, or a tabulated cylinder with a straight
// generator): a straight generator's axis put at its radius above the plane, generator carried
// with it, edges laid onto the contact line (the axis's projection); an arc generator goes to
// fix_srev_type5cp. 0, or -1 (another neighbour or generator kind, a failed re-fix, no edge).
int fix_srev_type5(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
// Arc generator standing on the plane: the axis made its normal, the arc's plane turned to hold
// it and its centre raised to its radius above the plane; edges become S's circle at the
// contact angle.
int fix_srev_type5cp(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                     edge_data* edges, vertex_data* vertices);
// Two type-5 neighbours (list[0], list[1]): two planes (the axis ends moved to their radius
// above both), or a plane and an arc cylinder (fix_srev_2xtype5_b). 0 or -1.
int fix_srev_2xtype5(gco_data* gco, int row, face_constraint_set* sets, int srev, const int* list, face_data* faces,
                     edge_data* edges, vertex_data* vertices);
int fix_srev_2xtype5_b(gco_data* gco, int row, face_constraint_set* sets, int srev, const int* list, face_data* faces,
                       edge_data* edges, vertex_data* vertices);
// Edge ei onto the contact line l + s t (vertices to their feet, ctype 1). 0 or -1.
int fix_srev_type5_curve(gco_data* gco, int ei, const double* l, const double* t, edge_data* edges,
                         vertex_data* vertices);
int fix_srev_2xtype5_curve(gco_data* gco, int srev, int ei, const double* l, const double* t, edge_data* edges,
                           vertex_data* vertices);
// Edge ei rebuilt as S's parallel circle at u (a closed circle a full turn from its vertex). 0 or -1.
int fix_srev_type5cp_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices);
// Echo fixers of a secondary type-5 constraint (N a plane): edges onto the axis's projection,
// or onto S's circle at the contact angle of an arc generator.
int fix_srev_echo_type5(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices);
int fix_srev_echo_type5cp(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                          edge_data* edges, vertex_data* vertices);

// Type 6: S's axis put on the axis of N, a tabulated cylinder with an arc generator, and its
// generator moved to N's radius at value1; the shared edges rebuilt as S's circle there.
int fix_srev_type6(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
// Edge ei replaced by the parallel circle of srev at u, running as the old curve ran (a closed
// circle a full turn from its vertex); every end vertex moved onto it and held by it (ctype 1).
// label starts the trace lines. 0 or -1.
int fix_edge_onto_parallel_circle(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices,
                                  const char* label);
// Edge ei replaced by S's parallel circle at u, running as the old curve ran. 0 or -1.
int fix_srev_type6_curve(gco_data* gco, int srev, int ei, double u, edge_data* edges, vertex_data* vertices);

// Echo fixer of a secondary type-6 constraint: edges rebuilt as S's circle at value1.
int fix_srev_echo_type6(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices);
// Type 7 by neighbour kind: a tabulated cylinder that is the same circular cylinder (7t), or a
// surface of revolution of perpendicular axis with S the bend (arc generator, 7c) or the
// straight pipe (line generator, 7s). Another pairing: an error and -1, nothing changed.
int fix_srev_type7(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                   edge_data* edges, vertex_data* vertices);
// 7t: S's axis onto the cylinder's, its straight generator at the cylinder's radius.
int fix_srev_type7t(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
// 7c: the bend's axis turned perpendicular to the pipe's through their closest approach, its
// tube centre on the pipe's axis and its tube radius the pipe's; the edges become the pipe's
// circles there.
int fix_srev_type7c(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
// 7s: the pipe's axis laid tangent to the bend's centre circle (through a sphere-like
// neighbour's centre), its radius the bend's tube radius; the edges become its circles at the
// bend's arc centre.
int fix_srev_type7s(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices);
// Edge ei (a conic) rebuilt as x's parallel circle at generator parameter u: free vertices
// moved onto it, vertices held by one curve moved to that curve's crossing with it, others
// kept; a closed circle keeps a full turn. 0 or -1.
int fix_srev_type7cs_curve(gco_data* gco, int x, int ei, double u, edge_data* edges, vertex_data* vertices);
// f: the foot of p on the line l + s b; q: the foot of f on the line p + t a. Returns 0.
int project_point_to_line_and_offset(const double* p, const double* a, const double* l, const double* b, double* q,
                                     double* f);
// Edge ei moved onto the surface of revolution x along its iso line (string meridian or
// parallel circle); word ("srev" or "tcyl") names the caller in the messages. 0 or -1.
int fix_type7_curve_on_srev(gco_data* gco, int x, int ei, edge_data* edges, vertex_data* vertices, const char* word);
// Edge ei moved onto surface x along its iso line (string meridian or parallel circle). 0 or -1.
int fix_srev_type7_curve(gco_data* gco, int x, int ei, edge_data* edges, vertex_data* vertices);

// Type 14 (N the same surface defined otherwise): S's axis points onto N's axis line, its
// generator onto N's surface (a conic's centre and radii, a straight string's ends radially
// onto N's generator line, a pcurve turned from N's about the common axis); then the edges
// re-fixed with fix_srev_type1_2_curve. 0, or -1 (N not a surface of revolution, another
// generator kind, no edge or a failed re-fix).
int fix_srev_type14(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                    edge_data* edges, vertex_data* vertices, double fine_tol);
// Echo fixer of a secondary type-7 constraint: edges re-fixed on S (tabulated cylinder N) or
// on the line-generator one of S and N at the vertices' generator parameter.
int fix_srev_echo_type7(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices);
// Edge ei rebuilt as the parallel circle of the line-generator one of srev and q at the
// generator parameter its vertices settle (fixed ends first). The re-fix's result, or -1.
int fix_srev_type7s_curve(gco_data* gco, int srev, int q, int ei, edge_data* edges, vertex_data* vertices);
// Echo fixer of a secondary type-10 constraint (a fillet and its support, either way round):
// the shared edges become the support's iso curve through the fillet's arc centre turned into
// the first vertex's meridian half-plane, oriented as before, their vertices shifted onto it.
int fix_srev_echo_type10(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                         edge_data* edges, vertex_data* vertices);
// Info lines naming each edge shared with constraint ci's neighbour that has no usable
// constraint. 0.
int report_missing_constraint(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci,
                              face_data* faces, edge_data* edges);

// Type 10, a fillet block: the fillet (S, an arc generator) placed against its supports (the
// cylinder-like neighbours of its type-10 constraints, n entries of list): the tube centre at
// the crossing of two support axes, at the support's radius plus or minus the tube radius with
// S made coaxial (one support of another radius; the cone form for a cone support), or on the
// support's axis (a sphere of the support's radius); then the shared edges become the
// supports' circles and a three-sided ball face has its corner settled. 0 or -1.
int fix_srev_type10(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                    face_data* faces, edge_data* edges, vertex_data* vertices, double fine_tol, double fix_tol);
// Supports of a fillet or bend block from the n constraints of list: the surfaces of the sets of
// constraints of type direct or via, and the neighbours of the type-via constraints of an axis
// neighbour's (types 1 to 3) own set; each a tabulated cylinder or a line-generator surface of
// revolution, once, at most 2 n of them.
void collect_srev_supports(gco_data* gco, const face_constraint_set* sets, int row, int n, const int* list,
                           uint32_t direct, uint32_t via, std::vector<int>& supports);
// One type-10 constraint from a line-generator S to an arc-generator neighbour: the pair turned
// into type 4 and solved so. fix_srev_type4's result, or -1.
int fix_srev_type10_as_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                             face_data* faces, edge_data* edges, vertex_data* vertices);
// Ball corner: x slides along the support direction until the fillet sphere about it touches
// the corner vertex's fourth surface; the vertex takes the touching point (ctype 4). 1 when
// fixed (*corner its vertex-table index), else 0.
int fix_srev_type10_single_vertex(gco_data* gco, int row, int fillet, int support, double radius, const double* dir,
                                  double* x, face_data* faces, edge_data* edges, vertex_data* vertices, int* corner);
// Two coaxial supports: the tube centre at the tube radius from both supports' meridian
// lines; edges re-fixed at the feet of that centre. 0, or -1 before any edge.
int fix_srev_2xtype10(gco_data* gco, int row, int fillet, const int* supports, face_data* faces, edge_data* edges,
                      vertex_data* vertices, double fix_tol, double fine_tol);
// Cone support: the tube centre put at the tube radius from the cone's generator line, in its
// meridian half-plane; *axis_point the support's axis point at that station. 0 or -1.
int fix_srev_type10_cone_centre(gco_data* gco, int fillet, int support, double* axis_point);
// Edge ei rebuilt as the support's circle at the axial position of point (vertices moved onto
// it unless fixed; a closed circle keeps a full turn). 0 or -1.
int fix_srev_type10_11_curve(gco_data* gco, int support, int ei, const double* point, edge_data* edges,
                             vertex_data* vertices);
// The two other edges of a ball corner's face: circles about x through their vertices (a pcurve
// trimmed to its vertices and bent onto them); the corner vertex records them (ctype 2). 0 or -1.
int fix_srev_type10s_curves(gco_data* gco, const int* two_edges, int corner, const double* x, edge_data* edges,
                            vertex_data* vertices);

// Type 11, a bend (S, an arc generator) continuing one or two straight supports (the
// neighbours of its type-5 and type-11 constraints), optionally coaxial with a type-6 arc
// cylinder: forms 11a (one support), 11b (two), 11c (one and the cylinder), 11d (two and the
// cylinder). Edges with the supports and the cylinder become their circles at the joints,
// edges with planes the bend's circles. 0 or -1.
int fix_srev_type11(gco_data* gco, int row, face_constraint_set* sets, int srev, int n, const int* list,
                    face_data* faces, edge_data* edges, vertex_data* vertices, double fine_tol);
// The forms: the bend's axis and tube centre placed; out receives the joint point per support
// (then the cylinder). 0 or -1.
int fix_srev_type11a(gco_data* gco, int bend, int support, double (*out)[3]);
int fix_srev_type11b(gco_data* gco, int bend, int support1, int support2, double (*out)[3]);
int fix_srev_type11c(gco_data* gco, int bend, int support, int cylinder, double (*out)[3]);
int fix_srev_type11d(gco_data* gco, int bend, const int* supports, int cylinder, double (*out)[3]);
// The bend's arc c moved to the axial station of the support point's foot on the bend axis
// (p, n), at the distance between the two axes there, its plane turned through the axis; out
// the foot of that station on the support line (s_point, s_dir). 0 or -1.
int shift_type11_conic(conic* c, const double* p, const double* n, const double* s_point, const double* s_dir,
                       double* out);
// Edge between the bend and a plane rebuilt as the bend's circle through its fixed vertices.
// 0 (also for another pair of surfaces), or -1.
int fix_srev_type11v6_curve(gco_data* gco, int ei, edge_data* edges, vertex_data* vertices, double fine_tol);

// Echo fixer of a secondary type-4 constraint: its parallel-circle edges rebuilt on S at their
// iso values (iso_type 0 only locates them). 0, or -1 (no edge, a failed re-fix).
int fix_srev_echo_type4(gco_data* gco, int row, face_constraint_set* sets, int srev, int ci, face_data* faces,
                        edge_data* edges, vertex_data* vertices);

// Trims a curve record of type 2, 3 or 6 to run from frame[0..2] to frame[3..5] in the sense
// of the tangent frame[6..8] (a conic or pcurve may be reversed, *curve then replaced).
// 0, or -1 (another type, a failed projection, a pcurve running against the tangent).
int orient_curve_between_vertices(void** curve, int type, const double* frame);

// Point constraint: moves the vertex of the vertex-table record at c.face_id to the crossing
// of curve value1 and surface value2, and marks it held by them (ctype 2). 0, or -1 with
// nothing changed.
int fix_vertex_constraint_type1(gco_data* gco, surface_constraint c, vertex_data* vertices);

// Moves p (in place) along the curve to where it crosses the surface, by alternate projection
// onto the surface and the curve's tangent line. 0 when the step fell below tol, else -1.
int move_point_to_curve_surface_intersection(gco_data* gco, int curve, int surface, double* p, double tol);
