// Repairs of one face before it becomes a sheet: loop corners moved onto the tangent-break
// lines of the face's surface, and the face's edge curves rebuilt from its uv curves on the
// surface with the vertices refitted.
#pragma once

struct gco_data;

// Moves the corners of the face's loops that lie within tol (model units) of a surface break
// line (an interior knot of full multiplicity) onto it, trimming or moving the edge curves that
// meet there. 0, or -1 when an evaluation or the move of a corner fails (earlier corners stay).
int check_face_vertices_at_surface_knots(gco_data* entries, int face_id, double tol);

// Replaces every edge curve of the face by a curve made from its uv curve on the face's surface
// (the plane image, the surface's iso curve, or a fitted pcurve) and refits the vertices at tol.
// 0, or -1 when the face's curvelist cannot be built.
int rebuild_face_edges_on_surface(gco_data* entries, int face_id, double tol);
