// The analysis of one B-rep solid recorded as attributes (flag "u", keys 5001 to 5101) on its
// faces, edges and vertices: gaps, edge curve lengths, corner angles, sliver widths, spikes,
// self-intersections and pinches. Geometry and topology stay as they are.
#pragma once

struct gco_block;

// Analysis attribute keys.
enum {
    EDGE_TOL_ATTR = 5001,
    VERTEX_TOL_ATTR = 5002,
    FACE_EDGE_TOL_ATTR = 5003,
    VERTEX_CURVE_TOL_ATTR = 5004,
    EDGE_CURVE_LENGTH_ATTR = 5010,
    FACE_EDGE_ANGLES_ATTR = 5020,
    FACE_SLIVER_WIDTH_ATTR = 5025,
    FACE_EDGE_EDGE_WIDTH_ATTR = 5026,
    FACE_SELF_INTERSECT_ATTR = 5030,
    FACE_MIN_WIDTH_ATTR = 5035,
    FACE_SPLIT_DOMAINS_ATTR = 5040,
    EDGE_TYPE_AND_FORM_ATTR = 5101
};

// Replaces the solid's analysis attributes by a new analysis at the sliver, width and
// intersection tolerances (a tolerance that is not positive switches its measurements off).
// 0 when the work tables were built without error, else their negative sum; -1 for an id
// that is not a solid of the block.
int check_viewer_tols(gco_block* block, int solid_id, double sliver_tol, double width_tol, double intersect_tol);

// Deletes the analysis attributes of the solid's faces, edges and vertices. 0.
int remove_solid_tolerance_attributes(gco_block* block, int solid_id);

// A sliver face keeps no intersection, minimum-width or edge-edge-width attribute; a narrow
// edge-edge width that is explained by a pinch or a short edge is taken off. 0.
int reconcile_face_width_attributes(gco_block* block, int face_id, double tol);
