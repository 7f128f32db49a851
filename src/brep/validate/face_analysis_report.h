// The face analysis report: a diagnosis of one B-rep face written through the INFO printer —
// units and tolerance, the owning solid, the base surface with its degeneracy, continuity and
// closure, the uv extents of surface and face, the surface-check points, and domain by domain
// and use by use how the uv curves, the edge curves, the vertices and the surface agree. Lines
// that report a suspected defect begin with "*". The model is not changed.
#pragma once

struct gco_data;

// mode 0: the standard report; mode 2 adds the 20-point lists of every edge use. tol is the 3-D
// tolerance in model units.
void print_face_analysis(gco_data* items, int face_id, int mode, double tol);
