// Transforms of drawing annotations, whose geometry is mostly 2-D: dimensions (type 11),
// PMI dimensions and annotations (dimension2, type 37) and cross hatches (type 38). Plain
// 2-D points move as points of the plane z = 0; dimension2 graphics move through the plane
// of the annotation's first text block; lengths follow the scale; angles are normalised.
#pragma once

#include "model/gco_block.h"

// (x, y) := the first two coordinates of (x, y, 0) R + t.
void transform_point_2d(const double* m, double* xy);
// An angle in degrees: the direction (cos a, sin a, 0) moved by m, measured again from the
// x axis (0 to 360).
void transform_direction_angle(const double* m, double* angle);

// The three annotation transforms; each returns 0.
int transform_dimension_entity(const double* m, gco_data* entry);
int transform_dimension2_entity(const double* m, gco_data* items, int gco_id);
int transform_xhatch_entity(const double* m, gco_data* entry);
