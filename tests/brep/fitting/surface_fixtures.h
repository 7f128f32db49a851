// Builders of the surface records the fitting and constraint tests put into a TestBlock:
// planes from a frame, analytic cylinders and spheres, surfaces of revolution with a straight
// or arc generator, and tabulated cylinders from a generator curve and a direction.
#pragma once

#include "brep/fitting/constraint_records.h"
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

// The constraint set of a psurface face s governed by one neighbour nb solved before it
// (constraint of type on side code iso_type with value2), as the set at index 0 whose face
// table entry holds edge-table index 0; the neighbour's set is index 1.
struct PsurfConstraintSet {
    surface_constraint con{};
    int32_t before[1] = {1};
    int32_t index[1] = {0};
    face_constraint_set sets[2] = {};
    face_data faces[2] = {};
    void govern(int s, int nb, int type, int iso_type, double value2)
    {
        con.type = (uint32_t)type;
        con.surf_gco_id = nb;
        con.face_id = 1;
        con.iso_type = (uint32_t)iso_type;
        con.value2 = value2;
        sets[0].surf_gco_id = s;
        sets[0].nconstraint = 1;
        sets[0].constraints = &con;
        sets[0].nbefore = 1;
        sets[0].beforelist = before;
        faces[0] = face_data{-1, 1, index};
    }
};
