// The face curvelist: one uv curve in the parameter space of the face's surface for every edge
// use of every loop, in the direction of the use. Three builders fill it in place: the default
// one (fixed tolerances), one with a caller tolerance and an optional range check, and the
// simple fallback that samples every edge into a polyline. Each walks the uses, hands each to
// the builder for its kind (real edge, vertex loop, degenerate edge), stores the results,
// marks the face's entry (he_id -9999) when a use gets no curve, and finally aligns the curves
// across the seams of a closed surface. The face owns its curves.
#pragma once

struct gco_data;

// Failure marks on the face's entry he_id.
const int CURVELIST_FAILED = -9999;
const int CURVELIST_SIMPLE_TRIED = -9998;

// 0 when every edge use got a curve, -1 otherwise (failure lines into the progress stream).
int make_face_curvelist(gco_data* entries, int face_id);
// The same with the fit tolerance tol (model units); failure lines only with verbose 1. Under
// the mfclt_check option a face whose curves reach more than 1 % outside the surface's range
// loses all its curves, with a WARNING line, the mark -9999 and the result -1.
int make_face_curvelist_tol(gco_data* entries, int face_id, double tol, int verbose);
// The sampled fallback; a -9999 mark on entry becomes -9998; failures through the ERROR printer.
int make_face_simple_curvelist(gco_data* entries, int face_id);
