// Removal of edge spikes: an edge use whose curve runs back along the neighbouring edge of the
// same loop closer than the tolerance. The overlap is removed whole (the spike covers its
// neighbour end to end) or in part, and the face's edge-edge widths are measured again.
#pragma once

struct gco_block;
struct gco_data;

// Removes the spikes of the face whose widths (n values, one per loop entry) are below
// 1.001 tol, remeasuring after each removal; values is overwritten with the last widths and the
// face's "FACE_EDGE_EDGE_WIDTH" is rewritten from them while it is still narrow. 0.
int fix_face_all_edge_edge_width(gco_block* block, int face_id, int n, double* values, double tol);

// The spike at loop entry position: a short spike is deleted, else the overlap with the
// neighbour it runs along is removed. 0 (also when no neighbour runs along it), -1 on failure,
// or the result of the removal it hands over to.
int remove_edge_spike(gco_block* block, int face_id, int position, double tol);

// The spike at position i covers its neighbour n (use at running position rn) end to end; the
// neighbour's end corner (0 vertid[0], 1 vertid[1]) is the tip. A tip left without edges goes
// with both edges; the removal is refused (-1, nothing changed) when the two edges' other faces
// differ there, since those faces would keep uses of deleted edges. 0 or -1.
int remove_full_edge_spike(gco_block* block, int face_id, int i, int n, int rn, int corner);

// The spike at position i covers part of neighbour n: n is cut back at the sample point x
// nearest the spike's far vertex and ends there, and the spike takes over the covered part in
// n's other face. 0 or -1.
int remove_partial_edge_spike(gco_block* block, int face_id, int i, int n, int side, int domain, int rn, int corner,
                              const double* x);

// Deletes every attribute of the entity with the key. 0.
int delete_attributes_by_key(gco_data* entries, int id, int key);
