// Closed-form constructions on lines, planes and circles: feet of perpendiculars, line and
// plane intersections, three planes, the straight directrix of a tabulated cylinder, the line
// of a two-point string and the arc through three points. Degenerate input is reported by the
// result code only (the line intersections give 1 found, 0 parallel; the others 0 / -1).
#pragma once

struct string;
struct tcylinder;
struct conic;

// Foot of p on the infinite line through a and b (n = 2 or 3 components), t 0 at a and 1 at
// b, dist = |p - foot|. A segment shorter than sqrt(1e-13) gives the nearer end (b on a tie).
void project_point_to_line(const double* a, const double* b, const double* p, int n,
                           double* foot, double* t, double* dist);
// The same clamped to the segment a-b.
void project_point_to_segment(const double* a, const double* b, const double* p, int n,
                              double* foot, double* t, double* dist);

// Intersection of the line p + s d with the plane through q of normal m. 0, or -1 for a
// direction shorter than 1e-4 or a line parallel to the plane.
int intersect_line_with_plane(const double* p, const double* d, const double* q,
                              const double* m, double* out);

// Closest approach of the lines p1 + t1 d1 and p2 + t2 d2; x = p1 + t1 d1. 1, or 0 when the
// lines are parallel or a direction is degenerate.
int intersect_3d_lines_point_dir(const double* p1, const double* d1, const double* p2,
                                 const double* d2, double* t1, double* t2, double* x);
// The same in the plane (two components each). 1, or 0.
int intersect_2d_lines_point_dir(const double* p1, const double* d1, const double* p2,
                                 const double* d2, double* t1, double* t2, double* x);

// Common point of three planes (point and unit normal each). 0, or -1 when two normals are
// parallel or the system cannot be solved.
int intersect_three_planes(const double* q1, const double* m1, const double* q2,
                           const double* m2, const double* q3, const double* m3, double* out);

// Unit direction of a tabulated cylinder's directrix and the positions s0, s1 of its two
// points along it. 0, or -1 unless the directrix is a string of one two-point section of
// length at least 1e-8.
int get_tcylinder_direction(const tcylinder* tcyl, double* dir, double* s0, double* s1);

// The two points (six doubles) and unit direction of a string of one two-point section.
// -1 silently for another string; -1 after "ERROR: string length too small (< 0. 0000000001)
// - not processed\n" when its points coincide; else 0.
int get_string_line(const string* str, double* pts, double* dir);

// A new arc conic (owned by the caller) that starts at P0 and runs through P1 to P2
// (pts holds the nine coordinates). 0, or -1 for coincident or collinear points (*out null
// when the conic could not be made).
int create_arc_through_3_points(const double* pts, conic** out);
