// Checks of a primitive builder's entity array as a closed solid, and its volume and area
// integrated from the array's own surfaces and parameter-space loops.
#pragma once

#include "model/gco_block.h"

#include <string>

// Empty when the array is a valid closed solid: ids name slots of the right type, every
// edge is used by exactly two loop entries of its two faces with opposite senses (taken against each face's outward side), vertices
// sit on their edges' curve ends and on their faces' surfaces, every uv curve maps onto
// its edge's curve, loops are closed in (u, v) with outer loops counter-clockwise and
// holes clockwise, and V - E + F - (loops - F) = 2 - 2 * genus. Otherwise the first fault.
std::string closed_solid_fault(gco_data* items, int count, int genus, double size);

// Volume (1/3 of the flux of the position through the oriented faces) and area.
void solid_volume_area(gco_data* items, int count, double* volume, double* area);
