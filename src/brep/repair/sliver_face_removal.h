// Removal of sliver faces by local topology changes, and the operations the small-feature
// removals share: short-edge removal, the split of an edge at a point, the merge of two
// consecutive edges whose far ends meet, and the collapse of a two-edge face.
#pragma once

struct gco_block;
struct gco_data;

// Removes the face (one loop, narrower than tol) from the solid: short edges go, the edges at
// the sharpest corner are merged or one is split so that they can be. 0 when the face was
// removed or reduced by a final step, -1 when refused or a step failed.
int remove_sliver_face(gco_block* block, int solid_id, int face_id, double tol);

// delete_short_edge_checked on the edge at tol; its result.
int remove_small_edge(gco_block* block, int edge_id, double tol);

// Closes up a face whose only loop has two edges: the first edge's place in its other face
// goes to the second edge, and the first edge and the face go. Any other face is left as it is.
// Always 0.
int collapse_two_edge_face(gco_data* entries, int solid_id, int face_id);

// Splits the edge at the projection of point (new curve, edge and vertex appended in that
// order) and the uv curves of its faces. Nothing changes before every check has passed. 0 or -1.
int split_edge_at_point(gco_block* block, int edge_id, const double* point, double tol);

// Merges two consecutive edges of the face whose far ends lie within tol. 0 or -1.
int merge_sliver_edges(gco_data* entries, int edge1, int edge2, int face_id, double tol);
