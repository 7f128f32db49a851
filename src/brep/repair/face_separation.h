// The faces of a B-rep solid separated into self-contained open single-face solids in a new
// entry array (each with private copies of its surface, edge curves, edges and vertices), the
// face-edge-vertex link check that admits a face, and the sewing tolerance an open solid may
// carry.
#pragma once

struct gco_data;

// Separates the faces of solid solid_id (type 26 or 27) that pass the link check, are live and
// have a domain: one segment per face of consecutive entries (open solid, face, surface, edge
// curves, edges, vertices) referring only to its own segment. *out gets the new array (owned by
// the caller, who releases entries 0 .. *used - 1 and frees the array; null when the entity is
// no solid), *used the number of entries of the complete segments, which are all it holds. 0,
// or -1 when the entity is no B-rep solid or a copy failed (the segments made before it stand).
int separate_solid_faces(gco_data* entries, int solid_id, gco_data** out, int* used);

// 0 when every edge of the face names the face, every edge's vertices are vertices listing the
// edge and consecutive uses meet at a vertex; -1 when the entity is no face or a check failed
// (each failure reported).
int check_face_edge_vertex_links(gco_data* entries, int face_id);

// 1 with the first value of the entity's attribute 70904 (the sewing tolerance) in *value, or 0
// when there is none (*value untouched).
int get_double_attribute_70904(gco_data* entries, int gco_id, double* value);
