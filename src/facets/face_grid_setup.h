// Set-up of every face of a work solid for facetting: work records of its loops, edges and
// vertices, edge samples in 3-D and in each face's parameter space, a uv grid per face, and
// the result written onto the solid's entities as the facet set-up attributes.
#pragma once

struct gco_data;

// 0 with the set-up attributes on the solid, its faces and edges; -1 with none written.
// `facet_tol` is the chord tolerance; the caller sees it unchanged.
int build_ogl_face_grid(gco_data* entries, int solid_id);
