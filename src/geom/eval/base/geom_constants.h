// Constants of the curve and surface evaluation that more than one routine must agree on:
// pi and the full turn, and the named tolerances shared between files. A constant used by one
// file only stays in that file, next to the code it tunes.
#pragma once

// pi and the full turn, in radians.
const double PI = 3.141592653589793;
const double TWO_PI = 2.0 * PI;

// Fraction of the knot range under which two knots coincide.
const double KNOT_TOL_FRACTION = 1e-7;

// Parameter limit of surface directions without a natural bound (planes, cylinder and cone
// axes), in model units.
const double UNBOUNDED_PARAM = 10000.0;

// Cone half-angles (radians) below this make a cylinder.
const double CONE_FLAT_ANGLE = 1e-7;

// Weights of a rational point at or below this in magnitude are not divided out.
const double MIN_BEZIER_WEIGHT = 1e-4;
