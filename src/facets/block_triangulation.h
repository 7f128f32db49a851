// The last steps of facetting a surface block: every traced facet (a polygon in (u, v),
// holes included) cut into triangles, then every point put on the exact surface and every
// triangle given its facet normal and a vertex normal per corner.
#pragma once

struct ogl_fsurf;
struct gco_data;

// Replaces the facets by triangles with their facet's normal. 0 when every facet was cut
// whole; 1 when some facet gave no triangle, was cut only in part, or gave triangles whose
// (u, v) area is not the facet's (overlapping or missing triangles, reported); -1 when 50
// error points were counted (5 per facet that gave no triangle, 1 per facet that gave
// some). The triangles made so far replace the facets in every case.
int triangulate_ogl_fsurf_facets(ogl_fsurf* fsurf);

// Smooth when no interior knot reaches full multiplicity. 0 with the flag, -1 for a type
// it does not know.
int is_surface_smooth(gco_data* entries, int surface_id, int* smooth);

// Unit normal of the triangle p0 p1 p2 ((p1 - p0) x (p2 - p0)). 0, or non-zero.
int triangle_unit_normal(const double* p0, const double* p1, const double* p2, double tol, double* normal);

// Exact points, facet normals and vertex normals on the surface; face_id = surface_id.
// 0, or -1 (a facet with more than one loop, a failed evaluation or allocation).
int calc_ogl_fsurf_points_normals(ogl_fsurf* fsurf, gco_data* entries, int surface_id);

// Removes the triangles that have two corners less than `min_side` apart in space (copies of
// one point, as at a surface pole): they cover no area, and beside their neighbours they
// would use one edge of the merged mesh more than twice. The remaining facets keep their
// order. Returns the number removed.
int drop_collapsed_ogl_facets(ogl_fsurf* fsurf, double min_side);
