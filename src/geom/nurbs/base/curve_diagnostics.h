// Diagnostics of one pcurve for the face analysis report: a kink test at the joints of full
// multiplicity and a spike check per Bezier segment. Nothing is changed.
#pragma once

struct gco_data;
struct pcurve;

// 1 when the unit control legs on the two sides of a joint of full multiplicity differ by a
// vector longer than .5 tol, else 0 (also for degree 1 or a single segment).
int pcurve_has_kink(const pcurve* c, double tol);

// Writes "*    Potential spike in segment [j]" for every segment whose end tangent points
// back against its chord, or the invalid knot vector lines, to the progress stream. The
// curve is the pcurve of entry `index` when index >= 0, else c.
void check_pcurve_spikes(gco_data* entries, int index, pcurve* c);
