// Preparation of a B-rep solid for an exact-geometry consumer: swept surfaces whose generator
// has a corner become psurfaces, closed surfaces are fitted to their faces, and, when more has
// to change, a private copy of the solid (the work block) gets its edges split at the poles of
// its surfaces, its curvelists rebuilt, its edge curves fitted to their vertices and divided at
// their corner knots.
#pragma once

struct gco_data;
struct pcurve;
struct psurface;

// Prepares the solid at solid_id of `entries` (*count entries in use). On success with changes
// *replaced is 1 and *work holds the work block (the solid at entry 0, *count entries used of
// *capacity), which the caller owns and frees; otherwise *replaced is 0, *work null and *count
// unchanged. The work block never passes its capacity: it grows before every append, and on any
// failure it is freed here, so -1 never hands one out. The caller's own block is changed by the
// first pass in every case (surface conversions, closed-surface trims, seam edges).
int prepare_brep(gco_data* entries, int solid_id, int* replaced, gco_data** work, int* count, int* capacity);

// C0 pieces of a psurface in u and v (1 plus the interior knots of full multiplicity); when
// either count is 1, or for the uniform forms, the closed flags are added.
void count_psurface_pieces(psurface* s, int* pieces_u, int* pieces_v);

// C0 pieces of a pcurve, plus 1 when it is closed.
void count_pcurve_pieces(const pcurve* c, int* pieces);

// The face's tabulated cylinder becomes a psurface when its generator pcurve has a corner knot
// (pieces then those of the psurface); otherwise the closed-face fitting of the face. -1 when the
// surface is not a tabulated cylinder, else 0 or the fitting's result.
int prepare_tcylinder_face_surface(gco_data* entries, int face_id, int* pieces_u, int* pieces_v);

// The face's surface of revolution becomes a psurface when its generator pcurve has a corner
// knot. -1 when the surface is not a surface of revolution, else 0.
int prepare_srevolution_face_surface(gco_data* entries, int face_id, int* pieces_u, int* pieces_v);
