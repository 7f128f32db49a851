// Pcurves recognised, within a tolerance, as straight lines (a two-point string) or circular
// arcs (an arc conic). The pcurve is never changed; the new record belongs to the caller.
#pragma once

struct conic;
struct pcurve;
struct string;

// 0 with a new two-point string between the curve's end points when every interior control
// point lies within tol of the chord and between its ends; -1 otherwise (nothing created).
int convert_pcurve_to_line(const pcurve* c, double tol, string** out);

// 0 with a new arc conic (a full turn for a closed curve) when the curve's samples lie at the
// radius of the arc through its start, middle and end within tol; -1 otherwise (*out null).
int convert_pcurve_to_arc(const pcurve* c, double tol, conic** out);
