// Face areas and solid volumes measured for the tests from the entities themselves: the face's
// region in (u, v) is the polygon of its uv curves (the curvelist, built for the measure when
// the face has none and released again), cut into triangles by the polygon triangulation;
// each triangle is integrated by Gauss quadrature on the surface, and the volume is a third of
// the flux of the position through the faces (the divergence theorem), each face counted along
// its own side (dirn). Two polygon densities are extrapolated; the fixtures' closed forms are
// met to about 3e-8 relative.
#pragma once

struct gco_data;

// Area of the face and its share of the solid's volume. 0, or -1 when the face has no region
// (no curves can be made, the loops cannot be cut or the surface cannot be evaluated).
int measure_face_area_volume(gco_data* entries, int face_id, double* area, double* volume);

// Sum over every face of every shell of the solid. 0, or -1 when a face fails.
int measure_solid_area_volume(gco_data* entries, int solid_id, double* area, double* volume);

// Volume of a solid whose faces lie on planes and are bounded by string edges (polyhedra such
// as build_polyhedron makes, before and after repairs), exactly and fast: per face the fan
// from its first point over the points of its loops (each use's start vertex, its string's
// inner points in the use's sense, its end vertex), a sixth of the triple products. Loops run
// counter-clockwise about the outward normal. 0, or -1 when a face is on another surface or an
// edge on another curve.
int measure_polyhedron_volume(gco_data* entries, int solid_id, double* volume);
