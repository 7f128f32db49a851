// Tolerant modelling of a new body: the gaps measured on the gco edges and vertices (EDGE_TOL,
// VERTEX_TOL) become kernel tolerances; kernel geometry that fails the checks is mended; the
// edges, faces and shells of the body are repaired; tolerances widen again for tolerance faults
// of the body check, and every check fault is explained.
#pragma once

#include "model/gco_block.h"

struct vertex;

// The first double attribute of the entity with the key (EDGE_TOL 5001, VERTEX_TOL 5002), in
// model units; 0 when there is none.
double first_double_attribute(gco_data* entries, int gco_id, int key);

int create_vertex_point_ps(const vertex* v, int* point);
// `factor` is the `pstolmodel` value (2 or more counts as given, else 1.5).
int set_edge_tolerance_ps(gco_data* entries, int edge_id, int* tag, int factor);
int set_vertex_tolerance_ps(gco_data* entries, int vertex_id, int* tag);
int apply_tolerances_for_faults_ps(int codes, int entities, int count, int factor, gco_data* entries, int nedges,
                                   int nverts, int edge_start, int vertex_start, const int* edge_ids,
                                   const int* vertex_ids, int* tags);
int repair_surface_geometry_ps(int* surface);
int repair_curve_geometry_ps(int* curve);
int repair_edges_ps(int count, const int* edges);
int repair_faces_ps(int count, const int* faces);
int repair_body_shells_ps(int body);
int report_check_faults_ps(int body, int codes, int entities, int positions, int count, gco_data* entries, int solid_id,
                           const int* tags, int face_start, int nfaces, int edge_start, int nedges, const int* edge_ids);
