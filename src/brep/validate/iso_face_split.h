// The split of a face along an iso line of its surface (u = value or v = value) into one face
// per side of the line, and the split of psurface faces whose side collapses over part of its
// length. The split runs in two phases: the edges of the face are cut where their uv curves
// cross the line (the cut reaches the edge's 3-D curve, its vertices and the face across the
// edge), then the uv curves are sorted by side and joined into new faces, closed by new edges
// along the line, each on its own trimmed copy of the surface. The splits add entities: they
// take the gco block itself and grow it whenever an append finds no free entry. A split that
// fails leaves the block as it was.
#pragma once

#include "model/gco_block.h"

struct face;
struct pcurve;

// On only while split_degenerate_surface_faces runs: the edge split then turns degenerate
// pieces of uv curves into degenerate uses instead of new edges.
extern int degenerate_split_mode;

// Splits the face along the line u = value (direction 1) or v = value (direction 2). *n_new is
// the number of faces made besides the face itself (which keeps its gco_id for the first
// piece), *new_faces their gco_ids in a list the routine allocates (malloc; the caller frees
// it; null when there are none). 0 with nothing changed when the face has no uv curves or the
// value lies outside the face's uv box; 0 also when no loop changes side (edges may have been
// cut). -1 on failure, with the block exactly as it was before the call.
int split_face_at_iso(gco_block* block, int face_id, int direction, double value, int* n_new, int** new_faces);

// The entry of the block preparation and of B-rep validation into split_face_at_iso; the same
// arguments and results.
int split_face_at_param(gco_block* block, int face_id, int direction, double value, int* n_new, int** new_faces);

// Phase 1 over every use of the face: each uv curve that crosses the line is cut there, with
// its edge, the edge's 3-D curve and the edge's other use. tol is the parameter-space tolerance
// of the split. 0 or -1 (the caller restores the block).
int split_face_edges_at_iso(gco_block* block, int face_id, int direction, double value, double tol);

// Drops from the sorted parameters (*count of them) of the uv curve at global use `use` those
// that only bound a stretch running along the line; tol4 is 4 x the split tolerance. 0, or -1
// when an evaluation or projection fails.
int find_face_edge_iso_crossing(gco_data* entries, int face_id, int use, int direction, double value, double tol4,
                                int* count, double* params);

// Cuts the use at global index `use` of loop `domain` at every parameter (ascending) with its
// edge, 3-D curve and the edge's other use. 0 or -1 (after its message).
int split_face_edge_at_iso(gco_block* block, int face_id, int count, const double* params, int domain, int use,
                           int direction, double value);

// Whether uv-curve parameter t of the use is a real split point: 1 split, 0 not (the uv point
// then becomes an exact corner of the use and its neighbour), -1 failure. curve_id is the
// edge's 3-D curve or -1, curve_t the parameter there, distance the split point's distance
// from that curve, uv the split point.
int check_edge_split_param(gco_data* entries, int face_id, int domain, int use, double t, int curve_id,
                           double curve_t, double distance, const double* uv);

// 1 when the uv curve (over its whole extents, or from t0 to t1) maps to one point of the
// surface within tol, 0 when not, -1 when an evaluation fails.
int check_degenerate_uv_curve(gco_data* entries, int surface_id, pcurve* uv, double tol);
int check_degenerate_uv_curve_range(gco_data* entries, int surface_id, pcurve* uv, double t0, double t1, double tol);

// Pushes the poles of the uv curves at uses first .. first + n_added that stray across the line
// back onto their own side (0.9 tol from it). Always 0.
int snap_face_uv_curves_to_iso(face* f, int first, int n_added, int direction, double value, double tol);

// Phase 2: sorts the uv curves by side and assembles the new faces. 0 with no new faces when no
// loop changes side; -1 on failure (the caller restores the block).
int sort_iso_split_face_edges(gco_block* block, int face_id, int direction, double value, double tol, int* n_new,
                              int** new_faces);

// Side of a uv curve against the band value +- tol: *side 1 below, 2 above; a curve lying in
// the band has *on_line 1 and its side by its direction of travel. 0, or -1 when the curve is
// missing or crosses the band.
int classify_uv_curve_against_iso(const pcurve* c, int direction, double value, double tol, int* side, int* on_line);

// Free entries to make before a split of the face at the value (5 x the crossings of the first
// use's uv curve); -1 when the first use has no uv curve, 0 when the face has no uses. The
// split grows the block by itself whenever it needs to; this is only the first estimate.
int estimate_iso_split_entities(gco_data* entries, int face_id, int direction, double value);

// Splits a face on a psurface where a side collapses over some knot spans only, at the knot
// where the collapse ends, recursively, so that every side of every piece collapses over its
// whole length or not at all (tol: model units). New faces join the face's solid (its shell,
// right after the shell's other faces) and carry its solid id. 0, or -1 (also for a face on
// another surface type); faces split before a failure stay split and are entered in the solid.
int split_degenerate_surface_faces(gco_block* block, int face_id, double tol);

// The recursive passes: split at the v knots (the u sides collapse over some v spans) and at
// the u knots. The new face gco_ids are appended to *list (malloc'd, grown as needed; *count
// entries, *capacity allocated). 0, or -1 (also when the surface is no psurface).
int split_psurface_face_at_v_knots(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list);
int split_psurface_face_at_u_knots(gco_block* block, int face_id, double tol, int* capacity, int* count, int** list);
