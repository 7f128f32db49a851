// The first phase of the solid fix: the surfaces of a solid's faces are brought into the forms
// that the surface constraint solver and the vertex and edge fixes handle (ruled surfaces as
// psurfaces, psurfaces that are exact tabulated cylinders or surfaces of revolution as those,
// spheres, tori, cones and cylinders as surfaces of revolution), their directions and offsets
// are made consistent with each other and each plane's origin is moved into its face.
// Trace lines only while the solid fix trace flag is set.
#pragma once

struct gco_block;
struct pcurve;
struct psurface;
struct rsurface;
struct surface_definition;

// Number of definition codes kept per face.
enum { SURFACE_DEFINITION_CODES = 5 };

// The whole phase for solid solid_id at surface tolerance T (definitions at T / 10). Returns
// the sum of the write-back and regularisation results (0 when all succeeded); -1 when the
// definitions cannot be allocated (the conversions of the first step stay).
int redefine_solid_surfaces(gco_block* block, int solid_id, double T);

// The ruled surface between the rsurface's generators as a new psurface (the caller's). 0,
// or -1 after "Error in conversion of ruled surface to psurface %d\n" for a failed ruling or
// when a generator cannot be made a pcurve.
int convert_rsurface_to_psurface_tol(const rsurface* s, double t, psurface** out);

// Restricts a surface of revolution with a conic or string generator to the face's uv box
// when the face reaches beyond generator parameters 0 to 1 (a conic generator also in v).
// 0, or -1 for another surface or a failed box or trim.
int trim_srev_to_face_box(gco_block* block, int face_id);

// Fills the definition of the face's surface (tabulated cylinder, surface of revolution or
// plane); 0 for other types.
int build_surface_definition(gco_block* block, int face_id, double t, surface_definition* def, int* codes);

// Writes a regularised definition back into surface surf_id; 0 for other types.
int apply_surface_definition(gco_block* block, int surf_id, double t, const surface_definition* def,
                             const int* codes);

// Moves the origin of the face's plane to the middle of the face's uv box when the box lies
// farther from the origin than its own size in u or v, and the face's uv curves with it. 0.
int shift_plane_origin_to_face(gco_block* block, int face_id);
