// How two neighbouring surfaces relate: pure tests on two entity records and a tolerance that
// give a small code (the same surface, the same axis with another extent, parallel copies,
// touching along a line or circle, or no usable relation), some with one or two parameter
// values. The curve comparisons they are built from are here too. "Within the tolerance" is
// an absolute difference of at most tol, "strictly within" less than tol.
#pragma once

struct conic;
struct string;
struct pcurve;
struct psurface;
struct srevolution;
struct tcylinder;
struct plane;
struct gco_data;

// 0 no match; 1 identical; 2 the same circle or ellipse with another frame or sweep; 3 a copy
// moved along the normal with the same frame and sweep; 4 a moved copy with another frame or
// sweep.
int compare_conics(const conic* a, const conic* b, double tol);
// 0 no match; 1 identical; line strings: 2 the same infinite line, 3 parallel lines.
int compare_string_curves(const string* a, const string* b, double tol);
// 0 no match; 1 identical; 2 the same point set with another origin split, knot offset or trim.
int compare_pcurves(const pcurve* a, const pcurve* b, double tol);
// 10 when the nets, knots (within 1e-6 of the knot range) and origins agree, else 0.
int compare_psurfaces(const psurface* a, const psurface* b, double tol);

// 0 with the radius when the surface is a circular cylinder (straight generator parallel to
// its axis), else -1.
int get_srev_cylinder_radius(const srevolution* s, double tol, double* radius);
// 0 when two pcurve generators are the same curve up to a turn about the axis, else -1.
int compare_srev_pcurve_generators(const pcurve* a, const pcurve* b, const string* axis, double tol);
// 0 when the two surfaces of revolution sweep the same surface, -1 not.
int compare_srev_generators(const srevolution* a, const srevolution* b, double tol);
// 0 none; 1 identical; 2 another angle range; 3 common axis line, related generators; 4 common
// or parallel axes, unrelated generators; 5, 6, 7 offset axes (p belongs to a, q to b);
// 14 common axis, generators sweeping the same surface without being equal.
int match_srev_pair(const srevolution* a, const srevolution* b, double tol, double* p, double* q);
int match_srev_pair_offset_axes(const srevolution* a, const srevolution* b, double tol, double* p, double* q);

// 0 none; 1 identical; 2 another extent; 3 related generators; 4 parallel directions with
// unrelated generators.
int match_tcyl_pair(const tcylinder* a, const tcylinder* b, double tol);

// 1 equal frames; 2 the same plane with another frame; 3 parallel planes apart; 0 otherwise
// (normals whose cosine differs from 1 by more than 1e-5).
int match_plane_pair(const plane* a, const plane* b, double tol);

// Boundary sides side_a, side_b (0 none, 1 to 4 boundary, 5, 6 interior iso). 10 the same
// surface; 1 a common boundary with proportional knots; 2 a common boundary otherwise; 3 one
// corner in common; 4 a boundary beside an interior iso or no common corner; 0 none.
int compare_psurface_boundaries(const psurface* a, const psurface* b, int side_a, int side_b, double tol);

// 1 with the angle of the touching meridian (straight generator); 2 with the generator
// parameter of the touching circle (arc generator square to the plane); 0 otherwise.
int match_srev_plane(srevolution* s, const plane* pl, double tol, double* value);

// Tabulated cylinders that match only along a ruling or a tangent plane (used when
// match_tcyl_pair gives 0): 5 a flat one touching a conic one's cylinder (p the conic angle,
// q the flat generator parameter); 4 generator ends on a common ruling (p, q their extents);
// 7 / 6 a curved generator ending on the flat one's plane (a flat / b flat); 0 none; -1 when
// the touching direction cannot be formed.
int match_tcyl_pair_offset(const tcylinder* a, const tcylinder* b, double tol, double* p, double* q);
// 5 when the ruling of a at generator parameter ua lies on the ruling of b at ub, else 0.
int match_tcyl_common_ruling(const tcylinder* a, const tcylinder* b, double tol, double ua, double ub);
// 1 with the mean u of the edge's two vertices when the cylinder's rulings lie in the plane
// along that edge; 0 otherwise; -1 when the plane normal or the direction cannot be formed.
int match_tcyl_plane(tcylinder* t, const plane* pl, double tol, gco_data* gco, int vertex1, int vertex2, double* u);
// 1 the same circular cylinder; 2 an arc srev touching an arc tcyl's cylinder; 3 a cylinder
// srev touching a tcyl; 4, 6 a flat tcyl touching a cylinder srev; 5 a sphere-like cap or a
// flat tcyl on an arc srev; 7 a tube continuing a torus; 0 none. p on t, q on s.
int match_tcyl_srev(tcylinder* t, srevolution* s, double tol, double* p, double* q);
