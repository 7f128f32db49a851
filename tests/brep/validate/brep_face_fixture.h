// Faces of B-rep solids built for the validation tests: a block that owns surfaces, edge
// curves, vertices, edges and faces, the closed-form curves that bound faces on the analytic
// surfaces, and the geometric checks every face curvelist must pass (surface points of each uv
// curve on the edge curve, the use's direction, consecutive curves meeting, loops closing).
#pragma once

#include "brep/validate/solid_block_fixture.h"
#include "geom/eval/geom_test_support.h"
#include "model/topology_records.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// One edge use of a loop: an edge id (> 0), minus a vertex id (a vertex loop) or 0 (a
// degenerate edge), and the sense.
struct edge_use {
    int id;
    int direction;
};

class FaceModel {
public:
    TestBlock block;
    int surface = -1;

    gco_data* entries() { return block.entries(); }
    int add_surface(int type, void* record) { return surface = block.add(type, record); }
    int add_vertex(double x, double y, double z);
    // An edge on the curve (taken over); its vertices are made at the curve's ends.
    int add_edge(int curve_type, void* curve);
    int add_face(const std::vector<std::vector<edge_use>>& loops, int dirn = 1);
    face* face_record(int id) { return (face*)entries()[id].data; }
};

// Closed-form curves: a circular arc (angles start..end about the normal, from x_axis), a
// polyline, and the circle of a cylinder, sphere or torus at a fixed parameter.
conic* arc_about(const double* centre, double radius, double start, double end, const double* x_axis,
                 const double* normal);
// Meridian of a sphere of radius r at the origin at longitude v, latitude from u0 to u1.
conic* sphere_meridian(double r, double v, double u0, double u1);
// A solid of one face on the unit sphere about the origin, bounded by the meridian at
// longitude 0 from latitude 0 over the north pole to pi and the chord back along x; its face
// id into *face_id, its meridian edge into *meridian (either may be null). Returns the solid.
int add_pole_sphere_solid(SolidBlock& m, int* face_id, int* meridian);
// Parallel of a sphere at latitude u, longitude from v0 to v1.
conic* sphere_parallel(double r, double u, double v0, double v1);
// Torus (major R, minor r, axis z): the v circle at u (longitudes v0..v1), the u circle at v.
conic* torus_v_circle(double R, double r, double u, double v0, double v1);
conic* torus_u_circle(double R, double r, double v, double u0, double u1);
// The ellipse where the plane z = 1 + x / 2 cuts the cylinder of radius 2 about z, from angle
// start to end (angle 0 at (2, 0, 2)).
conic* slanted_cylinder_ellipse(double start, double end);

// The checks of one face's curvelist: every use holds a uv curve; the surface points of each
// real edge's uv curve (41 samples) lie within tol of the edge curve; it starts at the use's
// start; consecutive curves meet within uv_gap (whole periods apart on a closed direction
// allowed when `modulo` is set) and every loop closes.
testing::AssertionResult curvelist_is_valid(gco_data* entries, int face_id, double tol, double uv_gap = 1e-5,
                                            bool modulo = true);
// The largest distance of the uv curve's surface points (41 samples) from the edge curve.
double uv_curve_deviation(gco_data* entries, int surface_id, int curve_id, const pcurve* uv);
