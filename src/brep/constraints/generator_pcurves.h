// Generator curves of ruled surfaces as non-rational NURBS pcurves: spans fitted by Bezier
// segments through their ends with their end tangents, joined tangent-continuously; within a
// tolerance (degree 3 raised up to 9 as needed) or at a given degree. The new pcurve belongs
// to the caller (free_pcurve).
#pragma once

struct generator;
struct conic;
struct pcurve;

int curve_to_pcurve_tol(const generator* g, double tol, pcurve** out);
int curve_to_pcurve_of_degree(const generator* g, int degree, pcurve** out);
int conic_to_pcurve_tol(const conic* c, double tol, pcurve** out);
int rational_pcurve_to_pcurve_tol(pcurve* c, double tol, pcurve** out);
int arc_to_pcurve_table(const conic* c, double tol, pcurve** out);
int conic_to_pcurve_of_degree(const conic* c, int degree, pcurve** out);
int rational_pcurve_to_pcurve_of_degree(pcurve* c, int degree, pcurve** out);
