// Transforms of primitive (type 29) and CSG (type 30) solids: points moved, directions
// turned, lengths scaled together with the parameter expressions that produced them, and
// the parameters with a sense mirrored; the simpler operand transform of CSG solids; and the
// rewriting of a parameter expression for a scaled value.
#pragma once

#include "model/gco_block.h"

struct psol;
struct csol;

// Transforms a primitive in place (its feature information first). Values with expressions
// are scaled only when |f - 1| > 1e-4; a mirror (det R < 0) exchanges and negates the pairs
// that have a sense. 0; -1 for kinds 10, 31, 0 and below and above 31 (reported); feature
// kinds 16 to 30 are reported as a warning and give 0 with their feature information moved.
int transform_psol_entity(const double* m, const double* n, double f, psol** address);

// Transforms the operands and half-space surfaces of every operation. Sum of the results.
int transform_csol_entity(const double* m, const double* n, double f, csol* c, gco_data* items);

// Transforms one CSG operand (a primitive, without feature information or expressions; any
// other solid through the per-entity transform). 0 or the sum of its parts; -1 for the
// kinds without an operand transform (reported).
int transform_csol_operand(const double* m, const double* n, double f, int operand_id, gco_data* items);

// A conic (frame only), string or pcurve entry by the whole matrix; -1 for another type.
int transform_curve_entity(const double* m, gco_data* entry);

// The expression for value * factor, newly allocated (the caller frees it with free); the
// given text is not changed. A factor of 2 cancels a standing "*0.5", a factor of -1 a
// standing "*-1"; a named parameter "name=..." becomes "name*factor", any other expression
// "(expression)*factor", a missing one the number itself ("%.16g"). Any length is accepted.
// Null only when out of memory.
char* scale_expression(const char* expression, double value, double factor);
