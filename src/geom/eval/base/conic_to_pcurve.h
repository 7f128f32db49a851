// Conics and strings as pcurves: exact rational quadratic NURBS of arcs, ellipses, hyperbolas
// and parabolas, and degree-1 NURBS of polylines; and a generator's curve of either kind or a
// pcurve as a form 'n' pcurve. The new pcurve (form 'n', untrimmed) is owned by the caller.
#pragma once

struct conic;
struct generator;
struct pcurve;
struct string;

// An arc or ellipse in 1 to 6 segments by sweep (a sweep above 6.283186 is refused, one within
// 2e-6 of a full turn made exact), a hyperbola or parabola in one. 0, or -1 (nothing written)
// when the sweep is too large, a hyperbola's range crosses an asymptote, a parabola's end
// tangents do not meet, or for another form.
int convert_conic_to_pcurve(const conic* c, pcurve** out);

// A degree-1 pcurve through the points of the string's first section, knots 0 .. n - 1, unit
// weights. 0, or -1 (*out untouched) for a string without a first section of two points or
// when the pcurve cannot be created.
int convert_string_to_pcurve(const string* s, pcurve** out);

// A new form 'n' pcurve (owned by the caller) of a generator's conic, string or pcurve. 0, or
// -1 for another curve type or a failed conversion.
int convert_generator_to_pcurve(const generator* g, pcurve** out);
