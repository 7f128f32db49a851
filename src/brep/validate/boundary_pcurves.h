// Boundary curves of ruled surfaces as NURBS pcurves: the curve a generator holds, made into a
// new pcurve (conics of small sweep as one rational cubic segment).
#pragma once

struct conic;
struct generator;
struct pcurve;

// A new pcurve from the generator's conic, string or pcurve. 0, or -1 for another curve type
// or a failed conic conversion.
int curve_to_pcurve(const generator* g, pcurve** out);

// An arc or ellipse of sweep up to 3.14 as one rational cubic segment through its end points
// and, at its middle parameter, through the conic's middle point; hyperbolas, parabolas and
// wider sweeps through the general conic conversion. 0, or -1 for another form.
int conic_to_cubic_pcurve(const conic* c, pcurve** out);
