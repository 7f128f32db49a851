// Read-only checks of a B-rep solid: the links between the solid, its faces, their edge uses,
// the edges and the vertices and the senses of the edge uses ("#TMSG" lines and a summary on
// the INFO printer), and the distances of the vertices from their edge curves, the faces' uv
// curves and the surfaces (ERROR lines).
#pragma once

struct gco_data;

// 0 no error; -1 errors (or the entity is no solid); -2 errors among which entity type errors.
int check_brep_topology(gco_data* entries, int solid_id);
// check_brep_vertex_geometry at the tolerance sqrt(1e-7) in model units.
int check_brep_geometry(gco_data* entries, int solid_id);
// The link checks of a closed solid and the vertex distances; 0, or -1 when anything was reported.
int check_brep_vertex_geometry(gco_data* entries, int solid_id, double tol);

// 0 when the edge has two faces that use it in opposite senses; 1 when it does not have two
// faces; 3 when a face does not hold the edge; otherwise the sense sum, 2 or -2.
int check_edge_face_links(gco_data* entries, int edge_id);
// 0 ok; 1 not a vertex; 2 the vertex's edge list lacks the edge; 3 it belongs to another solid.
int check_vertex_links(gco_data* entries, int vertex_id, int edge_id, int solid_id);
