// Self-intersections and pinches of a face's boundary: every pair of edge uses is compared
// with the segment box engine away from the vertices the two edges share, and crossings become
// "FACE_SELF_INTERSECT" and close approaches "FACE_MIN_WIDTH" attributes of the face.
#pragma once

struct gco_block;
struct segment_box_list;

// Attribute keys of the face measurements.
enum {
    FACE_SELF_INTERSECT_KEY = 5030,
    FACE_MIN_WIDTH_KEY = 5035
};

// Compares every pair of the face's real edge uses (lists[k] for the k-th use, null to leave
// a use out) at tolerance tol and writes the attributes. 0.
int find_face_self_intersections(gco_block* block, int face_id, segment_box_list** lists, double tol);

// How two curves behave at the vertex they share (side 1 the curve's start, -1 its end):
// *kind 0 nothing to change, 1 the ends do not meet within tol, 2 the curves separate at
// (*t_a, *t_b), 3 one runs along the other. 0, or -1 when it cannot decide.
int analyse_shared_vertex_ends(segment_box_list* a, segment_box_list* b, int side_a, int side_b, double tol,
                               const double* ia, const double* ib, double* t_a, double* t_b, int* kind);
// Two ends leaving at a right angle or wider whose tangent lines cross ahead of both: kind 2
// at the crossing's feet when it lies within tol of both curves. 0, or -1.
int find_shared_end_crossing(segment_box_list* a, segment_box_list* b, const double* pa, const double* ta,
                             const double* pb, const double* tb, double tol, double* t_a, double* t_b, int* kind);
// Two strings: the point of A's end piece 1.01 tol away from B by its chord. 0, or -1.
int find_string_shared_end_separation(segment_box_list* a, segment_box_list* b, int side_a, double tol,
                                      const double* ib, double* t_a, double* t_b, int* kind);
// Where A, leaving the shared end, gets farther than tol from B (bisected): kind 2 there,
// 1 when the shared ends are already apart, 3 when A stays within tol of B. 0, or -1.
int find_shared_end_separation(segment_box_list* a, segment_box_list* b, int side_a, double tol, const double* ib,
                               double* t_a, double* t_b, int* kind);

// Reports the new results on the pieces of A (flags: A start, A end, B start, B end shared).
int store_face_intersection_results(segment_box_list* a, const int* flags, const double* ia, const double* ib,
                                    gco_block* block, int face_id, int curve_a, int curve_b, double tol);
