// Builders of the surface records the fitting and constraint tests put into a TestBlock:
// planes from a frame, analytic cylinders and spheres, surfaces of revolution with a straight
// or arc generator, and tabulated cylinders from a generator curve and a direction.
#pragma once

#include "brep/fitting/fix_tables.h"
#include "geom/eval/geom_test_support.h"

#include <vector>

// The coordinate axes and the origin, shared by the tests that build these surfaces.
inline constexpr double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, O[3] = {0, 0, 0};

struct plane;
struct cylinder;
struct sphere;
struct srevolution;
struct tcylinder;

plane* fixture_plane(const double* org, const double* uvec, const double* vvec);
cylinder* fixture_cylinder(const double* point, const double* axis, double radius);
sphere* fixture_sphere(const double* centre, double radius);
// Axis from a0 to a1; the generator is the record given (taken over), of curve type 2 or 3.
srevolution* fixture_srev(const double* a0, const double* a1, int curve_type, void* curve, double start = 0.0,
                          double end = 6.283185307179586);
// Generator (taken over) swept from its place along dir over low .. high.
tcylinder* fixture_tcyl(int curve_type, void* curve, const double* dir, double low = 0.0, double high = 1.0);
// A two-point line string.
string* fixture_line(const double* p0, const double* p1);

// An edge without faces on a new curve entity (type, record taken over) between new vertices
// at a and e. vertices receives the two vertices' table records (their ids only, the arrays
// null); *curve the curve's id. Returns the edge's id.
int fixture_edge(TestBlock& b, int type, void* record, const double* a, const double* e,
                 std::vector<vertex_data>& vertices, int* curve);
