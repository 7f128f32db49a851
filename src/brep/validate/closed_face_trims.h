// Trims of a face's surface down to the part the face uses: a surface closed in u or v is cut
// to the face's uv box widened by a margin, so that the kernel and the facet grids never meet
// the continuity problems of a closed net. The facet generator, the body builder and the
// rebuild of a face's edges on its surface call these.
#pragma once

struct gco_data;

// Margin, as a fraction of the surface's parameter range, left around the face's uv box.
const double CLOSED_FACE_TRIM_MARGIN = 0.01;

// For a face on a psurface closed in u or v: builds simple uv curves when the face has none
// (freed again afterwards), trims the surface with trim_closed_face_surface and reports the
// outcome at information level. Always 0.
int trim_closed_face_surfaces(gco_data* entries, int face_id);

// trim_face_surface_with_margin with the margin CLOSED_FACE_TRIM_MARGIN.
int trim_closed_face_surface(gco_data* entries, int face_id);

// Cuts the face's surface (any type) in each direction where the face's uv box is narrower than
// 90 % of the range, to the box widened by x times the range (kept inside the range); on a
// closed direction only when the box does not straddle the seam (a box lying one period outside
// the range is moved into it, and the face's uv curves with it). A trimmed psurface gets
// explicit knots carrying the old parameter values and loses its closure flag; a surface of
// revolution or tabulated cylinder on a string generator, or a ruled surface, is parameterised
// 0 to 1 in u afterwards and the face's uv curves are rescaled to match. 0 (also when nothing
// needed trimming or the face has no uv curves), or -1 when the id names no face, the face has
// no surface, or a trim or a knot allocation fails.
int trim_face_surface_with_margin(gco_data* entries, int face_id, double x);

// 1 when the last trim_face_surface_with_margin call trimmed a direction, else 0.
int face_surface_was_trimmed();
