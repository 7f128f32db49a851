// Widening a face's surface so that the face's uv curves, fitted slightly past the surface,
// lie inside its parameter range: the surface is extrapolated in each open direction.
#pragma once

struct gco_data;

// 0 when the surface fits, has been extended, or an extension larger than the surface's own
// span was skipped (reported); -1 after its message when the closure cannot be had, an
// extension fails or the surface type cannot be extended.
int extend_surface_for_trim(gco_data* entries, int face_id);
