// Vertices and edge points of a face set-up moved onto the planes of their faces, so that
// the samples of a plane face lie exactly in its plane.
#pragma once

struct plane;
struct gco_data;
struct ogl_vertex_record;
struct ogl_edge_record;
struct ogl_point_store;

// Gaussian elimination of the rows a, b, c with right side r into x. 0, or -1 when singular
// (a pivot below 1e-6; at the second step the third row is swapped in when its coefficient
// there is larger than 1e-6).
int solve_3x3_system(const double* a, const double* b, const double* c, const double* r,
                     double* x);

// Moves v onto the planes with unit normals n[i] (3 doubles each) at signed distances d[i]
// (count planes). Parallel planes merge into one at the mean of their extreme distances
// (two WARN lines when these differ by more than 0.0005 mm); one plane: along its normal;
// two or more: onto the intersection of the first two or three. Unchanged when singular.
// The arrays are used as work space.
void fix_vertex_on_planes(double* v, int count, double* n, double* d);

// Unit normal of a plane record from its two in-plane vectors. 0, or -1.
int plane_unit_normal(const plane* p, double* normal);

// For each vertex record: the distinct plane surfaces of the faces of its edges (at most 20);
// when any is farther than 0.000125 mm, the vertex is moved onto them. 0, or -1 for an edge
// record index below 0 or a plane without a normal.
int fix_plane_vertices(gco_data* entries, int nvertices, ogl_vertex_record* vertices,
                       const ogl_edge_record* edges);

// Moves each interior point of the edge (point_ids[1 .. npoints - 2]) that is more than
// 4.5e-6 off the plane onto it along the normal. 0, or -1 for a plane without a normal.
int fix_edge_points_to_plane(const plane* p, int plane_he_id, const ogl_edge_record* edge,
                             ogl_point_store* store);
