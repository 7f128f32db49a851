// Soundness checks of the B-spline records that trimming and the NURBS toolkit rewrite in
// place: a record that fails them is refused (-1) before any work array is sized from its
// counts, so that no operation reads or writes outside the record.
#pragma once

struct pcurve;
struct psurface;

// 0 when the pcurve is sound: form 'n', 's' or 'z'; degree at least 1 and below npoints;
// points present with finite coordinates and, when rational, finite positive weights;
// form 'n' with stored knots that pass check_stored_knots.
// -1 otherwise.
int check_pcurve_record(const pcurve* c);

// The same per direction for a psurface (rows present as well).
int check_psurface_record(const psurface* s);

// Stored knots (count values) of the degree finite, non-decreasing, of positive range and
// clamped (degree copies of each end knot within 1e-7 of the range): 0, else -1.
int check_stored_knots(const double* knots, int count, int degree);
